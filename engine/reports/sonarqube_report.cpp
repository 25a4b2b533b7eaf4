// Writes the report as SonarQube generic test coverage XML.
#include "engine/reports/sonarqube_report.h"

#include <algorithm>

#include "engine/reports/report_text.h"

namespace {

// begin() writes the XML declaration, a comment naming the figures used and the opening coverage
// tag. file() writes one file element with its lines, and end() closes the document.
class SonarQubeWriter : public ReportWriter {
 public:
  ErrorCode begin(const ReportHeader& header, std::string& out) override {
    adjusted_ = header.adjusted;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += adjusted_ ? "<!-- Adjusted figures: lines marked dead code are not lines to cover, unused lines "
                       "marked tested or inspected are covered. Branches are actual. -->\n"
                     : "<!-- Actual figures. -->\n";
    out += "<coverage version=\"1\">\n";
    return allOK;
  }

  ErrorCode directory(const ReportDirectory&, std::string&) override { return allOK; }

  ErrorCode file(const ReportFile& file, std::string& out) override {
    out += "  <file path=\"";
    appendXmlEscaped(out, file.path);
    out += "\">\n";
    std::uint32_t previous = 0;
    // A line's record: at most 120 bytes.
    TextRoom q(out, file.lines.size() * 120 + 16);
    for (const ReportLine& l : file.lines) {
      if (l.line == 0 || l.line == previous) continue;
      previous = l.line;
      bool covered = l.hits > 0;
      // Only uncovered lines are changed by adjustment. Dead ones are dropped, tested or inspected
      // ones count as covered, and covered lines stay covered whatever their mark.
      if (adjusted_ && !covered) {
        if (l.mark == 'D') continue;
        covered = l.mark == 'T' || l.mark == 'I';
      }
      q.lit("    <lineToCover lineNumber=\"").number(l.line).lit("\" covered=\"");
      if (covered) {
        q.lit("true\"");
      } else {
        q.lit("false\"");
      }
      // Start and count are clamped to the outcomes array: with 10 outcomes, firstOutcome 8 and
      // outcomeCount 4 give count 2.
      const std::size_t first = std::min<std::size_t>(l.firstOutcome, file.outcomes.size());
      const std::size_t count = std::min<std::size_t>(l.outcomeCount, file.outcomes.size() - first);
      if (count > 0) {
        // Branches are covered when their outcome count is nonzero.
        const auto taken = std::count_if(file.outcomes.begin() + first, file.outcomes.begin() + first + count,
                                         [](std::uint32_t n) { return n > 0; });
        q.lit(" branchesToCover=\"").number(static_cast<std::uint32_t>(count)).lit("\" coveredBranches=\"");
        q.number(static_cast<std::uint32_t>(taken)).ch('"');
      }
      q.lit("/>\n");
    }
    q.lit("  </file>\n");
    return allOK;
  }

  ErrorCode end(std::string& out) override {
    out += "</coverage>\n";
    return allOK;
  }
  std::unique_ptr<ReportWriter> copyForStretch() const override { return std::make_unique<SonarQubeWriter>(*this); }

 private:
  bool adjusted_ = false;
};

}  // namespace

std::unique_ptr<ReportWriter> makeSonarQubeWriter() { return std::make_unique<SonarQubeWriter>(); }
