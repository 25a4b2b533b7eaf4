// The hand-over from start-up to the main window: what start-up gives it, and the call that
// runs the window until the user exits.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/sources/working_tree_changes.h"
#include "engine/coverage/kgv_data.h"
#include "engine/coverage/kgv_file_ref.h"
#include "engine/coverage/kgv_merge.h"
#include "engine/coverage/summary_types.h"
#include "gui/main_window/data_watcher.h"
#include "gui/main_window/script_runner.h"
#include "gui/main_window/source_windows.h"
#include "engine/support/errors.h"

// Everything the window needs from start-up; it owns the data from here on.
struct MainWindowInput {
  std::string installDir;
  std::string versionText;                // shown by Help > Product information
  std::vector<KgvFileRef> loadedFiles;    // one per distinct data file, in command-line order
  std::uint32_t mergeMode = kMergeNewestWins;
  std::optional<std::string> userPath;    // -userpath, when given
  std::unique_ptr<KgvData> data;
  std::unique_ptr<SumRoot> summary;       // refers into data
  ErrorCode loadStatus = allOK;           // 1, or 36 when data were set aside
  std::vector<std::string> ignored;       // source files whose older data were set aside
  std::vector<std::string> adjustmentProblems;
  std::string diffRevision;               // -diff=REV: the revision compared with, or empty
  std::future<FoundChanges> changes;      // git's answer to -diff=REV, taken before the data show
  KG_SourceWindows* sourceWindows = nullptr;  // the annotated source windows; not owned
  KG_DataWatcher* dataWatcher = nullptr;      // the watch over the data files; not owned
  KG_ScriptRunner* scripts = nullptr;         // the scripts menu and output windows; not owned
};

// The toolkit opens the display (unless start-up opened it already) with the settings'
// resource database, the window is built and shown with the data, the load notes and
// adjustment problems are shown, and the event loop runs until exit. Returns 1 on a normal
// exit; otherwise the code of what failed, with the console text of the failure in `failure`.
ErrorCode runMainWindow(MainWindowInput& input, std::string& failure);
