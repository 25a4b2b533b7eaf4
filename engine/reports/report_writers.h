// The report program's own formats: a text table, JSON and lcov tracefiles.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/reports/coverage_report.h"

// A table with a row per file (lines, functions, branches: used of all and percent), then
// the total; its first line says whether the figures are actual or adjusted.
std::unique_ptr<ReportWriter> makeTextReportWriter();
// One JSON object ("format": "kestrelgauge-coverage", "version": 1) with actual and
// adjusted figures of the total and each file, its functions and its lines.
std::unique_ptr<ReportWriter> makeJsonReportWriter();
// An lcov tracefile. lcov knows no adjustments: it always carries the actual figures.
std::unique_ptr<ReportWriter> makeLcovReportWriter();

// Functions as the reports count them: the adjusted figures leave out functions whose every
// line is marked dead code.
std::uint32_t reportFuncTotal(const ReportFigures& f, bool adjusted);
std::uint32_t reportUsedFuncs(const ReportFigures& f, bool adjusted);
