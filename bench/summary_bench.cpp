// The summary of a generated data set: building it (counting, listing and sorting each
// file's functions) and sorting all functions again in an order by count and by name.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "engine/coverage/kgv_file.h"
#include "engine/coverage/count_options.h"
#include "engine/coverage/summary_build.h"
#include "engine/coverage/summary_sort.h"
#include "engine/support/message_sink.h"
#include "engine/coverage/kgv_maker.h"

namespace {

// 5000 records of 50 functions of 20 blocks, as the export benchmark's files have them.
KgvData& data() {
  static std::unique_ptr<KgvData> d = [] {
    char path[] = "/tmp/kg_summary_bench.XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) std::abort();
    close(fd);
    std::string error;
    if (!makeKgvFile("generate records=5000 functions=50 blocks=20 seed=3\n", path, error)) std::abort();
    std::unique_ptr<KgvData> read;
    if (readKgvFile(path, read) != allOK) std::abort();
    unlink(path);
    return read;
  }();
  return *d;
}

void BM_BuildSummary(benchmark::State& state) {
  setSummaryThreadThreshold(std::size_t(1) << 40);  // one thread: the work itself
  MessageList messages;
  for (auto _ : state) {
    std::unique_ptr<SumRoot> root;
    if (buildSummary(data(), 11, hitsMax, AdjustmentList(), messages, root, false) != allOK) std::abort();
    benchmark::DoNotOptimize(root.get());
  }
  state.SetItemsProcessed(state.iterations() * 5000 * 50);
}
BENCHMARK(BM_BuildSummary)->Unit(benchmark::kMillisecond);

// Argument: the sort order (11: adjusted unused lines, 1: names, 12: a ratio).
void BM_SortFunctions(benchmark::State& state) {
  setSummaryThreadThreshold(std::size_t(1) << 40);
  MessageList messages;
  std::unique_ptr<SumRoot> root;
  if (buildSummary(data(), 2, hitsMax, AdjustmentList(), messages, root, false) != allOK) std::abort();
  const auto order = static_cast<std::uint32_t>(state.range(0));
  for (auto _ : state) {
    sortSummary(*root, order, true);
    state.PauseTiming();
    sortSummary(*root, 2, true);  // back to map order, so that every round sorts the same
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 5000 * 50);
}
BENCHMARK(BM_SortFunctions)->Arg(11)->Arg(1)->Arg(12)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
