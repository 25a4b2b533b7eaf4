// Building and recomputing the summary tree: grouping records into directories and files,
// counting every file (on several threads for large data) and adding up the levels.
#include "engine/coverage/summary_build.h"

#include <algorithm>
#include <new>
#include <string_view>
#include <utility>

#include "engine/coverage/file_counter.h"
#include "engine/coverage/lazy_line_states.h"
#include "engine/coverage/string_block.h"
#include "engine/coverage/summary_sort.h"
#include "engine/support/parallel_runs.h"

namespace {

// The directory part keeps its trailing slash, so directory name followed by base name rebuilds
// the path, as changedLinesOf and findSumFile expect. For example, "src/a/b.c" gives "src/a/" and
// "b.c". A path with no slash goes under kNoDirectoryName.
std::string_view dirPart(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return kNoDirectoryName;
  return path.substr(0, slash + 1);
}

std::string_view basePart(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Widens [first, last] to take in [f, l]. Starting from 0x7FFFFFFF and 0 lets the first file set
// both ends.
void addTimes(std::uint32_t& first, std::uint32_t& last, std::uint32_t f, std::uint32_t l) {
  first = std::min(first, f);
  last = std::max(last, l);
}

// 4 << 20 is 4,194,304 map entries in all.
std::size_t gEntriesForThreads = std::size_t(4) << 20;

// What a first build does for a file besides counting it.
struct FirstBuild {
  std::uint32_t sortOrder;  // the file's functions are sorted by it once counted
  bool sortFunctions = true;
};

// Counts every file; files are independent of each other, so large data are counted on
// several threads. Each file's code is kept for the caller to take in order. On a first
// build each file's functions are listed as they are counted and sorted after, while its data
// are at hand.
std::vector<ErrorCode> countFiles(SumRoot& root, std::uint32_t policy, const AdjustIndex& index,
                                  const FirstBuild* first) {
  // Files are listed directory by directory in each one's file order. codes uses the same index,
  // and computeStatistics walks the tree in this order to read them back.
  std::vector<std::pair<SumDir*, SumFile*>> files;
  for (SumDir& d : root.dirRecords)
    for (SumFile& f : d.fileRecords) files.emplace_back(&d, &f);
  std::vector<ErrorCode> codes(files.size(), allOK);
  const ChangedLines* changes = root.changes.get();
  // Each call touches only the files and codes in its own range [from, to).
  auto count = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
      SumFile& f = *files[k].second;
      // Fetches the next file's data ahead while this one is counted.
      if (k + 1 < to) prefetchFileData(*files[k + 1].second);
      try {
        const CvgAdjustSet* set = index.find(*files[k].first, f);
        codes[k] = FileCounter(f, policy, set, first != nullptr).run();
        // Changed lines are counted only after a successful count, and only for files the change
        // touches.
        if (changes && codes[k] == allOK) {
          if (const std::vector<std::uint32_t>* lines = changedLinesOf(*changes, *files[k].first, f))
            countChangedLines(f, policy, set, *lines);
        }
        if (first && first->sortFunctions && codes[k] == allOK) sortFunctions(f, first->sortOrder);
      } catch (const std::bad_alloc&) {
        codes[k] = outOfMemory;
      }
    }
  };
  runInParallel(
      files.size(), [&](std::size_t k) { return files[k].second->record ? files[k].second->record->map.size() : 0; },
      gEntriesForThreads, count);
  return codes;
}

ErrorCode computeStatistics(SumRoot& root, std::uint32_t policy, const AdjustIndex& index,
                            MessageSink& messages, bool withLineStates, const FirstBuild* first = nullptr) {
  const std::vector<ErrorCode> codes = countFiles(root, policy, index, first);
  std::size_t fileNo = 0;
  // Every total is reset, so a recount starts from zero rather than adding onto the old figures.
  // d.files is not reset: it comes from buildTree and stays across recounts.
  root.counts = SumCounts{};
  root.funcs = root.unusedFuncs = root.deadFuncs = root.files = 0;
  root.firstTime = 0x7FFFFFFF;
  root.lastTime = 0;
  root.branchData = false;
  for (SumDir& d : root.dirRecords) {
    d.counts = SumCounts{};
    d.funcs = d.unusedFuncs = d.deadFuncs = 0;
    d.firstTime = 0x7FFFFFFF;
    d.lastTime = 0;
    for (SumFile& f : d.fileRecords) {
      // The first failing file, in directory and file order, ends the summing. Its code is
      // returned with the totals only partly added.
      if (ErrorCode rc = codes[fileNo++]; rc != allOK) return rc;
      // branchData is set when any file's header has branch outcomes.
      if (f.record != nullptr && hasBranchOutcomes(f.record->objHeader)) root.branchData = true;
      d.counts += f.counts;
      d.funcs += f.funcs;
      d.unusedFuncs += f.unusedFuncs;
      d.deadFuncs += f.deadFuncs;
      addTimes(d.firstTime, d.lastTime, f.firstTime, f.lastTime);
    }
    root.counts += d.counts;
    root.funcs += d.funcs;
    root.unusedFuncs += d.unusedFuncs;
    root.deadFuncs += d.deadFuncs;
    root.files += d.files;
    addTimes(root.firstTime, root.lastTime, d.firstTime, d.lastTime);
  }
  // Line states are made in a second pass, after every file has been counted. Without them, old
  // states are cleared so none outlive a recount.
  for (SumDir& d : root.dirRecords) {
    for (SumFile& f : d.fileRecords) {
      if (withLineStates) {
        buildLineStates(f, policy, index.find(d, f), messages, f.lineStates, true,
                        root.changes ? changedLinesOf(*root.changes, d, f) : nullptr);
      } else {
        f.lineStates.clear();
      }
    }
  }
  return allOK;
}

ErrorCode buildTree(KgvData& data, std::uint32_t sortOrder, std::uint32_t hitsPolicy,
                    const AdjustmentList& adjustments, MessageSink& messages,
                    std::unique_ptr<SumRoot>& out, bool withLineStates,
                    std::shared_ptr<const ChangedLines> changes, bool functionsSorted) {
  auto root = std::make_unique<SumRoot>();
  root->hitsPolicy = hitsPolicy;
  root->changes = std::move(changes);

  // Directories: the distinct directory parts in sorted order.
  StringBlock dirBlock;
  // The views borrow the records' own names, or kNoDirectoryName. These stay alive through freeze,
  // which copies the bytes.
  for (const auto& rec : data.records) {
    ErrorCode rc = dirBlock.addBorrowed(dirPart(rec->fileNameView()));
    if (rc != allOK) return rc;
  }
  std::uint32_t dirCount = 0, words = 0;
  // With no records freeze gives blockEmpty, so empty data build no tree and return that code.
  ErrorCode rc = dirBlock.freeze(root->dirNames, dirCount, words);
  if (rc != allOK) return rc;
  root->dirs = dirCount;
  // dirRecords is sized once and never resized afterwards. The addresses kept in dirOrder and in
  // each file's dir therefore stay valid.
  root->dirRecords.resize(dirCount);
  const std::vector<std::uint32_t>& dirOffsets = dirBlock.sortedOffsets();
  for (std::uint32_t i = 0; i < dirCount; ++i) {
    // Names point into root->dirNames, the tree's own copy of the area, so they outlive dirBlock.
    root->dirRecords[i].name = root->dirNames.data() + dirOffsets[i];
    root->dirOrder.push_back(&root->dirRecords[i]);
  }

  // Files: each record's base name in its directory's own table.
  std::vector<StringBlock> fileBlocks(dirCount);
  std::vector<std::uint32_t> recordDir(data.records.size());
  for (std::size_t r = 0; r < data.records.size(); ++r) {
    std::string_view path = data.records[r]->fileNameView();
    std::uint32_t offset = 0, position = 0;
    // The position in sorted order is also the directory's index in dirRecords and fileBlocks.
    rc = dirBlock.find(dirPart(path), offset, position);
    if (rc != allOK) return rc;
    recordDir[r] = position;
    SumDir& d = root->dirRecords[position];
    // nativeIndex is 1-based, and 0 means not yet set, so a directory keeps its first record's
    // number. For example, records "x/a", "y/b" and "x/c" give x the value 1 and y the value 2.
    if (d.nativeIndex == 0) d.nativeIndex = static_cast<std::uint32_t>(r + 1);
    // Records with the same path become one file when the block is frozen.
    rc = fileBlocks[position].addBorrowed(basePart(path));
    if (rc != allOK) return rc;
  }
  for (std::uint32_t i = 0; i < dirCount; ++i) {
    SumDir& d = root->dirRecords[i];
    std::uint32_t fileCount = 0;
    rc = fileBlocks[i].freeze(d.fileNames, fileCount, words);
    if (rc != allOK) return rc;
    d.files = fileCount;
    d.fileRecords.resize(fileCount);
    const std::vector<std::uint32_t>& offsets = fileBlocks[i].sortedOffsets();
    for (std::uint32_t k = 0; k < fileCount; ++k) {
      d.fileRecords[k].name = d.fileNames.data() + offsets[k];
      d.fileRecords[k].dir = &d;
      d.fileOrder.push_back(&d.fileRecords[k]);
    }
  }
  // This second pass is needed because a file's position is known only once its directory's block
  // is frozen. When two records share a path, the later one's record, times and index are the ones
  // kept.
  for (std::size_t r = 0; r < data.records.size(); ++r) {
    ObjRecord& rec = *data.records[r];
    SumDir& d = root->dirRecords[recordDir[r]];
    std::uint32_t offset = 0, position = 0;
    rc = fileBlocks[recordDir[r]].find(basePart(rec.fileNameView()), offset, position);
    if (rc != allOK) return rc;
    SumFile& f = d.fileRecords[position];
    f.firstTime = rec.objHeader.firstTime;
    f.lastTime = rec.objHeader.lastTime;
    f.nativeIndex = static_cast<std::uint32_t>(r + 1);
    f.record = &rec;
  }

  // Functions: one per TagFunction entry, in map order, listed, counted and sorted file by file.
  root->lineStatesKept = withLineStates;
  // Functions are sorted per file while they are counted, when functionsSorted is set. sortSummary
  // therefore gets functionsToo false and sorts only directories and files.
  const FirstBuild first{sortOrder, functionsSorted};
  rc = computeStatistics(*root, hitsPolicy, AdjustIndex(adjustments), messages, withLineStates, &first);
  if (rc != allOK) return rc;
  sortSummary(*root, sortOrder, false);
  out = std::move(root);
  return allOK;
}

}  // namespace

// Returns the map-entry threshold set by setSummaryThreadThreshold, 4,194,304 until it is changed.
std::size_t summaryThreadThreshold() { return gEntriesForThreads; }

// The function-sort threshold follows as a sixteenth. For example, 4,194,304 entries give 262,144
// functions.
void setSummaryThreadThreshold(std::size_t mapEntries) {
  gEntriesForThreads = mapEntries;
  // A function's sort costs about what counting sixteen of its entries does.
  setSortThreadThreshold(mapEntries / 16);
}

ErrorCode buildSummary(KgvData& data, std::uint32_t sortOrder, std::uint32_t hitsPolicy,
                       const AdjustmentList& adjustments, MessageSink& messages,
                       std::unique_ptr<SumRoot>& out, bool withLineStates,
                       std::shared_ptr<const ChangedLines> changes, bool functionsSorted) {
  // out is cleared first and assigned only on success, so every failure leaves the caller with no
  // tree.
  out.reset();
  try {
    return buildTree(data, sortOrder, hitsPolicy, adjustments, messages, out, withLineStates, std::move(changes),
                     functionsSorted);
  } catch (const std::bad_alloc&) {
    out.reset();
    return outOfMemory;
  } catch (...) {
    out.reset();
    return fatalInternalError;
  }
}

ErrorCode recomputeSummary(SumRoot& root, std::uint32_t hitsPolicy,
                           const AdjustmentList& adjustments, MessageSink& messages) {
  // hitsPolicy is stored on the tree, so addChangesToSummary later counts with the same policy.
  root.hitsPolicy = hitsPolicy;
  try {
    // No FirstBuild is passed, so functions are not sorted again and the tree keeps its order. The
    // order is not re-sorted for the new counts.
    return computeStatistics(root, hitsPolicy, AdjustIndex(adjustments), messages, root.lineStatesKept);
  } catch (const std::bad_alloc&) {
    return outOfMemory;
  } catch (...) {
    return fatalInternalError;
  }
}

ErrorCode addChangesToSummary(SumRoot& root, std::shared_ptr<const ChangedLines> changes,
                              const AdjustmentList& adjustments, MessageSink& messages) {
  root.changes = std::move(changes);
  // With a null change, the counts are left as they are.
  if (!root.changes) return allOK;
  try {
    if (root.lineStatesKept) {
      // When line states are kept, everything is counted again, including those states.
      ErrorCode rc = recomputeSummary(root, root.hitsPolicy, adjustments, messages);
      if (rc != allOK) return rc;
    } else {
      // Every changed figure is 0 so far: the touched files' figures add up to the rest.
      const AdjustIndex index(adjustments);
      for (SumDir& d : root.dirRecords) {
        for (SumFile& f : d.fileRecords) {
          const std::vector<std::uint32_t>* lines = changedLinesOf(*root.changes, d, f);
          // Files the change leaves alone, or that have no record, keep their figures.
          if (!lines || !f.record) continue;
          // Only the difference is added upward. For example, if a file's changedLines goes from 0
          // to 12, its directory and the root each gain 12.
          const SumCounts before = f.counts;
          countChangedLines(f, root.hitsPolicy, index.find(d, f), *lines);
          for (SumCounts* c : {&d.counts, &root.counts}) {
            c->changedLines += f.counts.changedLines - before.changedLines;
            c->changedUnused += f.counts.changedUnused - before.changedUnused;
            c->changedJustified += f.counts.changedJustified - before.changedJustified;
          }
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return outOfMemory;
  }
  // Ids 23 to 25 are the orders by changed lines, the only counts that moved here.
  if (root.sortOrder >= 23 && root.sortOrder <= 25) return sortSummary(root, root.sortOrder);
  return allOK;
}

const std::vector<std::uint32_t>* changedLinesOf(const ChangedLines& changes, const SumDir& dir,
                                                 const SumFile& file) {
  // An empty change answers nullptr without building a path.
  if (changes.empty()) return nullptr;
  // Kept per thread: a look-up per file must not cost an allocation each.
  thread_local std::string path;
  path.assign(dir.name);
  path.append(file.name);
  return changes.of(path);
}

SumFile* findSumFile(SumRoot& root, const std::string& path) {
  std::string_view p(path);
  for (SumDir& d : root.dirRecords) {
    std::string_view dn(d.name);
    // A directory matches when its name is a prefix of the path. The rest is then searched among
    // its base names; a rest that holds a slash finds nothing, and the loop tries the next
    // directory.
    if (p.size() < dn.size() || p.compare(0, dn.size(), dn) != 0) continue;
    std::string_view base = p.substr(dn.size());
    // Files are in sorted name order within their directory.
    auto it = std::lower_bound(d.fileRecords.begin(), d.fileRecords.end(), base,
                               [](const SumFile& f, std::string_view b) {
                                 return std::string_view(f.name) < b;
                               });
    if (it != d.fileRecords.end() && std::string_view(it->name) == base) return &*it;
  }
  return nullptr;
}
