// Running a program without a shell: all it prints on both streams, its status, and none of
// this process's descriptors.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "engine/support/run_command.h"

namespace {

// Megabytes on both streams, interleaved: a reader of one stream at a time would stall the
// child with the other pipe full. A descriptor opened without close-on-exec stays here.
TEST(RunCommand, BothStreamsComeWholeWithTheStatusAndNoStrayDescriptors) {
  CommandOutput run;
  ErrorCode rc = runCommand({"sh", "-c",
                             "i=0; while [ $i -lt 16 ]; do head -c 65536 /dev/zero | tr '\\0' o; "
                             "head -c 65536 /dev/zero | tr '\\0' e >&2; i=$((i+1)); done; "
                             "read x; echo \"stdin:$x\" >&2; exit 7"},
                            run);
  ASSERT_EQ(rc, allOK) << errorMessage(rc);
  EXPECT_EQ(run.status, 7);
  EXPECT_EQ(run.out, std::string(16 * 65536, 'o'));
  EXPECT_EQ(run.err, std::string(16 * 65536, 'e') + "stdin:\n");

  const int stray = open("/dev/null", O_RDONLY);  // no O_CLOEXEC, as a careless library would
  ASSERT_GE(stray, 3);
  rc = runCommand({"sh", "-c", "ls /proc/$$/fd"}, run);
  close(stray);
  ASSERT_EQ(rc, allOK) << errorMessage(rc);
  EXPECT_EQ(run.out, "0\n1\n2\n") << "the shell's own descriptors only";

  rc = runCommand({"sh", "-c", "kill -9 $$"}, run);
  ASSERT_EQ(rc, allOK);
  EXPECT_EQ(run.status, 128 + 9);

  rc = runCommand({"kg-no-such-program-here"}, run);
  EXPECT_EQ(rc, noSubshell);
  EXPECT_EQ(rc.detail(),
            "kg-no-such-program-here could not be started.\nSystem error code: 2 (No such file or directory)");
}

}  // namespace
