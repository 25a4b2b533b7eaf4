// What the watch over the loaded data files decides without a display: which files changed
// since they were loaded, how the dialog lists them, and the stamp of the trace lines.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/coverage/kgv_file_ref.h"

// Per resolved name, a version of a file that a reload failed on: the watch waits for the
// file's next change rather than failing on it again and again.
using FailedStamps = std::map<std::string, FileStamp>;

// The dialog's lines for the files that differ in any way from what their last load found
// (see FileStamp), except versions in `failed`: the modification time in the summary's date
// format, right-justified in 11 columns, " - ", the resolved name; "removed" in place of the
// time for a file that is gone.
std::vector<std::string> changedFileLines(const std::vector<KgvFileRef>& files, const FailedStamps& failed = {});

// After a failed reload: the present versions of the files that still differ from their load.
void rememberFailedStamps(const std::vector<KgvFileRef>& files, FailedStamps& failed);

// "Don't reload, but inform me": the present versions count as seen.
void resetLoadTimes(std::vector<KgvFileRef>& files, std::uint32_t now);

// The time since the first trace line, in tenths of a second: "M:SS.T", "H:MM:SS.T" from
// one hour, "D HH:MM:SS.T" from one day.
std::string idleTraceStamp(std::uint64_t tenths);
