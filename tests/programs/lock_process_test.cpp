// kestrel -merge, alone and with several processes at one data file as on a shared build
// machine: a writer paused past the break age, writers stopped by signals, FIFOs and
// directories named as data files, writers through other names of the file, file-size
// limits, protected, hard-linked and dangling-link targets.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tests/common/kgv_test_util.h"

using kgtest::BackgroundProcess;
using kgtest::ProcessResult;
using kgtest::runProcess;

namespace {

std::string kestrel() { return kgtest::binPath("kestrel"); }

class SharedDataFile : public testing::Test {
 protected:
  std::vector<std::string> env() const { return kgtest::consoleEnvironment(dir.path()); }
  // A data file of one run whose block was hit `hits` times.
  std::string run(const std::string& name, int hits) {
    return kgtest::makeKgv(dir, name,
                           "record src/a.c build=100 first=1700000000 last=1700000100\n"
                           "function main line=3 calls=1\nblock 4 hits=" +
                               std::to_string(hits) + "\n");
  }
  unsigned hitsIn(const std::string& name) {
    auto d = kgtest::readOk(dir.file(name));
    return d && d->records.size() == 1 ? d->records[0]->counts.back() : 0;
  }
  // kestrel with these arguments in the directory, with more environment.
  ProcessResult runHere(const std::vector<std::string>& args, std::vector<std::string> more = {}) {
    std::vector<std::string> argv = {kestrel()}, e = env();
    argv.insert(argv.end(), args.begin(), args.end());
    e.insert(e.end(), more.begin(), more.end());
    return runProcess(argv, e, "", dir.path());
  }
  bool isDirectory(const std::string& name) const {
    struct stat st;
    return lstat(dir.file(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  // A merge into all.kgv that holds the target's lock while it waits for the lock of its
  // input, which the test holds.
  std::unique_ptr<BackgroundProcess> mergeWaitingFor(const std::string& input) {
    EXPECT_EQ(mkdir(dir.file(".lock.quor." + input).c_str(), 0222), 0);
    auto p = std::make_unique<BackgroundProcess>(
        std::vector<std::string>{kestrel(), "-merge=all.kgv", "all.kgv", input}, env(), dir.path());
    EXPECT_TRUE(kgtest::waitUntil(20, [&] { return isDirectory(".lock.quor.all.kgv"); }));
    usleep(500000);  // past the read of all.kgv, waiting for the input
    return p;
  }

  kgtest::TempDir dir;
};

using MergeCommand = SharedDataFile;

}  // namespace

TEST_F(MergeCommand, AccumulatesRunsIntoOneOfItsInputsAndAMissingInputChangesNothing) {
  run("all.kgv", 2);
  run("new.kgv", 2);
  auto r = runHere({"-merge=all.kgv", "all.kgv", "new.kgv"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Merging once more adds the new run again: sessions and hits keep adding up. Without
  // locking even a busy lock neither stops the run nor is touched.
  ASSERT_EQ(mkdir(dir.file(".lock.quor.all.kgv").c_str(), 0777), 0);
  r = runHere({"-merge=all.kgv", "all.kgv", "new.kgv", "-locking=no"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(rmdir(dir.file(".lock.quor.all.kgv").c_str()), 0);
  EXPECT_EQ(kgtest::readOk(dir.file("all.kgv"))->records.at(0)->counts[0], 3u);  // sessions
  EXPECT_EQ(hitsIn("all.kgv"), 6u);
  std::string before = kgtest::readFile(dir.file("all.kgv"));
  r = runHere({"-merge=all.kgv", "all.kgv", "gone.kgv"});
  EXPECT_EQ(r.status, 18);
  EXPECT_EQ(r.err.rfind("Kestrelgauge: Can't load file gone.kgv.\n", 0), 0u) << r.err;
  EXPECT_EQ(kgtest::readFile(dir.file("all.kgv")), before);
}

TEST_F(SharedDataFile, AWriterPausedPastTheBreakAgeLeavesTheBreakersResult) {
  run("all.kgv", 1);
  run("a.kgv", 10);
  run("b.kgv", 100);
  auto first = mergeWaitingFor("a.kgv");
  // The first writer stops (a slow disk, a suspended job) while it holds the lock.
  first->signal(SIGSTOP);
  ASSERT_EQ(rmdir(dir.file(".lock.quor.a.kgv").c_str()), 0);
  // The second comes a minute later (its clock runs ahead rather than the test waiting),
  // finds the lock older than the break age, breaks it and merges.
  auto second = runHere({"-merge=all.kgv", "all.kgv", "b.kgv"},
                      {"LD_PRELOAD=" + kgtest::buildDir() + "/tests/libclock_ahead.so",
                       "ASAN_OPTIONS=verify_asan_link_order=0"});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.err.find("Kestrelgauge: Breaking old lock on all.kgv\n"), std::string::npos)
      << second.err;
  EXPECT_EQ(hitsIn("all.kgv"), 101u);
  // The first goes on, finds its lock gone and writes nothing.
  first->signal(SIGCONT);
  auto r = first->wait();
  EXPECT_EQ(r.status, 13) << r.err;
  EXPECT_NE(r.err.find("Kestrelgauge: Couldn't write the file all.kgv.\nUnable to lock the file.\n"
                       "The lock " + dir.file(".lock.quor.all.kgv") +
                       " was broken by another process while this one held it, so all.kgv was not written."),
            std::string::npos) << r.err;
  EXPECT_EQ(hitsIn("all.kgv"), 101u) << "the second writer's counts stay";
  EXPECT_EQ(kgtest::filesIn(dir.path()), (std::vector<std::string>{"a.kgv", "all.kgv", "b.kgv"}));
}

TEST_F(SharedDataFile, AStoppedWriterGivesBackItsLockSoTheNextRunDoesNotWait) {
  run("all.kgv", 1);
  run("in.kgv", 10);
  const std::string before = kgtest::readFile(dir.file("all.kgv"));
  struct Stop {
    int sig;
    int status;
  };
  for (Stop stop : {Stop{SIGTERM, 128 + SIGTERM}, Stop{SIGINT, 128 + SIGINT}, Stop{SIGHUP, 1}}) {
    auto writer = mergeWaitingFor("in.kgv");
    if (stop.sig == SIGTERM) {
      // Waiting is long work too: the held lock stays fresh meanwhile.
      sleep(6);
      struct stat st;
      ASSERT_EQ(stat(dir.file(".lock.quor.all.kgv").c_str(), &st), 0);
      EXPECT_LE(time(nullptr) - st.st_ctime, 5);
    }
    writer->signal(stop.sig);
    auto r = writer->wait();
    EXPECT_EQ(r.status, stop.status) << strsignal(stop.sig) << "\n" << r.err;
    EXPECT_FALSE(isDirectory(".lock.quor.all.kgv")) << strsignal(stop.sig);
    EXPECT_EQ(kgtest::readFile(dir.file("all.kgv")), before);
    ASSERT_EQ(rmdir(dir.file(".lock.quor.in.kgv").c_str()), 0);
    EXPECT_EQ(kgtest::filesIn(dir.path()), (std::vector<std::string>{"all.kgv", "in.kgv"}));
  }
  auto next = runHere({"-merge=all.kgv", "all.kgv", "in.kgv"});
  EXPECT_EQ(next.status, 0);
  EXPECT_EQ(next.err, "") << "no waiting for a dead lock";
  EXPECT_EQ(hitsIn("all.kgv"), 11u);
}

TEST_F(SharedDataFile, AFifoADirectoryOrADeviceIsRefusedAtOnce) {
  run("all.kgv", 1);
  ASSERT_EQ(mkfifo(dir.file("pipe.kgv").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(dir.file("dir.kgv").c_str(), 0755), 0);
  struct Case {
    std::string name, kind;
  };
  for (const Case& c : {Case{"pipe.kgv", "a FIFO (named pipe)"}, Case{"dir.kgv", "a directory"},
                        Case{"/dev/zero", "a character device"}}) {
    auto r = runHere({"-export", c.name});
    EXPECT_EQ(r.status, 25);
    EXPECT_EQ(r.err, "Kestrelgauge: Can't load file " + c.name +
                         ".\nThe file is not a .kgv-format file.\n" + c.name + " is " + c.kind +
                         ", not a data file.\n\n");
    // As a target it is one that cannot be made.
    r = runHere({"-merge=" + c.name, "all.kgv"});
    EXPECT_EQ(r.status, 19);
    EXPECT_EQ(r.err, "Kestrelgauge: Couldn't write the file " + c.name + ".\n" + errorShortText(writeError) +
                         "\n" + c.name + " is " + c.kind + ", not a data file.\n\n");
  }
  EXPECT_EQ(kgtest::filesIn(dir.path()), (std::vector<std::string>{"all.kgv", "dir.kgv", "pipe.kgv"}));
}

TEST_F(SharedDataFile, WritersThroughEveryNameOfTheFileAddEachRunOnce) {
  ASSERT_EQ(mkdir(dir.file("real").c_str(), 0755), 0);
  run("real/all.kgv", 1);
  ASSERT_EQ(symlink("real/all.kgv", dir.file("link.kgv").c_str()), 0);
  // By name, through a link, relative and absolute, through "..": one file, one lock.
  const std::vector<std::string> names = {"real/all.kgv", "link.kgv", dir.file("real/../real/all.kgv"),
                                          dir.file("link.kgv"), "real/all.kgv", "link.kgv"};
  for (size_t i = 0; i < names.size(); ++i) run("run" + std::to_string(i) + ".kgv", 1 << i);
  std::vector<std::unique_ptr<BackgroundProcess>> writers;
  for (size_t i = 0; i < names.size(); ++i)
    writers.push_back(std::make_unique<BackgroundProcess>(
        std::vector<std::string>{kestrel(), "-merge=" + names[i], names[i], "run" + std::to_string(i) + ".kgv"},
        env(), dir.path()));
  for (auto& w : writers) {
    auto r = w->wait();
    EXPECT_EQ(r.status, 0) << r.err;
  }
  EXPECT_EQ(hitsIn("real/all.kgv"), 64u) << "each run added exactly once";
  EXPECT_EQ(kgtest::filesIn(dir.file("real")), std::vector<std::string>{"all.kgv"});
  EXPECT_EQ(kgtest::filesIn(dir.path()).size(), names.size() + 2) << "no lock left";
}

TEST_F(SharedDataFile, AFileSizeLimitFailsTheWriteAndLeavesTheFileAsItWas) {
  kgtest::makeKgv(dir, "all.kgv", "generate records=40 functions=10 blocks=10 seed=1\n");
  run("in.kgv", 1);
  const std::string before = kgtest::readFile(dir.file("all.kgv"));
  ASSERT_GT(before.size(), 8192u);
  auto r = runProcess({"/bin/bash", "-c", "ulimit -f 4; exec \"$0\" -merge=all.kgv all.kgv in.kgv", kestrel()},
                      env(), "", dir.path());
  EXPECT_EQ(r.status, fileWriteFailed) << r.err;
  EXPECT_NE(r.err.find(strerror(EFBIG)), std::string::npos) << r.err;
  EXPECT_EQ(kgtest::readFile(dir.file("all.kgv")), before);
  EXPECT_EQ(kgtest::filesIn(dir.path()), (std::vector<std::string>{"all.kgv", "in.kgv"}));
}

TEST_F(SharedDataFile, ALinksTargetIsMadeAndAProtectedOrManyNamedFileIsRefused) {
  run("all.kgv", 1);
  run("in.kgv", 10);
  ASSERT_EQ(mkdir(dir.file("made").c_str(), 0755), 0);
  ASSERT_EQ(symlink("made/new.kgv", dir.file("dangling.kgv").c_str()), 0);
  auto r = runHere({"-merge=dangling.kgv", "in.kgv"});
  EXPECT_EQ(r.status, 0) << r.err;
  struct stat st;
  EXPECT_TRUE(lstat(dir.file("dangling.kgv").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
  EXPECT_EQ(hitsIn("made/new.kgv"), 10u);

  const std::string all = dir.file("all.kgv"), before = kgtest::readFile(all);
  struct Refusal {
    std::vector<std::string> as;  // whom the merge runs as
    mode_t mode;
    std::string why;
  };
  std::vector<Refusal> refusals = {{{}, 0444, "all.kgv is write-protected"}};
  // Root may write any file but one without write permission; a user may not write root's
  // file even in a directory open to all.
  if (geteuid() == 0)
    refusals.push_back({{"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"}, 0644,
                        "all.kgv is write-protected"});
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  for (const Refusal& c : refusals) {
    ASSERT_EQ(chmod(all.c_str(), c.mode), 0);
    std::vector<std::string> argv = c.as;
    argv.insert(argv.end(), {kestrel(), "-merge=all.kgv", "all.kgv", "in.kgv"});
    r = runProcess(argv, env(), "", dir.path());
    EXPECT_EQ(r.status, writeError) << r.err;
    EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
  }
  ASSERT_EQ(chmod(all.c_str(), 0644), 0);
  ASSERT_EQ(link(all.c_str(), dir.file("twin.kgv").c_str()), 0);
  r = runHere({"-merge=all.kgv", "all.kgv", "in.kgv"});
  EXPECT_EQ(r.status, writeError) << r.err;
  EXPECT_NE(r.err.find("all.kgv has 2 names (hard links); writing a new copy would separate them."),
            std::string::npos) << r.err;
  EXPECT_EQ(kgtest::readFile(all), before);
  EXPECT_EQ(kgtest::filesIn(dir.path()),
            (std::vector<std::string>{"all.kgv", "dangling.kgv", "in.kgv", "made", "twin.kgv"}));
}
