// The main window as a new user first tries it: the size and place asked for, a larger font,
// names in Japanese and with accents, the line naming the row under the pointer, the Columns
// dialog's check boxes, and every file listed flat to find the worst one.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

#include "engine/coverage/sort_orders.h"
#include "engine/support/display_width.h"
#include "tests/common/gui_driver.h"
#include "tests/common/kgv_test_util.h"

namespace kgtest {
namespace {

// Three generate lines give three directories, and their record counts 6, 3 and 2 add up to the 11
// files the flat listing expects. The outline opens with the total and those three directories,
// which is why the tests wait for 4 rows.
const char kData[] =
    "clockTime 50\n"
    "generate records=6 first=0 functions=3 blocks=4 seed=1\n"
    "generate records=3 first=100 functions=2 blocks=6 seed=2\n"
    "generate records=2 first=200 functions=4 blocks=2 seed=3\n";

// The top-level window's place and size as the X server has them.
struct Geometry {
  // -1 stands for a field that was not found in xwininfo's output, because field() returns -1 when
  // its regex finds no match.
  int x = -1, y = -1, width = -1, height = -1;
};

class FirstDayMain : public GuiTest {
 protected:
  // Every test gets a fresh app.kgv in its directory before it starts a viewer.
  void SetUp() override { makeKgv(dir, "app.kgv", kData); }
  // Polls until the outline has exactly n lines, so a state with more or fewer rows never
  // satisfies the wait.
  bool waitRows(size_t n) {
    return waitFor([n](const GuiState& s) { return s.lines("kgOutline").size() == n; });
  }
  Geometry windowGeometry() {
    // The name pattern is anchored, so only a window named exactly Kestrelgauge matches. Only the
    // first id line is used; if the output has no newline, the whole output is taken.
    auto id = runProcess({"/usr/bin/xdotool", "search", "--name", "^Kestrelgauge$"}, {"DISPLAY=" + server().display()});
    const std::string window = id.out.substr(0, id.out.find('\n'));
    auto info = runProcess({"/usr/bin/xwininfo", "-id", window}, {"DISPLAY=" + server().display()});
    Geometry g;
    std::smatch m;
    auto field = [&](const char* name) {
      // Captures a possibly negative integer after the label and its whitespace, through the
      // shared match m. "Absolute" coordinates are taken so the place is measured on the screen,
      // not inside the window manager's frame.
      return std::regex_search(info.out, m, std::regex(std::string(name) + ":\\s+(-?\\d+)")) ? std::stoi(m[1]) : -1;
    };
    g.x = field("Absolute upper-left X");
    g.y = field("Absolute upper-left Y");
    g.width = field("Width");
    g.height = field("Height");
    return g;
  }
  // Columns of ink (dark pixels) across a screen line of a text, from x0 to x1.
  static std::vector<int> inkColumns(const Screenshot& shot, int x0, int x1, int y0, int y1) {
    // Each column goes in at most once, at its first dark pixel, so the result is ascending and
    // back() is the rightmost inked column. A pixel counts as dark when its low byte is below
    // 0x80.
    std::vector<int> xs;
    for (int x = x0; x < x1; ++x)
      for (int y = y0; y < y1; ++y)
        if ((shot.at(x, y) & 0xFF) < 0x80) {
          xs.push_back(x);
          break;
        }
    return xs;
  }
  // The dark pixels in the indicator square at the left of a toggle button.
  static int indicatorInk(const Screenshot& shot, const WidgetInfo& toggle) {
    int ink = 0;
    // The width is capped at 24 pixels so the label text right of the indicator is not counted.
    // For a 30-pixel-high toggle, 24 columns by 30 rows are scanned.
    const int side = std::min(toggle.height, 24);
    for (int y = toggle.y; y < toggle.y + toggle.height; ++y)
      for (int x = toggle.x; x < toggle.x + side; ++x) {
        const uint32_t p = shot.at(x, y);
        // Averages the three colour bytes, so a pixel of 0x40 in each channel gives 0x40 and
        // counts as ink, being under 0x50.
        const int grey = ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3;
        ink += grey < 0x50;
      }
    return ink;
  }
};

TEST_F(FirstDayMain, TheAskedGeometryIsTheWindowsAndTheHeadingsFollowTheRowsFont) {
  step("-geometry gives the visible window that size and place");
  // The arguments are the command line, the resource text (empty here) and the environment.
  ASSERT_TRUE(startViewer({"-geometry", "900x500+10+10", dir.file("app.kgv")}, {}, {"KESTREL_HOME=" + buildDir()}));
  ASSERT_TRUE(waitRows(4));
  Geometry g = windowGeometry();
  EXPECT_EQ(g.width, 900);
  EXPECT_EQ(g.height, 500);
  EXPECT_EQ(g.x, 10);
  EXPECT_EQ(g.y, 10);
  // The first viewer must exit with status 0 before the second one starts; on failure its error
  // output is printed.
  ASSERT_EQ(app->stop(), 0) << app->errorOutput();

  step("the geometry resource does the same, and a larger rows' font takes the headings along");
  ASSERT_TRUE(startViewer({dir.file("app.kgv")},
                          "kestrel.kestrel.geometry: 700x400+5+5\n"
                          "Kestrelgauge*kgOutline.fontName: DejaVu Sans Mono:size=12\n",
                          {"KESTREL_HOME=" + buildDir()}));
  ASSERT_TRUE(waitRows(4));
  g = windowGeometry();
  EXPECT_EQ(g.width, 700);
  EXPECT_EQ(g.height, 400);
  EXPECT_EQ(g.x, 5);
  EXPECT_EQ(g.y, 5);
  const WidgetInfo title = *last.find("kgTitle"), outline = *last.find("kgOutline");
  // The heading and the rows report the same cell size, meaning both were laid out with the same
  // font.
  EXPECT_EQ(title.field("cell"), outline.field("cell"));
  int cw = 0, ch = 0;
  ASSERT_EQ(sscanf(outline.field("cell").c_str(), "%dx%d", &cw, &ch), 2);
  EXPECT_GT(cw, 8) << "the rows draw in the larger font";
  // On the screen, the heading "Runs" ends over the overall row's last figure of that column:
  // the ink of both lines ends within a cell of each other across the first 60 columns.
  const std::vector<std::string> heading = last.lines("kgTitle");
  const size_t runsEnd = heading[1].find("Runs") + 4;
  // If "Runs" were missing, find would return npos and the +4 would wrap around, so the comparison
  // is made against npos + 4.
  ASSERT_NE(runsEnd, std::string::npos + 4);
  Screenshot shot = app->screenshot();
  ASSERT_TRUE(shot.ok());
  // The scanned band covers the six cells that end where "Runs" ends. With outline.x 0, runsEnd 40
  // and cw 10, left is 2 + 34 * 10 = 342 and right is 402, unless the outline is narrower than
  // that.
  const int left = outline.x + 2 + static_cast<int>(runsEnd - 6) * cw;
  const int right = std::min(outline.x + outline.width, outline.x + 2 + static_cast<int>(runsEnd) * cw);
  const int titleLine2 = title.y + ch;
  // The second heading line starts one cell height below the title's top. Trimming 2 pixels above
  // and 3 below keeps neighbouring lines out of the band.
  const std::vector<int> headingInk = inkColumns(shot, left, right, titleLine2 + 2, titleLine2 + ch - 3);
  ASSERT_FALSE(headingInk.empty());
  // The tolerance is two cells, so a heading that ends a whole column away still fails.
  EXPECT_NEAR(headingInk.back(), outline.x + 2 + static_cast<int>(runsEnd) * cw, 2 * cw)
      << "the heading's Runs ends where its column ends";
}

TEST_F(FirstDayMain, NamesInJapaneseAndWithAccentsKeepTheColumnsAndDrawTheirOwnGlyphs) {
  makeKgv(dir, "intl.kgv",
          "record src/テスト.c\nfunction größe line=1 calls=0\nblock 2 hits=0\nblock 3 hits=0\n"
          "record src/café.c\nfunction naïve line=1 calls=1\nblock 2 hits=1\n"
          "record src/plain.c\nfunction plain line=1 calls=1\nblock 2 hits=1\n");
  ASSERT_TRUE(startViewer({dir.file("intl.kgv")}, {}, {"KESTREL_HOME=" + buildDir()}));
  // The three src/ records share one directory, so the outline shows the total plus that
  // directory.
  ASSERT_TRUE(waitRows(2));
  clickCell("kgOutline", 0, 10);
  menu("kgActions", "kgExpandCollapseMenu.QR_OutlineExpandAll");
  // Expanding everything adds the three files and their three functions.
  ASSERT_TRUE(waitRows(2 + 3 + 3));
  step("every row takes as many columns as the headings, whatever bytes its name takes");
  const std::vector<std::string> rows = last.lines("kgOutline"), title = last.lines("kgTitle");
  const size_t width = kgDisplayWidth(title[1]);
  std::set<std::string> names;
  for (const std::string& l : rows) {
    // The comparison uses kgDisplayWidth, not size(), because the UTF-8 names take more bytes than
    // the columns they occupy.
    EXPECT_EQ(kgDisplayWidth(l), width) << l;
    std::smatch m;
    // The first word after the indent is the row's name.
    if (std::regex_search(l, m, std::regex("^ +(\\S+)"))) names.insert(m[1]);
  }
  for (const char* n : {"テスト.c", "café.c", "größe", "naïve", "plain.c"}) EXPECT_EQ(names.count(n), 1u) << n;
  // The figures after a Japanese name start in the column where those after an accented one
  // do (single digits in both): the name's cell is as wide on the screen.
  const int jp = row("kgOutline", "テスト.c"), other = row("kgOutline", "café.c");
  ASSERT_GE(jp, 0);
  ASSERT_GE(other, 0);
  auto figures = [&](int r) {
    // Skipping ".c" leaves the blank that follows it; the next line then strips all leading
    // blanks, so only the figures are compared.
    const std::string after = rows[r].substr(rows[r].find(".c ") + 2);
    return after.substr(after.find_first_not_of(' '));
  };
  EXPECT_EQ(kgDisplayWidth(figures(jp)), kgDisplayWidth(figures(other))) << figures(jp) << "\n" << figures(other);

  step("the Japanese name is drawn in a font that has it: two cells a character, three glyphs");
  const WidgetInfo text = *last.find("kgOutline");
  int cw = 8, ch = 17;
  sscanf(text.field("cell").c_str(), "%dx%d", &cw, &ch);
  // The byte index equals the screen column only because every byte before the character is a
  // one-column blank.
  const int col = static_cast<int>(rows[jp].find("テ"));  // the bytes before it are blanks
  Screenshot shot = app->screenshot();
  ASSERT_TRUE(shot.ok());
  // Subtracting the first visible row, "top", turns the outline row into a visible line.
  const int y0 = text.y + (jp - text.number("top")) * ch;
  std::vector<std::vector<bool>> glyphs;
  int inkWidth = 0;
  for (int k = 0; k < 3; ++k) {
    std::vector<bool> bits;
    // Each wide character covers two cells, so the k-th one starts 2k cells after col; the 2 is
    // the pixel inset used elsewhere for the text.
    const int x0 = text.x + 2 + (col + 2 * k) * cw;
    bool rightHalf = false;
    for (int y = y0; y < y0 + ch; ++y)
      for (int x = x0; x < x0 + 2 * cw; ++x) {
        const bool dark = (shot.at(x, y) & 0xFF) < 0x80;
        bits.push_back(dark);
        // Ink more than one pixel past the first cell counts, which ignores a glyph that merely
        // touches the boundary.
        rightHalf |= dark && x >= x0 + cw + 1;
      }
    inkWidth += rightHalf;
    glyphs.push_back(bits);
  }
  EXPECT_EQ(inkWidth, 3) << "each wide character reaches into its second cell";
  EXPECT_NE(glyphs[0], glyphs[1]) << "テ and ス look different (not the same missing-glyph box)";
  EXPECT_NE(glyphs[1], glyphs[2]) << "ス and ト look different";
  // The accented name reads back as it is, with no cell of its own for the accent.
  const int fn = row("kgOutline", "größe");
  ASSERT_GE(fn, 0);
  // Function rows are indented 12 blanks (3 per level under the total), so the name starts at byte
  // 12 only if no extra bytes or cells come before it.
  EXPECT_EQ(rows[fn].find("größe"), 12u);
}

TEST_F(FirstDayMain, TheRowUnderThePointerIsNamedAfterKeysAndTheColumnChecksReadAtAGlance) {
  ASSERT_TRUE(startViewer({dir.file("app.kgv")}, {}, {"KESTREL_HOME=" + buildDir()}));
  ASSERT_TRUE(waitRows(4));
  clickCell("kgOutline", 0, 10);
  menu("kgActions", "kgExpandCollapseMenu.QR_OutlineExpandAll");
  // 47 rows are 1 total + 3 directories + 11 files + 6*3 + 3*2 + 2*4 functions.
  ASSERT_TRUE(waitRows(47));
  step("Page Down moves the rows under a still pointer: the line names the new row");
  const Point p = cell("kgOutline", 5, 12);
  app->moveTo(p.x, p.y);
  std::string before;
  ASSERT_TRUE(waitFor([&](const GuiState& s) {
    // A label longer than two characters means some row is named; it is kept in before to compare
    // after scrolling.
    before = s.find("kgRowName")->field("label");
    return before.size() > 2;
  }));
  // "Next" is the X keysym of Page Down.
  app->key("Next");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.find("kgOutline")->number("top") > 0; }));
  const int top = last.find("kgOutline")->number("top");
  std::smatch m;
  const std::string now = last.lines("kgOutline").at(static_cast<size_t>(top + 5));
  ASSERT_TRUE(std::regex_search(now, m, std::regex("^ +(\\S+)")));
  const std::string shortName = m[1];
  EXPECT_TRUE(waitFor([&](const GuiState& s) {
    return s.find("kgRowName")->field("label").find(shortName) != std::string::npos;
  })) << "named: " << last.find("kgRowName")->field("label") << ", under the pointer: " << shortName;
  EXPECT_NE(last.find("kgRowName")->field("label"), before);

  step("the Columns dialog's toggles show a check when set and none when not");
  menu("kgViewPulldown", "kgView.kgColumns");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.viewable("kgColumnsDialog"); }));
  const WidgetInfo on = *last.find("kgMiscellaneous.kgColumnsSubmenu.showNumberOfRuns");
  const WidgetInfo off = *last.find("kgLines.kgColumnsSubmenu.showLinesTotal");
  ASSERT_EQ(on.field("set"), "1");
  ASSERT_EQ(off.field("set"), "0");
  Screenshot shot = app->screenshot();
  ASSERT_TRUE(shot.ok());
  const int inkOn = indicatorInk(shot, on), inkOff = indicatorInk(shot, off);
  // Requires at least 12 more dark pixels than the unset indicator, so anti-aliasing noise cannot
  // pass as a check.
  EXPECT_GT(inkOn, inkOff + 12) << "set " << inkOn << ", not set " << inkOff;
  // Clicked, the unset one shows its check.
  click("kgLines.kgColumnsSubmenu.showLinesTotal");
  ASSERT_TRUE(waitFor([](const GuiState& s) {
    return s.find("kgLines.kgColumnsSubmenu.showLinesTotal")->field("set") == "1";
  }));
  // Taken after the click, so the geometry matches the toggle as it is now drawn.
  const WidgetInfo nowOn = *last.find("kgLines.kgColumnsSubmenu.showLinesTotal");
  // A fresh screenshot is taken on every poll, because the redraw may lag behind the "set" field.
  EXPECT_TRUE(waitUntil(3, [&] { return indicatorInk(app->screenshot(), nowOn) > inkOff + 12; }));
  click("kgColumnsDialog.kgOK");
}

// Rows of one parent in the default order: the most adjusted unused lines first, ties by name.
void expectDefaultOrder(const std::vector<std::string>& rows) {
  // previous starts at -1 so the first row is never compared; each later row is checked only
  // against the one just before it, with no regard to depth.
  int previous = -1;
  std::string previousName;
  for (const std::string& l : rows) {
    std::smatch m;
    // Group 3 is the unused-lines figure, the one before the last three numeric columns. The
    // ASSERT returns from this helper only, not from the test.
    ASSERT_TRUE(std::regex_search(l, m, std::regex("^( *)(\\S+).* (\\d+) +\\d+ +\\d+% +\\d+ *$"))) << l;
    const int unused = std::stoi(m[3]);
    if (previous >= 0) {
      // Equal counts must have strictly increasing names, so a duplicate name fails.
      EXPECT_TRUE(previous > unused || (previous == unused && previousName < m[2].str()))
          << previousName << " (" << previous << ") comes before " << m[2] << " (" << unused << ")";
    }
    previous = unused;
    previousName = m[2];
  }
}

TEST_F(FirstDayMain, ListingFilesFlatShowsEveryFileUnderTheTotalInTheSortOrderAndBack) {
  ASSERT_TRUE(startViewer({dir.file("app.kgv")}, {}, {"KESTREL_HOME=" + buildDir()}));
  ASSERT_TRUE(waitRows(4));
  step("the View entry lists the 11 files right under the total, worst first");
  menu("kgViewPulldown", "kgView.kgListFilesFlat");
  ASSERT_TRUE(waitRows(1 + 11));
  EXPECT_EQ(last.find("kgView.kgListFilesFlat")->field("label"), "List files flat");
  EXPECT_EQ(last.find("kgView.kgListFilesFlat")->field("set"), "1");
  std::vector<std::string> files = last.lines("kgOutline");
  // Drops the total row so that only file rows remain.
  files.erase(files.begin());
  for (const std::string& l : files)
    EXPECT_TRUE(std::regex_search(l, std::regex("^      gen/dir[0-9]/file[0-9]+\\.c "))) << l;
  expectDefaultOrder(files);
  step("sorted by name, the files come by their paths; a file opens to its functions");
  menu("kgViewPulldown", "kgView.kgSortBy");
  click(std::string("kgSort.") + sort_order_name(1));
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.lines("kgTitle")[1].rfind(sort_order_label(1), 0) == 0; }));
  ASSERT_TRUE(waitRows(1 + 11));
  std::vector<std::string> paths;
  const std::vector<std::string> sorted = last.lines("kgOutline");
  // Each path runs from column 6 up to the first blank after it.
  for (size_t i = 1; i < sorted.size(); ++i) paths.push_back(sorted[i].substr(6, sorted[i].find(' ', 6) - 6));
  EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end())) << ::testing::PrintToString(paths);
  // Sorted alone would accept repeats; 11 distinct paths shows each file appears once.
  EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), 11u);
  clickCell("kgOutline", 1, 10);
  app->key("Right");
  // More than 12 rows means the file's functions were added under it.
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.lines("kgOutline").size() > 12; }));
  EXPECT_EQ(last.lines("kgOutline")[2].rfind("         function_", 0), 0u) << last.lines("kgOutline")[2];
  step("unchecked, the directories are back");
  menu("kgViewPulldown", "kgView.kgListFilesFlat");
  ASSERT_TRUE(waitRows(4));
  EXPECT_EQ(last.find("kgView.kgListFilesFlat")->field("set"), "0");
  // With the directories back, rows 1 to 3 are the three directories again.
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(last.lines("kgOutline")[i].rfind("      gen/dir", 0), 0u);
  ASSERT_EQ(app->stop(), 0) << app->errorOutput();

  step("the listFilesFlat resource starts the window with the files flat");
  // The resource alone, with no menu action, must turn the flat listing on.
  ASSERT_TRUE(startViewer({dir.file("app.kgv")}, "Kestrelgauge*listFilesFlat: true\n", {"KESTREL_HOME=" + buildDir()}));
  ASSERT_TRUE(waitRows(1 + 11));
  EXPECT_EQ(last.find("kgView.kgListFilesFlat")->field("set"), "1");
}

}  // namespace
}  // namespace kgtest
