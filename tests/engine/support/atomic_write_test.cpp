// Writing a user's file through a temporary file: nothing shows before the commit, and an
// abandoned write leaves nothing. (Kept permissions and full disks: the adjustments file,
// source and data file tests, whose writers use this one.)
#include "engine/support/atomic_write.h"

#include <gtest/gtest.h>

#include "tests/common/kgv_test_util.h"

TEST(AtomicWrite, TheFileIsReplacedOnlyWhenTheWriteIsCommitted) {
  kgtest::TempDir dir;
  std::string target = dir.file("settings");
  kgtest::writeFile(target, "old\n");
  {
    AtomicFileWriter w;
    ASSERT_EQ(w.open(target), allOK);
    fputs("new\n", w.stream());
    EXPECT_EQ(kgtest::readFile(target), "old\n");
    ASSERT_EQ(w.commit(), allOK);
  }
  EXPECT_EQ(kgtest::readFile(target), "new\n");
  {
    AtomicFileWriter w;
    ASSERT_EQ(w.open(dir.file("never")), allOK);
    fputs("half", w.stream());
  }
  EXPECT_EQ(kgtest::filesIn(dir.path()), std::vector<std::string>{"settings"});
  AtomicFileWriter w;
  EXPECT_EQ(w.open("/proc/no-such-dir/file"), writeError);
}
