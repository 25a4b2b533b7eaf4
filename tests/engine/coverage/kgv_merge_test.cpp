// Loading several data files and merging them: counts add up, the newest version wins or
// both versions are merged line by line, Java and C/C++ data stay apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include "engine/coverage/kgv_load.h"
#include "engine/coverage/kgv_merge.h"
#include "tests/common/kgv_test_util.h"

using namespace kgtest;

namespace {

const char* const kOld = R"(
clockTime 10
cpuTime 4
record s.c signature=1 build=100 first=1000 last=2000
function alpha line=10 calls=2
block 11 hits=2
block 12 hits=0
function gamma line=30 calls=1
block 31 hits=1
)";

const char* const kNew = R"(
clockTime 5
cpuTime 1
record s.c signature=2 build=200 first=1500 last=2500
function alpha line=9 calls=3
block 11 hits=1
blockline 13
function beta line=20 calls=5
block 21 hits=5
)";

// Loaded holds every output of loadAllKgvFiles. count is the number of files read before the load
// ended, and ignored names the source of each record set aside.
struct Loaded {
  ErrorCode rc = 0;
  std::unique_ptr<KgvData> data;
  std::vector<std::string> ignored;
  MessageList messages;
  size_t count = 0;
  // Every record's map and signature (its source's version), in the order of the data.
  std::string records() const {
    std::string s;
    // The number after '#' is the record's signature. A force merge gives the merged record 0.
    for (const auto& r : data->records) s += describeMap(*r) + "#" + std::to_string(r->objHeader.signature) + " | ";
    return s;
  }
};

// Each path becomes a file reference. After a load that succeeds or only sets records aside, every
// reference must carry a nonzero load time and the stamp of the file it resolved to. This check
// runs on every call.
Loaded loadAll(const std::vector<std::string>& paths, std::uint32_t mode = kMergeNewestWins) {
  std::vector<KgvFileRef> refs;
  for (const auto& p : paths) refs.push_back(makeKgvFileRef(p));
  Loaded l;
  l.rc = loadAllKgvFiles(refs, mode, &l.ignored, l.messages, l.data, l.count);
  if (l.rc == allOK || l.rc == mergeIgnored) {
    for (const auto& r : refs) {
      EXPECT_NE(r.loadTime, 0u) << "a loaded file knows when it was read";
      EXPECT_EQ(r.stamp, fileStampOf(r.resolvedName)) << "and what it was then";
    }
  }
  return l;
}

}  // namespace

TEST(Merging, RunsOfTheSameProgramAddUpAndStopAtTenThousand) {
  TempDir dir;
  // Both runs share signature 7 and the same map, so their counts add position by position.
  auto run = [&](const char* name, const char* header, const char* times) {
    return makeKgv(dir, name, std::string(header) + "record s.c signature=7 build=100 " + times +
                                  " sessions=1\nfunction f line=1 calls=6000\nblock 2 hits=6000\nblockline 3\nblock 4 hits=1\n");
  };
  // Calls add to 6000+6000=12000, which stops at 10000. Block 4 gives 1+1=2 and sessions 1+1=2.
  // clockTime gives 7+8=15 and cpuTime 3+2=5. The first time is the lower of 1000 and 0 with 0
  // left out, so 1000. The last time is the higher, 3000.
  Loaded l = loadAll({run("a.kgv", "clockTime 7\ncpuTime 3\n", "first=1000 last=2000"),
                      run("b.kgv", "clockTime 8\ncpuTime 2\n", "first=0 last=3000")});
  ASSERT_EQ(l.rc, allOK);
  EXPECT_EQ(l.count, 2u);
  EXPECT_EQ(l.records(), "F:s.c:2 fn:f:10000 fl:1:0 b:2:10000 bl:3:0 b:4:2 #7 | ");
  const ObjRecord& r = *l.data->records[0];
  EXPECT_EQ(r.objHeader.firstTime, 1000u);  // an unknown time does not count as earlier
  EXPECT_EQ(r.objHeader.lastTime, 3000u);
  EXPECT_EQ(l.data->header.clockTime, 15u);
  EXPECT_EQ(l.data->header.cpuTime, 5u);
  EXPECT_EQ(l.data->header.recordCount, 1u);
  EXPECT_TRUE(l.ignored.empty());
  EXPECT_EQ(filesIn(dir.path()).size(), 2u) << "the locks are gone";
}

// What the user gets from files loaded together, in whichever order they are named.
TEST(Merging, FilesLoadedTogetherGiveTheSameRecordsInEitherOrder) {
  const char* run = "record s.c signature=7 build=100 first=50 last=60\n"
                    "function f line=1 calls=2\nblock 2 hits=2\nblockline 3\nblock 5 hits=0\n";
  // hitFlags 1 makes the counts flags. Three files with calls=1 merge to 1, not 3.
  const char* flags = "hitFlags 1\nrecord s.c signature=7\nfunction f line=1 calls=1\nblock 2 hits=1\nblock 3 hits=0\n";
  // A header inlined differently by two programs: the same source (signature), two maps.
  const char* lib = "record inc/h.h signature=77 build=300 first=1000 last=2000\nfunction get line=5 calls=4\n"
                    "block 6 hits=4\nfunction put line=10 calls=1\nblock 11 hits=1\nblock 12 hits=0\n";
  const char* tests = "record inc/h.h signature=77 build=300 first=1500 last=2500\nfunction get line=5 calls=2\n"
                      "block 6 hits=2\nfunction size line=20 calls=3\nblock 21 hits=3\n";
  struct Case {
    const char* situation;
    std::vector<std::string> files;
    ErrorCode rc;
    std::string records;
    std::vector<std::string> ignored;
  } cases[] = {
      {"runs written in both byte orders", {run, std::string("order swapped\n") + run}, allOK,
       "F:s.c:2 fn:f:4 fl:1:0 b:2:4 bl:3:0 b:5:0 #7 | ", {}},
      {"a newer build sets the older runs aside",
       {run, std::string("order swapped\n") + run, "order swapped\nrecord s.c signature=8 build=300\nfunction g line=9 calls=1\n"},
       mergeIgnored, "F:s.c:1 fn:g:1 fl:9:0 #8 | ", {"s.c"}},
      {"the newest version wins and the other sources stay", {kOld, kNew + std::string("record other.c\nfunction o line=1\n")},
       mergeIgnored, "F:s.c:1 fn:alpha:3 fl:9:0 b:11:1 bl:13:0 fn:beta:5 fl:20:0 b:21:5 #2 | F:other.c:1 fn:o:0 fl:1:0 #1 | ", {"s.c"}},
      {"hit flags stay flags", {flags, flags, flags}, allOK, "F:s.c:1 fn:f:1 fl:1:0 b:2:1 b:3:0 #7 | ", {}},
      {"one source captured with different lines is combined line by line", {lib, tests, tests}, allOK,
       "F:inc/h.h:3 fn:get:8 fl:5:0 b:6:8 fn:put:1 fl:10:0 b:11:1 b:12:0 fn:size:6 fl:20:0 b:21:6 #77 | ", {}},
      {"where two captures of one source split a line differently the newer one's blocks count",
       {"record s.c signature=5 build=100\nfunction f line=1 calls=1\nblock 2 hits=4\nblockline 3\n",
        "record s.c signature=5 build=200\nfunction f line=1 calls=1\nblock 2 hits=3\nblock 3 hits=2\nblock 4 hits=1\n"},
       allOK, "F:s.c:2 fn:f:2 fl:1:0 b:2:7 b:3:6 b:4:1 #5 | ", {}},
      {"functions of one line that each capture called apart are both kept, the line with the last",
       {"record s.c signature=5 build=100\nfunction set line=5 calls=1\nblock 6 hits=1\n",
        "record s.c signature=5 build=200\nfunction get line=5 calls=2\nblock 6 hits=2\nblock 7 hits=0\n"},
       allOK, "F:s.c:2 fn:get:2 fl:5:0 fn:set:1 fl:5:0 b:6:3 b:7:0 #5 | ", {}},
      {"a function only one capture holds is kept with its own counts",
       {"record t.h signature=6\nfunction twice<int> line=1 calls=4\nblock 2 hits=4\n",
        "record t.h signature=6\nfunction twice<double> line=1 calls=1\nfunction twice<short> line=1 calls=2\n"
        "block 2 hits=3\nfunction other line=9 calls=0\nblock 10 hits=0\n"},
       allOK, "F:t.h:2 fn:twice<double>:1 fl:1:0 fn:twice<int>:4 fl:1:0 fn:twice<short>:2 fl:1:0 b:2:7 "
       "fn:other:0 fl:9:0 b:10:0 #6 | ", {}},
      {"maps of equal size but other lines are not added position by position",
       {"record s.c signature=9 build=100\nfunction f line=1 calls=1\nblock 2 hits=1\nblock 3 hits=0\n",
        "record s.c signature=9 build=100\nfunction f line=1 calls=1\nblock 4 hits=5\nblock 5 hits=0\n"},
       allOK, "F:s.c:2 fn:f:2 fl:1:0 b:2:1 b:3:0 b:4:5 b:5:0 #9 | ", {}},
      {"where one run splits a block both sides use the block's count",
       {"record s.c signature=9\nblock 5 hits=4\nblockline 6\n", "record s.c signature=9\nblock 5 hits=3\nblock 6 hits=2\n"},
       allOK, "F:s.c:2 b:5:7 b:6:6 #9 | ", {}},
  };
  // Every case gets a fresh directory, and its files are named 0.kgv, 1.kgv and so on in the order
  // given.
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<std::string> paths;
    for (const std::string& text : c.files) paths.push_back(makeKgv(dir, std::to_string(paths.size()) + ".kgv", text));
    // The second pass loads the same files with the list reversed.
    for (int reversed = 0; reversed < 2; ++reversed) {
      if (reversed) std::reverse(paths.begin(), paths.end());
      Loaded l = loadAll(paths);
      const std::string situation = c.situation + std::string(reversed ? ", named the other way round" : "");
      ASSERT_EQ(l.rc, c.rc) << situation;
      EXPECT_EQ(l.records(), c.records) << situation;
      // Each record set aside is named (once for each file it came from).
      l.ignored.erase(std::unique(l.ignored.begin(), l.ignored.end()), l.ignored.end());
      EXPECT_EQ(l.ignored, c.ignored) << situation;
      // loadAll defaults to newest-wins, and the merged data record the mode they were made with.
      EXPECT_EQ(l.data->mergeMode, kMergeNewestWins);
    }
  }
}

TEST(Merging, ForceMergePairsTheFunctionsOfBothVersionsByNameInTheNewerOnesOrder) {
  TempDir dir;
  time_t before = time(nullptr);
  Loaded l = loadAll({makeKgv(dir, "old.kgv", kOld), makeKgv(dir, "new.kgv", kNew)}, kMergeForce);
  ASSERT_EQ(l.rc, allOK);
  EXPECT_EQ(l.records(),
            "F:s.c:2 fn:alpha:5 fl:9:0 b:11:3 b:12:0 b:13:1 fn:beta:5 fl:20:0 b:21:5 fn:gamma:1 fl:30:0 b:31:1 #0 | ");
  const ObjRecord& r = *l.data->records[0];
  // The merged record's build time is the time of the merge, at least the clock value read before
  // loading.
  EXPECT_GE(r.objHeader.buildTime, static_cast<std::uint32_t>(before));
  // The first time is the lower of 1000 and 1500, and the last time is the higher of 2000 and
  // 2500.
  EXPECT_EQ(r.objHeader.firstTime, 1000u);
  EXPECT_EQ(r.objHeader.lastTime, 2500u);
  EXPECT_EQ(l.data->mergeMode, kMergeForce);
  EXPECT_TRUE(l.ignored.empty());
  // The new string area holds each name once, sorted.
  EXPECT_EQ(std::string(r.strings.data(), r.strings.size()), std::string("alpha\0beta\0gamma\0s.c\0\0\0\0", 24));

  // The merged data written out read back the same, and a third version merges in too.
  ASSERT_EQ(writeKgvFile(dir.file("merged.kgv"), *l.data), allOK);
  std::string third = makeKgv(dir, "third.kgv", "record s.c signature=3 build=50\nfunction delta line=25 calls=1\n"
                                                "block 26 hits=1\nblockline 27\nfunction gamma line=30 calls=2\n"
                                                "block 31 hits=1\nblockline 32\n");
  Loaded again = loadAll({dir.file("merged.kgv"), third}, kMergeForce);
  ASSERT_EQ(again.rc, allOK);
  EXPECT_EQ(again.records(),
            "F:s.c:3 fn:alpha:5 fl:9:0 b:11:3 b:12:0 b:13:1 fn:beta:5 fl:20:0 b:21:5 "
            "fn:delta:1 fl:25:0 b:26:1 bl:27:0 fn:gamma:3 fl:30:0 b:31:2 b:32:1 #0 | ");
}

// Whichever kind of data the first file holds is kept. The other kind's records are set aside with
// mergeIgnored and one warning message, and kgvIsJava follows the first file.
TEST(Merging, JavaDataAfterCDataAreSetAsideWithAWarningAndNewSourcesAreAppendedInOrder) {
  TempDir dir;
  std::string c = makeKgv(dir, "c.kgv", kOld);
  std::string java = makeKgv(dir, "java.kgv", "java 1\nrecord Main.java\nfunction main line=1\n");
  const std::string javaAfterC = "Warn: Found Java .kgv files when processing C/C++ .kgv files.\n";
  // Both streams are captured across the loop, so any printing by the loader would show in the
  // checks after it.
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  for (const auto& [files, warning, kept] :
       {std::tuple{std::vector{c, java}, javaAfterC, "s.c"},
        {std::vector{java, c}, std::string("Warn: Found C/C++ .kgv files when processing Java .kgv files.\n"), "Main.java"}}) {
    Loaded l = loadAll(files);
    EXPECT_EQ(l.rc, mergeIgnored);
    ASSERT_EQ(l.messages.messages.size(), 1u);
    EXPECT_TRUE(l.messages.messages[0].warning);
    EXPECT_EQ(l.messages.messages[0].text, warning);
    ASSERT_EQ(l.data->records.size(), 1u);
    EXPECT_STREQ(l.data->records[0]->fileName(), kept);
    EXPECT_EQ(kgvIsJava(), files[0] == java);
  }
  // The loader itself prints nothing: the warning is the caller's to show.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Adding a Java file to C data in the window takes the same way.
  MessageList messages;
  std::unique_ptr<KgvData> copy;
  // Merging a Java file into C data through mergeKgvDataCopy gives the same mergeIgnored result
  // and the same warning text as loading both files together.
  EXPECT_EQ(mergeKgvDataCopy(kMergeNewestWins, *readOk(c), *readOk(java), nullptr, messages, copy), mergeIgnored);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].text, javaAfterC);
  // A file of new sources added to the shown data is appended in order.
  auto shown = readOk(makeKgv(dir, "a.kgv", kOld));
  auto added = readOk(makeKgv(dir, "b.kgv", "record z.c\nfunction z line=1\nrecord m.c\nfunction m line=1\n"));
  ASSERT_TRUE(shown && added);
  messages.messages.clear();
  // The copy holds the shown record first, then the new sources in their file order, z.c before
  // m.c and not sorted by name. The header's record count and the list of record sizes both grow
  // to 3.
  ASSERT_EQ(mergeKgvDataCopy(kMergeNewestWins, *shown, *added, nullptr, messages, copy), allOK);
  ASSERT_EQ(copy->records.size(), 3u);
  EXPECT_STREQ(copy->records[1]->fileName(), "z.c");
  EXPECT_STREQ(copy->records[2]->fileName(), "m.c");
  EXPECT_EQ(copy->header.recordCount, 3u);
  EXPECT_EQ(copy->recordSizes.size(), 3u);
  EXPECT_EQ(shown->records.size(), 1u);  // the data merged from a copy stay as they were

  // mergeKgvData merges into the shown data themselves, which now hold three records.
  ASSERT_EQ(mergeKgvData(kMergeNewestWins, *shown, *added, nullptr, messages), allOK);
  EXPECT_EQ(shown->records.size(), 3u);
  EXPECT_EQ(added->records.size(), 2u);  // the data merged from are never consumed
}

// A file of 200 'x' bytes is not a data file, and the load stops there. count is 1 because only
// the first good.kgv was read, and no data come back although that file loaded. An empty list of
// paths gives noFileName.
TEST(Merging, AFileThatCannotBeLoadedStopsTheLoadAndIsNamed) {
  TempDir dir;
  std::string good = makeKgv(dir, "good.kgv", kOld);
  writeFile(dir.file("bad.kgv"), std::string(200, 'x'));
  Loaded l = loadAll({good, dir.file("bad.kgv"), good});
  EXPECT_EQ(l.rc, notOurFile);
  EXPECT_EQ(l.count, 1u);
  EXPECT_FALSE(l.data);
  EXPECT_EQ(loadAll({}).rc, noFileName);
}
