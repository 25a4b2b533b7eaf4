// Running the installation's scripts over the coverage data: which scripts the menu offers,
// and one run with the export report on the script's standard input and everything it
// prints (through the installation's "kgmx" filter) collected.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "engine/coverage/summary_types.h"
#include "engine/support/errors.h"
#include "engine/support/message_sink.h"
#include "engine/support/temp_file.h"

constexpr std::size_t kScriptMenuLimit = 250;
constexpr std::size_t kScriptArgumentLimit = 4095;

// The executable regular files of the directory, at most kScriptMenuLimit of them (in
// directory order), sorted by name. 23 when the directory cannot be opened, 24 when it holds
// none; the detail is recorded for the message either way. `overLimit`: reading stopped at
// the limit.
ErrorCode listScripts(const std::string& directory, std::vector<std::string>& names, bool& overLimit);

// The shell line of one run: the script's path quoted (an installation folder may hold
// blanks) and its arguments as the user wrote them (shell text).
std::string scriptShellLine(const std::string& scriptPath, const std::string& arguments);

// What one run left for the output window.
struct ScriptOutput {
  std::string text;        // everything the script printed
  std::string title;       // the script's file name, without the arguments
  bool shown = false;      // whether there is output to show (the run got that far)
  bool cancelled = false;  // the user ended the run
};

// One run in steps, so that a window stays usable while the script runs and can end it. The
// export report goes into a temporary file first; the shell line runs in a process group of
// its own with that file on its standard input and its output and errors going straight into
// another file. Only the shell's own process is waited for: a child it leaves in the
// background (a browser, say) holds nothing up. Once the shell has ended, the installation's
// "kgmx" filter turns what it printed into the output.
class ScriptProcess {
 public:
  ScriptProcess() = default;
  ~ScriptProcess();  // a run still going is cancelled
  ScriptProcess(const ScriptProcess&) = delete;
  ScriptProcess& operator=(const ScriptProcess&) = delete;

  // 1 when the script is running; the export's failure; 12 when the temporary files cannot
  // be made; 31 when the shell cannot be started; 6 for arguments over kScriptArgumentLimit
  // characters (with the detail recorded).
  ErrorCode start(const SumRoot& summary, const std::string& installDir, const std::string& scriptPath,
                  const std::string& arguments, MessageSink& messages);
  // Without waiting: true once the shell's process has ended (or nothing runs).
  bool poll();
  // Waits until the shell's process ends.
  void wait();
  // Ends the whole process group: SIGTERM, then SIGKILL to what is left after a short grace.
  void cancel();
  // After the end: the output through the filter. 1; 33 when the status is not 0; 2 when
  // cancelled; 31 when the filter cannot be started.
  ErrorCode finish(ScriptOutput& output);
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  bool cancelled_ = false;
  int status_ = 0;
  std::string installDir_, title_, line_;
  TemporaryFile report_, printed_;
};

// A whole run, waiting for its end: start, wait and finish. 1; 33 when the script's status
// is not 0 and the report was written; the export's failure; 12 when the temporary files
// cannot be made; 31 when the shell cannot be started; 6 for arguments over
// kScriptArgumentLimit characters (with the detail recorded).
ErrorCode runScript(const SumRoot& summary, const std::string& installDir, const std::string& scriptPath,
                    const std::string& arguments, MessageSink& messages, ScriptOutput& output);
