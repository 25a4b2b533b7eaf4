// Start-up's console reporting.
#include "engine/startup/console_report.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "engine/coverage/kgv_lock.h"

void reportError(ErrorCode, const char* fmt, ...) {
  // Standard output is flushed first so that anything already printed there comes out before the
  // error when both streams share a terminal.
  fflush(stdout);
  fputs("Kestrelgauge: ", stderr);
  va_list ap;
  va_start(ap, fmt);
  char* text = nullptr;
  // vasprintf allocates the formatted text; on failure it returns a negative count and the pointer
  // cannot be used, hence the check below.
  int n = vasprintf(&text, fmt, ap);
  va_end(ap);
  if (n >= 0 && text) {
    fputs(text, stderr);
    // The n == 0 test keeps text[n - 1] from reading before the buffer; text that already ends in
    // a newline gets no second one.
    if (n == 0 || text[n - 1] != '\n') fputc('\n', stderr);
    free(text);
  } else {
    // When formatting fails, a newline alone ends the prefix line.
    fputc('\n', stderr);
  }
  // The extra newline leaves an empty line after each report.
  fputc('\n', stderr);
  fflush(stderr);
}

void reportOutOfDate(const std::vector<std::string>& ignored) {
  // With no names known, the code's own message stands in.
  if (ignored.empty()) {
    reportError(mergeIgnored, "%s", errorMessage(mergeIgnored).c_str());
    return;
  }
  // The count picks the heading: ["a.c"] prints the singular line, then "a.c" on the next line.
  std::string text = ignored.size() == 1 ? "Some coverage for this file was out of date:"
                                         : "Some coverage for these files was out of date:";
  for (const auto& name : ignored) text += "\n" + name;
  reportError(mergeIgnored, "%s", text.c_str());
}

void reportAdjustmentProblems(const std::vector<std::string>& problems) {
  if (problems.empty()) return;
  std::string text = "Problems reading adjustments:";
  for (const auto& p : problems) text += "\n" + p;
  reportError(errorOccured, "%s", text.c_str());
}

const char* const kUsageErrorText =
    "Kestrelgauge must be invoked in one of these forms:\n"
    "    kestrel -view\n"
    "    kestrel -export\n"
    "    kestrel -merge=<file>\n"
    "    kestrel -extract\n"
    "For additional information, use 'kestrel -help'.\n";

void usageError() {
  reportError(driverError, "%s", kUsageErrorText);
  exitWithCode(driverError);
}

int exitStatusFor(ErrorCode code) {
  if (code == allOK) return 0;
  if (code == fatalInternalError) return 3;
  // A status has 8 bits; a code that does not fit must not read as success.
  return code > 255 ? 3 : static_cast<int>(code);
}

void exitWithCode(ErrorCode code) {
  fflush(stdout);
  fflush(stderr);
  exit(exitStatusFor(code));
}

namespace {
// One count for the whole process, shared by every path waited on.
unsigned gConsoleWaits = 0;
}  // namespace

bool consoleLockReporter(int event, const std::string& path, const std::string& lockName) {
  if (event == LockEventWait) {
    // Pre-increment: waits 1 to 4 print nothing, while the 5th, 10th and so on print the three
    // lines.
    if (++gConsoleWaits % 5 != 0) return true;
    fflush(stdout);
    fprintf(stderr, "Kestrelgauge: Waiting for lock on %s\n", path.c_str());
    fprintf(stderr, "Kestrelgauge: (Will break lock if it gets older than %d seconds.)\n",
            lockBreakAge());
    fprintf(stderr, "Kestrelgauge: (lock name: %s)\n", lockName.c_str());
  } else if (event == LockEventBreak) {
    fflush(stdout);
    fprintf(stderr, "Kestrelgauge: Breaking old lock on %s\n", path.c_str());
    fprintf(stderr, "Kestrelgauge: (lock name: %s)\n", lockName.c_str());
  }
  fflush(stderr);
  return true;
}

void resetConsoleLockReporter() { gConsoleWaits = 0; }
