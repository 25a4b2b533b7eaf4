// The program's start-up sequence and its modes (-view, -export, -merge=FILE, -extract).
#pragma once

#include <string>
#include <vector>

#include "engine/coverage/kgv_file_ref.h"
#include "engine/startup/startup_state.h"
#include "engine/startup/viewer_options.h"
#include "engine/support/errors.h"
#include "engine/support/message_sink.h"

// Load step 8: one reference per distinct file; a second name for the same file is
// reported with the duplicate notice and dropped.
std::vector<KgvFileRef> buildFileList(const std::vector<std::string>& fileArgs);

// After the file list is built: loads and merges the files, then the sort order, the help
// wait, the adjustments file, the hits policy and the summary. Fatal problems are reported
// on the console and their code returned; on success the result is 1 or 36.
ErrorCode prepareStartupSummary(StartupState& s, StartupSummary& out);

// The data's names for their sources, as a change's lines are looked up by them.
std::vector<std::string> dataSourcePaths(const KgvData& data);
// Waits for git's answer to -diff=REV and takes the change's lines into the summary; a failure
// goes to `messages` (once) and the summary stays without them.
void takeStartupChanges(std::future<FoundChanges>& pending, const std::string& revision, SumRoot* summary,
                        MessageSink& messages);
// What the user is told when git gives no changes for -diff=REV or the window's comparison.
std::string diffFailureText(const std::string& revision);

// The sort order of the option `sort` when given, else the settings' default. An unknown
// name is reported ("Couldn't interpret %s as a sorting order.") and gives 42.
ErrorCode startupSortOrder(const std::vector<ViewerOption>& options, std::uint32_t& order);

// A value given for QUOR_HELP_MAX_WAIT goes to the runtime option when it is a number;
// otherwise the value is reported (code 6) and start-up goes on. Returns the code.
ErrorCode applyHelpMaxWait(const std::vector<ViewerOption>& options);

// The version banner: product, version, build date and platform, then the two directories.
std::string versionBanner(const StartupState& s);
extern const char* const kUsageText;

// What the display gives the resource settings: the server's resources (as xrdb loaded
// them) and the resource lines of the toolkit's own command-line options (-xrm and the like).
struct DisplayResources {
  std::string display;
  std::vector<std::string> commandLine;
  bool colorDisplay = false;  // more than black and white
};

// Opens the display (the program supplies it), taking the toolkit's options out of the
// arguments; returns allOK or 8.
using DisplayCheck = ErrorCode (*)(int& argc, char** argv, DisplayResources& resources);

// The mode, the installation directory and the language, found in one pass over the
// arguments before anything else reads them: enclosing double quotes come off every
// argument, the mode word (first) is taken out, and "-language xx" becomes "-language=xx"
// so that the option parser does not take its value for a data file.
struct EarlyArguments {
  bool modeValid = true;  // false: "-merge" without its file
  bool homeGiven = false;
  std::string home;      // the first -kestrelhome=DIR
  bool languageGiven = false;
  std::string language;  // the value of the first -language that has one
};
EarlyArguments scanEarlyArguments(int& argc, char** argv, StartupState& s);

// Start-up steps, the load steps, then a console mode run to its end. For the window mode
// it stops once the summary is built: `showWindow` is set, and `s` and `prepared` hold what
// the window is to show (start-up step 16 is the program's). Returns the code so far, which
// the process exits with (mapped by exitWithCode) unless the window runs.
ErrorCode runProgram(int argc, char** argv, DisplayCheck displayCheck, StartupState& s, StartupSummary& prepared,
                     bool& showWindow);
