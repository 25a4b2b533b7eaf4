// Start-up's loading of the data files and the console merge (kestrel -merge=OUT FILE...).
// (A busy lock with locking off, a full disk and a missing input under the merge: the
// merge process tests in tests/programs/lock_process_test.cpp.)
#include <gtest/gtest.h>

#include "engine/coverage/kgv_file.h"
#include "engine/startup/load_files.h"
#include "engine/startup/merge_mode.h"
#include "engine/startup/startup.h"
#include "tests/common/kgv_test_util.h"

using namespace kgtest;

namespace {

// Two records, s.c and t.c, both at signature 1 and build 100; kNew carries the same two sources
// at build 200, so loading either next to the other makes both sources out of date.
const char* const kOld = "record s.c signature=1 build=100\nfunction f line=1 calls=1\nblock 2 hits=1\n"
                         "record t.c signature=1 build=100\nfunction g line=1 calls=1\n";
// kNew lists t.c before s.c, yet every expected list below reads s.c then t.c.
const char* const kNew = "record t.c signature=2 build=200\nfunction g line=1 calls=2\n"
                         "record s.c signature=2 build=200\nfunction f line=1 calls=3\nblock 2 hits=3\n";

// The console's messages while `work` runs.
template <class Work>
std::string console(Work work) {
  // gtest's capture redirects the stderr descriptor until GetCapturedStderr; captures cannot nest,
  // so `work` must not start one itself.
  testing::internal::CaptureStderr();
  work();
  return testing::internal::GetCapturedStderr();
}

// An empty target means view mode and a non-empty one means merge mode. buildFileList's console
// output is swallowed so that only the call under test is compared.
StartupState stateFor(const std::vector<std::string>& files, const std::string& target = {}) {
  StartupState s;
  s.fileArgs = files;
  s.mergeTarget = target;
  s.mode = target.empty() ? RunMode::view : RunMode::merge;
  console([&] { s.loadedFiles = buildFileList(files); });
  return s;
}

// data and ignored are loadStartupFiles' out-parameters; a test reuses them across calls, so each
// call must overwrite them rather than add to them.
class StartupLoading : public testing::Test {
 protected:
  TempDir dir;
  std::unique_ptr<KgvData> data;
  std::vector<std::string> ignored;
};

}  // namespace

// With old, new and old inputs, each out-of-date source is named once. The build-200 record wins,
// and mergeIgnored comes back with data still loaded.
TEST_F(StartupLoading, OutOfDateSourcesAreListedOnceInOrderAndAFileThatCannotBeLoadedIsNamed) {
  std::string oldA = makeKgv(dir, "a.kgv", kOld);
  std::string newer = makeKgv(dir, "b.kgv", kNew);
  StartupState s = stateFor({oldA, newer, makeKgv(dir, "c.kgv", kOld)});
  EXPECT_EQ(loadStartupFiles(s, data, ignored), mergeIgnored);
  EXPECT_EQ(ignored, (std::vector<std::string>{"s.c", "t.c"}));
  ASSERT_TRUE(data);
  EXPECT_EQ(data->records[0]->objHeader.buildTime, 200u);
  EXPECT_EQ(s.loadedFiles.size(), 3u);
  EXPECT_FALSE(s.isJava);

  // The "java 1" header alone sets isJava; with nothing out of date the load returns allOK.
  StartupState j = stateFor({makeKgv(dir, "j.kgv", "java 1\nrecord A.java\nfunction a line=1\n")});
  EXPECT_EQ(loadStartupFiles(j, data, ignored), allOK);
  EXPECT_TRUE(j.isJava);

  // A hundred 'x' bytes are not .kgv data. Although a.kgv loaded first, the failure leaves data
  // null and clears loadedFiles.
  writeFile(dir.file("bad.kgv"), std::string(100, 'x'));
  StartupState bad = stateFor({oldA, dir.file("bad.kgv")});
  ErrorCode rc = allOK;
  EXPECT_EQ(console([&] { rc = loadStartupFiles(bad, data, ignored); }),
            "Kestrelgauge: Can't load file " + dir.file("bad.kgv") + ".\nThe file is not a .kgv-format file.\n\n");
  EXPECT_EQ(rc, notOurFile);
  EXPECT_FALSE(data);
  EXPECT_TRUE(bad.loadedFiles.empty());
}

// Merge mode writes both merged records to out.kgv and reports the out-of-date names with the
// plural wording.
TEST_F(StartupLoading, AMergeNamesTheOutOfDateFileOrFiles) {
  std::string b = makeKgv(dir, "b.kgv", kNew);
  StartupState s = stateFor({makeKgv(dir, "a.kgv", kOld), b}, dir.file("out.kgv"));
  EXPECT_EQ(console([&] { EXPECT_EQ(runMergeMode(s), allOK); }),
            "Kestrelgauge: Some coverage for these files was out of date:\ns.c\nt.c\n\n");
  auto d = readOk(dir.file("out.kgv"));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->records.size(), 2u);
  // Only s.c (signature 3, build 50) is older than b.kgv here, so a single name is printed with
  // the singular wording.
  StartupState one = stateFor({makeKgv(dir, "c.kgv", "record s.c signature=3 build=50\nfunction f line=1\n"), b},
                              dir.file("out2.kgv"));
  EXPECT_EQ(console([&] { EXPECT_EQ(runMergeMode(one), allOK); }),
            "Kestrelgauge: Some coverage for this file was out of date:\ns.c\n\n");
}
