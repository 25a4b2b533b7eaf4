// The console extraction: every source file scanned without asking, the result lines on
// standard output.
#include "engine/startup/extract_mode.h"

#include <cstdio>

#include "engine/adjust/adjustments_file.h"
#include "engine/adjust/extraction.h"
#include "engine/startup/console_report.h"
#include "engine/support/message_sink.h"

ErrorCode runExtractMode(StartupSummary& prepared) {
  if (prepared.loadStatus == mergeIgnored) reportOutOfDate(prepared.ignored);
  reportAdjustmentProblems(prepared.adjustmentProblems);
  // The continuation given to extraction is AlwaysContinue, so the scan goes through without
  // asking.
  AlwaysContinue goOn;
  ConsoleMessages console(true);
  ExtractionOutcome outcome = extractAllAdjustments(*prepared.summary, "", goOn, console);
  for (const std::string& line : outcome.lines) {
    fputs(line.c_str(), stdout);
    fputc('\n', stdout);
  }
  // Standard output is flushed before any error goes to standard error, so the result lines come
  // first.
  fflush(stdout);
  // The write failure is checked first, so when both steps fail its code is the one reported and
  // returned.
  if (outcome.writeStatus != allOK) {
    reportError(outcome.writeStatus, "Couldn't write the adjustments file %s.\n%s\n",
                adjustmentsFilePath().c_str(), errorMessage(outcome.writeStatus).c_str());
    return outcome.writeStatus;
  }
  if (outcome.recomputeStatus != allOK) {
    reportError(outcome.recomputeStatus, "Couldn't summarize information:\n%s\n",
                errorMessage(outcome.recomputeStatus).c_str());
    return outcome.recomputeStatus;
  }
  return allOK;
}
