// The toolkit inside one process on a private X server: X options, timers and idle work, and
// the multi-line text's glyphs, scrolling and shared scroll bars as a program drives them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/outline/qr_oi_multi_text.h"
#include "gui/outline/qr_oi_scroll_text.h"
#include "gui/toolkit/oi_application.h"
#include "gui/toolkit/oi_controls.h"
#include "gui/toolkit/oi_grid_box.h"
#include "gui/toolkit/oi_multi_text.h"
#include "gui/toolkit/oi_scroll_bar.h"
#include "gui/toolkit/oi_window.h"
#include "tests/common/test_support.h"

// The sanitizer build's leak check ignores the X libraries' lifetime caches in this process (the
// same list as tests/lsan_x11.supp, which the programs the GUI tests start are given).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libXm.so\nleak:libXt.so\nleak:libX11.so\nleak:libXft.so\nleak:libfontconfig.so\n"
         "leak:libfreetype.so\n";
}

namespace {

class Toolkit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(server.display().empty());
    for (auto& a : args) argv.push_back(a.data());
    argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);
    std::string error;
    ASSERT_TRUE(OI_Application::open(argc, argv.data(), error)) << error;
    app = OI_Application::instance();
  }
  void TearDown() override {
    window.reset();
    OI_Application::close();
  }
  // Runs the event loop until `done` or about two seconds have passed.
  bool runUntil(const std::function<bool()>& done) {
    for (long long end = oiNowMs() + 2000; !done() && oiNowMs() < end;) {
      app->addTimeOut(5, [] {});  // so that the wait below ends even when nothing else comes
      app->processOne();
    }
    return done();
  }
  // A window holding a box for the test's widgets, shown once they are in it.
  OI_GridBox* box() {
    window = std::make_unique<OI_TopLevel>("probe", "Probe");
    OI_GridBox* b = window->own(std::make_unique<OI_GridBox>(window->mainWindow(), "probeBox"));
    window->setWorkArea(b->widget());
    return b;
  }
  void show(OI_GridBox* b) {
    b->fitToContents();
    window->show();
    runUntil([&] { return window->isViewable(); });
    app->processPending();
  }

  kgtest::XvfbServer server;
  std::vector<std::string> args{"kestrel", "-display", server.display(), "-xrm", "*probeLabel.labelString: From -xrm",
                                "file.kgv"};
  std::vector<char*> argv;
  int argc = 0;
  OI_Application* app = nullptr;
  std::unique_ptr<OI_TopLevel> window;
};

TEST_F(Toolkit, XOptionsComeFromTheCommandLineTimeOutsFireInOrderCancelledOnesNeverAndIdleOnesWaitForTheUser) {
  ASSERT_EQ(argc, 2);
  EXPECT_STREQ(argv[1], "file.kgv");
  OI_GridBox* b = box();
  OI_Label label(b->widget(), "probeLabel", "Built in");
  OI_Label other(b->widget(), "otherLabel", "Built in");
  EXPECT_EQ(label.label(), "From -xrm");
  EXPECT_EQ(other.label(), "Built in");

  std::vector<int> fired;
  app->addTimeOut(40, [&] { fired.push_back(40); });
  app->addTimeOut(10, [&] { fired.push_back(10); });
  OI_TimerHandle cancelled = app->addTimeOut(20, [&] { fired.push_back(20); });
  EXPECT_TRUE(cancelled.pending());
  cancelled.cancel();
  EXPECT_FALSE(cancelled.pending());
  ASSERT_TRUE(runUntil([&] { return fired.size() == 2; }));
  EXPECT_EQ(fired, (std::vector<int>{10, 40}));
  // Idle work runs until it says it is done.
  int rounds = 0;
  app->addWorkProc([&] { return ++rounds == 3; });
  ASSERT_TRUE(runUntil([&] { return rounds == 3; }));
  // A time-out that throws is reported and does not take the loop down.
  bool after = false;
  app->addTimeOut(1, [] { throw std::runtime_error("broken"); });
  app->addTimeOut(5, [&] { after = true; });
  EXPECT_TRUE(runUntil([&] { return after; }));
  // An idle time-out waits until 150 ms after the user's last activity.
  bool idle = false;
  long long start = oiNowMs();
  app->addIdleTimeOut(150, [&] { idle = true; });
  while (oiNowMs() - start < 200) {
    app->noteUserActivity();
    app->addTimeOut(20, [] {});
    app->processOne();
    ASSERT_FALSE(idle);
  }
  ASSERT_TRUE(runUntil([&] { return idle; }));
  EXPECT_GE(oiNowMs() - start, 340);
}

TEST_F(Toolkit, TextKeepsGlyphsAndSelectionOnTheirLinesAndScrollsAsLittleAsItCan) {
  OI_GridBox* b = box();
  OI_MultiText text(b->widget(), "probeText");
  b->place(text.widget(), 0, 0, true, true);
  show(b);
  std::vector<std::string> lines;
  for (int i = 0; i < 50; ++i) lines.push_back("line " + std::to_string(i));
  text.insertLines(0, lines);
  static const unsigned char bits[] = {0xff, 0xff};
  OI_Glyph* g = text.addGlyph("mark", 10, 0, bits, 8, 2);
  ASSERT_NE(g, nullptr);
  text.selectLines(12, 13);
  text.insertLines(5, 3);
  EXPECT_EQ(g->line(), 13u);
  EXPECT_EQ(text.selectionStart(), (OI_TextPos{15, 0}));
  EXPECT_EQ(text.lineText(15), "line 12");
  text.deleteLines(0, 4);
  EXPECT_EQ(g->line(), 9u);
  EXPECT_EQ(text.lineText(9), "line 10");
  // A glyph whose line goes is taken off the text until it is placed again.
  text.deleteLines(9, 1);
  EXPECT_EQ(g->line(), OI_Glyph::noLine);
  text.moveGlyph(g, 2, 4);
  EXPECT_EQ(g->line(), 2u);
  text.removeGlyph(g);
  EXPECT_TRUE(text.glyphs().empty());
  // Scrolling stops at the last page, and showLine moves as little as it can.
  const uint32_t vis = text.visibleLines();
  ASSERT_GT(vis, 3u);
  text.setTopLine(1000);
  EXPECT_EQ(text.topLine(), text.lineCount() - vis);
  text.showLine(2);
  EXPECT_EQ(text.topLine(), 2u);
  text.showLine(2 + vis);
  EXPECT_EQ(text.topLine(), 3u);
  EXPECT_TRUE(text.isLineVisible(2 + vis));
  EXPECT_FALSE(text.isLineVisible(2));
}

TEST_F(Toolkit, TextsSharingABarScrollTogetherAndBarsHideWhenEverythingFits) {
  QR_OI_Init();
  OI_GridBox* b = box();
  QR_OI_ScrollTextGang gang(b->widget(), "gang");
  b->place(gang.widget(), 0, 0, true, true);
  QR_OI_ScrollText* left = gang.addText("left", 0, 0, false, true);
  QR_OI_ScrollText* right = gang.addText("right", 1, 0, true, true);
  OI_ScrollBar* bar = gang.addSharedBar(OI_Side::right, 1, 0);
  // Below, a heading over a table, sharing the table's sideways bar.
  QR_OI_ScrollTextGang outline(b->widget(), "kgOutlineGang");
  b->place(outline.widget(), 0, 1, true, true);
  QR_OI_ScrollText* title = outline.addText("kgTitle", 0, 0, true, false);
  QR_OI_ScrollText* table = outline.addText("kgOutline", 0, 1, true, true);
  OI_ScrollBar* sideways = outline.addSharedBar(OI_Side::bottom, 0, 1);
  for (QR_OI_ScrollText* t : {left, right, title, table}) t->text()->setRows(t == title ? 2 : 10);
  title->text()->setColumns(40);
  table->text()->setColumns(40);
  show(b);
  // The texts are the outline's kind once QR_OI_Init ran; the shared bar answers for its side.
  EXPECT_NE(dynamic_cast<QR_OI_MultiText*>(left->text()), nullptr);
  EXPECT_EQ(left->scrollBar("@right_scroll_bar"), bar);
  EXPECT_NE(right->scrollBar("@bottom_scroll_bar"), bar);
  const auto fill = [](QR_OI_ScrollText* t, size_t n, const std::string& line) {
    t->text()->insertLines(0, std::vector<std::string>(n, line));
    t->text()->redisplay();
  };
  // Few lines: no bar is needed. Many: the bar shows, and scrolling either text moves the other.
  fill(left, 3, "x");
  fill(right, 3, "y");
  EXPECT_FALSE(bar->isManaged());
  fill(left, 97, "x");
  fill(right, 97, "y");
  EXPECT_TRUE(bar->isManaged());
  right->text()->scrollLines(7);
  EXPECT_EQ(left->text()->topLine(), 7u);
  EXPECT_EQ(bar->value(), 7);
  bar->setValue(30);
  EXPECT_EQ(right->text()->topLine(), 30u);
  EXPECT_EQ(left->text()->topLine(), 30u);
  // Long rows: the heading moves sideways with its table; its own vertical bar stays its own.
  fill(title, 2, std::string(200, 'h'));
  fill(table, 5, std::string(200, 'r'));
  EXPECT_TRUE(sideways->isManaged());
  EXPECT_FALSE(sideways->vertical());
  table->text()->setLeftColumn(25);
  EXPECT_EQ(title->text()->leftColumn(), 25u);
  EXPECT_NE(title->scrollBar(OI_Side::right), table->scrollBar(OI_Side::right));
}

}  // namespace
