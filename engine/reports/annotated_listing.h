// The annotated-source listing: each line of the annotated source window written with its
// count column text (and, for a file with branch outcomes, its branch text) in front, through
// the source file's own writer.
#pragma once

#include <string>
#include <vector>

#include "engine/sources/source_prompter.h"
#include "engine/sources/src_file.h"
#include "engine/support/errors.h"

// One line of the window: its count column text, its source text in display form, and its
// branch pane text ("taken/total", empty for a line without outcomes).
struct AnnotatedLine {
  std::string countText;
  std::string text;
  std::string branchText;
};

// "%4s |\t" with the count text, then the source text; with branches "%4s %7s |\t" with the
// count and branch texts.
std::string annotatedListingLine(const AnnotatedLine& line, bool withBranches);

// Writes the lines through `src` (read and closed by the window) into a file the user
// names at the prompt (or into `path` when it is not empty). A cancelled prompt gives
// noFileName quietly; the first failed line ends the listing and its code is returned.
// The file is put in place only when every line was written.
ErrorCode writeAnnotatedListing(SrcFile& src, const std::vector<AnnotatedLine>& lines, bool withBranches,
                                const std::string& prompt, const std::string& path,
                                SourcePrompter& prompter);
