// Viewer option table, name matching and the command-line parser.
#include "engine/startup/viewer_options.h"

#include <cstring>

#include "engine/startup/console_report.h"
#include "engine/support/runtime_options.h"
#include "engine/support/string_helpers.h"

// Builds rows in a fixed order: the eleven viewer options with their kinds (1 no value, 2
// optional, 3 required), then one row per runtime option name, all taking an optional value, then
// ignore_this_kestrel_arg. Every row starts as not given. The parser stops at the first row whose
// name matches, so an earlier row wins over a later one that matches the same argument.
std::vector<ViewerOption> makeViewerOptionTable() {
  std::vector<ViewerOption> t;
  t.reserve(kViewerOptionRows);
  const struct {
    const char* name;
    std::uint32_t kind;
  } viewer[] = {{"sort", 3},      {"userpath", 3}, {"kestrel", 1},   {"version", 1},
                {"kestrelhome", 3}, {"help", 1},   {"locking", 2},   {"forcemerge", 2},
                {"adjustmentfilename", 3},         {"applyadjustments", 2}, {"diff", 3}};
  for (const auto& v : viewer) t.push_back({v.name, v.kind, optNotGiven, {}});
  const RuntimeOption* rt = runtimeOptions();
  for (int i = 0; i < kRuntimeOptionCount; ++i) t.push_back({rt[i].name, optValueOptional, optNotGiven, {}});
  t.push_back({"ignore_this_kestrel_arg", optValueOptional, optNotGiven, {}});
  return t;
}

// Example: "-sort=name" gives name "-sort" and value "name". Both "-sort=" and "-help" give an
// empty value, so a trailing '=' counts as no value at all.
void splitArgument(const char* arg, std::string& name, std::string& value) {
  const char* eq = strchr(arg, '=');
  if (eq) {
    name.assign(arg, static_cast<size_t>(eq - arg));
    value = eq + 1;
  } else {
    name = arg;
    value.clear();
  }
}

ErrorCode parseViewerOptions(const char* programName, std::vector<ViewerOption>& table, int& argc,
                             char** argv) {
  int errors = 0;
  int kept = 0;
  // Scanning starts at argv[0]. Non-option arguments are packed to the front of argv in their
  // original order, and kept counts them.
  for (int i = 0; i < argc; ++i) {
    char* arg = argv[i];
    if (arg == nullptr || arg[0] == '\0') continue;  // empty arguments are dropped
    if (arg[0] != '-') {
      argv[kept++] = arg;
      continue;
    }
    std::string name, value;
    splitArgument(arg, name, value);
    ViewerOption* row = nullptr;
    for (auto& r : table) {
      if (optionNamesMatch(name.c_str(), r.name.c_str())) {
        row = &r;
        break;
      }
    }
    if (!row) {
      reportError(argError, "%s: unknown option '%s'.\n", programName, arg);
      ++errors;
      continue;
    }
    // A repeated option is skipped silently, even when its first occurrence was in error, so only
    // the first occurrence is ever reported.
    if (row->state != optNotGiven) continue;  // the first occurrence wins
    if (!value.empty()) {
      if (row->kind == optNoValue) {
        reportError(argError, "%s: option %s should not include a value.\n", programName, arg);
        row->state = optInError;
        ++errors;
      } else {
        row->value = value;
        row->state = optGiven;
      }
    } else if (row->kind == optValueRequired) {
      // Example: "-sort=" reaches here with an empty value, and sort requires one, so it is an
      // error rather than a given option.
      reportError(argError, "%s: option %s must include a value.\n", programName, arg);
      row->state = optInError;
      ++errors;
    } else {
      row->value.clear();
      row->state = optGiven;
    }
  }
  // The vacated tail is nulled, so every entry past the new argc is null.
  for (int i = kept; i < argc; ++i) argv[i] = nullptr;
  argc = kept;
  return errors ? argError : allOK;
}

const ViewerOption* findGivenOption(const char* name, const std::vector<ViewerOption>& table) {
  for (const auto& r : table) {
    // Uses an exact name comparison, not optionNamesMatch. The first row with that name decides,
    // and a row that was not given or was in error gives null.
    if (r.name == name) return r.state == optGiven ? &r : nullptr;
  }
  return nullptr;
}

bool getBoolViewerOption(const char* name, const std::vector<ViewerOption>& table, bool whenAbsent,
                         bool whenEmpty) {
  const ViewerOption* o = findGivenOption(name, table);
  if (!o) return whenAbsent;
  if (o->value.empty()) return whenEmpty;
  for (const char* w : {"no", "off", "false"})
    if (optionNamesMatch(o->value.c_str(), w)) return false;
  for (const char* w : {"yes", "on", "true"})
    if (optionNamesMatch(o->value.c_str(), w)) return true;
  // Any other value is fatal. The usage hint shows the value that an empty setting would stand
  // for.
  reportError(argError, "Option '%s=%s' must be a boolean (usage: -%s=%s).\n", name,
              o->value.c_str(), name, whenEmpty ? "yes" : "no");
  exitWithCode(argError);
}
