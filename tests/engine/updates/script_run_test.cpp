// One script run without a display: odd paths, shell-text arguments, no leftovers, limits.
#include "engine/updates/script_run.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <sstream>

#include "engine/coverage/adjustment_list.h"
#include "engine/coverage/kgv_file.h"
#include "engine/coverage/summary_build.h"
#include "engine/support/temp_file.h"
#include "tests/common/test_support.h"
#include "engine/coverage/kgv_maker.h"

namespace {

// The fixture builds an install directory whose name holds quotes and a space, with bin/kgmx
// linked to the built program. It also reads a one-record kgv file and builds from it the summary
// that every run takes.
class ScriptRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // TMPDIR points at a directory of the fixture's own, so a test can check afterwards that a run
    // left nothing in it.
    setenv("TMPDIR", tmp.path().c_str(), 1);
    kgResetTempDirectory();
    install = dir.file("an 'odd' install");
    ASSERT_EQ(mkdir(install.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((install + "/bin").c_str(), 0755), 0);
    ASSERT_EQ(symlink((kgtest::buildDir() + "/bin/kgmx").c_str(), (install + "/bin/kgmx").c_str()), 0);
    std::string error;
    // The record has one function f, called once, with one block that was hit once.
    ASSERT_TRUE(makeKgvFile("record d/a.c\nfunction f line=1 calls=1\nblock 2 hits=1\n", dir.file("a.kgv"), error));
    ASSERT_EQ(readKgvFile(dir.file("a.kgv"), data), allOK);
    MessageList messages;
    AdjustmentList none;
    ASSERT_EQ(buildSummary(*data, 1, 1, none, messages, summary), allOK);
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    kgResetTempDirectory();
  }
  // Each script gets a /bin/sh line and mode 0755 so that it can be executed; the full path is
  // returned.
  std::string script(const std::string& name, const std::string& body) {
    std::string path = install + "/" + name;
    kgtest::writeFile(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
    return path;
  }

  kgtest::TempDir dir, tmp;
  std::string install;
  std::unique_ptr<KgvData> data;
  std::unique_ptr<SumRoot> summary;
  MessageList messages;
};

TEST_F(ScriptRun, OddPathsStayWholeAndArgumentsAreShellText) {
  // The script's stdin carries the summary data. The tab in the grep pattern is a real tab from
  // the C++ literal, so "1" means exactly one line there starts with "fi" and a tab.
  std::string s = script("it's here", "echo \"$# args: $1|$2\"\ngrep -c '^fi\t'\nexit 0\n");
  ScriptOutput out;
  // The arguments are shell text: the quotes keep "two three" together and $((40 + 2)) becomes a
  // third argument, so $# is 3.
  ASSERT_EQ(runScript(*summary, install, s, "one 'two three' $((40 + 2))", messages, out), allOK);
  EXPECT_EQ(out.text, "3 args: one|two three\n1\n");
  // The title is the script's base name, apostrophe included.
  EXPECT_EQ(out.title, "it's here");
  EXPECT_EQ(kgtest::runProcess({"/bin/ls", "-A", tmp.path()}).out, "") << "the temporary files are gone";
}

TEST_F(ScriptRun, TheArgumentLimit) {
  ScriptOutput out;
  std::string marker = dir.file("ran");
  std::string t = script("touches", "touch '" + marker + "'\n");
  // One character over kScriptArgumentLimit is refused with argError, and nothing is shown.
  const ErrorCode tooLong = runScript(*summary, install, t, std::string(kScriptArgumentLimit + 1, 'x'), messages, out);
  EXPECT_EQ(tooLong, argError);
  EXPECT_NE(errorMessage(tooLong).find("limit is 4095"), std::string::npos);
  EXPECT_FALSE(out.shown);
  EXPECT_FALSE(kgtest::fileExists(marker)) << "refused, not cut and run";
  // Ten under the limit runs; being all spaces, it gives the script no arguments at all.
  EXPECT_EQ(runScript(*summary, install, t, std::string(kScriptArgumentLimit - 10, ' '), messages, out), allOK);
  EXPECT_TRUE(kgtest::fileExists(marker));
}

// The viewer waits for the script's own process only: a child left in the background still
// lives when the output arrives, and it holds nothing up.
TEST_F(ScriptRun, ABackgroundChildDoesNotHoldUpTheRun) {
  std::string s = script("starts-browser", "sleep 15 &\necho $!\n");
  ScriptOutput out;
  ASSERT_EQ(runScript(*summary, install, s, "", messages, out), allOK);
  const pid_t child = static_cast<pid_t>(std::atoi(out.text.c_str()));
  ASSERT_GT(child, 0) << out.text;
  // Signal 0 only checks that the process exists; the SIGKILL that follows leaves no sleeper
  // behind.
  EXPECT_EQ(kill(child, 0), 0) << "the output came while the child lives";
  kill(child, SIGKILL);
}

TEST_F(ScriptRun, CancelEndsTheWholeGroupAndKeepsWhatWasPrinted) {
  const std::string begun = dir.file("begun");
  std::string s =
      script("never-ends", "echo so far\nsleep 1000 &\necho $! > '" + begun + "'\nwhile :; do sleep 1; done\n");
  ScriptProcess run;
  ASSERT_EQ(run.start(*summary, install, s, "", messages), allOK);
  // Both the file and a positive pid are needed, because the file can exist before the echo has
  // written into it.
  ASSERT_TRUE(kgtest::waitUntil(10, [&] {
    return kgtest::fileExists(begun) && std::atoi(kgtest::readFile(begun).c_str()) > 0;
  }));
  const std::string child = "/proc/" + std::to_string(std::atoi(kgtest::readFile(begun).c_str())) + "/stat";
  // poll is false while the script runs and true once cancel has ended it.
  EXPECT_FALSE(run.poll());
  run.cancel();
  EXPECT_TRUE(run.poll());
  // Gone, or a zombie that whoever adopted it has not reaped yet.
  EXPECT_TRUE(kgtest::waitUntil(10, [&] {
    const std::string stat = kgtest::fileExists(child) ? kgtest::readFile(child) : "";
    // In /proc stat, the field after ") " is the process state, and Z means a zombie.
    return stat.empty() || stat.find(") Z ") != std::string::npos;
  })) << "the background child ends with the script";
  ScriptOutput out;
  // finish reports oprAborted but keeps the output printed before the cancel, and sets both shown
  // and cancelled.
  EXPECT_EQ(run.finish(out), oprAborted);
  EXPECT_EQ(out.text, "so far\n");
  EXPECT_TRUE(out.shown && out.cancelled);
}

// A script sees its three standard descriptors and whatever its own shell opened, nothing of
// the viewer's: neither its temporary files nor a file it happens to have open.
TEST_F(ScriptRun, TheScriptGetsNoneOfTheViewersDescriptors) {
  // The file is opened without O_CLOEXEC, and 0 to 2 are taken, so its descriptor is 3 or more.
  const int viewerFile = open(dir.file("viewer's own").c_str(), O_CREAT | O_RDWR, 0600);
  ASSERT_GE(viewerFile, 3);
  // The script drains stdin, then prints the target of each of its descriptors above 2.
  std::string s = script("fds", "cat > /dev/null\ncd /proc/$$/fd\n"
                                "for f in *; do [ \"$f\" -gt 2 ] && readlink \"$f\"; done\nexit 0\n");
  ScriptOutput out;
  ASSERT_EQ(runScript(*summary, install, s, "", messages, out), allOK);
  close(viewerFile);
  char real[PATH_MAX];
  ASSERT_NE(realpath(s.c_str(), real), nullptr);
  std::istringstream lines(out.text);
  // The only target expected is the script file itself, which the shell holds open to read it; any
  // other target fails this check.
  for (std::string l; std::getline(lines, l);) EXPECT_EQ(l, real) << out.text;
}

}  // namespace
