// Outline operations on directories of files (100 files each) under a display that draws nothing:
// each should take time in proportion to the number of rows. Then "Expand all" on the summary
// outline's overall row over 50,000 rows, with and without branch outcomes and their columns.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/coverage/adjustment_list.h"
#include "engine/coverage/count_options.h"
#include "engine/coverage/kgv_file.h"
#include "engine/coverage/kgv_maker.h"
#include "engine/coverage/summary_build.h"
#include "engine/outline/qr_outline_actions.h"
#include "engine/outline/qr_outline_root.h"
#include "engine/outline/qr_outline_text.h"
#include "engine/settings/resource_table.h"
#include "engine/support/message_sink.h"
#include "engine/views/kg_outline_text.h"

namespace {

class SilentDisplay : public QR_OutlineDisplay {
 public:
  void insert_lines(std::uint32_t, std::uint32_t) override {}
  void delete_lines(std::uint32_t, std::uint32_t) override {}
  void set_line(std::uint32_t, std::uint32_t, const char* text, QR_OutlineObject*) override {
    benchmark::DoNotOptimize(text);
  }
};

constexpr int kFilesPerDirectory = 100;

struct BigOutline {
  QR_OutlineRoot root{new SilentDisplay};
  std::vector<QR_OutlineText*> dirs;

  explicit BigOutline(std::int64_t rows) {
    const std::int64_t directories = rows / kFilesPerDirectory;
    for (std::int64_t d = 0; d < directories; ++d) {
      auto* dir = new QR_OutlineText(("src/module" + std::to_string(d)).c_str());
      dir->make_expandable();
      for (int f = 0; f < kFilesPerDirectory; ++f) {
        auto* file = new QR_OutlineText(("file" + std::to_string(f) + ".c").c_str());
        file->make_selectable();
        dir->add_child(file);
      }
      root.add_child(dir);
      dirs.push_back(dir);
    }
  }
};

void BM_ExpandAll(benchmark::State& state) {
  BigOutline o(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    o.root.collapse_all();
    state.ResumeTiming();
    o.root.expand_all();
  }
  state.SetComplexityN(state.range(0));
}

void BM_CollapseAll(benchmark::State& state) {
  BigOutline o(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    o.root.expand_all();
    state.ResumeTiming();
    o.root.collapse_all();
  }
  state.SetComplexityN(state.range(0));
}

void BM_NextThroughEveryRow(benchmark::State& state) {
  BigOutline o(state.range(0));
  o.root.expand_all();
  const std::uint32_t lines = o.root.total_lines();
  for (auto _ : state) {
    o.root.select_exclusively(o.dirs.front());
    for (std::uint32_t i = 1; i < lines; ++i) o.root.perform_action(QR_OutlineNext, nullptr);
  }
  if (o.root.selected(0) != o.dirs.back()->child_row(kFilesPerDirectory - 1)) state.SkipWithError("did not reach the end");
  state.SetComplexityN(state.range(0));
}

void BM_ExpandLastDirectory(benchmark::State& state) {
  BigOutline o(state.range(0));
  QR_OutlineText* last = o.dirs.back();
  for (auto _ : state) {
    state.PauseTiming();
    last->collapse();
    state.ResumeTiming();
    last->expand();
  }
  state.SetComplexityN(state.range(0));
}

// A program of 50 directories of 100 files of 9 functions: 1 + 50 + 5,000 + 45,000 = 50,051
// rows. Each function has three lines of a block and two branch outcomes (about half of them
// taken); `branches` says whether the records mark them as such.
std::string programText(bool branches) {
  std::string text;
  text.reserve(std::size_t(12) << 20);
  unsigned seed = 7;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  for (int d = 0; d < 50; ++d) {
    for (int f = 0; f < 100; ++f) {
      text += "record src/module" + std::to_string(d) + "/file" + std::to_string(f) + ".c" +
              (branches ? " branches=1\n" : "\n");
      for (int fn = 0; fn < 9; ++fn) {
        const int line = 10 + fn * 10;
        text += "function f" + std::to_string(d) + "_" + std::to_string(f) + "_" + std::to_string(fn) +
                " line=" + std::to_string(line) + " calls=" + std::to_string(next() % 3) + "\n";
        for (int l = 1; l <= 3; ++l)
          for (int b = 0; b < 3; ++b)
            text += "block " + std::to_string(line + l) + " hits=" + std::to_string(next() % 2) + "\n";
      }
    }
  }
  return text;
}

// The file's bytes, made once per kind.
const std::string& programImage(bool branches) {
  static std::string images[2];
  std::string& image = images[branches];
  if (image.empty()) {
    std::string error;
    if (!makeKgvImage(programText(branches), image, error)) std::abort();
  }
  return image;
}

std::unique_ptr<KgvData> readProgram(bool branches) {
  char path[] = "/tmp/kg_outline_bench.XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) std::abort();
  const std::string& image = programImage(branches);
  if (write(fd, image.data(), image.size()) != static_cast<ssize_t>(image.size())) std::abort();
  close(fd);
  std::unique_ptr<KgvData> data;
  if (readKgvFile(path, data) != allOK) std::abort();
  unlink(path);
  return data;
}

// "Expand all" on the overall row of a freshly shown summary: every row made and its line
// built from the shown columns. Argument 0: data without branch outcomes and the columns of
// before (no branch column); 1: data with outcomes, default columns (branches taken%);
// 2: data with outcomes and all five branch columns.
void BM_ExpandAllSummary(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  KG_Settings& s = buildSettings(ResourceSource{});
  s.showBranchesPercentTaken.value = kind != 0;
  for (KG_BoolResource* r : {&s.showBranchesUntaken, &s.showBranchesPercentUntaken, &s.showBranchesTaken,
                             &s.showBranchesTotal})
    r->value = kind == 2;
  MessageList messages;
  KG_OutlineRoot root(new SilentDisplay);
  std::uint32_t lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (KG_SummaryOverall* old = root.overall()) {
      root.remove_child(old);
      delete old;
    }
    std::unique_ptr<KgvData> data = readProgram(kind != 0);
    std::unique_ptr<SumRoot> summary;
    if (buildSummary(*data, 11, hitsMax, AdjustmentList(), messages, summary, false) != allOK) std::abort();
    auto* overall = new KG_SummaryOverall(std::move(data), std::move(summary));
    root.add_child(overall);
    state.ResumeTiming();
    overall->expand_all();
    lines = root.total_lines();
  }
  if (lines != 50051) state.SkipWithError("not every row was made");
  state.counters["rows"] = lines;
  state.SetLabel("target: under 200 ms");
  buildSettings(ResourceSource{});
}

}  // namespace

BENCHMARK(BM_ExpandAllSummary)->ArgName("branches")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandAll)->Arg(10000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_CollapseAll)->Arg(10000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_NextThroughEveryRow)->Arg(10000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ExpandLastDirectory)->Arg(10000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
