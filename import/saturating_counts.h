// Saturating addition of 64-bit counts, and the same as a SortedMap's way to combine entries.
#pragma once

#include <cstdint>

// Saturating addition for counts kept in 64 bits.
inline std::uint64_t addCounts(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

struct AddCountsInto {
  void operator()(std::uint64_t& into, std::uint64_t from) const { into = addCounts(into, from); }
};
