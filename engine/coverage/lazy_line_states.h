// Line states made per file on request, their packed form for reports, a file's branch
// outcomes by line, and prefetching a file.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/coverage/adjustment_list.h"
#include "engine/coverage/changed_lines.h"
#include "engine/coverage/count_options.h"
#include "engine/coverage/kgv_data.h"
#include "engine/coverage/summary_types.h"
#include "engine/support/message_sink.h"

// A line's branch outcomes: how many, and how many of them were taken.
struct LineBranches {
  std::uint32_t line = 0;
  std::uint32_t taken = 0;
  std::uint32_t total = 0;
  bool operator==(const LineBranches&) const = default;
};
// The lines of a file with branch outcomes, in line order, from the map of a summarised file
// (empty for a record that does not mark its outcomes); per function as the file's counts
// have them, so the totals add up to the file's branches.
std::vector<LineBranches> lineBranches(const SumFile& file);

// Asks the memory for a file's functions, map and counts ahead of their use: one file's data
// lie apart from the next one's, where the hardware does not look ahead.
void prefetchFileData(const SumFile& file);

// The line states of a file: those of the tree when it has them, else made on request
// (into a buffer reused for the next file) from the adjustments and the hits policy. The
// adjustment list must not change while this lives.
class LazyLineStates {
 public:
  // Without classes, states made here carry flags and counts only (a report needs no more).
  LazyLineStates(const AdjustmentList& adjustments, std::uint32_t hitsPolicy,
                 MessageSink& messages, bool withClasses = true);
  ~LazyLineStates();
  LazyLineStates(const LazyLineStates&) = delete;
  LazyLineStates& operator=(const LazyLineStates&) = delete;
  // Valid until the next call.
  const LineStates& of(const SumFile& file);
  // For a report, which needs no classes: the flags and hits of lines 0..lineCount packed
  // one word per line (flags << 16 | hits), made in one pass over the map where the file's
  // line numbers lie close together. Empty where they do not, or where the tree keeps the
  // file's line states: of() serves those. Valid until the next call.
  const std::vector<std::uint32_t>& packed(const SumFile& file);
  // True where a report can take each function's lines straight from its own map entries:
  // functions apart, no adjustments and no line states kept (packed() is not needed then).
  bool linesFromMap(const SumFile& file) const;
  std::uint32_t hitsPolicy() const { return policy_; }
  // The change whose lines the states made here flag (LineChanged); null for none.
  void setChanges(const ChangedLines* changes) { changes_ = changes; }

 private:
  struct Index;
  std::unique_ptr<Index> index_;
  std::uint32_t policy_;
  MessageSink& messages_;
  bool withClasses_;
  const ChangedLines* changes_ = nullptr;
  LineStates scratch_;
  std::vector<std::uint32_t> packed_;
};

// The lines of a function's own map entries first..last (of a file whose functions lie apart,
// see LazyLineStates::linesFromMap), each once in map order with its blocks' hits combined as
// the line states combine them: fn(line, hits).
template <class Fn>
inline void forEachMapLine(const std::uint32_t* map, const std::uint16_t* counts, std::size_t countsSize,
                           std::size_t first, std::size_t last, std::uint32_t policy, Fn fn) {
  std::uint32_t line = 0;
  std::uint16_t hits = 0, block = 0;
  for (std::size_t i = first; i <= last; ++i) {
    const std::uint32_t tag = mapTag(map[i]);
    if (tag != TagBlock && tag != TagBlockLine) continue;
    if (tag == TagBlock) block = i < countsSize ? counts[i] : 0;
    const std::uint32_t at = mapValue(map[i]);
    if (at == line) {
      hits = combineHits(policy, hits, block);
      continue;
    }
    if (line != 0) fn(line, hits);
    line = at;
    hits = block;
  }
  if (line != 0) fn(line, hits);
}
