// Writing a user's file through a temporary file: success replaces, failure keeps.
#include "engine/support/atomic_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/common/kgv_test_util.h"

TEST(AtomicWrite, TheFileIsReplacedWithItsPermissionsOnlyWhenTheWriteIsWhole) {
  kgtest::TempDir dir;
  std::string target = dir.file("settings");
  kgtest::writeFile(target, "old\n");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  {
    AtomicFileWriter w;
    ASSERT_EQ(w.open(target), allOK);
    fputs("new\n", w.stream());
    EXPECT_EQ(kgtest::readFile(target), "old\n");  // nothing visible before the commit
    ASSERT_EQ(w.commit(), allOK);
  }
  EXPECT_EQ(kgtest::readFile(target), "new\n");
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  {
    // A full disk: /dev/full refuses every write with ENOSPC.
    AtomicFileWriter w;
    ASSERT_EQ(w.open(target), allOK);
    ASSERT_NE(freopen("/dev/full", "w", w.stream()), nullptr);
    fputs("replacement that cannot be stored", w.stream());
    EXPECT_EQ(w.commit(), fileWriteFailed);
  }
  {
    // An abandoned write.
    AtomicFileWriter w;
    ASSERT_EQ(w.open(dir.file("never")), allOK);
    fputs("half", w.stream());
  }
  EXPECT_EQ(kgtest::readFile(target), "new\n");
  EXPECT_EQ(kgtest::filesIn(dir.path()), std::vector<std::string>{"settings"});
  AtomicFileWriter w;
  EXPECT_EQ(w.open("/proc/no-such-dir/file"), writeError);
}
