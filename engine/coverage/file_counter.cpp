// Counting one file: its functions' lines, blocks, branches and adjusted counts, and its line
// states.
#include "engine/coverage/file_counter.h"

#include <algorithm>
#include <utility>

ErrorCode FileCounter::scanBlocks(SumFunc& fn, std::size_t start, std::size_t end,
                                  bool orderCheck, Entries* sorted) {
  if (mapTag(map_[start]) != TagBlock) return corruptKgvFile;
  bool outOfOrder = false;
  std::uint32_t previous = line(start);
  OutcomeCounter outcomes;
  for (std::size_t i = start; i < end; i = nextUsed(i + 1, end)) {
    std::uint32_t tag = mapTag(map_[i]);
    if (tag == TagBlock) {
      ++fn.counts.blocks;
      if (count(i) == 0) ++fn.counts.unusedBlocks;
      if (branches_) outcomes.block(line(i), count(i));
    } else if (tag != TagBlockLine) {
      return corruptKgvFile;
    }
    if (line(i) < previous) outOfOrder = true;
    previous = line(i);
  }
  if (orderCheck && outOfOrder) {
    // A stable sort by line of the used entries among themselves: each entry out of order
    // moves back behind the nearest earlier one whose line is not greater.
    std::vector<std::size_t> places;
    Entries entries;
    for (std::size_t i = start; i < end; i = nextUsed(i + 1, end)) {
      places.push_back(i);
      entries.emplace_back(map_[i], count(i));
    }
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
      return mapValue(a.first) < mapValue(b.first);
    });
    if (sorted) *sorted = entries;
    if (branches_) {
      // A line's outcomes are the blocks after its first once the entries are in line order.
      outcomes = OutcomeCounter();
      for (const auto& e : entries)
        if (mapTag(e.first) == TagBlock) outcomes.block(mapValue(e.first), e.second);
    }
    // Block lines below every block line number would now lead the run, and the next build
    // would reject the map it just wrote: the first block leads the stored map instead, those
    // lines after it. Line walkers know such a line by its number below the first block's.
    auto firstBlock = std::find_if(entries.begin(), entries.end(),
                                   [](const auto& e) { return mapTag(e.first) == TagBlock; });
    std::rotate(entries.begin(), firstBlock, firstBlock + 1);
    for (std::size_t k = 0; k < places.size(); ++k) {
      map_[places[k]] = entries[k].first;
      if (places[k] < counts_.size()) counts_[places[k]] = entries[k].second;
    }
  }
  fn.counts.branches += outcomes.outcomes;
  fn.counts.branchesTaken += outcomes.taken;
  return allOK;
}

// The lines of a function's block entries in line order, as the order check sorted them: a
// block line counts the hits of the block before it.
void FileCounter::accountLines(SumFunc& fn, const Entries& entries) {
  // Block lines before the first block (damaged maps only): those below its line count their
  // own slot, those on it the block's hits, as walks over the stored map (the first block
  // leading) have them.
  const auto first = std::find_if(entries.begin(), entries.end(),
                                  [](const auto& e) { return mapTag(e.first) == TagBlock; });
  const std::uint32_t firstBlockLine = mapValue(first->first);
  std::uint16_t b = first->second;
  auto hits = [&](const std::pair<std::uint32_t, std::uint16_t>& e) {
    if (mapTag(e.first) == TagBlock) b = e.second;
    return mapValue(e.first) < firstBlockLine && mapTag(e.first) == TagBlockLine ? e.second : b;
  };
  std::uint32_t l = mapValue(entries[0].first);
  std::uint16_t c = hits(entries[0]);
  fn.firstLine = l;
  for (std::size_t k = 1; k < entries.size(); ++k) {
    const std::uint16_t h = hits(entries[k]);
    const std::uint32_t at = mapValue(entries[k].first);
    if (at != l) {
      account(fn.counts, l, c);
      c = h;
      l = at;
    } else {
      c = combineHits(policy_, c, h);
    }
  }
  account(fn.counts, l, c);
  fn.lastLine = l;
}

inline void FileCounter::account(SumCounts& c, std::uint32_t lineNo, std::uint16_t hits) const {
  ++c.lines;
  if (hits != 0) {
    ++c.adjLines;
    return;
  }
  ++c.unusedLines;
  if (!set_) {
    // Most files have no adjustments: no lookup for each of their lines.
    c.adjLines += plainUnused_.adjLines;
    c.adjUnusedLines += plainUnused_.adjUnusedLines;
    c.deadLines += plainUnused_.deadLines;
    c.testedLines += plainUnused_.testedLines;
    c.inspectedLines += plainUnused_.inspectedLines;
    return;
  }
  countUnusedLine(c, dominantAdjust(adjustBits(set_, lineNo)));
}

// scanBlocks and accountLines at once, for blocks in line order (inOrder false: the counts
// are to be thrown away). The function's entries end at the next function or the map's end,
// which comes back in `end`. Branches: the record's further blocks on a line are outcomes.
template <bool WithSet, bool Branches>
ErrorCode FileCounter::countInOnePass(SumFunc& fn, std::size_t s, std::size_t& end, bool& inOrder) {
  if (mapTag(map_[s]) != TagBlock) return corruptKgvFile;
  // Everything the loop touches is local, so that it stays in registers. Without
  // adjustments every unused line adds the same share: only lines and unused lines are
  // counted here, the adjusted counts follow from them at the end.
  const std::uint32_t* map = map_.data();
  const std::uint16_t* counts = counts_.data();
  const std::size_t n = map_.size(), countsSize = counts_.size();
  const std::uint32_t policy = policy_;
  std::uint32_t lines = 0, unusedLines = 0, blocks = 1, unusedBlocks = 0;
  std::uint32_t outcomes = 0, taken = 0;  // Branches only
  SumCounts shares;  // the adjustments' shares of the unused lines (WithSet)
  bool ordered = true;
  std::uint32_t l = line(s);
  std::uint16_t c = count(s);
  std::uint16_t b = c;
  std::uint32_t blockLine = l;  // of the last block
  unusedBlocks += c == 0;
  auto take = [&](std::uint32_t lineNo, std::uint16_t hits) {
    ++lines;
    if constexpr (WithSet) {
      if (hits != 0) return;
      ++unusedLines;
      countUnusedLine(shares, dominantAdjust(adjustBits(set_, lineNo)));
    } else {
      unusedLines += hits == 0;
    }
  };
  std::size_t k = s + 1;
  for (; k < n; ++k) {
    const std::uint32_t e = map[k];
    const std::uint32_t tag = mapTag(e);
    if (tag == TagEmpty) continue;
    const std::uint32_t at = mapValue(e);
    if (tag == TagBlock) {
      b = k < countsSize ? counts[k] : 0;
      ++blocks;
      unusedBlocks += b == 0;
      if constexpr (Branches) {
        // In line order the first block on a line is its own, any further one an outcome.
        if (at == blockLine) {
          ++outcomes;
          taken += b != 0;
        }
        blockLine = at;
      }
    } else if (tag == TagFunction) {
      break;
    } else if (tag != TagBlockLine) {
      return corruptKgvFile;
    }
    if (at < l) ordered = false;
    if (at != l) {
      take(l, c);
      c = b;
      l = at;
    } else {
      c = combineHits(policy, c, b);
    }
  }
  take(l, c);
  end = k;
  if constexpr (!WithSet) {
    const SumCounts& p = plainUnused_;
    shares.adjLines = unusedLines * p.adjLines;
    shares.adjUnusedLines = unusedLines * p.adjUnusedLines;
    shares.deadLines = unusedLines * p.deadLines;
    shares.testedLines = unusedLines * p.testedLines;
    shares.inspectedLines = unusedLines * p.inspectedLines;
  }
  SumCounts& sum = fn.counts;
  sum.lines += lines;
  sum.unusedLines += unusedLines;
  sum.blocks += blocks;
  sum.unusedBlocks += unusedBlocks;
  sum.branches += outcomes;
  sum.branchesTaken += taken;
  sum.adjLines += lines - unusedLines + shares.adjLines;
  sum.adjUnusedLines += shares.adjUnusedLines;
  sum.deadLines += shares.deadLines;
  sum.testedLines += shares.testedLines;
  sum.inspectedLines += shares.inspectedLines;
  fn.firstLine = line(s);
  fn.lastLine = l;
  if (!ordered) inOrder = false;
  return allOK;
}

ErrorCode FileCounter::run() {
  f_.counts = SumCounts{};
  f_.unusedFuncs = 0;
  f_.deadFuncs = 0;
  f_.lineCount = 0;
  f_.functionsApart = false;
  const std::size_t n = map_.size();
  if (n == 0) return allOK;
  if (mapTag(map_[0]) != TagFile) return corruptKgvFile;
  f_.sessions = count(0);

  // Listed functions go to storage kept on the thread first, the file's own list then takes
  // them in one piece of the right size.
  thread_local std::vector<SumFunc> listed;
  std::vector<SumFunc>& functions = listing_ ? listed : f_.functions;
  if (listing_) listed.clear();
  std::size_t funcNo = 0;
  std::size_t i = nextUsed(1, n);
  bool apart = true;
  std::uint32_t lastBefore = 0;  // the last line of the functions before
  while (i < n) {
    if (mapTag(map_[i]) != TagFunction) return corruptKgvFile;
    if (listing_) {
      SumFunc& added = listed.emplace_back();
      added.nativeIndex = static_cast<std::uint32_t>(i);
      added.name = f_.record->nameAt(mapValue(map_[i]));
    } else if (funcNo >= f_.functions.size()) {
      return corruptKgvFile;
    }
    SumFunc& fn = functions[funcNo++];
    // Where the function's entries end; the count of its blocks finds it on its way.
    std::size_t end = n;
    bool endKnown = false;
    auto findEnd = [&] {
      if (endKnown) return;
      end = i + 1;
      while (end < n && mapTag(map_[end]) != TagFunction) ++end;
      endKnown = true;
    };

    fn.counts = SumCounts{};
    fn.allDead = false;
    fn.firstLine = fn.lastLine = 0;
    std::size_t next = nextUsed(i + 1, n);
    if (next < n && mapTag(map_[next]) != TagFunction) {
      if (mapTag(map_[next]) != TagFuncLine) {
        findEnd();
        ErrorCode rc = scanBlocks(fn, next, end, false);
        if (rc != allOK) return rc;
        apart = false;  // blocks without a function line
      } else {
        fn.firstLine = fn.lastLine = line(next);
        std::size_t s = nextUsed(next + 1, n);
        if (s < n && mapTag(map_[s]) != TagFunction) {
          // Blocks and lines in one pass over the entries; blocks out of line order (rare)
          // are put in order first and counted again.
          bool inOrder = true;
          ErrorCode rc = set_ ? (branches_ ? countInOnePass<true, true>(fn, s, end, inOrder)
                                           : countInOnePass<true, false>(fn, s, end, inOrder))
                              : (branches_ ? countInOnePass<false, true>(fn, s, end, inOrder)
                                           : countInOnePass<false, false>(fn, s, end, inOrder));
          if (rc != allOK) return rc;
          endKnown = true;
          if (!inOrder) {
            fn.counts = SumCounts{};
            Entries sorted;
            rc = scanBlocks(fn, s, end, true, &sorted);
            if (rc != allOK) return rc;
            accountLines(fn, sorted);
            apart = false;
          }
        }
        if (fn.firstLine <= lastBefore || fn.firstLine == 0) apart = false;
        lastBefore = fn.lastLine;
        f_.lineCount = std::max(f_.lineCount, fn.lastLine);
      }
    }
    findEnd();
    fn.firstMapIndex = static_cast<std::uint32_t>(i);
    fn.lastMapIndex = static_cast<std::uint32_t>(end - 1);
    fn.calls = count(i);
    if (fn.calls == 0) ++f_.unusedFuncs;
    if (fn.counts.lines != 0 && fn.counts.adjLines == 0) {
      fn.allDead = true;
      ++f_.deadFuncs;
    }
    f_.counts += fn.counts;
    i = end;
  }
  f_.functionsApart = apart;
  if (listing_) {
    f_.functions.assign(listed.begin(), listed.end());
    f_.funcs = static_cast<std::uint32_t>(f_.functions.size());
    f_.funcOrder.clear();
    f_.funcOrder.reserve(f_.functions.size());
    for (SumFunc& fn : f_.functions) f_.funcOrder.push_back(&fn);
  }
  return allOK;
}

void countChangedLines(SumFile& f, std::uint32_t policy, const CvgAdjustSet* set,
                       const std::vector<std::uint32_t>& changed) {
  if (changed.empty() || !f.record) return;
  const std::vector<std::uint32_t>& map = f.record->map;
  const std::vector<std::uint16_t>& counts = f.record->counts;
  // A function's lines with their hits, as the count walked them: few functions of a file
  // hold changed lines, so each is looked at only where its range can.
  std::vector<std::pair<std::uint32_t, std::uint16_t>> lines;
  for (SumFunc& fn : f.functions) {
    if (fn.counts.lines == 0 || fn.firstLine == 0) continue;
    auto from = std::lower_bound(changed.begin(), changed.end(), fn.firstLine);
    if (from == changed.end() || *from > fn.lastLine) {
      // The range holds none; a function whose entries are out of line order may still.
      if (fn.firstLine <= fn.lastLine) continue;
    }
    lines.clear();
    SortedBlockCounts blocks;
    blocks.function();
    for (std::size_t i = fn.firstMapIndex + 1; i <= fn.lastMapIndex && i < map.size(); ++i) {
      const std::uint32_t tag = mapTag(map[i]);
      if (tag != TagBlock && tag != TagBlockLine) continue;
      const std::uint32_t v = mapValue(map[i]);
      lines.emplace_back(v, blocks.hits(tag, v, i < counts.size() ? counts[i] : 0));
    }
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    SumCounts added;
    for (std::size_t k = 0; k < lines.size();) {
      const std::uint32_t line = lines[k].first;
      std::uint16_t hits = lines[k].second;
      for (++k; k < lines.size() && lines[k].first == line; ++k) hits = combineHits(policy, hits, lines[k].second);
      if (!std::binary_search(changed.begin(), changed.end(), line)) continue;
      countChangedLine(added, hits, hits == 0 ? dominantAdjust(adjustBits(set, line)) : 0);
    }
    fn.counts.changedLines += added.changedLines;
    fn.counts.changedUnused += added.changedUnused;
    fn.counts.changedJustified += added.changedJustified;
    f.counts.changedLines += added.changedLines;
    f.counts.changedUnused += added.changedUnused;
    f.counts.changedJustified += added.changedJustified;
  }
}

void buildLineStates(const SumFile& f, std::uint32_t policy, const CvgAdjustSet* set,
                     MessageSink& messages, LineStates& states, bool withClasses,
                     const std::vector<std::uint32_t>* changed) {
  if (f.lineCount == 0 || !f.record) {
    states.clear();
    return;
  }
  const std::vector<std::uint32_t>& map = f.record->map;
  const std::vector<std::uint16_t>& counts = f.record->counts;
  // Every line the map names stands alone; the adjustments' ranges split the rest, so that
  // each segment has one set of adjustment bits.
  // Kept from file to file: most files need no new memory for them.
  thread_local std::vector<std::uint32_t> singles, boundaries;
  singles.clear();
  boundaries.clear();
  for (std::uint32_t e : map) {
    const std::uint32_t tag = mapTag(e);
    if (tag == TagFuncLine || tag == TagBlock || tag == TagBlockLine) singles.push_back(mapValue(e));
  }
  // A changed line is a segment of its own, so that its flag marks it alone.
  if (changed) singles.insert(singles.end(), changed->begin(), changed->end());
  if (set) {
    set->iterateRanges([&](CvgAdjust, std::uint32_t first, std::uint32_t last) {
      boundaries.push_back(first);
      if (last < UINT32_MAX) boundaries.push_back(last + 1);
      return true;
    });
  }
  states.reset(f.lineCount, singles, boundaries);
  auto mark = [&](std::uint32_t line, std::uint32_t flag) {
    if (LineState* s = states.single(line)) s->flags |= flag;
  };
  std::uint32_t last = 0;
  SortedBlockCounts blocks;
  DamagedLines damaged(f, messages);
  for (std::size_t i = 0; i < map.size(); ++i) {
    std::uint32_t tag = mapTag(map[i]);
    std::uint32_t v = mapValue(map[i]);
    if (tag == TagFunction) blocks.function();
    if (tag == TagFuncLine) {
      mark(last, LineFuncEnd);
      mark(v, LineFuncStart);
      last = v;
    } else if (tag == TagBlock || tag == TagBlockLine) {
      const std::uint16_t blockCount = blocks.hits(tag, v, i < counts.size() ? counts[i] : 0);
      if (damaged.pastEnd(v)) continue;
      if (LineState* s = states.single(v)) {
        if (s->flags & LineHasCode) {
          s->count = combineHits(policy, s->count, blockCount);
        } else {
          s->count = blockCount;
          s->flags |= LineHasCode | adjustBits(set, v);
        }
      }
      last = v;
    }
  }
  mark(last, LineFuncEnd);
  if (changed)
    for (std::uint32_t line : *changed) mark(line, LineChanged);
  // Lines without code keep their adjustment bits too; a segment's lines share theirs.
  if (set) states.forEachSegment([&](std::uint32_t first, std::uint32_t, LineState& s) { s.flags |= set->lineKinds(first); });
  if (withClasses) states.classify();
}
