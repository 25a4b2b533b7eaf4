// The rows' view state (the outline's state of each row): set on all, or carried to a new tree.
#pragma once

#include <cstdint>

#include "engine/coverage/summary_types.h"

void setViewState(SumRoot& root, std::uint32_t value);
// Each row of the new tree takes the state of the old row of the same name (by level);
// rows without a match get the default. An absent old tree gives every row the default.
void carryViewState(SumRoot* newRoot, const SumRoot* oldRoot, std::uint32_t defaultValue);
