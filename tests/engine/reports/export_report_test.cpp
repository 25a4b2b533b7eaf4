// The export report as scripts read it: the whole text of a small data set against a file
// checked by hand, and the guarded writing into pipes and full disks. (Its sort order and the
// console command: tests/programs/export_process_test.cpp.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <thread>

#include "tests/engine/coverage/summary_support.h"

using namespace kgtest;

namespace {

// Two directories; dead, tested and inspected lines; saturated counts; a function without
// a line entry; several blocks on one line.
const char kSmallData[] =
    "record src/calc.c build=10 first=1700000000 last=1700000500 sessions=12000\n"
    "function add line=3 calls=65535\nblock 4 hits=65535\nblock 4 hits=2\nblockline 5\n"
    "block 6 hits=0\nblock 7 hits=0\nblock 8 hits=0\nblock 9 hits=0\n"
    "function unused line=12 calls=0\nblock 13 hits=0\n"
    "record src/io.c build=10 first=1700000000 last=1700000500\n"
    "function rd line=2 calls=1\nblock 3 hits=1\nblock 4 hits=0\nfunction stub calls=1\nblock 20 hits=1\n"
    "record main.c build=10 first=1700000000 last=1700000500 sessions=2\n"
    "function main line=1 calls=2\nblock 2 hits=2\n";

AdjustmentList smallAdjustments() {
  return adjustments("src/calc.c", {{adjLineDead, 6, 6},          // unused dead: no "li"
                                    {adjLineTested, 7, 7},        // "TEST"
                                    {adjRangeInspected, 8, 8},    // "INSP"
                                    {adjRangeDead, 4, 5}});       // dead but used: shows its counts
}

// The report's dates are read in UTC; the user's zone is put back after.
class InUtc : public ::testing::Test {
 protected:
  void SetUp() override { setenv("TZ", "UTC", 1), tzset(); }
  void TearDown() override { saved_.empty() ? unsetenv("TZ") : setenv("TZ", saved_.c_str(), 1), tzset(); }

 private:
  std::string saved_ = getenv("TZ") ? getenv("TZ") : "";
};

}  // namespace

// (That the report is the same when the tree makes its line states file by file as it
// writes, with the user's adjustments, is checked on random maps in summary_test.cpp.)
TEST_F(InUtc, TheReportOfASmallDataSetMatchesTheCheckedFile) {
  auto kept = build(kSmallData, smallAdjustments());
  ASSERT_EQ(kept->rc, allOK);
  const std::string text = exportText(*kept->root);  // 14-Nov-2023 10:13:20 PM UTC
  EXPECT_EQ(text, readFile(sourceDir() + "/tests/engine/reports/golden/export_small.txt"));
  if (getenv("KG_WRITE_GOLDEN")) writeFile(getenv("KG_WRITE_GOLDEN"), text);

  // Every line of the header is seventy-nine characters wide; the totals follow it.
  std::size_t start = 0;
  for (int line = 0; line < 44; ++line) {
    std::size_t end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(end - start, 79u) << "line " << line + 1 << ": " << text.substr(start, end - start);
    start = end + 1;
  }
  EXPECT_EQ(text.compare(start, 3, "to\t"), 0);
}

// Line numbers and counts around the widths of their text (one digit to five, the
// saturation at 10000, line numbers far past it) read back as they were given.
TEST_F(InUtc, NumbersOfEveryWidthReadBackFromTheirRecords) {
  const std::uint32_t lines[] = {1, 9, 10, 99, 100, 999, 1000, 9999, 10000, 10001, 99999, 100000, 268435455};
  const std::uint32_t hits[] = {0, 1, 9, 10, 99, 100, 999, 1000, 9999, 10000, 10001, 65535, 7};
  std::string description = "record big.c build=10\nfunction f line=1 calls=1\n";
  for (std::size_t k = 0; k < std::size(lines); ++k)
    description += "block " + std::to_string(lines[k]) + " hits=" + std::to_string(hits[k]) + "\n";
  auto r = build(description, {}, 1, hitsMax, false);
  const std::string text = exportText(*r->root);
  for (const char* key : {"bl\t", "li\t"}) {
    std::size_t at = 0, k = 0;
    while ((at = text.find(std::string("\n") + key, at)) != std::string::npos) {
      ASSERT_LT(k, std::size(lines)) << key;
      char* end = nullptr;
      const char* p = text.c_str() + at + 4;
      EXPECT_EQ(std::strtoul(p, &end, 10), lines[k]) << key << k;
      ASSERT_EQ(*end, '\t');
      EXPECT_EQ(std::strtoul(end + 1, &end, 10), std::min<std::uint32_t>(hits[k], 10000)) << key << k;
      EXPECT_EQ(*end, '\n');
      ++at;
      ++k;
    }
    EXPECT_EQ(k, std::size(lines)) << key;
  }
}

// Several million map entries: the report is formatted in several stretches, each written
// out while the next is formatted. Formatted on several threads the report goes to a pipe
// whole; on one thread or several, a disk that fills stops it with the failure, a reader that
// goes away does not.
TEST(ExportWriting, AReportGoesToAPipeWholeAndStopsAtAFullDiskButNotAtAReaderThatLeaves) {
  auto big = build("generate records=3000 functions=50 blocks=20\n", {}, 11, hitsMax, false);
  ASSERT_EQ(big->rc, allOK);
  const std::string serial = exportText(*big->root);
  ASSERT_GT(serial.size(), std::size_t(40) << 20);
  setSummaryThreadThreshold(0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string piped;
  std::thread reader([&] {
    char buf[1 << 16];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) piped.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
  });
  FILE* out = fdopen(fds[1], "w");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(writeExport(out, *big->root, 1700000000, gMessages), allOK);
  fclose(out);
  reader.join();
  EXPECT_TRUE(piped == serial) << "the report written on several threads differs";

  for (std::size_t threshold : {std::size_t(0), std::size_t(4) << 20}) {
    setSummaryThreadThreshold(threshold);
    if (FILE* full = fopen("/dev/full", "w")) {
      EXPECT_EQ(writeExport(full, *big->root, gMessages), fileWriteFailed);
      fclose(full);
    }
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    FILE* w = fdopen(fds[1], "w");
    ASSERT_NE(w, nullptr);
    auto old = signal(SIGPIPE, SIG_IGN);
    const ErrorCode rc = writeExport(w, *big->root, gMessages);
    EXPECT_EQ(rc, allOK);
    EXPECT_EQ(rc.detail(), "");
    signal(SIGPIPE, old);
    fclose(w);
  }
  setSummaryThreadThreshold(std::size_t(4) << 20);
}

TEST(ExportWriting, AShortReportFailsOnAFullDiskAndGoesToAFileOnlyWhenWhole) {
  TempDir dir;
  SumRoot empty;
  if (FILE* full = fopen("/dev/full", "w")) {
    const ErrorCode rc = writeExport(full, empty, gMessages);
    EXPECT_EQ(rc, fileWriteFailed);
    EXPECT_NE(errorMessage(rc).find("space"), std::string::npos) << errorMessage(rc);
    fclose(full);
  }
  std::string target = dir.file("report.txt");
  EXPECT_EQ(exportToFile(empty, target, gMessages), allOK);
  std::string text = readFile(target);
  const std::string totals = "to\t0\t0\t0\t0\t0\t0\t0\t0\n";
  ASSERT_GT(text.size(), totals.size());
  EXPECT_EQ(text.substr(text.size() - totals.size()), totals);
  EXPECT_EQ(exportToFile(empty, dir.file("missing/dir/report.txt"), gMessages), writeError);
  EXPECT_EQ(filesIn(dir.path()).size(), 1u);  // no temporary file left behind
}
