// Turns the summary tree into the report model, one file at a time, and hands it to the
// writers of the chosen formats, each with its own output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/coverage/changed_lines.h"
#include "engine/coverage/summary_types.h"
#include "engine/reports/coverage_report.h"
#include "engine/support/errors.h"
#include "engine/support/message_sink.h"

// One format and where its text goes.
struct ReportTarget {
  ReportWriter* writer = nullptr;
  FILE* stream = nullptr;
};

struct ReportRun {
  bool adjusted = false;
  // Which files the report keeps, by full path; empty keeps them all. Directories and the
  // total are summed from the files kept.
  std::function<bool(const std::string& path)> keep;
  std::vector<std::string> dataFiles;
  std::int64_t generated = 0;
  // The change whose lines are counted (null: none).
  const ChangedLines* changes = nullptr;
};

// A file's full path as the report names it and its filters judge it.
std::string reportPathOf(const SumDir& dir, const SumFile& file);
// The same into a string kept from file to file, sparing an allocation each.
void reportPathInto(const SumDir& dir, const SumFile& file, std::string& path);

// Writes every target's report. Each writer's text goes to its stream whenever it passes
// about 1 MB, and at the end. The first write failure ends the run: fileWriteFailed with
// the system error (a reader that closed its pipe counts as success). A writer's own
// failure is returned as it is. `total` receives the figures of the files kept.
ErrorCode writeCoverageReports(const SumRoot& root, const ReportRun& run, const std::vector<ReportTarget>& targets,
                               MessageSink& messages, ReportFigures* total = nullptr);
