// Fuzzes the marker scanner and the marker-comment edits: any text scans without a crash,
// and once its markers are cleared no one-line marker is found in it any more.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/adjust/marker_comments.h"
#include "engine/adjust/marker_scanner.h"

// Seeds are written only when KG_FUZZ_CORPUS names a non-empty directory. Each seed goes to
// marker_seed_<i> in binary mode, so its bytes land exactly as written.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* dir = getenv("KG_FUZZ_CORPUS");
  if (!dir || !*dir) return 0;
  const std::vector<std::string> seeds = {
      "int a; // kestrel: deadcode\n/* kestrel: begin tested */\nx;\n/* kestrel: end */\n",
      "// kestrel:\tbegin\tinspected kestrel: begin deadcode\n\n// kestrel: end kestrel: end\n"
      "y; /* kestrel: tested */ /* kestrel: inspected */ kestrel:deadcode-x\n",
      "kestrel: begin deadcode\nkestrel: begin tested\nkestrel: begin inspected\nkestrel:",
  };
  for (size_t i = 0; i < seeds.size(); ++i) {
    std::ofstream(std::string(dir) + "/marker_seed_" + std::to_string(i), std::ios::binary)
        << seeds[i];
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  // Splits at each '\n' and drops the newline. A trailing newline adds no empty last line:
  // "a\nb\n" gives two lines, while "a\n\nb" gives three with an empty middle one.
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  std::vector<std::string> warnings;
  CvgAdjustSetPtr set;
  scanLines(lines, warnings, set);
  // countLines is only exercised when the first scan produced a set.
  if (set) set->countLines();

  VectorTextLines pane(lines);
  // Markers are cleared over every line, numbered from 1 to the line count, and then the text is
  // scanned again.
  clearMarkers(pane, 1, lines.size());
  CvgAdjustSetPtr after;
  scanLines(lines, warnings, after);
  // Line n is lines[n - 1]. Any adjLineMask bit left on a line means a one-line marker survived
  // the clearing. The loop does nothing when the rescan gave no set.
  for (std::uint32_t n = 1; after && n <= lines.size(); ++n) {
    if (after->lineKinds(n) & adjLineMask) {
      fprintf(stderr, "line %u still carries a one-line marker: %s\n", n, lines[n - 1].c_str());
      abort();
    }
  }
  return 0;
}
