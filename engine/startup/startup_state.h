// What start-up finds out and hands on: the mode, the installation, the options and files,
// and what loading and summarising made of them.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "engine/coverage/kgv_data.h"
#include "engine/coverage/kgv_file_ref.h"
#include "engine/coverage/summary_types.h"
#include "engine/sources/working_tree_changes.h"
#include "engine/startup/viewer_options.h"
#include "engine/support/errors.h"

enum class RunMode { view, exportReport, merge, extract };

// Set once by start-up; the program keeps it until it exits (the window reloads the files).
struct StartupState {
  RunMode mode = RunMode::view;
  std::string mergeTarget;  // -merge=FILE
  std::string programName = "kestrel -view";
  std::string installDir = "(unknown)";
  std::string scriptsDir = "(unknown)";
  int language = 0;  // 0 English, 1 Japanese
  bool lockingEnabled = true;
  std::uint32_t mergeMode = 1;
  std::vector<ViewerOption> options;
  std::vector<std::string> fileArgs;    // FILE arguments in command-line order
  std::vector<KgvFileRef> loadedFiles;  // one per distinct data file, in command-line order
  bool isJava = false;
  // Whether each file's functions are put in the sort order; a report that lists them in line
  // order spares the sort.
  bool functionsSorted = true;
};

// What the loading and summary steps hand to the mode that follows.
struct StartupSummary {
  std::unique_ptr<KgvData> data;
  std::vector<std::string> ignored;  // source files whose older data were set aside
  ErrorCode loadStatus = allOK;      // 1, or 36 when data were set aside
  std::uint32_t sortOrder = 0;
  std::uint32_t hitsPolicy = 1;
  std::vector<std::string> adjustmentProblems;
  std::unique_ptr<SumRoot> summary;  // refers into data
  // -diff=REV: the revision asked for (kept for reloads and the window's dialog, even when
  // git could not be asked; the summary then has no changes).
  std::string diffRevision;
  // The window asks git while it builds itself: the summary comes without the change's lines,
  // which this brings (addChangesToSummary); invalid without -diff.
  std::future<FoundChanges> changes;
};
