// Marker comments in source texts: what the scanner records and the warnings it gives, the
// comments the annotated source window writes and removes, and the stored adjustments a
// loaded text's markers replace.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/adjust/adjust_settings.h"
#include "engine/adjust/loaded_source_adjustments.h"
#include "engine/adjust/marker_comments.h"
#include "engine/adjust/marker_scanner.h"
#include "tests/common/test_support.h"

namespace {

// The marked lines of a set: "line:kinds", one-line markers in lower case (d, t, i), ranges
// in capitals; "" for no set at all.
std::string marks(const CvgAdjustSetPtr& set, std::uint32_t lines) {
  std::string s;
  // The loop condition also fails at once for a null set, so no line is visited then.
  for (std::uint32_t l = 1; set && l <= lines; ++l) {
    std::string kinds;
    // Letters go in this fixed order, one-line kinds before ranges, so a one-line inspected marker
    // inside a deadcode range reads "iD".
    for (auto [kind, letter] : {std::pair{adjLineDead, 'd'}, {adjLineTested, 't'}, {adjLineInspected, 'i'},
                                {adjRangeDead, 'D'}, {adjRangeTested, 'T'}, {adjRangeInspected, 'I'}})
      if (set->lineKinds(l) & kind) kinds += letter;
    // Unmarked lines are left out, and marked ones are joined by single spaces.
    if (!kinds.empty()) s += (s.empty() ? "" : " ") + std::to_string(l) + ":" + kinds;
  }
  // A set that exists but marks no line gives an empty string, which differs from the "(no set)"
  // text for a null set.
  return set ? s : "(no set)";
}

// The expected warning for a begin met while a range of the given open kind, begun at line from,
// is still open; the continuation line is indented five spaces.
std::string overlap(int line, const char* kind, const char* open, int from) {
  return "Warning: line " + std::to_string(line) + ": 'kestrel: begin " + kind + "' overlaps\n     with 'kestrel: begin " +
         open + "' from line " + std::to_string(from);
}

// The expected warning for a range begun at line from that is never ended; line is both the
// reported line and the line taken as its end.
std::string unterminated(int line, const char* kind, int from) {
  return "Warning: line " + std::to_string(line) + ": 'kestrel: begin " + kind + "' at line " + std::to_string(from) +
         "\n     has no matching 'kestrel: end' -- treating line " + std::to_string(line) + " as the end";
}

TEST(MarkerScanner, EachTextGivesItsMarkedLinesAndWarnings) {
  // The situation text is printed with any failing expectation so the failing case can be told
  // apart; in the three-unterminated case the expected closing order is deadcode, inspected,
  // tested, not the order of their begins.
  struct Case {
    const char* situation;
    std::vector<std::string> text;
    std::vector<std::string> warnings;
    std::string marks;
  } cases[] = {
      {"markers without a blank or with tabs count, look-alikes do not",
       {"int a; // kestrel:deadcode", "x; /* kestrel:\tbegin\ttested */", "y; // Kestrel: deadcode",
        "z; // kestrel: dead code", "w; // kestrel: deadcode-because-legacy", "// kestrel: end", "// kestrel:",
        "// kestrel: begin nothing"},
       {},
       "1:d 2:T 3:T 4:T 5:dT 6:T"},
      {"a text without markers", {"int main() {", "", "  return 0; // kestrel", "}"}, {}, "(no set)"},
      {"two one-line markers on a line warn for the second and keep both",
       {"a", "b; // kestrel: tested kestrel: inspected kestrel: begin deadcode", "c; // kestrel: end"},
       {"Warning: line 2: 'kestrel: inspected' is on\n     the same line as another adjustment directive"},
       "2:tiD 3:D"},
      {"overlapping ranges warn and one end terminates both",
       {"code;", "code;", "/* kestrel: begin deadcode */", "code;", "/* kestrel: begin tested */", "code;", "code;",
        "code;", "/* kestrel: end */"},
       {overlap(5, "tested", "deadcode", 3),
        "Warning: line 9: 'kestrel: end' terminates \n         'kestrel: begin deadcode' from line 3\n"
        "     and 'kestrel: begin tested' from line 5"},
       "3:D 4:D 5:DT 6:DT 7:DT 8:DT 9:DT"},
      {"a begin of an open kind warns about itself and the first begin stays",
       {"// kestrel: begin inspected", "x", "// kestrel: begin inspected", "// kestrel: end"},
       {overlap(3, "inspected", "inspected", 1)},
       "1:I 2:I 3:I 4:I"},
      {"a begin on the line of an end warns about the range that line closed",
       {"// kestrel: begin deadcode", "// kestrel: end kestrel: begin tested", "y", "// kestrel: end"},
       {overlap(2, "tested", "deadcode", 1)},
       "1:D 2:DT 3:T 4:T"},
      {"an end with nothing open", {"x", "// kestrel: end"},
       {"Warning: line 2: 'kestrel: end' with no matching 'kestrel: begin'"}, "(no set)"},
      {"an unterminated range runs to the last line", {"x", "x", "x", "x", "x", "x", "// kestrel: begin tested"},
       {unterminated(7, "tested", 7)}, "7:T"},
      {"three unterminated ranges close in their order and are summed up",
       {"// kestrel: begin tested", "// kestrel: begin deadcode", "// kestrel: begin inspected", "", "x"},
       {overlap(2, "deadcode", "tested", 1), overlap(3, "inspected", "deadcode", 2), overlap(3, "inspected", "tested", 1),
        unterminated(5, "deadcode", 2), unterminated(5, "inspected", 3), unterminated(5, "tested", 1),
        "Warning: line 5: implicit 'kestrel: end' terminates \n         'kestrel: begin deadcode' from line 2,\n"
        "         'kestrel: begin inspected' from line 3,\n     and 'kestrel: begin tested' from line 1"},
       "1:T 2:DT 3:DTI 4:DTI 5:DTI"},
      {"inspected and tested closed together are both named",
       {"// kestrel: begin tested", "// kestrel: begin inspected", "// kestrel: end"},
       {overlap(2, "inspected", "tested", 1),
        "Warning: line 3: 'kestrel: end' terminates \n         'kestrel: begin inspected' from line 2\n"
        "     and 'kestrel: begin tested' from line 1"},
       "1:T 2:TI 3:TI"},
  };
  for (const Case& c : cases) {
    // Warnings and set are fresh for each case so that no case sees another case's output.
    std::vector<std::string> warnings;
    CvgAdjustSetPtr set;
    scanLines(c.text, warnings, set);
    EXPECT_EQ(warnings, c.warnings) << c.situation;
    // Marks are read only up to the text's own line count.
    EXPECT_EQ(marks(set, static_cast<std::uint32_t>(c.text.size())), c.marks) << c.situation;
  }
}

TEST(MarkerScanner, AFileIsScannedWholeWithEmptyAndVeryLongLinesAndNoFinalNewline) {
  kgtest::TempDir dir;
  std::string path = dir.file("a.c");
  // The text holds a plain line, an empty line, a CRLF line, a begin, a 100000-character line with
  // a marker at its end and a last line with no newline.
  kgtest::writeFile(path, "x\n\n\r\n// kestrel: begin deadcode\n" + std::string(100000, 'x') +
                              " kestrel: inspected\nint y; // kestrel: tested");
  FILE* f = fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::vector<std::string> warnings;
  CvgAdjustSetPtr set;
  // The scanner reads from a FILE* that the test opens and closes itself.
  markerScanner().scanFile(f, warnings, set);
  fclose(f);
  // Six lines are counted: the CRLF line counts as one line and the unterminated last line is
  // counted too.
  EXPECT_EQ(markerScanner().lineNumber(), 6u);
  EXPECT_EQ(warnings, std::vector<std::string>{unterminated(6, "deadcode", 4)});
  // The marker after the very long line is still found, and the last line's tested marker is read
  // even without a final newline.
  EXPECT_EQ(marks(set, 6), "4:D 5:iD 6:tD");
}


struct ProviderGuard {
  // Installs the settings provider for the guard's scope; the destructor resets it to nullptr so
  // later tests get the default settings.
  explicit ProviderGuard(AdjustSettingsProvider p) { setAdjustSettingsProvider(p); }
  ~ProviderGuard() { setAdjustSettingsProvider(nullptr); }
};

// What a rescan of the text finds, as marks() gives it.
std::string rescan(const std::vector<std::string>& lines) {
  std::vector<std::string> warnings;
  CvgAdjustSetPtr set;
  scanLines(lines, warnings, set);
  return marks(set, static_cast<std::uint32_t>(lines.size()));
}

TEST(MarkerComments, CommentTextsFollowTheFormatResourceTakenLiterally) {
  // With default settings each text is a blank followed by a C comment, and the range kind for
  // deadcode gives the same word as the one-line kind.
  EXPECT_EQ(adjustmentCommentText(adjRangeDead), " /* kestrel: deadcode */");
  EXPECT_EQ(adjustmentCommentText(adjLineTested), " /* kestrel: tested */");
  EXPECT_EQ(adjustmentCommentText(adjLineInspected), " /* kestrel: inspected */");
  {
    // This guard's scope ends before the next one is installed, so the two providers never
    // overlap.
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
  // The doubled percent sign becomes one, while the second %s, %n and %d are left as written.
  EXPECT_EQ(adjustmentCommentText(adjLineTested), "kestrel: tested %s %n %d 100%");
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
  EXPECT_EQ(rescan(lines), "2:D");

  // With both settings off, clearing neither deletes the window-style comment nor disables the
  // hand-written markers.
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

TEST(MarkerComments, AddingEditingAndClearingChangeTextAndSetAlike) {
  std::vector<std::string> lines = {"a;", "b;", "c;"};
  VectorTextLines text(lines);
  addMarker(text, adjLineDead, 1, 2);
  addMarker(text, adjLineTested, 2, 2);
  // The second comment is appended after the first, each with its own leading blank.
  EXPECT_EQ(lines[1], "b; /* kestrel: deadcode */ /* kestrel: tested */");
  // Comments in the window's own format are deleted outright, so every line gets its original text
  // back.
  clearMarkers(text, 1, 3);
  EXPECT_EQ(lines, (std::vector<std::string>{"a;", "b;", "c;"}));
  lines[1] = "b; /* kestrel: deadcode */";
  CvgAdjustSet set;
  set.addRange(adjLineDead, 2, 2);
  set.addRange(adjRangeTested, 1, 3);
  editAdjustmentLine(text, 2, adjLineInspected, set);
  EXPECT_EQ(lines[1], "b; /* kestrel: inspected */");
  EXPECT_EQ(set.lineKinds(2), adjLineInspected | adjRangeTested);
  // Kind 0 removes the one-line marker from both the text and the set.
  editAdjustmentLine(text, 2, 0, set);
  EXPECT_EQ(lines[1], "b;");
  EXPECT_EQ(set.lineKinds(2), adjRangeTested);
  // The text and the set agree: a rescan of the edited text finds the same one-line kinds.
  editAdjustmentLine(text, 3, adjLineTested, set);
  EXPECT_EQ(rescan(lines), "3:t");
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
  // The second load, stamped 20, left the entry as it was, so its time is still the first load's
  // 10.
  EXPECT_EQ(list.findEntry("/s/a.c")->loadTime(), 10u);
  // A text without markers drops the file's entry and reports its warnings.
  lines = {"a;", "// kestrel: end"};
  // A lone end gives one warning and no set, so the stored entry is dropped even though the time
  // matches the first load's.
  LoadedSourceAdjustments r = applyLoadedSourceMarkers("/s/a.c", text, list, 10);
  EXPECT_TRUE(r.listChanged);
  EXPECT_TRUE(list.empty());
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_EQ(adjustTotalsText(r.totals), "0 deadcode, 0 tested, 0 inspected");
  // Once the entry is gone, loading the same markerless text again has nothing to remove and
  // reports no change.
  EXPECT_FALSE(applyLoadedSourceMarkers("/s/a.c", text, list, 11).listChanged);
}

}  // namespace
