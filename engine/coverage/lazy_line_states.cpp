// Line states made file by file on request, the packed lines of a report, branch outcomes by
// line, and prefetching.
#include "engine/coverage/lazy_line_states.h"

#include <algorithm>

#include "engine/coverage/file_counter.h"
#include "engine/coverage/summary_build.h"

// AdjustIndex is built once from the adjustment list, so of(), packed() and linesFromMap() find a
// file's adjustment set by directory and file without walking the list again.
struct LazyLineStates::Index {
  explicit Index(const AdjustmentList& list) : sets(list) {}
  AdjustIndex sets;
};

LazyLineStates::LazyLineStates(const AdjustmentList& adjustments, std::uint32_t hitsPolicy,
                               MessageSink& messages, bool withClasses)
    : index_(std::make_unique<Index>(adjustments)), policy_(hitsPolicy), messages_(messages),
      withClasses_(withClasses) {}

LazyLineStates::~LazyLineStates() = default;

// The tree's own states are returned when it has them, and also when nothing can be built (no
// lines, no directory or no record). Otherwise the states are built into scratch_, which
// overwrites the previous file's result. Changed lines are flagged only after setChanges gave a
// change.
const LineStates& LazyLineStates::of(const SumFile& file) {
  if (file.lineCount == 0 || !file.lineStates.empty() || !file.dir || !file.record)
    return file.lineStates;
  buildLineStates(file, policy_, index_->sets.find(*file.dir, file), messages_, scratch_, withClasses_,
                  changes_ ? changedLinesOf(*changes_, *file.dir, file) : nullptr);
  return scratch_;
}

std::vector<LineBranches> lineBranches(const SumFile& file) {
  std::vector<LineBranches> out;
  if (!file.record || !hasBranchOutcomes(file.record->objHeader)) return out;
  const std::vector<std::uint32_t>& map = file.record->map;
  const std::vector<std::uint16_t>& counts = file.record->counts;
  // Outcomes come in line order within a function; functions may share a line.
  OutcomeCounter outcomes;
  bool sorted = true;
  for (std::size_t i = 0; i < map.size(); ++i) {
    const std::uint32_t tag = mapTag(map[i]);
    if (tag == TagFunction) outcomes = OutcomeCounter();
    if (tag != TagBlock) continue;
    const std::uint32_t line = mapValue(map[i]);
    // A block without a count reads as 0 hits, which makes it an outcome not taken.
    const std::uint16_t count = i < counts.size() ? counts[i] : 0;
    if (!outcomes.block(line, count)) continue;
    // Consecutive outcomes on one line add to the last entry, so the usual in-order map needs no
    // sort.
    if (!out.empty() && out.back().line == line) {
      ++out.back().total;
      out.back().taken += count != 0;
      continue;
    }
    // A line below the last entry means a later function went back up the file, so the entries
    // must be sorted and merged below.
    if (!out.empty() && out.back().line > line) sorted = false;
    out.push_back({line, count != 0 ? 1u : 0u, 1});
  }
  if (!sorted) {
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.line < b.line; });
    std::size_t kept = 0;
    for (std::size_t k = 1; k < out.size(); ++k) {
      if (out[k].line == out[kept].line) {
        out[kept].taken += out[k].taken;
        out[kept].total += out[k].total;
      } else {
        out[++kept] = out[k];
      }
    }
    // For an empty list, kept + 1 would leave one default entry, hence the guard.
    out.resize(out.empty() ? 0 : kept + 1);
  }
  return out;
}

namespace {

// One prefetch is issued every 64 bytes, over at most 64 KiB (64 << 10), so each array costs at
// most 1024 hints.
void prefetchBytes(const void* data, std::size_t size) {
  // A very large file's data would only push out what is in use; its own reading streams.
  const char* p = static_cast<const char*>(data);
  const std::size_t n = std::min<std::size_t>(size, std::size_t(64) << 10);
  for (std::size_t off = 0; off < n; off += 64) __builtin_prefetch(p + off);
}

}  // namespace

void prefetchFileData(const SumFile& file) {
  prefetchBytes(file.functions.data(), file.functions.size() * sizeof(SumFunc));
  if (!file.record) return;
  prefetchBytes(file.record->map.data(), file.record->map.size() * sizeof(std::uint32_t));
  prefetchBytes(file.record->counts.data(), file.record->counts.size() * sizeof(std::uint16_t));
}

bool LazyLineStates::linesFromMap(const SumFile& file) const {
  return file.functionsApart && file.lineStates.empty() && file.dir && file.record &&
         !index_->sets.find(*file.dir, file);
}

const std::vector<std::uint32_t>& LazyLineStates::packed(const SumFile& file) {
  packed_.clear();
  // The empty result comes under the same conditions under which of() returns the tree's states.
  if (file.lineCount == 0 || !file.lineStates.empty() || !file.dir || !file.record) return packed_;
  const std::vector<std::uint32_t>& map = file.record->map;
  const std::vector<std::uint16_t>& counts = file.record->counts;
  // Far-apart line numbers would make the array mostly empty: segments serve those.
  if (file.lineCount > 8 * map.size() + 1024) return packed_;
  const CvgAdjustSet* set = index_->sets.find(*file.dir, file);
  // Slot 0 is never written, so a line number indexes its word directly.
  packed_.assign(std::size_t(file.lineCount) + 1, 0);
  std::uint32_t* lines = packed_.data();
  SortedBlockCounts blocks;
  DamagedLines damaged(file, messages_);
  // As buildLineStates does for the lines with code.
  for (std::size_t i = 0; i < map.size(); ++i) {
    const std::uint32_t tag = mapTag(map[i]);
    if (tag == TagFunction) blocks.function();
    if (tag != TagBlock && tag != TagBlockLine) continue;
    const std::uint32_t v = mapValue(map[i]);
    // The hits are taken for every block entry, including those skipped just below.
    const std::uint16_t blockCount = blocks.hits(tag, v, i < counts.size() ? counts[i] : 0);
    if (damaged.pastEnd(v)) continue;
    if (v == 0) continue;
    std::uint32_t& w = lines[v];
    // The first block on a line stores LineHasCode and the line's adjustment bits in the high
    // half, with its count in the low half. Each later block keeps the flags and combines its hits
    // by the policy.
    if (w & (LineHasCode << 16)) {
      w = (w & 0xFFFF0000u) | combineHits(policy_, static_cast<std::uint16_t>(w), blockCount);
    } else {
      w = (LineHasCode | adjustBits(set, v)) << 16 | blockCount;
    }
  }
  return packed_;
}
