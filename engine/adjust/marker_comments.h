// Writing and removing adjustment marker comments in source text, line by line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/coverage/cvg_adjust_set.h"
#include "engine/sources/text_lines.h"

// The comment the viewer writes for a kind: adjustmentCommentFormat filled with
// "kestrel: deadcode", "kestrel: tested" or "kestrel: inspected".
std::string adjustmentCommentText(CvgAdjust kind);

// Removes the viewer's marker comments from the lines (when deleteGUIAdjustments) and
// disables hand-written one-line markers (when invalidateUserAdjustments).
void clearMarkers(TextLines& text, std::size_t first, std::size_t last);

// Appends the comment for the kind to every line of the range.
void addMarker(TextLines& text, CvgAdjust kind, std::size_t first, std::size_t last);

// The user sets one line's adjustment (kind 0 = none): the comments of the line are
// cleared, the new one added, and the set's one-line kinds for the line follow.
void editAdjustmentLine(TextLines& text, std::size_t line, CvgAdjust kind, CvgAdjustSet& set);
