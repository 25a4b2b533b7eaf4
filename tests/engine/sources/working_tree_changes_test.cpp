// A revision's changed lines brought to the names the coverage data give their sources.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/sources/working_tree_changes.h"
#include "tests/common/test_support.h"

namespace {

using Lines = std::vector<std::uint32_t>;

TEST(WorkingTreeChanges, DataNamesMeetGitsPathsThroughLinksAndDotStepsAndGitsRefusalKeepsTheOldLines) {
  kgtest::TempDir dir;
  char buf[4096];
  ASSERT_NE(realpath(dir.path().c_str(), buf), nullptr);
  const std::string real = buf;  // git gives the repository's top resolved
  ASSERT_EQ(mkdir((real + "/src").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((real + "/src/sub").c_str(), 0755), 0);
  ASSERT_EQ(symlink((real + "/src").c_str(), (real + "/link").c_str()), 0);
  for (const char* f : {"/src/a.c", "/src/new.c", "/src/other.c"}) kgtest::writeFile(real + f, "int x;\n");
  SourceChanges changes;
  changes.add(real + "/src/a.c", {3, 2}, false);
  changes.add(real + "/src/new.c", {1, 2}, true);
  changes.add(real + "/src/gone.c", {1}, false);  // no data name it
  const std::string viaLink = real + "/link/a.c", dotted = real + "/src/sub/../new.c", other = real + "/src/other.c";
  const ChangedLines lines = changedLinesOfData(changes, {viaLink, dotted, other});
  EXPECT_EQ(lines.files(), 2u);
  ASSERT_NE(lines.of(viaLink), nullptr);
  EXPECT_EQ(*lines.of(viaLink), (Lines{2, 3}));
  ASSERT_NE(lines.of(dotted), nullptr);
  EXPECT_EQ(*lines.of(dotted), (Lines{1, 2}));
  EXPECT_EQ(lines.of(other), nullptr);
  EXPECT_EQ(lines.lines(), 4u);

  // No repository holds the sources: git's refusal comes back and the lines held stay.
  auto held = std::make_shared<ChangedLines>();
  held->add("x.c", {1});
  std::shared_ptr<const ChangedLines> out = held;
  const ErrorCode rc = findChangedLines("HEAD", {other}, out);
  EXPECT_NE(rc, allOK);
  EXPECT_FALSE(rc.detail().empty());
  EXPECT_EQ(out, held);
}

}  // namespace
