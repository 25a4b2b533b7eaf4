// Writes the report as Cobertura XML: one package per directory, one class per file, its
// functions as methods, every line with its hits and branch outcomes.
#include "engine/reports/cobertura_report.h"

#include <algorithm>

#include "engine/reports/report_text.h"

namespace {

// Lines as a reader recounts them: left out or counted as hit when adjusting.
struct LineView {
  // False when the line gets no line element at all.
  bool written;
  std::uint32_t hits;
};

LineView viewLine(const ReportLine& line, bool adjusted) {
  // With actual figures, or for a line that was hit, the hits pass through; a line number of 0 is
  // never written.
  if (!adjusted || line.hits > 0) return {line.line > 0, line.hits};
  if (line.mark == 'D') return {false, 0};
  // When adjusting, an unused line marked 'D' is left out, one marked 'T' or 'I' is reported with
  // 1 hit, and any other keeps 0.
  if (line.mark == 'T' || line.mark == 'I') return {line.line > 0, 1};
  return {line.line > 0, 0};
}

// Every element is appended to the caller's out string. inPackage_ records that a package element
// is open, so the next directory or the end closes it first.
class CoberturaWriter : public ReportWriter {
 public:
  explicit CoberturaWriter(std::string root) : root_(root.empty() ? "/" : std::move(root)) {
    // For example, "/src" becomes "/src/" and an empty root becomes "/", so prefix stripping never
    // leaves a leading slash.
    if (root_.back() != '/') root_ += '/';
  }

  ErrorCode begin(const ReportHeader& header, std::string& out) override {
    // Set here, this choice governs every later figure the writer emits.
    adjusted_ = header.adjusted;
    const ReportFigures& t = header.total;
    out += "<?xml version=\"1.0\" ?>\n"
           "<!DOCTYPE coverage SYSTEM \"http://cobertura.sourceforge.net/xml/coverage-04.dtd\">\n";
    out += adjusted_ ? "<!-- Adjusted figures: lines marked dead code are left out, unused lines marked "
                       "tested or inspected count as hit (hits=\"1\"). Branches are actual. -->\n"
                     : "<!-- Actual figures. -->\n";
    out += "<coverage";
    attr(out, "line-rate", reportRate(t.usedLines(adjusted_), t.lineTotal(adjusted_)));
    attr(out, "branch-rate", reportRate(t.branchesTaken, t.branches));
    attr(out, "lines-covered", std::to_string(t.usedLines(adjusted_)));
    attr(out, "lines-valid", std::to_string(t.lineTotal(adjusted_)));
    attr(out, "branches-covered", std::to_string(t.branchesTaken));
    attr(out, "branches-valid", std::to_string(t.branches));
    attr(out, "complexity", "0");
    attr(out, "version", std::string("Kestrelgauge ") + KG_VERSION);
    attr(out, "timestamp", std::to_string(header.generated * 1000));  // milliseconds, as Java's
    out += ">\n  <sources>\n    <source>";
    // The source element gets the root without its trailing slash, except for "/", which is kept
    // whole.
    appendXmlEscaped(out, root_.size() > 1 ? std::string_view(root_).substr(0, root_.size() - 1) : root_);
    out += "</source>\n  </sources>\n  <packages>\n";
    return allOK;
  }

  ErrorCode directory(const ReportDirectory& dir, std::string& out) override {
    closePackage(out);
    std::string name = relative(dir.name);
    // A directory at the root gives an empty name, written as ".".
    if (!name.empty() && name.back() == '/') name.pop_back();
    out += "    <package";
    attr(out, "name", name.empty() ? "." : name);
    rates(out, dir.figures);
    out += ">\n      <classes>\n";
    inPackage_ = true;
    return allOK;
  }

  ErrorCode file(const ReportFile& file, std::string& out) override {
    // A file arriving with no open package opens one for its own directory, with empty figures.
    if (!inPackage_) directory(ReportDirectory{file.directory, {}, 0}, out);
    const std::string filename = relative(file.path);
    out += "        <class";
    attr(out, "name", filename);
    attr(out, "filename", filename);
    rates(out, file.figures);
    out += ">\n          <methods>\n";
    for (const ReportFunction& fn : file.functions) {
      // In adjusted figures, functions whose lines are all dead code are left out.
      if (adjusted_ && fn.allDead) continue;
      out += "            <method";
      attr(out, "name", fn.name);
      attr(out, "signature", "");
      attr(out, "line-rate", adjusted_ ? reportRate(fn.adjLines - fn.adjUnusedLines, fn.adjLines)
                                       : reportRate(fn.lines - fn.unusedLines, fn.lines));
      attr(out, "branch-rate", reportRate(fn.branchesTaken, fn.branches));
      attr(out, "complexity", "0");
      out += ">\n              <lines>\n";
      // The file's lines must be sorted by line number. The method's lines run from its first line
      // through its last; a first line of 0 gives an empty range.
      const auto first = std::lower_bound(file.lines.begin(), file.lines.end(), fn.firstLine,
                                          [](const ReportLine& l, std::uint32_t n) { return l.line < n; });
      auto last = first;
      while (fn.firstLine > 0 && last != file.lines.end() && last->line <= fn.lastLine) ++last;
      {
        // TextRoom is given kMaxLine bytes for each line about to be written.
        TextRoom q(out, static_cast<std::size_t>(last - first) * kMaxLine);
        for (auto it = first; it != last; ++it) line(q, file, *it, kMethodIndent);
      }
      out += "              </lines>\n            </method>\n";
    }
    out += "          </methods>\n          <lines>\n";
    std::uint32_t previous = 0;
    {
      TextRoom q(out, file.lines.size() * kMaxLine);
      for (const ReportLine& l : file.lines) {
        if (l.line == previous) continue;  // one entry per line number
        previous = l.line;
        line(q, file, l, kClassIndent);
      }
    }
    out += "          </lines>\n        </class>\n";
    return allOK;
  }

  ErrorCode end(std::string& out) override {
    closePackage(out);
    out += "  </packages>\n</coverage>\n";
    return allOK;
  }
  // The copy carries the root, the adjusted choice and the package state.
  std::unique_ptr<ReportWriter> copyForStretch() const override { return std::make_unique<CoberturaWriter>(*this); }
  // Every stretch but the first comes after a directory's package was opened.
  void continueReport() override { inPackage_ = true; }

 private:
  // Only the value is escaped; attribute names are literals.
  static void attr(std::string& out, const char* name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    appendXmlEscaped(out, value);
    out += '"';
  }

  void rates(std::string& out, const ReportFigures& f) const {
    attr(out, "line-rate", reportRate(f.usedLines(adjusted_), f.lineTotal(adjusted_)));
    attr(out, "branch-rate", reportRate(f.branchesTaken, f.branches));
    attr(out, "complexity", "0");
  }

  // The indents of a method's and a class's lines, and the longest record of a line.
  static constexpr std::string_view kMethodIndent = "                ";
  static constexpr std::string_view kClassIndent = "            ";
  // 320 bytes.
  static constexpr std::size_t kMaxLine = 5 * 16 + 240;

  void line(TextRoom& q, const ReportFile& file, const ReportLine& l, std::string_view indent) const {
    const LineView view = viewLine(l, adjusted_);
    if (!view.written) return;
    // Outcomes past the end of the list are damaged data: left out rather than read.
    const std::size_t first = std::min<std::size_t>(l.firstOutcome, file.outcomes.size());
    // With 4 outcomes and a first outcome of 6, first is clamped to 4 and count to 0, so the line
    // is written without branches.
    const std::size_t count = std::min<std::size_t>(l.outcomeCount, file.outcomes.size() - first);
    q.text(indent).lit("<line number=\"").number(l.line).lit("\" hits=\"").number(view.hits);
    if (count == 0) {
      q.lit("\" branch=\"false\"/>\n");
      return;
    }
    const auto taken = static_cast<std::uint32_t>(
        std::count_if(file.outcomes.begin() + first, file.outcomes.begin() + first + count,
                      [](std::uint32_t n) { return n > 0; }));
    // Integer division rounds down: 1 of 3 outcomes taken gives 33, written as "33% (1/3)" with a
    // single jump condition.
    const auto percent = static_cast<std::uint32_t>(taken * 100 / count);
    q.lit("\" branch=\"true\" condition-coverage=\"").number(percent).lit("% (").number(taken).ch('/');
    q.number(static_cast<std::uint32_t>(count)).lit(")\">\n");
    q.text(indent).lit("  <conditions>\n");
    q.text(indent).lit("    <condition number=\"0\" type=\"jump\" coverage=\"").number(percent).lit("%\"/>\n");
    q.text(indent).lit("  </conditions>\n");
    q.text(indent).lit("</line>\n");
  }

  std::string relative(const std::string& path) const {
    // With root "/src/", "/src/a/b.c" becomes "a/b.c"; paths outside the root are kept whole.
    if (path.compare(0, root_.size(), root_) == 0) return path.substr(root_.size());
    return path;
  }

  void closePackage(std::string& out) {
    if (inPackage_) out += "      </classes>\n    </package>\n";
    inPackage_ = false;
  }

  std::string root_;
  bool adjusted_ = false;
  bool inPackage_ = false;
};

}  // namespace

std::unique_ptr<ReportWriter> makeCoberturaWriter(std::string sourceRoot) {
  return std::make_unique<CoberturaWriter>(std::move(sourceRoot));
}

std::string reportCommonRoot(const std::vector<std::string>& directories) {
  // An empty list gives an empty root.
  if (directories.empty()) return {};
  std::string common = directories.front();
  for (const std::string& dir : directories) {
    std::size_t n = 0;
    while (n < common.size() && n < dir.size() && common[n] == dir[n]) ++n;
    // The common prefix shrinks to the characters shared with each directory in turn.
    common.resize(n);
  }
  // Back to the last whole directory.
  const std::size_t slash = common.rfind('/');
  // "/a/bc/" and "/a/bd/" share "/a/b", which is cut back to "/a/"; a prefix without a slash gives
  // an empty root.
  common.resize(slash == std::string::npos ? 0 : slash + 1);
  return common;
}
