// Writes the report as Markdown tables for a merge-request comment.
#include "engine/reports/markdown_report.h"

#include <ctime>
#include <string_view>

#include "engine/reports/report_text.h"

namespace {

// ASCII punctuation CommonMark, GFM or GitLab give a meaning to inside a table cell:
// emphasis, code, links, HTML, cell borders, strikethrough, math, emoji and references.
constexpr std::string_view kActive = "\\`*_[]<>|~&!#$%:@{}";

// The text is first made valid UTF-8. The bytes of multi-byte characters never match the ASCII
// set, so escaping byte by byte splits no character. Example: "a|b_c.c" becomes "a\|b\_c.c".
void appendCell(std::string& out, std::string_view text) {
  std::string clean;
  appendCleanUtf8(clean, text);
  for (char c : clean) {
    if (kActive.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
}

// An empty whole gives "-" and no division, for example for a file with no branches.
std::string percent(std::uint32_t part, std::uint32_t whole) {
  return whole == 0 ? "-" : reportPercent(part, whole) + "%";
}

std::string ratio(std::uint32_t part, std::uint32_t whole) {
  return whole == 0 ? "-" : std::to_string(part) + "/" + std::to_string(whole);
}

// begin keeps the header's flags for every later call. Each file either writes its row straight
// into the text or, when a change is measured, into below_ and changedRows_, which end puts out
// after the changed-lines section.
class MarkdownWriter : public ReportWriter {
 public:
  explicit MarkdownWriter(std::size_t maxFiles) : maxFiles_(maxFiles) {}

  ErrorCode begin(const ReportHeader& header, std::string& out) override {
    adjusted_ = header.adjusted;
    branchData_ = header.branchData;
    changeData_ = header.changeData;
    changeLabel_ = header.changeLabel;
    changedTotal_ = header.total.changed;
    const ReportFigures& t = header.total;
    char when[40] = "";
    const std::time_t generated = static_cast<std::time_t>(header.generated);
    std::tm tm{};
    // gmtime_r gives UTC, so the time does not depend on the machine's zone. On failure `when`
    // stays empty.
    if (gmtime_r(&generated, &tm)) strftime(when, sizeof when, "%Y-%m-%d %H:%M UTC", &tm);
    out += "## Coverage report\n\n";
    out += std::to_string(header.files) + (header.files == 1 ? " file" : " files") + " in " +
           std::to_string(header.directories) + (header.directories == 1 ? " directory" : " directories") +
           ", made " + when + ". ";
    out += adjusted_ ? "Line figures are **adjusted**: lines marked dead code are left out, unused lines "
                       "marked tested or inspected count as covered. Functions and branches are actual.\n\n"
                     : "All figures are **actual** (not adjusted).\n\n";
    out += "| | Covered | Total | Percent |\n| --- | ---: | ---: | ---: |\n";
    row(out, "Lines", t.usedLines(adjusted_), t.lineTotal(adjusted_));
    // The covered functions are those not counted as unused.
    row(out, "Functions", t.funcs - t.unusedFuncs, t.funcs);
    if (branchData_) row(out, "Branches", t.branchesTaken, t.branches);
    else out += "| Branches | - | - | - |\n";
    return allOK;
  }

  ErrorCode directory(const ReportDirectory&, std::string&) override { return allOK; }
  // Only the figures are listed: no file's lines need to be read.
  bool needsDetail() const override { return false; }

  ErrorCode file(const ReportFile& file, std::string& text) override {
    const ReportFigures& f = file.figures;
    // The changed row is taken before the coverage test, so a fully covered changed file is still
    // listed among the changed ones.
    if (file.changed) changedRow(file);
    // With a change the table of files comes after the change's, at the end.
    std::string& out = changeData_ ? below_ : text;
    // Files at 100% are skipped. A file with no lines also passes this test, since 0 >= 0.
    if (f.usedLines(adjusted_) >= f.lineTotal(adjusted_)) return allOK;
    // Past the cap, files are only counted. With maxFiles 50, the 51st file makes leftOut_ 1, and
    // end writes "1 more file".
    if (listed_ == maxFiles_) return ++leftOut_, allOK;
    // The heading comes with the first row, so no empty table is ever written.
    if (listed_++ == 0)
      out += "\n### Files below 100% of lines\n\n"
             "| File | Lines | Lines % | Functions | Branches |\n| --- | ---: | ---: | ---: | ---: |\n";
    out += "| ";
    appendCell(out, file.path);
    out += " | " + ratio(f.usedLines(adjusted_), f.lineTotal(adjusted_)) + " | " +
           percent(f.usedLines(adjusted_), f.lineTotal(adjusted_)) + " | " + ratio(f.funcs - f.unusedFuncs, f.funcs) +
           " | " + (branchData_ ? ratio(f.branchesTaken, f.branches) : "-") + " |\n";
    return allOK;
  }

  // With a change, the changed-lines section comes first, then the held files table.
  ErrorCode end(std::string& out) override {
    if (changeData_) {
      changedSection(out);
      out += below_;
    }
    if (listed_ == 0) out += "\nEvery file has all its lines covered.\n";
    else if (leftOut_ > 0)
      out += "\n" + std::to_string(leftOut_) + (leftOut_ == 1 ? " more file" : " more files") +
             " below 100% of lines not listed.\n";
    return allOK;
  }

 private:
  static void row(std::string& out, const char* what, std::uint32_t part, std::uint32_t whole) {
    out += std::string("| ") + what + " | " + std::to_string(part) + " | " + std::to_string(whole) + " | " +
           percent(part, whole) + " |\n";
  }

  // This table has its own cap, also maxFiles_, counted apart from the files table. The runs text
  // of uncovered changed lines is escaped like any cell.
  void changedRow(const ReportFile& file) {
    const ChangedFigures& c = file.figures.changed;
    if (changedListed_ == maxFiles_) return void(++changedLeftOut_);
    ++changedListed_;
    changedRows_ += "| ";
    appendCell(changedRows_, file.path);
    changedRows_ += " | " + ratio(c.coveredLines(adjusted_), c.total(adjusted_)) + " | " +
                    percent(c.coveredLines(adjusted_), c.total(adjusted_)) + " | ";
    appendCell(changedRows_, lineRunsText(file.uncoveredChanged));
    changedRows_ += " |\n";
  }

  void changedSection(std::string& out) const {
    const ChangedFigures& c = changedTotal_;
    out += "\n### Changed lines\n\nAgainst `";
    // Backticks become apostrophes, so the label cannot close its code span.
    for (char ch : changeLabel_) out += ch == '`' ? '\'' : ch;
    out += "`: ";
    // With no changed code lines no percentage is given, only this sentence.
    if (c.lines == 0) {
      out += "the change holds no line with code.\n";
    } else {
      out += "**" + std::to_string(c.coveredLines(adjusted_)) + " of " + std::to_string(c.total(adjusted_)) +
             "** changed lines with code covered (" + percent(c.coveredLines(adjusted_), c.total(adjusted_)) + ")";
      out += ", " + std::to_string(c.uncovered(adjusted_)) + " not covered";
      out += justifiedNote(c, adjusted_);
      out += ".\n";
    }
    // The table is written only when at least one changed file was listed.
    if (changedListed_ == 0) return;
    out += "\n| File | Changed covered | % | Not covered |\n| --- | ---: | ---: | --- |\n";
    out += changedRows_;
    if (changedLeftOut_ > 0)
      out += "\n" + std::to_string(changedLeftOut_) + (changedLeftOut_ == 1 ? " more changed file" : " more changed files") +
             " not listed.\n";
  }

  std::size_t maxFiles_;
  bool adjusted_ = false;
  bool branchData_ = false;
  std::size_t listed_ = 0;
  std::size_t leftOut_ = 0;
  bool changeData_ = false;
  std::string changeLabel_;
  ChangedFigures changedTotal_;
  std::string changedRows_, below_;
  std::size_t changedListed_ = 0, changedLeftOut_ = 0;
};

}  // namespace

std::unique_ptr<ReportWriter> makeMarkdownWriter(std::size_t maxFiles) {
  return std::make_unique<MarkdownWriter>(maxFiles);
}
