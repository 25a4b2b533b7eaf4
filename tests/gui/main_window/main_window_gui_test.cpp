// The viewer's main window as a user meets it on a private X server: rows, menus, toolbar,
// dialogs, data files opened and reloaded, resources, and the settings file made at exit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <sstream>

#include "engine/coverage/sort_orders.h"
#include "tests/common/gui_driver.h"
#include "tests/common/kgv_test_util.h"

namespace kgtest {
namespace {

// Three directories of the generated kind, with names sorting differently by count and name.
const char kData[] =
    "clockTime 50\n"
    "generate records=6 first=0 functions=3 blocks=4 seed=1\n"
    "generate records=3 first=100 functions=2 blocks=6 seed=2\n"
    "generate records=2 first=200 functions=4 blocks=2 seed=3\n";

// Rows of the outline that follow each other under one parent are in the default order: the
// most adjusted unused lines first, ties by name.
void expectDefaultOrder(const std::vector<std::string>& rows) {
  struct Row {
    size_t depth;
    std::string name;
    int unused;
  };
  std::vector<Row> above;  // the last row seen at each depth
  for (const std::string& l : rows) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(l, m, std::regex("^( *)(\\S+).* (\\d+) +\\d+ +\\d+% +\\d+ *$"))) << l;
    const Row r{static_cast<size_t>(m[1].length()) / 3, m[2], std::stoi(m[3])};
    if (above.size() > r.depth) {
      const Row& prev = above[r.depth];
      EXPECT_TRUE(prev.unused > r.unused || (prev.unused == r.unused && prev.name < r.name))
          << prev.name << " (" << prev.unused << ") comes before " << r.name << " (" << r.unused << ")";
    }
    above.resize(r.depth);
    above.push_back(r);
  }
}

class MainWindow : public GuiTest {
 protected:
  void SetUp() override { makeKgv(dir, "app.kgv", kData); }
  bool waitRows(size_t n) {
    return waitFor([n](const GuiState& s) { return s.lines("kgOutline").size() == n; });
  }
  bool waitSensitive(const std::string& widget, bool on) {
    return waitFor([&](const GuiState& s) { return s.find(widget) && s.find(widget)->flag("sensitive") == on; });
  }
  std::string windowId() {
    auto r = runProcess({"/usr/bin/xdotool", "search", "--name", "^Kestrelgauge$"}, {"DISPLAY=" + server().display()});
    return r.out.substr(0, r.out.find('\n'));
  }
  // Opens a data file from the File menu, typing its whole name over the directory offered.
  void openFile(const std::string& path) {
    menu("kgFilePulldown", "kgFile.kgOpen");
    type("kgFileDialog.Text", path);
    click("kgFileDialog.OK");
  }
};

TEST_F(MainWindow, RowsOpenAndSortAsAskedWhileTheMenusAndToolbarFollowTheSelection) {
  ASSERT_TRUE(startViewer({dir.file("app.kgv")}, {}, {"KESTREL_HOME=" + buildDir()}));
  step("the window opens with its headings, its toolbar and the overall row open");
  ASSERT_TRUE(waitRows(4));
  const std::vector<std::string> title = last.lines("kgTitle"), rows = last.lines("kgOutline");
  ASSERT_EQ(title.size(), 2u);
  EXPECT_EQ(title[0].rfind("Sorting order:", 0), 0u);
  EXPECT_NE(title[0].find("FUNCTIONS"), std::string::npos);
  EXPECT_EQ(title[1].rfind(sort_order_label(kDefaultSortOrder), 0), 0u);
  EXPECT_EQ(rows[0].rfind("   Total Coverage", 0), 0u);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(rows[i].rfind("      gen/dir", 0), 0u) << rows[i];
  // Every row and both heading lines are equally long: the columns line up.
  for (const std::string& l : rows) EXPECT_EQ(l.size(), title[1].size()) << l;
  // With nothing selected the outline's buttons offer nothing, and the change-request
  // button waits for a command to be configured.
  for (const char* b : {"toolbar.QR_OutlineNext", "toolbar.QR_OutlinePrevious",
                        "toolbar.QR_OutlineExpand,QR_OutlineMakeVisible", "toolbar.QR_OutlineCollapse",
                        "toolbar.KG_ScrollToFunction", "toolbar.kgStartCRMS"})
    EXPECT_TRUE(waitSensitive(b, false)) << b;
  EXPECT_FALSE(last.find("kgFile.kgStartCRMS")->flag("sensitive"));
  step("keys, clicks and menus open rows while the actions follow the selection");
  clickCell("kgOutline", 1, 10);
  ASSERT_TRUE(waitSensitive("toolbar.QR_OutlineNext", true));
  EXPECT_TRUE(last.find("kgExpandCollapseMenu.QR_OutlineExpandAll")->flag("sensitive"));
  EXPECT_FALSE(last.find("kgExpandCollapseMenu.QR_OutlineCollapse")->flag("sensitive"));
  // A directory row does not offer the annotated source (function rows do).
  EXPECT_FALSE(last.find("kgExpandCollapseMenu.KG_ScrollToFunction")->flag("sensitive"));
  app->key("Right");
  ASSERT_TRUE(waitRows(4 + 6));
  EXPECT_EQ(last.lines("kgOutline")[2].rfind("         file", 0), 0u);
  // Up to the overall row, then "Expand all" from the Actions menu: 11 files, 38 functions.
  app->key("Up");
  menu("kgActions", "kgExpandCollapseMenu.QR_OutlineExpandAll");
  ASSERT_TRUE(waitRows(47));  // 1 + 3 + 11 + 6 * 3 + 3 * 2 + 2 * 4
  expectDefaultOrder(last.lines("kgOutline"));
  click("toolbar.QR_OutlineCollapse");
  ASSERT_TRUE(waitRows(1));
  // Opened again, the rows below are as they were left; "Collapse all" closes them too.
  clickCell("kgOutline", 0, 10);
  app->key("Right");
  ASSERT_TRUE(waitRows(47));
  menu("kgActions", "kgExpandCollapseMenu.QR_OutlineCollapseAll");
  ASSERT_TRUE(waitRows(1));
  app->key("Right");
  ASSERT_TRUE(waitRows(4));
  step("a glyph's popup offers its own entries, and they work by mouse");
  clickCell("kgOutline", 1, 3, 3);  // the triangle of the first directory
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.viewable("QR_OutlineExpand.QR_OutlineExpandAll"); }));
  EXPECT_FALSE(last.viewable("kgOutlinePopup"));
  EXPECT_EQ(last.find("QR_OutlineExpand.QR_OutlineExpandAll")->field("label"), "Expand all");
  click("QR_OutlineExpand.QR_OutlineExpandAll");
  ASSERT_TRUE(waitRows(4 + 6 + 6 * 3));
  app->key("Down");  // the keyboard is free again
  clickCell("kgOutline", 0, 20, 3);  // elsewhere on a row, button 3 gives the Actions popup
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.viewable("kgOutlinePopup"); }));
  app->key("Escape");
  step("the row under the pointer is named in full, and the window has its icon");
  const int fn = row("kgOutline", "function_");
  ASSERT_GE(fn, 0);
  const Point p = cell("kgOutline", fn, 12);
  app->moveTo(p.x, p.y);
  ASSERT_TRUE(waitFor([](const GuiState& s) {
    return std::regex_match(s.find("kgRowName")->field("label"),
                            std::regex("function_[0-9_]+  \\(gen/dir[0-9]/file[0-9]+\\.c\\)"));
  })) << last.find("kgRowName")->field("label");
  auto hints = runProcess({"/usr/bin/xprop", "-id", windowId(), "WM_HINTS"}, {"DISPLAY=" + server().display()});
  EXPECT_NE(hints.out.find("bitmap id # to use for icon"), std::string::npos) << hints.out;
  step("the name column follows the window back down, and the last column stays visible");
  const size_t chosen = lines("kgOutline")[0].size();
  const WidgetInfo outline = *last.find("kgOutline"), shell = *last.find("kestrel.kestrel");
  // The vertical bar has room of its own: every character of a row fits.
  EXPECT_LE(chosen, static_cast<size_t>((outline.width - 4) / 8));
  const std::string id = windowId(), width = std::to_string(shell.width), height = std::to_string(shell.height);
  app->xdotool({"windowsize", id, std::to_string(shell.width + 300), height});
  ASSERT_TRUE(waitFor([&](const GuiState& s) { return s.lines("kgOutline")[0].size() > chosen + 20; }));
  app->xdotool({"windowsize", id, width, height});
  ASSERT_TRUE(waitFor([&](const GuiState& s) { return s.lines("kgOutline")[0].size() == chosen; }));
  // On the screen, the last column's digits stand left of the bar.
  Screenshot shot = app->screenshot();
  ASSERT_TRUE(shot.ok());
  const WidgetInfo& t = *last.find("kgOutline");
  const int lineEnd = t.x + 2 + static_cast<int>(chosen) * 8 - 4;
  ASSERT_LT(lineEnd, t.x + t.width);
  // The last column, branches taken%, is blank for data without branch outcomes: the digits
  // are those of the column before it, 6 + 1 characters to the left.
  const int lastDigit = lineEnd - 7 * 8;
  bool ink = false;
  for (int y = t.y + 17; y < t.y + 17 * 4; ++y)
    for (int x = lastDigit - 6; x <= lastDigit; ++x) ink |= (shot.at(x, y) & 0xFF) < 0x80;
  EXPECT_TRUE(ink) << "the last column's digits are drawn";
  step("the View menu sorts by name and draws separators");
  menu("kgViewPulldown", "kgView.kgSortBy");
  click(std::string("kgSort.") + sort_order_name(1));
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.lines("kgTitle")[1].rfind(sort_order_label(1), 0) == 0; }));
  for (const char* level : {"      gen/", "         file"}) {
    std::vector<std::string> names;
    for (const std::string& l : last.lines("kgOutline"))
      if (l.rfind(level, 0) == 0) names.push_back(l.substr(0, l.find("  ", 9)));
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << ::testing::PrintToString(names);
    EXPECT_GE(names.size(), 3u);
  }
  // The blank after the Runs column gets a line of ink.
  const Point blank = cell("kgOutline", 0, 39);
  const auto inkAt = [&](const Screenshot& shot) {
    int ink = 0;
    for (int dx = 0; dx < 8; ++dx) ink += (shot.at(blank.x - 4 + dx, blank.y) & 0xFF) < 0xC0;
    return ink;
  };
  EXPECT_EQ(inkAt(app->screenshot()), 0);
  menu("kgViewPulldown", "kgView.kgColSeparators");
  click("kgStripes.all");
  EXPECT_TRUE(waitUntil(3, [&] { return inkAt(app->screenshot()) > 0; }));
  step("the toolbar has tips, and hiding it leaves no band");
  const WidgetInfo next = *look().find("toolbar.QR_OutlineNext");
  app->moveTo(next.x + next.width / 2, next.y + next.height / 2);
  EXPECT_TRUE(waitFor([](const GuiState& s) { return s.raw().find("label=\"Next\"") != std::string::npos; }));
  app->moveTo(600, 500);
  const int toolbarTop = last.find("toolbar")->y;
  menu("kgViewPulldown", "kgView.kgToolbarToggle");
  ASSERT_TRUE(waitFor([&](const GuiState& s) { return s.find("kgGangContainer")->y == toolbarTop; }));
  EXPECT_FALSE(last.find("toolbar")->flag("viewable"));
  EXPECT_EQ(last.find("kgView.kgToolbarToggle")->field("label"), "Make toolbar visible");
  // Where the toolbar was the headings are drawn now, not the window's grey.
  shot = app->screenshot();
  ASSERT_TRUE(shot.ok());
  const WidgetInfo* bar = last.find("kgTopMenu");
  const uint32_t grey = shot.at(bar->x + bar->width - 3, bar->y + 3);
  int greyPixels = 0;
  for (int x = last.find("kgTitle")->x; x < last.find("kgTitle")->x + 300; ++x) greyPixels += shot.at(x, toolbarTop + 4) == grey;
  EXPECT_LT(greyPixels, 30) << "no band of the toolbar's grey is left";
}

TEST_F(MainWindow, DialogsChangeColumnsAndNamesWhileDataFilesJoinAndReload) {
  ASSERT_TRUE(startViewer({dir.file("app.kgv")}, {}, {"KESTREL_HOME=" + buildDir()}));
  step("a file opened from the menu joins the data, and the same file twice is refused");
  // One file of it marks its branch outcomes: two, one of them taken.
  makeKgv(dir, "more.kgv", "generate records=2 first=300 functions=2 blocks=3 seed=9\n"
                           "record gen/dir3/branchy.c branches=1\nfunction fb line=1 calls=1\n"
                           "block 2 hits=1\nblock 2 hits=1\nblock 2 hits=0\n");
  openFile(dir.file("more.kgv"));
  ASSERT_TRUE(waitRows(5)) << app->errorOutput();
  EXPECT_EQ(row("kgOutline", "gen/dir3/"), 4);
  openFile(dir.file("more.kgv"));
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.viewable("kgErrorDialog"); }));
  EXPECT_NE(last.raw().find("Use 'Reload all' to reread previously loaded data."), std::string::npos);
  click("kgErrorDialog.kgOK");
  EXPECT_EQ(lines("kgOutline").size(), 5u);
  step("Reload all reads the changed file and keeps open rows open");
  clickCell("kgOutline", 1, 10);
  app->key("Right");
  ASSERT_TRUE(waitRows(5 + 6));
  // The data file is rewritten with one more directory, as a new test run would.
  makeKgv(dir, "app.kgv", std::string(kData) + "generate records=1 first=400 functions=1 blocks=2 seed=4\n");
  menu("kgFilePulldown", "kgFile.kgReloadAll");
  ASSERT_TRUE(waitRows(5 + 6 + 1)) << app->errorOutput();
  EXPECT_GE(row("kgOutline", "gen/dir4/"), 0);
  step("the Columns dialog changes the headings, and the choice is saved");
  EXPECT_FALSE(std::regex_search(lines("kgTitle")[0], std::regex("ADJUSTED LINES .* LINES ")));
  menu("kgViewPulldown", "kgView.kgColumns");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.viewable("kgColumnsDialog"); }));
  EXPECT_EQ(last.find("kgColumnsDialog_popup")->field("title"), "Column selections");
  // The restricted columns have no toggle; the others are set as the settings say.
  EXPECT_EQ(last.find("kgMiscellaneous.kgColumnsSubmenu.showNumberOfDirectories"), nullptr);
  EXPECT_EQ(last.find("kgMiscellaneous.kgColumnsSubmenu.showNumberOfRuns")->field("set"), "1");
  EXPECT_EQ(last.find("kgLines.kgColumnsSubmenu.showLinesTotal")->field("set"), "0");
  click("kgLines.kgColumnsSubmenu.showLinesTotal");
  click("kgMiscellaneous.kgColumnsSubmenu.showNumberOfRuns");
  // The actual lines' group appears (its short title when narrow), the runs go.
  ASSERT_TRUE(waitFor([](const GuiState& s) {
    return std::regex_search(s.lines("kgTitle")[0], std::regex("ADJUSTED LINES .* LINES ")) &&
           s.lines("kgTitle")[1].find("Runs") == std::string::npos;
  })) << last.lines("kgTitle")[0];
  // The branch columns: taken% is on by default; the total joins it, for the directory with
  // the marked file and for the total, and the heading shows the group.
  EXPECT_EQ(last.find("kgBranches.kgColumnsSubtitle")->field("label"), "Branches");
  EXPECT_EQ(last.find("kgBranches.kgColumnsSubmenu.showBranchesPercentTaken")->field("set"), "1");
  EXPECT_EQ(last.find("kgBranches.kgColumnsSubmenu.showBranchesTotal")->field("label"), "Branches");
  click("kgBranches.kgColumnsSubmenu.showBranchesTotal");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.lines("kgTitle")[1].ends_with("taken%   total "); }))
      << last.lines("kgTitle")[1];
  EXPECT_NE(last.lines("kgTitle")[0].find("BRANCHES"), std::string::npos);
  const int dir3 = row("kgOutline", "gen/dir3/"), dir0 = row("kgOutline", "gen/dir0/");
  ASSERT_GT(dir3, 0);
  ASSERT_GT(dir0, 0);
  const std::vector<std::string> withBranches = last.lines("kgOutline");
  EXPECT_TRUE(withBranches.at(0).ends_with("    50%       2 ")) << withBranches.at(0);
  EXPECT_TRUE(withBranches.at(dir3).ends_with("    50%       2 ")) << withBranches.at(dir3);
  EXPECT_TRUE(withBranches.at(dir0).ends_with("    --        0 ")) << withBranches.at(dir0);
  click("kgColumnsDialog.kgOK");
  step("a branch order from the sort menu puts the directory with an untaken branch first");
  menu("kgViewPulldown", "kgView.kgSortBy");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.viewable("kgSort.br_untaken"); }));
  EXPECT_EQ(last.find("kgSort.br_untaken")->field("label"), "Branches not taken");
  EXPECT_EQ(last.find("kgSort.branches")->field("label"), "Number of branches");
  click("kgSort.br_untaken");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.lines("kgTitle")[1].rfind("Branches not taken ", 0) == 0; }))
      << last.lines("kgTitle")[1];
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.lines("kgOutline")[1].rfind("      gen/dir3/", 0) == 0; }))
      << last.lines("kgOutline")[1];
  // "Write view settings to..." proposes the per-user file, and the choice is in it.
  menu("kgViewPulldown", "kgView.kgSaveXdefaults");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.viewable("kgFileDialog.Text"); }));
  EXPECT_EQ(last.find("kgFileDialog.Text")->field("value"), dir.file(".kestrel.Xdefaults"));
  click("kgFileDialog.OK");
  ASSERT_TRUE(waitUntil(10, [&] { return fileExists(dir.file(".kestrel.Xdefaults")); }));
  const std::string saved = readFile(dir.file(".kestrel.Xdefaults"));
  EXPECT_TRUE(std::regex_search(saved, std::regex("showLinesTotal:\\s*[Tt]rue"))) << saved;
  EXPECT_TRUE(std::regex_search(saved, std::regex("showNumberOfRuns:\\s*[Ff]alse"))) << saved;
  EXPECT_TRUE(std::regex_search(saved, std::regex("showBranchesTotal:\\s*[Tt]rue"))) << saved;
  EXPECT_TRUE(std::regex_search(saved, std::regex("sortCriterion:\\s*br_untaken\n"))) << saved;
  step("the Name style dialog applies on OK, and Cancel puts the controls back");
  const size_t width = lines("kgOutline")[1].size();
  EXPECT_EQ(last.lines("kgOutline")[1].find("      gen/dir"), 0u);
  menu("kgViewPulldown", "kgView.kgNames");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.viewable("kgNameColumnWidthEntry"); }));
  EXPECT_EQ(last.find("kgNames_popup")->field("title"), "Name style settings");
  type("kgNameColumnWidthEntry", "250");  // clamped to 200
  click("kgDirectoryNamesChoice.kgRightSegment");
  click("kgNames.kgOK");
  ASSERT_TRUE(waitFor([&](const GuiState& s) { return s.lines("kgOutline")[1].size() == width + 200 - 32; }))
      << last.lines("kgOutline")[1].size();
  EXPECT_EQ(last.lines("kgOutline")[1].find("      dir"), 0u) << last.lines("kgOutline")[1];
  // Changed and cancelled: nothing changes, and the dialog shows the settings again.
  for (const char* entered : {"10", ""}) {
    menu("kgViewPulldown", "kgView.kgNames");
    ASSERT_TRUE(waitFor([](const GuiState& s) { return s.viewable("kgNameColumnWidthEntry"); }));
    EXPECT_EQ(last.find("kgNameColumnWidthEntry")->field("value"), "200");
    if (*entered) type("kgNameColumnWidthEntry", entered);
    click("kgNames.kgCancel");
    ASSERT_TRUE(waitFor([](const GuiState& s) { return !s.viewable("kgNameColumnWidthEntry"); }));
    EXPECT_EQ(last.lines("kgOutline")[1].size(), width + 200 - 32);
  }
}

TEST_F(MainWindow, ResourcesComeFromEveryPlaceInTheOrderXUsersKnow) {
  // The display's resources (as xrdb leaves them) over the application defaults, the per-user
  // file over the display's, -xrm over everything; the toolkit's options are its own.
  auto r = runProcess({"/usr/bin/xrdb", "-display", server().display(), "-nocpp", "-load", "-"}, {},
                      "Kestrelgauge*sortCriterion: alpha\nKestrelgauge*kgReloadAll.labelString: From the server\n"
                      "Kestrelgauge*kgOpen.labelString: From the server\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // The user's file also hides the branches taken% column: the window is as wide as the shown
  // columns, and the geometry below is the width of the columns shown without it.
  ASSERT_TRUE(startViewer({"-xrm", "Kestrelgauge*sortCriterion: blocks", "-geometry", "800x500+5+5", "-synchronous",
                           dir.file("app.kgv")},
                          "Kestrelgauge*sortCriterion: lines\nKestrelgauge*kgOpen.labelString: From the user\n"
                          "Kestrelgauge*showBranchesPercentTaken: false\n"));
  EXPECT_EQ(last.lines("kgTitle")[1].rfind("Number of basic blocks  ", 0), 0u) << last.lines("kgTitle")[1];
  EXPECT_EQ(last.find("kgFile.kgReloadAll")->field("label"), "From the server");
  EXPECT_EQ(last.find("kgFile.kgOpen")->field("label"), "From the user");
  EXPECT_EQ(app->errorOutput().find("unknown option"), std::string::npos) << app->errorOutput();
  // The window's own width, as the geometry asked (the frame's border aside).
  EXPECT_NEAR(last.find("kestrel.kestrel")->width, 800, 4);
  EXPECT_EQ(last.lines("kgTitle")[1].find("taken%"), std::string::npos);
}

TEST_F(MainWindow, AFirstSessionNotesOutOfDateDataAndExitMakesThePersonalSettingsFile) {
  // Two data files of which the first holds an older build of one source file.
  makeKgv(dir, "old.kgv", "record src/a.c signature=1 build=100\nfunction fa line=1 calls=1\nblock 2 hits=1\n"
                          "record src/b.c signature=1 build=100\nfunction fb line=1 calls=0\nblock 2 hits=0\n");
  makeKgv(dir, "new.kgv", "record src/a.c signature=2 build=200\nfunction fa line=1 calls=2\nblock 2 hits=2\n");
  ASSERT_TRUE(start({buildDir() + "/bin/kestrel", "-view", dir.file("old.kgv"), dir.file("new.kgv")},
                    {"KESTREL_HOME=" + buildDir()}, [](const GuiState& s) { return s.viewable("kgErrorList"); }));
  EXPECT_NE(last.raw().find("label=\"Some coverage for this file was out of date:\""), std::string::npos) << last.raw();
  EXPECT_NE(last.raw().find("  item: src/a.c\n"), std::string::npos) << last.raw();
  // The window lists the one directory with both files, the newer data of a.c counted.
  ASSERT_TRUE(waitRows(2));
  EXPECT_FALSE(fileExists(dir.file(".kestrel.Xdefaults")));
  menu("kgFilePulldown", "kgFile.kgExit");
  // The information dialog says the file was made; its OK ends the viewer.
  click("kgInformationDialog.kgOK");
  EXPECT_EQ(app->waitExit(10000), 0) << app->errorOutput();
  EXPECT_TRUE(fileExists(dir.file(".kestrel.Xdefaults")));
}

}  // namespace
}  // namespace kgtest
