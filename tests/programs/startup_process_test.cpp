// The product command and the program as a user starts them: exact messages and statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "tests/common/kgv_test_util.h"

using kgtest::runProcess;
using Argv = std::vector<std::string>;

namespace {

// Exact usage text expected on standard error. It is compared whole, so any change of wording or
// of the trailing blank line fails every case that uses it.
const char kUsageError[] =
    "Kestrelgauge: Kestrelgauge must be invoked in one of these forms:\n"
    "    kestrel -view\n"
    "    kestrel -export\n"
    "    kestrel -merge=<file>\n"
    "    kestrel -extract\n"
    "For additional information, use 'kestrel -help'.\n\n";

// Text expected when start-up reaches the file list with no file names. In the StartUp cases it
// comes after any earlier warnings, and like kUsageError it ends with a blank line.
const char kNoFiles[] =
    "Kestrelgauge: No files were specified on the command line.\n"
    "Please specify a list of one or more .kgv files.\n\n";

// Environment without a display and with a neutral language, so runs are reproducible.
std::vector<std::string> plainEnv(std::vector<std::string> extra = {}) {
  // The static TempDir is made on the first call and reused by every later one, so all runs in
  // this test binary share one home directory.
  static kgtest::TempDir home;
  std::vector<std::string> env = kgtest::consoleEnvironment(home.path());
  // Extra entries are appended after the console environment, so a case can add DISPLAY, LANG or
  // sanitizer options on top of it.
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::string viewer() { return kgtest::binPath("kestrel-viewer"); }
std::string kestrel() { return kgtest::binPath("kestrel"); }
// Gives the viewer the build tree as its installation. In the first test, running the viewer
// without this value, or with it empty, gives the usage error.
std::string home() { return "-kestrelhome=" + kgtest::buildDir(); }

// Quotes each argument after a space, so {"kestrel", ""} becomes " 'kestrel' ''" and failure
// messages show empty arguments and spaces.
std::string shown(const Argv& argv) {
  std::string s;
  for (const std::string& a : argv) s += " '" + a + "'";
  return s;
}

}  // namespace

// Each list either lacks a known mode or, for the viewer run directly, lacks a non-empty
// -kestrelhome value. Every one must give status 11, the whole usage text and no standard output.
TEST(ProductCommand, AMissingModeOrInstallationDirectoryIsAUsageError) {
  for (const Argv& args : std::vector<Argv>{{kestrel()},
                                            {kestrel(), "-show", "a.kgv"},
                                            {kestrel(), "-merge", "a.kgv"},
                                            {kestrel(), "-help", "a.kgv"},  // help with more still needs a mode
                                            {viewer(), "-export", "a.kgv"},
                                            {viewer(), "-export", "-kestrelhome=", "a.kgv"},
                                            {viewer(), "-export", "-kestrelhome", "a.kgv"}}) {
    auto r = runProcess(args, plainEnv());
    EXPECT_EQ(r.status, 11) << shown(args);
    EXPECT_EQ(r.err, kUsageError) << shown(args);
    EXPECT_EQ(r.out, "");
  }
}

TEST(ProductCommand, HelpAndVersionTellTheInstallationWithOrWithoutAMode) {
  // Both -help and -version are given at once. Help must go to standard output and the version
  // banner to standard error, with status 0.
  auto r = runProcess({viewer(), "-export", home(), "-help", "-version"}, plainEnv());
  EXPECT_EQ(r.status, 0);
  // The usage text, asked for, on standard output: the view's text, then the other modes and
  // every option a user gives.
  EXPECT_EQ(r.out.rfind("Example:\n        kestrel -view a.out.kgv\n \n", 0), 0u) << r.out;
  // These substrings may appear anywhere in the help text. The option ones start with a newline
  // and eight spaces, so they match only where an option begins its line.
  for (const char* usage : {"kestrel -export [OPTIONS] FILE [FILE...]\n", "kestrel -merge=OUT [OPTIONS] FILE [FILE...]\n",
                            "kestrel -extract [OPTIONS] FILE [FILE...]\n", "\n        -sort=ORDER ", "\n        -userpath=DIR",
                            "\n        -locking=yes|no ", "\n        -force-merge ", "\n        -adjustmentfilename=FILE ",
                            "\n        -language=en|ja ", "\n        -diff=REV", "\n        -help ", "\n        -version "})
    EXPECT_NE(r.out.find(usage), std::string::npos) << usage;
  // Anchored at both ends, so the banner must be the whole of standard error, with the scripts
  // folder ending in /scripts.
  std::regex banner(
      "^Kestrelgauge viewer [0-9.]+ \\(built [^)]+\\) for [^\n]+\n"
      "   Installed in:         [^\n]+\n"
      "   Scripts installed in: [^\n]+/scripts\n$");
  EXPECT_TRUE(std::regex_search(r.err, banner)) << r.err;
  // The command passes its own installation directory, and quotes around arguments go.
  const std::string dir = kgtest::buildDir();
  // In the second list even the quoted -kestrelhome must still give the build directory in both
  // banner lines.
  for (const Argv& args : std::vector<Argv>{{kestrel(), "-export", "-version"},
                                            {viewer(), "-export", "\"" + home() + "\"", "\"-userpath=/src\"", "\"-version\""}}) {
    r = runProcess(args, plainEnv());
    EXPECT_EQ(r.status, 0) << shown(args);
    EXPECT_NE(r.err.find("   Installed in:         " + dir + "\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("   Scripts installed in: " + dir + "/scripts\n"), std::string::npos) << r.err;
  }
  // Without a mode they do what the usage message advises.
  for (const char* option : {"-help", "-version"}) {
    // Each option runs alone and again after -export. Both streams must match exactly, so a
    // mode-less -help or -version acts as if -export were given.
    auto alone = runProcess({kestrel(), option}, plainEnv());
    EXPECT_EQ(alone.status, 0) << option;
    auto withMode = runProcess({kestrel(), "-export", option}, plainEnv());
    EXPECT_EQ(alone.err, withMode.err) << option;
    EXPECT_EQ(alone.out, withMode.out) << option;
    // option is a const char*, so it is wrapped in std::string to compare text rather than
    // pointers.
    if (option == std::string("-help")) {
      EXPECT_EQ(alone.out.rfind("Example:\n", 0), 0u);
      EXPECT_EQ(alone.err, "");
    } else {
      EXPECT_EQ(alone.err.rfind("Kestrelgauge viewer ", 0), 0u);
      EXPECT_EQ(alone.out, "");
    }
  }
}

// Start-ups that end before any file is read: what they say, and the status.
TEST(StartUp, LanguagesAndFaultyOptionsAreReportedBeforeTheFileList) {
  // The language is checked before the file list, so this warning precedes kNoFiles.
  const std::string fr = "Kestrelgauge viewer: Warning: Unknown language \"fr\", using English.\n";
  // Extra arguments after viewer, mode and home; extra environment entries; the exact status and
  // standard error expected.
  struct Case {
    Argv args, env;
    int status;
    std::string err;
  };
  // The first five cases end at the file list with status 9. The last one names a file, but its
  // bad boolean stops start-up with status 6 and no kNoFiles text.
  for (const Case& c : std::vector<Case>{
           {{}, {}, 9, kNoFiles},
           {{"", ""}, {}, 9, kNoFiles},  // empty arguments are no file names
           {{"-language", "fr"}, {}, 9, fr + kNoFiles},  // the next argument is no file name either
           {{}, {"LANG=de_DE"}, 9, "Kestrelgauge viewer: Warning: Unknown language \"de_DE\", using English.\n" +
                                       std::string(kNoFiles)},
           // Help stays unset, so start-up goes on to the file list.
           {{"-help=1", "-bogus", "-VERBOSE=1"}, {}, 9,
            "Kestrelgauge: kestrel -export: option -help=1 should not include a value.\n\n"
            "Kestrelgauge: kestrel -export: unknown option '-bogus'.\n\n" + std::string(kNoFiles)},
           {{"-locking=maybe", "a.kgv"}, {}, 6,
            "Kestrelgauge: Option 'locking=maybe' must be a boolean (usage: -locking=yes).\n\n"}}) {
    // Every case runs the viewer with -export and the build-tree home, so only the listed
    // arguments and environment differ.
    Argv argv = {viewer(), "-export", home()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto r = runProcess(argv, plainEnv(c.env));
    EXPECT_EQ(r.status, c.status) << shown(argv);
    EXPECT_EQ(r.err, c.err) << shown(argv);
  }
  // Japanese is a known language (its message files may still be missing: that is another warning).
  auto r = runProcess({viewer(), "-export", home()}, plainEnv({"LANG=ja_JP.eucJP"}));
  EXPECT_EQ(r.err.find("Unknown language"), std::string::npos) << r.err;
}

TEST(StartUp, TheSameDataFileNamedTwiceIsNoticedOnce) {
  // b.kgv is a symbolic link to a.kgv, so the three names hold one file named twice directly and
  // once through the link.
  kgtest::TempDir dir;
  kgtest::writeFile(dir.file("a.kgv"), "");
  ASSERT_EQ(symlink("a.kgv", dir.file("b.kgv").c_str()), 0);
  // Runs in the temporary folder so the relative names resolve there. The file is empty, so only
  // the start of standard error is compared.
  auto r = runProcess({viewer(), "-export", home(), "a.kgv", "a.kgv", "b.kgv"}, plainEnv(), "",
                      dir.path());
  // realpath gives the resolved path that the link notice prints in parentheses. The notice for
  // the repeated plain name has no path.
  char real[4096];
  ASSERT_NE(realpath(dir.file("a.kgv").c_str(), real), nullptr);
  // Each notice names both arguments with their positions among the names, #1 to #3, and both are
  // measured against the first name.
  std::string expected =
      "Kestrelgauge: The filename arguments a.kgv\n(#1 among the names) and a.kgv\n"
      "(#2 among the names) both refer to the same file.\nIt will be loaded only once.\n\n"
      "Kestrelgauge: The filename arguments a.kgv\n(#1 among the names) and b.kgv\n"
      "(#3 among the names) both refer to the same file\n(" +
      std::string(real) + ").\nIt will be loaded only once.\n\n";
  EXPECT_EQ(r.err.substr(0, expected.size()), expected);
}

TEST(StartUp, TheWindowModeNeedsADisplayAndChecksItsInputBeforeTheHandOver) {
  // plainEnv() sets no DISPLAY, so the window mode stops with status 1 before the file is looked
  // at.
  auto r = runProcess({viewer(), "-view", home(), "a.kgv"}, plainEnv());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "Kestrelgauge viewer: Error: The DISPLAY environment variable is not set.\n"
            "Please set DISPLAY before running Kestrelgauge.\nExiting.\n");
  // Xt keeps what it parsed when the display cannot be opened: not this program's leak.
  r = runProcess({viewer(), "-view", home(), "a.kgv"},
                 plainEnv({"DISPLAY=:987", "LSAN_OPTIONS=suppressions=" + kgtest::sourceDir() +
                                               "/tests/lsan_x11.supp:print_suppressions=0"}));
  // A display name is set, but the test expects it cannot be opened: status 8 and the message
  // below.
  EXPECT_EQ(r.status, 8);
  EXPECT_EQ(r.err, "Kestrelgauge: Cannot open graphics display.\n\n");

  // The virtual X server supplies a display that opens; an empty name means it did not start.
  kgtest::XvfbServer x;
  ASSERT_FALSE(x.display().empty());
  const auto env = plainEnv({"DISPLAY=" + x.display()});
  r = runProcess({viewer(), "-view", home(), "-help", "-version"}, env);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Example:\n", 0), 0u);
  // "-display NAME" is the X layer's and never reaches the file list.
  r = runProcess({viewer(), "-view", home(), "-display", x.display()}, plainEnv());
  EXPECT_EQ(r.status, 9);
  EXPECT_EQ(r.err, kNoFiles);
  // A bad sort name and data that cannot be summarised stop before a window opens.
  kgtest::TempDir dir;
  std::string data = kgtest::makeKgv(dir, "one.kgv", "record d/a.c\nfunction g line=1 calls=1\nblock 2 hits=1\n");
  // The data file is valid, so status 42 and the message come from the -sort value alone.
  r = runProcess({kestrel(), "-view", "-sort=bogus", data}, env);
  EXPECT_EQ(r.status, 42);
  EXPECT_EQ(r.err, "Kestrelgauge: Couldn't interpret bogus as a sorting order.\n\n");
  // Unlike one.kgv this record has no function line and no hits, and the test expects summarising
  // it to fail with status 28.
  r = runProcess({kestrel(), "-view", kgtest::makeKgv(dir, "bad.kgv", "record x.c\nblock 3\n")}, env);
  EXPECT_EQ(r.status, 28);
  EXPECT_EQ(r.err.rfind("Kestrelgauge: Couldn't summarize information:\n", 0), 0u) << r.err;
}

TEST(FatalSignal, AFaultOrAnAbortPrintsTheReportAndExitsWithOne) {
  // The sanitizer's handling of SIGSEGV and SIGABRT is turned off, so the program's own handler
  // writes the report and sets status 1.
  const auto env = plainEnv({"ASAN_OPTIONS=handle_segv=0:handle_abort=0"});
  auto r = runProcess({kgtest::buildDir() + "/tests/startup_crash_helper"}, env);
  EXPECT_EQ(r.status, 1);
  const std::string& e = r.err;
  // The report must start with the helper's "cleanup ran" line.
  EXPECT_EQ(e.rfind("cleanup ran\n", 0), 0u) << e;
  EXPECT_TRUE(std::regex_search(e, std::regex("\nKestrelgauge viewer [0-9.]+ got signal 11 \\(SIGSEGV - [^)]+\\)\n")))
      << e;
  EXPECT_TRUE(std::regex_search(e, std::regex("\n sigcode=[0-9]+; [^\n]*0x40\n"))) << e;
  EXPECT_NE(e.find("This is happening in Kestrelgauge viewer:\n0: 0x"), std::string::npos);
  // The register dump must start at %rax followed by %rcx, and must include %r15.
  EXPECT_TRUE(std::regex_search(e, std::regex("\n%rax = 0x[0-9a-f]+\n%rcx = ")));
  EXPECT_NE(e.find("\n%r15 = 0x"), std::string::npos);
  // The memory dump covers 0x0 to 0x80. The 0x7c word is the last line before the
  // prior-information section, which names the load of /data/a.kgv.
  EXPECT_NE(e.find("memory contents from 0x0 to 0x80:\n\t0x00000000: (unreadable)\n"), std::string::npos);
  EXPECT_NE(e.find("\t0x0000007c: (unreadable)\n---- Prior information ----\nloading /data/a.kgv\n"),
            std::string::npos)
      << e;
  // With the "abort" argument the helper must report signal 6 and still exit with status 1.
  r = runProcess({kgtest::buildDir() + "/tests/startup_crash_helper", "abort"}, env);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("got signal 6 (SIGABRT - "), std::string::npos) << r.err;
}

TEST(ProductCommand, AnInstalledCopyFindsItsInstallationDirectory) {
  kgtest::TempDir prefix;
  // Installs the build into a temporary prefix, running cmake through /usr/bin/env so it is found
  // on PATH.
  auto inst = runProcess({"/usr/bin/env", "cmake", "--install", kgtest::buildDir(), "--prefix",
                          prefix.path()});
  ASSERT_EQ(inst.status, 0) << inst.err;
  // The installed kestrel runs from prefix/bin. It must report prefix/share/kestrelgauge as its
  // installation, not the build tree, and the scripts must be installed there.
  auto r = runProcess({prefix.file("bin/kestrel"), "-export", "-version"}, plainEnv());
  EXPECT_EQ(r.status, 0);
  std::string dir = prefix.path() + "/share/kestrelgauge";
  EXPECT_NE(r.err.find("   Installed in:         " + dir + "\n"), std::string::npos) << r.err;
  EXPECT_TRUE(kgtest::fileExists(dir + "/scripts/file-coverage"));
}
