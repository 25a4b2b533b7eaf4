// The summary tree as users see it: counts with and without adjustments, line states,
// the sort orders, view state across a rebuild, finding files.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/coverage/kgv_merge.h"
#include "engine/coverage/lazy_line_states.h"
#include "engine/coverage/sort_orders.h"
#include "engine/coverage/summary_sort.h"
#include "engine/coverage/view_state.h"
#include "tests/engine/coverage/summary_support.h"

using namespace kgtest;

namespace {

// Figures as one line of text, to compare many of them at once.
template <class... T>
std::string nums(T... v) {
  std::string s;
  ((s += (s.empty() ? "" : " ") + std::to_string(v)), ...);
  return s;
}

std::vector<std::string> fileNames(const SumDir& d) {
  std::vector<std::string> v;
  for (const SumFile* f : d.fileOrder) v.push_back(f->name);
  return v;
}

}  // namespace

// The user names the policy as options are named (case and '-', '_' do not matter).
TEST(SummaryHits, TwoBlocksOnOneLineCombineByThePolicy) {
  struct Case {
    const char* name;
    std::uint32_t policy, unusedLines;
    std::uint16_t count;
  } cases[] = {{nullptr, hitsMax, 0, 3}, {"", hitsMax, 0, 3},      {"largest", hitsMax, 0, 3},
               {"MIN", hitsMin, 1, 0},    {"-fi_rst", hitsFirst, 0, 3}, {"Last", hitsLast, 1, 0}};
  for (const Case& c : cases) {
    const std::string name = c.name ? c.name : "(none)";
    ASSERT_EQ(hitsPolicyFromText(c.name), c.policy) << name;
    auto b = build("record src/a.c\nfunction f line=1 calls=1\nblock 2 hits=3\nblock 2 hits=0\n", {}, 1, c.policy);
    ASSERT_EQ(b->rc, allOK);
    const SumFile& f = b->onlyFile();
    EXPECT_EQ(nums(f.counts.lines, f.counts.blocks, f.counts.unusedBlocks, f.counts.unusedLines, f.lineStates.at(1).count),
              nums(1, 2, 1, c.unusedLines, c.count)) << name;
  }
}

TEST(SummaryCounts, AFunctionWithoutALineEntryHasBlocksButNoLines) {
  auto b = build("record a.c\nfunction g calls=0\nblock 40 hits=0\nblockline 41\n"
                 "function f line=3 calls=2\nblock 4 hits=1\n");
  ASSERT_EQ(b->rc, allOK);
  const SumFile& f = b->onlyFile();
  EXPECT_STREQ(b->root->dirRecords[0].name, "**no_directory_provided**/");
  EXPECT_STREQ(f.name, "a.c");
  ASSERT_EQ(f.functions.size(), 2u);
  const SumFunc& g = f.functions[0];
  EXPECT_STREQ(g.name, "g");
  // Its lines 40 and 41 lie beyond the file's lines and are never stored.
  EXPECT_EQ(nums(g.counts.blocks, g.counts.lines, g.firstLine, f.unusedFuncs, f.lineCount, f.lineStates.size(),
                 f.functions[1].firstMapIndex, f.functions[1].lastMapIndex),
            "1 0 0 1 4 4 4 6");
}

// A record that marks its further blocks on a line as branch outcomes has them counted as
// branches (a block line is none; h's blocks come out of line order); any other has blocks
// only. Merged, the mark stays where both records have it.
TEST(SummaryCounts, BranchOutcomesCountWhereTheRecordMarksThem) {
  const std::string body =
      "function f line=1 calls=1\nblock 2 hits=3\nblock 2 hits=3\nblock 2 hits=0\nblockline 3\n"
      "block 4 hits=0\nblock 4 hits=0\nfunction g line=10 calls=0\nblock 11 hits=0\nblock 11 hits=0\n"
      "function h line=20 calls=1\nblock 25 hits=1\nblock 22 hits=1\nblock 25 hits=0\n";
  struct Case {
    const char* record;
    std::uint32_t branches, taken, fBranches, fTaken;
    std::vector<LineBranches> lines;
  } cases[] = {{"record src/a.c", 0, 0, 0, 0, {}},
               {"record src/a.c branches=1", 5, 1, 3, 1, {{2, 1, 2}, {4, 0, 1}, {11, 0, 1}, {25, 0, 1}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    auto b = build(std::string(c.record) + "\n" + body);
    ASSERT_EQ(b->rc, allOK);
    const SumFile& f = b->onlyFile();
    EXPECT_EQ(nums(f.counts.lines, f.counts.blocks, f.counts.unusedBlocks, f.counts.branches, f.counts.branchesTaken,
                   f.functions.at(0).counts.branches, f.functions.at(0).counts.branchesTaken, b->root->counts.branches),
              nums(6, 10, 6, c.branches, c.taken, c.fBranches, c.fTaken, c.branches));
    EXPECT_EQ(lineBranches(f), c.lines);
    // The summary knows whether the data carry branch outcomes at all, and a recount keeps it.
    const bool marked = std::string(c.record).ends_with("=1");
    EXPECT_EQ(b->root->branchData, marked);
    ASSERT_EQ(recomputeSummary(*b->root, hitsMax, {}, gMessages), allOK);
    EXPECT_EQ(b->root->branchData, marked);
  }
  // One marked record among unmarked ones is enough; a marked record without any outcome too.
  EXPECT_TRUE(build("record src/a.c\n" + body + "record src/b.c branches=1\nfunction k line=1\nblock 2\n")->root->branchData);
  // Counts added position by position (the same map), and line by line (another function
  // on the other side).
  for (const char* other : {"record src/a.c branches=1", "record src/a.c"})
    for (const char* more : {"", "function k line=40 calls=1\nblock 41 hits=1\n"}) {
      SCOPED_TRACE(std::string(other) + " " + more);
      auto a = build(std::string("record src/a.c branches=1\n") + body);
      auto b = build(std::string(other) + "\n" + body + more);
      ASSERT_EQ(mergeKgvData(kMergeNewestWins, *a->data, *b->data, nullptr, gMessages), allOK);
      ASSERT_EQ(a->data->records.size(), 1u);
      const bool both = std::string(other).ends_with("=1");
      EXPECT_EQ(hasBranchOutcomes(a->data->records[0]->objHeader), both);
      std::unique_ptr<SumRoot> root;
      ASSERT_EQ(buildSummary(*a->data, 1, hitsMax, {}, gMessages, root), allOK);
      EXPECT_EQ(nums(root->counts.branches, root->counts.branchesTaken, root->branchData), both ? "5 1 1" : "0 0 0");
    }
}

TEST(SummaryCounts, BlockLinesBeyondTheFileAreReportedOnlyWhenAsked) {
  TempDir dir;
  std::string path = makeKgv(dir, "c.kgv", "record d/late.c\nfunction g\nblock 90\nblock 91\n"
                                           "function f line=2 calls=1\nblock 2 hits=1\n");
  auto r = runProcess({binPath("kestrel"), "-export", path}, {"HOME=" + dir.path(), "PROCESS_CORRUPTED_LINES=1"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The notice is for the user; the report a script reads starts with its header.
  EXPECT_NE(r.err.find("The line number information of file d/late.c is corrupted.\n"
                       "Kestrel will not process this information\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.rfind("#####", 0), 0u) << r.out.substr(0, 200);
  EXPECT_EQ(r.out.find("corrupted"), std::string::npos);
  r = runProcess({binPath("kestrel"), "-export", path}, {"HOME=" + dir.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("corrupted"), std::string::npos);
  EXPECT_EQ(r.err.find("corrupted"), std::string::npos);
  EXPECT_NE(r.out.find("li\t2\t1\n"), std::string::npos);
}

// A function of only unused dead lines is all dead; one with a used dead line is not.
TEST(SummaryAdjusted, DeadTestedAndInspectedLinesCountWhereTheyShould) {
  auto b = build("record src/x.c\nfunction f line=1 calls=1\nblock 2 hits=0\nblock 3 hits=4\n"
                 "block 4 hits=0\nblock 5 hits=0\nblock 6 hits=0\n"
                 "function gone line=10 calls=0\nblock 11 hits=0\nblock 12 hits=0\n",
                 adjustments("src/x.c", {{adjRangeDead, 2, 3},         // 2 unused dead, 3 used dead
                                         {adjLineTested, 4, 4},        // 4 tested
                                         {adjLineInspected, 5, 5},     // 5 inspected
                                         {adjRangeDead, 10, 13}}));    // all of gone
  ASSERT_EQ(b->rc, allOK);
  const SumFunc& fn = b->onlyFile().functions[0];
  EXPECT_TRUE(b->onlyFile().functions[1].allDead);
  for (std::uint32_t dead : {b->onlyFile().deadFuncs, b->root->dirRecords[0].deadFuncs, b->root->deadFuncs})
    EXPECT_EQ(dead, 1u);
  // Lines, unused, dead, tested, inspected; adjusted lines 3 (used), 4, 5, 6 of which 6 unused.
  EXPECT_EQ(nums(fn.counts.lines, fn.counts.unusedLines, fn.counts.deadLines, fn.counts.testedLines,
                 fn.counts.inspectedLines, fn.counts.adjLines, fn.counts.adjUnusedLines, fn.allDead),
            "5 4 1 1 1 4 1 0");
  const auto& ls = b->onlyFile().lineStates;
  EXPECT_EQ(ls[1].flags & adjAnyMask, std::uint32_t(adjRangeDead));
  // Line 2 unused but dead (not counted), 4 tested, 6 unused.
  EXPECT_EQ(nums(ls[1].actualClass, ls[1].adjustedClass, ls[3].adjustedClass, ls[5].adjustedClass),
            nums(ClassUnused, ClassNothing, ClassUsed, ClassUnused));
  EXPECT_TRUE(ls[0].flags & LineFuncStart);
  EXPECT_TRUE(ls[5].flags & LineFuncEnd);

  // Without the set the same data count every unused line.
  ASSERT_EQ(recomputeSummary(*b->root, hitsMax, AdjustmentList{}, gMessages), allOK);
  EXPECT_EQ(nums(fn.counts.adjLines, fn.counts.adjUnusedLines, b->onlyFile().lineStates[1].flags & adjAnyMask), "5 4 0");
}

TEST(SummaryAdjusted, MarkingUnusedLinesOneByOneGivesTheCountsOfARebuild) {
  // The window changes counts line by line as the user marks; a rebuild counts from scratch.
  // Both must agree for every kind and every mix, and taking marks back restores the counts.
  std::string text = "record src/m.c\nfunction f line=1 calls=1\n";
  for (int l = 2; l <= 40; ++l) text += "block " + std::to_string(l) + " hits=" + (l % 7 == 0 ? "2" : "0") + "\n";
  auto plain = build(text);
  ASSERT_EQ(plain->rc, allOK);
  const SumCounts before = plain->onlyFile().functions[0].counts;
  std::mt19937 random(12);
  const CvgAdjust kinds[] = {0, adjLineDead, adjLineTested, adjLineInspected, adjRangeDead,
                             adjRangeTested, adjRangeInspected};
  auto adjusted = [](const SumCounts& c) {
    return std::vector<std::uint32_t>{c.adjLines, c.adjUnusedLines, c.deadLines, c.testedLines, c.inspectedLines};
  };
  for (int round = 0; round < 20; ++round) {
    SumCounts stepwise = before;
    auto set = std::make_unique<CvgAdjustSet>();
    std::vector<CvgAdjust> marked;
    for (std::uint32_t l = 2; l <= 40; ++l) {
      CvgAdjust k = kinds[random() % 7];
      if (l % 7 == 0 || k == 0) continue;  // used lines and unmarked ones keep their share
      set->addRange(k, l, l);
      moveUnusedLine(stepwise, 0, k);
      marked.push_back(k);
    }
    AdjustmentList adj;
    adj.append(AdjustEntry(makeKgvFileRef("src/m.c", "src/m.c"), std::move(set)));
    auto rebuilt = build(text, adj);
    ASSERT_EQ(rebuilt->rc, allOK);
    EXPECT_EQ(adjusted(stepwise), adjusted(rebuilt->onlyFile().functions[0].counts));
    for (CvgAdjust kind : marked) moveUnusedLine(stepwise, kind, 0);
    EXPECT_EQ(adjusted(stepwise), adjusted(before));
  }
  // Removing more marks than were made never wraps a count below 0.
  SumCounts empty;
  moveUnusedLine(empty, adjLineTested, 0);
  EXPECT_EQ(empty.testedLines, 0u);
  EXPECT_EQ(empty.adjUnusedLines, 1u);
}

TEST(SummaryClasses, LinesBetweenTwoOfTheSameClassInAFunctionTakeTheBetweenClass) {
  auto b = build("record c.c\nfunction f line=1 calls=1\nblock 2 hits=1\nblock 5 hits=1\nblock 6 hits=0\n"
                 "block 9 hits=0\nfunction g line=12 calls=1\nblock 13 hits=0\n");
  ASSERT_EQ(b->rc, allOK);
  const auto& ls = b->onlyFile().lineStates;
  std::string classes;
  for (std::size_t i = 0; i < ls.size(); ++i) classes += char('0' + ls[i].actualClass);
  // line:     1 2 3 4 5 6 7 8 9 10 11 12 13
  EXPECT_EQ(classes, "1233245541114");
}

// Times, sessions and totals add up through the levels too.
TEST(SummaryTree, DirectoriesAndFilesAreGroupedAndNativeOrderIsTheRecordOrder) {
  auto b = build("record z/b.c first=100 last=200 sessions=2\nfunction f line=1\nblock 1\n"
                 "record a/c.c first=120 last=130\nfunction f line=1 calls=1\nblock 1 hits=1\nrecord z/a.c first=50 last=150\n"
                 "function f line=1\nblock 1\nrecord top.c first=300 last=400\n",
                 {}, 2);
  ASSERT_EQ(b->rc, allOK);
  SumRoot& r = *b->root;
  EXPECT_EQ(nums(r.dirs, r.files, r.firstTime, r.lastTime, r.funcs, r.unusedFuncs, r.counts.lines, r.counts.unusedLines,
                 r.dirOrder[0]->firstTime, r.dirOrder[0]->lastTime, r.dirOrder[0]->fileOrder[0]->sessions),
            "3 4 50 400 3 2 3 2 50 200 2");
  // Array order is by name; native order by the first record of each directory.
  EXPECT_STREQ(r.dirRecords[0].name, "**no_directory_provided**/");
  std::vector<std::string> dirs;
  for (const SumDir* d : r.dirOrder) dirs.push_back(d->name);
  EXPECT_EQ(dirs, (std::vector<std::string>{"z/", "a/", "**no_directory_provided**/"}));
  EXPECT_EQ(fileNames(*r.dirOrder[0]), (std::vector<std::string>{"b.c", "a.c"}));
  EXPECT_EQ(findSumFile(r, "z/a.c"), &r.dirOrder[0]->fileRecords[0]);
  EXPECT_EQ(findSumFile(r, "top.c"), nullptr);
  EXPECT_NE(findSumFile(r, "**no_directory_provided**/top.c"), nullptr);
  EXPECT_EQ(findSumFile(r, "z/"), nullptr);
}

// Functions and blocks at the highest line numbers load, are counted without storing the
// gap, and reach the report.
TEST(SummaryTree, LinesFarAboveTheRestCostNothingForTheGap) {
  const std::string top = std::to_string(0x0FFFFFF0);
  for (const auto& [text, record] : std::vector<std::pair<std::string, std::string>>{
           {"function f line=0x0FFFFFF0 calls=1\nblock 0x0FFFFFF0 hits=3\n", "\nli\t" + top + "\t3\n"},
           {"function f line=1 calls=1\nblock 2 hits=1\nblock 0x0FFFFFFF\n", "\nli\t2\t1\n"},
           {"function f line=50000000\n", "\nfu\tf\t"},
           {"function f line=0x0FFFFFFF\n", "\nfu\tf\t"}}) {
    auto b = build("record s/a.c\n" + text, adjustments("s/a.c", {{adjRangeDead, 3, 40000000}}));
    ASSERT_EQ(b->rc, allOK) << text;
    const SumFile& f = b->onlyFile();
    EXPECT_GE(f.lineCount, 50000000u) << text;
    EXPECT_LT(f.lineStates.segments(), 8u) << text;
    // The far line is there with its state.
    const LineState& last = f.lineStates[f.lineCount - 1];
    EXPECT_TRUE(last.flags & (LineHasCode | LineFuncStart | LineFuncEnd)) << text;
    EXPECT_EQ(f.lineStates[30000000].flags & adjAnyMask, adjRangeDead & adjAnyMask) << text;
    const std::string report = exportText(*b->root);
    EXPECT_NE(report.find("\nfi\ta.c\t"), std::string::npos) << text;
    EXPECT_NE(report.find(record), std::string::npos) << text;
  }
}

TEST(SummaryTree, BadMapsGiveCorruptDataAndNoTree) {
  for (const char* text :
       {"record a.c\nblock 3\n",                              // a block outside a function
        "record a.c\nfunction f line=1\nblock 2\nentry 2 0\n",  // a file entry among blocks
        "record a.c\nfunction f line=1\nblockline 2\n"}) {     // blocks start with a line
    auto b = build(text);
    EXPECT_EQ(b->rc, corruptKgvFile) << text;
    EXPECT_EQ(b->root, nullptr);
  }
}

// Blocks out of line order are sorted into the data once, a block's further lines staying
// after it, so that a second build finds the map as the first one left it.
TEST(SummaryTree, BlocksOutOfOrderAreSortedOnceInTheData) {
  struct Case {
    const char* blocks;
    const char* sorted;
  } cases[] = {
      {"block 5 hits=5\nblockline 3\nblock 4 hits=0\n", "F:s.c:1 fn:f:1 fl:1:0 b:4:0 bl:3:0 b:5:5 "},
      {"block 5 hits=5\nblock 3 hits=3\nblockline 4\nblock 3 hits=7\n", "F:s.c:1 fn:f:1 fl:1:0 b:3:3 b:3:7 bl:4:0 b:5:5 "},
      // A block line below every block stays behind the first block in the map, but counts
      // as the line before it that the sorted order makes it: unused.
      {"block 10 hits=5\nblockline 9\n", "F:s.c:1 fn:f:1 fl:1:0 b:10:5 bl:9:0 "},
  };
  for (const Case& c : cases) {
    auto b = build(std::string("record s.c\nfunction f line=1 calls=1\n") + c.blocks);
    ASSERT_EQ(b->rc, allOK);
    const ObjRecord& rec = *b->data->records[0];
    EXPECT_EQ(describeMap(rec), c.sorted);
    std::unique_ptr<SumRoot> again;
    ASSERT_EQ(buildSummary(*b->data, 1, hitsMax, {}, gMessages, again), allOK);
    EXPECT_EQ(describeMap(rec), c.sorted);
    EXPECT_EQ(recomputeSummary(*again, hitsMax, {}, gMessages), allOK);
  }
  auto b = build(std::string("record s.c\nfunction f line=1 calls=1\n") + cases[1].blocks);
  const SumFile& f = b->onlyFile();
  // Two blocks on line 3 give the larger count; the function spans lines 3 to 5.
  EXPECT_EQ(nums(f.lineStates[2].count, f.functions[0].firstLine, f.functions[0].lastLine), "7 3 5");
  b = build(std::string("record s.c\nfunction f line=1 calls=1\n") + cases[2].blocks);
  const SumFunc& fn = b->onlyFile().functions[0];
  EXPECT_EQ(std::tie(fn.firstLine, fn.lastLine, fn.counts.lines, fn.counts.unusedLines),
            std::make_tuple(9u, 10u, 2u, 1u));
  EXPECT_EQ(b->onlyFile().lineStates[8].count, 0u);
  EXPECT_EQ(b->onlyFile().lineStates[9].count, 5u);
}

// Files whose counts make the orders interesting: "empty.c" has no lines at all; the ratio
// orders put it first where they count used lines and last where they count unused ones.
TEST(SummarySort, EveryOrderSortsTheFilesByItsCountsAndEqualCountsByName) {
  auto b = build("record d/half.c\nfunction f line=1 calls=1\nblock 2 hits=1\nblock 3 hits=0\n"
                 "record d/empty.c\nfunction g calls=1\n"
                 "record d/full.c\nfunction h line=1 calls=1\nblock 2 hits=1\nblock 3 hits=1\nblock 4 hits=1\n"
                 "record d/none.c\nfunction k line=1 calls=0\nblock 2 hits=0\n");
  ASSERT_EQ(b->rc, allOK);
  const std::string usedFirst = "empty.c full.c half.c none.c", unusedFirst = "none.c half.c full.c empty.c";
  const std::pair<std::uint32_t, std::string> orders[] = {
      {1, "empty.c full.c half.c none.c"}, {2, "half.c empty.c full.c none.c"},
      {3, "full.c half.c none.c empty.c"}, {4, "full.c half.c empty.c none.c"},
      {6, "half.c none.c empty.c full.c"},  // half and none have one unused line each
      {16, "half.c none.c empty.c full.c"}, {5, usedFirst}, {10, usedFirst}, {15, usedFirst},
      {7, unusedFirst}, {12, unusedFirst}, {17, unusedFirst}};
  for (const auto& [id, files] : orders) {
    std::uint32_t parsed = 0;
    ASSERT_EQ(sort_order_by_name(sort_order_name(id), parsed), allOK);
    ASSERT_EQ(sortSummary(*b->root, parsed), allOK);
    std::string got;
    for (const std::string& n : fileNames(*b->root->dirOrder[0])) got += (got.empty() ? "" : " ") + n;
    EXPECT_EQ(got, files) << sort_order_name(id);
  }
  // The branch orders, on files with outcomes (blocks after a line's first on that line):
  // "two.c" 2 of 4 taken, "one.c" 1 of 2, "all.c" 3 of 3, "zero.c" 0 of 2, "no.c" none at all.
  auto br = build("record d/two.c branches=1\nfunction f line=1 calls=1\n"
                  "block 2 hits=1\nblock 2 hits=1\nblock 2 hits=0\nblock 3 hits=1\nblock 3 hits=1\nblock 3 hits=0\n"
                  "record d/one.c branches=1\nfunction f line=1 calls=1\nblock 2 hits=1\nblock 2 hits=4\nblock 2 hits=0\n"
                  "record d/all.c branches=1\nfunction f line=1 calls=1\n"
                  "block 2 hits=1\nblock 2 hits=1\nblock 2 hits=2\nblock 2 hits=3\n"
                  "record d/zero.c branches=1\nfunction f line=1 calls=0\nblock 2 hits=0\nblock 2 hits=0\nblock 2 hits=0\n"
                  "record d/no.c branches=1\nfunction f line=1 calls=1\nblock 2 hits=1\nblock 3 hits=0\n");
  ASSERT_EQ(br->rc, allOK);
  const std::pair<const char*, std::string> branchOrders[] = {
      {"br_untaken", "two.c zero.c one.c all.c no.c"},   // 2 2 1 0 0
      {"br_untaken%", "zero.c one.c two.c all.c no.c"},  // 100% 50% 50% 0%, none last
      {"br_taken", "all.c two.c one.c no.c zero.c"},     // 3 2 1 0 0
      {"br_taken%", "no.c all.c one.c two.c zero.c"},    // none first, 100% 50% 50% 0%
      {"branches", "two.c all.c one.c zero.c no.c"}};    // 4 3 2 2 0
  std::uint32_t expectedId = 18;
  for (const auto& [name, files] : branchOrders) {
    std::uint32_t parsed = 0;
    ASSERT_EQ(sort_order_by_name(name, parsed), allOK);
    EXPECT_EQ(parsed, expectedId++);
    ASSERT_EQ(sortSummary(*br->root, parsed), allOK);
    EXPECT_EQ(br->root->sortOrder, parsed);
    std::string got;
    for (const std::string& n : fileNames(*br->root->dirOrder[0])) got += (got.empty() ? "" : " ") + n;
    EXPECT_EQ(got, files) << name;
  }
  // A name that is none gives the default order.
  for (const char* wrong : {"Alpha", "", "br_untaken%%", "branch", static_cast<const char*>(nullptr)}) {
    std::uint32_t id = 0;
    EXPECT_EQ(sort_order_by_name(wrong, id), invalidSortingOrder);
    EXPECT_EQ(id, kDefaultSortOrder);
  }
}

TEST(SummarySort, FunctionsOfEqualCountsGoByTheirNamesBytesWhateverTheirLengths) {
  // Names alike in their first eight bytes and beyond, shorter and longer, a byte above 127,
  // and two of one name; every function has the same counts. Then all of them with a long
  // part in common in front.
  const std::vector<std::string> plain = {"abcdefghij", "abcdefgh", "zz", "abcdefgi", "abcdefghi", "a",
                                          "abcdefg", "\xc3\xa9t\xc3\xa9", "abcdefgh2", "ABCDEFGH", "abcdefghij", "abcdefgh10"};
  for (const std::string& shared : {std::string(), std::string("mylib::detail::"), std::string("abcdefg")}) {
    std::vector<std::string> names;
    for (const std::string& n : plain) names.push_back(shared + n);
    std::string text = "record t.c\n";
    for (std::size_t k = 0; k < names.size(); ++k)
      text += "function " + names[k] + " line=" + std::to_string(10 * k + 1) + " calls=1\nblock " +
              std::to_string(10 * k + 2) + " hits=0\n";
    auto b = build(text);
    ASSERT_EQ(b->rc, allOK);
    const SumFile& f = b->onlyFile();
    ASSERT_EQ(f.functions.size(), names.size());
    // By bytes (as unsigned), then by place in the map.
    std::vector<std::size_t> byName(names.size());
    for (std::size_t k = 0; k < byName.size(); ++k) byName[k] = k;
    std::stable_sort(byName.begin(), byName.end(), [&](std::size_t x, std::size_t y) { return names[x] < names[y]; });
    for (std::uint32_t id = 1; id <= kSortOrderCount; ++id) {
      ASSERT_EQ(sortSummary(*b->root, id), allOK);
      EXPECT_EQ(b->root->sortOrder, id);
      for (std::size_t k = 0; k < names.size(); ++k) {
        const std::size_t expected = id == 2 ? k : byName[k];  // native order first
        EXPECT_EQ(f.funcOrder[k], &f.functions[expected]) << sort_order_name(id) << " place " << k << " " << shared;
      }
    }
  }
}

// Functions are sorted on keys of their own; files by their records. Forty functions of
// random blocks, lines and hits in one file (every tenth with hundreds of blocks, so that
// the counts of a file span few values in some orders and many in others), and each of
// them alone in a file of its name: in every order the functions come as those files do.
TEST(SummarySort, FunctionsSortAsFilesOfTheSameCountsAndNames) {
  std::mt19937 rng(4242);
  std::uniform_int_distribution<int> pick(0, 99);
  // Marked records: blocks on one line are branch outcomes, for the branch orders.
  std::string big = "record all/big.c branches=1\n", single;
  for (int k = 0; k < 40; ++k) {
    const std::string name = "n" + std::to_string(k % 7) + std::to_string(k);
    std::string entries = "function " + name + " line=1 calls=" + std::to_string(pick(rng) % 3) + "\n";
    int line = 2;
    for (int b = k % 10 == 3 ? 300 + pick(rng) * 3 : pick(rng) % 6; b > 0; --b) {
      if (pick(rng) < 60) ++line;  // else one more block on the same line
      entries += "block " + std::to_string(line) + " hits=" + std::to_string(pick(rng) < 50 ? 0 : 1 + pick(rng) % 4) + "\n";
    }
    big += entries;
    single += "record each/" + name + " branches=1\n" + entries;
  }
  auto b = build(big + single);
  ASSERT_EQ(b->rc, allOK);
  const SumDir* all = nullptr;
  const SumDir* each = nullptr;
  for (const SumDir& d : b->root->dirRecords) (std::string(d.name) == "all/" ? all : each) = &d;
  ASSERT_TRUE(all && each);
  const SumFile& file = all->fileRecords.at(0);
  EXPECT_GT(file.counts.branches, file.counts.branchesTaken);
  EXPECT_GT(file.counts.branchesTaken, 0u);
  for (std::uint32_t id = 1; id <= kSortOrderCount; ++id) {
    ASSERT_EQ(sortSummary(*b->root, id), allOK);
    std::vector<std::string> functions;
    for (const SumFunc* fn : file.funcOrder) functions.push_back(fn->name);
    EXPECT_EQ(functions, fileNames(*each)) << sort_order_name(id);
  }
}

TEST(SummaryViewState, ARebuildKeepsTheStateOfRowsThatStillExist) {
  auto old = build("record a/x.c\nfunction f line=1\nblock 1\nfunction g line=3\nblock 3\n"
                   "record b/y.c\nfunction h line=1\nblock 1\n");
  ASSERT_EQ(old->rc, allOK);
  SumRoot& o = *old->root;
  setViewState(o, 0);
  o.viewState = 1;
  o.dirRecords[0].viewState = 1;                              // a/ expanded
  o.dirRecords[0].fileRecords[0].viewState = 1;               // x.c expanded
  o.dirRecords[0].fileRecords[0].functions[1].viewState = 5;  // g
  auto fresh = build("record c/new.c\nfunction n line=1\nblock 1\n"
                     "record a/x.c\nfunction g line=3\nblock 3\nfunction z line=7\nblock 7\n"
                     "record b/y.c\nfunction h line=1\nblock 1\n",
                     {}, 3);
  ASSERT_EQ(fresh->rc, allOK);
  SumRoot& n = *fresh->root;
  setViewState(n, 9);
  carryViewState(&n, &o, 0);
  SumFile* x = findSumFile(n, "a/x.c");
  SumFile* created = findSumFile(n, "c/new.c");
  ASSERT_TRUE(x && created);
  // The root, a/ and x.c stay open, g keeps its state, z is new; a new directory gets the
  // default and its rows keep what they had.
  EXPECT_EQ(nums(n.viewState, x->dir->viewState, x->viewState, x->functions[0].viewState, x->functions[1].viewState,
                 created->dir->viewState, created->viewState),
            "1 1 1 5 0 0 9");
  carryViewState(&n, nullptr, 4);
  EXPECT_EQ(created->functions[0].viewState, 4u);
  carryViewState(nullptr, &o, 4);  // nothing to do
}

namespace {

// A record with a random map whose functions mostly follow each other in line order; some
// step back into the lines before, share a line with the one before, have no line entry, no
// entries at all, or blocks out of order. Damaged, it also holds entries of any tag, names
// and lines anywhere a map can point, and may lack its file entry.
std::unique_ptr<ObjRecord> randomRecord(std::mt19937& rng, const std::string& file, bool damaged) {
  auto r = std::make_unique<ObjRecord>();
  const std::string names = file + '\0' + "fn" + '\0';
  r->strings.assign(names.begin(), names.end());
  const auto fnName = static_cast<std::uint32_t>(file.size() + 1);
  std::uniform_int_distribution<int> pick(0, 99);
  std::uniform_int_distribution<std::uint32_t> any(0, 0x0FFFFFFF);
  auto wild = [&] { return damaged && pick(rng) < 3; };
  auto add = [&](std::uint32_t tag, std::uint32_t value) {
    r->map.push_back(makeMapEntry(tag, value));
    r->counts.push_back(static_cast<std::uint16_t>(pick(rng) < 40 ? 0 : pick(rng) < 90 ? pick(rng) : any(rng)));
  };
  if (!wild()) add(TagFile, 0);
  std::uint32_t line = 1 + pick(rng) % 3;
  for (int f = 1 + pick(rng) % 6; f > 0; --f) {
    add(TagFunction, wild() ? any(rng) : fnName);
    const int kind = pick(rng);
    if (kind < 4) continue;  // no entries
    if (kind < 8) {          // blocks without a function line
      add(TagBlock, line);
      line += 2;
      continue;
    }
    if (kind < 16) line = line > 6 ? line - 6 : 1;  // back into the lines before
    if (kind < 20 && line > 1) --line;              // onto the last line of the one before
    add(TagFuncLine, wild() ? any(rng) : line);
    for (int b = pick(rng) % 7, first = 1; b > 0; --b) {
      const int p = pick(rng);
      if (wild()) {
        add(std::uint32_t(pick(rng) % 16), any(rng));  // anything at all
      } else if (p < 5) {
        add(TagEmpty, 0);
      } else {
        if (!first && p < 35) {
          // another block or a block's further line on the same line
        } else if (p < 38 && line > 2) {
          line -= 2;  // out of order
        } else {
          line += 1 + static_cast<std::uint32_t>(p % 3);
        }
        add(first || p < 70 ? TagBlock : TagBlockLine, wild() ? any(rng) : line);
        first = 0;
      }
    }
    line += 1 + static_cast<std::uint32_t>(pick(rng) % 3);
  }
  r->objHeader.mapCount = static_cast<std::uint32_t>(r->map.size());
  return r;
}

// Every row's counts, one row a line in the tree's order (functions by their map place).
std::string figures(const SumRoot& r) {
  std::string s;
  auto row = [&s](const std::string& name, const SumCounts& c) {
    s += name;
    for (std::uint32_t v : {c.lines, c.unusedLines, c.blocks, c.unusedBlocks, c.deadLines, c.testedLines,
                            c.inspectedLines, c.adjLines, c.adjUnusedLines, c.branches, c.branchesTaken})
      s += " " + std::to_string(v);
    s += "\n";
  };
  row("total " + std::to_string(r.funcs) + " " + std::to_string(r.unusedFuncs), r.counts);
  for (const SumDir* d : r.dirOrder) {
    row(d->name, d->counts);
    for (const SumFile* f : d->fileOrder) {
      row(std::string(f->name) + " " + std::to_string(f->lineCount), f->counts);
      for (const SumFunc* fn : f->funcOrder) row(std::to_string(fn->nativeIndex), fn->counts);
    }
  }
  return s;
}

// A file's line states as text: flags, hits and both classes of each line.
std::string statesText(const std::vector<LineState>& lines) {
  std::string s;
  for (const LineState& l : lines)
    s += std::to_string(l.flags) + ":" + std::to_string(l.count) + ":" + std::to_string(l.actualClass) +
         std::to_string(l.adjustedClass) + " ";
  return s;
}

}  // namespace

// Every way of counting and reporting a map agrees with every other: in segments or line by
// line, on one thread or several, line states kept or made on request, a report's lines
// taken from the line states or (where a file's functions lie apart) straight from each
// function's entries. Damaged maps give corrupt data or a tree, never a crash.
TEST(SummaryTree, EveryWayOfCountingAndReportingARandomMapAgrees) {
  std::mt19937 rng(12345);
  // The report of a tree without line states makes them with the user's adjustments.
  AdjustmentList saved = std::move(adjustmentList());
  adjustmentList() = adjustments("d1/f1.c", {{adjRangeDead, 3, 20}});
  const AdjustmentList& adj = adjustmentList();
  int trees = 0, corrupt = 0, apart = 0, notApart = 0;
  for (int round = 0; round < 800; ++round) {
    // Damaged maps in every other round, several records of a file in those.
    const bool damaged = round % 2;
    KgvData data;
    for (int k = 0; k < 4; ++k) {
      data.records.push_back(randomRecord(rng, "d" + std::to_string(k % 3) + "/f" + std::to_string(damaged ? (round + k) % 5 : k) + ".c", damaged));
      setBranchOutcomes(data.records.back()->objHeader, (round + k) % 2);
    }
    const std::uint32_t order = 1 + round % 17, policy = 1 + round / 2 % 4;
    std::unique_ptr<SumRoot> root;
    ErrorCode rc = buildSummary(data, order, policy, adj, gMessages, root);
    if (rc != allOK) {
      ++corrupt;
      ASSERT_TRUE(damaged);
      ASSERT_EQ(rc, corruptKgvFile);
      ASSERT_EQ(root, nullptr);
      continue;
    }
    ++trees;
    for (const SumDir& d : root->dirRecords)
      for (const SumFile& f : d.fileRecords) {
        ASSERT_EQ(f.lineStates.size(), f.lineCount);
        for (const SumFunc& fn : f.functions) ASSERT_LE(fn.lastLine, f.lineCount);
        // Segments classify as the same lines one by one would.
        if (f.lineStates.size() > (1u << 20)) continue;
        const std::vector<LineState> segmented = f.lineStates.dense(f.lineStates.size());
        std::vector<LineState> lineByLine = segmented;
        for (LineState& s : lineByLine) s.actualClass = s.adjustedClass = 0;
        classifyLines(lineByLine);
        ASSERT_EQ(statesText(segmented), statesText(lineByLine)) << f.name;
        // The outcomes by line add up to the file's.
        std::uint32_t outcomes = 0, taken = 0;
        for (const LineBranches& l : lineBranches(f)) outcomes += l.total, taken += l.taken;
        ASSERT_EQ(outcomes, f.counts.branches) << f.name;
        ASSERT_EQ(taken, f.counts.branchesTaken) << f.name;
      }
    // Counted on several threads, every row has the same figures.
    setSummaryThreadThreshold(0);
    std::unique_ptr<SumRoot> threaded;
    ErrorCode threadedRc = buildSummary(data, order, policy, adj, gMessages, threaded);
    setSummaryThreadThreshold(std::size_t(4) << 20);
    ASSERT_EQ(threadedRc, allOK);
    ASSERT_EQ(figures(*root), figures(*threaded));
    ASSERT_EQ(recomputeSummary(*threaded, hitsMin, AdjustmentList{}, gMessages), allOK);
    // Without line states: a file's states made on request are those the full build keeps,
    // and a recount makes none.
    std::unique_ptr<SumRoot> lazy;
    ASSERT_EQ(buildSummary(data, order, policy, adj, gMessages, lazy, false), allOK);
    LazyLineStates onRequest(adj, policy, gMessages);
    for (std::size_t d = 0; d < root->dirRecords.size(); ++d)
      for (std::size_t k = 0; k < root->dirRecords[d].fileRecords.size(); ++k) {
        const SumFile& kept = root->dirRecords[d].fileRecords[k];
        const SumFile& made = lazy->dirRecords[d].fileRecords[k];
        ++(made.functionsApart ? apart : notApart);
        if (kept.lineStates.size() > (1u << 20)) continue;
        ASSERT_EQ(statesText(kept.lineStates.dense(kept.lineCount)), statesText(onRequest.of(made).dense(kept.lineCount)))
            << kept.name;
      }
    // The report is the same text formatted on several threads, and written from line
    // states made file by file or from the functions' entries.
    const std::string serial = exportText(*root);
    setSummaryThreadThreshold(0);
    const std::string parallel = exportText(*root);
    setSummaryThreadThreshold(std::size_t(4) << 20);
    ASSERT_EQ(serial, parallel);
    ASSERT_EQ(serial, exportText(*lazy)) << "round " << round;
    ASSERT_EQ(recomputeSummary(*lazy, policy, adj, gMessages), allOK);
    for (const SumDir& d : lazy->dirRecords)
      for (const SumFile& f : d.fileRecords) ASSERT_TRUE(f.lineStates.empty());
  }
  adjustmentList() = std::move(saved);
  EXPECT_GT(trees, 450);
  EXPECT_GT(corrupt, 20);
  EXPECT_GT(apart, 400);
  EXPECT_GT(notApart, 400);
}

namespace {

std::shared_ptr<const ChangedLines> changesOf(std::initializer_list<std::pair<const char*, std::vector<std::uint32_t>>> files) {
  auto c = std::make_shared<ChangedLines>();
  for (const auto& [path, lines] : files) c->add(path, lines);
  c->label = "HEAD";
  return c;
}

std::string changedFigures(const SumCounts& c) {
  return std::to_string(c.changedLines) + " " + std::to_string(c.changedUnused) + " " + std::to_string(c.changedJustified);
}

// z.c: f (lines 2-5, 2 ran, 4 and 5 never) and g (11 run by one of its two blocks, 12 never);
// b.c untouched by the change; m.c with one changed line that ran.
const char kChangedData[] =
    "record src/z.c\nfunction f line=1 calls=1\nblock 2 hits=1\nblock 3 hits=0\nblock 4 hits=0\nblockline 5\n"
    "function g line=10 calls=0\nblock 11 hits=0\nblock 11 hits=2\nblock 12 hits=0\n"
    "record src/b.c\nfunction h line=1 calls=1\nblock 2 hits=0\n"
    "record src/m.c\nfunction k line=1 calls=1\nblock 2 hits=4\n";

}  // namespace

// A change's lines are counted where they have code, under the hits policy and the marks, for
// every level; a recount and a tree without line states agree; the three orders sort by them.
TEST(SummaryChanged, ChangedLinesAreCountedPerFunctionFileAndTotalUnderMarksAndPolicies) {
  // Line 1 has no code, 7 lies between the functions, 40 past the data; src/gone.c is no data.
  const auto changes = changesOf({{"src/z.c", {1, 2, 3, 5, 7, 11, 12, 40}}, {"src/m.c", {2}}, {"src/gone.c", {1}}});
  auto b = build(kChangedData);
  ASSERT_EQ(b->rc, allOK);
  ASSERT_EQ(buildSummary(*b->data, 1, hitsMax, {}, gMessages, b->root, true, changes), allOK);
  const SumDir& d = b->root->dirRecords.at(0);
  const SumFile& z = d.fileRecords.at(2);
  ASSERT_STREQ(z.name, "z.c");
  EXPECT_EQ(changedFigures(z.functions.at(0).counts), "3 2 0");  // 2 ran; 3 and 5 never
  EXPECT_EQ(changedFigures(z.functions.at(1).counts), "2 1 0");  // 11 ran by its second block
  EXPECT_EQ(changedFigures(z.counts), "5 3 0");
  EXPECT_EQ(changedFigures(d.fileRecords.at(0).counts), "0 0 0");  // b.c
  EXPECT_EQ(changedFigures(d.fileRecords.at(1).counts), "1 0 0");  // m.c
  EXPECT_EQ(changedFigures(b->root->counts), "6 3 0");
  EXPECT_EQ(changedFigures(d.counts), "6 3 0");
  // The line states flag the changed lines, with code or without, and no others.
  for (std::uint32_t line = 1; line <= z.lineStates.size(); ++line)
    EXPECT_EQ((z.lineStates.at(line - 1).flags & LineChanged) != 0, line == 1 || line == 2 || line == 3 ||
                                                                          line == 5 || line == 7 || line == 11 ||
                                                                          line == 12)
        << line;

  // Dead code on 3 and a tested range over 12: both justified, no longer gaps; a recount keeps the change.
  const AdjustmentList marks = adjustments("src/z.c", {{adjLineDead, 3, 3}, {adjRangeTested, 12, 14}});
  ASSERT_EQ(recomputeSummary(*b->root, hitsMax, marks, gMessages), allOK);
  EXPECT_EQ(changedFigures(z.functions.at(0).counts), "3 1 1");
  EXPECT_EQ(changedFigures(z.functions.at(1).counts), "2 0 1");
  EXPECT_EQ(changedFigures(b->root->counts), "6 1 2");
  // The smallest hits of line 11's blocks: it never ran.
  ASSERT_EQ(recomputeSummary(*b->root, hitsMin, marks, gMessages), allOK);
  EXPECT_EQ(changedFigures(z.functions.at(1).counts), "2 1 1");

  // Sorted by the changed lines, the gaps and their share (a file without changed lines last).
  ASSERT_EQ(recomputeSummary(*b->root, hitsMax, {}, gMessages), allOK);
  ASSERT_EQ(sortSummary(*b->root, 23), allOK);
  EXPECT_EQ(fileNames(d), (std::vector<std::string>{"z.c", "m.c", "b.c"}));
  ASSERT_EQ(sortSummary(*b->root, 24), allOK);
  EXPECT_EQ(fileNames(d), (std::vector<std::string>{"z.c", "b.c", "m.c"}));  // ties by name
  ASSERT_EQ(sortSummary(*b->root, 25), allOK);
  EXPECT_EQ(fileNames(d), (std::vector<std::string>{"z.c", "m.c", "b.c"}));

  // Without line states up front, those made on request flag the same lines; without the
  // change nothing is counted or flagged.
  auto lazy = build(kChangedData, {}, 1, hitsMax, false);
  ASSERT_EQ(buildSummary(*lazy->data, 1, hitsMax, {}, gMessages, lazy->root, false, changes), allOK);
  const SumFile& lz = lazy->root->dirRecords.at(0).fileRecords.at(2);
  EXPECT_EQ(changedFigures(lz.counts), "5 3 0");
  LazyLineStates states({}, hitsMax, gMessages);
  EXPECT_EQ(states.of(lz).at(2).flags & LineChanged, 0u);
  states.setChanges(changes.get());
  EXPECT_NE(states.of(lz).at(2).flags & LineChanged, 0u);
  EXPECT_EQ(states.of(lz).at(3).flags & LineChanged, 0u);
  EXPECT_EQ(changedFigures(build(kChangedData)->root->counts), "0 0 0");

  // A mark on a changed gap moves it to the justified lines and back; on another line only
  // the adjusted figures move.
  SumCounts c = z.counts;
  moveUnusedLine(c, 0, adjLineDead, true);
  EXPECT_EQ(changedFigures(c), "5 2 1");
  moveUnusedLine(c, adjLineDead, adjLineTested, true);
  EXPECT_EQ(changedFigures(c), "5 2 1");
  moveUnusedLine(c, adjLineTested, 0, true);
  EXPECT_EQ(changedFigures(c), "5 3 0");
  moveUnusedLine(c, 0, adjLineDead, false);
  EXPECT_EQ(changedFigures(c), "5 3 0");
}
