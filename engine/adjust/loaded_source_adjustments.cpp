// Loading a source file brings its stored adjustments up to date with its markers.
#include "engine/adjust/loaded_source_adjustments.h"

#include <cstdio>

#include "engine/adjust/marker_scanner.h"

LoadedSourceAdjustments applyLoadedSourceMarkers(const std::string& path, const TextLines& text,
                                                 AdjustmentList& list, std::uint32_t now) {
  LoadedSourceAdjustments result;
  CvgAdjustSetPtr set;
  MarkerScanner& scanner = markerScanner();
  scanner.beginScan(result.warnings, set);
  // Text lines are numbered from 1, matching the scanner's own count.
  for (std::size_t n = 1; n <= text.lineCount(); ++n) {
    scanner.scanLine(text.line(n), result.warnings, set);
  }
  scanner.endScan(result.warnings, set);
  result.totals = countAdjustLines(set.get());
  // A set that marks any line is stored. Otherwise an existing entry is dropped, and listChanged
  // becomes true only when there was one to drop.
  if (result.totals.dead || result.totals.tested || result.totals.inspected) {
    result.listChanged = list.storeSet(std::move(set), path, now);
  } else {
    int pos = list.position(path);
    if (pos >= 0) {
      list.removeEntry(pos);
      result.listChanged = true;
    }
  }
  return result;
}

std::string adjustTotalsText(const AdjustLineTotals& t) {
  // 96 bytes is enough: three 20-digit numbers plus about 30 characters of text and the terminator
  // come to 91.
  char buf[96];
  snprintf(buf, sizeof buf, "%lu deadcode, %lu tested, %lu inspected", t.dead, t.tested,
           t.inspected);
  return buf;
}
