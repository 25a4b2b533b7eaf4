// The small shared pieces of the data model: line predicates and count arithmetic. (The count
// texts are checked as the source window shows them, in tests/engine/views/detail_model_test.cpp.)
#include <gtest/gtest.h>

#include "engine/coverage/kgv_data.h"
#include "engine/coverage/line_state.h"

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
  EXPECT_TRUE(lineCountsForAdjusted(dead, 3));
  EXPECT_TRUE(lineAdjustedUsed(dead, 3));
  EXPECT_TRUE(lineMarkedNotUnused(dead, 3));
  EXPECT_FALSE(lineMarkedNotUnused(dead, 0));
  EXPECT_TRUE(lineAdjustedUnused(LineHasCode, 0));
  EXPECT_TRUE(lineUnused(LineHasCode, 0));
  EXPECT_FALSE(lineUsed(0, 5));  // without code nothing is used
  EXPECT_FALSE(lineCountsForAdjusted(adjLineTested, 0));
}

TEST(CountArithmetic, CountsSaturateAndFlagsStayFlags) {
  EXPECT_EQ(combineCounts(9000, 2000, false), 10000);
  EXPECT_EQ(combineCounts(65535, 65535, false), 10000);
  EXPECT_EQ(combineCounts(3, 4, false), 7);
  EXPECT_EQ(combineCounts(1, 1, true), 1);
  EXPECT_EQ(combineCounts(0, 7, true), 1);
  EXPECT_EQ(combineCounts(0, 0, true), 0);
}

TEST(CountArithmetic, VersionsAndAges) {
  ObjRecord a, b;
  a.objHeader.signature = b.objHeader.signature = 7;
  a.map.resize(3);
  b.map.resize(3);
  EXPECT_TRUE(sameVersion(a, b));
  b.map.resize(4);
  EXPECT_FALSE(sameVersion(a, b));
  b.map.resize(3);
  a.objHeader.signature = b.objHeader.signature = 0;  // unknown versions never match
  EXPECT_FALSE(sameVersion(a, b));

  a.objHeader.buildTime = 5;
  b.objHeader.buildTime = 4;
  b.objHeader.lastTime = 100;
  EXPECT_TRUE(isNewer(a, b));
  b.objHeader.buildTime = 5;
  EXPECT_TRUE(isNewer(b, a));  // equal builds: the later collection wins
  a.objHeader.lastTime = 100;
  a.objHeader.firstTime = 3;
  EXPECT_TRUE(isNewer(a, b));
  EXPECT_FALSE(isNewer(a, a));
}
