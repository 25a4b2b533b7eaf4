// The watch's decisions without a display: which files count as changed, and the trace stamp.
#include "engine/updates/change_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <functional>

#include "engine/views/cell_format.h"
#include "tests/common/test_support.h"

// Whatever happened to a file since its load, it is listed: the comparison is of the whole
// stamp, not of whole seconds of the modification time.
TEST(ChangedFiles, AnyDifferenceFromTheLoadIsListedAndARemovedFileSaysSo) {
  kgtest::TempDir dir;
  const std::string older = dir.file("older"), path = dir.file("p.kgv");
  kgtest::writeFile(older, "data");
  const struct timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, older.c_str(), longAgo, 0), 0);
  struct Case {
    const char* what;
    std::function<void()> change;
    const char* listedAs;  // the date column, "" for not listed
  };
  const Case cases[] = {
      {"untouched", [] {}, ""},
      {"rewritten with the same bytes and its time put back",
       [&] {
         struct stat st;
         stat(path.c_str(), &st);
         kgtest::writeFile(path, "data");
         const struct timespec same[2] = {st.st_atim, st.st_mtim};
         utimensat(AT_FDCWD, path.c_str(), same, 0);
       },
       "date"},
      {"replaced by a copy with an older time (cp -p, untar)",
       [&] {
         kgtest::writeFile(dir.file("copy"), "data");
         utimensat(AT_FDCWD, dir.file("copy").c_str(), longAgo, 0);
         rename(dir.file("copy").c_str(), path.c_str());
       },
       "date"},
      {"replaced by a link to an older file", [&] { unlink(path.c_str()), symlink(older.c_str(), path.c_str()); },
       "date"},
      {"removed", [&] { unlink(path.c_str()); }, "    removed"},
  };
  for (const Case& c : cases) {
    unlink(path.c_str());
    kgtest::writeFile(path, "data");
    std::vector<KgvFileRef> files{makeKgvFileRef(path)};
    resetLoadTimes(files, 1);
    c.change();
    const std::vector<std::string> lines = changedFileLines(files);
    if (*c.listedAs == '\0') {
      EXPECT_TRUE(lines.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(lines.size(), 1u) << c.what;
    EXPECT_EQ(lines[0].substr(11), " - " + path) << c.what;
    const std::string when = lines[0].substr(0, 11);
    const auto modified = static_cast<std::uint32_t>(fileStampOf(path).modified);
    if (std::string(c.listedAs) == "date") EXPECT_EQ(when, format_date(11, modified)) << c.what;
    else EXPECT_EQ(when, c.listedAs) << c.what;
    // Once the present versions count as seen, nothing is listed until the next change.
    resetLoadTimes(files, 2);
    EXPECT_TRUE(changedFileLines(files).empty()) << c.what;
  }
}

TEST(IdleTrace, TheStampGrowsFromMinutesToHoursToDays) {
  EXPECT_EQ(idleTraceStamp(0), "0:00.0");
  EXPECT_EQ(idleTraceStamp(123), "0:12.3");
  EXPECT_EQ(idleTraceStamp(36000 - 1), "59:59.9");
  EXPECT_EQ(idleTraceStamp(36000), "1:00:00.0");
  EXPECT_EQ(idleTraceStamp(864000 - 1), "23:59:59.9");
  EXPECT_EQ(idleTraceStamp(864000 * 3 + 36000 * 4 + 600 * 5 + 67), "3 04:05:06.7");
}
