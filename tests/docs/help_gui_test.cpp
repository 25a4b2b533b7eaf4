// The Help menus of "kestrel -view" on a private X server open the installed manual at its place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "engine/views/help_page.h"
#include "tests/common/gui_driver.h"
#include "tests/common/kgv_test_util.h"

namespace kgtest {
namespace {

class HelpMenu : public GuiTest {
 protected:
  void SetUp() override { makeKgv(dir, "p.kgv", writeOneFunctionProgram(dir.file("prog.c"))); }
  // The browser stands in for the user's: each run is one line of its arguments; it ends with
  // the status in the file "status", 0 when there is none.
  void makeBrowser() {
    writeFile(dir.file("browser"), "#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\"; done >> " + dir.file("runs") +
                                       "\necho >> " + dir.file("runs") + "\nexit $(cat " + dir.file("status") +
                                       " 2>/dev/null || echo 0)\n");
    chmod(dir.file("browser").c_str(), 0755);
  }
  // The command may carry its own options: the address comes last, as one argument.
  bool open() {
    return startViewer({"-adjustmentfilename=" + dir.file("adjust"), dir.file("p.kgv")},
                       "Kestrelgauge*helpBrowserCommand: " + dir.file("browser") +
                           " --new-window\nKestrelgauge*kgAnnotatedSource.geometry: +0+250\n");
  }
  std::vector<std::string> runs() {
    std::vector<std::string> out;
    std::istringstream in(fileExists(dir.file("runs")) ? readFile(dir.file("runs")) : "");
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  // The browser's last run, once it has run n times.
  std::string run(size_t n) {
    if (!waitUntil(10, [&] { return runs().size() >= n; })) return "(not run " + std::to_string(n) + " times)";
    return runs().back();
  }
  std::string at(const std::string& anchor) { return "--new-window|" + kgFileUrl(page(), anchor) + "|"; }
  // The text of the error dialog once it shows; its OK closes it.
  std::string errorDialogText() {
    std::string text;
    waitFor([&](const GuiState& s) {
      for (const WidgetInfo* w : s.findAll("kgErrorDialog.Message"))
        if (w->flag("viewable")) text = w->field("label");
      return !text.empty();
    });
    click("kgErrorDialog.kgOK");
    return text;
  }
  void openSourceWindow() {
    clickCell("kgOutline", 1, 10);
    app->key("Right");
    ASSERT_TRUE(waitFor([](const GuiState& s) { return s.lines("kgOutline").size() >= 3; }));
    app->key("Down");
    app->key("Right");
    ASSERT_TRUE(waitFor([](const GuiState& s) { return s.lines("kgOutline").size() >= 4; }));
    app->key("Down");
    app->key("Return");
    ASSERT_TRUE(waitFor([](const GuiState& s) { return s.viewable("kgCounts"); })) << app->errorOutput();
  }
  std::string page() const { return kgHelpPagePath(buildDir()); }
};

// Every label of the menus, by the window's name in the widget paths.
std::vector<std::string> menuLabels(const GuiState& s, const std::string& window) {
  std::vector<std::string> labels;
  std::istringstream in(s.raw());
  for (std::string line; std::getline(in, line);) {
    const std::string path = line.substr(0, line.find(' '));
    if (path.find("." + window + ".") == std::string::npos || path.find(".kgTopMenu.") == std::string::npos) continue;
    if (line.find(" class=XmPushButton ") == std::string::npos && line.find(" class=XmToggleButton ") == std::string::npos &&
        line.find(" class=XmCascadeButton ") == std::string::npos)
      continue;
    GuiState one;
    one.parse(line + "\n");
    if (const WidgetInfo* w = one.find(path); w && !w->field("label").empty()) labels.push_back(w->field("label"));
  }
  return labels;
}

TEST_F(HelpMenu, EachTopicOpensTheManualAtItsChapterAndACommandThatFailsIsToldWithThePage) {
  ASSERT_TRUE(fileExists(page()));
  ASSERT_TRUE(open());
  step("a command that cannot be started");
  menu("kgHelpPulldown", "kgHelp.kgHelpKeys");
  std::string text = errorDialogText();
  EXPECT_NE(text.find("could not be started"), std::string::npos) << text;
  EXPECT_NE(text.find(dir.file("browser")), std::string::npos) << text;
  EXPECT_NE(text.find(page()), std::string::npos) << text;
  makeBrowser();
  step("a command that fails: it did run, with the page");
  writeFile(dir.file("status"), "3\n");
  menu("kgHelpPulldown", "kgHelp.kgHelpManual");
  text = errorDialogText();
  EXPECT_NE(text.find("failed with exit status 3"), std::string::npos) << text;
  EXPECT_NE(text.find(page()), std::string::npos) << text;
  EXPECT_EQ(runs(), std::vector<std::string>{"--new-window|file://" + page() + "|"});
  unlink(dir.file("status").c_str());
  size_t n = 1;
  for (const KG_HelpTopic& topic : kgMainWindowHelpTopics()) {
    menu("kgHelpPulldown", std::string("kgHelp.") + topic.name);
    ASSERT_EQ(run(++n), at(topic.anchor)) << topic.name << "\n" << app->errorOutput();
  }
  EXPECT_EQ(runs()[1], "--new-window|file://" + page() + "|");
  EXPECT_EQ(runs()[7], "--new-window|file://" + page() + "#keys|");
  // The source window's own topics.
  openSourceWindow();
  for (const KG_HelpTopic& topic : kgSourceWindowHelpTopics()) {
    menu("kgHelpPulldown", std::string("kgHelp.") + topic.name, 1);
    ASSERT_EQ(run(++n), at(topic.anchor)) << topic.name << "\n" << app->errorOutput();
  }
  EXPECT_EQ(runs().back(), at("keys-of-the-annotated-source-window"));
  EXPECT_FALSE(look().viewable("kgErrorDialog"));
  step("the manual describes every entry of the menus");
  const std::string manual = readFile(sourceDir() + "/docs/manual.md");
  const std::vector<std::string> main = menuLabels(last, "kestrel"), detail = menuLabels(last, "kgAnnotatedSource");
  EXPECT_GT(main.size(), 50u);
  EXPECT_GT(detail.size(), 15u);
  for (const auto* labels : {&main, &detail})
    for (const std::string& label : *labels) EXPECT_NE(manual.find(label), std::string::npos) << "\"" << label << "\"";
  // "Product information" is still there.
  menu("kgHelpPulldown", "kgHelp.kgProductInfo");
  EXPECT_TRUE(waitFor([](const GuiState& s) { return s.viewable("kgInformationDialog"); }));
}

TEST_F(HelpMenu, OnWindowOpensThePlaceOfThePartClickedAndAKeyLeavesTheMode) {
  makeBrowser();
  ASSERT_TRUE(open());
  // Enters the mode from the n-th window's menu and clicks the middle of the part, as a user
  // would after the pointer changed.
  auto helpOn = [&](const std::string& part, size_t window) {
    const WidgetInfo w = *look().find(part);
    menu("kgHelpPulldown", "kgHelp.kgHelpOnWindow", window);
    usleep(500 * 1000);
    app->click(w.x + w.width / 2, w.y + w.height / 2);
  };
  size_t n = 0;
  for (const auto& [part, anchor] : std::vector<std::pair<std::string, std::string>>{
           {"toolbar", "the-toolbar"}, {"kgOutline", "keys-of-the-main-window"}, {"kgRowName", "the-main-window"}}) {
    helpOn(part, 0);
    EXPECT_EQ(run(++n), at(anchor)) << part;
  }
  // The parts take input again.
  EXPECT_TRUE(look().find("kgOutline")->flag("sensitive"));
  EXPECT_TRUE(last.find("toolbar")->flag("sensitive"));
  // A key leaves the mode without opening anything: it goes to the window under the pointer.
  const Point p = cell("kgOutline", 2, 5);
  menu("kgHelpPulldown", "kgHelp.kgHelpOnWindow");
  usleep(500 * 1000);
  app->moveTo(p.x, p.y);
  app->key("Escape");
  usleep(500 * 1000);
  EXPECT_EQ(runs().size(), n);
  menu("kgHelpPulldown", "kgHelp.kgHelpManual");
  EXPECT_EQ(run(++n), "--new-window|file://" + page() + "|");

  // The source window's parts have their own places; its search bar stays selectable.
  openSourceWindow();
  helpOn("kgAdjustPane", 1);
  EXPECT_EQ(run(++n), at("marking-lines-in-the-window"));
  helpOn("kgSource", 1);
  EXPECT_EQ(run(++n), at("the-annotated-source-window"));
  EXPECT_TRUE(look().find("kgSource")->flag("sensitive"));
}

}  // namespace
}  // namespace kgtest
