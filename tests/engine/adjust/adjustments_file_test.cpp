// The adjustments file as users and the viewer meet it: reading records with their warnings,
// writing the list back, and the adjustment list's store and lookup rules.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/adjust/adjustments_file.h"
#include "tests/common/kgv_test_util.h"
#include "tests/engine/coverage/full_disk.h"

namespace {

using kgtest::readFile;
using kgtest::TempDir;
using kgtest::writeFile;

const std::string kBanner = "Kestrelgauge Adjustments File 1.0\n";

CvgAdjustSetPtr marks(CvgAdjust kind, std::uint32_t first, std::uint32_t last) {
  auto s = std::make_unique<CvgAdjustSet>();
  s->addRange(kind, first, last);
  return s;
}

class AdjustmentsFile : public ::testing::Test {
 protected:
  // Every case starts from an empty list bound to its own (missing) file, never the
  // user's real one.
  void SetUp() override {
    adjustmentList().clear();
    ASSERT_TRUE(readAdjustmentsFile(path).empty());
    ASSERT_EQ(adjustmentsFilePath(), path);
  }
  void TearDown() override { adjustmentList().clear(); }

  // Writes the file and reads it into an empty list; gives the warnings.
  std::vector<std::string> read(const std::string& body) {
    writeFile(path, body);
    adjustmentList().clear();
    return readAdjustmentsFile(path);
  }
  // The record lines of a written file (the banner and the comment header dropped); the
  // write's result goes to `rc` when given, else it must succeed.
  std::vector<std::string> writtenRecords(ErrorCode* rc = nullptr) {
    const ErrorCode written = writeAdjustmentsFile();
    if (rc) *rc = written;
    else EXPECT_EQ(written, allOK);
    std::string text = readFile(path);
    EXPECT_EQ(text.substr(0, kBanner.size()), kBanner);
    std::vector<std::string> records;
    for (size_t pos = kBanner.size(), nl; pos < text.size(); pos = nl + 1) {
      nl = text.find('\n', pos);
      if (text[pos] != '#') records.push_back(text.substr(pos, nl - pos));
    }
    return records;
  }
  std::string src(const std::string& name) {
    std::string p = dir.file(name);
    writeFile(p, "int x;\n");
    return p;
  }
  TempDir dir;
  std::string path = dir.file("adjust");
};

TEST_F(AdjustmentsFile, ReadAndWrittenBackGivesResolvedNamesKindsInOrderAndMaximalRuns) {
  std::string a = src("a.c");
  std::string b = src("b.c");
  ASSERT_EQ(symlink(b.c_str(), dir.file("link.c").c_str()), 0);
  std::string body = kBanner + "# my notes\n\n" +
                     dir.path() + "/./a.c\t100\ttested\tL\t 5 3-4 1\n" +
                     a + "\t100\tdeadcode\tB\t20-10\n" +
                     a + "\t100\tdeadcode\tL\t7 8\t9\n" +
                     dir.file("link.c") + "\t200\tinspected\tB\t 2-3 4-4\n";
  // Written on another system, the lines may end in carriage returns.
  std::string crlf;
  for (char c : body) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const std::string& text : {body, crlf}) {
    EXPECT_TRUE(read(text).empty());
    ASSERT_EQ(adjustmentList().size(), 2u);
    EXPECT_EQ(adjustmentList().entries()[0].givenName(), dir.path() + "/./a.c");
    EXPECT_EQ(adjustmentList().entries()[0].resolvedName(), a);
    EXPECT_EQ(writtenRecords(), (std::vector<std::string>{
                                    a + "\t100\tdeadcode\tL\t 7-9",
                                    a + "\t100\ttested\tL\t 1 3-5",
                                    a + "\t100\tdeadcode\tB\t 10-20",
                                    b + "\t200\tinspected\tB\t 2-4",
                                }));
  }
  std::string text = readFile(path);
  EXPECT_NE(text.find("\n######\n# Kestrelgauge coverage adjustments written "), std::string::npos);
  EXPECT_NE(text.find("\n#   by Kestrelgauge viewer\n######\n"), std::string::npos);
  // Reading the written file again gives the same list.
  EXPECT_TRUE(read(text).empty());
  ASSERT_EQ(adjustmentList().size(), 2u);
  EXPECT_EQ(adjustmentList().findSet(dir.path() + "/", "a.c")->lineKinds(3), adjLineTested);
}

TEST_F(AdjustmentsFile, TheNewerRecordForAFileWinsWhateverTheOrderAndEqualTimesAddUp) {
  std::string a = src("a.c");
  const std::string older = a + "\t100\tdeadcode\tL\t1-2\n";
  const std::string newer = a + "\t300\ttested\tL\t5\n";
  for (const std::string& body : {kBanner + older + newer, kBanner + newer + older}) {
    EXPECT_TRUE(read(body).empty());
    ASSERT_EQ(adjustmentList().size(), 1u);
    const AdjustEntry& e = adjustmentList().entries()[0];
    EXPECT_EQ(e.loadTime(), 300u);
    EXPECT_EQ(e.set()->lineKinds(5), adjLineTested);
    EXPECT_EQ(e.set()->lineKinds(1), 0u);
  }
  EXPECT_TRUE(read(kBanner + older + a + "\t100\tinspected\tB\t9\n").empty());
  CvgAdjustSet* set = adjustmentList().findSet(a);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->lineKinds(1), adjLineDead);
  EXPECT_EQ(set->lineKinds(9), adjRangeInspected);
}

TEST_F(AdjustmentsFile, EveryMalformedLineIsReportedAndTheGoodRecordsStay) {
  std::string a = src("a.c");
  const std::string fits = "/" + std::string(4094, 'n');
  std::string body = kBanner +                                   // line 1
                     "\t1\tdeadcode\tL\t1\n" +                     // 2: no file name
                     a + "\n" +                                    // 3: name without tab
                     a + "\t12345678901\tdeadcode\tL\t1\n" +       // 4: time too long
                     a + "\t12x\tdeadcode\tL\t1\n" +               // 5: non-numeric time
                     a + "\t1\t\tL\t1\n" +                          // 6: no kind
                     a + "\t1\tDeadcode\tL\t1\n" +                  // 7: capitalised kind
                     a + "\t1\tdeadcode-and-more-stuff\tL\t1\n" +  // 8: kind too long
                     a + "\t1\ttested\tX\t1\n" +                   // 9: bad style
                     a + "\t1\ttested\tLL\t1\n" +                  // 10: style too long
                     a + "\t1\ttested\tL\n" +                      // 11: style without tab
                     a + "\t1\ttested\tL\t4 4- -4 4x 1-2-3 9-7 " +
                     "12345678901234567890123456789012345 5000000000 4294967289 8\n" +  // 12
                     std::string(4096, 'n') + "\t1\tdeadcode\tL\t1\n" +  // 13: name too long
                     fits + "\t1\tdeadcode\tL\t1\n" +                    // 14: the longest name
                     a + "\t1\ttested";                                  // 15: end of file
  std::vector<std::string> w = read(body);
  auto at = [&](int line) { return "Line " + std::to_string(line) + " of " + path + ":\n"; };
  auto badRange = [&](const std::string& text) {
    return at(12) + "the text '" + text + "' is\nnot a valid line range -- check that\nit is in the proper format "
                                          "and the\nnumbers are not too large";
  };
  EXPECT_EQ(w, (std::vector<std::string>{
                   at(2) + "the filename is missing from the line",
                   at(3) + "the filename is not followed by a tab",
                   at(4) + "the time value is too long to be valid\n(the limit is 10 characters)",
                   at(5) + "the time value '12x'\ncontains non-numeric characters",
                   at(6) + "the coverage adjustment name is missing from the line",
                   at(7) + "'Deadcode' does not name\na valid kind of coverage adjustment",
                   at(8) + "the coverage adjustment name is too long to be valid\n(the limit is 20 characters)",
                   at(9) + "'X' does not name\na valid coverage adjustment style",
                   at(10) + "the coverage adjustment style is too long to be valid\n(the limit is 1 characters)",
                   at(11) + "the coverage adjustment style is not followed by a tab",
                   badRange("4-"), badRange("-4"), badRange("4x"), badRange("1-2-3"),
                   at(12) + "the line range 123456789012345678901234567890...\nis too long to be "
                            "valid\n(the limit is 30 characters)",
                   badRange("5000000000"),
                   at(13) + "the filename is too long to be valid\n(the limit is 4095 characters)",
                   at(15) + "the coverage adjustment name is not followed by a tab",
               }));
  CvgAdjustSet* set = adjustmentList().findSet(a);
  ASSERT_NE(set, nullptr);
  for (std::uint32_t line : {4u, 7u, 8u, 9u, 4294967289u}) EXPECT_EQ(set->lineKinds(line), adjLineTested) << line;
  EXPECT_EQ(set->lineKinds(1), 0u);
  EXPECT_NE(adjustmentList().findSet(fits), nullptr);
}

// Another program's file or another format is named once, read as nothing, and never
// overwritten: the user's data in it stay until a readable file is read.
TEST_F(AdjustmentsFile, AFileThatIsNoAdjustmentsFileIsRejectedAsAWholeAndNeverOverwritten) {
  std::string a = src("a.c");
  auto at1 = [&](const std::string& why) { return "Line 1 of " + path + ":\n" + why; };
  const std::string wrongBanner =
      "the file does not begin with the\nadjustments file banner:\n   Kestrelgauge Adjustments File 1.0\n"
      "so it is not a valid Kestrelgauge\nadjustments file.\n";
  const std::string binary = "the file is not a plain text file\n(it contains a lot of non-ASCII bytes),\n"
                             "so it cannot be processed as a coverage\nadjustments file";
  const std::pair<std::string, std::string> unreadable[] = {
      {"Kestrelgauge Adjustments File 2.0\n/a.c\t1\tdeadcode\tL\t1\n", wrongBanner},
      {kBanner.substr(0, 20), wrongBanner},
      {kBanner + std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\x03\0\x3e\0", 16) + std::string(200, '\xff'), binary},
      {kBanner + std::string("\x01\x02\0\0\x05\x06\x07\0", 8) + std::string(600, '\xff'), binary},
  };
  for (const auto& [body, why] : unreadable) {
    EXPECT_EQ(read(body), std::vector<std::string>{at1(why)});
    EXPECT_TRUE(adjustmentList().empty());
    EXPECT_FALSE(adjustmentsWritable());
    adjustmentList().storeSet(marks(adjLineDead, 3, 3), a, 7);
    const ErrorCode rc = writeAdjustmentsFile();
    EXPECT_EQ(rc, fileWriteFailed);
    EXPECT_NE(errorMessage(rc).find(path + " was not rewritten"), std::string::npos);
    EXPECT_EQ(readFile(path), body);
  }
  // Once a readable file was read, writing works again.
  EXPECT_TRUE(read(kBanner).empty());
  adjustmentList().storeSet(marks(adjLineDead, 3, 3), a, 7);
  EXPECT_EQ(writeAdjustmentsFile(), allOK);
}

TEST_F(AdjustmentsFile, PathsInAnyScriptOrInNoneReadBackAsWritten) {
  // Long enough that nearly every byte of the head is non-ASCII: the test that lets binary
  // data in must still tell it from text. Folder names from older systems hold Latin-1 and
  // other bytes that are not UTF-8.
  const std::vector<std::string> dirs = {
      "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x87\xe3\x82\xa3\xe3\x83\xac"
      "\xe3\x82\xaf\xe3\x83\x88\xe3\x83\xaa\xe3\x81\xa7\xe3\x81\x99\xe3\x81\xad",  // Japanese
      "\xd0\xba\xd0\xb0\xd1\x82\xd0\xb0\xd0\xbb\xd0\xbe\xd0\xb3\xd0\xb8\xd1\x81\xd1\x85\xd0"
      "\xbe\xd0\xb4\xd0\xbd\xd0\xb8\xd0\xba\xd0\xbe\xd0\xb2",  // Cyrillic
      "\xce\xba\xcf\x8e\xce\xb4\xce\xb9\xce\xba\xce\xb1\xcf\x82",  // Greek
      "\xd8\xa7\xd9\x84\xd9\x85\xd8\xb5\xd8\xaf\xd8\xb1",  // Arabic
      "\xf0\x9f\x90\xa6\xf0\x9f\x90\xa6\xf0\x9f\x90\xa6",  // outside the basic plane
      "r\xe9sum\xe9s-\xe0-\xe9t\xe9-\xfc\xf6\xe4\xdf-\xe5\xf8\xe6",  // Latin-1
  };
  std::vector<std::string> files;
  for (size_t i = 0; i < dirs.size(); ++i) {
    ASSERT_EQ(mkdir(dir.file(dirs[i]).c_str(), 0755), 0);
    files.push_back(src(dirs[i] + "/" + dirs[(i + 1) % dirs.size()] + ".c"));
    auto set = marks(adjLineDead, 1 + i, 3 + i);
    set->addRange(adjRangeTested, 40, 50 + i);
    adjustmentList().storeSet(std::move(set), files.back(), 1000 + i);
  }
  ASSERT_EQ(writeAdjustmentsFile(), allOK);
  const std::string first = readFile(path);
  EXPECT_EQ(read(first), std::vector<std::string>{});
  EXPECT_TRUE(adjustmentsWritable());
  ASSERT_EQ(adjustmentList().size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const AdjustEntry& e = adjustmentList().entries()[i];
    EXPECT_EQ(e.resolvedName(), files[i]);
    EXPECT_EQ(e.loadTime(), 1000 + i);
    ASSERT_NE(e.set(), nullptr);
    EXPECT_EQ(e.set()->lineKinds(2 + i), adjLineDead);
    EXPECT_EQ(e.set()->lineKinds(50 + i), adjRangeTested);
  }
  // Written again, the file is the same except for the time in its header.
  ASSERT_EQ(writeAdjustmentsFile(), allOK);
  auto records = [](const std::string& t) { return t.substr(t.find("######\n", t.find("by "))); };
  EXPECT_EQ(records(readFile(path)), records(first));
}

TEST_F(AdjustmentsFile, AMissingFileIsNormalAndTheFirstStoreCreatesIt) {
  EXPECT_TRUE(adjustmentsWritable());
  EXPECT_FALSE(kgtest::fileExists(path));
  std::string a = src("a.c");
  EXPECT_TRUE(adjustmentList().storeSet(marks(adjLineInspected, 12, 12), a, 1234));
  // A name that would break the record format is never written, nor left out unseen: the
  // write fails naming it, and the other entries are written.
  adjustmentList().storeSet(marks(adjLineDead, 3, 3), "/x\n/etc/passwd\t1\tdeadcode\tL\t1", 7);
  adjustmentList().storeSet(marks(adjLineDead, 3, 3), "/x\ty.c", 7);
  ErrorCode rc;
  EXPECT_EQ(writtenRecords(&rc), std::vector<std::string>{a + "\t1234\tinspected\tL\t 12"});
  EXPECT_EQ(rc, fileWriteFailed);
  const std::string message = errorMessage(rc);
  for (const std::string& named : {path, std::string("\n   /x\\n/etc/passwd\\t1\\tdeadcode\\tL\\t1\n"),
                                   std::string("\n   /x\\ty.c")})
    EXPECT_NE(message.find(named), std::string::npos) << message;
}

// Another viewer or extraction may rewrite the file between this process's read and its
// write: a rewrite lays only this process's own changes over what the file holds by then.
TEST_F(AdjustmentsFile, ARewriteKeepsWhatOthersWroteMeanwhileAndAppliesOnlyItsOwnChanges) {
  const std::string a = src("a.c"), b = src("b.c"), c = src("c.c");
  ASSERT_TRUE(read(kBanner + a + "\t5\ttested\tL\t3\n" + b + "\t5\ttested\tL\t4\n").empty());
  writeFile(path, kBanner + a + "\t5\ttested\tL\t3\n" + b + "\t9\tdeadcode\tL\t8\n" + c + "\t9\tinspected\tL\t1\n");
  adjustmentList().storeSet(marks(adjLineDead, 7, 7), a, 20);
  const std::string theirs[] = {b + "\t9\tdeadcode\tL\t 8", c + "\t9\tinspected\tL\t 1"};
  EXPECT_EQ(writtenRecords(), (std::vector<std::string>{a + "\t20\tdeadcode\tL\t 7", theirs[0], theirs[1]}));
  // An entry this process removed goes; the others' stay.
  adjustmentList().removeEntry(adjustmentList().position(a));
  EXPECT_EQ(writtenRecords(), (std::vector<std::string>{theirs[0], theirs[1]}));
}

// (The default file in the home directory: the export and extract process tests.)
TEST_F(AdjustmentsFile, HomePathsExpandAsTheShellWould) {
  const std::string saved = getenv("HOME") ? getenv("HOME") : "";
  setenv("HOME", dir.path().c_str(), 1);
  EXPECT_EQ(expandHomePath("~"), dir.path());
  EXPECT_EQ(expandHomePath("~/x"), dir.path() + "/x");
  if (struct passwd* pw = getpwnam("root")) {
    EXPECT_EQ(expandHomePath("~root/x"), std::string(pw->pw_dir) + "/x");
  }
  EXPECT_EQ(expandHomePath("~no_such_user_kg/x"), "~no_such_user_kg/x");
  EXPECT_EQ(expandHomePath("/a/~b"), "/a/~b");
  setenv("HOME", "", 1);
  EXPECT_NE(expandHomePath("~/x"), "~/x");  // from the user database instead
  saved.empty() ? unsetenv("HOME") : setenv("HOME", saved.c_str(), 1);
}

TEST_F(AdjustmentsFile, AFileThatCannotBeRewrittenIsStillRead) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  writeFile(path, kBanner + "/x/a.c\t5\ttested\tL\t3\n");
  chmod(path.c_str(), 0444);
  EXPECT_TRUE(readAdjustmentsFile(path).empty());
  EXPECT_FALSE(adjustmentsWritable());
  EXPECT_EQ(adjustmentList().size(), 1u);
}

TEST_F(AdjustmentsFile, AWriteThatRunsOutOfSpaceLeavesTheOldFileIntact) {
  std::string old = kBanner + "/x/a.c\t5\ttested\tL\t3\n";
  ASSERT_TRUE(read(old).empty());
  for (int i = 0; i < 2000; ++i) {
    auto set = std::make_unique<CvgAdjustSet>();
    for (std::uint32_t l = 1; l < 40; l += 2) set->addRange(adjLineDead, l, l);
    adjustmentList().storeSet(std::move(set), "/src/file" + std::to_string(i) + ".c", 99);
  }
  EXPECT_EQ(kgtest::onAFullDisk(4096, [] { return int(writeAdjustmentsFile()); }), int(fileWriteFailed));
  EXPECT_EQ(readFile(path), old);
  EXPECT_EQ(kgtest::filesIn(dir.path()), std::vector<std::string>{"adjust"}) << "no half-written copy beside it";
  // The rewrite keeps the file's permission bits.
  chmod(path.c_str(), 0640);
  EXPECT_EQ(writeAdjustmentsFile(), allOK);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(AdjustmentListRules, StoringAnEqualSetChangesNothingAndADifferentOneReplacesInPlace) {
  AdjustmentList list;
  EXPECT_TRUE(list.storeSet(marks(adjLineDead, 1, 1), "/s/a.c", 10));
  EXPECT_TRUE(list.storeSet(marks(adjLineDead, 1, 1), "/s/b.c", 10));
  EXPECT_FALSE(list.storeSet(marks(adjLineDead, 1, 1), "/s/a.c", 20));
  EXPECT_EQ(list.findEntry("/s/a.c")->loadTime(), 10u);
  EXPECT_TRUE(list.storeSet(marks(adjLineDead, 2, 2), "/s/a.c", 30));
  int pos = -2;
  ASSERT_NE(list.findSet("/s/a.c", &pos), nullptr);
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(list.findEntry("/s/a.c")->loadTime(), 30u);
  EXPECT_EQ(list.findSet("/s/", "a.c")->lineKinds(2), adjLineDead);
  EXPECT_EQ(list.findSet("/s/c.c", &pos), nullptr);
  EXPECT_EQ(pos, -1);
  // The payload of the file reference is the entry's set.
  EXPECT_EQ(list.entries()[0].ref().payload, list.entries()[0].set());
}

}  // namespace
