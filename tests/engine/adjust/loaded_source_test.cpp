// Loading a source file in the annotated source window updates the stored adjustments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/adjust/loaded_source_adjustments.h"

namespace {

// Each load is stamped with the number passed last, so the stored entry's load time shows which
// load last wrote the set.
TEST(LoadedSource, MarkersInTheTextReplaceTheStoredSetOnlyWhenTheyDiffer) {
  AdjustmentList list;
  std::vector<std::string> lines = {"a; /* kestrel: deadcode */", "/* kestrel: begin tested */",
                                    "b;", "/* kestrel: end */", "c; // kestrel: tested"};
  VectorTextLines text(lines);
  LoadedSourceAdjustments first = applyLoadedSourceMarkers("/s/a.c", text, list, 10);
  EXPECT_TRUE(first.listChanged);
  EXPECT_TRUE(first.warnings.empty());
  EXPECT_EQ(adjustTotalsText(first.totals), "1 deadcode, 4 tested, 0 inspected");
  // Loading the same text again changes nothing, so nothing needs writing.
  LoadedSourceAdjustments again = applyLoadedSourceMarkers("/s/a.c", text, list, 20);
  EXPECT_FALSE(again.listChanged);
  // The second load, stamped 20, left the entry as it was, so it keeps the first load's time of
  // 10.
  EXPECT_EQ(list.findEntry("/s/a.c")->loadTime(), 10u);
}

TEST(LoadedSource, ATextWithoutMarkersDropsTheFilesEntryAndReportsWarnings) {
  AdjustmentList list;
  auto set = std::make_unique<CvgAdjustSet>();
  set->addRange(adjLineDead, 1, 1);
  list.storeSet(std::move(set), "/s/a.c", 5);
  std::vector<std::string> lines = {"a;", "// kestrel: end"};
  VectorTextLines text(lines);
  // The only marker is an end with nothing open, which gives one warning and no set, so the old
  // entry for the file is removed.
  LoadedSourceAdjustments r = applyLoadedSourceMarkers("/s/a.c", text, list, 10);
  EXPECT_TRUE(r.listChanged);
  EXPECT_TRUE(list.empty());
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(adjustTotalsText(r.totals), "0 deadcode, 0 tested, 0 inspected");
  // With the entry already gone, a second load of the same text has nothing to remove and reports
  // no change.
  EXPECT_FALSE(applyLoadedSourceMarkers("/s/a.c", text, list, 11).listChanged);
}

}  // namespace
