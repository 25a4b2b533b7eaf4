/*
 * Counts a file's changed lines against its per-line coverage states and formats the result.
 * countChangedLines resets and fills the figures and the runs of uncovered lines, which
 * lineRunsText and justifiedNote then turn into text.
 */
#include "engine/reports/report_changes.h"

#include "engine/coverage/cvg_adjust.h"
#include "engine/coverage/line_state.h"

void countChangedLines(const LineStates& states, const std::vector<std::uint32_t>& changed, bool adjusted,
                       ChangedFigures& figures, LineRuns& uncovered) {
  figures = ChangedFigures();
  uncovered.clear();
  const std::uint32_t n = static_cast<std::uint32_t>(states.size());
  for (std::uint32_t line : changed) {
    // Line numbers are 1-based, so 0 and lines past the file's end are skipped.
    if (line == 0 || line > n) continue;
    const LineState& s = states[line - 1];
    if (!lineHasCode(s.flags)) continue;
    ++figures.lines;
    if (s.count > 0) {
      ++figures.covered;
      continue;
    }
    const CvgAdjust kind = dominantAdjust(s.flags);
    if (isDeadAdjustment(kind)) {
      ++figures.dead;
    } else if (kind != 0) {
      ++figures.marked;
    }
    // In the adjusted count a marked line is no gap, so it starts or extends no run.
    if (adjusted && kind != 0) continue;
    // A run goes on over lines without code, not over a line that ran or was left out.
    bool joins = !uncovered.empty();
    if (joins && uncovered.back().second + 1 < line)
      states.forEachCodeLine(uncovered.back().second + 1, line - 1, [&](std::uint32_t, const LineState&) {
        joins = false;
      });
    if (joins) {
      uncovered.back().second = line;
    } else {
      uncovered.emplace_back(line, line);
    }
  }
}

std::string lineRunsText(const LineRuns& runs) {
  std::string text;
  for (const auto& [first, last] : runs) {
    if (!text.empty()) text += ", ";
    text += std::to_string(first);
    // A one-line run shows as its number alone.
    if (last != first) text += "-" + std::to_string(last);
  }
  return text;
}

std::string justifiedNote(const ChangedFigures& c, bool adjusted) {
  const std::uint32_t n = c.justified();
  if (n == 0) return "";
  if (adjusted)
    return "; " + std::to_string(n) + (n == 1 ? " marked line" : " marked lines") +
           " counted as the adjusted figures count them";
  return "; " + std::to_string(n) + (n == 1 ? " of the lines not covered is" : " of the lines not covered are") +
         " marked dead code, tested or inspected";
}
