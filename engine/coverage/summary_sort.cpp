// Sorting the summary tree: the count, ratio, name and native-index comparisons with the
// common tie-break, applied to every level.
#include "engine/coverage/summary_sort.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "engine/support/parallel_runs.h"

namespace {

// What a comparison sees of a directory, file or function record.
struct SortKey {
  const char* name;
  std::uint32_t nativeIndex;
  const SumCounts* counts;
  const void* address;  // last tie-break: position in memory
};

// Name by bytes, then native index, then place in memory.
int tieBreak(const SortKey& a, const SortKey& b) {
  int c = std::strcmp(a.name, b.name);
  if (c != 0) return c;
  if (a.nativeIndex != b.nativeIndex) return a.nativeIndex < b.nativeIndex ? -1 : 1;
  if (a.address == b.address) return 0;
  return std::less<const void*>()(a.address, b.address) ? -1 : 1;
}

// Larger values first.
int descending(std::uint32_t x, std::uint32_t y) { return x > y ? -1 : (x < y ? 1 : 0); }

// Larger ratio first; a zero denominator goes first (zeroFirst) or last.
int ratioDescending(std::uint32_t an, std::uint32_t ad, std::uint32_t bn, std::uint32_t bd,
                    bool zeroFirst) {
  if (ad == 0 || bd == 0) {
    if (ad == 0 && bd == 0) return 0;
    bool aZero = ad == 0;
    return (aZero == zeroFirst) ? -1 : 1;
  }
  double left = double(an) * double(bd);
  double right = double(bn) * double(ad);
  if (left > right) return -1;
  if (left < right) return 1;
  return 0;
}

int byNothing(const SumCounts&, const SumCounts&) { return 0; }
int byLines(const SumCounts& a, const SumCounts& b) { return descending(a.lines, b.lines); }
int byLUsed(const SumCounts& a, const SumCounts& b) {
  return descending(a.usedLines(), b.usedLines());
}
int byLUsedPct(const SumCounts& a, const SumCounts& b) {
  return ratioDescending(a.usedLines(), a.lines, b.usedLines(), b.lines, true);
}
int byLUnused(const SumCounts& a, const SumCounts& b) {
  return descending(a.unusedLines, b.unusedLines);
}
int byLUnusedPct(const SumCounts& a, const SumCounts& b) {
  return ratioDescending(a.unusedLines, a.lines, b.unusedLines, b.lines, false);
}
int byAdjLines(const SumCounts& a, const SumCounts& b) {
  return descending(a.adjLines, b.adjLines);
}
int byAlUsed(const SumCounts& a, const SumCounts& b) {
  return descending(a.adjUsedLines(), b.adjUsedLines());
}
int byAlUsedPct(const SumCounts& a, const SumCounts& b) {
  return ratioDescending(a.adjUsedLines(), a.adjLines, b.adjUsedLines(), b.adjLines, true);
}
int byAlUnused(const SumCounts& a, const SumCounts& b) {
  return descending(a.adjUnusedLines, b.adjUnusedLines);
}
int byAlUnusedPct(const SumCounts& a, const SumCounts& b) {
  return ratioDescending(a.adjUnusedLines, a.adjLines, b.adjUnusedLines, b.adjLines, false);
}
int byBlocks(const SumCounts& a, const SumCounts& b) { return descending(a.blocks, b.blocks); }
int byBUsed(const SumCounts& a, const SumCounts& b) {
  return descending(a.usedBlocks(), b.usedBlocks());
}
int byBUsedPct(const SumCounts& a, const SumCounts& b) {
  return ratioDescending(a.usedBlocks(), a.blocks, b.usedBlocks(), b.blocks, true);
}
int byBUnused(const SumCounts& a, const SumCounts& b) {
  return descending(a.unusedBlocks, b.unusedBlocks);
}
int byBUnusedPct(const SumCounts& a, const SumCounts& b) {
  return ratioDescending(a.unusedBlocks, a.blocks, b.unusedBlocks, b.blocks, false);
}

// Branch outcomes: not taken, taken, all.
std::uint32_t untakenBranches(const SumCounts& c) { return c.branches - c.branchesTaken; }
int byBrUntaken(const SumCounts& a, const SumCounts& b) {
  return descending(untakenBranches(a), untakenBranches(b));
}
int byBrUntakenPct(const SumCounts& a, const SumCounts& b) {
  return ratioDescending(untakenBranches(a), a.branches, untakenBranches(b), b.branches, false);
}
int byBrTaken(const SumCounts& a, const SumCounts& b) {
  return descending(a.branchesTaken, b.branchesTaken);
}
int byBrTakenPct(const SumCounts& a, const SumCounts& b) {
  return ratioDescending(a.branchesTaken, a.branches, b.branchesTaken, b.branches, true);
}
int byBranches(const SumCounts& a, const SumCounts& b) { return descending(a.branches, b.branches); }

// A change's lines: all of them with code, those never run without an adjustment.
int byChanged(const SumCounts& a, const SumCounts& b) { return descending(a.changedLines, b.changedLines); }
int byChUnused(const SumCounts& a, const SumCounts& b) { return descending(a.changedUnused, b.changedUnused); }
int byChUnusedPct(const SumCounts& a, const SumCounts& b) {
  return ratioDescending(a.changedUnused, a.changedLines, b.changedUnused, b.changedLines, false);
}

template <typename Record>
SortKey keyOf(const Record* r) {
  return SortKey{r->name, r->nativeIndex, &r->counts, r};
}

using Primary = int (*)(const SumCounts&, const SumCounts&);

// A function with the eight bytes of its name after the part all names of its file share,
// as a big-endian number (zeros past its end): most ties between functions are decided by
// it, without reading the names.
struct KeyedFunction {
  SumFunc* fn;
  std::uint64_t prefix;
  const char* rest;    // the name after the shared part
  std::uint32_t count;  // an order by one count: that count (see countOf)
};

// For an order whose comparison is by one count, larger first: a function giving it, so
// that the sort compares numbers held in its keys; null for the others.
using CountOf = std::uint32_t (*)(const SumCounts&);
template <Primary ByCounts>
constexpr CountOf countOf() {
  if constexpr (ByCounts == byLines) return [](const SumCounts& c) { return c.lines; };
  if constexpr (ByCounts == byLUsed) return [](const SumCounts& c) { return c.usedLines(); };
  if constexpr (ByCounts == byLUnused) return [](const SumCounts& c) { return c.unusedLines; };
  if constexpr (ByCounts == byAdjLines) return [](const SumCounts& c) { return c.adjLines; };
  if constexpr (ByCounts == byAlUsed) return [](const SumCounts& c) { return c.adjUsedLines(); };
  if constexpr (ByCounts == byAlUnused) return [](const SumCounts& c) { return c.adjUnusedLines; };
  if constexpr (ByCounts == byBlocks) return [](const SumCounts& c) { return c.blocks; };
  if constexpr (ByCounts == byBUsed) return [](const SumCounts& c) { return c.usedBlocks(); };
  if constexpr (ByCounts == byBUnused) return [](const SumCounts& c) { return c.unusedBlocks; };
  if constexpr (ByCounts == byBrUntaken) return [](const SumCounts& c) { return untakenBranches(c); };
  if constexpr (ByCounts == byBrTaken) return [](const SumCounts& c) { return c.branchesTaken; };
  if constexpr (ByCounts == byBranches) return [](const SumCounts& c) { return c.branches; };
  if constexpr (ByCounts == byChanged) return [](const SumCounts& c) { return c.changedLines; };
  if constexpr (ByCounts == byChUnused) return [](const SumCounts& c) { return c.changedUnused; };
  return nullptr;
}

std::uint64_t namePrefix(const char* name) {
  std::uint64_t p = 0;
  int i = 0;
  for (; i < 8 && name[i] != '\0'; ++i) p = p << 8 | static_cast<unsigned char>(name[i]);
  return i == 0 ? 0 : p << (8 * (8 - i));
}

// An order: by native index first (NativeFirst) or by the counts' comparison, then by the
// common tie-break. Both comparisons are template arguments, so that they are inlined into
// the sorts: a large summary sorts millions of functions.
template <Primary ByCounts, bool NativeFirst>
struct Order {
  static constexpr CountOf kCountOf = NativeFirst ? nullptr : countOf<ByCounts>();
  // The order's own comparison, without the tie-break.
  static int primary(const SortKey& a, const SortKey& b) {
    if constexpr (NativeFirst) {
      return a.nativeIndex == b.nativeIndex ? 0 : (a.nativeIndex < b.nativeIndex ? -1 : 1);
    } else {
      return ByCounts(*a.counts, *b.counts);
    }
  }
  static int compare(const SortKey& a, const SortKey& b) {
    if (a.address == b.address) return 0;
    if constexpr (NativeFirst) {
      if (a.nativeIndex != b.nativeIndex) return a.nativeIndex < b.nativeIndex ? -1 : 1;
    } else {
      if (int c = ByCounts(*a.counts, *b.counts); c != 0) return c;
    }
    return tieBreak(a, b);
  }

  // The same order as compare() gives the functions' keys.
  [[gnu::always_inline]] static bool functionBefore(const KeyedFunction& a, const KeyedFunction& b) {
    if (a.fn == b.fn) return false;
    if constexpr (NativeFirst) {
      if (a.fn->nativeIndex != b.fn->nativeIndex) return a.fn->nativeIndex < b.fn->nativeIndex;
    } else if constexpr (kCountOf != nullptr) {
      if (a.count != b.count) return a.count > b.count;
    } else {
      if (int c = ByCounts(a.fn->counts, b.fn->counts); c != 0) return c < 0;
    }
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    // Equal first bytes: names of eight bytes or more go on, shorter ones are equal.
    if ((a.prefix & 0xFF) != 0) {
      if (int c = std::strcmp(a.rest + 8, b.rest + 8); c != 0) return c < 0;
    }
    if (a.fn->nativeIndex != b.fn->nativeIndex) return a.fn->nativeIndex < b.fn->nativeIndex;
    return std::less<const void*>()(a.fn, b.fn);
  }
};

template <class O, typename Record>
void sortLevel(std::vector<Record*>& order) {
  if (order.size() < 2) return;
  std::sort(order.begin(), order.end(),
            [](const Record* a, const Record* b) { return O::compare(keyOf(a), keyOf(b)) < 0; });
}

// Larger counts first, the order among equal counts kept. Counts of a file's functions lie
// close together: placed by counting where they span few values, else merged.
void stableByCountDescending(std::vector<KeyedFunction>& keyed) {
  if (keyed.size() < 2) return;
  std::uint32_t low = keyed[0].count, high = low;
  for (const KeyedFunction& k : keyed) {
    low = std::min(low, k.count);
    high = std::max(high, k.count);
  }
  if (high - low > 4 * keyed.size() + 64) {
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const KeyedFunction& a, const KeyedFunction& b) { return a.count > b.count; });
    return;
  }
  thread_local std::vector<std::uint32_t> starts;
  thread_local std::vector<KeyedFunction> placed;
  starts.assign(std::size_t(high - low) + 2, 0);
  // Slot 0 holds the highest count, so that the places come out in descending order.
  for (const KeyedFunction& k : keyed) ++starts[high - k.count + 1];
  for (std::size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
  placed.resize(keyed.size());
  for (const KeyedFunction& k : keyed) placed[starts[high - k.count]++] = k;
  keyed.swap(placed);
}

template <class O>
void sortFunctionsBy(std::vector<SumFunc*>& order) {
  if (order.size() < 2) return;
  // Kept from file to file on each thread.
  thread_local std::vector<KeyedFunction> keyed;
  keyed.clear();
  // Names of one file often begin alike (a namespace, a prefix): the part all share decides
  // nothing between them.
  const char* first = order[0]->name;
  std::size_t shared = std::strlen(first);
  for (const SumFunc* fn : order) {
    std::size_t i = 0;
    while (i < shared && fn->name[i] == first[i]) ++i;
    shared = i;
  }
  for (SumFunc* fn : order) {
    std::uint32_t count = 0;
    if constexpr (O::kCountOf != nullptr) count = O::kCountOf(fn->counts);
    keyed.push_back(KeyedFunction{fn, namePrefix(fn->name + shared), fn->name + shared, count});
  }
  if constexpr (O::kCountOf != nullptr) {
    // By name first, then stably by count: the order that compares counts first and lets the
    // names decide ties, with far fewer comparisons whose outcome the processor cannot guess.
    using ByName = Order<byNothing, false>;
    std::sort(keyed.begin(), keyed.end(),
              [](const KeyedFunction& a, const KeyedFunction& b) __attribute__((always_inline)) {
                return ByName::functionBefore(a, b);
              });
    stableByCountDescending(keyed);
  } else {
    // Through a lambda inlined into the sort: a function would be called for every comparison.
    std::sort(keyed.begin(), keyed.end(),
              [](const KeyedFunction& a, const KeyedFunction& b) __attribute__((always_inline)) {
                return O::functionBefore(a, b);
              });
  }
  for (std::size_t k = 0; k < keyed.size(); ++k) order[k] = keyed[k].fn;
}

std::size_t gFunctionsForThreads = std::size_t(256) << 10;

template <class O>
void sortTree(SumRoot& root, bool functionsToo) {
  sortLevel<O>(root.dirOrder);
  for (SumDir* d : root.dirOrder) sortLevel<O>(d->fileOrder);
  if (!functionsToo) return;
  // Each file's functions are sorted apart from the others': many files, on a few threads.
  try {
    std::vector<SumFile*> files;
    for (SumDir* d : root.dirOrder) files.insert(files.end(), d->fileOrder.begin(), d->fileOrder.end());
    runInParallel(
        files.size(), [&](std::size_t k) { return files[k]->funcOrder.size(); }, gFunctionsForThreads,
        [&](std::size_t from, std::size_t to) {
          for (std::size_t k = from; k < to; ++k) sortFunctionsBy<O>(files[k]->funcOrder);
        });
  } catch (const std::bad_alloc&) {
    // No room for the list of files: one file after the other, without keys.
    for (SumDir* d : root.dirOrder)
      for (SumFile* f : d->fileOrder) sortLevel<O>(f->funcOrder);
  }
}

// Calls fn.template operator()<O>() with the Order of the id; false for an id outside 1..25.
template <typename Fn>
bool withComparison(std::uint32_t sortOrder, Fn fn) {
  switch (sortOrder) {
    case 1: fn.template operator()<Order<byNothing, false>>(); break;
    case 2: fn.template operator()<Order<byNothing, true>>(); break;
    case 3: fn.template operator()<Order<byLines, false>>(); break;
    case 4: fn.template operator()<Order<byLUsed, false>>(); break;
    case 5: fn.template operator()<Order<byLUsedPct, false>>(); break;
    case 6: fn.template operator()<Order<byLUnused, false>>(); break;
    case 7: fn.template operator()<Order<byLUnusedPct, false>>(); break;
    case 8: fn.template operator()<Order<byAdjLines, false>>(); break;
    case 9: fn.template operator()<Order<byAlUsed, false>>(); break;
    case 10: fn.template operator()<Order<byAlUsedPct, false>>(); break;
    case 11: fn.template operator()<Order<byAlUnused, false>>(); break;
    case 12: fn.template operator()<Order<byAlUnusedPct, false>>(); break;
    case 13: fn.template operator()<Order<byBlocks, false>>(); break;
    case 14: fn.template operator()<Order<byBUsed, false>>(); break;
    case 15: fn.template operator()<Order<byBUsedPct, false>>(); break;
    case 16: fn.template operator()<Order<byBUnused, false>>(); break;
    case 17: fn.template operator()<Order<byBUnusedPct, false>>(); break;
    case 18: fn.template operator()<Order<byBrUntaken, false>>(); break;
    case 19: fn.template operator()<Order<byBrUntakenPct, false>>(); break;
    case 20: fn.template operator()<Order<byBrTaken, false>>(); break;
    case 21: fn.template operator()<Order<byBrTakenPct, false>>(); break;
    case 22: fn.template operator()<Order<byBranches, false>>(); break;
    case 23: fn.template operator()<Order<byChanged, false>>(); break;
    case 24: fn.template operator()<Order<byChUnused, false>>(); break;
    case 25: fn.template operator()<Order<byChUnusedPct, false>>(); break;
    default: return false;
  }
  return true;
}

}  // namespace

void setSortThreadThreshold(std::size_t functions) { gFunctionsForThreads = functions; }

ErrorCode sortSummary(SumRoot& root, std::uint32_t sortOrder, bool functionsToo) {
  // Any other id leaves the tree as it is.
  if (withComparison(sortOrder, [&]<class O>() { sortTree<O>(root, functionsToo); }))
    root.sortOrder = sortOrder;
  return allOK;
}

std::vector<SumFile*> flatFileOrder(const SumRoot& root, std::uint32_t sortOrder) {
  std::vector<SumFile*> files;
  files.reserve(root.files);
  for (const SumDir* d : root.dirOrder) files.insert(files.end(), d->fileOrder.begin(), d->fileOrder.end());
  auto path = [](const SumFile* f) { return f->dir ? f->dir->name : ""; };
  const bool known = withComparison(sortOrder, [&]<class O>() {
    std::sort(files.begin(), files.end(), [&](const SumFile* a, const SumFile* b) {
      if (int c = O::primary(keyOf(a), keyOf(b)); c != 0) return c < 0;
      // Ties by the whole path: a name alone can be in several directories.
      if (int c = std::strcmp(path(a), path(b)); c != 0) return c < 0;
      return tieBreak(keyOf(a), keyOf(b)) < 0;
    });
  });
  (void)known;  // another id keeps the directories' order
  return files;
}

void sortFunctions(SumFile& file, std::uint32_t sortOrder) {
  try {
    withComparison(sortOrder, [&]<class O>() { sortFunctionsBy<O>(file.funcOrder); });
  } catch (const std::bad_alloc&) {
    withComparison(sortOrder, [&]<class O>() { sortLevel<O>(file.funcOrder); });  // without keys
  }
}
