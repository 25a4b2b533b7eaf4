// Counting one file, and its line states: for the summary's building and LazyLineStates only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/coverage/adjustment_list.h"
#include "engine/coverage/count_options.h"
#include "engine/coverage/cvg_adjust_set.h"
#include "engine/coverage/kgv_data.h"
#include "engine/coverage/kgv_file_ref.h"
#include "engine/coverage/summary_types.h"
#include "engine/support/errors.h"
#include "engine/support/message_sink.h"
#include "engine/support/string_helpers.h"

// Adjustment sets by path, first entry of a path winning as in the list's own lookup.
class AdjustIndex {
 public:
  explicit AdjustIndex(const AdjustmentList& list) {
    sets_.reserve(list.size());
    for (const AdjustEntry& e : list.entries()) {
      sets_.emplace(e.resolvedName(), e.set());
      names_.insert(std::string(baseName(e.resolvedName())));
    }
  }
  // By the data's path, else by the file it resolves to: data may name a source relatively
  // or through a symbolic link, while entries carry resolved paths. Only a file whose name
  // some entry has is resolved, so that data of many files costs no system call per file.
  const CvgAdjustSet* find(const SumDir& dir, const SumFile& file) const {
    if (sets_.empty()) return nullptr;
    std::string path = std::string(dir.name) + file.name;
    auto it = sets_.find(path);
    if (it == sets_.end() && names_.count(std::string(baseName(path))) != 0) {
      const std::string resolved = resolveFilePath(path);
      if (resolved != path) it = sets_.find(resolved);
    }
    return it == sets_.end() ? nullptr : it->second;
  }

 private:
  static std::string_view baseName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
  }

  std::unordered_map<std::string, const CvgAdjustSet*> sets_;
  std::unordered_set<std::string> names_;
};

// A line's adjustment bits; none without a set. Inline: it runs for every line counted.
inline std::uint32_t adjustBits(const CvgAdjustSet* set, std::uint32_t line) {
  return set ? set->lineKinds(line) : 0;
}

// The hits a walk over a map gives each block entry: a block its own, a block line those of
// the block before it. A block line below its function's first block was put behind that
// block by the order check's sort and stands for a line before every block: it counts its
// own slot, as the sorted order has it.
class SortedBlockCounts {
 public:
  void function() { firstBlockLine_ = 0; }
  std::uint16_t hits(std::uint32_t tag, std::uint32_t line, std::uint16_t slot) {
    if (tag == TagBlock) {
      if (firstBlockLine_ == 0) firstBlockLine_ = line;
      return last_ = slot;
    }
    return line < firstBlockLine_ ? slot : last_;
  }

 private:
  std::uint32_t firstBlockLine_ = 0;
  std::uint16_t last_ = 0;
};

// The statistics of one file and its functions.
class FileCounter {
 public:
  // Listing: a first build, which lists the file's functions as it meets them.
  FileCounter(SumFile& file, std::uint32_t policy, const CvgAdjustSet* set, bool listing = false)
      : f_(file), policy_(policy), set_(set), listing_(listing),
        branches_(hasBranchOutcomes(file.record->objHeader)), map_(file.record->map),
        counts_(file.record->counts) {
    countUnusedLine(plainUnused_, 0);
  }

  ErrorCode run();

 private:
  std::size_t nextUsed(std::size_t i, std::size_t end) const {
    while (i < end && mapTag(map_[i]) == TagEmpty) ++i;
    return i;
  }
  std::uint32_t line(std::size_t i) const { return mapValue(map_[i]); }
  std::uint16_t count(std::size_t i) const { return i < counts_.size() ? counts_[i] : 0; }
  // With the order check, entries out of line order are sorted: `sorted` gets them in line
  // order, the map the same order with the first block leading (so that it stays valid).
  using Entries = std::vector<std::pair<std::uint32_t, std::uint16_t>>;
  ErrorCode scanBlocks(SumFunc& fn, std::size_t start, std::size_t end, bool orderCheck,
                       Entries* sorted = nullptr);
  void accountLines(SumFunc& fn, const Entries& entries);
  template <bool WithSet, bool Branches>
  ErrorCode countInOnePass(SumFunc& fn, std::size_t start, std::size_t& end, bool& inOrder);
  void account(SumCounts& c, std::uint32_t lineNo, std::uint16_t hits) const;

  SumFile& f_;
  std::uint32_t policy_;
  const CvgAdjustSet* set_;
  bool listing_;
  bool branches_;  // the record's further blocks on a line are branch outcomes
  std::vector<std::uint32_t>& map_;
  std::vector<std::uint16_t>& counts_;
  SumCounts plainUnused_;  // what an unused line without adjustments adds
};

// A function's branch outcomes as its block entries come, in line order (or as the summary
// build left them): a block on the line of the block before it is an outcome of that line.
class OutcomeCounter {
 public:
  // Whether the block is an outcome; counts it if so.
  bool block(std::uint32_t line, std::uint16_t count) {
    const bool outcome = line == lastBlockLine_;
    lastBlockLine_ = line;
    if (outcome) {
      ++outcomes;
      taken += count != 0;
    }
    return outcome;
  }
  std::uint32_t outcomes = 0, taken = 0;

 private:
  std::uint32_t lastBlockLine_ = UINT32_MAX;  // no map value is this large
};

// Lines past the end of the file's lines are never stored; when asked for, the first one of
// a file is reported.
class DamagedLines {
 public:
  DamagedLines(const SumFile& file, MessageSink& messages) : file_(file), messages_(messages) {}
  // True for a line past the end, which is then left out.
  bool pastEnd(std::uint32_t line) {
    if (line <= file_.lineCount) return false;
    if (!reported_ && corruptedLinesReported()) {
      reported_ = true;
      messages_.notice(stringPrintf("The line number information of file %s is corrupted.\n"
                                    "Kestrel will not process this information\n",
                                    file_.record->fileName()));
    }
    return true;
  }

 private:
  const SumFile& file_;
  MessageSink& messages_;
  bool reported_ = false;
};

// The line states of the file from its map, the hits policy and its adjustments (set, may be
// null); without classes, flags and counts only. The lines of `changed` (ascending; may be
// null) carry LineChanged.
void buildLineStates(const SumFile& f, std::uint32_t policy, const CvgAdjustSet* set,
                     MessageSink& messages, LineStates& states, bool withClasses = true,
                     const std::vector<std::uint32_t>* changed = nullptr);

// Adds the changed-line figures of a counted file to its functions and to the file: the
// lines of `changed` (ascending) among each function's lines with code, with the hits and
// adjustments they were counted with.
void countChangedLines(SumFile& f, std::uint32_t policy, const CvgAdjustSet* set,
                       const std::vector<std::uint32_t>& changed);
