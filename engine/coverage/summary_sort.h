// The orders of the summary tree (lines, blocks, branch outcomes, changed lines): their comparisons and the sort of every level
// of a tree (their names: engine/coverage/sort_orders.h).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/coverage/summary_types.h"
#include "engine/support/errors.h"

// Sorts dirOrder, every fileOrder and (unless functionsToo is false: they were sorted file by
// file) every funcOrder by the order and stores it in the root. Ids outside 1..25 leave the
// tree as it is.
ErrorCode sortSummary(SumRoot& root, std::uint32_t sortOrder, bool functionsToo = true);
// Every file of every directory in one list, by the order; ties by directory and file name.
// Ids outside 1..25 give the files in the tree's order.
std::vector<SumFile*> flatFileOrder(const SumRoot& root, std::uint32_t sortOrder);
// Sorts one file's funcOrder by the order, as sortSummary does.
void sortFunctions(SumFile& file, std::uint32_t sortOrder);
// Summaries with at least this many functions have them sorted on several threads (tests
// set 0).
void setSortThreadThreshold(std::size_t functions);
