// Start-up: identity, installation directory, language, options, file list, then the mode.
#include "engine/startup/startup.h"

#include <sys/utsname.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "engine/adjust/adjustments_file.h"
#include "engine/coverage/adjustment_list.h"
#include "engine/coverage/sort_orders.h"
#include "engine/coverage/count_options.h"
#include "engine/coverage/summary_build.h"
#include "engine/settings/settings_startup.h"
#include "engine/sources/working_tree_changes.h"
#include "engine/startup/console_report.h"
#include "engine/startup/export_mode.h"
#include "engine/startup/extract_mode.h"
#include "engine/startup/load_files.h"
#include "engine/startup/merge_mode.h"
#include "engine/startup/settings_wiring.h"
#include "engine/support/diagnostic.h"
#include "engine/support/language_choice.h"
#include "engine/support/message_sink.h"
#include "engine/support/runtime_options.h"
#include "engine/support/self_timing.h"
#include "engine/support/string_helpers.h"

// Printed unchanged on standard output for -help.
const char* const kUsageText =
    "Example:\n        kestrel -view a.out.kgv\n \nUse this interactive program to view coverage "
    "data collected by\nKestrelgauge.\n \nSyntax:\n        kestrel -view [-force-merge] [-diff=REV] FILE "
    "[FILE...]\n \nEach FILE should be a Kestrelgauge binary file.  The data for the\nset of files "
    "will be combined together prior to presentation in the\nGUI.  If some of the coverage data "
    "are from different versions of the\nprogram(s), then the most recent data will be used and "
    "older data\nwill be ignored.  To change this behavior, use the -force-merge flag which\nwill "
    "cause the files to be combined regardless of their versions.\n \n-diff=REV compares the "
    "sources' working tree with git revision REV (a commit,\na branch, HEAD~3, ...): the outline "
    "counts the lines the change added or\nedited, and the source window marks them.\n \n"
    "The same data without the window:\n"
    "        kestrel -export [OPTIONS] FILE [FILE...]\n"
    "                the export report (tab-separated) on standard output\n"
    "        kestrel -merge=OUT [OPTIONS] FILE [FILE...]\n"
    "                the files added up into the data file OUT (may be one of them)\n"
    "        kestrel -extract [OPTIONS] FILE [FILE...]\n"
    "                the marker comments of every source of the data into the\n"
    "                adjustments file, with the results on standard output\n"
    " \n"
    "Options (every mode unless noted):\n"
    "        -sort=ORDER               the sort order: alpha, native, lines,\n"
    "                                  l_unused%, adj_lines, ... (-view, -export)\n"
    "        -userpath=DIR[:DIR...]    directories searched for source files, then .\n"
    "                                  (-view, -extract)\n"
    "        -locking=yes|no           lock data files when reading and writing\n"
    "                                  (default yes)\n"
    "        -force-merge              add up data of different versions of a source\n"
    "        -diff=REV                 compare with git revision REV (-view)\n"
    "        -adjustmentfilename=FILE  the adjustments file (~/.kestrel.adjust)\n"
    "        -applyadjustments         accepted and ignored (always applied)\n"
    "        -language=en|ja           the language of the texts\n"
    "        -help                     this text, on standard output\n"
    "        -version                  the version and the installation directory\n"
    "        -display, -xrm, -geometry, -fn, ...  the usual X options (-view)\n"
    "Option names ignore case, '-' and '_': -Force_Merge is -force-merge.\n \n"
    "Exit status: 0 on success, otherwise the code of the failure (9: no files,\n"
    "18: a data file cannot be read, 11: no mode or no installation directory).\n"
    "An unknown option is named on standard error and left out.\n \n";

std::string versionBanner(const StartupState& s) {
  // Zero-initialized so the fields are empty if uname fails; the platform then stays "Linux".
  struct utsname u {};
  std::string platform = "Linux";
  if (uname(&u) == 0) platform = std::string(u.sysname) + " " + u.machine;
  // snprintf cuts the first line at 511 characters; the directory lines are appended with no
  // limit.
  char line[512];
  snprintf(line, sizeof line, "Kestrelgauge viewer %s (built %s) for %s\n", KG_VERSION, __DATE__,
           platform.c_str());
  std::string out = line;
  out += "   Installed in:         " + s.installDir + "\n";
  out += "   Scripts installed in: " + s.scriptsDir + "\n";
  return out;
}

namespace {

// The view case breaks out to the shared return, so any mode not listed also gives the viewer's
// name.
const char* modeProgramName(RunMode mode) {
  switch (mode) {
    case RunMode::exportReport: return "kestrel -export";
    case RunMode::merge: return "kestrel -merge";
    case RunMode::extract: return "kestrel -extract";
    case RunMode::view: break;
  }
  return "kestrel -view";
}

// The mode word, when argv[1] is one; false for "-merge" without its file.
bool modeOf(const char* m, StartupState& s, bool& isMode) {
  // isMode starts true and is cleared only in the final branch, where argv[1] is no mode word and
  // s.mode is left as it was.
  isMode = true;
  if (strcmp(m, "-view") == 0) {
    s.mode = RunMode::view;
  } else if (strcmp(m, "-export") == 0) {
    s.mode = RunMode::exportReport;
  } else if (strcmp(m, "-extract") == 0) {
    s.mode = RunMode::extract;
  } else if (strncmp(m, "-merge=", 7) == 0) {
    s.mode = RunMode::merge;
    s.mergeTarget = m + 7;
    return !s.mergeTarget.empty();
  } else {
    isMode = false;  // no mode word: the viewer
    // Any other word is valid except a bare "-merge", which lacks its file.
    return strcmp(m, "-merge") != 0;
  }
  return true;
}

void dropArgument(int& argc, char** argv, int i) {
  // Each later argument moves down one slot and the old last slot becomes null: with argc 4 and i
  // 1, argv[1] and argv[2] take argv[2] and argv[3], argv[3] becomes null and argc becomes 3.
  for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
  argv[--argc] = nullptr;
}

}  // namespace

EarlyArguments scanEarlyArguments(int& argc, char** argv, StartupState& s) {
  // A deque keeps earlier strings in place when one is added, and static keeps them past the
  // return, so argv pointers into them stay valid.
  static std::deque<std::string> joined;  // the "-language=xx" texts argv points at, kept for the run
  EarlyArguments out;
  for (int i = 0; i < argc; ++i) {
    char* a = argv[i];
    if (!a) continue;
    // Enclosing double quotes come off every argument of two or more characters.
    const size_t n = strlen(a);
    // Quotes come off in place, argv[0] included: the five characters "\"a b\"" become "a b".
    if (n >= 2 && a[0] == '"' && a[n - 1] == '"') {
      memmove(a, a + 1, n - 2);
      a[n - 2] = '\0';
    }
    // argv[0] is the program name and is never read as a mode or an option.
    if (i == 0) continue;
    if (i == 1) {
      bool isMode = false;
      out.modeValid = modeOf(a, s, isMode);
      if (isMode) {
        // i-- makes the loop look at the same slot again; it now holds the next argument, which
        // passes through this argv[1] check once more.
        dropArgument(argc, argv, i--);
        continue;
      }
    }
    // Only arguments starting with '-' can carry the language or the home directory.
    if (a[0] != '-') continue;
    // The match is exact and case-sensitive: a[9] must be '=' or the end, so "-languages" is not
    // taken, and a bare "-language" counts only when another argument follows it.
    if (!out.languageGiven && strncmp(a, "-language", 9) == 0 && (a[9] == '=' || (a[9] == '\0' && i + 1 < argc))) {
      out.languageGiven = true;
      if (a[9] == '=') {
        // The value after '=' may be empty; the language still counts as given.
        out.language = a + 10;
        continue;
      }
      // "-language xx": one argument, so that the parser does not take xx for a data file.
      out.language = argv[i + 1];
      joined.push_back("-language=" + out.language);
      // argv keeps only a char pointer, so the joined text must live in storage that outlives the
      // scan.
      argv[i] = joined.back().data();
      // Dropping i + 1 without stepping i back means the next iteration reads what was at i + 2.
      dropArgument(argc, argv, i + 1);
      continue;
    }
    std::string name, value;
    splitArgument(a, name, value);
    // Only the first -kestrelhome counts; the argument itself stays in argv.
    if (!out.homeGiven && optionNamesMatch(name.c_str(), "kestrelhome")) {
      out.homeGiven = true;
      out.home = value;
    }
  }
  // Set after the scan, so it follows the mode word taken from argv[1].
  s.programName = modeProgramName(s.mode);
  return out;
}

std::vector<KgvFileRef> buildFileList(const std::vector<std::string>& fileArgs) {
  std::vector<KgvFileRef> list;
  // Parallel to list: positions[k] is the argument number of list[k], used in the duplicate
  // notice.
  std::vector<int> positions;  // 1-based position among the FILE arguments of each entry
  for (size_t i = 0; i < fileArgs.size(); ++i) {
    KgvFileRef ref = makeKgvFileRef(fileArgs[i]);
    // Files are compared by resolved name; the first argument naming a file is kept and later ones
    // only produce the notice.
    int found = findKgvFileRef(list, ref.resolvedName);
    if (found < 0) {
      list.push_back(std::move(ref));
      positions.push_back(static_cast<int>(i) + 1);
      continue;
    }
    const KgvFileRef& earlier = list[static_cast<size_t>(found)];
    // The resolved name is added only when it explains the match: given names "x" and "y" that
    // both resolve to "z" print "(z)", but if either given name already equals its resolved name
    // it is left out.
    bool showResolved = earlier.givenName != earlier.resolvedName &&
                        ref.givenName != ref.resolvedName && earlier.givenName != ref.givenName;
    reportError(duplicateFile,
                "The filename arguments %s\n(#%d among the names) and %s\n(#%d among the names) "
                "both refer to the same file%s%s%s.\nIt will be loaded only once.\n",
                earlier.givenName.c_str(), positions[static_cast<size_t>(found)],
                ref.givenName.c_str(), static_cast<int>(i) + 1, showResolved ? "\n(" : "",
                showResolved ? ref.resolvedName.c_str() : "", showResolved ? ")" : "");
  }
  return list;
}

ErrorCode runProgram(int argc, char** argv, DisplayCheck displayCheck, StartupState& s, StartupSummary& prepared,
                     bool& showWindow) {
  // Cleared first so that every early return leaves the window off.
  showWindow = false;

  // 1. Identity for all messages.
  diag::setIdentity("Kestrelgauge viewer", "Kestrelgauge", "kestrel");

  // 2, 3 and 5 in one pass: quotes, the mode, the installation directory, the language.
  const EarlyArguments early = scanEarlyArguments(argc, argv, s);
  // usageError does not return: it prints the usage text and exits. A -kestrelhome with an empty
  // value fails like a missing one.
  if (!early.modeValid || !early.homeGiven || early.home.empty()) usageError();
  const std::string& home = early.home;
  s.installDir = home;
  s.scriptsDir = s.installDir + "/scripts";

  // 4. Runtime options the runtime library reads.
  setOption(KESTREL, 1);
  setStringOption(KESTREL_HOME, home.c_str());

  // 5. Language.
  s.language = kgChooseLanguage(early.languageGiven ? early.language.c_str() : nullptr);

  // 6. The display, for the window only.
  DisplayResources displayResources;
  // A null displayCheck skips the display, which leaves the display resources empty.
  if (s.mode == RunMode::view && displayCheck) {
    ErrorCode rc = displayCheck(argc, argv, displayResources);
    if (rc != allOK) return rc;
  }

  // 7. The user's resource settings, before the options.
  ResourceSettingsInput settingsInput;
  settingsInput.installDir = home;
  settingsInput.language = s.language;
  settingsInput.displayResources = std::move(displayResources.display);
  settingsInput.commandLineResources = std::move(displayResources.commandLine);
  settingsInput.colorDisplay = displayResources.colorDisplay;
  // Problems with the settings become warnings; start-up goes on.
  for (const auto& w : loadResourceSettings(settingsInput)) kgWarning("%s", w.c_str());
  // The accessor is installed only after the settings are loaded, and the adjustment code reads
  // the values through it whenever it asks.
  wireSettingsIntoEngine();

  // 9. Load step 1: options.
  s.options = makeViewerOptionTable();
  // Uses the program name chosen from the mode word, so messages name the mode.
  parseViewerOptions(s.programName.c_str(), s.options, argc, argv);

  // Load step 3: help and version.
  bool help = findGivenOption("help", s.options) != nullptr;
  bool version = findGivenOption("version", s.options) != nullptr;
  // Asked for, so it goes where a pager or grep finds it.
  if (help) {
    fputs(kUsageText, stdout);
    fflush(stdout);
  }
  if (version) {
    fflush(stdout);
    // Standard output is flushed first so the help text comes before the banner when both go to
    // the same terminal.
    fputs(versionBanner(s).c_str(), stderr);
  }
  if (help || version) {
    fflush(stderr);
    // Help and version end start-up with allOK, and no file is read.
    return allOK;
  }

  // Load step 4: locking.
  s.lockingEnabled = getBoolViewerOption("locking", s.options, true, true);

  // Load step 5: files. argv[0] is the program name; the rest are FILE arguments.
  for (int i = 1; i < argc; ++i) s.fileArgs.emplace_back(argv[i]);
  // Every argument left in argv after index 0 counts as a FILE argument; when none is left the
  // result is noFileName.
  if (s.fileArgs.empty()) {
    reportError(noFileName,
                "No files were specified on the command line.\n"
                "Please specify a list of one or more .kgv files.\n");
    return noFileName;
  }

  // Load step 7: merge mode.
  s.mergeMode = getBoolViewerOption("forcemerge", s.options, false, true) ? 2 : 1;

  // Load step 8: the list of distinct files.
  s.loadedFiles = buildFileList(s.fileArgs);

  // Merge mode does its own locked load and write, so it skips the summary.
  if (s.mode == RunMode::merge) return runMergeMode(s);

  ErrorCode rc = prepareStartupSummary(s, prepared);
  // mergeIgnored only notes data that were set aside; start-up goes on with it.
  if (rc != allOK && rc != mergeIgnored) return rc;

  if (s.mode == RunMode::exportReport) return runExportMode(prepared);
  if (s.mode == RunMode::extract) return runExtractMode(prepared);

  // 16. The main window takes over.
  showWindow = true;
  // The load status, which may be mergeIgnored, goes back to the caller that opens the window.
  return rc;
}

ErrorCode startupSortOrder(const std::vector<ViewerOption>& options, std::uint32_t& order) {
  // Zeroed so that, without the option, the range check below picks the default.
  order = 0;
  if (const ViewerOption* o = findGivenOption("sort", options)) {
    ErrorCode rc = sort_order_by_name(o->value.c_str(), order);
    if (rc != allOK) {
      reportError(invalidSortingOrder, "Couldn't interpret %s as a sorting order.\n",
                  o->value.c_str());
      return invalidSortingOrder;
    }
  }
  // Valid orders run from 1 to kSortOrderCount; 0 or anything above falls back to the settings'
  // default, and to kDefaultSortOrder if that is out of range too.
  if (order < 1 || order > kSortOrderCount) order = static_cast<std::uint32_t>(defaultSortOrder());
  if (order < 1 || order > kSortOrderCount) order = kDefaultSortOrder;
  return allOK;
}

ErrorCode applyHelpMaxWait(const std::vector<ViewerOption>& options) {
  const ViewerOption* o = findGivenOption("QUOR_HELP_MAX_WAIT", options);
  // A missing or empty value leaves the runtime option untouched.
  if (!o || o->value.empty()) return allOK;
  const char* text = o->value.c_str();
  char* end = nullptr;
  errno = 0;
  // Base 0 lets strtol read "0x10" as 16 and "010" as 8.
  long value = strtol(text, &end, 0);
  // No digits at all, or text after them such as "12s", rejects the value.
  if (end == text || *end != '\0') {
    // The message has no newline; reportError adds one.
    reportError(argError, "Option %s=%s must have a numeric value.", o->name.c_str(), text);
    return argError;
  }
  setOption(QUOR_HELP_MAX_WAIT, static_cast<std::intptr_t>(value));
  return allOK;
}

std::vector<std::string> dataSourcePaths(const KgvData& data) {
  std::vector<std::string> paths;
  // One path per record, in record order, with duplicates kept.
  paths.reserve(data.records.size());
  for (const auto& rec : data.records) paths.emplace_back(rec->fileNameView());
  return paths;
}

void takeStartupChanges(std::future<FoundChanges>& pending, const std::string& revision, SumRoot* summary,
                        MessageSink& messages) {
  // No -diff, or the answer already taken: get() leaves the future invalid, so a second call
  // returns at once.
  if (!pending.valid()) return;
  // Blocks until the git thread has finished.
  FoundChanges found = pending.get();
  // The timing is recorded whether or not git succeeded.
  if (kgTimingsWanted()) kgRecordTiming("diff git", found.ms);
  if (found.code != allOK) {
    // Said once; the window goes on without the change's lines.
    messages.warning(diffFailureText(revision) + "\n" + errorMessage(found.code) + "\n");
    return;
  }
  // With no summary, the lines are waited for and then dropped.
  if (!summary) return;
  const ErrorCode rc = addChangesToSummary(*summary, std::move(found.lines), adjustmentList(), messages);
  if (rc != allOK) messages.warning("Couldn't summarize information:\n" + errorMessage(rc) + "\n");
}

std::string diffFailureText(const std::string& revision) {
  return "Could not compare the sources with revision " + revision + "; the changed lines are not shown.";
}

ErrorCode prepareStartupSummary(StartupState& s, StartupSummary& out) {
  // Load steps 6, 7, 9 and 10: lock, load and merge every file.
  out.loadStatus = loadStartupFiles(s, out.data, out.ignored);
  // Any load failure other than mergeIgnored ends here, already reported by the loader.
  if (out.loadStatus != allOK && out.loadStatus != mergeIgnored) return out.loadStatus;

  // 10. Java texts.
  if (s.isJava) mergeJavaResourceFiles(s.installDir);

  // 11. Sort order.
  ErrorCode rc = startupSortOrder(s.options, out.sortOrder);
  if (rc != allOK) return rc;

  // 12. How long help may take to come up.
  applyHelpMaxWait(s.options);

  // 13. The adjustments file; its problems are shown later, not fatal.
  const ViewerOption* adj = findGivenOption("adjustmentfilename", s.options);
  // Null when no -adjustmentfilename was given.
  out.adjustmentProblems = readStartupAdjustments(adj ? adj->value.c_str() : nullptr);

  // 14. Hits policy.
  out.hitsPolicy = getHitsPolicy();

  // 15. The summary.
  // The report reads each file's line states once and the window shows one file at a time:
  // they are made when needed, except when damaged line numbers are to be reported first.
  bool lineStatesLater = (s.mode == RunMode::exportReport || s.mode == RunMode::view) && !lineStatesUpFront();
  // Messages go to the console for export and extract; the view passes false.
  ConsoleMessages console(s.mode != RunMode::view);
  // The window counts a change's lines (-diff=REV): git is asked on a thread of its own while
  // the summary is built and the window made, which wait for nothing else.
  if (const ViewerOption* diff = findGivenOption("diff", s.options); diff && s.mode == RunMode::view) {
    out.diffRevision = diff->value;
    // The path list is computed here, before the thread starts, and both values are captured by
    // copy, so the thread never reads out.data while buildSummary is using it.
    out.changes = std::async(std::launch::async, [revision = out.diffRevision, paths = dataSourcePaths(*out.data)] {
      FoundChanges found;
      const double start = kgNowMs();
      found.code = findChangedLines(revision, paths, found.lines);
      found.ms = kgNowMs() - start;
      return found;
    });
  }
  // The inverse of lineStatesLater is the flag for making line states now.
  rc = buildSummary(*out.data, out.sortOrder, out.hitsPolicy, adjustmentList(), console, out.summary,
                    !lineStatesLater, nullptr, s.functionsSorted);
  if (rc != allOK) {
    reportError(rc, "Couldn't summarize information:\n%s\n", errorMessage(rc).c_str());
    return rc;
  }
  // The load status is returned, so a mergeIgnored load still reads as such after a successful
  // build.
  return out.loadStatus;
}
