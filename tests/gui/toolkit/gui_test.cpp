// The toolkit as a user meets it: a small window on a private X server, driven with keys and
// clicks, read back through the test hook and checked on screenshots.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/common/gui_driver.h"

namespace kgtest {
namespace {

std::string probe() { return buildDir() + "/tests/toolkit_probe"; }

// Colours the text draws with by default.
constexpr uint32_t white = 0xFFFFFF, selectBlue = 0x3465A4, separatorGrey = 0x8C8C8C, headingBlue = 0xDFE5EE;

class ProbeWindow : public GuiTest {
 protected:
  bool open(const std::vector<std::string>& options = {}, const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv{probe()};
    argv.insert(argv.end(), options.begin(), options.end());
    return start(argv, env, [](const GuiState& s) { return s.viewable("probeText"); });
  }
  // What the probe says it did: the first line of its counts pane.
  bool waitStatus(const std::string& want) {
    if (waitFor([&](const GuiState& s) { return !s.lines("probeCounts").empty() && s.lines("probeCounts")[0] == want; }))
      return true;
    ADD_FAILURE() << "the probe says \"" << (last.lines("probeCounts").empty() ? "" : last.lines("probeCounts")[0])
                  << "\", not \"" << want << "\"";
    return false;
  }
  bool fileMenu(const std::string& entry) { return menu("probeFile", entry); }
  int top() { return look().find("probeText")->number("top"); }
};

TEST_F(ProbeWindow, TextDialogsGlyphsAndMenusAnswerTheUser) {
  ASSERT_TRUE(open());
  const WidgetInfo t = *look().find("probeText");
  step("the text shows its lines with their attributes");
  EXPECT_EQ(t.number("lines"), 200);
  ASSERT_GE(t.lines.size(), 2u);
  EXPECT_EQ(t.lines[1], "Line 1    value 7");
  Screenshot shot = app->screenshot();
  ASSERT_TRUE(shot.ok());
  // Some ink in the first characters of line 1, white around it.
  const Point c = cellCentre(t, 1, 0), far = cellCentre(t, 1, 60);
  bool ink = false;
  for (int dx = -4; dx < 4 * 8; ++dx)
    for (int dy = -6; dy < 6; ++dy) ink |= (shot.at(c.x + dx, c.y + dy) & 0xFF) < 0x60;
  EXPECT_TRUE(ink) << "no text drawn on line 1";
  EXPECT_EQ(shot.at(far.x, far.y), white);
  // The separator attribute is a thin grey line through the middle of its cell.
  for (int line : {1, 5, 9}) {
    const Point s = cellCentre(t, line, 9);
    EXPECT_EQ(shot.at(s.x, s.y), separatorGrey) << "line " << line;
    EXPECT_EQ(shot.at(s.x + 2, s.y), white) << "line " << line;
  }
  // The heading attribute has its own background; the red word is red.
  const Point h = cellCentre(t, 0, 14);
  EXPECT_EQ(shot.at(h.x, h.y - 5), headingBlue);
  bool red = false;
  for (int col = 11; col < 16; ++col)
    for (int dy = -5; dy < 5; ++dy)
      for (int dx = -3; dx < 3; ++dx) {
        const uint32_t p = shot.at(cellCentre(t, 3, col).x + dx, cellCentre(t, 3, col).y + dy);
        red |= (p >> 16) > 0x90 && ((p >> 8) & 0xFF) < 0x60;
      }
  EXPECT_TRUE(red);
  step("dragging selects text that is drawn highlighted; a double click takes a word");
  const Point from = cellCentre(t, 3, 0), to = cellCentre(t, 5, 4);
  app->moveTo(from.x - 3, from.y);
  app->xdotool({"mousedown", "1"});
  app->moveTo(to.x - 3, to.y - 2);
  app->moveTo(to.x - 3, to.y);
  app->xdotool({"mouseup", "1"});
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.find("probeText")->field("selection") == "3:0-5:4"; }));
  shot = app->screenshot();
  // Line 4 is selected from end to end, line 5 up to its fourth character, line 7 not at all.
  const auto at = [&](int line, int col, int dy) { return shot.at(cellCentre(t, line, col).x, cellCentre(t, line, col).y + dy); };
  EXPECT_EQ(at(4, 40, 0), selectBlue);
  EXPECT_EQ(at(5, 2, -6), selectBlue);
  EXPECT_EQ(at(5, 6, -6), white);
  EXPECT_EQ(at(7, 2, -6), white);
  usleep(400 * 1000);  // a moment after the drag, as a person would
  const Point word = cellCentre(t, 8, 12);
  app->moveTo(word.x, word.y);
  app->xdotool({"click", "--repeat", "2", "--delay", "40", "1"});
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.find("probeText")->field("selection") == "8:10-8:15"; }))
      << last.find("probeText")->field("selection");
  step("glyphs take presses, and button 3 elsewhere opens the popup menu");
  const Point g = cellCentre(t, 2, 20);
  usleep(400 * 1000);
  app->click(g.x + 1, g.y, 1);  // the 11-pixel glyph starts at the cell's left edge
  ASSERT_TRUE(waitStatus("glyph probeGlyph button 1"));
  app->click(g.x + 2, g.y, 3);
  ASSERT_TRUE(waitStatus("glyph probeGlyph button 3"));
  const Point e = cellCentre(t, 6, 30);
  app->click(e.x, e.y, 3);
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.viewable("probePopupHello"); }));
  EXPECT_EQ(last.find("probePopupTitle")->field("label"), "Actions");
  click("probePopupHello", 0, 3);  // a popup's cells answer the button that posted it
  ASSERT_TRUE(waitStatus("popup hello"));
  step("dialogs wait for the user and return the pressed button");
  fileMenu("probeAsk");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.viewable("probeContinue"); }));
  ASSERT_NE(last.find("probeQuestion"), nullptr);
  click("probeCancel");
  ASSERT_TRUE(waitStatus("answer: probeCancel"));
  ASSERT_TRUE(waitFor([](const GuiState& s) { return !s.viewable("probeContinue"); }));
  // The information dialog is made once and shown again with its one button; between the
  // two, another answer so that the second proves itself.
  for (const char* between : {"probeWrap", ""}) {
    fileMenu("probeInfo");
    ASSERT_TRUE(waitFor([](const GuiState& s) { return s.viewable("probeInformation"); }));
    EXPECT_EQ(last.find("probeInformation")->field("message"), "Nothing to report.");
    click("probeInformation.kgOK");
    ASSERT_TRUE(waitStatus("message closed: kgOK"));
    ASSERT_TRUE(waitFor([](const GuiState& s) { return !s.viewable("probeInformation"); }));
    if (*between) {
      fileMenu(between);
      ASSERT_TRUE(waitStatus("wrap on"));
    }
  }
  // The note list shows its heading and items.
  fileMenu("probeNotes");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.viewable("noteList"); }));
  EXPECT_EQ(last.find("noteHeading")->field("label"), "Some coverage for these files was out of date:");
  EXPECT_NE(last.raw().find("  item: a.kgv\n  item: b.kgv\n"), std::string::npos);
  click("probeNote.kgOK");
  ASSERT_TRUE(waitStatus("notes closed"));
  // The file dialog: Cancel answers nothing; OK answers the name typed, and Home in the name
  // field goes to its start rather than to the list's first file.
  fileMenu("probeOpen");
  click("probeFileDialog.Cancel");
  ASSERT_TRUE(waitStatus("file: cancelled"));
  fileMenu("probeOpen");
  click("probeFileDialog.Text");
  app->key("End");
  app->xdotool({"type", "data.kgv"});
  app->key("Home");
  app->xdotool({"type", "/tmp"});
  ASSERT_TRUE(waitFor([](const GuiState& s) {
    const std::string v = s.find("probeFileDialog.Text")->field("value");
    return v.rfind("/tmp", 0) == 0 && v.find("data.kgv") != std::string::npos;
  })) << last.find("probeFileDialog.Text")->field("value");
  const std::string typed = last.find("probeFileDialog.Text")->field("value");
  click("probeFileDialog.OK");
  ASSERT_TRUE(waitStatus("file: " + typed));
  step("the option menu gives the keyboard back to the text, which scrolls with keys and the wheel");
  click("probeOption.OptionButton");
  click("probeModeB");
  ASSERT_TRUE(waitStatus("option: probeModeB"));
  ASSERT_TRUE(waitFor([](const GuiState& s) {
    return s.raw().find("focus kestrel.probe = kestrel.probe.mainWindow.probeBox.probeGang.probeTextScroll."
                        "probeText\n") != std::string::npos;
  })) << last.raw().substr(0, 300);
  // Page Down moves a page less one line; the counts pane shares the bar and follows.
  app->moveTo(t.x + 100, t.y + 100);
  const int visible = t.number("visible");
  ASSERT_GT(visible, 5);
  app->key("Next");
  ASSERT_TRUE(waitFor([&](const GuiState& s) { return s.find("probeText")->number("top") == visible - 1; }));
  EXPECT_EQ(last.find("probeCounts")->number("top"), visible - 1);
  EXPECT_EQ(last.find("QR_right_sb")->number("value"), visible - 1);
  // The wheel scrolls three lines; Ctrl+End goes to the last page.
  app->click(t.x + 100, t.y + 100, 5);
  ASSERT_TRUE(waitFor([&](const GuiState& s) { return s.find("probeText")->number("top") == visible + 2; }));
  app->key("ctrl+End");
  ASSERT_TRUE(waitFor([&](const GuiState& s) { return s.find("probeText")->number("top") == 200 - visible; }));
  EXPECT_EQ(last.find("probeCounts")->number("top"), 200 - visible);
  // The busy pointer is counted and ends with its time-out.
  fileMenu("probeBusy");
  ASSERT_TRUE(waitStatus("busy over"));
  EXPECT_NE(look().raw().find("busy=0\n"), std::string::npos);
}

TEST_F(ProbeWindow, ResourcesFromTheProgramsDatabaseAndTheCommandLineReachWidgetsByName) {
  // The database comes from the program (as the settings build it); -xrm wins over it. With no
  // font named, the text falls back to the core "fixed" font.
  ASSERT_TRUE(open({"-xrm", "*probeInfo.labelString: From the command line", "-xrm", "*probeText.textBackground: #ffffe0",
                    "-xrm", "*probeGang*fontName:", "-xrm", "*probeQuit.accelerators: Ctrl<Key>Q: fire()"},
                   {"PROBE_RESOURCES=*probeOpen.labelString: From the database\n"
                    "*probeInfo.labelString: Overridden\n*probeGang*rows: 12\n"}));
  const WidgetInfo t = *look().find("probeText");
  EXPECT_EQ(last.find("probeOpen")->field("label"), "From the database");
  EXPECT_EQ(last.find("probeInfo")->field("label"), "From the command line");
  EXPECT_EQ(last.find("probeAsk")->field("label"), "Ask...");
  EXPECT_EQ(t.number("visible"), 12);
  EXPECT_EQ(t.field("cell"), "6x13");
  Screenshot shot = app->screenshot();
  EXPECT_EQ(shot.at(cellCentre(t, 2, 60).x, cellCentre(t, 2, 60).y), 0xFFFFE0u);
  int ink = 0;
  for (int x = t.x + 2; x < t.x + 2 + 6 * 6; ++x)
    for (int y = t.y + 13; y < t.y + 26; ++y) ink += (shot.at(x, y) & 0xFF) < 0x60;
  EXPECT_GT(ink, 10) << "no text drawn with the core font";
  // The accelerator from the resources quits without opening the menu.
  app->moveTo(t.x + 40, t.y + 40);
  app->key("ctrl+q");
  EXPECT_EQ(app->waitExit(5000), 0) << app->errorOutput();
}

TEST_F(ProbeWindow, WithoutADisplayTheToolkitSaysWhichOneFailedAndLeavesOtherArgumentsToTheProgram) {
  ProcessResult r = runProcess({probe(), "-display", ":77777"}, {x11LeakSuppressions()});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "Can't open display :77777\n");
  r = runProcess({probe(), "-display", server().display(), "-bogus"}, {x11LeakSuppressions()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "unknown argument: -bogus\n");
}

}  // namespace
}  // namespace kgtest
