// What a user new to the annotated source window meets on the first day, on a private X
// server: where the first opening puts the function, where the keys go after the search
// bar's fields, what the message line says after each step, line numbers past 99999, long
// lines with markers, the colours of the highlight kinds, and a source the viewer itself
// marked and saved, opened again and imported again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <sstream>

#include "tests/common/gui_driver.h"
#include "tests/common/kgv_test_util.h"

namespace kgtest {
namespace {

// Fixture for the three tests. Each wait helper hands a predicate to waitFor and passes once a
// reported GuiState satisfies it; the others click cells or move the pointer on the viewer's
// widgets.
class FirstDaySource : public GuiTest {
 protected:
  // Every record and every row name below expects the sources under src/, so the directory must
  // exist before any file is written.
  void SetUp() override { mkdir(dir.file("src").c_str(), 0755); }
  // A source a minute older than its build, as after a real compile.
  static void compiled(const std::string& source) {
    // utimes takes the access time, then the modification time; both go back 60 seconds. The build
    // stamp that record() writes is the current time, so the source reads as older than its build.
    struct timeval old[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
    utimes(source.c_str(), old);
  }
  // One "record <path> build=<now>" header followed by the given function and block lines; for
  // example, record("walk.c", ...) names <dir>/src/walk.c. Several results can be concatenated
  // into one data set, as the second test does.
  std::string record(const std::string& name, const std::string& functions) {
    return "record " + dir.file("src/" + name) + " build=" + std::to_string(time(nullptr)) + "\n" + functions;
  }
  // The geometry resource always comes first and any extra resources follow it on their own lines.
  // With no resources, the source window only gets its size and place.
  bool view(const std::string& data, const std::string& resources = {}) {
    makeKgv(dir, "p.kgv", data);
    return startViewer({"-adjustmentfilename=" + dir.file("adjust"), dir.file("p.kgv")},
                       "Kestrelgauge*kgAnnotatedSource.geometry: 640x540+600+0\n" + resources,
                       {"KESTREL_HOME=" + buildDir()});
  }
  // Selects the row and opens it with Right, until a row holding `child` shows.
  bool open(const std::string& name, const std::string& child) {
    // Column 12 of the row is clicked to select it without hitting its glyph. The wait ends as
    // soon as any row contains `child`, so it also passes if the row was already expanded.
    clickCell("kgOutline", row("kgOutline", name), 12);
    app->key("Right");
    return waitFor([&](const GuiState& s) { return s.row("kgOutline", child) >= 0; });
  }
  // The spaces around the name keep " f " from matching rows that only contain the letter. Column
  // 9 is where the clicked glyph sits, and clicking it opens the function in the source window.
  void glyph(const std::string& function) { clickCell("kgOutline", row("kgOutline", " " + function + " "), 9); }
  // Unlike waitCurrent, this also accepts the moment before the window exists, so it can follow
  // the click that opens the window.
  bool waitSourceAt(int line) {
    return waitFor([&](const GuiState& s) {
      const WidgetInfo* n = s.find("kgLineNumbers");
      return n && n->flag("viewable") && n->number("current") == line;
    });
  }
  bool waitCurrent(int line) {
    // Dereferences kgLineNumbers without a check, so it may only be used once the source window is
    // up.
    return waitFor([line](const GuiState& s) { return s.find("kgLineNumbers")->number("current") == line; });
  }
  bool waitMessage(const std::string& text) {
    return waitFor([&](const GuiState& s) {
      return s.find("kgDetailMessage") && s.find("kgDetailMessage")->field("label") == text;
    });
  }
  bool waitLine(const std::string& pane, int line, const std::string& text) {
    return waitFor([&](const GuiState& s) {
      const std::vector<std::string> l = s.lines(pane);
      // `line` counts from 1, and the pane's lines from 0. The predicate stays false until the
      // pane has at least that many lines.
      return l.size() >= static_cast<size_t>(line) && l[static_cast<size_t>(line - 1)] == text;
    });
  }
  void keysToSource() {
    const WidgetInfo src = *look().find("kgSource");
    // The keyboard goes where the pointer rests, so keys sent after this reach the panes and not a
    // search field.
    app->moveTo(src.x + src.width / 2, src.y + src.height / 2);
  }
  // The widget of the source window that has the keyboard, by its last name.
  static std::string focusOf(const GuiState& s) {
    // Only the first "focus " line that names the source window counts, and the text after its
    // last dot is returned; for example, "...kgSearchBar.kgGoto" gives "kgGoto". An empty result
    // means no such line was reported.
    std::istringstream in(s.raw());
    for (std::string l; std::getline(in, l);) {
      if (!l.starts_with("focus ") || l.find("kgAnnotatedSource") == std::string::npos) continue;
      return l.substr(l.rfind('.') + 1);
    }
    return "";
  }
  bool waitFocus(const std::string& name) {
    return waitFor([&](const GuiState& s) { return focusOf(s) == name; });
  }
  const std::string fileMenu = "kgAnnotatedSource.mainWindow.kgTopMenu.kgFilePulldown";
};

TEST_F(FirstDaySource, TheFirstOpeningCentresItsLineAndTheKeysAndTheMessageLineFollowTheUser) {
  std::ostringstream text;
  // 57 filler lines put f's two comment lines at 58-59 and its signature at 60.
  for (int l = 1; l <= 57; ++l) text << "/* filler " << l << " */\n";
  text << "/* f: what it is for */\n"   // 58
       << "/* and how to call it */\n"  // 59
       << "int f(int x) {\n"            // 60
       << "  int a = x;\n"              // 61
       << "  if (a > 5)\n"              // 62
       << "    a = 0;\n"                // 63
       << "  return a;\n"               // 64
       << "}\n";                        // 65
  for (int l = 66; l <= 99; ++l) text << "/* more " << l << " */\n";
  text << "int g(void) {\n  return 7;\n}\n";  // 100-102
  for (int l = 103; l <= 120; ++l) text << "/* end " << l << " */\n";
  const std::string source = dir.file("src/walk.c");
  writeFile(source, text.str());
  compiled(source);
  ASSERT_TRUE(view(record("walk.c", "function f line=60 calls=1\nblock 61 hits=1\nblock 62 hits=1\nblock 63 hits=0\n"
                                    "block 64 hits=1\nfunction g line=100 calls=0\nblock 101 hits=0\n")));
  ASSERT_TRUE(open("src/ ", " walk.c "));
  ASSERT_TRUE(open(" walk.c ", " f "));

  step("the first opening centres the function's line: its comment and signature are in view");
  glyph("f");
  ASSERT_TRUE(waitSourceAt(61)) << app->errorOutput();  // its first line with code
  const WidgetInfo pane = *last.find("kgSource");
  const int visible = pane.number("visible");
  // The file must be taller than the pane, or centring could not be seen.
  ASSERT_LT(visible, 120);
  // Centred to a line: the pane may settle its height by a line after the window is mapped.
  EXPECT_NEAR(pane.number("top"), 60 - visible / 2, 1);
  EXPECT_LT(pane.number("top"), 57);
  EXPECT_EQ(last.find("kgDetailMessage")->field("label"), "0 deadcode, 0 tested, 0 inspected");

  step("a message goes at the next step that succeeds; the totals come back");
  keysToSource();
  app->key("n");
  // From 61, "n" skips used 62 and stops at 63; the next "n" stops at 101, and a third one finds
  // nothing.
  ASSERT_TRUE(waitCurrent(63));
  app->key("n");
  ASSERT_TRUE(waitCurrent(101));
  app->key("n");
  ASSERT_TRUE(waitMessage("No unused lines below"));
  app->key("p");
  // The step that succeeds replaces the "No unused lines below" message with the totals again.
  ASSERT_TRUE(waitCurrent(63));
  EXPECT_EQ(last.find("kgDetailMessage")->field("label"), "0 deadcode, 0 tested, 0 inspected");
  app->key("n");
  app->key("n");
  ASSERT_TRUE(waitMessage("No unused lines below"));
  clickCell("kgSource", 99, 3);  // a click on a line goes through too
  ASSERT_TRUE(waitMessage("0 deadcode, 0 tested, 0 inspected"));
  EXPECT_EQ(last.find("kgLineNumbers")->number("current"), 100);

  step("after Return in a field the keys are the panes' again, and the totals count each mark");
  ASSERT_TRUE(enter("kgGoto", "63"));
  ASSERT_TRUE(waitCurrent(63));
  ASSERT_TRUE(waitFocus("kgSource"));
  app->key("d");
  // The letters' pane has five columns: D in the first and T in the last.
  ASSERT_TRUE(waitLine("kgAdjustPane", 63, "D    "));
  EXPECT_EQ(last.find("kgGoto")->field("value"), "");
  ASSERT_TRUE(waitMessage("1 deadcode, 0 tested, 0 inspected"));
  ASSERT_TRUE(enter("kgFind", "return 7"));
  ASSERT_TRUE(waitCurrent(101));
  app->key("t");
  ASSERT_TRUE(waitLine("kgAdjustPane", 101, "    T"));
  EXPECT_EQ(last.find("kgFind")->field("value"), "return 7");
  ASSERT_TRUE(waitMessage("1 deadcode, 1 tested, 0 inspected"));
  menu(fileMenu, "kgFile.kgWritePlainSource");
  // The save item turns insensitive once the write is done, so this is the point where the file on
  // disk can be read.
  ASSERT_TRUE(waitFor([](const GuiState& s) { return !s.find("kgFile.kgWritePlainSource")->flag("sensitive"); }));
  EXPECT_EQ(last.find("kgDetailMessage")->field("label"), "1 deadcode, 1 tested, 0 inspected");
  EXPECT_NE(readFile(source).find("    a = 0; /* kestrel: deadcode */\n"), std::string::npos);
  // A click in the letters' pane takes a mark off, and the totals follow.
  clickCell("kgAdjustPane", 100, 4);
  ASSERT_TRUE(waitLine("kgAdjustPane", 101, "     "));
  ASSERT_TRUE(waitMessage("1 deadcode, 0 tested, 0 inspected"));

  step("Tab goes from the panes to the fields and back; Shift+Tab the other way");
  keysToSource();
  app->key("Home");
  ASSERT_TRUE(waitCurrent(1));
  // Tab order is source, goto, find, then back to source; Shift+Tab runs the other way, as the
  // steps below trace.
  app->key("Tab");
  ASSERT_TRUE(waitFocus("kgGoto")) << focusOf(last) << app->errorOutput();
  app->xdotool({"type", "65"});
  app->key("Return");
  ASSERT_TRUE(waitCurrent(65));
  ASSERT_TRUE(waitFocus("kgSource"));
  app->key("Tab");
  ASSERT_TRUE(waitFocus("kgGoto"));
  app->key("Tab");
  ASSERT_TRUE(waitFocus("kgFind"));
  app->key("shift+Tab");
  ASSERT_TRUE(waitFocus("kgGoto"));
  app->key("shift+Tab");
  ASSERT_TRUE(waitFocus("kgSource"));
  app->key("shift+Tab");
  ASSERT_TRUE(waitFocus("kgFind"));
  app->key("Tab");
  ASSERT_TRUE(waitFocus("kgSource"));
  app->key("Home");  // still the panes' keys
  ASSERT_TRUE(waitCurrent(1));
}

TEST_F(FirstDaySource, EachHighlightKindHasItsColourLineNumbersPast99999FitAndCutLinesShowTheirMarker) {
  const std::string pad(6000, 'x');
  writeFile(dir.file("src/kinds.c"),
            "int used_fn(int x) {\n"                      // 1
            "  int u = x;\n"                              // 2: used
            "  return u;\n"                               // 3: used
            "}\n"                                         // 4
            "int unused_fn(void) {\n"                     // 5
            "  int n = 0;\n"                              // 6: unused
            "  return n;\n"                               // 7: unused
            "}\n"                                         // 8
            "int marked(void) {\n"                        // 9
            "  int d = 0; /* kestrel: deadcode */\n"      // 10: dead code
            "  int t = 0; /* kestrel: tested */\n"        // 11: tested
            "  int i = 0; /* kestrel: inspected */\n"     // 12: inspected
            "  return d + t + i; /* " + pad + " */\n"     // 13: unused, cut
            "}\n");                                       // 14
  std::ostringstream big;
  // Just over 100000 lines put h's body on a six-digit line number.
  for (int l = 1; l <= 100019; ++l) big << "/* " << l << " */\n";
  big << "int h(void) {\n  return 1;\n}\n";  // 100020-100022
  for (int l = 100023; l <= 100080; ++l) big << "/* " << l << " */\n";
  writeFile(dir.file("src/big.c"), big.str());
  compiled(dir.file("src/kinds.c"));
  compiled(dir.file("src/big.c"));
  // Both files go into one data set. The four resources turn on every highlight kind so that each
  // has a colour to check.
  ASSERT_TRUE(view(record("kinds.c", "function used_fn line=1 calls=1\nblock 2 hits=1\nblock 3 hits=1\n"
                                     "function unused_fn line=5 calls=0\nblock 6 hits=0\nblock 7 hits=0\n"
                                     "function marked line=9 calls=0\nblock 10 hits=0\nblock 11 hits=0\n"
                                     "block 12 hits=0\nblock 13 hits=0\n") +
                       record("big.c", "function h line=100020 calls=1\nblock 100021 hits=1\n"),
                   "Kestrelgauge*highlightUsedLines: true\nKestrelgauge*highlightDeadcodeLines: true\n"
                   "Kestrelgauge*highlightTestedLines: true\nKestrelgauge*highlightInspectedLines: true\n"));
  ASSERT_TRUE(open("src/ ", " kinds.c "));
  ASSERT_TRUE(open(" kinds.c ", " marked "));
  glyph("used_fn");
  ASSERT_TRUE(waitSourceAt(2)) << app->errorOutput();

  step("used, unused, dead code, tested and inspected lines each in a colour of their own");
  const std::string h = last.find("kgSource")->field("highlights");
  ASSERT_EQ(h.size(), 14u);
  EXPECT_EQ(std::string({h[1], h[5], h[9], h[10], h[11], h[12]}), "undtin");
  Screenshot shot = app->screenshot();
  ASSERT_TRUE(shot.ok());
  // Column 0 of each line is a blank that takes the background.
  const std::pair<int, std::uint32_t> kinds[] = {
      {1, 0xD8F5D8}, {5, 0xB22222}, {9, 0x909090}, {10, 0xB8D8F8}, {11, 0xD8A0D8}};
  std::set<int> brightness;
  for (const auto& [line, colour] : kinds) {
    const Point p = cell("kgSource", line, 0);
    // The pixel value is 0xRRGGBB, and the luma formula below takes red, green and blue from it by
    // shifting.
    const std::uint32_t seen = shot.at(p.x, p.y);
    EXPECT_EQ(seen, colour) << "line " << line + 1;
    // On a display of greys they still differ: by brightness, a step of a tenth at least.
    const double luma = 0.299 * (seen >> 16) + 0.587 * ((seen >> 8) & 0xFF) + 0.114 * (seen & 0xFF);
    // Luma runs from 0 to 255, so dividing by 25.5 and rounding gives a bucket from 0 to 10; for
    // example, 127.5 lands in bucket 5. Five distinct buckets mean that no two kinds share a
    // tenth.
    brightness.insert(static_cast<int>(std::lround(luma / 25.5)));
  }
  EXPECT_EQ(brightness.size(), 5u);
  // The counts pane shows the lines in the same colours.
  const Point unusedCount = cell("kgCounts", 5, 0);
  EXPECT_EQ(shot.at(unusedCount.x, unusedCount.y), 0xB22222u);

  step("a marker put on a line longer than is shown appears after the cut");
  // The ellipsis (U+2026) shows where the line was cut; on failure, the tail from character 4990
  // is printed.
  EXPECT_TRUE(last.lines("kgSource")[12].ends_with("xxx\u2026")) << last.lines("kgSource")[12].substr(4990);
  clickCell("kgAdjustPane", 12, 0);
  ASSERT_TRUE(waitLine("kgAdjustPane", 13, "D    "));
  // The marker is placed after the ellipsis, so it stays in view even though its text lies beyond
  // the cut.
  ASSERT_TRUE(waitFor([](const GuiState& s) {
    return s.lines("kgSource")[12].ends_with("xxx\u2026 kestrel: deadcode */");
  })) << last.lines("kgSource")[12].substr(4990);
  EXPECT_EQ(last.find("kgSource")->field("highlights")[12], 'd');

  step("line numbers of six digits are shown whole");
  menu(fileMenu, "kgFile.kgClose");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.viewable("kgSaveAndClose"); }));
  click("kgCloseOnly");
  ASSERT_TRUE(waitFor([&](const GuiState&) { return shells("kgAnnotatedSource") == 0; }));
  // src/ is still expanded, so only big.c needs opening.
  ASSERT_TRUE(open(" big.c ", " h "));
  glyph("h");
  ASSERT_TRUE(waitSourceAt(100021)) << app->errorOutput();
  const WidgetInfo numbers = *last.find("kgLineNumbers");
  const int cellWidth = std::stoi(numbers.field("cell"));
  // Between six and eight cells wide means every digit of 100021 fits, without a wide margin.
  EXPECT_GE(numbers.width, 6 * cellWidth);
  EXPECT_LT(numbers.width, 8 * cellWidth);
  const WidgetInfo src = *last.find("kgSource");
  EXPECT_NEAR(src.number("top"), 100020 - src.number("visible") / 2, 1);
}

// A program built with gcc's coverage and imported: the user marks a line and saves, and the
// source, now newer than the build, opens again without the question; a real edit still asks.
TEST_F(FirstDaySource, ASourceTheViewerMarkedOpensAgainWithoutAskingWhetherItChanged) {
  const std::string source = dir.file("src/prog.c");
  const std::string text =
      "#include <stdio.h>\n"
      "int twice(int x) {\n"
      "  if (x > 100)\n"
      "    return 0;\n"
      "  return 2 * x;\n"
      "}\n"
      "int main(void) {\n"
      "  printf(\"%d\\n\", twice(2));\n"
      "  return 0;\n"
      "}\n";
  writeFile(source, text);
  compiled(source);
  // gcc runs inside src so that the relative prog.c and the coverage files it writes are found
  // there. The run of ./prog produces the counts that the import reads.
  const ProcessResult built =
      runProcess({"/bin/sh", "-c", "gcc --coverage -O0 -o prog prog.c && ./prog > /dev/null"}, {}, "", dir.file("src"));
  ASSERT_EQ(built.status, 0) << built.err;
  const ProcessResult imported = runProcess(
      {binPath("kestrel-import"), "-q", "-o", dir.file("p.kgv"), "--root", "/", dir.file("src")}, {}, "", dir.path());
  ASSERT_EQ(imported.status, 0) << imported.err;
  ASSERT_TRUE(startViewer({"-adjustmentfilename=" + dir.file("adjust"), dir.file("p.kgv")},
                          "Kestrelgauge*kgAnnotatedSource.geometry: 640x540+600+0\n", {"KESTREL_HOME=" + buildDir()}));
  ASSERT_TRUE(open("src/ ", " prog.c "));
  ASSERT_TRUE(open(" prog.c ", " twice "));
  glyph("twice");
  ASSERT_TRUE(waitSourceAt(2)) << app->errorOutput();
  clickCell("kgAdjustPane", 3, 0);
  ASSERT_TRUE(waitLine("kgAdjustPane", 4, "D    "));
  menu(fileMenu, "kgFile.kgWritePlainSource");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return !s.find("kgFile.kgWritePlainSource")->flag("sensitive"); }));
  ASSERT_NE(readFile(source).find("    return 0; /* kestrel: deadcode */\n"), std::string::npos);
  // Closing without a question works here only because the mark was saved first.
  const auto reopen = [&] {
    menu(fileMenu, "kgFile.kgClose");
    EXPECT_TRUE(waitFor([&](const GuiState&) { return shells("kgAnnotatedSource") == 0; }));
    glyph("twice");
  };
  // Newer than the build by a minute, as a later save is.
  struct timeval later[2] = {{time(nullptr) + 60, 0}, {time(nullptr) + 60, 0}};
  utimes(source.c_str(), later);

  step("only the viewer's marks changed: no question");
  reopen();
  // Waiting for either the question or the window lets an unwanted question fail at once instead
  // of timing out.
  ASSERT_TRUE(waitFor([](const GuiState& s) {
    return s.viewable("kgContinue") || (s.find("kgLineNumbers") && s.find("kgLineNumbers")->flag("viewable"));
  })) << app->errorOutput();
  EXPECT_FALSE(last.viewable("kgContinue"));
  // The mark comes back from the marker comment saved in the source.
  ASSERT_TRUE(waitLine("kgAdjustPane", 4, "D    "));

  step("a real edit since the build is asked about");
  std::string edited = readFile(source);
  // An edit of the same length keeps every line where it was, so only the content differs from the
  // build.
  edited.replace(edited.find("2 * x"), 5, "x + x");
  writeFile(source, edited);
  // writeFile has just set the modification time to now, so the same future time is set again; the
  // only difference from the first reopening is then the edit.
  utimes(source.c_str(), later);
  reopen();
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.viewable("kgContinue"); })) << app->errorOutput();
  EXPECT_NE(last.raw().find("Source file has been modified since object file was compiled."), std::string::npos);
  click("kgContinue");
  ASSERT_TRUE(waitLine("kgSource", 5, "  return x + x;"));
}

}  // namespace
}  // namespace kgtest
