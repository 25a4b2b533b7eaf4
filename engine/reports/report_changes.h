// The lines a change added or edited, counted against a file's coverage: which of those with
// code ran, which never ran but are marked, which are gaps.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/coverage/line_states.h"

struct ChangedFigures {
  std::uint32_t lines = 0;    // changed lines with code
  std::uint32_t covered = 0;  // of them, lines that ran
  std::uint32_t dead = 0;     // never ran, marked dead code
  std::uint32_t marked = 0;   // never ran, marked tested or inspected
  // Adjusted, as the adjusted line figures: dead code leaves the count, tested and inspected
  // lines count as covered.
  std::uint32_t total(bool adjusted) const { return adjusted ? lines - dead : lines; }
  std::uint32_t coveredLines(bool adjusted) const { return adjusted ? covered + marked : covered; }
  std::uint32_t uncovered(bool adjusted) const { return total(adjusted) - coveredLines(adjusted); }
  std::uint32_t justified() const { return dead + marked; }
  ChangedFigures& operator+=(const ChangedFigures& o) {
    lines += o.lines;
    covered += o.covered;
    dead += o.dead;
    marked += o.marked;
    return *this;
  }
};

// Line runs, first and last line of each.
using LineRuns = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Counts the changed lines (ascending) of a file. `uncovered` receives the changed code lines
// not covered in the chosen count, in runs that go over lines without code between them.
void countChangedLines(const LineStates& states, const std::vector<std::uint32_t>& changed, bool adjusted,
                       ChangedFigures& figures, LineRuns& uncovered);

// What the marked lines among the changed ones did to the figures: "" when there are none,
// else "; 2 of the lines not covered are marked dead code, tested or inspected" (actual)
// or "; 2 marked lines counted as the adjusted figures count them".
std::string justifiedNote(const ChangedFigures& c, bool adjusted);

// "12-14, 30"
std::string lineRunsText(const LineRuns& runs);
