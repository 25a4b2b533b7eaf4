// Adjustments that no longer fit the data: a mark on a line that ran, on a line without
// code or past the data's last line, and a range that holds used lines or no code at all.
// They are what the annotated source window paints as dubious, gathered over a whole data
// set so that a build can notice a justification gone stale.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/coverage/summary_types.h"
#include "engine/support/errors.h"
#include "engine/support/message_sink.h"

struct DubiousFile {
  std::string path;
  std::vector<std::string> warnings;  // "Warning: line N: ...", in line order
};

// Every summarised file that `keep` accepts (all when empty) and the process's adjustment
// list marks, in the summary's order; files without a dubious mark are left out.
ErrorCode findDubiousAdjustments(const SumRoot& root, const std::function<bool(const std::string&)>& keep,
                                 MessageSink& messages, std::vector<DubiousFile>& out);

// The listing in the form of the extraction's results: " *** PATH:" and the file's warnings.
std::string dubiousAdjustmentsText(const std::vector<DubiousFile>& files);
