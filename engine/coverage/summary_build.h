// Building the summary tree from loaded data: directories, files and functions, their
// actual and adjusted counts and per-line states; rebuilding counts after adjustments
// change; finding a file by path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/coverage/adjustment_list.h"
#include "engine/coverage/kgv_data.h"
#include "engine/coverage/summary_types.h"
#include "engine/support/errors.h"
#include "engine/support/message_sink.h"

// Builds the whole tree and sorts it. The data's maps may be reordered in place where a
// function's blocks are out of line order. On failure nothing is handed back. Without line
// states (a report that reads each file once, a window that shows one file at a time) they
// are made per file by LazyLineStates. Notices about damaged line numbers go to `messages`.
// With `changes` the tree counts the changed lines too (SumRoot::changes). Without
// `functionsSorted` each file's funcOrder stays in map order.
ErrorCode buildSummary(KgvData& data, std::uint32_t sortOrder, std::uint32_t hitsPolicy,
                       const AdjustmentList& adjustments, MessageSink& messages,
                       std::unique_ptr<SumRoot>& out, bool withLineStates = true,
                       std::shared_ptr<const ChangedLines> changes = nullptr, bool functionsSorted = true);

// Data with at least this many map entries in all are counted on several threads (the
// default is a few million; tests set 0 to have every summary counted so).
void setSummaryThreadThreshold(std::size_t mapEntries);
std::size_t summaryThreadThreshold();

// Counts again over an existing tree (after the adjustments changed), and line states where
// the tree keeps them; the records, names and order stay.
ErrorCode recomputeSummary(SumRoot& root, std::uint32_t hitsPolicy,
                           const AdjustmentList& adjustments, MessageSink& messages);

// Takes a change into a tree counted without one (SumRoot::changes was null): only the files
// the change touches are counted again, unless the tree keeps line states, which are all made
// again; then sorted again when its order is one of the changed lines'.
ErrorCode addChangesToSummary(SumRoot& root, std::shared_ptr<const ChangedLines> changes,
                              const AdjustmentList& adjustments, MessageSink& messages);

// The changed lines of a file of the tree (its directory name followed by its base name), or
// nullptr when the change left it alone.
const std::vector<std::uint32_t>* changedLinesOf(const ChangedLines& changes, const SumDir& dir,
                                                 const SumFile& file);

// The first file whose directory name followed by its base name is the path; nullptr if none.
SumFile* findSumFile(SumRoot& root, const std::string& path);
