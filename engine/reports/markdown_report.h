// A Markdown summary for a merge-request comment: totals and the files that still miss lines.
#pragma once

#include <cstddef>
#include <memory>

#include "engine/reports/coverage_report.h"

// A writer of the Markdown summary: a heading, a sentence saying whether line figures are
// actual or adjusted (functions and branches are always actual), a totals table, then a table
// of the files below 100% of lines in the order given, at most `maxFiles` of them, with a line
// saying how many more were left out. Paths have Markdown's active characters backslash-
// escaped (so that "|" cannot split a cell and "<", "@", "#" make no tags or references),
// and control characters and invalid UTF-8 as U+FFFD.
std::unique_ptr<ReportWriter> makeMarkdownWriter(std::size_t maxFiles = 50);
