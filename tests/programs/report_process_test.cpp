// kestrel-report as users run it on a program built with gcc --coverage: its lcov output
// read by lcov and genhtml and imported back, its JSON against its table, the thresholds'
// exit statuses with and without adjustments, damaged data and outputs that cannot be made.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <sstream>

#include "tests/import/built_tree.h"

using Argv = std::vector<std::string>;

namespace {

// Branches on four lines, one of them never run, a function never called, one line marked
// dead code, and two functions on one line last.
const char kProgram[] =
    "#include <stdio.h>\n"
    "#include <stdlib.h>\n"
    "static int classify(int n) {\n"
    "  if (n < 0) return -1;\n"
    "  if (n == 0) return 0;\n"
    "  return 1;\n"
    "}\n"
    "static void never(int n) {\n"
    "  if (n > 1) puts(\"never\"); /* kestrel: deadcode */\n"
    "}\n"
    "int main(int argc, char** argv) {\n"
    "  int total = 0;\n"
    "  for (int i = 1; i < argc; ++i) total += classify(atoi(argv[i]));\n"
    "  if (total > 100) never(total);\n"
    "  printf(\"%d\\n\", total);\n"
    "  return 0;\n"
    "}\n"
    "int one(void) { return 1; } int two(void) { return 2; }\n";

struct ReportCommand : testing::Test {
  kgtest::Built b;
  kgtest::ProcessResult report(const Argv& args) {
    Argv argv = {kgtest::binPath("kestrel-report")};
    argv.insert(argv.end(), args.begin(), args.end());
    return kgtest::runProcess(argv, {"HOME=" + b.dir.path(), "LANG=C", "LC_ALL"}, "", b.dir.path());
  }
  // "lines 12/15, functions 2/3, branches 5/8" from the text table's total.
  static std::string textTotal(const std::string& text) {
    std::smatch m;
    static const std::regex row(R"(\n *(\d+)/(\d+) +\S+ +(\d+)/(\d+) +\S+ +(\d+)/(\d+) +\S+ +Total\n)");
    if (!std::regex_search(text, m, row)) return "no total in:\n" + text;
    return kgtest::figures(std::stoi(m[2]), std::stoi(m[1]), std::stoi(m[4]), std::stoi(m[3]), std::stoi(m[6]),
                           std::stoi(m[5]));
  }
  // lcov --summary of a tracefile, in the same words.
  std::string lcovSummary(const std::string& tracefile) {
    std::string out = b.shell("lcov --rc lcov_branch_coverage=1 --summary " + tracefile + " 2>&1");
    std::smatch l, f, br;
    std::regex_search(out, l, std::regex(R"(lines\.*: [0-9.]+% \((\d+) of (\d+) lines\))"));
    std::regex_search(out, f, std::regex(R"(functions\.*: [0-9.]+% \((\d+) of (\d+) functions\))"));
    std::regex_search(out, br, std::regex(R"(branches\.*: [0-9.]+% \((\d+) of (\d+) branches\))"));
    if (l.empty() || f.empty() || br.empty()) return "lcov said:\n" + out;
    return kgtest::figures(std::stoi(l[2]), std::stoi(l[1]), std::stoi(f[2]), std::stoi(f[1]), std::stoi(br[2]),
                           std::stoi(br[1]));
  }
  void SetUp() override {
    b.build("prog.c", kProgram, 1, "3 0");
    b.capture(".", "lcov.info");
    b.import("prog.kgv", {b.dir.file("lcov.info")});
  }
};

}  // namespace

TEST_F(ReportCommand, LcovOutputReadsBackAsLcovsOwnCaptureAndJsonAgreesWithTheTable) {
  auto text = report({"prog.kgv"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("actual figures"), std::string::npos) << text.out;
  const std::string expected = lcovSummary("lcov.info");
  EXPECT_EQ(textTotal(text.out), expected);
  EXPECT_NE(expected.find("branches"), std::string::npos);

  // Two formats at once, each to its file; lcov and genhtml read ours as their own.
  auto both = report({"--format", "lcov:ours.info", "--format", "json", "-o", "ours.json", "prog.kgv"});
  ASSERT_EQ(both.status, 0) << both.err;
  EXPECT_EQ(both.out, "");
  EXPECT_EQ(lcovSummary("ours.info"), expected);
  EXPECT_EQ(kgtest::lcovFigures(kgtest::readFile(b.dir.file("ours.info"))),
            kgtest::lcovFigures(kgtest::readFile(b.dir.file("lcov.info"))));
  // Outcome by outcome, "-" where the line never ran, as lcov has them.
  auto outcomes = [](const std::string& tracefile) {
    std::vector<std::string> out;
    std::istringstream in(tracefile);
    static const std::regex brda(R"(BRDA:(\d+),\d+,\d+,(\S+))");
    std::smatch m;
    for (std::string line; std::getline(in, line);)
      if (std::regex_match(line, m, brda)) out.push_back(m[1].str() + ":" + m[2].str());
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto ours = outcomes(kgtest::readFile(b.dir.file("ours.info")));
  EXPECT_EQ(ours, outcomes(kgtest::readFile(b.dir.file("lcov.info"))));
  EXPECT_NE(std::find(ours.begin(), ours.end(), "9:-"), ours.end());
  b.shell("genhtml -q --branch-coverage -o html ours.info");
  EXPECT_TRUE(kgtest::fileExists(b.dir.file("html/index.html")));
  // Imported back, the data report as the original import does.
  b.import("again.kgv", {b.dir.file("ours.info")});
  EXPECT_EQ(b.exported("again.kgv", false), b.exported("prog.kgv", false));

  // The JSON totals, by Python, against the table.
  const std::string py =
      "import json,sys\n"
      "d=json.load(open(sys.argv[1]))\n"
      "assert d['format']=='kestrelgauge-coverage' and d['version']==1 and d['adjusted'] is False\n"
      "t=d['totals']['actual']\n"
      "assert sum(f['figures']['actual']['lines'] for f in d['files'])==t['lines']\n"
      "assert sum(len(f['lines']) for f in d['files'])==t['lines']\n"
      "assert sum(len(l.get('branches',[])) for f in d['files'] for l in f['lines'])==t['branches']\n"
      "for f in d['files']:\n"
      "  first=[g['first_line'] for g in f['functions']]\n"
      "  assert first==sorted(first) and len(first)==5, first\n"
      "print('lines %d/%d, functions %d/%d, branches %d/%d, %s' % (t['lines_used'],t['lines'],"
      "t['functions_used'],t['functions'],t['branches_taken'],t['branches'],t['lines_percent']))\n";
  kgtest::writeFile(b.dir.file("check.py"), py);
  const std::string fromJson = b.shell("python3 check.py ours.json");
  EXPECT_EQ(fromJson.substr(0, fromJson.rfind(',')), expected);
  std::smatch pct;
  ASSERT_TRUE(std::regex_search(text.out, pct, std::regex(R"(\d+/\d+ +(\S+) +\d+/\d+ +\S+ +\d+/\d+ +\S+ +Total)")));
  EXPECT_EQ(fromJson.substr(fromJson.rfind(", ") + 2), pct[1].str() + "\n");

  // The CI formats from the program: well-formed, the files named from their common folder,
  // and the figures those of the table.
  auto ci = report({"--format", "cobertura:c.xml", "--format", "sonarqube:s.xml", "--format", "markdown:m.md",
                    "prog.kgv"});
  ASSERT_EQ(ci.status, 0) << ci.err;
  b.shell("xmllint --nonet --noout c.xml s.xml");
  const std::string cobertura = kgtest::readFile(b.dir.file("c.xml"));
  std::smatch covered;
  ASSERT_TRUE(std::regex_search(cobertura, covered, std::regex(R"re(lines-covered="(\d+)" lines-valid="(\d+)")re")));
  EXPECT_EQ("lines " + covered[1].str() + "/" + covered[2].str(), expected.substr(0, expected.find(',')));
  EXPECT_NE(cobertura.find("<source>" + b.dir.path()), std::string::npos) << cobertura.substr(0, 600);
  EXPECT_NE(kgtest::readFile(b.dir.file("s.xml")).find("<file path=\"" + b.dir.path()), std::string::npos);
  EXPECT_NE(kgtest::readFile(b.dir.file("m.md")).find("| Lines | " + covered[1].str() + " | " + covered[2].str()),
            std::string::npos);
}

TEST_F(ReportCommand, ThresholdsGiveTheirStatusAndNameEachFailureActualOrAdjusted) {
  // The marker reaches the adjustments file as the viewer's extraction puts it there.
  auto extract = kgtest::runProcess({kgtest::binPath("kestrel"), "-extract", b.dir.file("prog.kgv")},
                                    {"HOME=" + b.dir.path(), "LANG=C", "LC_ALL"}, "", b.dir.path());
  ASSERT_EQ(extract.status, 0) << extract.err;
  auto actual = report({"prog.kgv"});
  auto adjusted = report({"--adjusted", "prog.kgv"});
  ASSERT_EQ(adjusted.status, 0) << adjusted.err;
  EXPECT_NE(adjusted.out.find("adjusted figures"), std::string::npos);
  const std::string a = textTotal(actual.out), j = textTotal(adjusted.out);
  ASSERT_NE(a, j);  // the dead line leaves the adjusted lines
  // An adjustments file without the marker gives the actual figures again.
  kgtest::writeFile(b.dir.file("none.adjust"), "");
  EXPECT_EQ(textTotal(report({"--adjusted", "--adjustments", b.dir.file("none.adjust"), "prog.kgv"}).out), a);

  auto percentOf = [](const std::string& figures, const char* kind) {
    std::smatch m;
    std::regex_search(figures, m, std::regex(std::string(kind) + R"( (\d+)/(\d+))"));
    return 100.0 * std::stoi(m[1]) / std::stoi(m[2]);
  };
  for (bool adj : {false, true}) {
    const std::string& figures = adj ? j : a;
    SCOPED_TRACE(figures);
    const double lines = percentOf(figures, "lines"), funcs = percentOf(figures, "functions"),
                 branches = percentOf(figures, "branches");
    auto run = [&](double l, double f, double br) {
      Argv args = {"--format", "json:out.json", "--fail-under-lines", std::to_string(l), "--fail-under-functions",
                   std::to_string(f), "--fail-under-branches", std::to_string(br), "prog.kgv"};
      if (adj) args.insert(args.begin(), "--adjusted");
      return report(args);
    };
    auto met = run(lines - 0.01, funcs - 0.01, branches - 0.01);
    EXPECT_EQ(met.status, 0) << met.err;
    EXPECT_EQ(met.err, "");
    auto all = run(lines + 0.01, funcs + 0.01, branches + 0.01);
    EXPECT_EQ(all.status, 2);
    for (const char* kind : {"lines coverage", "functions coverage", "branches coverage"})
      EXPECT_NE(all.err.find(std::string("kestrel-report: ") + kind), std::string::npos) << all.err;
    EXPECT_NE(all.err.find(adj ? "adjusted" : "actual"), std::string::npos);
    EXPECT_EQ(run(lines - 0.001, funcs + 0.01, branches + 0.01).status, 3);
    auto onlyBranches = run(lines - 0.001, funcs - 0.001, branches + 0.01);
    EXPECT_EQ(onlyBranches.status, 4);
    EXPECT_EQ(std::count(onlyBranches.err.begin(), onlyBranches.err.end(), '\n'), 1) << onlyBranches.err;
    // The output is written all the same.
    EXPECT_NE(kgtest::readFile(b.dir.file("out.json")).find(adj ? "\"adjusted\":true" : "\"adjusted\":false"),
              std::string::npos);
  }
}

// Marks that fitted when they were made: a tested line, a dead line, and two that never
// fitted (a mark and a range on lines without code). Then a new test run reaches the tested
// line, and the mark goes stale.
TEST_F(ReportCommand, AdjustedFiguresCountTheMarksAndStaleOnesAreListedAndCanFailTheRun) {
  const std::vector<std::string> source = {
      "#include <stdlib.h>",
      "static int f(int n) {",
      "  if (n > 5)",
      "    return 2; /* kestrel: tested */",
      "  if (n < 0)",
      "    abort(); /* kestrel: deadcode */",
      "  /* kestrel: inspected */",
      "  return n;",
      "}",
      "/* kestrel: begin deadcode */",
      "/* nothing but words */",
      "/* kestrel: end */",
      "int main(int argc, char** argv) { return f(argc > 1 ? atoi(argv[1]) : 0) > 100; }"};
  std::string text;
  for (const std::string& l : source) text += l + "\n";
  auto lineOf = [&](const char* part) {
    for (std::size_t i = 0; i < source.size(); ++i)
      if (source[i].find(part) != std::string::npos) return std::to_string(i + 1);
    return std::string("?");
  };
  const std::string tested = lineOf("kestrel: tested"), noCode = lineOf("kestrel: inspected"),
                    range = lineOf("begin deadcode"), rangeEnd = lineOf("kestrel: end");
  b.build("marks.c", text, 1, "1");
  auto importMarks = [&] { b.import("marks.kgv", {b.gcovJson("marks.gcda", "marks.json")}); };
  importMarks();
  auto extract = kgtest::runProcess({kgtest::binPath("kestrel"), "-extract", b.dir.file("marks.kgv")},
                                    {"HOME=" + b.dir.path(), "LANG=C", "LC_ALL"}, "", b.dir.path());
  ASSERT_EQ(extract.status, 0) << extract.err;

  // lines, lines used, adjusted lines, adjusted lines used of marks.c from the JSON output.
  auto figures = [&] {
    auto r = report({"--format", "json:marks-out.json", "marks.kgv"});
    EXPECT_EQ(r.status, 0) << r.err;
    return b.shell("python3 -c \"import json; f=json.load(open('marks-out.json'))['files'][0]['figures'];"
                   "a=f['actual']; j=f['adjusted']; print(a['lines'], a['lines_used'], j['lines'], "
                   "j['lines_used'], f['dead_lines'], f['tested_lines'])\"");
  };
  auto numbers = [](const std::string& t) {
    std::istringstream in(t);
    std::vector<int> v;
    for (int n; in >> n;) v.push_back(n);
    return v;
  };
  const std::vector<int> before = numbers(figures());
  ASSERT_EQ(before.size(), 6u);
  // The dead line leaves the adjusted lines; the tested one counts as used.
  EXPECT_EQ(before[2], before[0] - 1);
  EXPECT_EQ(before[3], before[1] + 1);
  EXPECT_EQ(before[4], 1);
  EXPECT_EQ(before[5], 1);

  const std::string noCodeWarning = "Warning: line " + noCode + ": 'kestrel: inspected' is on a line without code";
  const std::string rangeWarning = "Warning: line " + range + ": the 'kestrel: begin deadcode' range to line " +
                                   rangeEnd + " holds no code";
  const std::string staleWarning = "Warning: line " + tested + ": 'kestrel: tested' is on a line that ran";
  auto listed = report({"--dubious", "marks.kgv"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.err.find(" *** " + b.real("marks.c") + ":\n" + noCodeWarning + "\n" + rangeWarning + "\n"),
            std::string::npos)
      << listed.err;
  EXPECT_EQ(listed.err.find(staleWarning), std::string::npos) << listed.err;
  EXPECT_EQ(report({"--fail-on-dubious", "--exclude", "marks", "marks.kgv", "prog.kgv"}).status, 0);

  // The tested line runs now: it is used for real, and its mark is stale.
  b.shell("./marks 9");
  importMarks();
  const std::vector<int> after = numbers(figures());
  ASSERT_EQ(after.size(), 6u);
  EXPECT_EQ(after[1], before[1] + 1);
  EXPECT_EQ(after[3], before[3]);  // it counted as used already
  EXPECT_EQ(after[5], 0);
  auto stale = report({"--fail-on-dubious", "-q", "marks.kgv"});
  EXPECT_EQ(stale.status, 6);
  EXPECT_NE(stale.err.find("3 dubious adjustments in 1 file:"), std::string::npos) << stale.err;
  EXPECT_NE(stale.err.find(staleWarning + "\n"), std::string::npos) << stale.err;
  // A threshold missed as well comes first.
  EXPECT_EQ(report({"--fail-on-dubious", "--fail-under-lines", "100", "marks.kgv"}).status, 2);
}

TEST_F(ReportCommand, BadInputAndOutputsThatCannotBeMadeGiveStatusOneAndLeaveNoFile) {
  // A damaged data file: the viewer's error text.
  std::string bytes = kgtest::readFile(b.dir.file("prog.kgv"));
  kgtest::writeFile(b.dir.file("cut.kgv"), bytes.substr(0, bytes.size() / 2));
  auto damaged = report({"--format", "json:out.json", "cut.kgv"});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_NE(damaged.err.find("Can't load file"), std::string::npos) << damaged.err;
  EXPECT_FALSE(kgtest::fileExists(b.dir.file("out.json")));
  auto missing = report({"--format", "lcov:no/such/dir/out.info", "prog.kgv"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("no/such/dir/out.info"), std::string::npos) << missing.err;
  EXPECT_FALSE(kgtest::fileExists(b.dir.file("no")));
  // Usage: an unknown format, a threshold that is no percentage, no data file.
  EXPECT_EQ(report({"--format", "xml", "prog.kgv"}).status, 1);
  EXPECT_EQ(report({"--fail-under-lines", "120", "prog.kgv"}).status, 1);
  EXPECT_EQ(report({}).status, 1);
  EXPECT_EQ(report({"--help"}).status, 0);
  // Filters keep the report's files only: nothing under a root elsewhere.
  auto none = report({"--root", "/nowhere", "prog.kgv"});
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_NE(none.out.find("Coverage of 0 files"), std::string::npos) << none.out;
  auto kept = report({"--include", "prog\\.c$", "--format", "lcov", "prog.kgv"});
  EXPECT_EQ(kgtest::lcovFigures(kept.out), kgtest::lcovFigures(kgtest::readFile(b.dir.file("lcov.info"))));
}
