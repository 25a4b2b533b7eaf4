// The annotated source window's contents as a user reads and edits them: count texts,
// highlights, adjustment letters, titles, edits by click, saving and giving edits up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/adjust/adjustments_file.h"
#include "engine/settings/resource_table.h"
#include "engine/views/kg_detail_model.h"
#include "tests/engine/coverage/summary_support.h"
#include "tests/engine/sources/scripted_prompter.h"

namespace {

LineState line(std::uint32_t flags, std::uint16_t count, std::uint32_t actual, std::uint32_t adjusted) {
  LineState s;
  s.flags = flags;
  s.count = count;
  s.actualClass = actual;
  s.adjustedClass = adjusted;
  return s;
}

// A small program with its source: main used, helper unused, a dead-code marker on line 9.
const char kSource[] =
    "int helper(int x);\n"           // 1
    "\n"                             // 2
    "int main(void) {\n"             // 3
    "  int a = 1;\n"                 // 4
    "  return helper(a) - 2;\n"      // 5
    "}\n"                            // 6
    "int helper(int x) {\n"          // 7
    "  if (x > 100)\n"               // 8
    "    return 0; /* kestrel: deadcode */\n"  // 9
    "  return x * 2; // 100% of %s\n"  // 10
    "}\n";                           // 11

class DetailModel : public ::testing::Test {
 protected:
  void SetUp() override {
    viewBefore = std::make_unique<KG_DetailModel>(false);  // the view values of the resources
    setenv("HOME", dir.path().c_str(), 1);
    adjustmentList().clear();
    readAdjustmentsFile(dir.file("adjust"));
    source = dir.file("prog.c");
    kgtest::writeFile(source, kSource);
    program = kgtest::build("record " + source + "\nfunction main line=3 calls=1\nblock 4 hits=1\nblock 5 hits=12345\n"
                            "function helper line=7 calls=0\nblock 8 hits=0\nblock 9 hits=0\nblock 10 hits=0\n",
                            adjustmentList());
    ASSERT_EQ(program->rc, allOK);
  }
  void TearDown() override {
    adjustmentList().clear();
    viewBefore->storeViewInResources();
  }
  // Loads the file as the window does: text, markers into the list, a fresh summary, states.
  std::unique_ptr<KG_DetailModel> open(bool snapshot = false) {
    SumFile& file = program->onlyFile();
    auto m = std::make_unique<KG_DetailModel>(snapshot);
    EXPECT_EQ(m->loadText(source, 0, 0, prompter), allOK);
    LoadedSourceAdjustments found = m->rescanMarkers(file.dir->name, file.name);
    EXPECT_TRUE(found.warnings.empty());
    if (found.listChanged) {
      EXPECT_EQ(recomputeSummary(*program->root, hitsMax, adjustmentList(), kgtest::gMessages), allOK);
    }
    m->takeLineStates(file, program->root->hitsPolicy);
    return m;
  }

  kgtest::TempDir dir;
  std::string source;
  std::unique_ptr<kgtest::Built> program;
  kgtest::ScriptedPrompter prompter;
  std::unique_ptr<KG_DetailModel> viewBefore;
};

}  // namespace

TEST(DetailLines, CountTextsAndHighlightsFollowTheClassOfTheModeAndTheSwitches) {
  // (10K+, DEAD, INSP and an unused 0: DetailModel below; hidden dead code: the GUI test.)
  EXPECT_EQ(kgCountCell(line(0, 12, ClassNothing, ClassNothing), true, false), "    ");  // no code, no count
  EXPECT_EQ(kgCountCell(line(LineHasCode | adjLineDead, 2, ClassUsed, ClassUsed), true, true), "   2");
  EXPECT_EQ(kgCountCell(line(LineHasCode | adjRangeTested, 0, ClassUnused, ClassUsed), true, false), "TEST");
  KG_HighlightSwitches on;  // unused only, as a new window starts
  const LineState dead = line(LineHasCode | adjLineDead, 0, ClassUnused, ClassNothing);
  EXPECT_EQ(kgLineHighlight(dead, false, on, true), KG_LineHighlight::unused);
  EXPECT_EQ(kgLineHighlight(dead, true, on, true), KG_LineHighlight::none);
  on.deadcode = true;
  EXPECT_EQ(kgLineHighlight(dead, true, on, true), KG_LineHighlight::deadcode);
  // Tested and inspected lines count as used in the adjusted view; their own switches win.
  const LineState tested = line(LineHasCode | adjRangeTested, 0, ClassUnused, ClassUsed);
  on.used = true;
  EXPECT_EQ(kgLineHighlight(tested, true, on, true), KG_LineHighlight::used);
  on.tested = true;
  EXPECT_EQ(kgLineHighlight(tested, true, on, true), KG_LineHighlight::tested);
  const LineState inspected = line(LineHasCode | adjLineInspected, 0, ClassUnused, ClassUsed);
  on.inspected = true;
  EXPECT_EQ(kgLineHighlight(inspected, true, on, true), KG_LineHighlight::inspected);
  // Lines between two lines of one class follow them only with codeless regions on.
  const LineState between = line(0, 0, ClassBetweenUnused, ClassBetweenUnused);
  EXPECT_EQ(kgLineHighlight(between, false, on, true), KG_LineHighlight::unused);
  EXPECT_EQ(kgLineHighlight(between, false, on, false), KG_LineHighlight::none);
  EXPECT_EQ(kgLineHighlight(line(0, 0, ClassBetweenUsed, ClassBetweenUsed), true, on, true), KG_LineHighlight::used);
  EXPECT_EQ(kgLineHighlight(line(LineHasCode, 0, 0, 0), true, on, true), KG_LineHighlight::none);
}

TEST(DetailLines, PartlyTakenLinesWinOverUsedInBothModesAndNothingElse) {
  const LineBranches half{5, 1, 2}, all{5, 2, 2}, none{5, 0, 12345};
  const LineState ran = line(LineHasCode, 4, ClassUsed, ClassUsed);
  const LineState idle = line(LineHasCode, 0, ClassUnused, ClassUnused);
  EXPECT_TRUE(kgPartlyTaken(half, ran));
  EXPECT_TRUE(kgPartlyTaken(none, ran));
  EXPECT_FALSE(kgPartlyTaken(all, ran));
  EXPECT_FALSE(kgPartlyTaken(half, idle));  // never ran: an unused line, not a partly taken one
  EXPECT_FALSE(kgPartlyTaken({5, 0, 0}, ran));
  EXPECT_EQ(kgBranchCell(half), "    1/2");
  EXPECT_EQ(kgBranchCell({5, 123456, 1234567}), "123456/1234567");  // kept whole
  KG_HighlightSwitches on;  // as a new window starts: unused and partly taken
  for (bool adjusted : {false, true}) {
    SCOPED_TRACE(adjusted);
    on.used = false;
    on.partlyTaken = true;
    EXPECT_EQ(kgLineHighlight(ran, adjusted, on, true, true), KG_LineHighlight::partlyTaken);
    on.used = true;
    EXPECT_EQ(kgLineHighlight(ran, adjusted, on, true, true), KG_LineHighlight::partlyTaken);
    EXPECT_EQ(kgLineHighlight(ran, adjusted, on, true, false), KG_LineHighlight::used);
    // An unused line keeps its colour whatever it is told.
    EXPECT_EQ(kgLineHighlight(idle, adjusted, on, true, true), KG_LineHighlight::unused);
    on.partlyTaken = false;
    EXPECT_EQ(kgLineHighlight(ran, adjusted, on, true, true), KG_LineHighlight::used);
    on.used = false;
    EXPECT_EQ(kgLineHighlight(ran, adjusted, on, true, true), KG_LineHighlight::none);
  }
  // Only the class of the mode shown counts: used in one mode and not in the other.
  const LineState mixed = line(LineHasCode, 4, ClassUsed, ClassBetweenUnused);
  on.partlyTaken = true;
  EXPECT_EQ(kgLineHighlight(mixed, false, on, true, true), KG_LineHighlight::partlyTaken);
  EXPECT_EQ(kgLineHighlight(mixed, true, on, true, true), KG_LineHighlight::unused);
}

TEST(DetailLines, AdjustmentLettersDubiousMarksAndLongLines) {
  EXPECT_EQ(kgMarkerText(adjRangeDead | adjLineDead | adjRangeTested), "D   t");
  EXPECT_EQ(kgMarkerText(adjRangeInspected | adjLineTested), "  i T");
  EXPECT_FALSE(kgDubiousAdjustment(line(LineHasCode | adjLineDead, 0, ClassUnused, ClassNothing)));
  EXPECT_TRUE(kgDubiousAdjustment(line(LineHasCode | adjLineDead, 3, ClassUsed, ClassUsed)));
  EXPECT_TRUE(kgDubiousAdjustment(line(adjRangeTested, 0, ClassNothing, ClassNothing)));
  // Tabs are expanded; a line stops at the limit, never in the middle of a character, and
  // ends in an ellipsis where it is cut.
  const std::string ellipsis = "\xe2\x80\xa6";
  EXPECT_EQ(kgDisplayLine("\tint a;\t// x", 1), "        int a;  // x");
  EXPECT_EQ(kgDisplayLine("\f", 1), "^L");
  const std::string wide = std::string(4998, 'a') + "\xc3\xa9\xc3\xa9";
  EXPECT_EQ(kgDisplayLine(wide, 1), wide);  // 5000 characters: whole
  EXPECT_EQ(kgDisplayLine(wide + "\xc3\xa9", 1), std::string(4998, 'a') + "\xc3\xa9" + ellipsis);
  EXPECT_EQ(kgDisplayLine(std::string(6000, 'b'), 1), std::string(4999, 'b') + ellipsis);
  EXPECT_EQ(kgDisplayLine("\t" + std::string(4993, 'c'), 1), std::string(8, ' ') + std::string(4991, 'c') + ellipsis);
  // A marker the cut part holds shows after the ellipsis, within the limit; one in the shown
  // part needs nothing more.
  const std::string marked = kgDisplayLine(std::string(6000, 'b') + " /* kestrel: deadcode */", 1);
  EXPECT_EQ(marked, std::string(5000 - 22, 'b') + ellipsis + " kestrel: deadcode */");
  EXPECT_EQ(kgDisplayLine("// kestrel: tested " + std::string(6000, 'b'), 1),
            "// kestrel: tested " + std::string(5000 - 20, 'b') + ellipsis);
}

TEST_F(DetailModel, AFileOpensWithItsMarkersAndClicksChangeThemAndTheFileSavesExactly) {
  auto m = open();
  EXPECT_EQ(m->lineCount(), 11u);
  EXPECT_EQ(m->lineStateCount(), 10u);  // states reach the last code line
  EXPECT_EQ(m->displayLine(8), "    return 0; /* kestrel: deadcode */");
  EXPECT_EQ(m->countCell(4), "10K+");
  EXPECT_EQ(m->countCell(8), "DEAD");
  EXPECT_EQ(m->countCell(7), "   0");
  EXPECT_EQ(m->countCell(10), "");
  EXPECT_EQ(m->markerText(8), "D    ");
  EXPECT_EQ(m->highlight(7), KG_LineHighlight::unused);
  // Dead code between two unused lines: with its own switch off it takes the unused stretch's colour.
  EXPECT_EQ(m->highlight(8), KG_LineHighlight::unused);
  EXPECT_EQ(m->title(), "prog.c (Adjusted coverage) ");
  // The marker went into the adjustment list under the file's path.
  const CvgAdjustSet* set = adjustmentList().findSet(m->summaryPath());
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->lineKinds(9), std::uint32_t(adjLineDead));
  EXPECT_EQ(m->adjustTotals(), "1 deadcode, 0 tested, 0 inspected");
  EXPECT_EQ(m->lineNumberWidth(), 5u);

  // Column 0 on the "D" line takes the marker off; column 2 on an unused line inspects it.
  EXPECT_EQ(m->clickKind(8, 0), 0);
  EXPECT_EQ(m->clickKind(7, 2), static_cast<long>(adjLineInspected));
  EXPECT_EQ(m->clickKind(7, 3), -1);
  EXPECT_EQ(m->canEdit(10), KG_DetailModel::EditRefusal::noCode);
  KG_DetailModel::LineEdit off = m->editAdjustment(0, 8);
  EXPECT_EQ(off.line, 9u);
  EXPECT_EQ(off.oldKind, std::uint32_t(adjLineDead));
  EXPECT_EQ(off.newKind, 0u);
  KG_DetailModel::LineEdit on = m->editAdjustment(adjLineInspected, 7);
  EXPECT_EQ(on.oldKind, 0u);
  EXPECT_EQ(on.newKind, std::uint32_t(adjLineInspected));
  EXPECT_FALSE(on.newDubious);
  EXPECT_TRUE(m->modified());
  EXPECT_EQ(m->markerText(7), "  I  ");
  EXPECT_EQ(m->countCell(7), "INSP");
  // The line counts as used now in the adjusted view, and is coloured so at once.
  EXPECT_EQ(m->lineState(7)->adjustedClass, std::uint32_t(ClassUsed));
  EXPECT_EQ(m->highlight(7), KG_LineHighlight::none);
  EXPECT_EQ(m->displayLine(8), "    return 0;");
  EXPECT_EQ(m->displayLine(7), "  if (x > 100) /* kestrel: inspected */");
  EXPECT_EQ(set->lineKinds(9), 0u);
  EXPECT_EQ(set->lineKinds(8), std::uint32_t(adjLineInspected));
  EXPECT_EQ(m->adjustTotals(), "0 deadcode, 0 tested, 1 inspected");  // the edits count before a save

  KG_DetailModel::SaveResult saved = m->save(prompter);
  EXPECT_EQ(saved.source, allOK);
  EXPECT_EQ(saved.adjustments, allOK);
  EXPECT_FALSE(m->modified());
  std::string want = kSource;
  want.replace(want.find("  if (x > 100)\n"), 15, "  if (x > 100) /* kestrel: inspected */\n");
  want.replace(want.find("    return 0; /* kestrel: deadcode */"), 37, "    return 0;");
  EXPECT_EQ(kgtest::readFile(source), want);
  // The adjustments file holds the new set.
  EXPECT_NE(kgtest::readFile(dir.file("adjust")).find("\tinspected\tL\t 8\n"), std::string::npos)
      << kgtest::readFile(dir.file("adjust"));
}

TEST_F(DetailModel, GivingEditsUpPutsTheSetOfBeforeBack) {
  auto m = open();
  m->editAdjustment(adjLineTested, 7);
  m->editAdjustment(0, 8);
  EXPECT_TRUE(m->discardEdits());
  const CvgAdjustSet* set = adjustmentList().findSet(m->summaryPath());
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->lineKinds(9), std::uint32_t(adjLineDead));
  EXPECT_EQ(set->lineKinds(8), 0u);
  EXPECT_FALSE(m->modified());
  EXPECT_EQ(kgtest::readFile(source), kSource);  // nothing was written

  // A file without any set before: giving up removes the entry made for the edits.
  kgtest::writeFile(source, "int helper(int x);\n");
  auto plain = open();
  EXPECT_EQ(adjustmentList().findSet(plain->summaryPath()), nullptr);
  plain->editAdjustment(adjLineDead, 7);
  ASSERT_NE(adjustmentList().findSet(plain->summaryPath()), nullptr);
  EXPECT_TRUE(plain->discardEdits());
  EXPECT_EQ(adjustmentList().findSet(plain->summaryPath()), nullptr);
}

TEST_F(DetailModel, TheAnnotatedListingHasEveryLineWithItsCount) {
  auto m = open();
  prompter.names = {dir.file("listing.txt"), ""};  // the name the user gives, then a cancel
  ASSERT_EQ(m->writeAnnotated("Write annotated source to file:", prompter), allOK);
  // Every line with its count right-aligned in four, a bar and a tab; the empty line as shown;
  // a '%' in the text is no directive.
  EXPECT_EQ(kgtest::readFile(dir.file("listing.txt")),
            "     |\tint helper(int x);\n"
            "     |\t \n"
            "     |\tint main(void) {\n"
            "   1 |\t  int a = 1;\n"
            "10K+ |\t  return helper(a) - 2;\n"
            "     |\t}\n"
            "     |\tint helper(int x) {\n"
            "   0 |\t  if (x > 100)\n"
            "DEAD |\t    return 0; /* kestrel: deadcode */\n"
            "   0 |\t  return x * 2; // 100% of %s\n"
            "     |\t}\n");
  EXPECT_EQ(kgtest::readFile(source), kSource);
  // A cancelled dialog writes nothing and is no failure to report.
  EXPECT_EQ(m->writeAnnotated("Write annotated source to file:", prompter), noFileName);
  EXPECT_EQ(kgtest::filesIn(dir.path()), (std::vector<std::string>{"listing.txt", "prog.c"}));
}

// A record that marks its outcomes: main's line 5 partly taken, line 4 all taken, helper's
// line 8 with outcomes but never run.
TEST_F(DetailModel, BranchOutcomesGiveCellsHighlightsTheListingAndTheViewValues) {
  program = kgtest::build("record " + source + " branches=1\nfunction main line=3 calls=1\n"
                          "block 4 hits=1\nblock 4 hits=1\nblock 4 hits=1\n"
                          "block 5 hits=7\nblock 5 hits=7\nblock 5 hits=0\nblock 5 hits=0\n"
                          "function helper line=7 calls=0\nblock 8 hits=0\nblock 8 hits=0\nblock 8 hits=0\n"
                          "block 9 hits=0\nblock 10 hits=0\n",
                          adjustmentList());
  ASSERT_EQ(program->rc, allOK);
  kgSettings().highlightPartlyTakenLines = true;
  kgSettings().showBranches = true;
  auto m = open();
  ASSERT_TRUE(m->hasBranches());
  EXPECT_EQ(m->branchCell(3), "    2/2");
  EXPECT_EQ(m->branchCell(4), "    1/3");
  EXPECT_EQ(m->branchCell(7), "    0/2");
  EXPECT_EQ(m->branchCell(5), "");
  EXPECT_TRUE(m->partlyTaken(4));
  EXPECT_FALSE(m->partlyTaken(3));
  EXPECT_EQ(m->highlight(4), KG_LineHighlight::partlyTaken);
  EXPECT_EQ(m->highlight(3), KG_LineHighlight::none);
  EXPECT_EQ(m->highlight(7), KG_LineHighlight::unused);
  // The switch and the pane's choice are view values: stored, and taken by new windows.
  KG_HighlightSwitches sw = m->switches();
  sw.partlyTaken = false;
  sw.used = true;
  m->setView(false, true, true, sw);
  m->setShowBranches(false);
  EXPECT_EQ(m->highlight(4), KG_LineHighlight::used);
  m->storeViewInResources();
  EXPECT_FALSE(kgSettings().highlightPartlyTakenLines.value);
  EXPECT_FALSE(kgSettings().showBranches.value);
  KG_DetailModel fresh(false);
  EXPECT_FALSE(fresh.switches().partlyTaken);
  EXPECT_FALSE(fresh.showBranches());
  // A snapshot keeps the outcomes and the choices.
  auto snap = m->snapshot();
  EXPECT_EQ(snap->branchCell(4), "    1/3");
  EXPECT_FALSE(snap->showBranches());
  EXPECT_EQ(snap->highlight(4), KG_LineHighlight::used);

  // The listing carries the branch text between the count and the bar.
  prompter.names = {dir.file("listing.txt")};
  ASSERT_EQ(m->writeAnnotated("Write annotated source to file:", prompter), allOK);
  const std::string listing = kgtest::readFile(dir.file("listing.txt"));
  for (const char* line : {"             |\tint helper(int x);\n             |\t \n",
                           "\n   7     1/3 |\t  return helper(a) - 2;\n", "\n   0         |\t    return 0;"})
    EXPECT_NE(listing.find(line), std::string::npos) << line << " in\n" << listing;
}

TEST_F(DetailModel, ViewsTitlesAndReadOnlyWindows) {
  auto m = open();
  KG_HighlightSwitches sw;
  sw.used = true;
  m->setView(false, true, false, sw);
  EXPECT_EQ(m->title(), "prog.c (Actual coverage) ");
  EXPECT_EQ(m->countCell(8), "   0");
  EXPECT_EQ(m->highlight(8), KG_LineHighlight::unused);
  EXPECT_EQ(m->canEdit(7), KG_DetailModel::EditRefusal::actualShown);
  m->storeViewInResources();
  EXPECT_FALSE(kgSettings().showAdjustedAnnotations.value);
  EXPECT_TRUE(kgSettings().highlightUsedLines.value);

  // A snapshot: the same lines, independent, always read only.
  auto snap = m->snapshot();
  EXPECT_TRUE(snap->readOnly());
  EXPECT_EQ(snap->canEdit(7), KG_DetailModel::EditRefusal::readOnly);
  EXPECT_EQ(snap->title(), "Snapshot of prog.c (Actual coverage) [Read only]");
  EXPECT_EQ(snap->displayLine(8), m->displayLine(8));
  m->setView(true, true, true, sw);
  m->editAdjustment(adjLineTested, 7);
  EXPECT_EQ(snap->markerText(7), "     ");

  // A source the user may not write gives a read-only window.
  if (geteuid() != 0) {
    ASSERT_EQ(chmod(source.c_str(), 0444), 0);
    auto ro = open();
    EXPECT_EQ(ro->title(), "prog.c (Adjusted coverage) [Read only]");
    EXPECT_EQ(ro->canEdit(7), KG_DetailModel::EditRefusal::readOnly);
  }
}

// Save over a file another editor changed or removed since it was read asks first; each
// answer does what it says, and a file left alone is written without a question. (Cancel,
// Reload, Recreate and a write refused: the GUI test.)
TEST_F(DetailModel, SavingOverAFileChangedOrRemovedOnDiskAsksFirst) {
  using Answer = SourcePrompter::ChangedFileAnswer;
  enum class Change { prepended, sameSizeAndTime, removed };
  const std::string prepended = std::string("// one\n// two\n// three\n") + kSource;
  std::string edited = kSource;  // the window's text after marking line 8
  edited.replace(edited.find("  if (x > 100)\n"), 15, "  if (x > 100) /* kestrel: tested */\n");
  std::string sameSize = kSource;  // another edit that keeps the size, its time put back
  sameSize.replace(sameSize.find("int a = 1"), 9, "int a = 7");
  const struct Case {
    Change change;
    Answer answer;
    ErrorCode rc;
    std::string after;  // the file afterwards; "" when absent
  } cases[] = {
      {Change::prepended, Answer::overwrite, allOK, edited},
      {Change::sameSizeAndTime, Answer::cancel, oprAborted, sameSize},
      {Change::removed, Answer::reload, oprAborted, ""},  // nothing to read: no more than a cancel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(&c - cases));
    kgtest::writeFile(source, kSource);
    auto m = open();
    m->editAdjustment(adjLineTested, 7);
    struct stat before;
    ASSERT_EQ(stat(source.c_str(), &before), 0);
    if (c.change == Change::removed) {
      ASSERT_EQ(unlink(source.c_str()), 0);
    } else {
      kgtest::writeFile(source, c.change == Change::prepended ? prepended : sameSize);
      const struct timespec times[2] = {before.st_atim, before.st_mtim};
      if (c.change == Change::sameSizeAndTime) {
        ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
      }
    }
    prompter.changedFileQuestions.clear();
    prompter.changedFileAnswers = {c.answer};
    const KG_DetailModel::SaveResult r = m->save(prompter);
    EXPECT_EQ(r.source, c.rc);
    const std::string question =
        c.change == Change::removed
            ? "removed: " + source + " has been removed since it was loaded.\nRecreate it with this window's text, or cancel?"
            : source + " has changed on disk since it was loaded.\nOverwrite it with this window's text, "
                       "reload it (losing this window's edits), or cancel?";
    EXPECT_EQ(prompter.changedFileQuestions, std::vector<std::string>{question});
    EXPECT_EQ(access(source.c_str(), F_OK) == 0 ? kgtest::readFile(source) : "", c.after);
    const CvgAdjustSet* set = adjustmentList().findSet(m->summaryPath());
    EXPECT_TRUE(set && set->lineKinds(8) == std::uint32_t(adjLineTested));
    EXPECT_EQ(m->modified(), c.rc != allOK);  // the edits stay until written or given up
    EXPECT_FALSE(r.reloaded);
    // What is on disk now is what was written: the next Save asks nothing. A copy that a save
    // killed half-way left beside the source goes with the next save.
    if (c.rc == allOK) {
      const std::size_t slash = source.find_last_of('/');
      const std::string stale = source.substr(0, slash + 1) + "." + source.substr(slash + 1) + ".new.k9Xq2Z";
      kgtest::writeFile(stale, "half");
      prompter.changedFileQuestions.clear();
      m->editAdjustment(adjLineInspected, 7);
      EXPECT_EQ(m->save(prompter).source, allOK);
      EXPECT_TRUE(prompter.changedFileQuestions.empty());
      EXPECT_NE(access(stale.c_str(), F_OK), 0);
    }
  }
}
