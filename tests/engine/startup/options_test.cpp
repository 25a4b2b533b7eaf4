// The viewer option parser, and the exit status of an error code.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/startup/console_report.h"
#include "engine/startup/startup.h"
#include "engine/startup/viewer_options.h"

namespace {

// Owns a writable argument vector as the parser needs one.
struct Args {
  // ptrs points into the strings of store, which is never resized after construction. The trailing
  // null mirrors argv[argc].
  explicit Args(std::vector<std::string> a) : store(std::move(a)) {
    for (auto& s : store) ptrs.push_back(s.data());
    ptrs.push_back(nullptr);
    argc = static_cast<int>(store.size());
  }
  // Reads back only the first argc pointers, so it shows what the parser kept after lowering argc.
  std::vector<std::string> rest() const {
    std::vector<std::string> r;
    for (int i = 0; i < argc; ++i) r.emplace_back(ptrs[static_cast<size_t>(i)]);
    return r;
  }
  std::vector<std::string> store;
  std::vector<char*> ptrs;
  int argc;
};

}  // namespace

// "-Sort=lines" is treated as the same option as -sort and dropped because the first value, alpha,
// is kept. "-force-merge" is stored as forcemerge. The empty argument is removed as well. Three
// arguments remain, so the terminator moves to index 3.
TEST(ViewerOptions, ParsingRecordsFirstOccurrencesAndCompactsTheVector) {
  testing::internal::CaptureStderr();
  auto t = makeViewerOptionTable();
  Args a({"kestrel-viewer", "x.kgv", "-sort=alpha", "", "-Sort=lines", "y.kgv", "-force-merge",
          "-VERBOSE=1", "-userpath=/src:/lib"});
  EXPECT_EQ(parseViewerOptions("kestrel -view", t, a.argc, a.ptrs.data()), allOK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(a.rest(), (std::vector<std::string>{"kestrel-viewer", "x.kgv", "y.kgv"}));
  EXPECT_EQ(a.ptrs[3], nullptr);
  ASSERT_NE(findGivenOption("sort", t), nullptr);
  EXPECT_EQ(findGivenOption("sort", t)->value, "alpha");
  EXPECT_EQ(findGivenOption("userpath", t)->value, "/src:/lib");
  EXPECT_EQ(findGivenOption("forcemerge", t)->value, "");
  // A given option without a value reads as true. An absent one (locking) gives the third argument
  // as its default.
  EXPECT_TRUE(getBoolViewerOption("forcemerge", t, false, true));
  EXPECT_TRUE(getBoolViewerOption("locking", t, true, true));
  EXPECT_NE(findGivenOption("VERBOSE", t), nullptr);
  EXPECT_EQ(findGivenOption("verbose", t), nullptr);  // exact names only
}

// Each faulty argument gets its own message, in argument order, and is removed from the vector.
// Nothing is stored for help or sort, and parsing returns argError.
TEST(ViewerOptions, FaultyOptionsAreReportedOnceEachAndLeftUnset) {
  testing::internal::CaptureStderr();
  auto t = makeViewerOptionTable();
  Args a({"kestrel-viewer", "-help=1", "-sort", "-nosuch=3", "-kestrel=yes", "-sorts=alpha", "f.kgv"});
  EXPECT_EQ(parseViewerOptions("kestrel -view", t, a.argc, a.ptrs.data()), argError);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Kestrelgauge: kestrel -view: option -help=1 should not include a value.\n\n"
            "Kestrelgauge: kestrel -view: option -sort must include a value.\n\n"
            "Kestrelgauge: kestrel -view: unknown option '-nosuch=3'.\n\n"
            "Kestrelgauge: kestrel -view: option -kestrel=yes should not include a value.\n\n"
            "Kestrelgauge: kestrel -view: unknown option '-sorts=alpha'.\n\n");  // names match whole
  EXPECT_EQ(findGivenOption("help", t), nullptr);
  EXPECT_EQ(findGivenOption("sort", t), nullptr);
  EXPECT_EQ(a.rest(), (std::vector<std::string>{"kestrel-viewer", "f.kgv"}));
  // Yes and no in the usual spellings; another word stops the program when it is asked for.
  for (const char* v : {"OFF", "No", "false", "f-a-l-s-e", "maybe"}) {
    // A fresh table per spelling, so one value cannot leak into the next.
    auto words = makeViewerOptionTable();
    Args b({"p", std::string("-lock-ing=") + v});
    // The return value is not checked; only the stored value is read.
    parseViewerOptions("p", words, b.argc, b.ptrs.data());
    // OFF, No, false and even f-a-l-s-e all read as no. The hyphen in "-lock-ing" is dropped from
    // the name as it was for force-merge.
    if (std::string(v) != "maybe") {
      EXPECT_FALSE(getBoolViewerOption("locking", words, true, true)) << v;
    } else {
      // With the last argument false, an unrecognised word ends the process with status 6 and a
      // usage hint; EXPECT_EXIT runs it in a child.
      EXPECT_EXIT(getBoolViewerOption("locking", words, true, false), testing::ExitedWithCode(6), "\\(usage: -locking=no\\)");
    }
  }
  // An absent option returns its default even when the last argument is false.
  EXPECT_FALSE(getBoolViewerOption("forcemerge", t, false, false));  // absent: never fatal
}

// The mode word "-merge=out.kgv" sets mode, target and program name and is removed. Enclosing
// quotes are stripped, so "\"\"" becomes empty. The split "-language ja" is joined. -Kestrel_Home
// counts as the home option, and the first home and first language win while the later ones stay
// in the vector.
TEST(ViewerOptions, OnePassBeforeParsingFindsModeHomeAndLanguageAndTakesOffQuotes) {
  Args a({"p", "-merge=out.kgv", "\"-userpath=/a b\"", "-Kestrel_Home=/opt/kg", "\"", "\"\"", "-language", "ja",
          "-kestrelhome=/other", "-language=en", "f.kgv"});
  StartupState s;
  const EarlyArguments early = scanEarlyArguments(a.argc, a.ptrs.data(), s);
  EXPECT_TRUE(early.modeValid);
  EXPECT_EQ(s.mode, RunMode::merge);
  EXPECT_EQ(s.mergeTarget, "out.kgv");
  EXPECT_EQ(s.programName, "kestrel -merge");
  EXPECT_TRUE(early.homeGiven);
  EXPECT_EQ(early.home, "/opt/kg");  // the first one
  EXPECT_TRUE(early.languageGiven);
  EXPECT_EQ(early.language, "ja");
  // The mode word is gone, "-language ja" is one argument, a lone quote is too short to be enclosed.
  EXPECT_EQ(a.rest(), (std::vector<std::string>{"p", "-userpath=/a b", "-Kestrel_Home=/opt/kg", "\"", "",
                                                "-language=ja", "-kestrelhome=/other", "-language=en", "f.kgv"}));

  // With -view and no home or language given, both flags stay false.
  Args none({"p", "-view", "f.kgv"});
  StartupState v;
  const EarlyArguments nothing = scanEarlyArguments(none.argc, none.ptrs.data(), v);
  EXPECT_FALSE(nothing.homeGiven || nothing.languageGiven);
  EXPECT_EQ(v.mode, RunMode::view);
  // "-merge" without "=target" makes the mode invalid.
  Args bad({"p", "-merge", "-kestrelhome=/k"});
  StartupState m;
  EXPECT_FALSE(scanEarlyArguments(bad.argc, bad.ptrs.data(), m).modeValid);
}

// Known codes map to their own number (invalidSortingOrder to 42); 256, which is unknown, gives 3,
// the same as fatalInternalError.
TEST(ExitStatus, IsTheCodeOrThreeForAnUnknownOne) {
  EXPECT_EQ(exitStatusFor(allOK), 0);
  EXPECT_EQ(exitStatusFor(fatalInternalError), 3);
  EXPECT_EQ(exitStatusFor(invalidSortingOrder), 42);
  EXPECT_EQ(exitStatusFor(256), 3);
}
