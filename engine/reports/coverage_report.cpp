// Helpers shared by the report program's formats.
#include "engine/reports/coverage_report.h"

#include <charconv>

// `whole` must be above 0. The product is taken in 64 bits so part * 1000 cannot overflow: part 1
// of whole 3 gives 333 tenths, written "33.3".
char* putReportPercent(char* at, std::uint32_t part, std::uint32_t whole) {
  // Tenths rounded down, so that 99.96% never shows as 100.0.
  const std::uint64_t tenths = static_cast<std::uint64_t>(part) * 1000 / whole;
  // Twenty bytes for the whole part, the point and the one digit fit the 22 of kReportPercentRoom.
  at = std::to_chars(at, at + 20, tenths / 10).ptr;
  *at++ = '.';
  *at++ = static_cast<char>('0' + tenths % 10);
  return at;
}

std::string reportPercent(std::uint32_t part, std::uint32_t whole) {
  // A whole of 0 stops here, so putReportPercent never divides by it.
  if (whole == 0) return "-";
  char buf[kReportPercentRoom];
  return std::string(buf, putReportPercent(buf, part, whole));
}

// Sums field by field: a field added to ReportFigures stays unsummed unless it is added here too.
void addReportFigures(ReportFigures& into, const ReportFigures& from) {
  into.lines += from.lines;
  into.unusedLines += from.unusedLines;
  into.adjLines += from.adjLines;
  into.adjUnusedLines += from.adjUnusedLines;
  into.deadLines += from.deadLines;
  into.testedLines += from.testedLines;
  into.inspectedLines += from.inspectedLines;
  into.funcs += from.funcs;
  into.unusedFuncs += from.unusedFuncs;
  into.deadFuncs += from.deadFuncs;
  into.branches += from.branches;
  into.branchesTaken += from.branchesTaken;
  into.changed += from.changed;
}
