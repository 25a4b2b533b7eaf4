// Moving about a source by its unused lines and its text, without a window.
#include <gtest/gtest.h>

#include "engine/coverage/cvg_adjust.h"
#include "engine/views/kg_navigation.h"

namespace {

// Lines written as letters: 'n' unused code, 'u' used code, '.' no code, 'd' unused dead code,
// 't' unused tested code; a '[' before a letter starts a function there, a ']' after it ends one.
std::vector<LineState> lines(const std::string& picture) {
  std::vector<LineState> out;
  for (std::size_t i = 0; i < picture.size(); ++i) {
    const char c = picture[i];
    if (c == '[') continue;
    if (c == ']') {
      out.back().flags |= LineFuncEnd;
      continue;
    }
    LineState s;
    if (i > 0 && picture[i - 1] == '[') s.flags |= LineFuncStart;
    switch (c) {
      case 'n': s.flags |= LineHasCode; break;
      case 'u': s.flags |= LineHasCode, s.count = 3; break;
      case 'd': s.flags |= LineHasCode | adjLineDead; break;
      case 't': s.flags |= LineHasCode | adjRangeTested; break;
      default: break;
    }
    out.push_back(s);
  }
  return out;
}

}  // namespace

TEST(UnusedRuns, TheRulesOfARunAtALineAndNextAndPreviousSkipTheRunTheyStartIn) {
  const LineState blank = lines(".")[0], dead = lines("d")[0], used = lines("u")[0], unused = lines("n")[0];
  const LineState start = lines("[n")[0], tested = lines("t")[0];
  struct Case {
    const LineState* s;
    std::uint32_t mask;
    bool stopAfterCodeless;
    bool continues;
  } cases[] = {
      {&blank, LineFuncStart, false, true},  {&blank, LineFuncStart, true, false},
      {&dead, LineFuncStart, false, true},   {&dead, LineFuncStart, true, false},
      {&start, LineFuncStart, false, false}, {&start, LineFuncEnd, false, true},
      {&used, LineFuncStart, false, false},  {&unused, LineFuncEnd, true, true},
      {&tested, LineFuncStart, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kgRunContinues(*c.s, c.mask, c.stopAfterCodeless), c.continues)
        << "flags " << c.s->flags << " mask " << c.mask << " stop " << c.stopAfterCodeless;
  EXPECT_TRUE(kgUnusedLine(unused));
  EXPECT_FALSE(kgUnusedLine(dead));
  // Next and previous skip the run they start in. Lines 1-8 the first function, 9-11 the second.
  const auto s = lines("[unn..nnu][nnu]");
  // From line 2, in a run that goes on over two lines without code to line 7: the next unused
  // line is the first of the next function, whose start ends any run.
  EXPECT_EQ(kgNextUnused(s, 2, 100, false), 9u);
  // Stopping after codeless regions, the run ends at line 4.
  EXPECT_EQ(kgNextUnused(s, 2, 100, true), 6u);
  // From a used line the search starts right there; from nothing, at line 1.
  EXPECT_EQ(kgNextUnused(s, 1, 100, false), 2u);
  EXPECT_EQ(kgNextUnused(s, 0, 100, false), 2u);
  EXPECT_EQ(kgNextUnused(s, 10, 100, false), 0u);
  EXPECT_EQ(kgNextUnused(s, 12, 100, false), 0u);
  // Only lines that are shown count.
  EXPECT_EQ(kgNextUnused(s, 2, 8, false), 0u);
  // Backwards: from the second function's run to the first function's last unused line; from
  // a used line, the nearest unused one above.
  EXPECT_EQ(kgPreviousUnused(s, 10, false), 7u);
  EXPECT_EQ(kgPreviousUnused(s, 11, false), 10u);
  EXPECT_EQ(kgPreviousUnused(s, 3, false), 0u);
  EXPECT_EQ(kgPreviousUnused(s, 99, false), 10u);
  // Dead code inside a run does not break it, unless runs stop after codeless regions.
  const auto d = lines("[nndnun]");
  EXPECT_EQ(kgNextUnused(d, 1, 100, false), 6u);
  EXPECT_EQ(kgNextUnused(d, 1, 100, true), 4u);
  // Going forward only a function's start ends a run, not the end of the one before.
  EXPECT_EQ(kgNextUnused(lines("[nn]nn[n"), 1, 100, false), 5u);
}

TEST(FindText, PatternsBlanksAndTheEnd) {
  struct Case {
    const char* text;
    const char* line;
    bool matches;
  } cases[] = {
      {"return", "  return x * 2;", true},
      {"Return", "  return x * 2;", false},
      {"x*2", "  return x * 2;", true},
      {"x 2", "  return x*2;", false},  // the text's blank goes, the line's "*" stays
      {"x2", "  return x  2;", true},   // the line's blanks are skipped
      {"x2", "  return x * 2;", false},
      {"ret?rn", "  return x;", true},
      {"abc;def", "  abc only", true},
      {"*", "", true},
      {"", "anything", true},
      {"zz", "", false},
      {"if(x", "  if (x > 100)", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kgFindMatches(c.text, c.line), c.matches) << c.text << " in \"" << c.line << "\"";
  // Two letters with a blank between them find the two side by side.
  EXPECT_TRUE(kgFindMatches("r e", "  stderr end") && kgFindMatches("r e", "  re"));
}

TEST(MovingKeys, PagesAndLines) {
  EXPECT_EQ(kgPageUpTarget({30, 25}), 5u);
  EXPECT_EQ(kgPageDownTarget({1, 25}), 27u);
  EXPECT_EQ(kgLineUpTarget(26), 25u);
  EXPECT_EQ(kgLineDownTarget(0), 1u);
}

// Next and previous partly taken line: lines with outcomes not all taken that ran themselves.
TEST(PartlyTaken, NextAndPreviousStepOverOtherLinesAndStopAtTheShownLines) {
  // Lines 1-12: 2 all taken, 4 partly taken, 6 partly taken but never run, 9 partly taken,
  // 12 partly taken; every other line used without outcomes.
  auto s = lines("uuuunuuuuuuu");
  s[5].count = 0;
  const std::vector<LineBranches> b = {{2, 2, 2}, {4, 1, 2}, {6, 1, 4}, {9, 0, 3}, {12, 2, 3}};
  EXPECT_EQ(kgNextPartlyTaken(b, s, 0, 12), 4u);
  EXPECT_EQ(kgNextPartlyTaken(b, s, 4, 12), 9u);  // strictly after; 6 never ran
  EXPECT_EQ(kgNextPartlyTaken(b, s, 9, 12), 12u);
  EXPECT_EQ(kgNextPartlyTaken(b, s, 9, 11), 0u);  // 12 is beyond the text shown
  EXPECT_EQ(kgPreviousPartlyTaken(b, s, 12, 12), 9u);  // strictly before
  EXPECT_EQ(kgPreviousPartlyTaken(b, s, 9, 12), 4u);
  EXPECT_EQ(kgPreviousPartlyTaken(b, s, 4, 12), 0u);
  EXPECT_EQ(kgPreviousPartlyTaken(b, s, 13, 12), 12u);  // "below" a view that ends past the text
  EXPECT_EQ(kgPreviousPartlyTaken(b, s, 13, 10), 9u);
  // Outcomes on lines the states do not reach, and no outcomes at all.
  EXPECT_EQ(kgNextPartlyTaken({{20, 1, 2}}, s, 0, 30), 0u);
}

TEST(UnusedChanged, NextAndPreviousStepOnlyOverChangedGapsAndTheAdjustedViewSkipsMarkedOnes) {
  // Lines 1-12: changed are 2 (used), 3 (unused), 5 (dead code), 6 (no code), 8 (unused),
  // 11 (tested), 12 (unused); 4 and 10 are unused but unchanged.
  auto s = lines("unnnd.nnu.tn");
  const std::vector<std::uint32_t> changed = {2, 3, 5, 6, 8, 11, 12, 30};
  for (std::uint32_t l : changed)
    if (l <= s.size()) s[l - 1].flags |= LineChanged;
  s[1].count = 1;  // line 2 ran
  EXPECT_TRUE(kgUnusedChangedLine(s[2], true));
  EXPECT_FALSE(kgUnusedChangedLine(s[3], true));  // not changed
  EXPECT_FALSE(kgUnusedChangedLine(s[4], true));  // marked dead code
  EXPECT_TRUE(kgUnusedChangedLine(s[4], false));  // which the actual view does not know
  EXPECT_EQ(kgNextUnusedChanged(changed, s, 0, 12, true), 3u);
  EXPECT_EQ(kgNextUnusedChanged(changed, s, 3, 12, true), 8u);  // strictly after; 5 is marked, 6 no code
  EXPECT_EQ(kgNextUnusedChanged(changed, s, 3, 12, false), 5u);
  EXPECT_EQ(kgNextUnusedChanged(changed, s, 8, 12, true), 12u);  // 11 is marked tested
  EXPECT_EQ(kgNextUnusedChanged(changed, s, 8, 11, true), 0u);   // 12 is beyond the text shown
  EXPECT_EQ(kgNextUnusedChanged(changed, s, 12, 40, true), 0u);  // 30 is past the line states
  EXPECT_EQ(kgPreviousUnusedChanged(changed, s, 12, 12, true), 8u);  // strictly before
  EXPECT_EQ(kgPreviousUnusedChanged(changed, s, 12, 12, false), 11u);
  EXPECT_EQ(kgPreviousUnusedChanged(changed, s, 8, 12, true), 3u);
  EXPECT_EQ(kgPreviousUnusedChanged(changed, s, 99, 10, true), 8u);  // "below" a view past the text
}
