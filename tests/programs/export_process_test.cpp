// kestrel -export and kestrel -extract as users run them from a shell: the report on
// standard output, notes on standard error, the user's sort order, pipes closed early.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <sstream>

#include "tests/common/kgv_test_util.h"

using Argv = std::vector<std::string>;

namespace {

// A home directory of its own for each test, and a neutral language.
class ExportCommand : public testing::Test {
 protected:
  // kestrel with the arguments, from the directory (the home by default), with more environment.
  kgtest::ProcessResult kestrel(const Argv& args, const std::string& cwd = {}, const Argv& more = {}) {
    Argv env = environment();
    env.insert(env.end(), more.begin(), more.end());
    return kgtest::runProcess(command(args), env, "", cwd.empty() ? home.path() : cwd);
  }
  Argv command(const Argv& args) const {
    Argv argv = {kgtest::binPath("kestrel")};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
  Argv environment() const { return kgtest::consoleEnvironment(home.path()); }
  std::string data(const std::string& name, const std::string& text) { return kgtest::makeKgv(home, name, text); }
  // A source file whose second line carries a marker.
  std::string source(const std::string& path, const std::string& marker) {
    kgtest::writeFile(path, "int m() {\n  return 1; /* kestrel: " + marker + " */\n}\n");
    return path;
  }

  kgtest::TempDir home;
};
using ExtractCommand = ExportCommand;

// "big.c" has more unused lines; "a.c" sorts first by name.
const char kTwoFiles[] =
    "record d/big.c build=5\nfunction f line=1 calls=0\nblock 2\nblock 3\nblock 4\n"
    "record d/a.c build=5\nfunction g line=1 calls=1\nblock 2 hits=1\n";

std::vector<std::string> fileRecords(const std::string& report) {
  std::vector<std::string> names;
  std::size_t at = 0;
  while ((at = report.find("\nfi\t", at)) != std::string::npos) {
    at += 4;
    names.push_back(report.substr(at, report.find('\t', at) - at));
  }
  return names;
}

// What the report says of a line ("?" when it has no record of it).
std::string lineRecord(const std::string& report, int line) {
  const std::string key = "\nli\t" + std::to_string(line) + "\t";
  std::size_t at = report.find(key);
  return at == std::string::npos ? "?" : report.substr(at + key.size(), report.find('\n', at + 1) - at - key.size());
}

}  // namespace

TEST_F(ExportCommand, TheReportGoesToStandardOutputInTheUsersSortOrder) {
  std::string two = data("two.kgv", kTwoFiles);
  // The language given as the next argument leaves the data files alone.
  auto r = kestrel({"-export", "-language", "C", two});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind(std::string(79, '#') + "\n", 0), 0u);
  EXPECT_EQ(fileRecords(r.out), (std::vector<std::string>{"big.c", "a.c"}));  // al_unused
  kgtest::writeFile(home.file(".kestrel.Xdefaults"), "Kestrelgauge*sortCriterion: alpha\n");
  EXPECT_EQ(fileRecords(kestrel({"-export", two}).out), (std::vector<std::string>{"a.c", "big.c"}));
  // The option wins over the settings.
  EXPECT_EQ(fileRecords(kestrel({"-export", "-sort=lines", two}).out), (std::vector<std::string>{"big.c", "a.c"}));
  // The branch orders by name: "part.c" leaves one of its two outcomes untaken, "all.c" none.
  std::string branches = data("branches.kgv",
                              "record d/all.c branches=1\nfunction f line=1 calls=1\nblock 2 hits=1\nblock 2 hits=1\nblock 2 hits=1\n"
                              "record d/part.c branches=1\nfunction g line=1 calls=1\nblock 2 hits=1\nblock 2 hits=1\nblock 2 hits=0\n");
  EXPECT_EQ(fileRecords(kestrel({"-export", branches}).out), (std::vector<std::string>{"all.c", "part.c"}));
  EXPECT_EQ(fileRecords(kestrel({"-export", "-sort=br_untaken%", branches}).out), (std::vector<std::string>{"part.c", "all.c"}));
}

TEST_F(ExportCommand, AReaderThatStopsAfterOneLineIsSuccess) {
  std::string gen = data("gen.kgv", "generate records=400 functions=10 blocks=10\n");
  auto r = kgtest::runProcess({"/bin/bash", "-c", "\"$0\" -export \"$1\" | head -1; exit ${PIPESTATUS[0]}",
                               kgtest::binPath("kestrel"), gen},
                              environment());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string(79, '#') + "\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(ExportCommand, NotesForOldDataBadAdjustmentsAHelpWaitThatIsNoNumberAndTheHitsPolicy) {
  std::string older = data("old.kgv", "record s/m.c signature=1 build=10\nfunction f line=1\nblock 2\n");
  std::string newer = data("new.kgv", "record s/m.c signature=2 build=20\nfunction f line=1\nblock 2 hits=1\n");
  kgtest::writeFile(home.file(".kestrel.adjust"), "this is not an adjustments file\n");
  auto r = kestrel({"-export", "-QUOR_HELP_MAX_WAIT=12x", older, newer});
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* note : {"Kestrelgauge: Option QUOR_HELP_MAX_WAIT=12x must have a numeric value.\n\n",
                           "Kestrelgauge: Some coverage for this file was out of date:\ns/m.c\n\n",
                           "Kestrelgauge: Problems reading adjustments:\n"})
    EXPECT_NE(r.err.find(note), std::string::npos) << r.err;
  EXPECT_EQ(lineRecord(r.out, 2), "1");  // the newer data
  r = kestrel({"-export", "-QUOR_HELP_MAX_WAIT=0x10", newer});
  EXPECT_EQ(r.err.find("numeric"), std::string::npos) << r.err;
  // The hits policy comes from the environment (how each name reads: the summary's tests).
  std::string h = data("h.kgv", "record h.c\nfunction f line=1 calls=1\nblock 2 hits=3\nblock 2 hits=0\n");
  EXPECT_EQ(lineRecord(kestrel({"-export", h}).out, 2), "3");
  EXPECT_EQ(lineRecord(kestrel({"-export", h}, {}, {"KESTREL_HITS_POLICY=min"}).out, 2), "0");
}

TEST_F(ExportCommand, ControlCharactersInNamesCannotForgeRecords) {
  // Names of equal length stand in for the crafted ones, which the description cannot spell.
  const std::string fileName = "x\nfi\tevil\t0\t1\t99999\t1\t0\t0\t1\n.c";
  const std::string funcName = "f\tg\r\x01h\x7f";
  const std::string fileStandIn(fileName.size(), 'F');
  const std::string funcStandIn(funcName.size(), 'G');
  std::string image, error;
  ASSERT_TRUE(makeKgvImage("record d/" + fileStandIn + "\nfunction " + funcStandIn +
                               " line=1 calls=1\nblock 2 hits=1\n",
                           image, error)) << error;
  image.replace(image.find(fileStandIn), fileName.size(), fileName);
  image.replace(image.find(funcStandIn), funcName.size(), funcName);
  kgtest::writeFile(home.file("crafted.kgv"), image);

  auto r = kestrel({"-export", home.file("crafted.kgv")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::map<std::string, size_t> fields = {{"to", 9}, {"di", 9},  {"fi", 9},  {"fu", 7},
                                                {"li", 3}, {"bl", 3},  {"efu", 2}, {"efi", 2},
                                                {"edi", 2}};
  std::istringstream lines(r.out);
  std::string line;
  std::vector<std::string> names;
  while (std::getline(lines, line)) {
    if (line[0] == '#') continue;
    std::vector<std::string> f;
    std::istringstream cells(line);
    for (std::string c; std::getline(cells, c, '\t');) f.push_back(c);
    ASSERT_TRUE(fields.count(f[0])) << "forged record: " << line;
    EXPECT_EQ(f.size(), fields.at(f[0])) << line;
    if (f[0] == "fi" || f[0] == "fu") names.push_back(f[1]);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"x?fi?evil?0?1?99999?1?0?0?1?.c", "f?g??h?"}));
  // The bundled script sees one file, fully covered.
  auto table = kgtest::runProcess({"/bin/sh", kgtest::buildDir() + "/scripts/file-coverage"}, {}, r.out);
  EXPECT_EQ(table.status, 0);
  EXPECT_EQ(table.out.find('-'), std::string::npos) << table.out;
  EXPECT_NE(table.out.find(" 100.0%"), std::string::npos) << table.out;
}

TEST_F(ExtractCommand, MarkersOfEverySourceFileGoToTheAdjustmentsFileButNeverOverAnotherToolsFileNorFromAFifo) {
  std::string src = source(home.file("m.c"), "inspected");
  // A FIFO named as a source would wait for a writer for ever: it is passed over, named.
  ASSERT_EQ(mkfifo(home.file("pipe.c").c_str(), 0600), 0);
  std::string m = data("m.kgv", "record " + src + "\nfunction m line=1\nblock 2\nrecord " + home.file("lost.c") +
                                    "\nfunction n line=1\nblock 2\nrecord " + home.file("pipe.c") + "\nfunction p line=1\nblock 2\n");
  // A file that cannot be read as adjustments is left as it is.
  const std::string adjustments = home.file(".kestrel.adjust"), foreign = "Some other tool's notes\n/x.c 1 2 3\n";
  kgtest::writeFile(adjustments, foreign);
  auto r = kestrel({"-extract", m});
  EXPECT_EQ(r.status, 21) << r.err;
  EXPECT_NE(r.err.find("Couldn't write the adjustments file " + adjustments), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("was not rewritten"), std::string::npos) << r.err;
  EXPECT_EQ(kgtest::readFile(adjustments), foreign);

  ASSERT_EQ(unlink(adjustments.c_str()), 0);
  r = kestrel({"-extract", m});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Of 3 files in the Kestrelgauge data, 1 was missing\n"
                   "and 1 was ignored because it contained binary data.\n \n"
                   " *** " + home.file("lost.c") + ": Cannot locate\n"
                   " *** " + home.file("pipe.c") + ": Not a source file (a FIFO (named pipe))\n");
  EXPECT_NE(kgtest::readFile(adjustments).find(src), std::string::npos);
  EXPECT_NE(kestrel({"-export", m}).out.find("\nli\t2\tINSP\n"), std::string::npos);
}

TEST_F(ExtractCommand, MarksMeetSourcesNamedRelativelyOrThroughALink) {
  ASSERT_EQ(mkdir(home.file("real").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(home.file("real/src").c_str(), 0755), 0);
  ASSERT_EQ(symlink("real", home.file("link").c_str()), 0);
  source(home.file("real/src/m.c"), "inspected");
  const std::string relative = data("rel.kgv", "record src/m.c\nfunction m line=1\nblock 2\n");
  const std::string linked = data("link.kgv", "record " + home.file("link/src/m.c") + "\nfunction m line=1\nblock 2\n");
  // Marks extracted by one name are seen by the other, run from inside the link; and the
  // other way round, with a fresh adjustments file.
  const std::string inLink = home.file("link");
  ASSERT_EQ(kestrel({"-extract", relative}, inLink).status, 0);
  EXPECT_EQ(lineRecord(kestrel({"-export", relative}, inLink).out, 2), "INSP");
  EXPECT_EQ(lineRecord(kestrel({"-export", linked}, inLink).out, 2), "INSP");
  ASSERT_EQ(unlink(home.file(".kestrel.adjust").c_str()), 0);
  ASSERT_EQ(kestrel({"-extract", linked}).status, 0);
  EXPECT_EQ(lineRecord(kestrel({"-export", relative}, inLink).out, 2), "INSP");
}

// Each run rereads the file under its lock before it writes, so two runs at once keep both
// runs' entries.
TEST_F(ExtractCommand, TwoExtractionsAtOnceKeepBothRunsEntries) {
  const std::string one = source(home.file("one.c"), "tested"), two = source(home.file("two.c"), "deadcode");
  // With the file's lock held here, both runs have read the (missing) file and wait to write.
  const std::string lock = home.file(".lock.quor..kestrel.adjust");
  ASSERT_EQ(mkdir(lock.c_str(), 0222), 0);
  kgtest::BackgroundProcess first(command({"-extract", data("one.kgv", "record " + one + "\nfunction m line=1\nblock 2\n")}),
                                  environment(), home.path());
  kgtest::BackgroundProcess second(command({"-extract", data("two.kgv", "record " + two + "\nfunction m line=1\nblock 2\n")}),
                                   environment(), home.path());
  EXPECT_TRUE(kgtest::waitUntil(60, [&] {
    return first.errorSoFar().find("Waiting for lock") != std::string::npos &&
           second.errorSoFar().find("Waiting for lock") != std::string::npos;
  }));
  ASSERT_EQ(rmdir(lock.c_str()), 0);
  EXPECT_EQ(first.wait().status, 0);
  EXPECT_EQ(second.wait().status, 0);
  const std::string adjust = kgtest::readFile(home.file(".kestrel.adjust"));
  EXPECT_NE(adjust.find(one + "\t"), std::string::npos) << adjust;
  EXPECT_NE(adjust.find(two + "\t"), std::string::npos) << adjust;
}

// A source path holding a newline cannot be kept in the adjustments file: the run fails
// naming it, and the other sources' entries are still written.
TEST_F(ExtractCommand, ASourcePathTheAdjustmentsFileCannotHoldIsNamedAndTheRunFails) {
  const std::string folder = home.file("nl\nx"), standIn = home.file("nlQx");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  source(folder + "/m.c", "inspected");
  const std::string ok = source(home.file("ok.c"), "tested");
  std::string image, error;
  ASSERT_TRUE(makeKgvImage("record " + standIn + "/m.c\nfunction m line=1\nblock 2\nrecord " + ok +
                               "\nfunction n line=1\nblock 2\n",
                           image, error)) << error;
  image.replace(image.find(standIn), folder.size(), folder);
  kgtest::writeFile(home.file("nl.kgv"), image);
  auto r = kestrel({"-extract", home.file("nl.kgv")});
  EXPECT_EQ(r.status, 21) << r.err;
  EXPECT_NE(r.err.find("Couldn't write the adjustments file " + home.file(".kestrel.adjust")), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(home.file("nl\\nx/m.c")), std::string::npos) << r.err;
  const std::string adjust = kgtest::readFile(home.file(".kestrel.adjust"));
  EXPECT_NE(adjust.find(ok + "\t"), std::string::npos) << adjust;
  EXPECT_EQ(adjust.find("inspected"), std::string::npos) << adjust;
}
