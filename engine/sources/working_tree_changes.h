// The changed lines of a compared revision under the names the coverage data give their
// sources: what the viewer counts and shows for "-diff=REV" and "Compare with revision...".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/coverage/changed_lines.h"
#include "engine/sources/source_changes.h"
#include "engine/support/errors.h"

// The lines of `changes` (absolute, normalised paths) under the data's names `dataPaths`:
// a data name matches a changed file by its absolute, normalised form or by the file it
// resolves to (a source named through a symbolic link). Files of no data name are left out.
ChangedLines changedLinesOfData(const SourceChanges& changes, const std::vector<std::string>& dataPaths);

// What findChangedLines found, for a caller that asks on another thread.
struct FoundChanges {
  ErrorCode code = allOK;
  std::shared_ptr<const ChangedLines> lines;
  double ms = 0;  // how long finding them took
};

// Asks git for the working tree's changes against `revision` in the repositories holding the
// data's sources and takes them under the data's names; `out` labelled with the revision.
// The codes of gitChanges; on failure `out` is left as it was.
ErrorCode findChangedLines(const std::string& revision, const std::vector<std::string>& dataPaths,
                           std::shared_ptr<const ChangedLines>& out);
