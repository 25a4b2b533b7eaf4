/*
 * Walks the adjustment list's marked files in the summary's order, checks each marked range
 * against the file's line states and gathers the misfits as warning lines, one DubiousFile per
 * file that has any. One-line mark kinds go through checkLineMarks, which merges neighbouring
 * lines with the same misfit into one warning; other kinds are begin/end ranges that checkRange
 * judges as a whole. Line states are read through one LazyLineStates, only for files with a
 * non-empty set that pass the filter. dubiousAdjustmentsText then renders the result.
 */
#include "engine/reports/dubious_adjustments.h"

#include <algorithm>
#include <new>
#include <utility>

#include "engine/coverage/adjustment_list.h"
#include "engine/coverage/lazy_line_states.h"
#include "engine/coverage/line_state.h"
#include "engine/reports/report_build.h"
#include "engine/reports/report_changes.h"

namespace {

// none means an unused code line, where the mark fits; the others name why it does not.
enum class Misfit { none, used, noCode, pastEnd };

// Lines count from 1, so line N reads states[N-1]; a line above states.size() is classed past the
// end before any read.
Misfit misfitOf(const LineStates& states, std::uint32_t line) {
  if (line > states.size()) return Misfit::pastEnd;
  const LineState& s = states[line - 1];
  if (!lineHasCode(s.flags)) return Misfit::noCode;
  return s.count > 0 ? Misfit::used : Misfit::none;
}

std::string lineWord(std::uint32_t first, std::uint32_t last) {
  return first == last ? "line " + std::to_string(first)
                       : "lines " + std::to_string(first) + "-" + std::to_string(last);
}

using Found = std::vector<std::pair<std::uint32_t, std::string>>;

// One-line marks: runs of neighbouring lines with the same misfit make one warning, since
// a region marked in the window carries a mark on each of its lines.
void checkLineMarks(const LineStates& states, CvgAdjust kind, std::uint32_t first, std::uint32_t last,
                    Found& found) {
  const std::string marker = std::string("'kestrel: ") + cvgAdjustName(kind) + "'";
  std::uint32_t line = first;
  while (line <= last) {
    const Misfit m = misfitOf(states, line);
    std::uint32_t end = line;
    while (end < last && misfitOf(states, end + 1) == m) ++end;
    const bool many = end > line;
    std::string why;
    switch (m) {
      case Misfit::used: why = many ? " is on lines that ran" : " is on a line that ran"; break;
      case Misfit::noCode: why = many ? " is on lines without code" : " is on a line without code"; break;
      // Every line after a past-end line is past the end too, so the run reaches `last` and one
      // warning covers it.
      case Misfit::pastEnd:
        why = " lies past line " + std::to_string(states.size()) + ", the last line of the data";
        break;
      case Misfit::none: break;
    }
    if (m != Misfit::none) found.emplace_back(line, "Warning: " + lineWord(line, end) + ": " + marker + why);
    // Stopping here instead of testing line <= last again keeps line + 1 from wrapping when last
    // is the largest value.
    if (end == last) break;
    line = end + 1;
  }
}

// A range can earn two warnings: one for reaching past the data and one for holding used lines or
// no code. A range starting past the end gets only the first.
void checkRange(const LineStates& states, CvgAdjust kind, std::uint32_t first, std::uint32_t last, Found& found) {
  const std::string head = "Warning: line " + std::to_string(first) + ": the 'kestrel: begin " +
                           cvgAdjustName(kind) + "' range to line " + std::to_string(last);
  const std::uint32_t n = static_cast<std::uint32_t>(states.size());
  if (last > n) {
    found.emplace_back(first, head + " reaches past line " + std::to_string(n) + ", the last line of the data");
  }
  LineRuns used;
  bool code = false;
  // The walk is clamped to the data's last line and visits code lines only, so `code` tells
  // whether the range holds any.
  if (first <= n) states.forEachCodeLine(first, std::min(last, n), [&](std::uint32_t l, const LineState& s) {
    code = true;
    if (s.count == 0) return;
    if (!used.empty() && used.back().second + 1 == l) {
      used.back().second = l;
    } else {
      used.emplace_back(l, l);
    }
  });
  if (!used.empty()) {
    found.emplace_back(first, head + " holds lines that ran: " + lineRunsText(used));
  } else if (!code && first <= n) {
    found.emplace_back(first, head + " holds no code");
  }
}

}  // namespace

// `out` is cleared first. An empty adjustment list returns at once, before any line states are
// built.
ErrorCode findDubiousAdjustments(const SumRoot& root, const std::function<bool(const std::string&)>& keep,
                                 MessageSink& messages, std::vector<DubiousFile>& out) {
  try {
    out.clear();
    AdjustmentList& list = adjustmentList();
    if (list.empty()) return allOK;
    LazyLineStates states(list, root.hitsPolicy, messages, false);
    for (const SumDir* d : root.dirOrder) {
      for (const SumFile* f : d->fileOrder) {
        const CvgAdjustSet* set = list.findSet(d->name, f->name);
        if (!set || set->empty()) continue;
        const std::string path = reportPathOf(*d, *f);
        // The filter runs before the states are read, so a skipped file costs no reading.
        if (keep && !keep(path)) continue;
        const LineStates& ls = states.of(*f);
        Found found;
        set->iterateRanges([&](CvgAdjust kind, std::uint32_t first, std::uint32_t last) {
          if (kind & adjLineMask) {
            checkLineMarks(ls, kind, first, last, found);
          } else {
            checkRange(ls, kind, first, last, found);
          }
          return true;
        });
        if (found.empty()) continue;
        // Stable, so warnings on the same line keep the order they were found in.
        std::stable_sort(found.begin(), found.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        DubiousFile file{path, {}};
        for (auto& w : found) file.warnings.push_back(std::move(w.second));
        out.push_back(std::move(file));
      }
    }
    return allOK;
  } catch (const std::bad_alloc&) {
    return outOfMemory;
  }
}

// An empty list gives an empty string.
std::string dubiousAdjustmentsText(const std::vector<DubiousFile>& files) {
  std::string text;
  for (const DubiousFile& f : files) {
    text += " *** " + f.path + ":\n";
    for (const std::string& w : f.warnings) text += w + "\n";
  }
  return text;
}
