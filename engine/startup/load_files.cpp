// Loading the command line's data files at start-up.
#include "engine/startup/load_files.h"

#include <algorithm>

#include "engine/coverage/kgv_load.h"
#include "engine/coverage/kgv_lock.h"
#include "engine/startup/console_report.h"
#include "engine/support/message_sink.h"

ErrorCode loadStartupFiles(StartupState& s, std::unique_ptr<KgvData>& data,
                           std::vector<std::string>& ignored) {
  // Both outputs are emptied first, so a failure leaves no data from an earlier call.
  data.reset();
  ignored.clear();
  setLockWaitCallback(consoleLockReporter);
  // These are the same lock values that merge mode sets before it locks its target.
  setLockTimes(45, 0, 0);
  setLockingEnabled(s.lockingEnabled);

  size_t index = 0;
  ConsoleMessages console(s.mode != RunMode::view);
  ErrorCode rc = loadAllKgvFiles(s.loadedFiles, s.mergeMode, &ignored, console, data, index);
  // mergeIgnored means some data were set aside, not a failure, so it falls through to the success
  // path.
  if (rc != allOK && rc != mergeIgnored) {
    // An index past the end of the list gives an empty name in the message.
    std::string name = index < s.loadedFiles.size() ? s.loadedFiles[index].givenName : "";
    reportError(rc, "Can't load file %s.\n%s\n", name.c_str(), errorMessage(rc).c_str());
    s.loadedFiles.clear();
    ignored.clear();
    data.reset();
    return rc;
  }
  // Sorting first lets std::unique drop every duplicate: {b, a, b} becomes {a, b}.
  if (ignored.size() > 1) {
    std::sort(ignored.begin(), ignored.end());
    ignored.erase(std::unique(ignored.begin(), ignored.end()), ignored.end());
  }
  s.isJava = kgvIsJava();
  return rc;
}
