// The small shared pieces of the data model: line sets, per-file adjustment sets, their
// precedence and the line predicates. (The kinds' names and letters meet users in the
// adjustments file, tested there; count texts in tests/engine/views/detail_model_test.cpp.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/coverage/cvg_adjust_set.h"
#include "engine/coverage/kgv_data.h"
#include "engine/coverage/line_state.h"

namespace {

// A line set's runs as "first-last" (a single line alone), in order.
std::string runs(const LineSet& s) {
  std::string out;
  s.forEachRun([&](std::uint32_t f, std::uint32_t l) {
    out += (out.empty() ? "" : " ") + std::to_string(f) + (f == l ? "" : "-" + std::to_string(l));
    return true;
  });
  return out;
}

// An adjustment set's runs as "kind first-last", in the order the set iterates them.
std::string runs(const CvgAdjustSet& set) {
  std::string out;
  set.iterateRanges([&](CvgAdjust k, std::uint32_t f, std::uint32_t l) {
    out += std::string(out.empty() ? "" : ", ") + cvgAdjustName(k) + (k & adjLineMask ? " line " : " range ") +
           std::to_string(f) + "-" + std::to_string(l);
    return true;
  });
  return out;
}

// A set holds 2048 lines at first and doubles as lines beyond are set, up to the largest
// line number, whose set costs no more than a small one.
TEST(LineSetGrowth, CapacityDoublesAsNeededAndRunsMergeAndSplit) {
  LineSet s;
  EXPECT_EQ(s.capacity(), 2048u);
  EXPECT_FALSE(s.test(5000));
  EXPECT_TRUE(s.set(5000));
  EXPECT_EQ(s.capacity(), 8192u);
  EXPECT_TRUE(s.setRange(60, 200));
  s.clear(130);
  EXPECT_EQ(runs(s), "60-129 131-200 5000");
  EXPECT_FALSE(s.set(0));
  EXPECT_FALSE(s.setRange(9, 6));  // a line set takes its bounds in order

  LineSet top;
  EXPECT_TRUE(top.setRange(4294967280u, 4294967289u));
  EXPECT_EQ(top.capacity(), 4294967296ull);
  EXPECT_FALSE(top.test(4294967290u));
  top.clearRange(1, 4294967284u);
  EXPECT_EQ(runs(top), "4294967285-4294967289");

  LineSet edge;
  edge.setRange(2000, 2047);  // a run reaching the last line of the capacity ends there
  EXPECT_EQ(runs(edge), "2000-2047");

  // Overlapping and touching ranges make one run, whatever the order they come in.
  LineSet a, b;
  for (auto [f, l] : {std::pair{10u, 20u}, {30u, 40u}, {21u, 29u}, {5u, 5u}, {1u, 4u}, {6u, 9u}}) a.setRange(f, l);
  for (std::uint32_t l = 40; l >= 1; --l) b.set(l);
  EXPECT_EQ(runs(a), "1-40");
  EXPECT_EQ(a, b);
  b.clear(7);
  EXPECT_EQ(runs(b), "1-6 8-40");
  // A set that grew differs from a small one with the same lines.
  LineSet big, small;
  big.set(5000);
  big.clear(5000);
  EXPECT_TRUE(big.empty());
  EXPECT_FALSE(big == small);
}

// One-line markers dominate ranges (a tested line inside a dead-code range is tested);
// removing part of a range splits it; totals count a line marked twice twice.
TEST(AdjustSet, RangesAreKeptByKindInPrecedenceOrderSplitWhenPartIsRemovedAndCopiedApart) {
  EXPECT_EQ(dominantAdjust(adjRangeDead | adjLineTested), adjLineTested);
  EXPECT_EQ(dominantAdjust(adjLineTested | adjLineInspected), adjLineInspected);
  EXPECT_EQ(dominantAdjust(adjRangeTested | adjRangeInspected), adjRangeInspected);
  EXPECT_EQ(dominantAdjust(adjLineDead | adjLineInspected), adjLineDead);
  EXPECT_EQ(dominantAdjust(LineHasCode), 0u);

  CvgAdjustSet set;
  set.addRange(adjRangeTested, 9, 5);
  set.addRange(adjLineDead, 3, 3);
  set.addRange(adjLineDead, 4, 4);
  set.addRange(adjRangeDead, 1, 2);
  set.addRange(adjLineInspected, 12, 12);
  EXPECT_FALSE(set.addRange(0x30, 1, 1));
  EXPECT_EQ(runs(set), "deadcode line 3-4, inspected line 12-12, deadcode range 1-2, tested range 5-9");
  EXPECT_EQ(set.lineKinds(5), adjRangeTested);
  EXPECT_EQ(set.lineKinds(100), 0u);
  // The iteration stops at the first callback that says so.
  int calls = 0;
  EXPECT_FALSE(set.iterateRanges([&](CvgAdjust, std::uint32_t, std::uint32_t) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2);

  CvgAdjustSet cut;
  cut.addRange(adjRangeDead, 10, 20);
  cut.removeRange(adjRangeDead, 16, 14);
  cut.removeRange(adjRangeDead, 3000, 9000);  // beyond the capacity: harmless
  cut.removeRange(0x8, 1, 100);
  EXPECT_EQ(runs(cut), "deadcode range 10-13, deadcode range 17-20");
  cut.removeRange(adjRangeDead, 19, 5000);
  EXPECT_EQ(runs(cut), "deadcode range 10-13, deadcode range 17-18");

  cut.addRange(adjLineDead, 11, 11);
  cut.addRange(adjLineTested, 20, 21);
  cut.addRange(adjRangeInspected, 30, 30);
  AdjustLineTotals t = cut.countLines();
  EXPECT_EQ(std::to_string(t.dead) + " " + std::to_string(t.tested) + " " + std::to_string(t.inspected), "7 2 1");
  CvgAdjustSetPtr copy = copyAdjustSet(&cut);
  EXPECT_TRUE(adjustSetsEqual(&cut, copy.get()));
  copy->addRange(adjRangeInspected, 12, 12);
  EXPECT_FALSE(adjustSetsEqual(&cut, copy.get()));
  EXPECT_EQ(cut.lineKinds(12), adjRangeDead);
  EXPECT_TRUE(adjustSetsEqual(nullptr, nullptr));
  EXPECT_FALSE(adjustSetsEqual(&cut, nullptr));
}

}  // namespace

TEST(LineStates, DeadCodeLeavesAdjustedCoverageOnlyWhileUnused) {
  // A tested one-line marker inside a dead-code range: the line is tested, not dead.
  const std::uint32_t testedInDead = LineHasCode | adjLineTested | adjRangeDead;
  EXPECT_TRUE(lineUnusedTested(testedInDead, 0));
  EXPECT_FALSE(lineUnusedDead(testedInDead, 0));
  EXPECT_TRUE(lineAdjustedUsed(testedInDead, 0));
  const std::uint32_t dead = LineHasCode | adjRangeDead;
  EXPECT_FALSE(lineCountsForAdjusted(dead, 0));
  EXPECT_FALSE(lineAdjustedUnused(dead, 0));
  EXPECT_TRUE(lineUnusedDead(dead, 0));
  EXPECT_TRUE(lineAdjustedUsed(dead, 3));
  EXPECT_TRUE(lineMarkedNotUnused(dead, 3));
  EXPECT_FALSE(lineMarkedNotUnused(dead, 0));
  EXPECT_TRUE(lineAdjustedUnused(LineHasCode, 0));
  EXPECT_FALSE(lineUsed(0, 5));  // without code nothing is used
  EXPECT_FALSE(lineCountsForAdjusted(adjLineTested, 0));
}
