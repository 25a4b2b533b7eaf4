// The report program's Cobertura, SonarQube and Markdown formats as CI services read them:
// valid against the Cobertura DTD, within SonarQube's rules, tables that keep their columns,
// figures a reader recounting the lines agrees with, and paths with any bytes in them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "engine/reports/cobertura_report.h"
#include "engine/reports/markdown_report.h"
#include "engine/reports/sonarqube_report.h"
#include "tests/common/test_support.h"

using namespace kgtest;

namespace {

// The element and attribute list of Cobertura's coverage-04 DTD.
const char kCoverageDtd[] = R"(<!ELEMENT coverage (sources?,packages)>
<!ATTLIST coverage line-rate        CDATA #REQUIRED>
<!ATTLIST coverage branch-rate      CDATA #REQUIRED>
<!ATTLIST coverage lines-covered    CDATA #REQUIRED>
<!ATTLIST coverage lines-valid      CDATA #REQUIRED>
<!ATTLIST coverage branches-covered CDATA #REQUIRED>
<!ATTLIST coverage branches-valid   CDATA #REQUIRED>
<!ATTLIST coverage complexity       CDATA #REQUIRED>
<!ATTLIST coverage version          CDATA #REQUIRED>
<!ATTLIST coverage timestamp        CDATA #REQUIRED>
<!ELEMENT sources (source*)>
<!ELEMENT source (#PCDATA)>
<!ELEMENT packages (package*)>
<!ELEMENT package (classes)>
<!ATTLIST package name        CDATA #REQUIRED>
<!ATTLIST package line-rate   CDATA #REQUIRED>
<!ATTLIST package branch-rate CDATA #REQUIRED>
<!ATTLIST package complexity  CDATA #REQUIRED>
<!ELEMENT classes (class*)>
<!ELEMENT class (methods,lines)>
<!ATTLIST class name        CDATA #REQUIRED>
<!ATTLIST class filename    CDATA #REQUIRED>
<!ATTLIST class line-rate   CDATA #REQUIRED>
<!ATTLIST class branch-rate CDATA #REQUIRED>
<!ATTLIST class complexity  CDATA #REQUIRED>
<!ELEMENT methods (method*)>
<!ELEMENT method (lines)>
<!ATTLIST method name        CDATA #REQUIRED>
<!ATTLIST method signature   CDATA #REQUIRED>
<!ATTLIST method line-rate   CDATA #REQUIRED>
<!ATTLIST method branch-rate CDATA #REQUIRED>
<!ATTLIST method complexity  CDATA #REQUIRED>
<!ELEMENT lines (line*)>
<!ELEMENT line (conditions*)>
<!ATTLIST line number             CDATA #REQUIRED>
<!ATTLIST line hits               CDATA #REQUIRED>
<!ATTLIST line branch             CDATA "false">
<!ATTLIST line condition-coverage CDATA "100%">
<!ELEMENT conditions (condition*)>
<!ELEMENT condition EMPTY>
<!ATTLIST condition number   CDATA #REQUIRED>
<!ATTLIST condition type     CDATA #REQUIRED>
<!ATTLIST condition coverage CDATA #REQUIRED>
)";

// A path with XML and HTML markup characters, quotes and a closing script tag, used to check that
// each format escapes them.
const std::string kOdd = "/work/proj/src/we&ird \"<q>\" '</script>'.c";
// A path holding a byte that is not valid UTF-8 and a control byte; the Markdown check also
// requires that the control byte never reaches the output.
const std::string kBad = "/work/proj/lib/bad\xff\x01" "byte.c";
const std::string kBadShown = "/work/proj/lib/bad\xEF\xBF\xBD\xEF\xBF\xBD" "byte.c";  // as U+FFFD twice
// A valid UTF-8 path with a pipe; this file is fully covered, so Markdown leaves it out, while the
// XML formats must keep its bytes.
const std::string kUtf8 = "/work/proj/lib/na\xC3\xAFve|\xC3\xBC.c";

// Derives the adjusted figures: dead lines leave the count and tested or inspected lines count as
// used. For calc.c, figures(6, 4, 1, 2, ...) gives 5 adjusted lines with 1 unused, so 4/5 adjusted
// against 2/6 actual, as the Markdown rows expect.
ReportFigures figures(std::uint32_t lines, std::uint32_t unused, std::uint32_t dead, std::uint32_t testedOrInsp,
                      std::uint32_t funcs, std::uint32_t unusedFuncs, std::uint32_t branches, std::uint32_t taken) {
  ReportFigures f;
  f.lines = lines, f.unusedLines = unused, f.deadLines = dead, f.testedLines = testedOrInsp;
  f.adjLines = lines - dead, f.adjUnusedLines = unused - dead - testedOrInsp;
  f.funcs = funcs, f.unusedFuncs = unusedFuncs, f.branches = branches, f.branchesTaken = taken;
  return f;
}

// Splits at the last slash, with the directory keeping the slash; with no slash, npos plus one
// wraps to 0, leaving the directory empty and the name whole.
ReportFile file(const std::string& path, ReportFigures f, std::vector<ReportLine> lines,
                std::vector<std::uint32_t> outcomes, std::vector<ReportFunction> functions) {
  ReportFile out;
  out.path = path, out.directory = path.substr(0, path.rfind('/') + 1), out.name = path.substr(path.rfind('/') + 1);
  out.figures = f, out.lines.assign(lines.begin(), lines.end()), out.outcomes.assign(outcomes.begin(), outcomes.end()), out.functions = std::move(functions);
  return out;
}

// Two directories: calc.c with branches and every kind of mark, a name full of XML and HTML,
// a fully covered file with a UTF-8 name and a pipe, and a name with an invalid byte and a
// control character. Totals: 5 of 12 lines used, 7 of 10 adjusted; 3 of 5 functions; 3 of 7
// branches.
struct Sample {
  ReportHeader header;
  std::vector<std::pair<ReportDirectory, std::vector<ReportFile>>> dirs;
};

// Both modes share the same files and only header.adjusted differs, so each writer picks actual or
// adjusted figures from the header. Each directory's figures are the sums of its files: lib/ is
// (2,0,0,0,1,0,2,2) + (2,2,1,0,1,1,0,0) = (4,2,1,0,2,1,2,2), and the total sums both directories.
Sample sample(bool adjusted) {
  Sample s;
  ReportFunction add{"add", 3, 7, 5, false, 5, 3, 4, 1, 5, 1};
  ReportFunction unused{"unused", 9, 9, 0, false, 1, 1, 1, 0, 0, 0};
  ReportFile calc = file("/work/proj/src/calc.c", figures(6, 4, 1, 2, 2, 1, 5, 1),
                         {{3, 5, 0, 0, 2}, {4, 0, 'D', 2, 0}, {5, 0, 'T', 2, 0}, {6, 0, 0, 2, 3}, {7, 1, 0, 5, 0},
                          {9, 0, 'I', 5, 0}},
                         {2, 0, 0, 0, 0}, {add, unused});
  ReportFunction shift{"operator<<(std::ostream&, \"x\")", 1, 2, 2, false, 2, 1, 2, 1, 0, 0};
  ReportFile odd = file(kOdd, figures(2, 1, 0, 0, 1, 0, 0, 0), {{1, 2, 0, 0, 0}, {2, 0, 0, 0, 0}}, {}, {shift});
  ReportFile utf8 = file(kUtf8, figures(2, 0, 0, 0, 1, 0, 2, 2), {{1, 1, 0, 0, 0}, {2, 3, 0, 0, 2}}, {1, 4},
                         {{"g", 1, 2, 1, false, 2, 0, 2, 0, 2, 2}});
  ReportFile bad = file(kBad, figures(2, 2, 1, 0, 1, 1, 0, 0), {{10, 0, 0, 0, 0}, {11, 0, 'D', 0, 0}}, {},
                        {{"f", 10, 11, 0, false, 2, 2, 1, 1, 0, 0}});
  s.dirs.push_back({{"/work/proj/src/", figures(8, 5, 1, 2, 3, 1, 5, 1), 2}, {calc, odd}});
  s.dirs.push_back({{"/work/proj/lib/", figures(4, 2, 1, 0, 2, 1, 2, 2), 2}, {utf8, bad}});
  s.header.total = figures(12, 7, 2, 2, 5, 2, 7, 3);
  s.header.files = 4, s.header.directories = 2, s.header.adjusted = adjusted, s.header.branchData = true;
  s.header.generated = 1700000000;
  return s;
}

// Drives a writer in the order it needs: begin, then each directory followed by its files, then
// end, all appending to one string; every step must return allOK.
std::string write(ReportWriter& writer, const Sample& s) {
  std::string out;
  EXPECT_EQ(writer.begin(s.header, out), allOK);
  for (const auto& [dir, files] : s.dirs) {
    EXPECT_EQ(writer.directory(dir, out), allOK);
    for (const ReportFile& f : files) EXPECT_EQ(writer.file(f, out), allOK);
  }
  EXPECT_EQ(writer.end(out), allOK);
  return out;
}

std::string findXmllint() {
  // Falls back to /usr/bin:/bin when PATH is unset; an empty result means no executable xmllint
  // was found.
  std::istringstream path(getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(path, dir, ':'))
    if (!dir.empty() && access((dir + "/xmllint").c_str(), X_OK) == 0) return dir + "/xmllint";
  return {};
}

class ReportFormats : public ::testing::Test {
 protected:
  void SetUp() override {
    xmllint_ = findXmllint();
    // Every check here runs xmllint, so without it the test is skipped rather than failed.
    if (xmllint_.empty()) GTEST_SKIP() << "xmllint is not installed (Debian package libxml2-utils, which make deps installs)";
    // The DTD is written beside the reports so --dtdvalid reads it from a local file.
    writeFile(dir_.file("coverage-04.dtd"), kCoverageDtd);
  }

  ProcessResult lint(const std::string& xml, std::vector<std::string> options) {
    // Each call writes a new numbered file, so the reports of one test never overwrite each other.
    const std::string path = dir_.file("report" + std::to_string(++count_) + ".xml");
    writeFile(path, xml);
    // --nonet keeps xmllint off the network; the report path goes last, after the caller's
    // options.
    options.insert(options.begin(), {xmllint_, "--nonet"});
    options.push_back(path);
    return runProcess(options);
  }
  // The value of an XPath expression over `xml`, entities decoded.
  std::string xpath(const std::string& xml, const std::string& expr) {
    const ProcessResult r = lint(xml, {"--xpath", expr});
    EXPECT_EQ(r.status, 0) << expr << ": " << r.err;
    // One trailing newline, if present, is stripped so results compare against bare strings.
    return !r.out.empty() && r.out.back() == '\n' ? r.out.substr(0, r.out.size() - 1) : r.out;
  }

  TempDir dir_;
  std::string xmllint_;
  int count_ = 0;
};

}  // namespace

TEST_F(ReportFormats, CoberturaIsValidAndARecountOfItsLinesGivesItsRatesActualAndAdjusted) {
  // The common root is cut at a slash: "/a/b/" and "/ab/" share the text "/a" but only "/" as a
  // directory, and relative directories that share nothing give "".
  EXPECT_EQ(reportCommonRoot({"/work/proj/src/", "/work/proj/lib/"}), "/work/proj/");
  EXPECT_EQ(reportCommonRoot({"/a/b/", "/ab/"}), "/");
  EXPECT_EQ(reportCommonRoot({"src/", "lib/"}), "");

  for (bool adjusted : {false, true}) {
    SCOPED_TRACE(adjusted ? "adjusted" : "actual");
    // The writer gets the root "/work/proj/"; the source element shows it without the trailing
    // slash, and filenames are relative to it, which is why the paths below drop their first
    // eleven characters.
    const std::string xml = write(*makeCoberturaWriter("/work/proj/"), sample(adjusted));
    const ProcessResult valid = lint(xml, {"--noout", "--dtdvalid", dir_.file("coverage-04.dtd")});
    ASSERT_EQ(valid.status, 0) << valid.err << xml;
    // kOdd's raw closing script tag must not appear, so it reached the XML escaped.
    EXPECT_EQ(xml.find("</script>"), std::string::npos);

    // What GitLab and Jenkins recount from the lines agrees with the root's figures.
    const std::string valid_lines = adjusted ? "10" : "12", covered = adjusted ? "7" : "5";
    // Rates are truncated, not rounded: 5/12 = 0.41666... gives "0.4166", 7/10 gives "0.7", and
    // the branches' 3/7 gives "0.4285".
    EXPECT_EQ(xpath(xml, "string(/coverage/@lines-valid)"), valid_lines);
    EXPECT_EQ(xpath(xml, "count(//class/lines/line)"), valid_lines);
    EXPECT_EQ(xpath(xml, "string(/coverage/@lines-covered)"), covered);
    EXPECT_EQ(xpath(xml, "count(//class/lines/line[@hits > 0])"), covered);
    EXPECT_EQ(xpath(xml, "string(/coverage/@line-rate)"), adjusted ? "0.7" : "0.4166");
    EXPECT_EQ(xpath(xml, "string(/coverage/@branch-rate)"), "0.4285");
    // The second package, lib/, has 2 of 4 lines used actual and 2 of 3 adjusted, giving 0.5 and
    // 0.6666.
    EXPECT_EQ(xpath(xml, "string(//package[2]/@line-rate)"), adjusted ? "0.6666" : "0.5");
    EXPECT_EQ(xpath(xml, "string((//class)[1]/lines/line[1]/@condition-coverage)"), "50% (1/2)");
    EXPECT_EQ(xpath(xml, "string((//class)[1]/lines/line[1]/conditions/condition/@coverage)"), "50%");
    EXPECT_EQ(xpath(xml, "string((//class)[1]/lines/line[@number=6]/@condition-coverage)"), "0% (0/3)");
    EXPECT_EQ(xpath(xml, "count((//class)[1]/lines/line[@number=4])"), adjusted ? "0" : "1");  // dead, left out
    EXPECT_EQ(xpath(xml, "string((//class)[1]/lines/line[@number=5]/@hits)"), adjusted ? "1" : "0");  // tested
    EXPECT_EQ(xpath(xml, "count((//class)[1]/methods/method[1]/lines/line)"), adjusted ? "4" : "5");
    EXPECT_NE(xml.find(adjusted ? "Adjusted figures" : "Actual figures"), std::string::npos);

    // Paths and names come back as they were; bytes no XML may hold as U+FFFD.
    EXPECT_EQ(xpath(xml, "string(/coverage/sources/source)"), "/work/proj");
    EXPECT_EQ(xpath(xml, "string(//package[1]/@name)"), "src");
    EXPECT_EQ(xpath(xml, "string(//package[1]/classes/class[2]/@filename)"), kOdd.substr(11));
    EXPECT_EQ(xpath(xml, "string(//package[1]/classes/class[2]//method/@name)"), "operator<<(std::ostream&, \"x\")");
    EXPECT_EQ(xpath(xml, "string(//package[2]/classes/class[1]/@filename)"), kUtf8.substr(11));
    EXPECT_EQ(xpath(xml, "string(//package[2]/classes/class[2]/@filename)"), kBadShown.substr(11));
  }
}

TEST_F(ReportFormats, SonarQubeFilesKeepItsRulesAndCoverWhatTheFiguresSay) {
  for (bool adjusted : {false, true}) {
    SCOPED_TRACE(adjusted ? "adjusted" : "actual");
    // SonarQube paths stay absolute as given, unlike Cobertura's relative filenames; xmllint
    // checks only that the report is well formed, with no DTD.
    const std::string xml = write(*makeSonarQubeWriter(), sample(adjusted));
    const ProcessResult wellFormed = lint(xml, {"--noout"});
    ASSERT_EQ(wellFormed.status, 0) << wellFormed.err << xml;
    EXPECT_EQ(xpath(xml, "string(/coverage/@version)"), "1");
    EXPECT_EQ(xpath(xml, "count(/coverage/file)"), "4");
    EXPECT_EQ(xpath(xml, "string(/coverage/file[2]/@path)"), kOdd);
    EXPECT_EQ(xpath(xml, "string(/coverage/file[3]/@path)"), kUtf8);
    EXPECT_EQ(xpath(xml, "string(/coverage/file[4]/@path)"), kBadShown);

    // Each lineToCover on its own line: its attributes in order, branches only both at once.
    const std::regex fileTag(R"re(^\s*<file path="([^"]*)">$)re");
    const std::regex lineTag(
        R"re(^\s*<lineToCover lineNumber="(-?\d+)" covered="(true|false)"(?: branchesToCover="(\d+)" coveredBranches="(\d+)")?/>$)re");
    std::istringstream in(xml);
    std::string text;
    // numbers is cleared at each file tag, so repeated line numbers are caught only within one
    // file.
    std::set<long> numbers;
    int files = 0, lines = 0, covered = 0, branches = 0, taken = 0;
    while (std::getline(in, text)) {
      std::smatch m;
      if (std::regex_match(text, m, fileTag)) {
        ++files, numbers.clear();
        EXPECT_FALSE(m[1].str().empty());
      } else if (text.find("lineToCover") != std::string::npos) {
        // Any line mentioning lineToCover must match the whole pattern, so a tag split over lines
        // or with its attributes in another order fails here.
        ASSERT_TRUE(std::regex_match(text, m, lineTag)) << text;
        const long number = std::stol(m[1]);
        EXPECT_GT(number, 0);
        EXPECT_TRUE(numbers.insert(number).second) << "line " << number << " twice";
        ++lines, covered += m[2] == "true";
        // The branch group is optional only as a whole, so the regex already rejects one branch
        // attribute without the other.
        if (m[3].matched) {
          EXPECT_GT(std::stoi(m[3]), 0);
          EXPECT_LE(std::stoi(m[4]), std::stoi(m[3]));
          branches += std::stoi(m[3]), taken += std::stoi(m[4]);
        }
      }
    }
    EXPECT_EQ(files, 4);
    // The recount agrees with the header: 12 lines with 5 covered actual, 10 with 7 adjusted,
    // while branches stay at 7 with 3 taken in both modes.
    EXPECT_EQ(lines, adjusted ? 10 : 12);
    EXPECT_EQ(covered, adjusted ? 7 : 5);
    EXPECT_EQ(branches, 7);  // no dead line here has outcomes
    EXPECT_EQ(taken, 3);
    EXPECT_EQ(xml.find("</script>"), std::string::npos);
  }
}

TEST_F(ReportFormats, MarkdownTablesKeepTheirColumnsAndListTheFilesBelowFullCoverage) {
  // Unescaped pipes per row: a path's "|" must not open a cell.
  const auto cells = [](const std::string& row) {
    int pipes = 0;
    for (std::size_t i = 0; i < row.size(); ++i) row[i] == '\\' ? ++i : pipes += row[i] == '|';
    return pipes;
  };
  for (bool adjusted : {false, true}) {
    SCOPED_TRACE(adjusted ? "adjusted" : "actual");
    const std::string md = write(*makeMarkdownWriter(), sample(adjusted));
    std::istringstream in(md);
    std::string row;
    std::vector<std::string> rows;
    int width = 0;
    while (std::getline(in, row)) {
      // No row may hold a carriage return, a tab or the control byte from kBad.
      EXPECT_EQ(row.find_first_of(std::string("\r\t\x01", 3)), std::string::npos) << row;
      // A line that is not a table row ends the table, so the next table may have another width;
      // within one table every row must have as many pipes as its first.
      if (row.empty() || row[0] != '|') {
        width = 0;
        continue;
      }
      if (width == 0) width = cells(row);
      EXPECT_EQ(cells(row), width) << row;
      rows.push_back(row);
    }
    // Rows 2 to 4 hold the Lines, Functions and Branches figures and rows 7 to 9 the listed files,
    // each group headed by two rows.
    ASSERT_EQ(rows.size(), 2u + 3u + 2u + 3u) << md;
    // Percentages are truncated to one decimal: 5/12 is 41.66% and shows as 41.6%, and 3/7 shows
    // as 42.8%.
    EXPECT_EQ(rows[2], adjusted ? "| Lines | 7 | 10 | 70.0% |" : "| Lines | 5 | 12 | 41.6% |");
    EXPECT_EQ(rows[3], "| Functions | 3 | 5 | 60.0% |");
    EXPECT_EQ(rows[4], "| Branches | 3 | 7 | 42.8% |");
    EXPECT_NE(md.find(adjusted ? "**adjusted**" : "**actual**"), std::string::npos);
    // calc.c, the odd name and the bad byte; the fully covered UTF-8 file is not listed.
    EXPECT_EQ(rows[7], adjusted ? "| /work/proj/src/calc.c | 4/5 | 80.0% | 1/2 | 1/5 |"
                                : "| /work/proj/src/calc.c | 2/6 | 33.3% | 1/2 | 1/5 |");
    // Markdown escapes &, < and > with a backslash; this file has no branches, shown as "-", and
    // its one function is used, giving 1/1.
    EXPECT_EQ(rows[8], "| /work/proj/src/we\\&ird \"\\<q\\>\" '\\</script\\>'.c | 1/2 | 50.0% | 1/1 | - |");
    // The bad file's row is checked only up to its path, which shows the invalid and control bytes
    // as U+FFFD.
    EXPECT_EQ(rows[9].substr(0, kBadShown.size() + 2), "| " + kBadShown);
    EXPECT_EQ(md.find("na\xC3\xAFve"), std::string::npos);
    // Three files are below full coverage, so the all-covered sentence must not appear.
    EXPECT_EQ(md.find("Every file"), std::string::npos);
  }

  // At most as many files as asked, the rest counted; nothing listed when all are covered.
  Sample s = sample(false);
  // A limit of 2 lists calc.c and the odd name in order, and counts the bad file in a closing
  // sentence.
  const std::string two = write(*makeMarkdownWriter(2), s);
  EXPECT_NE(two.find("we\\&ird"), std::string::npos);
  EXPECT_EQ(two.find("bad"), std::string::npos);
  EXPECT_NE(two.find("\n1 more file below 100% of lines not listed.\n"), std::string::npos);
  // Dropping lib/ and the odd file leaves calc.c, whose actual unused count is then set to 0, so
  // no file is below full coverage; the header totals are left as they were.
  s.dirs.pop_back();
  s.dirs[0].second.pop_back();
  s.dirs[0].second[0].figures.unusedLines = 0;
  const std::string full = write(*makeMarkdownWriter(), s);
  // With no file to list, no "### " heading is written.
  EXPECT_EQ(full.find("### "), std::string::npos);
  EXPECT_NE(full.find("Every file has all its lines covered."), std::string::npos);
}
