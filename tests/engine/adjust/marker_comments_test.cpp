// Marker comments the annotated source window writes and removes in a text, and the stored
// adjustments a loaded text's markers replace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/adjust/adjust_settings.h"
#include "engine/adjust/loaded_source_adjustments.h"
#include "engine/adjust/marker_comments.h"
#include "engine/adjust/marker_scanner.h"

namespace {

struct ProviderGuard {
  explicit ProviderGuard(AdjustSettingsProvider p) { setAdjustSettingsProvider(p); }
  ~ProviderGuard() { setAdjustSettingsProvider(nullptr); }
};

// The one-line kinds a rescan of the text finds on a line.
std::uint32_t rescanned(const std::vector<std::string>& lines, std::uint32_t line) {
  std::vector<std::string> warnings;
  CvgAdjustSetPtr set;
  scanLines(lines, warnings, set);
  return set ? set->lineKinds(line) : 0;
}

TEST(MarkerComments, CommentTextsFollowTheFormatResourceTakenLiterally) {
  EXPECT_EQ(adjustmentCommentText(adjRangeDead), " /* kestrel: deadcode */");
  EXPECT_EQ(adjustmentCommentText(adjLineTested), " /* kestrel: tested */");
  EXPECT_EQ(adjustmentCommentText(adjLineInspected), " /* kestrel: inspected */");
  {
    ProviderGuard g([] {
      AdjustSettings s;
      s.adjustmentCommentFormat = " # %s";
      return s;
    });
    EXPECT_EQ(adjustmentCommentText(adjLineTested), " # kestrel: tested");
  }
  // Only the first "%s" is filled in; nothing else in the user's format is a directive.
  ProviderGuard g([] {
    AdjustSettings s;
    s.adjustmentCommentFormat = "%s %s %n %d 100%%";
    return s;
  });
  EXPECT_EQ(adjustmentCommentText(adjLineTested), "kestrel: tested %s %n %d 100%");
}

TEST(MarkerComments, AddingThenClearingLeavesTheOriginalLines) {
  std::vector<std::string> lines = {"int a;", "int b;", "int c;"};
  VectorTextLines text(lines);
  addMarker(text, adjLineDead, 1, 2);
  addMarker(text, adjLineTested, 2, 2);
  EXPECT_EQ(lines[1], "int b; /* kestrel: deadcode */ /* kestrel: tested */");
  clearMarkers(text, 1, 3);
  EXPECT_EQ(lines, (std::vector<std::string>{"int a;", "int b;", "int c;"}));
}

// Markers the user wrote are not the window's to delete: one-line ones are disabled, ranges
// stay; both steps can be switched off.
TEST(MarkerComments, ClearingDisablesHandWrittenOneLineMarkersAndKeepsRanges) {
  const std::vector<std::string> original = {
      "x; // kestrel: deadcode and kestrel: tested",
      "/* kestrel: begin deadcode */ /* kestrel: end */",
      "y; // kestrel: NOT inspected; kestrel:",
      "z; // kestrel:tested",
  };
  std::vector<std::string> lines = original;
  VectorTextLines text(lines);
  clearMarkers(text, 1, 4);
  EXPECT_EQ(lines, (std::vector<std::string>{"x; // kestrel: NOT deadcode and kestrel: NOT tested", original[1],
                                             original[2], "z; // kestrel: NOTtested"}));
  // Rescanning finds none of the one-line markers any more, but the range is still there.
  EXPECT_EQ(rescanned(lines, 1), 0u);
  EXPECT_EQ(rescanned(lines, 2), adjRangeDead);
  EXPECT_EQ(rescanned(lines, 4), 0u);

  ProviderGuard g([] {
    AdjustSettings s;
    s.deleteGUIAdjustments = false;
    s.invalidateUserAdjustments = false;
    return s;
  });
  std::vector<std::string> kept = {"a; /* kestrel: deadcode */", original[0]};
  VectorTextLines keptText(kept);
  clearMarkers(keptText, 1, 2);
  EXPECT_EQ(kept, (std::vector<std::string>{"a; /* kestrel: deadcode */", original[0]}));
}

TEST(MarkerComments, EditingALineReplacesItsMarkerInTextAndSet) {
  std::vector<std::string> lines = {"a;", "b; /* kestrel: deadcode */", "c;"};
  VectorTextLines text(lines);
  CvgAdjustSet set;
  set.addRange(adjLineDead, 2, 2);
  set.addRange(adjRangeTested, 1, 3);
  editAdjustmentLine(text, 2, adjLineInspected, set);
  EXPECT_EQ(lines[1], "b; /* kestrel: inspected */");
  EXPECT_EQ(set.lineKinds(2), adjLineInspected | adjRangeTested);
  editAdjustmentLine(text, 2, 0, set);
  EXPECT_EQ(lines[1], "b;");
  EXPECT_EQ(set.lineKinds(2), adjRangeTested);
  // The text and the set agree: a rescan of the edited text finds the same one-line kinds.
  editAdjustmentLine(text, 3, adjLineTested, set);
  EXPECT_EQ(rescanned(lines, 3), adjLineTested);
}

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
  EXPECT_EQ(list.findEntry("/s/a.c")->loadTime(), 10u);
}

TEST(LoadedSource, ATextWithoutMarkersDropsTheFilesEntryAndReportsWarnings) {
  AdjustmentList list;
  auto set = std::make_unique<CvgAdjustSet>();
  set->addRange(adjLineDead, 1, 1);
  list.storeSet(std::move(set), "/s/a.c", 5);
  std::vector<std::string> lines = {"a;", "// kestrel: end"};
  VectorTextLines text(lines);
  LoadedSourceAdjustments r = applyLoadedSourceMarkers("/s/a.c", text, list, 10);
  EXPECT_TRUE(r.listChanged);
  EXPECT_TRUE(list.empty());
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(adjustTotalsText(r.totals), "0 deadcode, 0 tested, 0 inspected");
  EXPECT_FALSE(applyLoadedSourceMarkers("/s/a.c", text, list, 11).listChanged);
}

}  // namespace
