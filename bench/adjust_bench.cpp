// Speed of the adjustment paths a user waits for: scanning a large source for markers,
// reading a large adjustments file, and shifting a large Shift-JIS file into EUC.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/adjust/adjustments_file.h"
#include "engine/sources/code_set.h"
#include "engine/adjust/marker_scanner.h"

namespace {

// Builds `count` lines: when i % 50 == 0 the line carries a one-line deadcode marker, and when i %
// 500 is 1 or 40 it opens or closes a tested block. Neither 1 nor 40 is a multiple of 50, so no
// block line is hidden by a deadcode line. With 10000 lines that gives 200 one-line markers and 20
// block pairs.
std::vector<std::string> sourceLines(int count) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    if (i % 50 == 0) {
      lines.push_back("  if (unlikely(p == nullptr)) abort(); /* kestrel: deadcode */");
    } else if (i % 500 == 1) {
      lines.push_back("  /* kestrel: begin tested */");
    } else if (i % 500 == 40) {
      lines.push_back("  /* kestrel: end */");
    } else {
      lines.push_back("  total += compute(values[" + std::to_string(i) + "], scale); // step");
    }
  }
  return lines;
}

void BM_ScanSourceLines(benchmark::State& state) {
  std::vector<std::string> lines = sourceLines(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The warnings and the set are declared inside the loop, so no round sees an earlier round's
    // output.
    std::vector<std::string> warnings;
    CvgAdjustSetPtr set;
    scanLines(lines, warnings, set);
    benchmark::DoNotOptimize(set);
  }
  // One item is one source line, so the rate reads as lines per second.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScanSourceLines)->Arg(10000)->Arg(200000);

void BM_ReadAdjustmentsFile(benchmark::State& state) {
  // The text must begin with the banner or the parser rejects it; the "######" line is a comment
  // that the reader skips.
  std::string text = "Kestrelgauge Adjustments File 1.0\n######\n";
  for (int f = 0; f < state.range(0); ++f) {
    std::string name = "/no/such/project/src/file" + std::to_string(f) + ".c";
    text += name + "\t1765000000\tdeadcode\tL\t";
    // There are 57 single lines per file, from 1 up to 393 in steps of 7.
    for (int l = 1; l < 400; l += 7) text += " " + std::to_string(l);
    // The second record for the same file uses style B, which the reader turns into a different
    // kind by multiplying it by 16.
    text += "\n" + name + "\t1765000000\ttested\tB\t 500-900 1000-1200\n";
  }
  for (auto _ : state) {
    AdjustmentList list;
    std::vector<std::string> warnings;
    parseAdjustments(text, "bench.adjust", list, warnings);
    benchmark::DoNotOptimize(list);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadAdjustmentsFile)->Arg(100)->Arg(2000)->Arg(80000)->Unit(benchmark::kMillisecond);

void BM_ShiftJisToEuc(benchmark::State& state) {
  std::string sjis;
  while (sjis.size() < 1 << 20) sjis += "int x; // \x93\xfa\x96\x7b\x8c\xea\xb1\n";
  // The output string is kept across rounds, so its storage can be reused.
  std::string euc;
  for (auto _ : state) {
    benchmark::DoNotOptimize(shiftJisToEuc(sjis, euc));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sjis.size()));
}
BENCHMARK(BM_ShiftJisToEuc);

}  // namespace

BENCHMARK_MAIN();
