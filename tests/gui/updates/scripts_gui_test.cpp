// Scripts over the coverage data as a user runs them from "kestrel -view" on a private X
// server: the scripts menu, a script's output window, failing scripts, saving the output,
// installations whose scripts are missing or too many, and the Debug menu.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "tests/common/gui_driver.h"
#include "tests/common/kgv_test_util.h"

namespace kgtest {
namespace {

class Scripts : public GuiTest {
 protected:
  void SetUp() override {
    // An installation of our own (with a blank in its name), whose scripts the test chooses.
    install = dir.file("my install");
    for (const std::string& d : {install, install + "/bin", install + "/scripts"}) ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
    ASSERT_EQ(symlink((buildDir() + "/bin/kgmx").c_str(), (install + "/bin/kgmx").c_str()), 0);
    ASSERT_EQ(symlink((buildDir() + "/UI").c_str(), (install + "/UI").c_str()), 0);
    makeKgv(dir, "p.kgv", "generate records=40 functions=5 blocks=6 seed=3\n");
  }
  void script(const std::string& name, const std::string& body, mode_t mode = 0755) {
    const std::string path = install + "/scripts/" + name;
    writeFile(path, "#!/bin/sh\n" + body);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }
  std::vector<std::string> argv() const {
    return {buildDir() + "/bin/kestrel-viewer", "-view", "-kestrelhome=" + install,
            "-adjustmentfilename=" + dir.file("adjust"), dir.file("p.kgv")};
  }
  // Output windows go beside the main window: no window manager places them.
  bool open() {
    writeFile(dir.file(".kestrel.Xdefaults"), "Kestrelgauge*kgScriptOutput.geometry: 600x400+660+0\n");
    // As kestrel starts the window for a user without allocator settings of their own.
    return start(argv(), {"GLIBC_TUNABLES=glibc.malloc.hugetlb=1", "KESTREL_USER_GLIBC_TUNABLES="},
                 [](const GuiState& s) { return !s.lines("kgOutline").empty(); });
  }
  // The scripts the menu offers, in its order.
  std::vector<std::string> offered() {
    std::vector<std::string> names;
    const std::string prefix = "kgScriptMenuPane.";
    std::istringstream in(look().raw());
    for (std::string l; std::getline(in, l);) {
      const size_t at = l.rfind(prefix, l.find(' '));
      if (at != std::string::npos && l.find(" class=XmPushButton") != std::string::npos)
        names.push_back(l.substr(at + prefix.size(), l.find(' ', at) - at - prefix.size()));
    }
    return names;
  }
  // Runs a script from the File menu with the arguments typed into the field.
  void runScript(const std::string& name, const std::string& arguments = {}) {
    menu("kgFilePulldown", "kgFile.kgRunScript");
    click("kgScriptMenu");
    click("kgScriptMenuPane." + name);
    ASSERT_TRUE(waitFor([&](const GuiState& s) {
      return s.find("kgScriptMenu")->field("choice") == name && !s.viewable("kgScriptMenuPane");
    })) << last.raw().substr(0, 1000);
    if (!arguments.empty()) type("kgScriptArgs", arguments);
    click("kgRunScript.OK");
  }
  // The lines of the n-th output window, once it shows them.
  std::vector<std::string> output(size_t n) {
    EXPECT_TRUE(waitFor([&](const GuiState& s) {
      std::vector<const WidgetInfo*> texts = s.findAll("kgScriptOutputScroll.kgScriptOutput");
      return texts.size() > n && texts[n]->flag("viewable");
    })) << app->errorOutput();
    std::vector<const WidgetInfo*> texts = last.findAll("kgScriptOutputScroll.kgScriptOutput");
    return texts.size() > n ? texts[n]->lines : std::vector<std::string>{};
  }
  std::string outputTitle(size_t n) {
    std::vector<std::string> titles;
    for (const WidgetInfo* w : look().findAll("kgScriptOutput"))
      if (w->field("class") == "TopLevelShell") titles.push_back(w->field("title"));
    return titles.size() > n ? titles[n] : std::string();
  }
  std::string message(const std::string& dialog) {
    EXPECT_TRUE(waitFor([&](const GuiState& s) { return s.viewable(dialog); })) << app->errorOutput();
    const std::string text = last.find(dialog)->field("message");
    click(dialog + ".kgOK");
    return text;
  }

  std::string install;
};

TEST_F(Scripts, ScriptsGetTheExportAndShowTheirOutputFailuresAndArguments) {
  // The allocator settings kestrel gives the window are not passed on to scripts.
  script("count-files", "echo \"args: $*\"\necho \"tunables: ${GLIBC_TUNABLES-none}\"\ngrep -c '^fi\t'\n");
  script("z-other", "cat > /dev/null\n");
  script("not-a-script", "exit 0\n", 0644);
  ASSERT_EQ(mkdir((install + "/scripts/subdir").c_str(), 0755), 0);
  script("fails", "read first\necho \"read: $first\"\necho 'to stderr' >&2\nexit 3\n");
  script("reads-nothing", "echo ignored the data\n");
  script("bytes",
         "cat > /dev/null\nprintf 'one\\n\\ttabbed \\303\\251 gr\\303\\266\\303\\237e\\t\\342\\234\\223\\r\\n\\nlast'\n");
  const std::string never = dir.file("never-ends.pid");
  script("never-ends", "echo so far\necho $$ > '" + never + "'\nwhile :; do sleep 1; done\n");
  // Enough data that the report cannot fit into a pipe a script never reads.
  makeKgv(dir, "p.kgv", "generate records=3000 functions=10 blocks=10 seed=4\n");
  ASSERT_TRUE(open());
  step("a script gets the export, and its output and arguments are shown");
  runScript("count-files", "alpha 'two words' gamma");
  EXPECT_EQ(output(0), (std::vector<std::string>{"args: alpha two words gamma", "tunables: none", "3000"}))
      << app->errorOutput();
  EXPECT_EQ(outputTitle(0), "count-files");
  EXPECT_FALSE(last.viewable("kgErrorDialog"));
  // The menu offers the executable files only, sorted.
  EXPECT_EQ(offered(),
            (std::vector<std::string>{"bytes", "count-files", "fails", "never-ends", "reads-nothing", "z-other"}));
  // A second run opens a second window beside the first.
  runScript("z-other");
  EXPECT_TRUE(output(1).empty());
  EXPECT_EQ(outputTitle(0), "count-files");
  EXPECT_EQ(outputTitle(1), "z-other");
  step("a failing script still shows its output and the failure");
  runScript("fails");
  EXPECT_EQ(output(2), (std::vector<std::string>{"read: " + std::string(79, '#'), "to stderr"}));
  const std::string text = message("kgErrorDialog");
  EXPECT_EQ(text.find("Requested script failed"), 0u) << text;
  EXPECT_NE(text.find("The command returned an error status."), std::string::npos) << text;
  // The viewer survives a reader that stops early, and it is no failure.
  runScript("reads-nothing");
  EXPECT_EQ(output(3), std::vector<std::string>{"ignored the data"});
  usleep(300 * 1000);
  EXPECT_FALSE(look().viewable("kgErrorDialog"));
  step("UTF-8 output shows as characters, tabs to 8 characters; saved output is byte for byte");
  runScript("bytes");
  EXPECT_EQ(output(4), (std::vector<std::string>{"one", "        tabbed é größe  ✓", "", "last"}));
  menu("kgScriptOutput.mainWindow.kgTopMenu.kgFilePulldown", "kgFile.kgSaveScriptOutput", 4);
  const std::string target = dir.file("saved output.txt");
  type("kgFileDialog.Text", target);
  click("kgFileDialog.OK");
  ASSERT_TRUE(waitUntil(10, [&] { return fileExists(target); }));
  EXPECT_EQ(readFile(target), "one\n\ttabbed \xc3\xa9 gr\xc3\xb6\xc3\x9f" "e\t\xe2\x9c\x93\r\n\nlast");
  menu("kgScriptOutput.mainWindow.kgTopMenu.kgFilePulldown", "kgFile.kgClose", 4);
  EXPECT_TRUE(waitFor([](const GuiState& s) { return s.findAll("kgScriptOutputScroll").size() == 4; }));
  // The Debug menu calls the collection interface.
  menu("kgDebugPulldown", "kgDebug.kgAPI");
  click("kgAPIMenu.kgAPIClearData");
  EXPECT_EQ(message("kgInformationDialog"), "The api call    kestrel_clear_data()returned 0 (0x0)");
  step("a script that never ends: a busy box with Cancel, which ends it and shows what it printed");
  runScript("never-ends");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.viewable("kgScriptBusy.kgCancel"); })) << app->errorOutput();
  EXPECT_EQ(last.find("kgScriptBusyLabel")->field("label"), "Running script never-ends...");
  ASSERT_TRUE(waitUntil(10, [&] { return fileExists(never) && !readFile(never).empty(); }));
  click("kgScriptBusy.kgCancel");
  EXPECT_EQ(output(4), std::vector<std::string>{"so far"});
  EXPECT_EQ(outputTitle(4), "never-ends (cancelled)");
  EXPECT_FALSE(last.viewable("kgErrorDialog"));
}

TEST_F(Scripts, TooManyScriptsAreCutAtTheLimitWithAWarning) {
  for (int i = 0; i < 300; ++i) {
    char name[16];
    snprintf(name, sizeof name, "s%03d", (i * 7) % 300);
    script(name, "cat > /dev/null\necho " + std::string(name) + "\n");
  }
  ASSERT_TRUE(open());
  EXPECT_EQ(message("kgWarningDialog"),
            "Some scripts were not added to the scripts menu becausethere were more than the limit of 250.");
  const std::vector<std::string> names = offered();
  EXPECT_EQ(names.size(), 250u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  // 25 to a column.
  ASSERT_GT(names.size(), 25u);
  EXPECT_GT(last.find("kgScriptMenuPane." + names[25])->x, last.find("kgScriptMenuPane." + names[0])->x);
}

TEST_F(Scripts, AnInstallationWithoutScriptsDoesNotStart) {
  script("readme", "not a script\n", 0644);
  const std::vector<std::string> env{"DISPLAY=" + server().display(), "HOME=" + dir.path(), x11LeakSuppressions()};
  auto r = runProcess(argv(), env);
  EXPECT_EQ(r.status, 24);
  EXPECT_NE(r.err.find("Couldn't construct viewer window:\nThe directory contained no appropriate entries.\n"
                       "Your Kestrelgauge installation is corrupted.\nThe scripts are missing from " +
                       install + "/scripts."),
            std::string::npos) << r.err;
  ASSERT_EQ(rename((install + "/scripts").c_str(), (install + "/gone").c_str()), 0);
  r = runProcess(argv(), env);
  EXPECT_EQ(r.status, 23);
  EXPECT_NE(r.err.find("Directory " + install + "/scripts can't be opened."), std::string::npos) << r.err;
}

}  // namespace
}  // namespace kgtest
