// Moving about a source file by its coverage and its text: the unused lines and their runs,
// the find pattern, and where the paging and line keys go. No window here: the annotated source
// window asks these with its lines and its view.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/coverage/lazy_line_states.h"
#include "engine/coverage/line_state.h"

// An unused line: a code line with no hits and no adjustment at all.
bool kgUnusedLine(const LineState& s);

// Whether a run of unused lines goes on at this line, walking up (`mask` LineFuncEnd) or down
// (LineFuncStart): lines without code and unused dead code continue it unless runs stop after
// codeless regions; a line with the mask's flag ends it; any other line continues it exactly
// when it is unused.
bool kgRunContinues(const LineState& s, std::uint32_t mask, bool stopAfterCodeless);

// The next and previous unused line from the reference line (1-based; the window's "above"
// reference for next, "below" for previous); 0 when there is none, which the window says.
// `textLines` limits the downward search to lines that are shown.
std::uint32_t kgNextUnused(const std::vector<LineState>& states, std::uint32_t reference, std::uint32_t textLines,
                           bool stopAfterCodeless);
std::uint32_t kgPreviousUnused(const std::vector<LineState>& states, std::uint32_t reference,
                               bool stopAfterCodeless);

// The next partly taken line (kgPartlyTaken) strictly after the reference line ("above"), and
// the previous one strictly before the reference line ("below"); both only among the text
// lines shown. 0 when there is none. `branches` in line order, as lineBranches gives them.
std::uint32_t kgNextPartlyTaken(const std::vector<LineBranches>& branches, const std::vector<LineState>& states,
                                std::uint32_t reference, std::uint32_t textLines);
std::uint32_t kgPreviousPartlyTaken(const std::vector<LineBranches>& branches, const std::vector<LineState>& states,
                                    std::uint32_t reference, std::uint32_t textLines);

// An unused changed line: a line a compared change added or edited (LineChanged) with code
// and no hits, and in the adjusted view (`adjusted`) no adjustment either.
bool kgUnusedChangedLine(const LineState& s, bool adjusted);
// The next such line strictly after the reference line ("above") and the previous one strictly
// before the reference line ("below"), only among the text lines shown; 0 when there is none.
// `changed`: the change's lines of the file, ascending.
std::uint32_t kgNextUnusedChanged(const std::vector<std::uint32_t>& changed, const std::vector<LineState>& states,
                                  std::uint32_t reference, std::uint32_t textLines, bool adjusted);
std::uint32_t kgPreviousUnusedChanged(const std::vector<std::uint32_t>& changed,
                                      const std::vector<LineState>& states, std::uint32_t reference,
                                      std::uint32_t textLines, bool adjusted);

// Whether a line matches the find text: the text stands anywhere in the line ("*" any run of
// characters, "?" any one, every other character itself, case counting); blanks and tabs of the
// text are left out and those of the line skipped where the text does not ask for them; ";"
// ends the text.
bool kgFindMatches(std::string_view text, std::string_view line);

// Where the window's keys go, from the top line of the view (1-based) and its height.
struct KG_View {
  std::uint32_t first = 1;
  std::uint32_t visible = 1;
};
std::uint32_t kgPageUpTarget(const KG_View& v);
std::uint32_t kgPageDownTarget(const KG_View& v);
// From the reference lines "below" and "above".
std::uint32_t kgLineUpTarget(std::uint32_t below);
std::uint32_t kgLineDownTarget(std::uint32_t above);
