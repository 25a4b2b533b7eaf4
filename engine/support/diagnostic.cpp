// Console diagnostics: message layout, limits, clean-up actions.
#include "engine/support/diagnostic.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/support/cleanup_paths.h"

namespace {

// Process-wide diagnostic settings and counters. warnings and errors count every message,
// including those held back by a limit. warningsPrinted and limitedErrorsPrinted count only those
// shown, and the limits are checked against them; suppressed counts the held-back ones.
struct State {
  std::string label;
  std::string product = "Kestrelgauge";
  std::string command = "kestrel";
  std::string version;
  int level = 0;
  bool quiet = false;
  unsigned warningLimit = 0, errorLimit = 0;
  unsigned warnings = 0, errors = 0, suppressed = 0, limitedErrorsPrinted = 0;
  unsigned warningsPrinted = 0;
  bool ignoreInternal = false, continueInternal = false;
  bool noticePrinted = false;
  std::string currentFile;
  bool hasCurrentFile = false;
  std::string lastPrintedFile;
  std::vector<std::string> prior;
  std::vector<std::pair<diag::CleanupFn, void*>> cleanups;
  std::vector<std::string> verbose;
};

State& st() {
  static State* s = new State;  // never destroyed: messages may come from exit paths
  return *s;
}

// Formats with vasprintf and returns an empty string when formatting fails.
std::string vformat(const char* fmt, va_list ap) {
  char* text = nullptr;
  int n = vasprintf(&text, fmt, ap);
  if (n < 0 || !text) return std::string();
  std::string out(text, static_cast<size_t>(n));
  free(text);
  return out;
}

void emit(const char* tag, const std::string& text) {
  State& s = st();
  // stdout is flushed first so that ordinary output already produced appears before the message.
  // The file line is printed only when the current file differs from the last one printed: two
  // warnings for a.kgv give one header, and going to b.kgv and back to a.kgv prints it again.
  fflush(stdout);
  if (s.hasCurrentFile && s.currentFile != s.lastPrintedFile) {
    fprintf(stderr, "While processing file %s:\n", s.currentFile.c_str());
    s.lastPrintedFile = s.currentFile;
  }
  fprintf(stderr, "%s: %s: %s", s.label.c_str(), tag, text.c_str());
  if (text.empty() || text.back() != '\n') fputc('\n', stderr);
  fflush(stderr);
}

void systemErrorLine(int err) {
  if (err > 0) {
    fprintf(stderr, "%s: %s\n", "System error code", strerror(err));
    fflush(stderr);
  }
}

// Printed at most once per process, whichever message calls it.
void supportNotice() {
  State& s = st();
  if (s.noticePrinted) return;
  s.noticePrinted = true;
  fprintf(stderr,
          "This may be a problem in %s%s%s.  If it persists, please report it to your\n"
          "%s support contact, with the messages above and the data files involved.\n",
          s.product.c_str(), s.version.empty() ? "" : " ", s.version.c_str(), s.product.c_str());
  fflush(stderr);
}

// Backtraces are printed only while this environment variable is set, whatever its value.
bool whereAmIRequested() { return getenv("QUOR_WHERE_AM_I") != nullptr; }

// Registered clean-up actions and paths run before exit(1), so held locks and unfinished files are
// removed on a fatal error.
[[noreturn]] void fatalExit() {
  diag::runCleanups();
  fflush(stdout);
  fflush(stderr);
  exit(1);
}

}  // namespace

namespace diag {

// A null label becomes empty, while a null product or command keeps the current value.
void setIdentity(const char* lbl, const char* product, const char* command) {
  st().label = lbl ? lbl : "";
  if (product) st().product = product;
  if (command) st().command = command;
}
void setVersionText(const char* version) { st().version = version ? version : ""; }
const std::string& label() { return st().label; }
void setLevel(int l) { st().level = l; }
int level() { return st().level; }
void setQuiet(bool q) { st().quiet = q; }
void setWarningLimit(unsigned limit) { st().warningLimit = limit; }
void setErrorLimit(unsigned limit) { st().errorLimit = limit; }
unsigned warningCount() { return st().warnings; }
unsigned errorCount() { return st().errors; }
unsigned suppressedCount() { return st().suppressed; }
void setIgnoreInternalErrors(bool ignore) { st().ignoreInternal = ignore; }
void setContinueAfterInternalErrors(bool cont) { st().continueInternal = cont; }

void setCurrentFile(const char* name) {
  st().hasCurrentFile = name != nullptr;
  st().currentFile = name ? name : "";
}

void addPriorInformation(const char* text) { st().prior.emplace_back(text ? text : ""); }
const std::vector<std::string>& priorInformation();
const std::vector<std::string>& priorInformation() { return st().prior; }

void addCleanup(CleanupFn fn, void* arg) { st().cleanups.emplace_back(fn, arg); }

void removeCleanup(CleanupFn fn, void* arg) {
  auto& c = st().cleanups;
  for (auto it = c.begin(); it != c.end(); ++it) {
    if (it->first == fn && it->second == arg) {
      c.erase(it);
      return;
    }
  }
  // Only the first matching pair is removed. A pair never added is reported at Diag level and
  // otherwise ignored.
  kgDiag("RemoveCleanup: Could not find cleanup.");
}

void runCleanups() {
  // Each action runs once, latest first, even if one of them ends in another fatal error.
  auto& c = st().cleanups;
  while (!c.empty()) {
    auto action = c.back();
    c.pop_back();
    action.first(action.second);
  }
  // Held locks and unfinished files go with the process.
  removeCleanupPaths();
}

// Categories are kept without duplicates, so turning one on twice, or off when absent, changes
// nothing.
void enableVerbose(const char* category, bool on) {
  auto& v = st().verbose;
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (*it == category) {
      if (!on) v.erase(it);
      return;
    }
  }
  if (on) v.emplace_back(category);
}

}  // namespace diag

#define KG_FORMAT_ARGS(var)  \
  va_list ap;                \
  va_start(ap, fmt);         \
  std::string var = vformat(fmt, ap); \
  va_end(ap)

// Note, Verify, Diag and Debug need levels 1 to 4 respectively and ignore the quiet setting.
// kgTracedNote is the reverse: it is shown whatever the level, unless quiet is set.
void kgNote(const char* fmt, ...) {
  if (st().level < 1) return;
  KG_FORMAT_ARGS(text);
  emit("Note", text);
}

void kgVerify(const char* fmt, ...) {
  if (st().level < 2) return;
  KG_FORMAT_ARGS(text);
  emit("Verify", text);
}

void kgDiag(const char* fmt, ...) {
  if (st().level < 3) return;
  KG_FORMAT_ARGS(text);
  emit("Diag", text);
}

void kgDebug(const char* fmt, ...) {
  if (st().level < 4) return;
  KG_FORMAT_ARGS(text);
  emit("Debug", text);
}

void kgTracedNote(const char* fmt, ...) {
  if (st().quiet) return;
  KG_FORMAT_ARGS(text);
  emit("Note", text);
  kgWhereAmI();
}

void kgWarning(const char* fmt, ...) {
  State& s = st();
  if (s.quiet) return;
  // A limit of zero means no limit. With a limit of 3, the fourth warning is counted in warnings
  // and suppressed but not printed. Under quiet, nothing is counted at all.
  if (s.warningLimit != 0 && s.warningsPrinted >= s.warningLimit) {
    ++s.warnings;
    ++s.suppressed;
    return;
  }
  KG_FORMAT_ARGS(text);
  emit("Warning", text);
  ++s.warningsPrinted;
  kgWhereAmI();
  ++s.warnings;
}

void kgError(const char* fmt, ...) {
  State& s = st();
  if (s.quiet) return;
  KG_FORMAT_ARGS(text);
  emit("Error", text);
  ++s.errors;
  kgWhereAmI();
  supportNotice();
}

// Its limit counts only messages from this function, separately from kgError, and it adds no
// support notice.
void kgLimitedError(const char* fmt, ...) {
  State& s = st();
  if (s.quiet) return;
  if (s.errorLimit != 0 && s.limitedErrorsPrinted >= s.errorLimit) {
    ++s.errors;
    ++s.suppressed;
    return;
  }
  KG_FORMAT_ARGS(text);
  emit("Error", text);
  ++s.limitedErrorsPrinted;
  kgWhereAmI();
  ++s.errors;
}

void kgInternalError(const char* fmt, ...) {
  // errno is read before formatting, which may change it, so that the system error line shows the
  // failing call's code.
  int err = errno;
  KG_FORMAT_ARGS(text);
  emit("Internal error", text);
  systemErrorLine(err);
  kgWhereAmI();
  State& s = st();
  // When ignoring is set it returns without the notice; when continuing is set it prints the
  // notice and returns; otherwise the process exits.
  if (s.ignoreInternal) return;
  supportNotice();
  if (!s.continueInternal) fatalExit();
}

void kgFatal(const char* fmt, ...) {
  int err = errno;
  KG_FORMAT_ARGS(text);
  emit("Error", text);
  systemErrorLine(err);
  kgWhereAmI();
  fatalExit();
}

void kgFatalWithNotice(const char* fmt, ...) {
  int err = errno;
  KG_FORMAT_ARGS(text);
  // Unlike kgFatal, the support notice comes before the message.
  supportNotice();
  emit("Error", text);
  systemErrorLine(err);
  kgWhereAmI();
  fatalExit();
}

void kgVerbose(const char* category, const char* fmt, ...) {
  bool enabled = false;
  // The message's tag is the category name itself.
  for (const auto& c : st().verbose) enabled = enabled || c == category;
  if (!enabled) return;
  KG_FORMAT_ARGS(text);
  emit(category, text);
}

void kgFileWriteWarning(unsigned reason, const char* what, const char* name) {
  // errno is saved first because kgWarning may change it. Only one message is printed, for the
  // first bit set in this order: reason 5 (1 and 4) gives the open message alone. Bits 8, 16 and
  // 32 add no system error line.
  int err = errno;
  if (reason & 1) {
    kgWarning("Could not open %s %s for writing.  Cancelling.", what, name);
    systemErrorLine(err);
  } else if (reason & 2) {
    kgWarning("Write to %s %s: close failed; probably the file system is full.", what, name);
    systemErrorLine(err);
  } else if (reason & 4) {
    kgWarning("Write to %s %s failed.  Cancelling.", what, name);
    systemErrorLine(err);
  } else if (reason & (8 | 16)) {
    kgWarning("Bad %s filename option; write cancelled.", what);
  } else if (reason & 32) {
    kgWarning("File %s already exists; write cancelled.", name);
  }
}

void kgWhereAmI() {
  if (!whereAmIRequested()) return;
  // Up to 101 frames are printed as raw addresses, without symbol names.
  void* frames[101];
  int n = backtrace(frames, 101);
  fprintf(stderr, "This is happening in %s:\n", st().label.c_str());
  for (int i = 0; i < n; ++i) fprintf(stderr, "%d: %p\n", i, frames[i]);
  fflush(stderr);
}
