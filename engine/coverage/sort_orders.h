// The sort orders (seventeen of lines and blocks, five of branch outcomes, three of a
// change's lines): ids, the names options and settings use, and their labels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/support/errors.h"

struct SortOrderInfo {
  std::uint32_t id;
  const char* name;       // used in preferences, options and menu cells
  const char* menuLabel;  // shown in the sort menu and the name column heading
};

constexpr std::uint32_t kDefaultSortOrder = 11;  // "al_unused"
// Ids run from 1 to this: 1..17 lines and blocks, 18..22 branch outcomes, 23..25 changed lines.
constexpr std::uint32_t kSortOrderCount = 25;

// The orders by id (1..kSortOrderCount).
const std::vector<SortOrderInfo>& sortOrderTable();
// The name table in its own sequence, ending with an empty row (id kSortOrderCount + 1).
const std::vector<SortOrderInfo>& sortOrderNameTable();

// Name of an order, or "" for an unknown id.
const char* sort_order_name(std::uint32_t id);
const char* sort_order_label(std::uint32_t id);
// Exact, case-sensitive name; empty or unknown: invalidSortingOrder with id 11.
ErrorCode sort_order_by_name(const char* name, std::uint32_t& id);
