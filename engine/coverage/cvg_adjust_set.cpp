// Adjustment sets: range updates, lookups, ordered iteration and totals.
#include "engine/coverage/cvg_adjust_set.h"

#include <utility>

namespace {
// Maps a kind to its storage slot, or -1 for combined or unknown values. Slot order puts tested
// before inspected, unlike kAdjustOrder, so ordered walks go through kAdjustOrder, not the slots.
int slotOf(CvgAdjust kind) {
  switch (kind) {
    case adjLineDead: return 0;
    case adjLineTested: return 1;
    case adjLineInspected: return 2;
    case adjRangeDead: return 3;
    case adjRangeTested: return 4;
    case adjRangeInspected: return 5;
    default: return -1;
  }
}
// Must match slotOf slot by slot; lineKinds turns slot indices back into kinds through it.
constexpr CvgAdjust kSlotKinds[6] = {adjLineDead,  adjLineTested,  adjLineInspected,
                                     adjRangeDead, adjRangeTested, adjRangeInspected};
}  // namespace

LineSet* CvgAdjustSet::lineSetFor(CvgAdjust kind) {
  int slot = slotOf(kind);
  return slot < 0 ? nullptr : &sets_[slot];
}

const LineSet* CvgAdjustSet::lineSet(CvgAdjust kind) const {
  int slot = slotOf(kind);
  return slot < 0 ? nullptr : &sets_[slot];
}

// The bounds are swapped so callers may pass them in either order. The result is whatever setRange
// reports.
bool CvgAdjustSet::addRange(CvgAdjust kind, std::uint32_t first, std::uint32_t last) {
  LineSet* s = lineSetFor(kind);
  if (!s) return false;
  if (first > last) std::swap(first, last);
  return s->setRange(first, last);
}

// A value that is not one of the six kinds is ignored without a report.
void CvgAdjustSet::removeRange(CvgAdjust kind, std::uint32_t first, std::uint32_t last) {
  LineSet* s = lineSetFor(kind);
  if (!s) return;
  if (first > last) std::swap(first, last);
  s->clearRange(first, last);
}

// Example: a line marked in slots 0 and 4 gives 0x10|0x200 = 0x210.
std::uint32_t CvgAdjustSet::lineKinds(std::uint32_t line) const {
  std::uint32_t kinds = 0;
  for (int i = 0; i < 6; ++i) {
    if (sets_[i].test(line)) kinds |= kSlotKinds[i];
  }
  return kinds;
}

bool CvgAdjustSet::empty() const {
  for (const LineSet& s : sets_) {
    if (!s.empty()) return false;
  }
  return true;
}

bool CvgAdjustSet::iterateRanges(const RangeFn& fn) const {
  for (CvgAdjust kind : kAdjustOrder) {
    // Never null here, since kAdjustOrder holds only the six kinds.
    const LineSet* s = lineSet(kind);
    bool ok = s->forEachRun([&](std::uint32_t first, std::uint32_t last) {
      return fn(kind, first, last);
    });
    if (!ok) return false;
  }
  return true;
}

AdjustLineTotals CvgAdjustSet::countLines() const {
  AdjustLineTotals t;
  iterateRanges([&](CvgAdjust kind, std::uint32_t first, std::uint32_t last) {
    // Example: a run from 5 to 7 counts 7 - 5 + 1 = 3 lines.
    unsigned long n = static_cast<unsigned long>(last) - first + 1;
    // Each kind lies in exactly one mask, so each run adds to one total only.
    if (kind & adjDeadMask) t.dead += n;
    if (kind & adjTestedMask) t.tested += n;
    if (kind & adjInspectedMask) t.inspected += n;
    return true;
  });
  return t;
}

AdjustLineTotals countAdjustLines(const CvgAdjustSet* set) {
  return set ? set->countLines() : AdjustLineTotals{};
}

bool adjustSetsEqual(const CvgAdjustSet* a, const CvgAdjustSet* b) {
  // A null pointer is equal only to another null; otherwise the sets are compared member by
  // member.
  if (!a || !b) return a == b;
  return *a == *b;
}

CvgAdjustSetPtr copyAdjustSet(const CvgAdjustSet* set) {
  // A deep copy through the copy constructor; null stays null.
  return set ? std::make_unique<CvgAdjustSet>(*set) : nullptr;
}
