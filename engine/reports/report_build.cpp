// The report model filled file by file from the summary tree and the file's line states.
#include "engine/reports/report_build.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>

#include "engine/coverage/adjustment_list.h"
#include "engine/coverage/cvg_adjust.h"
#include "engine/coverage/file_counter.h"
#include "engine/coverage/lazy_line_states.h"
#include "engine/coverage/summary_build.h"
#include "engine/support/parallel_runs.h"

void reportPathInto(const SumDir& dir, const SumFile& file, std::string& path) {
  if (dir.name == std::string_view(kNoDirectoryName)) path = file.name;
  else path.assign(dir.name).append(file.name);
}

std::string reportPathOf(const SumDir& dir, const SumFile& file) {
  std::string path;
  reportPathInto(dir, file, path);
  return path;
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
// before it is an outcome of that line (as the summary counts them). `out` only grows, its
// first entries used: the count is returned.
std::size_t outcomesOf(const SumFile& file, std::vector<Outcome>& out) {
  if (!file.record || !hasBranchOutcomes(file.record->objHeader)) return 0;
  // Plain pointers: the vectors' own would be read again after every store.
  const std::uint32_t* const map = file.record->map.data();
  const std::size_t entries = file.record->map.size();
  const std::uint16_t* const counts = file.record->counts.data();
  const std::size_t countsSize = file.record->counts.size();
  if (out.size() < entries) out.resize(entries);  // no more outcomes than entries
  Outcome* const first = out.data();
  Outcome* next = first;
  OutcomeCounter counter;
  bool sorted = true;
  std::uint32_t lastLine = 0;
  for (std::size_t i = 0; i < entries; ++i) {
    const std::uint32_t tag = mapTag(map[i]);
    if (tag == TagFunction) counter = OutcomeCounter();
    if (tag != TagBlock) continue;
    const std::uint32_t line = mapValue(map[i]);
    const std::uint16_t count = i < countsSize ? counts[i] : 0;
    if (!counter.block(line, count)) continue;
    if (line < lastLine) sorted = false;
    lastLine = line;
    *next++ = Outcome{line, count};
  }
  if (!sorted) std::stable_sort(first, next, [](const Outcome& a, const Outcome& b) { return a.line < b.line; });
  return static_cast<std::size_t>(next - first);
}

// What a change did to a file.
struct FileChange {
  bool changed = false;
  ChangedFigures figures;
  LineRuns uncovered;
  const std::vector<std::uint32_t>* lines = nullptr;  // as the change names them
};

// The file's functions in line order, those on one line in the order of the summary's
// funcOrder. In map order they mostly are in line order already; where their first lines
// rise strictly, that is the order the stable sort gives, and the sort is spared.
void fillFunctions(const SumFile& f, std::vector<ReportFunction>& out) {
  bool rising = f.functions.size() == f.funcOrder.size();
  for (std::size_t i = 1; rising && i < f.functions.size(); ++i)
    rising = f.functions[i - 1].firstLine < f.functions[i].firstLine;
  out.resize(f.funcOrder.size());
  std::size_t k = 0;
  auto take = [&](const SumFunc& fn) {
    ReportFunction& rf = out[k++];
    rf.name = fn.name;
    rf.firstLine = fn.firstLine;
    rf.lastLine = fn.lastLine;
    rf.calls = fn.calls;
    rf.allDead = fn.allDead;
    rf.lines = fn.counts.lines;
    rf.unusedLines = fn.counts.unusedLines;
    rf.adjLines = fn.counts.adjLines;
    rf.adjUnusedLines = fn.counts.adjUnusedLines;
    rf.branches = fn.counts.branches;
    rf.branchesTaken = fn.counts.branchesTaken;
  };
  if (rising) {
    for (const SumFunc& fn : f.functions) take(fn);
    return;
  }
  for (const SumFunc* fn : f.funcOrder) take(*fn);
  std::stable_sort(out.begin(), out.end(),
                   [](const ReportFunction& a, const ReportFunction& b) { return a.firstLine < b.firstLine; });
}

// Entries written in place at the end of a vector, room made ahead and doubled when full;
// the vector is cut to what was written when this ends. Plain pointers stay in registers,
// where a vector's own would be read again after every store.
template <class V>
class Room {
  using T = typename V::value_type;

 public:
  Room(V& v, std::size_t expected) : v_(v) {
    v_.resize(std::max<std::size_t>(expected, 16));
    first_ = at_ = v_.data();
    end_ = first_ + v_.size();
  }
  ~Room() { v_.resize(count()); }
  Room(const Room&) = delete;
  Room& operator=(const Room&) = delete;
  [[gnu::always_inline]] T& next() {
    if (at_ == end_) [[unlikely]] grow();
    return *at_++;
  }
  std::size_t count() const { return static_cast<std::size_t>(at_ - first_); }

 private:
  [[gnu::noinline]] void grow() {
    const std::size_t used = count();
    v_.resize(used * 2);
    first_ = v_.data();
    at_ = first_ + used;
    end_ = first_ + v_.size();
  }
  V& v_;
  T* first_;
  T* at_;
  T* end_;
};

// Appends a file's lines in ascending order, each with the outcomes on its line; outcomes on
// lines without code (only damaged data have them) are passed over.
class LineAppender {
 public:
  LineAppender(ReportFile& r, const Outcome* outcomes, std::size_t outcomeCount, std::size_t expected)
      : lines_(r.lines, expected), kept_(r.outcomes, outcomeCount), next_(outcomes), end_(outcomes + outcomeCount) {}
  void add(std::uint32_t l, std::uint32_t hits, char mark) {
    ReportLine& line = lines_.next();
    line.line = l;
    line.hits = hits;
    line.mark = mark;
    const std::uint32_t first = static_cast<std::uint32_t>(kept_.count());
    line.firstOutcome = first;
    while (next_ != end_ && next_->line < l) ++next_;
    while (next_ != end_ && next_->line == l) kept_.next() = (next_++)->count;
    line.outcomeCount = static_cast<std::uint32_t>(kept_.count()) - first;
  }

 private:
  Room<decltype(ReportFile::lines)> lines_;
  Room<decltype(ReportFile::outcomes)> kept_;
  const Outcome* next_;
  const Outcome* end_;
};

// The lines and outcomes of a file whose functions lie apart (see LazyLineStates::linesFromMap)
// in one pass over each function's entries, their hits combined as forEachMapLine combines
// them. A function's entries rise in line order there, so a block on the line of the block
// before it is an outcome of the line being gathered.
void linesFromMap(const SumFile& f, std::uint32_t policy, ReportFile& r) {
  const std::uint32_t* const map = f.record->map.data();
  const std::size_t entries = f.record->map.size();
  const std::uint16_t* const counts = f.record->counts.data();
  const std::size_t countsSize = f.record->counts.size();
  const bool withOutcomes = hasBranchOutcomes(f.record->objHeader);
  Room<decltype(ReportFile::lines)> lines(r.lines, f.counts.lines);
  Room<decltype(ReportFile::outcomes)> kept(r.outcomes, withOutcomes ? f.counts.branches : 0);
  if (entries == 0) return;
  for (const SumFunc& fn : f.functions) {
    if (fn.firstLine == 0) continue;
    const std::size_t last = std::min<std::size_t>(fn.lastMapIndex, entries - 1);
    std::uint32_t line = 0, blockLine = UINT32_MAX, firstOutcome = 0;
    std::uint16_t hits = 0, block = 0;
    auto close = [&] {
      ReportLine& l = lines.next();
      l.line = line;
      l.hits = hits;
      l.mark = 0;  // no adjustments here
      l.firstOutcome = firstOutcome;
      l.outcomeCount = static_cast<std::uint32_t>(kept.count()) - firstOutcome;
    };
    for (std::size_t i = fn.firstMapIndex; i <= last; ++i) {
      const std::uint32_t tag = mapTag(map[i]);
      if (tag != TagBlock && tag != TagBlockLine) continue;
      const std::uint32_t at = mapValue(map[i]);
      if (tag == TagBlock) {
        block = i < countsSize ? counts[i] : 0;
        if (withOutcomes) {
          if (at == blockLine && at == line) {
            kept.next() = block;
            hits = combineHits(policy, hits, block);
            continue;
          }
          blockLine = at;
        }
      }
      if (at == line) {
        hits = combineHits(policy, hits, block);
        continue;
      }
      if (line != 0) close();
      line = at;
      hits = block;
      firstOutcome = static_cast<std::uint32_t>(kept.count());
    }
    if (line != 0) close();
  }
}

void fillFile(const SumDir& d, const SumFile& f, const FileChange& change, bool detail, LazyLineStates& states,
              std::vector<Outcome>& outcomes, ReportFile& r) {
  r.directory = d.name;
  r.name = f.name;
  reportPathInto(d, f, r.path);
  r.figures = reportFiguresOf(f);
  r.figures.changed = change.figures;
  r.changed = change.changed;
  r.uncoveredChanged = change.uncovered;
  if (change.lines) r.changedLines.assign(change.lines->begin(), change.lines->end());
  else r.changedLines.clear();
  r.lines.clear();
  r.outcomes.clear();
  if (!detail) {
    r.functions.clear();
    return;
  }
  fillFunctions(f, r.functions);
  // As the export report takes them: each function's own entries where the functions lie
  // apart, else the packed words, else the line states; the last two are made per file and
  // cost the most.
  if (states.linesFromMap(f)) {
    linesFromMap(f, states.hitsPolicy(), r);
    return;
  }
  const std::size_t outcomeCount = outcomesOf(f, outcomes);
  LineAppender lines(r, outcomes.data(), outcomeCount, f.counts.lines);
  const std::vector<std::uint32_t>& packed = states.packed(f);
  if (!packed.empty()) {
    for (std::uint32_t l = 1; l < packed.size(); ++l) {
      const std::uint32_t word = packed[l];
      if (word & (LineHasCode << 16))
        lines.add(l, static_cast<std::uint16_t>(word), markOf(word >> 16, static_cast<std::uint16_t>(word)));
    }
    return;
  }
  const LineStates& ls = states.of(f);
  if (ls.size() != 0)
    ls.forEachCodeLine(1, ls.size(),
                       [&](std::uint32_t l, const LineState& st) { lines.add(l, st.count, markOf(st.flags, st.count)); });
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
  // Writes a stretch's text after what is pending.
  bool put(std::string_view text) {
    if (!drain(true)) return false;
    if (!failed_ && !text.empty() && std::fwrite(text.data(), 1, text.size(), target_.stream) != text.size()) fail();
    return !failed_ || errno_ == EPIPE;
  }
  bool failed() const { return failed_; }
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

struct KeptDir {
  const SumDir* dir;
  ReportDirectory report;
  std::vector<const SumFile*> files;
  std::vector<FileChange> changes;  // beside `files` when a change is measured, else empty
  const FileChange& changeOf(std::size_t k) const {
    static const FileChange unchanged;
    return k < changes.size() ? changes[k] : unchanged;
  }
};

// One step of the report: a directory's start or one of its files.
struct ReportStep {
  const KeptDir* dir;
  const SumFile* file;  // null: the directory's start
  std::size_t index = 0;  // the file's place in its directory
};


std::size_t stepWeight(const ReportStep& s, bool detail) {
  return detail && s.file && s.file->record ? s.file->record->map.size() + 1 : 1;
}

// A stretch of about this many map entries is formatted at a time, cut into a part per
// thread; what a part costs follows its files' entries. Two stretches' texts are held at
// once, and Cobertura writes some 200 bytes an entry: a quarter of the export's stretch
// keeps that near 100 MB.
constexpr std::size_t kEntriesPerStretch = std::size_t(1) << 18;

// Worth the threads where every format can be copied and the files are many or large.
bool formatInParallel(const std::vector<KeptDir>& dirs, const std::vector<ReportTarget>& targets, bool detail) {
  if (std::thread::hardware_concurrency() < 2) return false;
  for (const ReportTarget& t : targets)
    if (!t.writer->copyForStretch()) return false;
  std::size_t weight = 0;
  for (const KeptDir& d : dirs)
    for (const SumFile* f : d.files) weight += stepWeight(ReportStep{&d, f}, detail);
  return weight >= summaryThreadThreshold();
}

// The directories and files formatted a stretch at a time on a few threads, each thread's
// part of the stretch by copies of the writers into texts of its own; one stretch is
// written out while the next is formatted.
ErrorCode writeInParallel(const SumRoot& root, const std::vector<KeptDir>& dirs, std::vector<Output>& outputs,
                          bool detail, MessageSink& messages) {
  std::vector<ReportStep> steps;
  for (const KeptDir& d : dirs) {
    steps.push_back(ReportStep{&d, nullptr});
    for (std::size_t k = 0; k < d.files.size(); ++k) steps.push_back(ReportStep{&d, d.files[k], k});
  }
  const unsigned threads = std::max(2u, std::min(4u, std::thread::hardware_concurrency()));
  const std::size_t formats = outputs.size();
  struct Part {
    std::vector<std::string> texts;  // one per format
    ErrorCode rc = allOK;
    bool failed = false;  // out of memory or worse
  };
  struct Worker {
    MessageList notices;
    std::unique_ptr<LazyLineStates> states;
    std::vector<Outcome> outcomes;
    ReportFile file;
  };
  std::vector<Part> parts[2] = {std::vector<Part>(threads), std::vector<Part>(threads)};
  for (auto& set : parts)
    for (Part& p : set) p.texts.resize(formats);
  std::vector<Worker> workers(threads);
  for (Worker& w : workers)
    w.states = std::make_unique<LazyLineStates>(adjustmentList(), root.hitsPolicy, w.notices, false);
  JoinedThread writer;  // writes the stretch formatted last; only it uses the outputs meanwhile
  bool writeFailed = false;
  int set = 0;
  std::size_t from = 0;
  while (from < steps.size() && !writeFailed) {
    std::size_t to = from, weight = 0;
    while (to < steps.size() && weight < kEntriesPerStretch) weight += stepWeight(steps[to++], detail);
    std::vector<std::size_t> cuts{from};
    std::size_t seen = 0;
    for (std::size_t k = from; k < to && cuts.size() < threads; ++k) {
      seen += stepWeight(steps[k], detail);
      if (seen >= weight / threads * cuts.size()) cuts.push_back(k + 1);
    }
    while (cuts.size() <= threads) cuts.push_back(to);
    cuts.back() = to;
    std::vector<Part>& into = parts[set];
    auto format = [&](unsigned t) {
      Part& part = into[t];
      Worker& w = workers[t];
      try {
        std::vector<std::unique_ptr<ReportWriter>> copies;
        for (std::size_t k = 0; k < formats; ++k) {
          part.texts[k].clear();
          copies.push_back(outputs[k].writer().copyForStretch());
          if (cuts[t] > 0) copies.back()->continueReport();
        }
        for (std::size_t k = cuts[t]; k < cuts[t + 1] && part.rc == allOK; ++k) {
          const ReportStep& s = steps[k];
          if (!s.file) {
            for (std::size_t c = 0; c < formats && part.rc == allOK; ++c)
              part.rc = copies[c]->directory(s.dir->report, part.texts[c]);
            continue;
          }
          if (detail && k + 1 < cuts[t + 1] && steps[k + 1].file) prefetchFileData(*steps[k + 1].file);
          fillFile(*s.dir->dir, *s.file, s.dir->changeOf(s.index), detail, *w.states, w.outcomes, w.file);
          for (std::size_t c = 0; c < formats && part.rc == allOK; ++c)
            part.rc = copies[c]->file(w.file, part.texts[c]);
        }
      } catch (...) {
        part.failed = true;
      }
    };
    {
      std::vector<JoinedThread> running(threads);
      for (unsigned t = 1; t < threads; ++t) running[t].run([&format, t] { format(t); });
      format(0);
    }
    // The stretch before is out (or failed) before this one goes.
    writer.join();
    for (Output& o : outputs) writeFailed = writeFailed || o.failed();
    for (unsigned t = 0; t < threads; ++t) {
      if (into[t].failed) throw std::bad_alloc();
      if (into[t].rc != allOK) return into[t].rc;
      for (const MessageList::Message& m : workers[t].notices.messages) {
        if (m.warning) {
          messages.warning(m.text);
        } else {
          messages.notice(m.text);
        }
      }
      workers[t].notices.messages.clear();
    }
    if (!writeFailed) writer.run([&outputs, &into] {
      for (std::size_t c = 0; c < outputs.size(); ++c)
        for (const Part& p : into)
          if (!outputs[c].put(p.texts[c])) break;
    });
    set = 1 - set;
    from = to;
  }
  writer.join();
  return allOK;
}

ErrorCode run(const SumRoot& root, const ReportRun& run, const std::vector<ReportTarget>& targets,
              MessageSink& messages, ReportFigures* total) {
  // First the files kept and the sums over them, which every format is told first.
  ReportHeader header;
  header.adjusted = run.adjusted;
  header.branchData = root.branchData;
  header.generated = run.generated;
  header.dataFiles = run.dataFiles;
  header.changeData = run.changes != nullptr;
  if (run.changes) header.changeLabel = run.changes->label;
  std::vector<KeptDir> dirs;
  LazyLineStates changedStates(adjustmentList(), root.hitsPolicy, messages, false);
  for (const SumDir* d : root.dirOrder) {
    KeptDir kept{d, {}, {}, {}};
    kept.report.name = d->name;
    for (const SumFile* f : d->fileOrder) {
      // The path only where a filter or a change asks for it: the files are many.
      const std::string path = run.keep || run.changes ? reportPathOf(*d, *f) : std::string();
      if (run.keep && !run.keep(path)) continue;
      kept.files.push_back(f);
      ReportFigures figures = reportFiguresOf(*f);
      if (run.changes) {
        // Few files change: only their lines are looked at here.
        FileChange change;
        if (const std::vector<std::uint32_t>* lines = run.changes->of(path)) {
          change.changed = true;
          change.lines = lines;
          countChangedLines(changedStates.of(*f), *lines, run.adjusted, change.figures, change.uncovered);
        }
        figures.changed = change.figures;
        kept.changes.push_back(std::move(change));
      }
      addReportFigures(kept.report.figures, figures);
    }
    if (kept.files.empty()) continue;
    kept.report.files = static_cast<std::uint32_t>(kept.files.size());
    header.files += kept.report.files;
    ++header.directories;
    addReportFigures(header.total, kept.report.figures);
    header.dirs.push_back(kept.report);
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
  if (rc == allOK && formatInParallel(dirs, targets, detail)) {
    rc = writeInParallel(root, dirs, outputs, detail, messages);
    for (Output& o : outputs) o.writer().continueReport();
  } else {
    LazyLineStates states(adjustmentList(), root.hitsPolicy, messages, false);
    std::vector<Outcome> outcomes;
    ReportFile file;
    for (const KeptDir& d : dirs) {
      if (rc != allOK) break;
      rc = each([&](Output& o) { return o.writer().directory(d.report, o.text()); });
      for (std::size_t k = 0; k < d.files.size(); ++k) {
        if (rc != allOK) break;
        fillFile(*d.dir, *d.files[k], d.changeOf(k), detail, states, outcomes, file);
        rc = each([&](Output& o) { return o.writer().file(file, o.text()); });
      }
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
