// The report model filled file by file from the summary tree and the file's line states.
#include "engine/reports/report_build.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "engine/coverage/adjustment_list.h"
#include "engine/coverage/cvg_adjust.h"
#include "engine/coverage/file_counter.h"
#include "engine/coverage/lazy_line_states.h"

std::string reportPathOf(const SumDir& dir, const SumFile& file) {
  return dir.name == std::string(kNoDirectoryName) ? std::string(file.name) : std::string(dir.name) + file.name;
}

namespace {

// The figures of a summarised file as the report carries them.
ReportFigures reportFiguresOf(const SumFile& file) {
  const SumCounts& c = file.counts;
  ReportFigures f;
  f.lines = c.lines;
  f.unusedLines = c.unusedLines;
  f.adjLines = c.adjLines;
  f.adjUnusedLines = c.adjUnusedLines;
  f.deadLines = c.deadLines;
  f.testedLines = c.testedLines;
  f.inspectedLines = c.inspectedLines;
  f.funcs = file.funcs;
  f.unusedFuncs = file.unusedFuncs;
  f.deadFuncs = file.deadFuncs;
  f.branches = c.branches;
  f.branchesTaken = c.branchesTaken;
  return f;
}

void addReportFigures(ReportFigures& into, const ReportFigures& from) {
  into.lines += from.lines;
  into.unusedLines += from.unusedLines;
  into.adjLines += from.adjLines;
  into.adjUnusedLines += from.adjUnusedLines;
  into.deadLines += from.deadLines;
  into.testedLines += from.testedLines;
  into.inspectedLines += from.inspectedLines;
  into.funcs += from.funcs;
  into.unusedFuncs += from.unusedFuncs;
  into.deadFuncs += from.deadFuncs;
  into.branches += from.branches;
  into.branchesTaken += from.branchesTaken;
}

constexpr std::size_t kFlushAt = std::size_t(1) << 20;

char markOf(std::uint32_t flags, std::uint16_t count) {
  if (!lineUnused(flags, count)) return 0;
  const CvgAdjust d = dominantAdjust(flags);
  if (isDeadAdjustment(d)) return 'D';
  if (isTestedAdjustment(d)) return 'T';
  if (isInspectedAdjustment(d)) return 'I';
  return 0;
}

struct Outcome {
  std::uint32_t line;
  std::uint32_t count;
};

// The file's branch outcomes in line order: per function, a block on the line of the block
// before it is an outcome of that line (as the summary counts them).
void outcomesOf(const SumFile& file, std::vector<Outcome>& out) {
  out.clear();
  if (!file.record || !hasBranchOutcomes(file.record->objHeader)) return;
  const std::vector<std::uint32_t>& map = file.record->map;
  const std::vector<std::uint16_t>& counts = file.record->counts;
  OutcomeCounter counter;
  bool sorted = true;
  for (std::size_t i = 0; i < map.size(); ++i) {
    const std::uint32_t tag = mapTag(map[i]);
    if (tag == TagFunction) counter = OutcomeCounter();
    if (tag != TagBlock) continue;
    const std::uint32_t line = mapValue(map[i]);
    const std::uint16_t count = i < counts.size() ? counts[i] : 0;
    if (!counter.block(line, count)) continue;
    if (!out.empty() && out.back().line > line) sorted = false;
    out.push_back({line, count});
  }
  if (!sorted) std::stable_sort(out.begin(), out.end(), [](const Outcome& a, const Outcome& b) { return a.line < b.line; });
}

void fillFile(const SumDir& d, const SumFile& f, bool detail, LazyLineStates& states,
              std::vector<Outcome>& outcomes, ReportFile& r) {
  r.directory = d.name;
  r.name = f.name;
  r.path = reportPathOf(d, f);
  r.figures = reportFiguresOf(f);
  r.functions.clear();
  r.lines.clear();
  r.outcomes.clear();
  if (!detail) return;
  for (const SumFunc* fn : f.funcOrder) {
    ReportFunction rf;
    rf.name = fn->name;
    rf.firstLine = fn->firstLine;
    rf.lastLine = fn->lastLine;
    rf.calls = fn->calls;
    rf.allDead = fn->allDead;
    rf.lines = fn->counts.lines;
    rf.unusedLines = fn->counts.unusedLines;
    rf.adjLines = fn->counts.adjLines;
    rf.adjUnusedLines = fn->counts.adjUnusedLines;
    rf.branches = fn->counts.branches;
    rf.branchesTaken = fn->counts.branchesTaken;
    r.functions.push_back(std::move(rf));
  }
  std::stable_sort(r.functions.begin(), r.functions.end(),
                   [](const ReportFunction& a, const ReportFunction& b) { return a.firstLine < b.firstLine; });
  outcomesOf(f, outcomes);
  std::size_t next = 0;
  const LineStates& ls = states.of(f);
  if (ls.size() != 0) {
    ls.forEachCodeLine(1, ls.size(), [&](std::uint32_t l, const LineState& s) {
      ReportLine line;
      line.line = l;
      line.hits = s.count;
      line.mark = markOf(s.flags, s.count);
      // Outcomes on lines without code (only damaged data have them) are passed over.
      while (next < outcomes.size() && outcomes[next].line < l) ++next;
      line.firstOutcome = static_cast<std::uint32_t>(r.outcomes.size());
      while (next < outcomes.size() && outcomes[next].line == l) r.outcomes.push_back(outcomes[next++].count);
      line.outcomeCount = static_cast<std::uint32_t>(r.outcomes.size()) - line.firstOutcome;
      r.lines.push_back(line);
    });
  }
}

class Output {
 public:
  explicit Output(const ReportTarget& t) : target_(t) { out_.reserve(kFlushAt + (kFlushAt >> 2)); }
  std::string& text() { return out_; }
  // Writes the text out once it has grown past the mark (always when `all`).
  bool drain(bool all) {
    if (out_.size() < kFlushAt && !all) return true;
    if (!failed_ && !out_.empty() && std::fwrite(out_.data(), 1, out_.size(), target_.stream) != out_.size()) fail();
    if (all && !failed_ && std::fflush(target_.stream) != 0) fail();
    out_.clear();
    return !failed_ || errno_ == EPIPE;
  }
  ErrorCode result() const {
    if (!failed_ || errno_ == EPIPE) return allOK;
    return systemError(fileWriteFailed, errno_);
  }
  ReportWriter& writer() const { return *target_.writer; }

 private:
  void fail() {
    failed_ = true;
    errno_ = errno != 0 ? errno : EIO;
  }
  ReportTarget target_;
  std::string out_;
  bool failed_ = false;
  int errno_ = 0;
};

ErrorCode run(const SumRoot& root, const ReportRun& run, const std::vector<ReportTarget>& targets,
              MessageSink& messages, ReportFigures* total) {
  // First the files kept and the sums over them, which every format is told first.
  ReportHeader header;
  header.adjusted = run.adjusted;
  header.branchData = root.branchData;
  header.generated = run.generated;
  header.dataFiles = run.dataFiles;
  struct KeptDir {
    const SumDir* dir;
    ReportDirectory report;
    std::vector<const SumFile*> files;
  };
  std::vector<KeptDir> dirs;
  for (const SumDir* d : root.dirOrder) {
    KeptDir kept{d, {}, {}};
    kept.report.name = d->name;
    for (const SumFile* f : d->fileOrder) {
      if (run.keep && !run.keep(reportPathOf(*d, *f))) continue;
      kept.files.push_back(f);
      addReportFigures(kept.report.figures, reportFiguresOf(*f));
    }
    if (kept.files.empty()) continue;
    kept.report.files = static_cast<std::uint32_t>(kept.files.size());
    header.files += kept.report.files;
    ++header.directories;
    addReportFigures(header.total, kept.report.figures);
    dirs.push_back(std::move(kept));
  }
  if (total) *total = header.total;
  std::vector<Output> outputs(targets.begin(), targets.end());
  auto each = [&](auto step) -> ErrorCode {
    for (Output& o : outputs) {
      ErrorCode rc = step(o);
      if (rc != allOK) return rc;
      if (!o.drain(false)) return o.result();
    }
    return allOK;
  };
  ErrorCode rc = each([&](Output& o) { return o.writer().begin(header, o.text()); });
  bool detail = false;
  for (const ReportTarget& t : targets) detail = detail || t.writer->needsDetail();
  LazyLineStates states(adjustmentList(), root.hitsPolicy, messages, false);
  std::vector<Outcome> outcomes;
  ReportFile file;
  for (const KeptDir& d : dirs) {
    if (rc != allOK) break;
    rc = each([&](Output& o) { return o.writer().directory(d.report, o.text()); });
    for (const SumFile* f : d.files) {
      if (rc != allOK) break;
      fillFile(*d.dir, *f, detail, states, outcomes, file);
      rc = each([&](Output& o) { return o.writer().file(file, o.text()); });
    }
  }
  if (rc == allOK) rc = each([&](Output& o) { return o.writer().end(o.text()); });
  if (rc != allOK) return rc;
  for (Output& o : outputs) {
    o.drain(true);
    if (o.result() != allOK) return o.result();
  }
  return allOK;
}

}  // namespace

ErrorCode writeCoverageReports(const SumRoot& root, const ReportRun& r, const std::vector<ReportTarget>& targets,
                               MessageSink& messages, ReportFigures* total) {
  try {
    return run(root, r, targets, messages, total);
  } catch (const std::bad_alloc&) {
    return outOfMemory;
  } catch (...) {
    return fatalInternalError;
  }
}
