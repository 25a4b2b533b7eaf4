// "Extract adjustments from all source files" as a user runs it: the result sentence for
// one and several files, missing and binary files, the skipped window file, the merge with
// the old list, the rewritten adjustments file and the recomputed figures.
#include <gtest/gtest.h>

#include "engine/adjust/adjust_settings.h"
#include "engine/adjust/adjustments_file.h"
#include "engine/adjust/extraction.h"
#include "tests/engine/coverage/summary_support.h"

using kgtest::gMessages;

namespace {

// A source tree with data naming its files by absolute path, and its own adjustments file.
struct Project {
  kgtest::TempDir dir;
  std::unique_ptr<kgtest::Built> built;

  explicit Project(const std::vector<std::string>& files) {
    std::string text;
    for (const auto& f : files)
      text += "record " + dir.file(f) + "\nfunction f line=1 calls=1\nblock 2 hits=0\nblock 3 hits=0\n";
    adjustmentList().clear();
    readAdjustmentsFile(dir.file("adjust"));
    built = kgtest::build(text, adjustmentList());
    EXPECT_EQ(built->rc, allOK);
  }
  std::string path(const std::string& f) const { return dir.file(f); }
  SumRoot& root() const { return *built->root; }
};

}  // namespace

// (One file read and its figures in the report: the extract process tests.)
TEST(Extraction, MissingBinaryAndShownFilesAreNamedAndKeepTheirOldAdjustments) {
  Project p({"a.c", "gone.c", "blob.c", "warn.c", "shown.c"});
  kgtest::writeFile(p.path("a.c"), "x(); // kestrel: tested\n");
  kgtest::writeFile(p.path("blob.c"), std::string("\x7f" "ELF\0\0\0\1\2\3", 10));
  kgtest::writeFile(p.path("warn.c"), "a();\n/* kestrel: end */\n");
  // An earlier extraction had found markers in a.c and in the now missing file.
  for (const char* f : {"a.c", "gone.c"}) {
    auto old = std::make_unique<CvgAdjustSet>();
    old->addRange(adjLineDead, 2, 2);
    adjustmentList().storeSet(std::move(old), p.path(f), 5);
  }
  AlwaysContinue yes;
  ExtractionOutcome out = extractAllAdjustments(p.root(), p.path("shown.c"), yes, gMessages);
  ASSERT_EQ(out.lines.size(), 9u);
  // Per-file lines follow the records' array order (by name): a, blob, gone, shown, warn.
  EXPECT_EQ(std::vector<std::string>(out.lines.begin(), out.lines.begin() + 8),
            (std::vector<std::string>{"Of 5 files in the Kestrelgauge data, 1 was missing,",
                                      "the file in the annotated source window was skipped because",
                                      "the adjustments for it are already accurate,",
                                      "and 1 was ignored because it contained binary data.", " ",
                                      " *** " + p.path("blob.c") + ": Not a source file",
                                      " *** " + p.path("gone.c") + ": Cannot locate", " *** " + p.path("warn.c") + ":"}));
  EXPECT_NE(out.lines[8].find("kestrel: end"), std::string::npos) << out.lines[8];
  // The old set of a file read again is replaced; the missing file's stays.
  ASSERT_NE(adjustmentList().findSet(p.path("a.c")), nullptr);
  EXPECT_EQ(adjustmentList().findSet(p.path("a.c"))->lineKinds(1), adjLineTested);
  EXPECT_EQ(adjustmentList().findSet(p.path("a.c"))->lineKinds(2), 0u);
  EXPECT_NE(adjustmentList().findSet(p.path("gone.c")), nullptr);
  SumFile* gone = findSumFile(p.root(), p.path("gone.c"));
  ASSERT_NE(gone, nullptr);
  EXPECT_EQ(gone->counts.deadLines, 1u);  // the kept set still counts
}

TEST(Extraction, ManyFilesAskFirstAndADeclineChangesNothing) {
  Project p({"a.c", "b.c"});
  kgtest::writeFile(p.path("a.c"), "x(); // kestrel: tested\n");
  setAdjustSettingsProvider([] {
    AdjustSettings s;
    s.adjustmentExtractWarnThreshold = 2;
    return s;
  });
  struct : ExtractionQuestion {
    bool continueWith(const std::string& message) override {
      asked.push_back(message);
      return false;
    }
    std::vector<std::string> asked;
  } no;
  ExtractionOutcome out = extractAllAdjustments(p.root(), "", no, gMessages);
  setAdjustSettingsProvider(nullptr);
  EXPECT_FALSE(out.performed);
  EXPECT_TRUE(out.lines.empty());
  EXPECT_EQ(no.asked, (std::vector<std::string>{"2 files to process; this may take a while"}));
  EXPECT_EQ(adjustmentList().findSet(p.path("a.c")), nullptr);
  EXPECT_FALSE(kgtest::fileExists(p.path("adjust")));
  // The question's text from the resource takes only numbers.
  EXPECT_EQ(manyFilesMessage("%u of %lu, 100%%", 7, 50), "7 of 50, 100%");
  EXPECT_EQ(manyFilesMessage("%s and %n %u %u %u", 1, 2), "%s and %n 1 2 %u");
}
