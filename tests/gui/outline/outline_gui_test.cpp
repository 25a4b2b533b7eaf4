// The outline on screen as a user works it: keys and clicks expand, collapse and select rows,
// glyphs and their menus act on their row, drags select whole subtrees, a double click
// activates a row, and the menu cells and toolbar buttons follow what the selection offers.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/common/gui_driver.h"

namespace kgtest {
namespace {

std::string outlineProbe() { return buildDir() + "/tests/outline_probe"; }

class OutlineWindow : public GuiTest {
 protected:
  bool waitLines(const std::vector<std::string>& want) {
    return waitFor([&](const GuiState& s) { return s.lines("kgOutline") == want; });
  }
  bool waitField(const std::string& name, const std::string& value) {
    return waitFor([&](const GuiState& s) { return s.find("kgOutline") && s.find("kgOutline")->field(name) == value; });
  }
  bool sensitive(const std::string& widget) { return last.find(widget) && last.find(widget)->flag("sensitive"); }
  void drag(Point from, Point to, int button = 1) {
    app->moveTo(from.x, from.y);
    app->xdotool({"mousedown", std::to_string(button)});
    app->moveTo(to.x, to.y - 2);
    app->moveTo(to.x, to.y);
    app->xdotool({"mouseup", std::to_string(button)});
  }
};

const std::vector<std::string> kTop = {"   Total Coverage  12", "      src/    4", "      lib/    8"};
const std::vector<std::string> kSrcOpen = {"   Total Coverage  12", "      src/    4", "         a.c     3",
                                           "         b.c     1", "      lib/    8"};

TEST_F(OutlineWindow, RowsAreWorkedWithKeysClicksDragsAndGlyphsWhileMenusFollowTheSelection) {
  ASSERT_TRUE(start({outlineProbe()}, {}, [](const GuiState& s) { return s.viewable("kgOutline"); }));
  step("rows are indented lines with glyphs, and tabs are counted from their text");
  // Depth 0 text at column 3, depth 1 at column 6; a tab goes to the next multiple of 8 of
  // the row's own text, whatever the indentation.
  ASSERT_EQ(lines("kgOutline"), kTop);
  EXPECT_NE(last.raw().find("  glyph QR_OutlineCollapse at 0:0\n"), std::string::npos);
  EXPECT_NE(last.raw().find("  glyph QR_OutlineExpand,QR_OutlineMakeVisible at 1:3\n"), std::string::npos);
  EXPECT_EQ(last.find("kgOutline")->field("rows"), "none");
  // Nothing selected: the menu cells and toolbar buttons offer nothing (once the 10 ms pass ran).
  ASSERT_TRUE(waitFor([](const GuiState& s) {
    for (const char* w : {"toolbar.QR_OutlineNext", "toolbar.QR_OutlinePrevious",
                          "kgExpandCollapseMenu.QR_OutlineNext", "kgExpandCollapseMenu.QR_OutlineCollapse"})
      if (!s.find(w) || s.find(w)->flag("sensitive")) return false;
    return true;
  }));
  // The collapsed triangle has ink in its cell, the window's white is elsewhere.
  Screenshot shot = app->screenshot();
  const Point glyph = cell("kgOutline", 1, 3), blank = cell("kgOutline", 1, 40);
  int ink = 0;
  for (int dx = -4; dx < 12; ++dx)
    for (int dy = -6; dy < 6; ++dy) ink += (shot.at(glyph.x + dx, glyph.y + dy) & 0xFF) < 0x40;
  EXPECT_GT(ink, 15);
  EXPECT_EQ(shot.at(blank.x, blank.y), 0xFFFFFFu);
  step("a double click activates the row and keeps it selected");
  const Point lib = cell("kgOutline", 2, 8);
  app->moveTo(lib.x, lib.y);
  app->xdotool({"click", "--repeat", "2", "--delay", "40", "1"});
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.lines("kgTitle").size() == 2 && s.lines("kgTitle")[1] == "activated lib/\t8"; }));
  ASSERT_TRUE(waitField("rows", "2"));
  usleep(400 * 1000);  // so that the next click is no third one
  step("keys expand, collapse and move the selection while the menus follow");
  clickCell("kgOutline", 1, 8);  // src/
  ASSERT_TRUE(waitField("rows", "1"));
  EXPECT_EQ(last.find("kgOutline")->field("selection"), "1:0-2:0");
  // A collapsed directory row offers Expand, Expand all and Next, not Collapse.
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.find("toolbar.QR_OutlineNext")->flag("sensitive"); }));
  EXPECT_TRUE(sensitive("kgExpandCollapseMenu.QR_OutlineExpand,QR_OutlineMakeVisible"));
  EXPECT_TRUE(sensitive("kgExpandCollapseMenu.QR_OutlineExpandAll"));
  EXPECT_FALSE(sensitive("kgExpandCollapseMenu.QR_OutlineCollapse"));
  app->key("Right");
  ASSERT_TRUE(waitLines(kSrcOpen));
  EXPECT_NE(last.raw().find("  glyph QR_OutlineCollapse at 1:3\n"), std::string::npos);
  EXPECT_NE(last.raw().find("  glyph QR_OutlineExpand,QR_OutlineMakeVisible at 2:6\n"), std::string::npos);
  app->key("Down");
  ASSERT_TRUE(waitField("rows", "2"));
  app->key("Return");
  // The marked current row shows "=>" over the two columns at its parent's text column.
  ASSERT_TRUE(waitLines({"   Total Coverage  12", "      src/    4", "         a.c     3", "            main    1",
                         "         => helper  unused", "         b.c     1", "      lib/    8"}));
  app->key("Down");
  app->key("Down");
  ASSERT_TRUE(waitField("rows", "4"));
  app->key("Up");
  app->key("Up");
  app->key("Left");
  ASSERT_TRUE(waitLines(kSrcOpen));
  // The same commands from the menu bar.
  menu("kgActions", "kgExpandCollapseMenu.QR_OutlineNext");
  ASSERT_TRUE(waitField("rows", "3"));
  step("dragging from a deeper row selects whole subtrees");
  // From b.c (depth 2) down to lib/ (depth 1): the selection widens to src/, b.c's depth-1
  // ancestor, and ends after lib/'s last visible line.
  drag(cell("kgOutline", 3, 12), cell("kgOutline", 4, 12));
  ASSERT_TRUE(waitField("selection", "1:0-5:0")) << last.find("kgOutline")->field("selection");
  ASSERT_TRUE(waitField("rows", "1,2,3,4"));
  // Previous acts on the first selected row and leaves one row selected.
  app->key("Up");
  ASSERT_TRUE(waitField("rows", "0")) << last.find("kgOutline")->field("rows");
  ASSERT_TRUE(waitField("selection", "0:0-1:0"));
  step("glyphs act on their row, and button 3 offers their menu");
  clickCell("kgOutline", 1, 3);  // src/'s triangle collapses it
  ASSERT_TRUE(waitLines(kTop));
  clickCell("kgOutline", 2, 3);  // lib/'s triangle: select it and expand it
  ASSERT_TRUE(waitLines({kTop[0], kTop[1], kTop[2], "         util.c  8"}));
  EXPECT_EQ(last.find("kgOutline")->field("rows"), "2");
  // Button 3 on an expanded glyph, pressed and held as menus are used: its menu comes from
  // the "cells" resource, each cell labelled by its "label"; the choice is made on release.
  const Point g = cell("kgOutline", 2, 3);
  app->moveTo(g.x + 1, g.y);
  app->xdotool({"mousedown", "3"});
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.viewable("QR_OutlineCollapse.QR_OutlineCollapseAll"); }));
  EXPECT_EQ(last.find("QR_OutlineCollapse.QR_OutlineCollapse")->field("label"), "Collapse");
  const WidgetInfo all = *last.find("QR_OutlineCollapse.QR_OutlineCollapseAll");
  EXPECT_EQ(all.field("label"), "Collapse all");
  app->moveTo(all.x + all.width / 2, all.y + all.height / 2 - 2);
  app->moveTo(all.x + all.width / 2, all.y + all.height / 2);
  app->xdotool({"mouseup", "3"});
  ASSERT_TRUE(waitLines(kTop));
  // The menu lets the pointer go as it closes; a person clicks again a moment later.
  ASSERT_TRUE(waitFor([](const GuiState& s) { return !s.viewable("QR_OutlineCollapse.QR_OutlineCollapseAll"); }));
  usleep(200 * 1000);
  clickCell("kgOutline", 2, 3);
  ASSERT_TRUE(waitLines({kTop[0], kTop[1], kTop[2], "         util.c  8"}));
  clickCell("kgOutline", 3, 6);  // util.c's thirty functions do not fit, so util.c goes to the top
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.find("kgOutline")->number("lines") == 34; }));
  ASSERT_TRUE(waitField("top", "3"));
  EXPECT_EQ(last.find("kgOutline")->field("rows"), "3");
  app->key("ctrl+b");
  ASSERT_TRUE(waitField("top", "0"));
}

TEST_F(OutlineWindow, WithoutTheOutlineInitTheDisplayRefusesAPlainText) {
  ProcessResult r = runProcess({outlineProbe(), "-display", server().display()},
                               {"PROBE_WITHOUT_INIT=1", x11LeakSuppressions()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "** QR_OI_Init was not called, or an OI_multi_text\n"
            "** object was created rather than a QR_OI_MultiText\n"
            "** You must call QR_OI_Init right after OI_init\n");
}

}  // namespace
}  // namespace kgtest
