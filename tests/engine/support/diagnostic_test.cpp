// Console diagnostics: layout, limits, current file, clean-up and settings.
#include "engine/support/checked_alloc.h"
#include "engine/support/diagnostic.h"
#include "engine/support/language_choice.h"
#include "engine/support/signal_report.h"
#include "engine/support/temp_file.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// diag settings are process-wide, so each test resets identity, quiet, level, limit, current file
// and QUOR_WHERE_AM_I. The warning and suppressed counts are not reset and carry over between
// tests.
class Diagnostics : public testing::Test {
 protected:
  void SetUp() override {
    diag::setIdentity("Kestrelgauge viewer", "Kestrelgauge", "kestrel");
    diag::setQuiet(false);
    diag::setLevel(0);
    diag::setWarningLimit(0);
    diag::setCurrentFile(nullptr);
    unsetenv("QUOR_WHERE_AM_I");
  }
};

// Takes a plain function pointer, so only capture-free lambdas can be passed.
std::string captured(void (*f)()) {
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

int gCleanups = 0;
void countCleanup(void*) { ++gCleanups; }

}  // namespace

// At level 0 warnings and errors show. Notes need level 1, kgDiag more than 1, and debug shows at
// 4. The error check tests only a prefix, since more text may follow. The file header is printed
// once per change of current file.
TEST_F(Diagnostics, MessagesEndWithOneNewlineAndShowByLevelNamingTheirFileOnce) {
  EXPECT_EQ(captured([] { kgWarning("no newline"); }), "Kestrelgauge viewer: Warning: no newline\n");
  EXPECT_EQ(captured([] { kgWarning("has one\n"); }), "Kestrelgauge viewer: Warning: has one\n");
  EXPECT_EQ(captured([] { kgError("%d files", 3); }).rfind("Kestrelgauge viewer: Error: 3 files\n", 0), 0u);
  EXPECT_EQ(captured([] { kgNote("hidden"); }), "");
  diag::setLevel(1);
  EXPECT_EQ(captured([] { kgNote("shown"); }), "Kestrelgauge viewer: Note: shown\n");
  EXPECT_EQ(captured([] { kgDiag("hidden"); }), "");
  diag::setLevel(4);
  EXPECT_EQ(captured([] { kgDebug("deep"); }), "Kestrelgauge viewer: Debug: deep\n");
  diag::setCurrentFile("a.kgv");
  EXPECT_EQ(captured([] {
              kgWarning("first");
              kgWarning("second");
            }),
            "While processing file a.kgv:\nKestrelgauge viewer: Warning: first\n"
            "Kestrelgauge viewer: Warning: second\n");
  diag::setCurrentFile("b.kgv");
  EXPECT_EQ(captured([] { kgWarning("third"); }), "While processing file b.kgv:\nKestrelgauge viewer: Warning: third\n");
  diag::setQuiet(true);
  EXPECT_EQ(captured([] { kgWarning("quiet"); }), "");
  EXPECT_EQ(captured([] { kgTracedNote("quiet"); }), "");
}

// The limit is compared with the number of warnings the process has printed so far (count minus
// suppressed), so it is set three above that number.
TEST_F(Diagnostics, WarningsOverTheLimitAreCountedNotPrinted) {
  // The limit counts what the process printed: three more than earlier tests did.
  diag::setWarningLimit(diag::warningCount() - diag::suppressedCount() + 3);
  unsigned before = diag::warningCount();
  unsigned suppressedBefore = diag::suppressedCount();
  std::string out = captured([] {
    for (int i = 1; i <= 5; ++i) kgWarning("w%d", i);
  });
  EXPECT_EQ(out,
            "Kestrelgauge viewer: Warning: w1\nKestrelgauge viewer: Warning: w2\n"
            "Kestrelgauge viewer: Warning: w3\n");
  // All five count as warnings; w4 and w5 are also counted as suppressed.
  EXPECT_EQ(diag::warningCount() - before, 5u);
  EXPECT_EQ(diag::suppressedCount() - suppressedBefore, 2u);
  // With QUOR_WHERE_AM_I a message gets its call chain.
  diag::setWarningLimit(0);
  setenv("QUOR_WHERE_AM_I", "1", 1);
  std::string traced = captured([] { kgWarning("traced"); });
  EXPECT_NE(traced.find("This is happening in Kestrelgauge viewer:\n0: 0x"), std::string::npos) << traced;
}

// removeCleanup matches both function and argument, so one of the two stays. Running twice still
// calls it once. kgFatal exits with 1 after printing; the pattern allows the cleanup's line before
// or after the message.
TEST_F(Diagnostics, CleanupsRunOnceAndFatalErrorsRunThemAndExitWithOne) {
  gCleanups = 0;
  diag::addCleanup(countCleanup, &gCleanups);
  diag::addCleanup(countCleanup, nullptr);
  diag::removeCleanup(countCleanup, nullptr);
  diag::runCleanups();
  diag::runCleanups();
  EXPECT_EQ(gCleanups, 1);
  EXPECT_EXIT(
      {
        diag::addCleanup([](void*) { fputs("cleaned\n", stderr); }, nullptr);
        kgFatal("stop here");
      },
      testing::ExitedWithCode(1), "Error: stop here\n(.|\n)*cleaned|cleaned");
}

TEST_F(Diagnostics, AllocationFailureNamesTheRequest) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator stops the process before malloc can fail";
#endif
  // 1 << 62 is 4611686018427387904, the decimal size the message must name.
  EXPECT_EXIT(kgMalloc(static_cast<size_t>(1) << 62), testing::ExitedWithCode(1),
              "Memory allocation failed during a request for 4611686018427387904 bytes\\.\n"
              "This is usually caused by exhausting the available swap space\\.");
}

// The directory is cached, so each change of TMPDIR needs kgResetTempDirectory. An empty TMPDIR
// gives "", not /tmp.
TEST_F(Diagnostics, TemporaryDirectoryAndLanguage) {
  setenv("TMPDIR", "", 1);
  kgResetTempDirectory();
  EXPECT_STREQ(kgTempDirectory(), "");
  unsetenv("TMPDIR");
  kgResetTempDirectory();
  EXPECT_STREQ(kgTempDirectory(), "/tmp");

  // With none of these set the choice is 0; LANG=ja_JP gives 1. LC_CTYPE=C is checked before LANG
  // and so wins, and an explicit "Japanese" overrides the environment.
  for (const char* v : {"QUOR_LANG", "LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANG"}) unsetenv(v);
  EXPECT_EQ(kgChooseLanguage(nullptr), 0);
  setenv("LANG", "ja_JP", 1);
  EXPECT_EQ(kgChooseLanguage(nullptr), 1);
  setenv("LC_CTYPE", "C", 1);  // the first non-empty variable decides
  EXPECT_EQ(kgChooseLanguage(nullptr), 0);
  EXPECT_EQ(kgChooseLanguage("Japanese"), 1);
  unsetenv("LC_CTYPE");
  unsetenv("LANG");
}

TEST_F(Diagnostics, DemanglerFallsBackToTheInternalOne) {
  // A program that cannot be started makes kgStartDemangler return false and announce the internal
  // demangler, which still decodes "_ZN3foo3barEi" and leaves plain names as they are.
  std::string out = captured([] { EXPECT_FALSE(kgStartDemangler("no-such-demangler-program")); });
  EXPECT_NE(out.find("Using internal demangler."), std::string::npos);
  EXPECT_EQ(kgDemangle("_ZN3foo3barEi"), "foo::bar(int)");
  EXPECT_EQ(kgDemangle("main"), "main");
}
