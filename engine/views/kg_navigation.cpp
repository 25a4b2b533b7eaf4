// Unused lines and their runs, the find pattern, and the targets of the moving keys.
#include "engine/views/kg_navigation.h"

#include <algorithm>
#include <string>

#include "engine/coverage/cvg_adjust.h"
#include "engine/views/kg_detail_model.h"

// Unused means the line has code, its count is zero and none of the adjustment bits in adjAnyMask
// are set. A zero-hit line marked dead or otherwise adjusted is therefore not unused.
bool kgUnusedLine(const LineState& s) {
  return (s.flags & LineHasCode) && s.count == 0 && (s.flags & adjAnyMask) == 0;
}

// Codeless lines (no code, no function start or end) and zero-hit lines carrying a dead-code bit
// return the same answer: they extend a run unless stopAfterCodeless is set. The mask test comes
// before the unused test, so a function boundary ends a run even when that line is itself unused.
bool kgRunContinues(const LineState& s, std::uint32_t mask, bool stopAfterCodeless) {
  if ((s.flags & (LineHasCode | LineFuncStart | LineFuncEnd)) == 0) return !stopAfterCodeless;
  if ((s.flags & LineHasCode) && s.count == 0 && (s.flags & adjDeadMask)) return !stopAfterCodeless;
  if (s.flags & mask) return false;
  return kgUnusedLine(s);
}

std::uint32_t kgNextUnused(const std::vector<LineState>& states, std::uint32_t reference, std::uint32_t textLines,
                           bool stopAfterCodeless) {
  const auto n = static_cast<std::uint32_t>(states.size());
  // The search never goes past the shorter of the state table and the text actually shown.
  const std::uint32_t limit = std::min(n, textLines);
  auto at = [&](std::uint32_t line) -> const LineState& { return states[line - 1]; };
  std::uint32_t start = 1;
  if (reference != 0) {
    if (reference > limit) return 0;
    start = reference;
    if (kgUnusedLine(at(reference))) {
      // Past the run the reference line belongs to.
      start = reference + 1;
      while (start <= limit && kgRunContinues(at(start), LineFuncStart, stopAfterCodeless)) ++start;
      if (start > limit) return 0;
    }
  }
  // A function-start line that ended the run is scanned first, so it is returned when it is itself
  // unused.
  for (std::uint32_t l = start; l <= limit; ++l)
    if (kgUnusedLine(at(l))) return l;
  return 0;
}

std::uint32_t kgPreviousUnused(const std::vector<LineState>& states, std::uint32_t reference,
                               bool stopAfterCodeless) {
  const auto n = static_cast<std::uint32_t>(states.size());
  auto at = [&](std::uint32_t line) -> const LineState& { return states[line - 1]; };
  std::uint32_t start;
  // A reference below the last line starts the scan at the last line. An empty table then gives
  // start 0, and the loop does not run.
  if (reference > n) {
    start = n;
  } else {
    if (reference == 0) return 0;
    start = reference;
    if (kgUnusedLine(at(reference))) {
      // Above the run the reference line belongs to.
      for (;;) {
        if (start == 1) return 0;
        if (!kgRunContinues(at(start - 1), LineFuncEnd, stopAfterCodeless)) break;
        --start;
      }
      --start;
    }
  }
  for (std::uint32_t l = start; l >= 1; --l)
    if (kgUnusedLine(at(l))) return l;
  return 0;
}

namespace {

// Entries whose line lies outside the state table count as not partly taken, so a stale branch
// list cannot index past the states.
bool partlyTakenAt(const LineBranches& b, const std::vector<LineState>& states) {
  return b.line >= 1 && b.line <= states.size() && kgPartlyTaken(b, states[b.line - 1]);
}

// lower_bound needs `branches` sorted by line and gives the first entry at or after `line`.
auto firstFrom(const std::vector<LineBranches>& branches, std::uint32_t line) {
  return std::lower_bound(branches.begin(), branches.end(), line,
                          [](const LineBranches& b, std::uint32_t l) { return b.line < l; });
}

}  // namespace

std::uint32_t kgNextPartlyTaken(const std::vector<LineBranches>& branches, const std::vector<LineState>& states,
                                std::uint32_t reference, std::uint32_t textLines) {
  // Only the lines with outcomes are looked at, however long the file.
  for (auto it = firstFrom(branches, reference + 1); it != branches.end() && it->line <= textLines; ++it)
    if (partlyTakenAt(*it, states)) return it->line;
  return 0;
}

std::uint32_t kgPreviousPartlyTaken(const std::vector<LineBranches>& branches, const std::vector<LineState>& states,
                                    std::uint32_t reference, std::uint32_t textLines) {
  // lower_bound at the reference followed by a step back visits only entries strictly before the
  // reference, in descending order.
  for (auto it = firstFrom(branches, reference); it != branches.begin();) {
    --it;
    // The textLines test is a skip, not a stop, because entries above the shown text can appear
    // before shown ones when walking down.
    if (it->line <= textLines && partlyTakenAt(*it, states)) return it->line;
  }
  return 0;
}

bool kgUnusedChangedLine(const LineState& s, bool adjusted) {
  if (!(s.flags & LineChanged) || !(s.flags & LineHasCode) || s.count != 0) return false;
  // Outside the adjusted view, adjustment bits are ignored: a zero-hit changed code line always
  // counts.
  return !adjusted || (s.flags & adjAnyMask) == 0;
}

namespace {

bool unusedChangedAt(std::uint32_t line, const std::vector<LineState>& states, bool adjusted) {
  return line >= 1 && line <= states.size() && kgUnusedChangedLine(states[line - 1], adjusted);
}

}  // namespace

std::uint32_t kgNextUnusedChanged(const std::vector<std::uint32_t>& changed, const std::vector<LineState>& states,
                                  std::uint32_t reference, std::uint32_t textLines, bool adjusted) {
  // Only the changed lines are looked at, however long the file.
  for (auto it = std::upper_bound(changed.begin(), changed.end(), reference);
       it != changed.end() && *it <= textLines; ++it)
    if (unusedChangedAt(*it, states, adjusted)) return *it;
  return 0;
}

std::uint32_t kgPreviousUnusedChanged(const std::vector<std::uint32_t>& changed,
                                      const std::vector<LineState>& states, std::uint32_t reference,
                                      std::uint32_t textLines, bool adjusted) {
  // lower_bound followed by a pre-decrement visits only changed lines strictly before the
  // reference.
  for (auto it = std::lower_bound(changed.begin(), changed.end(), reference); it != changed.begin();) {
    --it;
    if (*it <= textLines && unusedChangedAt(*it, states, adjusted)) return *it;
  }
  return 0;
}

bool kgFindMatches(std::string_view text, std::string_view line) {
  // "*text*" without its blanks and tabs, up to a ";".
  std::string p = "*";
  // Example: text "a b;c" gives the pattern "*ab*".
  for (char c : text) {
    if (c == ';') break;
    if (c != ' ' && c != '\t') p.push_back(c);
  }
  p.push_back('*');
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  // star remembers the last '*' seen in the pattern and mark the line position it was tried from.
  // On a mismatch the match retries one character further along the line. Example: pattern "*ab*"
  // against "xa  b": 'x' fails, so the match retries at 'a'. The two blanks are skipped because
  // 'b' is not a blank, then 'b' matches, and the trailing '*' completes the match.
  std::size_t i = 0, j = 0, star = std::string::npos, mark = 0;
  while (i < line.size()) {
    // '?' is tested before the blank rule, so it can match a blank in the line.
    if (j < p.size() && p[j] != '*' && (p[j] == '?' || p[j] == line[i])) {
      ++i;
      ++j;
    } else if (j < p.size() && p[j] == '*') {
      star = j++;
      mark = i;
    } else if (blank(line[i])) {
      ++i;  // a blank the text does not ask for here
    } else if (star != std::string::npos) {
      j = star + 1;
      i = ++mark;
    } else {
      return false;
    }
  }
  while (j < p.size() && p[j] == '*') ++j;
  // The match succeeds only when the whole pattern is used up after its trailing stars. An empty
  // text gives "**", which matches every line, including an empty one.
  return j == p.size();
}

std::uint32_t kgPageUpTarget(const KG_View& v) {
  // Example: first 50 and visible 20 give 30; first 15 gives 1.
  return v.first > v.visible ? std::max<std::uint32_t>(v.first - v.visible, 1) : 1;
}

// Example: first 50 and visible 20 give 71.
std::uint32_t kgPageDownTarget(const KG_View& v) { return v.first + v.visible + 1; }

// References 0 and 1 are returned unchanged; any larger reference moves up one line.
std::uint32_t kgLineUpTarget(std::uint32_t below) { return below < 2 ? below : below - 1; }

std::uint32_t kgLineDownTarget(std::uint32_t above) { return above + 1; }
