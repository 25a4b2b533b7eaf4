// Locks on data files: lock directories beside the file, waiting, breaking old locks, and
// the console lines a user sees while the viewer waits. (Several processes at one file, the
// held lock kept fresh and files that are no data files: tests/programs/lock_process_test.cpp.)
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/coverage/kgv_load.h"
#include "engine/coverage/kgv_lock.h"
#include "engine/startup/console_report.h"
#include "tests/common/kgv_test_util.h"

using namespace kgtest;

namespace {

// Every test starts from the program's settings and leaves them so.
class Locks : public testing::Test {
 protected:
  void SetUp() override {
    setLockingEnabled(true);
    setLockTimes(45, 120, 10);
    setLockWaitCallback(consoleLockReporter);
    resetConsoleLockReporter();
    setLockSleeper(nullptr);
  }
  void TearDown() override {
    setLockingEnabled(true);
    setLockTimes(360, 120, 10);
    setLockWaitCallback(nullptr);
    setLockSleeper(nullptr);
  }
  // Loads the data file as the viewer does; what it wrote to standard error.
  std::string load(ErrorCode expected) {
    KgvFileRef ref = makeKgvFileRef(kgv);
    std::unique_ptr<KgvData> d;
    testing::internal::CaptureStderr();
    EXPECT_EQ(loadKgvFile(ref, d), expected);
    EXPECT_EQ(d != nullptr, expected == allOK);
    EXPECT_EQ(ref.loadTime != 0, expected == allOK);
    return testing::internal::GetCapturedStderr();
  }
  TempDir dir;
  std::string kgv = makeKgv(dir, "a.kgv", "record a.c\nfunction f line=1 calls=1\nblock 2 hits=1\n");
  std::string lock = dir.file(".lock.quor.a.kgv");
};

bool isDirectory(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

TEST_F(Locks, TheLockIsADirectoryBesideTheFile) {
  std::string name;
  ASSERT_EQ(kgvLockName("/home/u/a.out.kgv", name), allOK);
  EXPECT_EQ(name, "/home/u/.lock.quor.a.out.kgv");
  // Named after the file, however it is reached: relative, through "..", through links, and
  // through a dangling link to the file it will create.
  char* cwd = realpath(".", nullptr);
  ASSERT_EQ(kgvLockName("a.kgv", name), allOK);
  EXPECT_EQ(name, std::string(cwd) + "/.lock.quor.a.kgv");
  free(cwd);
  ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
  ASSERT_EQ(symlink("a.kgv", dir.file("link.kgv").c_str()), 0);
  ASSERT_EQ(symlink("sub/new.kgv", dir.file("dangling.kgv").c_str()), 0);
  for (auto [path, expected] : {std::pair{dir.file("sub/../a.kgv"), lock}, std::pair{dir.file("link.kgv"), lock},
                                std::pair{dir.file("dangling.kgv"), dir.file("sub/.lock.quor.new.kgv")}}) {
    ASSERT_EQ(kgvLockName(path, name), allOK);
    EXPECT_EQ(name, expected) << path;
  }
  EXPECT_EQ(lockKgvFile(""), noLockFilename);
  const ErrorCode rc = lockKgvFile(dir.file("missing/a.kgv"));  // no directory to put it in
  EXPECT_EQ(rc, lockDirNotCreated);
  EXPECT_NE(errorMessage(rc).find("Lock name: " + dir.file("missing/.lock.quor.a.kgv")), std::string::npos);
  EXPECT_EQ(lockKgvFile(std::string(4085, 'x')), filenameTooLong);
  EXPECT_EQ(unlockKgvFile(std::string(4085, 'x')), filenameTooLong);

  ASSERT_EQ(lockKgvFile(kgv), allOK);
  EXPECT_TRUE(isDirectory(lock));
  struct stat st;
  ASSERT_EQ(stat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0222u);
  ASSERT_EQ(unlockKgvFile(kgv), allOK);
  EXPECT_FALSE(isDirectory(lock));
  // A lock that someone else already removed is not an error.
  EXPECT_EQ(unlockKgvFile(kgv), allOK);
}

TEST_F(Locks, AProcessHoldingALockCanTakeItAgainUnderAnotherName) {
  setLockSleeper([] { ADD_FAILURE() << "waited for its own lock"; });
  std::string other = dir.path() + "/./a.kgv";
  ASSERT_EQ(lockKgvFile(kgv), allOK);
  ASSERT_EQ(lockKgvFile(other), allOK);
  EXPECT_EQ(unlockKgvFile(kgv), allOK);
  EXPECT_TRUE(isDirectory(lock)) << "still held once";
  EXPECT_EQ(unlockKgvFile(other), allOK);
  EXPECT_FALSE(isDirectory(lock));
  // Held no more: someone else's lock of the same name is waited for.
  ASSERT_EQ(mkdir(lock.c_str(), 0777), 0);
  int waits = 0;
  setLockSleeper([&] { ++waits; });
  setLockTimes(0, 3, 0);
  EXPECT_EQ(lockKgvFile(kgv), lockWaitLong);
  EXPECT_EQ(waits, 3);
}

TEST_F(Locks, AHeldLockMakesTheLoaderWaitSayWhyAndGiveUpAtLast) {
  ASSERT_EQ(mkdir(lock.c_str(), 0777), 0);
  // The seconds pass at once; another process lets the lock go after ten and a half of them.
  int seconds = 0;
  setLockSleeper([&] {
    if (++seconds == 11) rmdir(lock.c_str());
  });
  std::string waiting = "Kestrelgauge: Waiting for lock on " + kgv +
                        "\nKestrelgauge: (Will break lock if it gets older than 45 seconds.)\n"
                        "Kestrelgauge: (lock name: " + lock + ")\n";
  EXPECT_EQ(load(allOK), waiting + waiting);  // after the 5th and the 10th second
  EXPECT_FALSE(isDirectory(lock)) << "the load unlocks again";

  // A lock that never goes away ends the wait.
  ASSERT_EQ(mkdir(lock.c_str(), 0777), 0);
  seconds = 0;
  setLockSleeper([&] { ++seconds; });
  setLockWaitCallback(nullptr);
  const ErrorCode rc = lockKgvFile(kgv);
  EXPECT_EQ(rc, lockWaitLong);
  EXPECT_EQ(seconds, 120);
  EXPECT_EQ(errorMessage(rc),
            "Could not get the file lock after too much elapsed time.\n120 timeouts were tried "
            "while trying to lock " + kgv);
  EXPECT_TRUE(isDirectory(lock)) << "someone else's lock stays";
}

// A lock older than the break age is left over from a process that died: it is broken when
// the user allows it and it can be removed.
TEST_F(Locks, AStaleLockIsBrokenUnlessTheUserRefusesOrItCannotBeRemoved) {
  ASSERT_EQ(mkdir(lock.c_str(), 0777), 0);
  const std::string other = dir.file("b.kgv"), otherLock = dir.file(".lock.quor.b.kgv");
  ASSERT_EQ(mkdir(otherLock.c_str(), 0777), 0);
  writeFile(otherLock + "/note", "not empty");
  std::vector<std::string> asked;
  setLockWaitCallback([&](int event, const std::string& path, const std::string& name) {
    asked.push_back(std::to_string(event) + " " + path + " " + name);
    return false;
  });
  // A fresh lock: the user would rather not wait.
  EXPECT_EQ(load(lockAborted), "");
  EXPECT_EQ(asked, std::vector<std::string>{"1 " + kgv + " " + lock});

  setLockTimes(1, 3, 0);  // a lock older than a second is stale here
  setLockSleeper([] {});
  sleep(2);
  asked.clear();
  EXPECT_EQ(lockKgvFile(kgv), lockAborted);
  EXPECT_EQ(asked, std::vector<std::string>{"2 " + kgv + " " + lock});
  EXPECT_TRUE(isDirectory(lock));

  setLockWaitCallback(nullptr);
  EXPECT_EQ(lockKgvFile(other), lockDirNotRemove);
  EXPECT_EQ(unlockKgvFile(other), lockDirNotRemove);

  setLockWaitCallback(consoleLockReporter);
  EXPECT_EQ(load(allOK), "Kestrelgauge: Breaking old lock on " + kgv + "\nKestrelgauge: (lock name: " + lock + ")\n");
  EXPECT_FALSE(isDirectory(lock)) << "the load unlocks again";
}

TEST_F(Locks, AWriterWhoseLockWasBrokenLeavesTheBreakersFileAndLock) {
  ASSERT_EQ(lockKgvFile(kgv), allOK);
  std::unique_ptr<KgvData> mine = readOk(kgv);
  // Another process found the lock old, broke it and wrote the file under its own lock. (A
  // breaker comes at least the break age later; a moment later is enough to tell the
  // directories apart even when the new one gets the same inode number.)
  usleep(50000);
  ASSERT_EQ(rmdir(lock.c_str()), 0);
  ASSERT_EQ(mkdir(lock.c_str(), 0222), 0);
  writeFile(kgv, "theirs");

  EXPECT_EQ(checkKgvLockHeld(kgv), unabelToLock);
  const ErrorCode rc = writeKgvFile(kgv, *mine);
  EXPECT_EQ(rc, unabelToLock);
  EXPECT_NE(errorMessage(rc).find("The lock " + lock + " was broken by another process while this one held it"),
            std::string::npos);
  EXPECT_EQ(readFile(kgv), "theirs");
  EXPECT_EQ(unlockKgvFile(kgv), allOK);
  EXPECT_TRUE(isDirectory(lock)) << "the breaker's lock is not ours to remove";
  EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{".lock.quor.a.kgv", "a.kgv"}));
  // Gone as well: the same answer.
  ASSERT_EQ(rmdir(lock.c_str()), 0);
  ASSERT_EQ(lockKgvFile(kgv), allOK);
  ASSERT_EQ(rmdir(lock.c_str()), 0);
  EXPECT_EQ(writeKgvFile(kgv, *mine), unabelToLock);
  EXPECT_EQ(unlockKgvFile(kgv), allOK);
}

TEST_F(Locks, AWriterClearsNewCopiesOnlyOnceTheirWriterIsGone) {
  std::unique_ptr<KgvData> d = readOk(kgv);
  const std::string live = dir.file(".a.kgv.new.Lv3Wr1");
  writeFile(dir.file(".a.kgv.new.Qx7Lp2"), std::string(4096, 'x'));
  writeFile(live, "being written");
  writeFile(dir.file(".a.kgv.new.notes"), "not one of ours");
  writeFile(dir.file(".b.kgv.new.Qx7Lp2"), "another file's");
  // A writer at work holds the lock of its copy, whichever name of the file it took: the
  // data file's lock tells nothing about it.
  int fd = open(live.c_str(), O_RDONLY);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  ASSERT_EQ(lockKgvFile(kgv), allOK);
  ASSERT_EQ(writeKgvFile(kgv, *d), allOK);
  ASSERT_EQ(unlockKgvFile(kgv), allOK);
  const std::vector<std::string> others{".a.kgv.new.notes", ".b.kgv.new.Qx7Lp2", "a.kgv"};
  std::vector<std::string> withLive = others;
  withLive.insert(withLive.begin(), ".a.kgv.new.Lv3Wr1");
  EXPECT_EQ(filesIn(dir.path()), withLive);
  close(fd);  // its writer died
  setLockingEnabled(false);
  ASSERT_EQ(writeKgvFile(kgv, *d), allOK);
  EXPECT_EQ(filesIn(dir.path()), others);
}
