// Names, parsing and precedence of the adjustment kinds.
#include "engine/coverage/cvg_adjust.h"

const char* cvgAdjustName(CvgAdjust kind) {
  switch (kind) {
    case adjLineDead:
    case adjRangeDead:
      return "deadcode";
    case adjLineTested:
    case adjRangeTested:
      return "tested";
    case adjLineInspected:
    case adjRangeInspected:
      return "inspected";
    default:
      return "<invalid CvgAdjust>";
  }
}

bool parseCvgAdjustName(std::string_view text, CvgAdjust& kind) {
  if (text == "deadcode") {
    // Only one-line kinds come out of parsing; the range kinds share these names.
    kind = adjLineDead;
  } else if (text == "tested") {
    kind = adjLineTested;
  } else if (text == "inspected") {
    kind = adjLineInspected;
  } else {
    return false;
  }
  return true;
}

CvgAdjust dominantAdjust(std::uint32_t flags) {
  // kAdjustOrder ranks line kinds before range kinds, and dead before inspected before tested.
  // Flags 0x230 (0x200|0x20|0x10) give 0x10.
  for (CvgAdjust k : kAdjustOrder) {
    if (flags & k) return k;
  }
  return 0;
}

const char* adjustCode(std::uint32_t flags) {
  CvgAdjust k = dominantAdjust(flags);
  // The masks are tested against the single dominant kind, so exactly one code results.
  if (k & adjDeadMask) return "DEAD";
  if (k & adjTestedMask) return "TEST";
  if (k & adjInspectedMask) return "INSP";
  return "";
}

char adjustStyleLetter(CvgAdjust kind) {
  // kind & (kind - 1) is zero only for a single bit. Mixed values such as 0x30 or 0x110 give '?'.
  if (kind & adjLineMask) return (kind & (kind - 1)) == 0 ? 'L' : '?';
  if (kind & (adjAnyMask & ~adjLineMask)) return (kind & (kind - 1)) == 0 ? 'B' : '?';
  return '?';
}
