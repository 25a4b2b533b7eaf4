// kestrel-report's formats written on one thread and in stretches on several must be the
// same bytes, whether a file's lines come from the tree's line states, the packed words,
// or each function's own map entries.
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/reports/cobertura_report.h"
#include "engine/reports/html_report.h"
#include "engine/reports/markdown_report.h"
#include "engine/reports/report_build.h"
#include "engine/reports/report_writers.h"
#include "engine/reports/sonarqube_report.h"
#include "tests/engine/coverage/summary_support.h"

using namespace kgtest;

namespace {

// Many generated sources in several directories (functions apart, branch outcomes), one
// with adjustments, one whose blocks run out of line order and one with far-apart lines.
const char kData[] =
    "generate records=260 functions=6 blocks=12 branches=1 seed=3\n"
    "record src/calc.c build=10 first=1700000000 last=1700000500\n"
    "function add line=3 calls=5\nblock 4 hits=5\nblock 4 hits=2\nblockline 5\n"
    "block 6 hits=0\nblock 7 hits=0\nblock 8 hits=0\nblock 9 hits=0\n"
    "function unused line=12 calls=0\nblock 13 hits=0\n"
    "record src/order.c build=10 first=1700000000 last=1700000500\n"
    "function back line=2 calls=1\nblock 9 hits=1\nblock 3 hits=0\nblock 5 hits=4\n"
    "function inside line=4 calls=1\nblock 4 hits=1\n"
    "record src/far.c build=10 first=1700000000 last=1700000500\n"
    "function far line=1 calls=1\nblock 2 hits=1\nblock 900000 hits=0\n";

AdjustmentList calcAdjustments() {
  return adjustments("src/calc.c", {{adjLineDead, 6, 6}, {adjLineTested, 7, 7}, {adjRangeInspected, 8, 8}});
}

// Every format of one run, each into a text of its own.
std::vector<std::string> writeAll(const SumRoot& root, bool adjusted) {
  std::vector<std::unique_ptr<ReportWriter>> writers;
  writers.push_back(makeTextReportWriter());
  writers.push_back(makeJsonReportWriter());
  writers.push_back(makeLcovReportWriter());
  writers.push_back(makeCoberturaWriter("/"));
  writers.push_back(makeSonarQubeWriter());
  // HTML: its index as its text, its pages (written by the copies on their threads) after.
  kgtest::TempDir html;
  writers.push_back(makeHtmlWriter(html.path()));
  std::vector<char*> texts(writers.size(), nullptr);
  std::vector<std::size_t> sizes(writers.size(), 0);
  std::vector<FILE*> streams;
  std::vector<ReportTarget> targets;
  for (std::size_t k = 0; k < writers.size(); ++k) {
    streams.push_back(open_memstream(&texts[k], &sizes[k]));
    targets.push_back({writers[k].get(), streams.back()});
  }
  ReportRun run;
  run.adjusted = adjusted;
  run.generated = 1700000000;
  EXPECT_EQ(writeCoverageReports(root, run, targets, gMessages), allOK);
  std::vector<std::string> out;
  for (std::size_t k = 0; k < writers.size(); ++k) {
    fclose(streams[k]);
    out.emplace_back(texts[k], sizes[k]);
    free(texts[k]);
  }
  for (const std::string& page : kgtest::filesIn(html.file("files")))
    out.back() += page + "\n" + kgtest::readFile(html.file("files/" + page));
  return out;
}

}  // namespace

TEST(ReportThreads, EveryFormatIsTheSameOnOneThreadAndOnSeveralFromEveryKindOfLineSource) {
  adjustmentList() = calcAdjustments();
  auto kept = build(kData, calcAdjustments(), 1, hitsMax, true);   // the tree keeps line states
  auto lazy = build(kData, calcAdjustments(), 1, hitsMax, false);  // made file by file
  ASSERT_EQ(kept->rc, allOK);
  ASSERT_EQ(lazy->rc, allOK);
  const std::size_t threshold = summaryThreadThreshold();
  for (bool adjusted : {false, true}) {
    setSummaryThreadThreshold(std::size_t(1) << 40);
    const std::vector<std::string> one = writeAll(*kept->root, adjusted);
    const std::vector<std::string> oneLazy = writeAll(*lazy->root, adjusted);
    setSummaryThreadThreshold(1);
    const std::vector<std::string> several = writeAll(*kept->root, adjusted);
    const std::vector<std::string> severalLazy = writeAll(*lazy->root, adjusted);
    for (std::size_t k = 0; k < one.size(); ++k) {
      SCOPED_TRACE("format " + std::to_string(k) + (adjusted ? " adjusted" : " actual"));
      EXPECT_GT(one[k].size(), 2000u);
      EXPECT_EQ(oneLazy[k], one[k]);
      EXPECT_EQ(several[k], one[k]);
      EXPECT_EQ(severalLazy[k], one[k]);
    }
    // The marks of the adjusted file reach the formats that carry lines.
    EXPECT_NE(one[1].find("\"mark\":\"tested\""), std::string::npos);
    EXPECT_NE(one[5].find("<tr id=\"L7\" class=\"tested\">"), std::string::npos);
  }
  setSummaryThreadThreshold(threshold);
  adjustmentList() = AdjustmentList();
}
