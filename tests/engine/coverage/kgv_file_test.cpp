// Reading and writing data files: both byte orders, the header checks, damaged and
// hostile files, exact round trips, a write that fails half-way; and the data-file maker that
// writes them from descriptions for tests and benchmarks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "tests/common/kgv_test_util.h"
#include "tests/engine/coverage/full_disk.h"

using namespace kgtest;

namespace {

// A description for the data-file maker, one directive per line: header times, then two records
// with their functions, blocks and block lines; quoting lets the function name "print all" hold a
// blank.
const char* const kProgram = R"(
saveTime 1700000500
clockTime 250
cpuTime 120
record src/lib/util.c signature=0x1234 build=100 first=1700000000 last=1700000400 sessions=3
function parse line=12 calls=4
block 13 hits=4
blockline 14
block 16 hits=0
function "print all" line=30 calls=0
block 31 hits=0
record main.c signature=0x99 build=200 first=1700000100 last=1700000300
function main line=3 calls=1
block 4 hits=1
pad 3
)";

// Puts an order directive before the program, so the same records can be written in either byte
// order.
std::string withOrder(const std::string& order) { return "order " + order + "\n" + kProgram; }

// Everything a reader learns of the data: the header's words, then each record's.
std::string describe(const KgvData& d) {
  const KgvHeader& h = d.header;
  // Folds the header into one string, so two reads compare with one EXPECT_EQ and a mismatch shows
  // in full.
  std::string s = "saved " + std::to_string(h.saveTime) + " clock " + std::to_string(h.clockTime) + " cpu " +
                  std::to_string(h.cpuTime) + " java " + std::to_string(h.isJava) + " flags " +
                  std::to_string(h.hitFlagsOnly) + " records " + std::to_string(h.recordCount) + "\n";
  for (std::size_t i = 0; i < d.records.size(); ++i) {
    const ObjHeader& o = d.records[i]->objHeader;
    // Each record gives its size in words from recordSizes, its header words and the map text from
    // describeMap.
    s += std::to_string(d.recordSizes[i]) + " words, signature " + std::to_string(o.signature) + " build " +
         std::to_string(o.buildTime) + " " + std::to_string(o.firstTime) + "-" + std::to_string(o.lastTime) + ": " +
         describeMap(*d.records[i]) + "\n";
  }
  return s;
}

// Two files that are the same but for the save time in the header.
void expectSameButTheSaveTime(const std::string& a, const std::string& b) {
  ASSERT_EQ(a.size(), b.size());
  // Bytes 20 to 23 are skipped because the save time sits there and each write fills it anew;
  // every other byte, and the length, must match.
  EXPECT_TRUE(a.compare(0, 20, b, 0, 20) == 0 && a.compare(24, std::string::npos, b, 24) == 0);
}

}  // namespace

TEST(DataFiles, AFileFromAMachineOfTheOtherByteOrderReadsTheSame) {
  TempDir dir;
  // The same program written in both byte orders must read back to the same description.
  auto swapped = readOk(makeKgv(dir, "swapped.kgv", withOrder("swapped")));
  auto native = readOk(makeKgv(dir, "native.kgv", withOrder("native")));
  ASSERT_TRUE(swapped && native);
  // The header's times and flags come out right too, not only the words that identify it.
  EXPECT_EQ(describe(*swapped), describe(*native));
  // The signatures 0x1234 and 0x99 print in decimal as 4660 and 153; the records take 38 and 28
  // words.
  EXPECT_EQ(describe(*native),
            "saved 1700000500 clock 250 cpu 120 java 0 flags 0 records 2\n"
            "38 words, signature 4660 build 100 1700000000-1700000400: F:src/lib/util.c:3 fn:parse:4 fl:12:0 b:13:4 "
            "bl:14:0 b:16:0 fn:print all:0 fl:30:0 b:31:0 \n"
            "28 words, signature 153 build 200 1700000100-1700000300: F:main.c:1 fn:main:1 fl:3:0 b:4:1 \n");
  // util.c has nine entries: 64 + 32 (names) + 36 + 18 + 2 padding bytes = 38 words.
  EXPECT_EQ(recordWords(*native->records[0]), 38u);
  // Java and hit-flag files of the other order keep their flags.
  auto java = readOk(makeKgv(dir, "java.kgv", "order swapped\njava 1\nhitFlags 1\n" + std::string(kProgram)));
  ASSERT_TRUE(java);
  EXPECT_EQ(java->header.isJava, 1u);
  EXPECT_EQ(java->header.hitFlagsOnly, 1u);
}

TEST(DataFiles, ReadingAndWritingBackReproducesTheFileAndFillsInUnknownTimes) {
  TempDir dir;
  std::string original = makeKgv(dir, "a.kgv", withOrder("native"));
  auto d = readOk(original);
  ASSERT_TRUE(d);
  ASSERT_EQ(writeKgvFile(dir.file("copy.kgv"), *d), allOK);
  // The copy written from what was read matches the description's file byte for byte, save time
  // aside.
  expectSameButTheSaveTime(readFile(original), readFile(dir.file("copy.kgv")));
  // Writing set a new save time in the data in memory, so the description's value is gone.
  EXPECT_NE(d->header.saveTime, 1700000500u);

  // This record's description gives no first or last time.
  auto unknown = readOk(makeKgv(dir, "u.kgv", "record a.c\nfunction f line=1 calls=1\nblock 2 hits=1\n"));
  ASSERT_TRUE(unknown);
  // Taken before the write, so the time the write fills in must be no earlier.
  time_t before = time(nullptr);
  ASSERT_EQ(writeKgvFile(dir.file("b.kgv"), *unknown), allOK);
  auto back = readOk(dir.file("b.kgv"));
  ASSERT_TRUE(back);
  const ObjHeader& h = back->records[0]->objHeader;
  EXPECT_GE(h.lastTime, static_cast<std::uint32_t>(before));
  // The write fills both times with the same value.
  EXPECT_EQ(h.firstTime, h.lastTime);
  EXPECT_EQ(unknown->records[0]->objHeader.lastTime, h.lastTime);  // kept in memory too
}

TEST(DataFiles, DamagedOrForeignFilesGiveTheirCodes) {
  TempDir dir;
  // Version 3 with oldest readable version 2 is refused; the message names the version found and
  // the one wanted.
  const ErrorCode old = readCode(makeKgv(dir, "old.kgv", "version 3\noldest 2\n" + std::string(kProgram)));
  EXPECT_EQ(old, incompatibleVersion);
  EXPECT_EQ(errorMessage(old),
            "The .kgv file is from an incompatible version of Kestrelgauge.\n"
            "Got a disk format version 3 file, wanted a version 5 file.");
  // Each case pairs a description with the code reading it must give; `what` is printed on a
  // failure to tell which case it was.
  struct Case {
    const char* what;
    std::string text;
    ErrorCode code;
  } cases[] = {
      {"a newer version readable by this one", "version 7\noldest 5\n" + std::string(kProgram), allOK},
      {"a newer version", "version 7\noldest 6\n" + std::string(kProgram), incompatibleVersion},
      {"an old version of the other order", "order swapped\nversion 3\n" + std::string(kProgram), incompatibleVersion},
      {"another kind of file", "kind 2\n" + std::string(kProgram), notOurFile},
      {"the other platform's data", "text \"*Visual Kestrelgauge data file\"\n" + std::string(kProgram), cfyFile},
      {"no records", "recordCount 0\nrecord a.c\n", corruptKgvFile},
      {"zero-sized record", "record a.c\nfunction f\nsize 0\n", corruptKgvFile},
      {"record smaller than its header", "record a.c\nsize 15\n", corruptKgvFile},
      {"map does not fit", "record a.c\nblock 3\nmapCount 1000\n", corruptKgvFile},
      {"strings do not fit", "record a.c\nblock 3\nstringWords 0x40000000\n", corruptKgvFile},
      {"huge map count", "record a.c\nmapCount 0xFFFFFFFF\n", corruptKgvFile},
      {"first entry not the file", "record a.c nofile=1\nfunction f\nentry 2 0 1\n", filenameNotFirst},
      {"empty map", "record a.c\nmapCount 0\n", filenameNotFirst},
      {"empty file name", "record \"\"\nfunction f line=2\n", filenameEmpty},
      {"file name outside the strings", "record a.c\nentry 2 400 1\nmapCount 2\n", corruptKgvFile},
      {"function name outside the strings", "record a.c\nentry 3 0x0FFFFFFF 1\n", corruptKgvFile},
      {"name running off the string area", "record a nofile=1\nstrings abcdefgh\nentry 2 4 1\n", corruptKgvFile},
      {"second record damaged", "record a.c\nrecord b.c\nentry 3 999 0\n", corruptKgvFile},
      // Hostile sizes must not make the reader allocate: four billion records, 16 GB records.
      {"four billion records", "recordCount 0xFFFFFFFF\nrecord a.c\n", fileTooShort},
      {"a record of 16 GB", "record a.c\nsize 0xFFFFFFFF\n", fileTooShort},
      {"a record of 16 GB in the other order", "order swapped\nrecord a.c\nsize 0xFFFFFFF0\n", fileTooShort},
  };
  // Every case rewrites the same bad.kgv before reading it.
  for (const Case& c : cases) EXPECT_EQ(readCode(makeKgv(dir, "bad.kgv", c.text)), c.code) << c.what;
  // 200 bytes of text are long enough for a header but are not recognised; an empty file is too
  // short and a missing one cannot be opened.
  writeFile(dir.file("text.kgv"), std::string(200, 'x'));
  EXPECT_EQ(readCode(dir.file("text.kgv")), notOurFile);
  writeFile(dir.file("empty.kgv"), "");
  EXPECT_EQ(readCode(dir.file("empty.kgv")), fileTooShort);
  EXPECT_EQ(readCode(dir.file("missing.kgv")), openError);
}

TEST(DataFiles, EveryTruncationGivesACleanError) {
  TempDir dir;
  for (const char* order : {"native", "swapped"}) {
    std::string whole = readFile(makeKgv(dir, "a.kgv", withOrder(order)));
    // Every prefix, from 0 bytes up to one short of the whole, in both orders, must give
    // fileTooShort and no other code.
    for (size_t len = 0; len < whole.size(); ++len) {
      writeFile(dir.file("cut.kgv"), whole.substr(0, len));
      EXPECT_EQ(readCode(dir.file("cut.kgv")), fileTooShort) << order << " length " << len;
    }
  }
}

TEST(DataFiles, AWriteThatFailsLeavesThePreviousFileIntact) {
  TempDir dir;
  std::string target = makeKgv(dir, "all.kgv", withOrder("native"));
  std::string before = readFile(target);
  // Generated records, enough that writing them passes the 8192-byte limit below.
  auto big = readOk(makeKgv(dir, "big.kgv", "generate records=200 functions=5 blocks=8\n"));
  ASSERT_TRUE(big);
  // The disk fills up half-way: every write beyond 8 KB fails.
  EXPECT_EQ(onAFullDisk(8192, [&] { return int(writeKgvFile(target, *big)); }), int(fileWriteFailed));
  // The earlier file must be unchanged byte for byte.
  EXPECT_EQ(readFile(target), before);
  EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"all.kgv", "big.kgv"})) << "no temporary file may stay";
  // A target in a directory that does not exist cannot be created.
  EXPECT_EQ(writeKgvFile(dir.file("no/such/dir.kgv"), *big), writeError);
}

TEST(DataFiles, ALargeFileReadsTheSameFromDiskAndFromAPipeAcrossItsReadStretches) {
  TempDir dir;
  // Larger than the stretch the reader takes at a time, records straddling its ends.
  const std::string path = makeKgv(dir, "big.kgv", "generate records=1500 functions=50 blocks=20 seed=3 hits=1\n");
  const std::string bytes = readFile(path);
  ASSERT_GT(bytes.size(), size_t(10) << 20);
  auto fromDisk = readOk(path);
  ASSERT_TRUE(fromDisk);
  ASSERT_EQ(fromDisk->records.size(), 1500u);

  // A FIFO gives the reader no size and no seeking: it gets the bytes only in the order they come.
  const std::string fifo = dir.file("pipe.kgv");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The child writes while the parent reads; opening a FIFO for writing blocks until the reader
  // opens it.
  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    // Small writes, so the reader sees the data arrive in pieces.
    FILE* out = fopen(fifo.c_str(), "wb");
    // 4093 is odd, so no piece boundary falls on the 8 MiB mark tried below.
    for (size_t at = 0; out && at < bytes.size(); at += 4093)
      fwrite(bytes.data() + at, 1, std::min<size_t>(4093, bytes.size() - at), out);
    // The child exits 0 only if the stream opened and closed without error.
    _exit(out && fclose(out) == 0 ? 0 : 1);
  }
  std::unique_ptr<KgvData> fromPipe;
  EXPECT_EQ(readKgvFile(fifo, fromPipe), allOK);
  int status = 0;
  // Reaps the writer once the read has finished.
  waitpid(writer, &status, 0);
  ASSERT_TRUE(fromPipe);
  EXPECT_TRUE(describe(*fromPipe) == describe(*fromDisk)) << "the data read from the pipe differ";
  // Written back, it is the same file but for the save time.
  ASSERT_EQ(writeKgvFile(dir.file("copy.kgv"), *fromDisk), allOK);
  expectSameButTheSaveTime(readFile(dir.file("copy.kgv")), bytes);
  // Cut anywhere near the stretches' ends, the file is short, never misread.
  for (size_t cut : {size_t(8) << 20, (size_t(8) << 20) + 5, (size_t(8) << 20) - 4, bytes.size() - 1}) {
    writeFile(dir.file("cut.kgv"), bytes.substr(0, cut));
    EXPECT_EQ(readCode(dir.file("cut.kgv")), fileTooShort) << cut;
  }
}

TEST(DataFileMaker, TheToolWritesAFileFromADescriptionAndNamesMistakesByLine) {
  TempDir dir;
  // A comment line, a quoted file name with a blank and sessions=2, which shows as the 2 in
  // F:src/with space.c:2.
  writeFile(dir.file("a.txt"),
            "# a small program\nclockTime 25\nrecord \"src/with space.c\" build=100 sessions=2\n"
            "function main line=3 calls=1\nblock 4 hits=1\nblockline 5\nempty\n");
  // Runs the maker with input and output paths; on failure its standard error is printed.
  ProcessResult r = runProcess({binPath("kgv-make"), dir.file("a.txt"), dir.file("a.kgv")});
  EXPECT_EQ(r.status, 0) << r.err;
  auto d = readOk(dir.file("a.kgv"));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->header.clockTime, 25u);
  // The "empty" directive gives the E:0:0 entry after the block line.
  EXPECT_EQ(describeMap(*d->records[0]), "F:src/with space.c:2 fn:main:1 fl:3:0 b:4:1 bl:5:0 E:0:0 ");

  // "-" makes the maker read the description from standard input, given here as the third
  // argument.
  r = runProcess({binPath("kgv-make"), "-", dir.file("b.kgv")}, {}, "order swapped\nrecord b.c\nfunction f\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readCode(dir.file("b.kgv")), allOK);
  // Mistakes are named by line, and nothing is written.
  writeFile(dir.file("bad.txt"), "record a.c\nfunction f calls=70000\n");
  r = runProcess({binPath("kgv-make"), dir.file("bad.txt"), dir.file("bad.kgv")});
  EXPECT_EQ(r.status, 1);
  // The message names the file, the line and the rejected value for calls.
  EXPECT_EQ(r.err, "kgv-make: " + dir.file("bad.txt") + ": line 2: bad number for calls: 70000\n");
  EXPECT_FALSE(fileExists(dir.file("bad.kgv")));

  // makeKgvImage builds the bytes in memory and reports the first mistake in `error`, prefixed by
  // its line but without a file name.
  std::string bytes, error;
  EXPECT_FALSE(makeKgvImage("block 3\n", bytes, error));
  EXPECT_EQ(error, "line 1: block before the first record");
  EXPECT_FALSE(makeKgvImage("record a.c colour=red\n", bytes, error));
  EXPECT_EQ(error, "line 1: unknown setting colour");
}

TEST(DataFileMaker, GeneratedFilesShareRecordsWhereTheirRangesOverlap) {
  TempDir dir;
  // The two runs overlap: a's third record and b's first are both file2, as the names below show.
  auto a = readOk(makeKgv(dir, "a.kgv", "generate records=4 first=0 functions=2 blocks=4 seed=1\n"));
  auto b = readOk(makeKgv(dir, "b.kgv", "generate records=4 first=2 functions=2 blocks=4 seed=2\n"));
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->records.size(), 4u);
  EXPECT_STREQ(a->records[2]->fileName(), "gen/dir0/file2.c");
  EXPECT_STREQ(b->records[0]->fileName(), "gen/dir0/file2.c");
  // Despite the different seeds, the shared record has the same version and the same map, while
  // the two first records differ.
  EXPECT_TRUE(sameVersion(*a->records[2], *b->records[0]));
  EXPECT_EQ(a->records[2]->map, b->records[0]->map);
  EXPECT_FALSE(sameVersion(*a->records[0], *b->records[0]));
}
