// The annotated source window as a user meets it in "kestrel -view" on a private X server:
// opened from the summary in every way offered, its panes, colours and title, marks by click
// and by key that reach the summary, saving byte for byte, the questions about unsaved edits,
// snapshots, reloaded data, and moving about with the keys and the search bar.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <regex>
#include <sstream>

#include "tests/common/gui_driver.h"
#include "tests/common/kgv_test_util.h"

namespace kgtest {
namespace {

const char kProg[] =
    "int helper(int x);\n"                   // 1
    "\n"                                     // 2
    "int main(void) {\n"                     // 3
    "  int a = 1;\n"                         // 4
    "  return helper(a) - 2;\n"              // 5
    "}\n"                                    // 6
    "int helper(int x) {\n"                  // 7
    "  if (x > 100)\n"                       // 8
    "    return 0; /* kestrel: deadcode */\n"  // 9
    "  return x * 2;\n"                      // 10
    "}\n"                                    // 11
    "void unused_fn(void) {\n"               // 12
    "  int z = 0;\n"                         // 13
    "  (void)z;\n"                           // 14
    "}\n";                                   // 15

// 60 lines: f1 (2-10) with two unused stretches around a blank and a comment line, f2 (11-13)
// all unused, filler, f3 (41-45) with its last line unused, more filler.
std::string navSource() {
  std::ostringstream s;
  s << "/* navigation */\nint f1(void) {\n  int a = 0;\n  a++;\n  a++;\n\n  /* comment */\n  a++;\n  return a;\n}\n"
    << "int f2(void) {\n  return 2;\n}\n";
  for (int l = 14; l <= 40; ++l) s << "/* filler " << l << " */\n";
  s << "int f3(void) {\n  int b = 1;\n  b += 2; b += 3;\n  return b;\n}\n";
  for (int l = 46; l <= 60; ++l) s << (l == 50 ? "/* find me here */\n" : "/* more " + std::to_string(l) + " */\n");
  return s.str();
}

// Three files in one directory: nav.c with five unused lines, prog.c with three, other.c with none.
class SourceWindow : public GuiTest {
 protected:
  void SetUp() override {
    mkdir(dir.file("src").c_str(), 0755);
    prog = dir.file("src/prog.c");
    writeFile(prog, kProg);
    writeFile(dir.file("src/other.c"), "int other(void) {\n  return 7;\n}\n");
    writeFile(dir.file("src/nav.c"), navSource());
    for (const char* f : {"src/prog.c", "src/other.c", "src/nav.c"}) compiled(dir.file(f));
    makeData(1, true);
  }
  // A source a minute older than its build, as after a real compile.
  static void compiled(const std::string& source) {
    struct timeval old[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
    utimes(source.c_str(), old);
  }
  // The data of the files (prog.c only when asked), helper's line 8 run `hits` times.
  void makeData(int hits, bool withProg) {
    const std::string build = " build=" + std::to_string(time(nullptr)) + "\n";
    std::string data = "record " + dir.file("src/other.c") + build + "function other line=1 calls=3\nblock 2 hits=3\n" +
                       "record " + dir.file("src/nav.c") + build +
                       "function f1 line=2 calls=1\nblock 3 hits=1\nblock 4 hits=0\nblock 5 hits=0\n"
                       "block 8 hits=0\nblock 9 hits=1\n"
                       "function f2 line=11 calls=0\nblock 12 hits=0\n"
                       "function f3 line=41 calls=1\nblock 42 hits=1\nblock 43 hits=2\nblock 44 hits=0\n";
    if (withProg)
      data += "record " + prog + build +
              "function main line=3 calls=1\nblock 4 hits=1\nblock 5 hits=12345\n"
              "function helper line=7 calls=1\nblock 8 hits=" + std::to_string(hits) +
              "\nblock 9 hits=0\nblock 10 hits=1\n"
              "function unused_fn line=12 calls=0\nblock 13 hits=0\nblock 14 hits=0\n";
    makeKgv(dir, "p.kgv", data);
  }
  // The viewer with the directory open; no window manager places the source window, so it
  // goes beside the main window.
  bool open(const std::string& resources = {}) {
    return startViewer({"-adjustmentfilename=" + dir.file("adjust"), dir.file("p.kgv")},
                       "Kestrelgauge*kgAnnotatedSource.geometry: 570x540+700+0\n" + resources,
                       {"KESTREL_HOME=" + buildDir()}) &&
           expand("src/ ", 5);
  }
  // Selects the row and opens it with Right, until the outline has `rows` rows.
  bool expand(const std::string& name, size_t rows) {
    clickCell("kgOutline", row("kgOutline", name), 12);
    app->key("Right");
    return waitFor([&](const GuiState& s) { return s.lines("kgOutline").size() == rows; });
  }
  // A function opened by the glyph in front of it.
  void glyph(const std::string& function) { clickCell("kgOutline", row("kgOutline", " " + function + " "), 9); }
  int current() { return look().find("kgLineNumbers")->number("current"); }
  // The source window is up on the file (of so many lines) at the line.
  bool waitSourceAt(int line, size_t lines = 15) {
    return waitFor([&](const GuiState& s) {
      const WidgetInfo* n = s.find("kgLineNumbers");
      return n && n->flag("viewable") && n->number("current") == line && s.lines("kgSource").size() == lines;
    });
  }
  bool waitLine(const std::string& pane, int line, const std::string& text) {
    return waitFor([&](const GuiState& s) {
      const std::vector<std::string> l = s.lines(pane);
      return l.size() >= static_cast<size_t>(line) && l[static_cast<size_t>(line - 1)] == text;
    });
  }
  bool waitMessage(const std::string& text) {
    return waitFor([&](const GuiState& s) { return s.find("kgDetailMessage") && s.find("kgDetailMessage")->field("label") == text; });
  }
  // A click on a line (from 1) of a pane of the n-th source window.
  void clickLine(const std::string& pane, int line, int col, size_t n = 0) { clickCell(pane, line - 1, col, 1, n); }
  std::string title() { return look().find("kgAnnotatedSource")->field("title"); }
  // The adjusted unused and used lines of a row of the summary.
  std::string adjusted(const std::string& name) {
    const std::string l = lines("kgOutline")[static_cast<size_t>(row("kgOutline", " " + name + " "))];
    std::smatch m;
    return std::regex_search(l, m, std::regex("(\\d+) +(\\d+) +\\d+% +\\d+ *$")) ? m[1].str() + " " + m[2].str() : l;
  }
  void keysToSource() {
    const WidgetInfo src = *look().find("kgSource");
    app->moveTo(src.x + src.width / 2, src.y + src.height / 2);
  }

  std::string prog;
};

TEST_F(SourceWindow, OpenedEveryWayMarkedSavedReloadedAndClosedWithTheQuestionsItAsks) {
  ASSERT_TRUE(open());
  ASSERT_TRUE(expand(" prog.c ", 8));
  ASSERT_TRUE(expand(" nav.c ", 11));
  step("the worst first: files and functions by their adjusted unused lines, ties by name");
  std::vector<std::string> order;
  for (const std::string& l : lines("kgOutline")) {
    std::istringstream words(l);
    std::string first;
    words >> first;
    order.push_back(first);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"Total", dir.file("src/"), "nav.c", "f1", "f2", "f3",
                                             "prog.c", "unused_fn", "helper", "main", "other.c"}));
  EXPECT_EQ(adjusted("unused_fn"), "2 0");
  EXPECT_EQ(adjusted("prog.c"), "3 4");
  step("every way of opening shows the function in the one window");
  glyph("helper");
  ASSERT_TRUE(waitSourceAt(8)) << app->errorOutput();
  clickCell("kgOutline", row("kgOutline", " main "), 20);
  app->key("Return");
  ASSERT_TRUE(waitSourceAt(4));
  clickCell("kgOutline", row("kgOutline", " helper "), 20);
  menu("kgActions", "kgExpandCollapseMenu.KG_ScrollToFunction");
  ASSERT_TRUE(waitSourceAt(8));
  clickCell("kgOutline", row("kgOutline", " main "), 20);
  app->key("ctrl+a");
  ASSERT_TRUE(waitSourceAt(4));
  clickCell("kgOutline", row("kgOutline", " helper "), 20);
  click("toolbar.KG_ScrollToFunction");
  ASSERT_TRUE(waitSourceAt(8));
  clickCell("kgOutline", row("kgOutline", " main "), 20);
  clickCell("kgOutline", row("kgOutline", " main "), 20, 3);
  click("kgOutlinePopup.KG_ScrollToFunction");
  ASSERT_TRUE(waitSourceAt(4));
  EXPECT_EQ(shells("kgAnnotatedSource"), 1);
  const std::string fileMenu = "kgAnnotatedSource.mainWindow.kgTopMenu.kgFilePulldown";
  std::string saved = kProg;
  saved.replace(saved.find("  int z = 0;\n"), 13, "  int z = 0; /* kestrel: deadcode */\n");
  step("a click marks a line that the summary counts, and Save writes only that line");
  glyph("unused_fn");
  ASSERT_TRUE(waitSourceAt(13));
  clickLine("kgAdjustPane", 13, 0);  // column 0 of the letters' pane: dead code
  ASSERT_TRUE(waitLine("kgAdjustPane", 13, "D    "));
  EXPECT_EQ(last.lines("kgSource")[12], "  int z = 0; /* kestrel: deadcode */");
  EXPECT_EQ(last.lines("kgCounts")[12], "DEAD");
  EXPECT_TRUE(last.find("kgFile.kgWritePlainSource")->flag("sensitive"));
  EXPECT_EQ(adjusted("unused_fn"), "1 0");
  menu(fileMenu, "kgFile.kgWritePlainSource");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return !s.find("kgFile.kgWritePlainSource")->flag("sensitive"); }));
  EXPECT_EQ(readFile(prog), saved);
  // The marker of line 9 read from the source, and the new one.
  EXPECT_NE(readFile(dir.file("adjust")).find("\tdeadcode\tL\t 9 13\n"), std::string::npos) << readFile(dir.file("adjust"));
  compiled(prog);  // and built again, so that no "modified since compiled" question comes
  step("reloaded data reach the window, which stays where it was");
  glyph("helper");
  ASSERT_TRUE(waitSourceAt(8));
  EXPECT_EQ(last.lines("kgCounts")[7], "   1");
  makeData(5, true);
  menu("kestrel.mainWindow.kgTopMenu.kgFilePulldown", "kgFile.kgReloadAll");
  ASSERT_TRUE(waitLine("kgCounts", 8, "   5")) << app->errorOutput();
  EXPECT_EQ(current(), 8);
  step("a snapshot is a read-only copy in front; it closes, and so does the window, which opens again");
  menu(fileMenu, "kgFile.kgSnapshot");
  ASSERT_TRUE(waitFor([&](const GuiState&) { return shells("kgAnnotatedSource") == 2; }));
  EXPECT_NE(last.raw().find("title=\"Snapshot of prog.c (Adjusted coverage) [Read only]\""), std::string::npos);
  ASSERT_EQ(last.findAll("kgSource").size(), 2u);
  EXPECT_EQ(last.findAll("kgSource")[1]->lines, last.findAll("kgSource")[0]->lines);
  clickLine("kgAdjustPane", 14, 4, 1);
  ASSERT_TRUE(waitFor([](const GuiState& s) {
    std::vector<const WidgetInfo*> m = s.findAll("kgDetailMessage");
    return m.size() == 2 && m[1]->field("label") == "Source is read only";
  })) << last.raw().substr(0, 2000);
  EXPECT_EQ(last.findAll("kgAdjustPane")[1]->lines[13], "     ");
  menu(fileMenu, "kgFile.kgClose", 1);
  ASSERT_TRUE(waitFor([&](const GuiState&) { return shells("kgAnnotatedSource") == 1; }));
  menu(fileMenu, "kgFile.kgClose");
  ASSERT_TRUE(waitFor([&](const GuiState&) { return shells("kgAnnotatedSource") == 0; }));
  glyph("unused_fn");
  ASSERT_TRUE(waitSourceAt(13)) << last.raw().substr(0, 20000);
  step("unsaved edits are asked about when closing or switching files, not switching functions");
  clickLine("kgAdjustPane", 14, 4);
  ASSERT_TRUE(waitLine("kgAdjustPane", 14, "    T"));
  menu(fileMenu, "kgFile.kgClose");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.viewable("kgSaveAndClose"); })) << last.raw().substr(0, 2000);
  EXPECT_TRUE(last.find("kgCloseOnly") != nullptr);
  click("kgCancel");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return !s.viewable("kgQuestionDialog"); }));
  EXPECT_EQ(shells("kgAnnotatedSource"), 1);
  glyph("main");
  ASSERT_TRUE(waitSourceAt(4));
  EXPECT_FALSE(last.viewable("kgQuestionDialog"));
  ASSERT_TRUE(expand(" other.c ", 12));
  glyph("other");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.viewable("kgSaveAndReload"); })) << last.raw().substr(0, 2000);
  EXPECT_TRUE(last.find("kgReloadOnly") != nullptr);
  click("kgCancel");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return !s.viewable("kgQuestionDialog"); }));
  EXPECT_EQ(title(), "prog.c (Adjusted coverage) ");
  EXPECT_EQ(last.lines("kgAdjustPane")[13], "    T");
  step("data without the file, while an edit is unsaved: asked first, then the window goes and says why");
  makeData(5, false);
  menu("kestrel.mainWindow.kgTopMenu.kgFilePulldown", "kgFile.kgReloadAll");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.viewable("kgSaveAndClose"); })) << app->errorOutput();
  click("kgCloseOnly");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.viewable("kgInformationDialog"); })) << app->errorOutput();
  EXPECT_NE(last.raw().find("This file is no longer part of the .kgv data:"), std::string::npos);
  EXPECT_EQ(shells("kgAnnotatedSource"), 0);
  EXPECT_EQ(readFile(prog), saved) << "closed without saving, as chosen";
  click("kgInformationDialog.kgOK");
  step("unsaved edits at exit: asked with the exit buttons; \"Exit\" leaves without saving");
  makeData(5, true);
  menu("kestrel.mainWindow.kgTopMenu.kgFilePulldown", "kgFile.kgReloadAll");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.row("kgOutline", " prog.c ") >= 0; }));
  if (row("kgOutline", " unused_fn ") < 0) {
    ASSERT_TRUE(expand(" prog.c ", 12));
  }
  glyph("unused_fn");
  ASSERT_TRUE(waitSourceAt(13));
  clickLine("kgAdjustPane", 14, 4);
  ASSERT_TRUE(waitLine("kgAdjustPane", 14, "    T"));
  menu("kestrel.mainWindow.kgTopMenu.kgFilePulldown", "kgFile.kgExit");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.viewable("kgSaveAndExit"); })) << last.raw().substr(0, 2000);
  click("kgExitOnly");
  EXPECT_EQ(app->waitExit(10000), 0) << app->errorOutput();
  EXPECT_EQ(readFile(prog), saved);
}

TEST_F(SourceWindow, ResourcesHideDeadCountsColourUsedLinesAndEndRunsAtCodelessLines) {
  ASSERT_TRUE(open("Kestrelgauge*hideDeadcodeCounts: true\nKestrelgauge*highlightUsedLines: true\n"
                   "Kestrelgauge*stopAfterCodelessRegions: true\n"));
  ASSERT_TRUE(expand(" nav.c ", 8));
  glyph("f1");
  ASSERT_TRUE(waitSourceAt(3, 60)) << app->errorOutput();
  keysToSource();
  app->key("n");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.find("kgLineNumbers")->number("current") == 4; }));
  app->key("n");  // the blank line ends the run: 8 is the next unused line
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.find("kgLineNumbers")->number("current") == 8; }));

  ASSERT_TRUE(expand(" prog.c ", 11));
  glyph("helper");
  ASSERT_TRUE(waitSourceAt(8)) << app->errorOutput();
  const std::vector<std::string> src = last.lines("kgSource");
  EXPECT_EQ(src[8], "    return 0; /* kestrel: deadcode */");
  EXPECT_EQ(last.lines("kgLineNumbers")[14], "   15");
  const std::vector<std::string> counts = last.lines("kgCounts");
  ASSERT_EQ(counts.size(), 15u);
  EXPECT_EQ(counts[4], "10K+");
  EXPECT_EQ(counts[3], "   1");
  EXPECT_EQ(counts[8], "    ");  // DEAD, hidden by the resource
  EXPECT_EQ(counts[12], "   0");
  EXPECT_EQ(counts[1], "    ");
  EXPECT_EQ(last.lines("kgAdjustPane")[8], "D    ");
  EXPECT_FALSE(last.viewable("kgBranches"));  // data without branch outcomes
  // Used lines coloured (the switch is on), the unused function's lines too; dead code not.
  const std::string h = last.find("kgSource")->field("highlights");
  ASSERT_EQ(h.size(), 15u);
  EXPECT_EQ(h[3], 'u');
  EXPECT_EQ(h[12], 'n');
  EXPECT_NE(h[8], 'd');
  EXPECT_EQ(title(), "prog.c (Adjusted coverage) ");
  EXPECT_EQ(last.find("kgAnnotatedSource")->field("iconName"), prog);
  // On the screen, an unused line shows the reverse colours: dark behind the text; an empty
  // line keeps the background.
  const Point unused = cell("kgSource", 12, 4), empty = cell("kgSource", 1, 20);
  Screenshot shot = app->screenshot();
  ASSERT_TRUE(shot.ok());
  EXPECT_LT(shot.at(unused.x, unused.y - 6) & 0xFF, 0x40u);
  EXPECT_GT(shot.at(empty.x, empty.y) & 0xFF, 0xC0u);

  // Actual coverage: the count shows, the letters' pane goes, the title says so.
  menu("kgAnnotatedSource.mainWindow.kgTopMenu.kgViewPulldown", "kgView.kgAdjustedAnnotations");
  ASSERT_TRUE(waitLine("kgCounts", 9, "   0"));
  EXPECT_FALSE(last.find("kgAdjustPane")->flag("viewable"));
  EXPECT_EQ(title(), "prog.c (Actual coverage) ");
}

TEST_F(SourceWindow, SaveOverASourceChangedOrRemovedOnDiskAsksAndDoesWhatTheAnswerSays) {
  ASSERT_TRUE(open());
  ASSERT_TRUE(expand(" prog.c ", 8));
  glyph("unused_fn");
  ASSERT_TRUE(waitSourceAt(13)) << app->errorOutput();
  const std::string added = "// one\n// two\n// three\n";
  const auto save = [&](const char* question) {
    menu("kgAnnotatedSource.mainWindow.kgTopMenu.kgFilePulldown", "kgFile.kgWritePlainSource");
    return waitFor([&](const GuiState& s) { return s.viewable(question); });
  };
  const auto answer = [&](const char* button) {
    click(button);
    return waitFor([](const GuiState& s) { return !s.viewable("kgQuestionDialog"); });
  };
  step("another editor adds lines: Cancel keeps them and the mark");
  clickLine("kgAdjustPane", 13, 0);
  ASSERT_TRUE(waitLine("kgAdjustPane", 13, "D    "));
  writeFile(prog, added + kProg);
  ASSERT_TRUE(save("kgOverwriteSource")) << last.raw().substr(0, 2000);
  EXPECT_TRUE(last.viewable("kgReloadSource"));
  EXPECT_NE(last.raw().find(prog + " has changed on disk since it was loaded."), std::string::npos);
  ASSERT_TRUE(answer("kgCancel"));
  EXPECT_EQ(readFile(prog), added + kProg);
  EXPECT_TRUE(last.find("kgFile.kgWritePlainSource")->flag("sensitive"));
  EXPECT_EQ(last.lines("kgAdjustPane")[12], "D    ");
  step("Reload shows the file from disk with its own marks and gives up the edit");
  ASSERT_TRUE(save("kgReloadSource"));
  ASSERT_TRUE(answer("kgReloadSource"));
  ASSERT_TRUE(waitLine("kgSource", 1, "// one")) << app->errorOutput();
  EXPECT_EQ(last.lines("kgSource").size(), 18u);
  EXPECT_EQ(last.lines("kgSource")[15], "  int z = 0;");
  EXPECT_EQ(last.lines("kgAdjustPane")[11], "D    ");  // line 9's marker, now on 12
  EXPECT_FALSE(last.find("kgFile.kgWritePlainSource")->flag("sensitive"));
  EXPECT_EQ(readFile(prog), added + kProg);
  step("a removed source is recreated only when asked to, and Reload is not offered");
  // The data know lines up to 14 only: the mark goes on the line that was 11 before.
  std::string written = added + kProg;
  written.insert(written.find("}\nvoid unused_fn") + 1, " /* kestrel: deadcode */");
  clickLine("kgAdjustPane", 14, 0);
  ASSERT_TRUE(waitLine("kgAdjustPane", 14, "D    "));
  ASSERT_EQ(unlink(prog.c_str()), 0);
  ASSERT_TRUE(save("kgRecreateSource"));
  EXPECT_FALSE(last.viewable("kgReloadSource"));
  ASSERT_TRUE(answer("kgCancel"));
  EXPECT_NE(access(prog.c_str(), F_OK), 0);
  ASSERT_TRUE(save("kgRecreateSource"));
  ASSERT_TRUE(answer("kgRecreateSource"));
  ASSERT_TRUE(waitFor([](const GuiState& s) { return !s.find("kgFile.kgWritePlainSource")->flag("sensitive"); }));
  EXPECT_EQ(readFile(prog), written);
  if (geteuid() == 0) return;  // root writes anywhere
  step("a write refused after opening is reported, and the edit stays to be saved later");
  clickLine("kgAdjustPane", 13, 4);
  ASSERT_TRUE(waitLine("kgAdjustPane", 13, "    T"));
  ASSERT_EQ(chmod(dir.file("src").c_str(), 0555), 0);
  menu("kgAnnotatedSource.mainWindow.kgTopMenu.kgFilePulldown", "kgFile.kgWritePlainSource");
  const bool refused = waitFor([](const GuiState& s) { return s.viewable("kgErrorDialog"); });
  chmod(dir.file("src").c_str(), 0755);
  ASSERT_TRUE(refused) << app->errorOutput();
  EXPECT_EQ(last.find("kgErrorDialog")->field("message").find("Unable to write source to file"), 0u);
  click("kgErrorDialog.kgOK");
  EXPECT_EQ(readFile(prog), written);
  EXPECT_TRUE(look().find("kgFile.kgWritePlainSource")->flag("sensitive"));
  EXPECT_EQ(last.lines("kgAdjustPane")[12], "    T");
}

TEST_F(SourceWindow, TheWorstFileIsReachedByKeysAloneAndItsLinesWalkedFoundAndMarkedFromTheKeyboard) {
  ASSERT_TRUE(startViewer({"-adjustmentfilename=" + dir.file("adjust"), dir.file("p.kgv")},
                          "Kestrelgauge*kgAnnotatedSource.geometry: 570x540+700+0\n"));
  const auto waitCurrent = [&](int line) {
    return waitFor([line](const GuiState& s) { return s.find("kgLineNumbers")->number("current") == line; });
  };
  step("from the worst file's first function to its unused lines by keys alone");
  // Without a window manager the keyboard follows the pointer: it rests over each window in
  // turn, as a window manager gives a new window the keyboard.
  const WidgetInfo outline = *last.find("kgOutline");
  app->moveTo(outline.x + outline.width / 2, outline.y + outline.height - 20);
  for (const char* k : {"Down", "Down", "Right", "Down", "Right", "Down", "Return"}) app->key(k);
  ASSERT_TRUE(waitSourceAt(3, 60)) << last.raw().substr(0, 1500);
  keysToSource();
  app->key("n");  // 3 is used: the first unused line after it
  ASSERT_TRUE(waitCurrent(4));
  app->key("n");  // the run of 4-5 goes on over the blank and the comment to 8: next is f2's
  ASSERT_TRUE(waitCurrent(12));
  app->key("n");
  ASSERT_TRUE(waitCurrent(44));
  app->key("n");
  ASSERT_TRUE(waitMessage("No unused lines below"));
  EXPECT_EQ(current(), 44);
  app->key("p");
  ASSERT_TRUE(waitCurrent(12));
  app->key("p");  // f2 starts a function: the run above ends at f1's last unused line
  ASSERT_TRUE(waitCurrent(8));
  app->key("p");
  ASSERT_TRUE(waitMessage("No unused lines above"));
  click("kgNextUnused");  // the button does the same
  ASSERT_TRUE(waitCurrent(12));
  step("paging and the line keys with the current line out of view");
  keysToSource();
  app->key("Home");
  ASSERT_TRUE(waitCurrent(1));
  app->key("ctrl+d");  // a page down: the view moves, the current line with it
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.find("kgSource")->number("top") > 0; }));
  EXPECT_GT(last.find("kgLineNumbers")->number("current"), 25);
  // The view alone moved back (the wheel), leaving the current line below it: line_down
  // goes to the top line of the view plus one, line_up to the line above the bottom.
  app->xdotool({"click", "--repeat", "15", "4"});
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.find("kgSource")->number("top") == 0; }));
  app->key("Down");
  ASSERT_TRUE(waitCurrent(1));
  app->xdotool({"click", "--repeat", "15", "5"});
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.find("kgSource")->number("top") > 20; }));
  const WidgetInfo view = *look().find("kgSource");
  app->key("Up");
  ASSERT_TRUE(waitCurrent(view.number("top") + view.number("visible")));
  app->key("Home");
  ASSERT_TRUE(waitCurrent(1));
  EXPECT_EQ(look().find("kgSource")->number("top"), 0);
  step("going to a line and finding text");
  enter("kgGoto", "0");
  ASSERT_TRUE(waitCurrent(1));
  enter("kgGoto", "99999");
  ASSERT_TRUE(waitCurrent(60));
  EXPECT_EQ(last.find("kgGoto")->field("value"), "");
  enter("kgGoto", "4x2", "42");  // letters are not taken
  ASSERT_TRUE(waitCurrent(42));
  enter("kgGoto", "1");
  ASSERT_TRUE(waitCurrent(1));
  // "f i" finds "fi" side by side; "?" stands for any one character.
  enter("kgFind", "f i");
  ASSERT_TRUE(waitCurrent(14));  // "/* filler 14 */"
  enter("kgFind", "fi?d");
  ASSERT_TRUE(waitCurrent(50));
  // Only above the current line now: not found, no wrap-around.
  app->key("Return");
  ASSERT_TRUE(waitMessage("Pattern not found before end-of-file"));
  EXPECT_EQ(current(), 50);
  step("selected lines are marked from the keyboard, and the summary counts them");
  enter("kgGoto", "3");
  ASSERT_TRUE(waitCurrent(3));
  // Drag from line 3 to the start of line 8: lines 3 to 7.
  const Point from = cell("kgSource", 2, 0), to = cell("kgSource", 7, 0);
  app->moveTo(from.x - 3, from.y);
  app->xdotool({"mousedown", "1"});
  app->moveTo(to.x - 3, to.y);
  app->xdotool({"mouseup", "1"});
  app->key("d");
  ASSERT_TRUE(waitCurrent(8)) << last.raw().substr(0, 200);
  const std::vector<std::string> letters = last.lines("kgAdjustPane");
  for (size_t l = 3; l <= 7; ++l) EXPECT_EQ(letters[l - 1], "D    ") << l;
  EXPECT_EQ(letters[7], "     ");
  EXPECT_EQ(last.lines("kgSource")[3], "  a++; /* kestrel: deadcode */");
  // A click on line 5 and a space take its marker off again, and the next line is current.
  clickLine("kgSource", 5, 2);
  app->key("space");
  ASSERT_TRUE(waitCurrent(6));
  EXPECT_EQ(last.lines("kgAdjustPane")[4], "     ");
  EXPECT_EQ(last.lines("kgAdjustPane")[3], "D    ");
  EXPECT_EQ(last.lines("kgSource")[4], "  a++;");
  // Typing never changes the text.
  app->xdotool({"type", "zq"});
  usleep(200 * 1000);
  EXPECT_EQ(lines("kgSource")[4], "  a++;");
  clickLine("kgSource", 12, 2);
  app->key("d");
  ASSERT_TRUE(waitCurrent(13));
  EXPECT_EQ(last.lines("kgAdjustPane")[11], "D    ");
  EXPECT_EQ(last.lines("kgCounts")[11], "DEAD");
}

// A program built with gcc's coverage, run and imported as a user does: its branch outcomes in
// their own pane, partly taken lines coloured and stepped to with the keys and the buttons.
TEST_F(SourceWindow, BranchOutcomesOfARealBuildShowBesideTheCountsAndPartlyTakenLinesAreWalked) {
  mkdir(dir.file("br").c_str(), 0755);
  const std::string source = dir.file("br/br.c");
  writeFile(source,
            "#include <stdio.h>\n"                  // 1
            "int classify(int x) {\n"               // 2
            "  if (x > 0)\n"                        // 3: both ways
            "    return 1;\n"                       // 4
            "  if (x < -100)\n"                     // 5: one way only
            "    return -1;\n"                      // 6
            "  return 0;\n"                         // 7
            "}\n"                                   // 8
            "int never(int x) {\n"                  // 9
            "  if (x > 5)\n"                        // 10: never ran
            "    return 1;\n"                       // 11
            "  return 0;\n"                         // 12
            "}\n"                                   // 13
            "int main(int argc, char **argv) {\n"   // 14
            "  int s = classify(3) + classify(-3);\n"  // 15
            "  if (argc > 5 && argv)\n"             // 16: one way only
            "    s += never(argc);\n"               // 17
            "  printf(\"%d\\n\", s);\n"             // 18
            "  return 0;\n"                         // 19
            "}\n");                                 // 20
  compiled(source);
  const ProcessResult built = runProcess(
      {"/bin/sh", "-c", "gcc --coverage -O0 -o br br.c && ./br > /dev/null"}, {}, "", dir.file("br"));
  ASSERT_EQ(built.status, 0) << built.err;
  const ProcessResult imported =
      runProcess({binPath("kestrel-import"), "-q", "-o", dir.file("br.kgv"), "--root", "/", dir.file("br")}, {}, "",
                 dir.path());
  ASSERT_EQ(imported.status, 0) << imported.err;
  ASSERT_TRUE(startViewer({"-adjustmentfilename=" + dir.file("adjust"), dir.file("br.kgv")},
                          "Kestrelgauge*kgAnnotatedSource.geometry: 640x540+600+0\n", {"KESTREL_HOME=" + buildDir()}));
  const auto open = [&](const std::string& name, const std::string& child) {
    clickCell("kgOutline", row("kgOutline", name), 12);
    app->key("Right");
    return waitFor([&](const GuiState& s) { return s.row("kgOutline", child) >= 0; });
  };
  ASSERT_TRUE(open("br/ ", " br.c "));
  ASSERT_TRUE(open(" br.c ", " classify "));
  glyph("classify");
  ASSERT_TRUE(waitSourceAt(2, 20)) << app->errorOutput();
  step("the pane shows taken/total of the lines with outcomes, and partly taken lines are coloured");
  ASSERT_TRUE(last.viewable("kgBranches"));
  const std::vector<std::string> cells = last.lines("kgBranches");
  ASSERT_EQ(cells.size(), 20u);
  EXPECT_EQ(cells[2], "    2/2");
  EXPECT_EQ(cells[4], "    1/2");
  EXPECT_EQ(cells[9], "    0/2");
  EXPECT_EQ(cells[15], "    1/4");  // two tests, the second never made
  EXPECT_EQ(cells[0], "");
  EXPECT_EQ(cells[6], "");
  const std::string h = last.find("kgSource")->field("highlights");
  ASSERT_EQ(h.size(), 20u);
  EXPECT_EQ(h[4], 'p');
  EXPECT_EQ(h[15], 'p');
  EXPECT_EQ(h[2], '-');  // all taken
  EXPECT_EQ(h[9], 'n');  // never ran: unused, not partly taken
  EXPECT_EQ(last.find("kgBranches")->field("highlights"), h);
  EXPECT_EQ(last.find("kgCounts")->field("highlights"), h);
  // On the screen: the partly taken line's cell on the default gold, the fully taken one not.
  Screenshot shot = app->screenshot();
  ASSERT_TRUE(shot.ok());
  const Point partly = cell("kgBranches", 4, 1), full = cell("kgBranches", 2, 1);
  EXPECT_EQ(shot.at(partly.x, partly.y), 0xFFD700u);
  EXPECT_NE(shot.at(full.x, full.y), 0xFFD700u);
  step("b steps down, Shift+b up, Ctrl+b still pages up; the buttons do the same");
  keysToSource();
  app->key("Home");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.find("kgLineNumbers")->number("current") == 1; }));
  app->key("b");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.find("kgLineNumbers")->number("current") == 5; }));
  app->key("b");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.find("kgLineNumbers")->number("current") == 16; }));
  app->key("b");
  ASSERT_TRUE(waitMessage("No partly taken lines below"));
  EXPECT_EQ(current(), 16);
  app->key("shift+b");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.find("kgLineNumbers")->number("current") == 5; }));
  app->key("shift+b");
  ASSERT_TRUE(waitMessage("No partly taken lines above"));
  EXPECT_EQ(current(), 5);
  click("kgNextPartlyTaken");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.find("kgLineNumbers")->number("current") == 16; }));
  keysToSource();
  app->key("ctrl+b");  // a page up from line 16 of a file that fits the view: line 1
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.find("kgLineNumbers")->number("current") == 1; }));
  click("kgPrevPartlyTaken");
  ASSERT_TRUE(waitMessage("No partly taken lines above"));
  clickLine("kgBranches", 10, 2);  // a click in the pane makes its line current
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.find("kgLineNumbers")->number("current") == 10; }));
  click("kgPrevPartlyTaken");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.find("kgLineNumbers")->number("current") == 5; }));
  step("the View menu takes the colour off and hides the pane, and shows it again");
  const std::string view = "kgAnnotatedSource.mainWindow.kgTopMenu.kgViewPulldown";
  menu(view, "kgView.kgHighlightPartlyTakenLines");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.find("kgSource")->field("highlights")[4] == '-'; }));
  menu(view, "kgView.kgShowBranches");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return !s.viewable("kgBranches"); }));
  EXPECT_TRUE(last.viewable("kgSource"));
  menu(view, "kgView.kgShowBranches");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.viewable("kgBranches"); }));
  EXPECT_EQ(last.lines("kgBranches")[4], "    1/2");
}

// A change to a program in a git repository, built with gcc's coverage, run and imported: with
// -diff=HEAD the outline counts the lines the change added or edited, the source window marks
// their numbers and steps to those that never ran; a revision git does not know is said once
// and the viewer goes on without the columns.
TEST_F(SourceWindow, AChangeComparedWithGitIsCountedMarkedAndWalked) {
  const std::string repo = dir.file("repo");
  mkdir(repo.c_str(), 0755);
  const std::string source = repo + "/calc.c";
  writeFile(source,
            "#include <stdio.h>\n"
            "int twice(int x) {\n"
            "  return 2 * x;\n"
            "}\n"
            "int unused_old(int x) {\n"
            "  return x + 1;\n"
            "}\n"
            "int main(int argc, char **argv) {\n"
            "  int s = twice(argc);\n"
            "  (void)argv;\n"
            "  printf(\"%d\\n\", s);\n"
            "  return 0;\n"
            "}\n");
  ProcessResult git = runProcess({"/bin/sh", "-c",
                                  "git init -q . && git -c user.name=t -c user.email=t@e add calc.c && "
                                  "git -c user.name=t -c user.email=t@e commit -q -m one"},
                                 {}, "", repo);
  ASSERT_EQ(git.status, 0) << git.err;
  // One line edited (3), lines added (5-10, 14-16), and the old unused function deleted.
  writeFile(source,
            "#include <stdio.h>\n"                              // 1
            "int twice(int x) {\n"                              // 2
            "  return x + x;\n"                                 // 3: edited, ran
            "}\n"                                               // 4
            "int fresh(int x) {\n"                              // 5: added
            "  int r = x;\n"                                    // 6: added, ran
            "  if (x > 100)\n"                                  // 7: added, ran
            "    r = -1;\n"                                     // 8: added, never ran
            "  return r + 2;\n"                                 // 9: added, ran
            "}\n"                                               // 10: added
            "int main(int argc, char **argv) {\n"               // 11
            "  int s = twice(argc);\n"                          // 12
            "  (void)argv;\n"                                   // 13
            "  s += fresh(argc);\n"                             // 14: added, ran
            "  if (argc > 50)\n"                                // 15: added, ran
            "    s = 0;\n"                                      // 16: added, never ran
            "  printf(\"%d\\n\", s);\n"                         // 17
            "  return 0;\n"                                     // 18
            "}\n");                                             // 19
  compiled(source);
  const ProcessResult built = runProcess(
      {"/bin/sh", "-c", "gcc --coverage -O0 -o calc calc.c && ./calc > /dev/null"}, {}, "", repo);
  ASSERT_EQ(built.status, 0) << built.err;
  const ProcessResult imported =
      runProcess({binPath("kestrel-import"), "-q", "-o", dir.file("calc.kgv"), "--root", "/", repo}, {}, "",
                 dir.path());
  ASSERT_EQ(imported.status, 0) << imported.err;
  ASSERT_TRUE(startViewer({"-diff=HEAD", "-adjustmentfilename=" + dir.file("adjust"), dir.file("calc.kgv")},
                          "Kestrelgauge*kgAnnotatedSource.geometry: 640x540+600+0\n", {"KESTREL_HOME=" + buildDir()}));
  const auto open = [&](const std::string& name, const std::string& child) {
    clickCell("kgOutline", row("kgOutline", name), 12);
    app->key("Right");
    return waitFor([&](const GuiState& s) { return s.row("kgOutline", child) >= 0; });
  };
  ASSERT_TRUE(open("repo/ ", " calc.c "));
  ASSERT_TRUE(open(" calc.c ", " fresh "));
  step("the outline shows the changed lines, the unused ones and their share");
  const std::vector<std::string> title = lines("kgTitle");
  const int wideOutline = last.find("kgOutline")->width;  // the window makes room for the columns
  EXPECT_NE(title[0].find("CHANGED"), std::string::npos) << title[0];
  EXPECT_TRUE(title[1].ends_with("changed  unused unused% ")) << title[1];
  const auto changed = [&](const std::string& name) {
    const std::string l = lines("kgOutline")[static_cast<size_t>(row("kgOutline", name))];
    std::smatch m;
    return std::regex_search(l, m, std::regex("(\\d+) +(\\d+) +(\\S+) *$")) ? m[1].str() + " " + m[2].str() + " " + m[3].str() : l;
  };
  // Lines with code among the changed ones: fresh's 5-9 (line 8 never ran), twice's 3, main's
  // 14-16 (16 never ran).
  EXPECT_EQ(changed(" fresh "), "5 1 20%");
  EXPECT_EQ(changed(" twice "), "1 0 0%");
  EXPECT_EQ(changed(" main "), "3 1 33%");
  EXPECT_EQ(changed(" calc.c "), "9 2 22%");
  EXPECT_EQ(changed("Total Coverage"), "9 2 22%");
  glyph("fresh");
  ASSERT_TRUE(waitSourceAt(5, 19)) << app->errorOutput();
  step("the numbers of exactly the changed lines are marked, in their own colour");
  // Git keeps the deleted function's closing brace as line 10's.
  EXPECT_EQ(last.find("kgLineNumbers")->field("changed"), "--c-ccccc----ccc---");
  // The source pane keeps its own colours: the unused changed line shows both.
  EXPECT_EQ(last.find("kgSource")->field("highlights")[7], 'n');
  Screenshot shot = app->screenshot();
  ASSERT_TRUE(shot.ok());
  const Point changedNumber = cell("kgLineNumbers", 2, 1), plain = cell("kgLineNumbers", 1, 1);
  EXPECT_EQ(shot.at(changedNumber.x, changedNumber.y), 0x87CEFAu);  // light sky blue
  EXPECT_NE(shot.at(plain.x, plain.y), 0x87CEFAu);
  step("c steps down to the unused changed lines, Shift+C up; the buttons do the same");
  keysToSource();
  app->key("Home");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.find("kgLineNumbers")->number("current") == 1; }));
  app->key("c");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.find("kgLineNumbers")->number("current") == 8; }));
  app->key("c");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.find("kgLineNumbers")->number("current") == 16; }));
  app->key("c");
  ASSERT_TRUE(waitMessage("No unused changed lines below"));
  EXPECT_EQ(current(), 16);
  app->key("shift+c");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.find("kgLineNumbers")->number("current") == 8; }));
  app->key("shift+c");
  ASSERT_TRUE(waitMessage("No unused changed lines above"));
  click("kgNextUnusedChanged");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.find("kgLineNumbers")->number("current") == 16; }));
  click("kgPrevUnusedChanged");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.find("kgLineNumbers")->number("current") == 8; }));
  step("marking an unused changed line takes it out of the gaps, in the outline too");
  keysToSource();
  app->key("d");
  ASSERT_TRUE(waitFor([&](const GuiState&) { return changed(" fresh ") == "5 0 0%"; })) << changed(" fresh ");
  EXPECT_EQ(changed(" calc.c "), "9 1 11%");
  EXPECT_EQ(changed("Total Coverage"), "9 1 11%");
  keysToSource();
  app->key("c");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.find("kgLineNumbers")->number("current") == 16; }));
  app->key("shift+c");
  ASSERT_TRUE(waitMessage("No unused changed lines above"));
  step("the View item takes the marks off the numbers");
  const std::string view = "kgAnnotatedSource.mainWindow.kgTopMenu.kgViewPulldown";
  menu(view, "kgView.kgHighlightChangedLines");
  ASSERT_TRUE(waitFor([](const GuiState& s) {
    return s.find("kgLineNumbers")->field("changed") == std::string(19, '-');
  }));
  EXPECT_EQ(app->stop(), 0);

  step("a revision git does not know is said once; the viewer runs on without the columns");
  ASSERT_TRUE(startViewer({"-diff=nosuchrev", "-adjustmentfilename=" + dir.file("adjust"), dir.file("calc.kgv")}, {},
                          {"KESTREL_HOME=" + buildDir()}));
  const std::string err = app->errorOutput();
  const std::string said = "Could not compare the sources with revision nosuchrev";
  ASSERT_NE(err.find(said), std::string::npos) << err;
  EXPECT_EQ(err.find(said, err.find(said) + 1), std::string::npos) << err;
  EXPECT_EQ(lines("kgTitle")[0].find("CHANGED"), std::string::npos);
  EXPECT_EQ(lines("kgTitle")[1].find("changed"), std::string::npos);
  EXPECT_LT(last.find("kgOutline")->width, wideOutline);
  step("the View menu compares with a revision: the columns come, Clear takes them away");
  menu("kgViewPulldown", "kgView.kgDiffDialog");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.viewable("kgDiffDialog_popup"); }));
  ASSERT_TRUE(type("kgDiffRevision", "HEAD"));
  click("kgDiffDialog.kgOK");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.lines("kgTitle")[1].ends_with("changed  unused unused% "); }))
      << last.lines("kgTitle")[1];
  EXPECT_EQ(changed("Total Coverage"), "9 2 22%");
  menu("kgViewPulldown", "kgView.kgDiffDialog");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.viewable("kgDiffDialog_popup"); }));
  click("kgDiffDialog.kgDiffClear");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.lines("kgTitle")[1].find("changed") == std::string::npos; }));
  step("a revision git refuses in the dialog is shown in the error dialog, and nothing changes");
  menu("kgViewPulldown", "kgView.kgDiffDialog");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.viewable("kgDiffDialog_popup"); }));
  ASSERT_TRUE(type("kgDiffRevision", "nosuchrev"));
  click("kgDiffDialog.kgOK");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.viewable("kgErrorDialog"); }));
  EXPECT_NE(last.find("kgErrorDialog")->field("message").find(said), std::string::npos)
      << last.find("kgErrorDialog")->field("message");
  click("kgErrorDialog.kgOK");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return !s.viewable("kgErrorDialog"); }));
  EXPECT_EQ(lines("kgTitle")[1].find("changed"), std::string::npos);
}

}  // namespace
}  // namespace kgtest
