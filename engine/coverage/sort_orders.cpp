// Sort order names and labels.
#include "engine/coverage/sort_orders.h"

#include <cstring>

// Each row's id is its position plus one, and the table has kSortOrderCount rows. sort_order_name
// and sort_order_label rely on this when they index with id - 1.
const std::vector<SortOrderInfo>& sortOrderTable() {
  static const std::vector<SortOrderInfo> table = {
      {1, "alpha", "Alphabetical"},
      {2, "native", "Unsorted"},
      {3, "lines", "Number of lines"},
      {4, "l_used", "Used lines"},
      {5, "l_used%", "Percent of lines used"},
      {6, "l_unused", "Unused lines"},
      {7, "l_unused%", "Percent of lines unused"},
      {8, "adj_lines", "Adjusted number of lines"},
      {9, "al_used", "Adjusted used lines"},
      {10, "al_used%", "Adjusted percent of lines used"},
      {11, "al_unused", "Adjusted unused lines"},
      {12, "al_unused%", "Adjusted percent of lines unused"},
      {13, "blocks", "Number of basic blocks"},
      {14, "b_used", "Used basic blocks"},
      {15, "b_used%", "Percent of basic blocks used"},
      {16, "b_unused", "Unused basic blocks"},
      {17, "b_unused%", "Percent of basic blocks unused"},
      {18, "br_untaken", "Branches not taken"},
      {19, "br_untaken%", "Percent of branches not taken"},
      {20, "br_taken", "Branches taken"},
      {21, "br_taken%", "Percent of branches taken"},
      {22, "branches", "Number of branches"},
      {23, "changed", "Changed lines"},
      {24, "ch_unused", "Changed unused lines"},
      {25, "ch_unused%", "Percent of changed lines unused"},
  };
  return table;
}

const std::vector<SortOrderInfo>& sortOrderNameTable() {
  static const std::vector<SortOrderInfo> table = [] {
    std::vector<SortOrderInfo> t;
    // For lines, adjusted lines and blocks the sequence gives the total, then used, then unused,
    // then the used and unused percents. Branches go total, taken, untaken, then the two percents;
    // the changed-line orders keep their own order. Each of the 25 ids appears once.
    for (std::uint32_t id : {1u, 2u, 3u, 4u, 6u, 5u, 7u, 8u, 9u, 11u, 10u, 12u, 13u, 14u, 16u, 15u, 17u,
                             22u, 20u, 18u, 21u, 19u, 23u, 24u, 25u})
      t.push_back(sortOrderTable()[id - 1]);
    // The closing row has id 26 and an empty name and label. It is not in sortOrderTable, so
    // sort_order_by_name can never match it.
    t.push_back({kSortOrderCount + 1, "", ""});
    return t;
  }();
  return table;
}

const char* sort_order_name(std::uint32_t id) {
  // The id is unsigned, so 0 and anything above 25 both give "". For example, id 5 reads row 4 and
  // gives "l_used%".
  return id >= 1 && id <= kSortOrderCount ? sortOrderTable()[id - 1].name : "";
}

const char* sort_order_label(std::uint32_t id) {
  return id >= 1 && id <= kSortOrderCount ? sortOrderTable()[id - 1].menuLabel : "";
}

ErrorCode sort_order_by_name(const char* name, std::uint32_t& id) {
  // A null or empty name skips the scan and falls through to the failure below.
  if (name && *name) {
    for (const auto& o : sortOrderTable()) {
      // The search is a linear scan with exact byte comparison, so "Alpha" or "alpha " matches
      // nothing.
      if (strcmp(o.name, name) == 0) {
        id = o.id;
        return allOK;
      }
    }
  }
  // On failure the id is still written, with the default 11, so a caller that reports the error
  // can go on with a usable order.
  id = kDefaultSortOrder;
  return invalidSortingOrder;
}
