// Adding counts, and the rule by which an unused line counts under its adjustment.
#include "engine/coverage/summary_types.h"

namespace {

// One unused line's part in the counts an adjustment changes.
struct UnusedLineShare {
  // Each field is the step one unused line adds to that count, 0 or 1.
  int adjLines = 0;
  int adjUnusedLines = 0;
  int deadLines = 0;
  int testedLines = 0;
  int inspectedLines = 0;
  int changedUnused = 0;     // of a changed line
  int changedJustified = 0;
};

// A dead line counts only as dead and is left out of the adjusted lines. A tested or inspected
// line is an adjusted line but not an adjusted unused one. Any other kind, including 0, counts as
// adjusted and adjusted unused; only these feed changedUnused, the three kinds feed
// changedJustified.
UnusedLineShare shareOf(CvgAdjust kind) {
  UnusedLineShare s;
  if (isDeadAdjustment(kind)) {
    s.deadLines = 1;
  } else if (isTestedAdjustment(kind)) {
    s.testedLines = 1;
    s.adjLines = 1;
  } else if (isInspectedAdjustment(kind)) {
    s.inspectedLines = 1;
    s.adjLines = 1;
  } else {
    s.adjLines = 1;
    s.adjUnusedLines = 1;
    s.changedUnused = 1;
    return s;
  }
  s.changedJustified = 1;
  return s;
}

// Steps down clamp at zero instead of wrapping. For example, v = 0 and d = -1 leave 0.
void step(std::uint32_t& v, int d) {
  if (d < 0 && v < static_cast<std::uint32_t>(-d)) {
    v = 0;
    return;
  }
  v = static_cast<std::uint32_t>(static_cast<long long>(v) + d);
}

bool isKind(CvgAdjust kind) {
  return isDeadAdjustment(kind) || isTestedAdjustment(kind) || isInspectedAdjustment(kind);
}

}  // namespace

// The changed-line figures are summed along with the rest.
SumCounts& SumCounts::operator+=(const SumCounts& o) {
  lines += o.lines;
  unusedLines += o.unusedLines;
  blocks += o.blocks;
  unusedBlocks += o.unusedBlocks;
  deadLines += o.deadLines;
  testedLines += o.testedLines;
  inspectedLines += o.inspectedLines;
  adjLines += o.adjLines;
  adjUnusedLines += o.adjUnusedLines;
  branches += o.branches;
  branchesTaken += o.branchesTaken;
  changedLines += o.changedLines;
  changedUnused += o.changedUnused;
  changedJustified += o.changedJustified;
  return *this;
}

// Only the adjusted figures move here. lines and unusedLines are left for the caller to count.
void countUnusedLine(SumCounts& c, CvgAdjust dominantKind) {
  const UnusedLineShare s = shareOf(dominantKind);
  c.adjLines += s.adjLines;
  c.adjUnusedLines += s.adjUnusedLines;
  c.deadLines += s.deadLines;
  c.testedLines += s.testedLines;
  c.inspectedLines += s.inspectedLines;
}

// Every changed line counts in changedLines. Only one with no hits adds to changedUnused or
// changedJustified, by its kind's share.
void countChangedLine(SumCounts& c, std::uint16_t hits, CvgAdjust dominantKind) {
  ++c.changedLines;
  if (hits != 0) return;
  const UnusedLineShare s = shareOf(dominantKind);
  c.changedUnused += s.changedUnused;
  c.changedJustified += s.changedJustified;
}

void moveUnusedLine(SumCounts& c, CvgAdjust from, CvgAdjust to, bool changed) {
  // A value that is none of the kinds changes nothing (0 is "no adjustment", a share of its own).
  if ((from != 0 && !isKind(from)) || (to != 0 && !isKind(to))) return;
  // The two shares' differences move one line across. For example, going from 0 to dead gives
  // adjLines -1, adjUnusedLines -1 and deadLines +1, plus changedUnused -1 and changedJustified +1
  // when changed.
  const UnusedLineShare a = shareOf(from);
  const UnusedLineShare b = shareOf(to);
  step(c.adjLines, b.adjLines - a.adjLines);
  step(c.adjUnusedLines, b.adjUnusedLines - a.adjUnusedLines);
  step(c.deadLines, b.deadLines - a.deadLines);
  step(c.testedLines, b.testedLines - a.testedLines);
  step(c.inspectedLines, b.inspectedLines - a.inspectedLines);
  if (changed) {
    step(c.changedUnused, b.changedUnused - a.changedUnused);
    step(c.changedJustified, b.changedJustified - a.changedJustified);
  }
}
