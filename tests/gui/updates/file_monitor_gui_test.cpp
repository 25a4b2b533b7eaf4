// Watching the data files while "kestrel -view" runs on a private X server: a test run
// rewrites the data with "kestrel -merge", the viewer notices when the user is idle, asks,
// and reloads into the outline and the open source window as the user chose.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <sstream>

#include "tests/common/gui_driver.h"
#include "tests/common/kgv_test_util.h"

namespace kgtest {
namespace {

// Each test starts the viewer with open(), changes p.kgv with rewrite() or writeFile(), then
// judges the outcome from the widget dump (last, look()) and from the timer trace the viewer
// prints on its error output.
class FileMonitor : public GuiTest {
 protected:
  void SetUp() override {
    // Both files get the same single run, so p.kgv first shows 1 run and each merge of run.kgv
    // into it adds one: after three rewrites the file holds 4 runs.
    const std::string run = writeOneFunctionProgram(dir.file("prog.c"));
    makeKgv(dir, "p.kgv", run);
    makeKgv(dir, "run.kgv", run);
  }
  // Short pauses, so that a check follows a second of idleness, and the trace on; the file's
  // row open.
  bool open(const std::string& resources = {}) {
    // The resource lines are joined into one text; caller resources go after the fixed ones.
    if (!startViewer({"-adjustmentfilename=" + dir.file("adjust"), dir.file("p.kgv")},
                     "Kestrelgauge*filePollPauseInterval: 1\nKestrelgauge*filePollRetryInterval: 1\n"
                     "Kestrelgauge*debugRevealIdlerActivity: true\n"
                     "Kestrelgauge*kgAnnotatedSource.geometry: 570x400+700+0\n" + resources))
      return false;
    // With extra resources the file's row is left closed and the test goes on at once.
    if (!resources.empty()) return true;
    clickCell("kgOutline", 1, 10);
    app->key("Right");
    return waitFor([](const GuiState& s) { return s.lines("kgOutline").size() >= 3; });
  }
  // What a test run does: its data merged into the file the viewer shows; with `sameTime`,
  // the file keeps the modification time it had, to the nanosecond (as in one second).
  void rewrite(bool sameTime = false) {
    // The times are taken before the merge so that sameTime can put them back afterwards.
    struct stat before;
    ASSERT_EQ(stat(dir.file("p.kgv").c_str(), &before), 0);
    auto r = runProcess({buildDir() + "/bin/kestrel", "-merge=p.kgv", "p.kgv", "run.kgv"}, {"HOME=" + dir.path(), "DISPLAY"},
                        "", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // utimensat wants access time first, modification time second; flag 0 follows a symlink. The
    // first test still expects the dialog after rewrite(true), so the viewer must see the change
    // by more than the modification time.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    if (sameTime) {
      ASSERT_EQ(utimensat(AT_FDCWD, dir.file("p.kgv").c_str(), times, 0), 0);
    }
  }
  // The 8 second default spans several of the one-second check pauses set in open().
  bool dialogShown(int timeoutMs = 8000) {
    return waitFor([](const GuiState& s) { return s.viewable("kgFilesChangedList"); }, timeoutMs);
  }
  // The dialog must be gone before the helper returns, so later steps never see it.
  void choose(const std::string& option) {
    click(option);
    click("kgUpdatedFiles.kgOK");
    ASSERT_TRUE(waitFor([](const GuiState& s) { return !s.viewable("kgFilesChangedList"); }));
  }
  // The runs column of the file's row: the sessions in the data shown.
  bool showsRuns(int n, int timeoutMs = 8000) {
    // Matches " prog.c", then the runs and one more number column; " prog.c   2   5" gives 2. Only
    // the first matching line is compared, and a wrong count fails that poll so waitFor tries
    // again until the timeout.
    static const std::regex runs(" prog\\.c +([0-9]+) +[0-9]+");
    return waitFor([&](const GuiState& s) {
      std::smatch m;
      for (const std::string& l : s.lines("kgOutline"))
        if (std::regex_search(l, m, runs)) return std::stoi(m[1]) == n;
      return false;
    }, timeoutMs);
  }
  // The trace lines printed so far, without their time stamps.
  std::vector<std::string> trace() {
    std::vector<std::string> lines;
    std::istringstream in(app->errorOutput());
    // A line counts only if it has a stamp of digits, colons, blanks and dots and then "timer(N):
    // "; just the text after that is kept, and any other error output is dropped.
    static const std::regex stamp(R"(^[0-9: .]+: timer\(([0-9]+)\): (.*)$)");
    std::smatch m;
    for (std::string l; std::getline(in, l);)
      if (std::regex_match(l, m, stamp)) lines.push_back(m[2]);
    return lines;
  }
  // The whole output is parsed again on each call, so counts are totals since start: waitTrace(x,
  // traceCount(x) + 2) waits for two more occurrences from now.
  size_t traceCount(const std::string& text) {
    const std::vector<std::string> t = trace();
    return static_cast<size_t>(std::count(t.begin(), t.end(), text));
  }
  bool waitTrace(const std::string& text, size_t n, int timeoutMs = 10000) {
    return waitFor([&](const GuiState&) { return traceCount(text) >= n; }, timeoutMs);
  }
};

TEST_F(FileMonitor, NewTestRunsAreOfferedAndReloadedAsTheUserChooses) {
  ASSERT_TRUE(open());
  ASSERT_TRUE(showsRuns(1)) << last.raw().substr(0, 3000);
  step("a new run reloaded into the outline and the source window");
  // Down and Right open the next row; then Down and Return open its source window, whose second
  // count line shows 3 hits.
  app->key("Down");
  app->key("Right");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.lines("kgOutline").size() >= 4; }));
  app->key("Down");
  app->key("Return");
  ASSERT_TRUE(waitFor([](const GuiState& s) {
    return s.viewable("kgCounts") && s.lines("kgCounts").size() == 3 && s.lines("kgCounts")[1].find(" 3") != std::string::npos;
  })) << app->errorOutput();
  // The rewrite keeps the old modification time to the nanosecond.
  rewrite(true);
  ASSERT_TRUE(dialogShown()) << app->errorOutput();
  const std::vector<std::string> list = last.lines("kgFilesChangedList");
  ASSERT_EQ(list.size(), 1u) << last.raw();
  // One entry: 11 characters of digits, blanks, slashes and colons, " - ", then the file's path.
  EXPECT_TRUE(std::regex_match(list[0], std::regex("[ 0-9/:]{11} - " + dir.file("p.kgv")))) << list[0];
  EXPECT_EQ(last.find("kgUpdatedFiles_popup")->field("title"), "Some Kestrelgauge data changed");
  choose("kgReloadChangedKgvs");
  EXPECT_TRUE(showsRuns(2));
  // The source window follows: hits 3 + 3.
  EXPECT_TRUE(waitFor([](const GuiState& s) { return s.lines("kgCounts")[1].find(" 6") != std::string::npos; }));
  // The trace must start with the timer turning on, and the update dialog must be created once.
  const std::vector<std::string> t = trace();
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t[0], "Turning timer ON.");
  EXPECT_EQ(traceCount("Need to create the update dialog"), 1u);
  const std::vector<std::string> reload = {"Request is 2", "Firing reload buttons"};
  // std::search needs the two lines next to each other, in this order.
  EXPECT_NE(std::search(t.begin(), t.end(), reload.begin(), reload.end()), t.end()) << app->errorOutput();
  step("Inform me later waits for the next rewrite");
  // After "later" the file holds 3 runs while 2 stay shown.
  rewrite();
  ASSERT_TRUE(dialogShown()) << app->errorOutput();
  choose("kgCheckKgvsLater");
  EXPECT_GE(traceCount("Resetting load times"), 1u);
  // Several checks pass without a report, and the data stay as they were.
  ASSERT_TRUE(waitTrace("Request is 1", traceCount("Request is 1") + 2));
  EXPECT_FALSE(last.viewable("kgFilesChangedList"));
  EXPECT_TRUE(showsRuns(2));
  EXPECT_GE(traceCount("OI says we are idle after enough time.  Perform idle actions?"), 3u);
  step("Reload automatically, and from then on without asking");
  rewrite();
  ASSERT_TRUE(dialogShown()) << app->errorOutput();
  choose("kgReloadAutomatically");
  // Both rewrites since the last reload arrive together: 2 shown plus 2 merged gives 4; the next
  // rewrite reloads with no dialog, giving 5.
  EXPECT_TRUE(showsRuns(4)) << "both runs are in the reloaded data";
  rewrite();
  EXPECT_TRUE(showsRuns(5, 10000)) << app->errorOutput();
  EXPECT_EQ(traceCount("Request is 3"), 2u);
  EXPECT_EQ(traceCount("Request is 4"), 1u);
}

TEST_F(FileMonitor, NothingIsCheckedWhileTheWindowIsGoneOrAMenuIsOpenOrAfterDontInformMe) {
  ASSERT_TRUE(open());
  step("the window withdrawn (as when iconified): checks are refused");
  // One window id per output line; every matching window is unmapped.
  auto id = runProcess({"/usr/bin/xdotool", "search", "--name", "^Kestrelgauge"}, {"DISPLAY=" + server().display()});
  std::istringstream ids(id.out);
  std::vector<std::string> windows;
  for (std::string w; std::getline(ids, w);) windows.push_back(w);
  ASSERT_FALSE(windows.empty()) << id.err;
  for (const std::string& w : windows) app->xdotool({"windowunmap", w});
  rewrite();
  // Two refusals show the refusal repeats; on remapping, the dialog still comes, so the change was
  // kept.
  ASSERT_TRUE(waitTrace("==> No.  None of my windows are open.", 2)) << app->errorOutput();
  EXPECT_FALSE(last.viewable("kgFilesChangedList"));
  for (const std::string& w : windows) app->xdotool({"windowmap", w});
  ASSERT_TRUE(dialogShown()) << app->errorOutput();
  choose("kgCheckKgvsLater");
  step("a menu posted by the user: checks wait until it is closed");
  click("kgFilePulldown");
  // kgReloadAll being viewable shows the pulldown is posted.
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.viewable("kgReloadAll"); }));
  rewrite();
  ASSERT_TRUE(waitTrace("==> No.  A GUI action is in progress.", 2)) << app->errorOutput();
  EXPECT_FALSE(last.viewable("kgFilesChangedList"));
  const std::vector<std::string> t = trace();
  auto busy = std::find(t.begin(), t.end(), "==> No.  A GUI action is in progress.");
  // Both lines after the refusal must exist before busy[1] and busy[2] are read.
  ASSERT_LT(busy + 2, t.end());
  EXPECT_TRUE(std::regex_match(busy[1], std::regex("    Found a busy child: .+"))) << busy[1];
  EXPECT_TRUE(std::regex_match(busy[2], std::regex("      \\(child of .+\\)"))) << busy[2];
  // Escape unposts the menu, and the pending change is then reported.
  app->key("Escape");
  ASSERT_TRUE(dialogShown()) << app->errorOutput();
  choose("kgCheckKgvsLater");
  // The full content is kept so the file can be restored later.
  const std::string whole = readFile(dir.file("p.kgv"));
  step("a file that no longer loads leaves the data shown, and is not tried again until it changes");
  writeFile(dir.file("p.kgv"), whole.substr(0, whole.size() / 2));  // something else cut it short
  ASSERT_TRUE(dialogShown()) << app->errorOutput();
  choose("kgReloadChangedKgvs");
  ASSERT_TRUE(waitFor([](const GuiState& s) { return s.viewable("kgErrorDialog"); })) << app->errorOutput();
  const std::string message = last.find("kgErrorDialog")->field("message");
  // The message must start with this text and name the file with the reason.
  EXPECT_EQ(message.find("Couldn't reload files due to problem reloading"), 0u) << message;
  EXPECT_NE(message.find(dir.file("p.kgv") + ": The file was too short."), std::string::npos) << message;
  click("kgErrorDialog.kgOK");
  EXPECT_TRUE(showsRuns(1)) << "the data loaded before stay";
  // Two more checks pass with no dialog, and the failed reload is logged exactly once.
  ASSERT_TRUE(waitTrace("Request is 1", traceCount("Request is 1") + 2)) << app->errorOutput();
  EXPECT_FALSE(last.viewable("kgFilesChangedList") || last.viewable("kgErrorDialog"));
  EXPECT_EQ(traceCount("Reload failed; waiting for the next change"), 1u);
  step("Don't inform me turns the timer off");
  // Restoring the content is itself a change, so the dialog comes again.
  writeFile(dir.file("p.kgv"), whole);
  ASSERT_TRUE(dialogShown()) << app->errorOutput();
  choose("kgDontCheckKgvs");
  ASSERT_TRUE(waitTrace("Turning timer OFF.", 1));
  EXPECT_EQ(traceCount("Turning timer OFF."), 1u);
  const size_t lines = trace().size();
  // Three seconds cover several one-second pauses; an unchanged trace length means no timer
  // activity at all.
  sleep(1);
  rewrite();
  sleep(3);
  EXPECT_EQ(trace().size(), lines) << "no checks any more";
  EXPECT_FALSE(look().viewable("kgFilesChangedList"));
  EXPECT_TRUE(showsRuns(1));
}

// With "ignore" the timer is turned off at the first idle moment; the next-to-last trace line is
// the idle action.
TEST_F(FileMonitor, ThePreferenceIgnoreStopsTheChecksAtTheFirstIdleMoment) {
  ASSERT_TRUE(open("Kestrelgauge*coverageChangesOption: ignore\n"));
  ASSERT_TRUE(waitTrace("Turning timer OFF.", 1));
  const std::vector<std::string> t = trace();
  EXPECT_EQ(std::count(t.begin(), t.end(), "Turning timer OFF."), 1);
  // Four lines at least, so the index size() - 2 is valid.
  ASSERT_GE(t.size(), 4u);
  EXPECT_EQ(t[t.size() - 2], "==> Yes.  Performing idle actions.");
  rewrite();
  sleep(3);
  EXPECT_EQ(trace().size(), t.size());
  EXPECT_FALSE(look().viewable("kgFilesChangedList"));
}

}  // namespace
}  // namespace kgtest
