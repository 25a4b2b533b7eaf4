// Scripts as a new user meets them in "kestrel -view" on a private X server: named and printing
// beyond ASCII, drawn as their characters; a failing script's status; the bundled files-below
// failing when a file is below its threshold.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "tests/common/gui_driver.h"
#include "tests/common/kgv_test_util.h"

namespace kgtest {
namespace {

// A private installation is built under dir with bin/kgmx and UI linked to the build, plus a
// scripts directory holding the bundled files-below and three test scripts.
class FirstDayScripts : public GuiTest {
 protected:
  void SetUp() override {
    install = dir.file("install");
    for (const std::string& d : {install, install + "/bin", install + "/scripts"}) ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
    ASSERT_EQ(symlink((buildDir() + "/bin/kgmx").c_str(), (install + "/bin/kgmx").c_str()), 0);
    ASSERT_EQ(symlink((buildDir() + "/UI").c_str(), (install + "/UI").c_str()), 0);
    // The bundled script as installed.
    const std::string bundled = install + "/scripts/files-below";
    // The bundled script is copied, not linked, and made executable.
    writeFile(bundled, readFile(sourceDir() + "/data/scripts/files-below"));
    ASSERT_EQ(chmod(bundled.c_str(), 0755), 0);
    // The "a-first" entry gives japaneseEntry a harmless choice for closing the menu; every script
    // reads and discards its input.
    script("a-first", "cat > /dev/null\n");
    script(kJapanese, "cat > /dev/null\nprintf '漢字 かな ✓ é\\n'\n");
    script("fails", "cat > /dev/null\necho failing\nexit 3\n");
    // Two files: one at 100%, one at 50%.
    makeKgv(dir, "p.kgv",
            "record /s/full.c\nfunction f line=1 calls=1\nblock 2 hits=1\nblock 3 hits=1\n"
            "record /s/half.c\nfunction g line=1 calls=1\nblock 2 hits=1\nblock 3 hits=0\n");
  }
  void script(const std::string& name, const std::string& body) {
    const std::string path = install + "/scripts/" + name;
    writeFile(path, "#!/bin/sh\n" + body);
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
  }
  bool open(const std::vector<std::string>& extra = {}) {
    // The output window's geometry is fixed in the data directory's defaults file.
    writeFile(dir.file(".kestrel.Xdefaults"), "Kestrelgauge*kgScriptOutput.geometry: 600x400+660+0\n");
    std::vector<std::string> argv = {buildDir() + "/bin/kestrel-viewer", "-view", "-kestrelhome=" + install,
                                      "-adjustmentfilename=" + dir.file("adjust")};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(dir.file("p.kgv"));
    // LANG=C is set; extra options go before the data file, and the viewer counts as up once the
    // outline has a line.
    return start(argv, {"LANG=C"}, [](const GuiState& s) { return !s.lines("kgOutline").empty(); });
  }
  void pick(const std::string& name) {
    menu("kgFilePulldown", "kgFile.kgRunScript");
    click("kgScriptMenu");
    click("kgScriptMenuPane." + name);
    // Waiting until the option shows the choice and the pane is closed keeps the next click off
    // the pane.
    ASSERT_TRUE(waitFor([&](const GuiState& s) {
      return s.find("kgScriptMenu")->field("choice") == name && !s.viewable("kgScriptMenuPane");
    }));
  }
  void runScript(const std::string& name, const std::string& arguments = {}) {
    pick(name);
    if (!arguments.empty()) type("kgScriptArgs", arguments);
    click("kgRunScript.OK");
  }
  // The n-th output window counts in the order findAll returns them; it waits until more than n
  // exist and the n-th is viewable, and returns an empty vector otherwise.
  std::vector<std::string> output(size_t n) {
    EXPECT_TRUE(waitFor([&](const GuiState& s) {
      auto texts = s.findAll("kgScriptOutputScroll.kgScriptOutput");
      return texts.size() > n && texts[n]->flag("viewable");
    })) << app->errorOutput();
    auto texts = last.findAll("kgScriptOutputScroll.kgScriptOutput");
    return texts.size() > n ? texts[n]->lines : std::vector<std::string>{};
  }
  // The error dialog's text, if one comes up within a moment (then closed).
  std::string failure() {
    // Returns "" if no error dialog appears within 3 seconds; otherwise it closes the dialog and
    // waits for it to go.
    if (!waitFor([](const GuiState& s) { return s.viewable("kgErrorDialog"); }, 3000)) return "";
    const std::string text = last.find("kgErrorDialog")->field("message");
    click("kgErrorDialog.kgOK");
    EXPECT_TRUE(waitFor([](const GuiState& s) { return !s.viewable("kgErrorDialog"); }));
    return text;
  }
  // The pixels of a rectangle of the screen, row by row.
  static std::vector<uint32_t> pixels(const Screenshot& shot, int x, int y, int w, int h) {
    std::vector<uint32_t> out;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) out.push_back(shot.at(x + i, y + j));
    return out;
  }
  // The posted scripts menu's entry for the Japanese name, as drawn.
  std::vector<uint32_t> japaneseEntry() {
    menu("kgFilePulldown", "kgFile.kgRunScript");
    click("kgScriptMenu");
    const std::string entry = "kgScriptMenuPane." + std::string(kJapanese);
    EXPECT_TRUE(waitFor([&](const GuiState& s) { return s.viewable(entry); })) << last.raw().substr(0, 3000);
    // The pause gives the posted menu time to draw before the screenshot.
    usleep(300 * 1000);
    const WidgetInfo e = *look().find(entry);
    std::vector<uint32_t> drawn = pixels(app->screenshot(), e.x, e.y, e.width, e.height);
    // Picking a-first and cancelling leaves no menu or dialog open for the next step.
    click("kgScriptMenuPane.a-first");
    EXPECT_TRUE(waitFor([](const GuiState& s) { return !s.viewable("kgScriptMenuPane"); }));
    click("kgRunScript.Cancel");
    EXPECT_TRUE(waitFor([](const GuiState& s) { return !s.viewable("kgRunScript"); }));
    return drawn;
  }

  // The same text names the script file and its menu entry widget.
  static constexpr const char* kJapanese = "日本語-レポート";
  std::string install;
};

TEST_F(FirstDayScripts, NamesAndOutputBeyondAsciiShowAsCharactersAndFailuresTellTheirStatus) {
  ASSERT_TRUE(open({"-language=ja"}));
  step("the script menu in Japanese draws the name with the Japanese texts' font");
  const std::vector<uint32_t> inJapanese = japaneseEntry();
  // The viewer must exit with 0 before it is started again without -language.
  ASSERT_EQ(app->stop(), 0);

  ASSERT_TRUE(open());
  step("in English the name is drawn the same, not as Latin-1 bytes");
  const std::vector<uint32_t> inEnglish = japaneseEntry();
  EXPECT_EQ(inEnglish.size(), inJapanese.size());
  // Identical pixels in both languages mean the UTF-8 name is drawn the same way.
  EXPECT_TRUE(inEnglish == inJapanese) << "the UTF-8 name is drawn otherwise in English";
  // And it has ink: not an empty button.
  EXPECT_GT(std::set<uint32_t>(inEnglish.begin(), inEnglish.end()).size(), 2u);

  step("UTF-8 output: each character drawn as itself, not as the font's box");
  runScript(kJapanese);
  ASSERT_EQ(output(0), std::vector<std::string>{"漢字 かな ✓ é"});
  EXPECT_EQ(failure(), "");
  usleep(300 * 1000);
  const Screenshot shot = app->screenshot();
  const WidgetInfo text = *look().find("kgScriptOutputScroll.kgScriptOutput");
  // Cell width is the distance between the centres of columns 0 and 1, and the height is twice
  // that: centres 10 apart give a 10 by 20 box.
  const Point first = cellCentre(text, 0, 0), second = cellCentre(text, 0, 1);
  const int cw = second.x - first.x, ch = cw * 2;
  ASSERT_GT(cw, 3);
  auto cellAt = [&](int col) {
    const Point c = cellCentre(text, 0, col);
    return pixels(shot, c.x - cw / 2, c.y - ch / 2, cw, ch);
  };
  // Column 2 is the blank between the two words; each character takes one column.
  const std::vector<uint32_t> kan = cellAt(0), ji = cellAt(1), ka = cellAt(3), na = cellAt(4), blank = cellAt(2);
  for (const auto* glyph : {&kan, &ji, &ka, &na}) EXPECT_NE(*glyph, blank);
  // A box would be the same for every character the font lacks.
  EXPECT_NE(kan, ji);
  EXPECT_NE(ka, na);
  EXPECT_NE(kan, ka);

  step("a failing script's message gives its status");
  runScript("fails");
  EXPECT_EQ(output(1), std::vector<std::string>{"failing"});
  std::string said = failure();
  EXPECT_EQ(said.find("Requested script failed"), 0u) << said;
  EXPECT_NE(said.find("The command returned status 3."), std::string::npos) << said;

  step("files-below fails when a file is below the threshold, and says which");
  // With a threshold of 80 only half.c is listed, under a heading line, and the script exits with
  // status 1.
  runScript("files-below", "80");
  const std::vector<std::string> below = output(2);
  ASSERT_EQ(below.size(), 2u);
  EXPECT_EQ(below[0], "Files below 80% adjusted line coverage, worst first:");
  EXPECT_NE(below[1].find("/s/half.c"), std::string::npos) << below[1];
  said = failure();
  EXPECT_NE(said.find("The command returned status 1."), std::string::npos) << said;
  // Nothing is below 50, since half.c sits at exactly 50%, so no error dialog follows.
  runScript("files-below", "50");
  EXPECT_EQ(output(3), std::vector<std::string>{"No file is below 50% adjusted line coverage."});
  EXPECT_EQ(failure(), "");
}

}  // namespace
}  // namespace kgtest
