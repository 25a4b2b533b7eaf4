// kestrel-import: lcov tracefiles, gcov JSON files (compressed or not) and build trees
// (gcov run on their .gcda files) into one .kgv file.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "engine/coverage/kgv_file.h"
#include "engine/coverage/kgv_lock.h"
#include "engine/support/diagnostic.h"
#include "engine/support/gnu_options.h"
#include "engine/support/signal_report.h"
#include "engine/support/errors.h"
#include "import/coverage_import.h"
#include "import/gcov_runner.h"
#include "import/import_records.h"
#include "import/path_rewrite.h"
#include "import/source_filter.h"

namespace {

// The exit statuses listed here are the ones runImport returns: fail gives 2, and inputs left out
// give 3.
const char kUsage[] =
    "usage: kestrel-import -o OUT.kgv [OPTIONS] INPUT...\n"
    "Each INPUT is an lcov tracefile (.info), gcov JSON (gcov --json-format), plain or\n"
    "gzip-compressed, recognised from its content, or a build directory: gcov is run on\n"
    "every .gcda file under it, and objects that never ran (a .gcno alone) count zero.\n"
    "Options:\n"
    "  -o, --output FILE          the data file to write\n"
    "  -b, --base-directory DIR   relative source paths of tracefiles are taken from DIR\n"
    "                             (default: the current directory)\n"
    "      --root DIR             keep only sources under DIR (default: the current\n"
    "                             directory; --root / keeps every file)\n"
    "      --include REGEX        keep only sources whose path matches (repeatable)\n"
    "      --exclude REGEX        leave out sources whose path matches (repeatable)\n"
    "      --substitute FROM=TO   source paths beginning with FROM begin with TO instead\n"
    "                             (repeatable; the first that matches is used)\n"
    "      --no-unexecuted        leave out objects of build directories that never ran\n"
    "      --keep-going           an input that cannot be read is left out with a warning,\n"
    "                             and the exit status is 3 (the default)\n"
    "      --strict               an input that cannot be read ends the import\n"
    "      --gcov-tool PROGRAM    the gcov to run on build directories (default: gcov)\n"
    "  -j, --jobs N               gcov processes at once (default: one per processor)\n"
    "  -q, --quiet                no summary\n"
    "  -h, --help                 this text\n"
    "Exit status: 0 when every input was imported, 3 when some were left out (see the\n"
    "warnings), 2 when nothing was written.\n";

// Help asked for goes to standard output with status 0; usage after an error goes to standard
// error.
int usage(int status) {
  fputs(kUsage, status == 0 ? stdout : stderr);
  return status;
}

// Every fatal message ends the program with status 2, the status for "nothing was written".
int fail(const std::string& message) {
  fprintf(stderr, "kestrel-import: %s\n", message.c_str());
  return 2;
}

// The folder a new file at `path` goes into.
std::string folderOf(const std::string& path) {
  // "a.kgv" gives ".", "/a.kgv" gives "/", and "out/x/a.kgv" gives "out/x".
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "72.0% (245 of 340)", or "- (0 of 0)".
std::string rate(std::uint64_t hit, std::uint64_t all) {
  // With `all` zero the text stays "-", so there is no division by zero. For example, 1 of 3 gives
  // "33.3% (1 of 3)".
  char pct[32] = "-";
  if (all != 0) snprintf(pct, sizeof pct, "%.1f%%", 100.0 * static_cast<double>(hit) / static_cast<double>(all));
  return std::string(pct) + " (" + std::to_string(hit) + " of " + std::to_string(all) + ")";
}

// What the import holds, as lcov sums it up, and what it left out.
std::string summaryText(const std::string& out, const ImportedData& data, const LeftOut& leftOut, const std::string& root) {
  // A file counts as never ran when none of its lines has a nonzero count, and that includes a
  // file with no lines at all.
  std::uint64_t lines = 0, linesHit = 0, functions = 0, called = 0, branches = 0, taken = 0, neverRan = 0;
  for (const ImportedFile& f : data.files) {
    std::uint64_t hit = 0;
    for (const auto& [line, hits] : f.lines) hit += hits != 0;
    lines += f.lines.size();
    linesHit += hit;
    neverRan += hit == 0;
    functions += f.functions.size();
    for (const ImportedFunction& fn : f.functions) called += fn.calls != 0;
    // Each branch outcome counts once and is taken when its count is nonzero.
    for (const auto& [line, outcomes] : f.branches)
      for (const auto& [key, n] : outcomes) ++branches, taken += n != 0;
  }
  std::string first = "Wrote " + out + ": " + std::to_string(data.files.size()) + " source files";
  if (neverRan != 0) first += " (" + std::to_string(neverRan) + " never ran)";
  if (leftOut.outsideRoot != 0)
    first += "; left out " + std::to_string(leftOut.outsideRoot) + " outside " + root + " (--root / keeps them)";
  // outsideRoot is part of files, so the remainder are the files dropped by the patterns.
  if (leftOut.files > leftOut.outsideRoot)
    first += "; left out " + std::to_string(leftOut.files - leftOut.outsideRoot) + " by --include or --exclude";
  if (leftOut.files != 0) first += ", " + std::to_string(leftOut.lines) + " lines in all";
  return first + "\nLines " + rate(linesHit, lines) + ", functions " + rate(called, functions) + ", branches " +
         rate(taken, branches) + "\n";
}

int runImport(int argc, char** argv) {
  // Stopped part way, the output's lock and its unfinished new copy go with the process.
  kgInstallSignalHandlers();
  std::string out, base, root;
  std::vector<std::string> includes, excludes;
  std::vector<PathRewrite> rewrites;
  GcovRunOptions gcov;
  std::vector<std::string> inputs;
  bool inputsOnly = false, unexecuted = true, strict = false, quiet = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // `missing` is set aside here and never read.
    auto value = [&](const char* shortName, const char* longName, std::string& to) {
      bool missing = false;
      return gnuOptionValue(argc, argv, i, shortName, longName, to, missing);
    };
    // These are declared for each argument, so every --include, --exclude or --jobs value starts
    // empty.
    std::string jobs, pattern, rewrite;
    // After "--" everything is an input. Before it, an empty argument, a lone "-" or anything not
    // starting with '-' is one.
    if (inputsOnly || a.empty() || a[0] != '-' || a == "-") {
      inputs.push_back(a);
    } else if (a == "--") {
      inputsOnly = true;
    } else if (a == "-h" || a == "--help") {
      return usage(0);
    } else if (a == "--no-unexecuted" || a == "--keep-going" || a == "--strict" || a == "-q" || a == "--quiet") {
      // The three flags combine. --strict sets strict, --keep-going clears it, and the last one
      // given wins: "--strict --keep-going" ends non-strict. --no-unexecuted and -q only ever
      // switch their setting one way.
      unexecuted = unexecuted && a != "--no-unexecuted";
      strict = a == "--strict" || (strict && a != "--keep-going");
      quiet = quiet || a == "-q" || a == "--quiet";
    } else if (value("-o", "--output", out) || value("-b", "--base-directory", base) ||
               value(nullptr, "--gcov-tool", gcov.gcov) || value(nullptr, "--root", root)) {
      continue;
    } else if (value(nullptr, "--include", pattern)) {
      includes.push_back(pattern);
    } else if (value(nullptr, "--exclude", pattern)) {
      excludes.push_back(pattern);
    } else if (value(nullptr, "--substitute", rewrite)) {
      // The entry is appended before it is parsed, and a bad one ends the program.
      rewrites.emplace_back();
      if (!parsePathRewrite(rewrite, rewrites.back()))
        return fail("--substitute wants FROM=TO (a path prefix and what replaces it), not '" + rewrite + "'");
    } else if (value("-j", "--jobs", jobs)) {
      char* end = nullptr;
      // `end` must reach the terminator. So "", "4x", 0 and anything above 256 are all refused.
      unsigned long n = strtoul(jobs.c_str(), &end, 10);
      if (jobs.empty() || *end != '\0' || n == 0 || n > 256)
        return fail("--jobs wants a number from 1 to 256, not '" + jobs + "'");
      gcov.jobs = static_cast<unsigned>(n);
    } else {
      fprintf(stderr, "kestrel-import: unknown option '%s'\n", a.c_str());
      return usage(2);
    }
  }
  // Both an output and at least one input are needed; without them, usage is shown with status 2.
  if (out.empty() || inputs.empty()) return usage(2);
  if (gcov.gcov.empty()) return fail("--gcov-tool wants a program");

  // Checked first, so that a long import does not end in a message about locks.
  std::string folder = folderOf(out);
  // Here stat tells a missing folder apart from a path that exists but is no folder.
  if (!isDirectory(folder)) {
    struct stat st;
    bool exists = stat(folder.c_str(), &st) == 0;
    return fail("cannot write " + out + ": the folder " + folder +
                (exists ? " is not a folder" : " does not exist"));
  }
  if (!base.empty()) {
    if (!isDirectory(base)) return fail("--base-directory " + base + ": no such directory");
    // The base is normalised only after it is known to be a directory.
    base = normalisedSourcePath(base, "");
  }
  // Without --root, the root defaults to the current directory. An empty base for "" is taken to
  // mean that directory is unknown.
  if (root.empty() && sourceBaseDirectory("").empty()) return fail("the current directory cannot be found: give --root");
  SourceFilter filter(normalisedSourcePath(root.empty() ? "." : root, ""));
  std::string patternError;
  // Patterns are compiled before any input is read, so a bad one fails at once.
  for (const auto& p : includes)
    if (!filter.include(p, patternError)) return fail("--include " + patternError);
  for (const auto& p : excludes)
    if (!filter.exclude(p, patternError)) return fail("--exclude " + patternError);

  ImportedData data;
  data.baseDirectory = base;
  data.rewrites = rewrites;
  std::vector<std::string> leftOut;
  // An input that cannot be read: the import ends when strict, else it is left out.
  auto unread = [&](const std::string& input, const std::string& message) {
    // When strict, this returns false, and the caller ends with fail(message) without this
    // warning. Otherwise it warns and records the input, and any record makes the exit status 3.
    if (strict) return false;
    fprintf(stderr, "kestrel-import: %s; it is left out (--strict ends the import instead)\n", message.c_str());
    leftOut.push_back(input);
    return true;
  };
  for (const auto& input : inputs) {
    // Build directories go through gcov. Files are read and recognised from their content.
    if (isDirectory(input)) {
      BuildTreeFiles files;
      std::string error;
      if (!findCoverageFiles(input, files, error)) {
        if (!unread(input, error)) return fail(error);
        continue;
      }
      // Every unreadable file inside a tree adds another record for the same input. Only whether
      // the list is empty matters for the exit status.
      for (const auto& message : files.unreadable)
        if (!unread(input, message)) return fail(message);
      // The tree is refused when it has no .gcda files and either has no objects that never ran or
      // --no-unexecuted drops them. A tree with only .gcno files under --no-unexecuted is refused.
      if (files.data.empty() && (files.neverRan.empty() || !unexecuted)) {
        const std::string message = "no .gcda files under " + input +
                                    ": build with --coverage (when compiling and linking), run the program or "
                                    "its tests, then import the build directory";
        if (!unread(input, message)) return fail(message);
        continue;
      }
      std::vector<std::string> objects = files.data;
      // Objects that never ran are added after the ones that ran, and only when unexecuted is set.
      if (unexecuted) objects.insert(objects.end(), files.neverRan.begin(), files.neverRan.end());
      std::vector<std::string> warnings, missing;
      // importGcdaFiles adds straight into `data`. A false from it is fatal even without --strict.
      if (!importGcdaFiles(objects, gcov, data, warnings, missing, error)) return fail(error);
      for (const auto& w : warnings) fprintf(stderr, "kestrel-import: %s\n", w.c_str());
      // Under --keep-going, what gcov could not read joins leftOut, which makes the exit status 3.
      if (!missing.empty() && strict) return fail("gcov could not read all of " + input + " (see above)");
      leftOut.insert(leftOut.end(), missing.begin(), missing.end());
      continue;
    }
    // Read apart, so that an input that fails half way adds nothing.
    ImportedData one;
    // `one` is separate from `data`, so it gets its own copy of the base and rewrites.
    one.baseDirectory = base;
    one.rewrites = rewrites;
    ImportError error;
    bool handled = false;
    // The plain tracefile reader is tried first. When it does not handle the input, the text is
    // read and its format detected from the content.
    bool ok = readPlainTracefile(input, one, error, handled);
    if (!handled) {
      std::string text;
      ok = readInputText(input, text, error);
      if (ok) {
        switch (detectFormat(text)) {
          case InputFormat::lcov: ok = readLcovTracefile(input, text, one, error); break;
          case InputFormat::gcovJson: ok = readGcovJson(input, text, one, error); break;
          case InputFormat::unknown:
            error = {input, 1, "neither an lcov tracefile nor gcov JSON"};
            ok = false;
            break;
        }
      }
    }
    if (!ok) {
      if (!unread(input, error.text())) return fail(error.text());
      continue;
    }
    // Only inputs read whole are merged into `data`.
    addImportedData(data, std::move(one));
  }
  std::vector<std::string> warnings;
  // Exclusion markers are applied once, after every input is merged and before the filter.
  applyExclusionMarkers(data, warnings);
  for (const auto& w : warnings) fprintf(stderr, "kestrel-import: %s\n", w.c_str());
  // This check comes before the filter, so an import with no data is told apart from one the
  // filter emptied.
  if (data.files.empty()) return fail("the inputs hold no coverage data");
  const LeftOut left = leaveOutSources(data, filter);
  if (data.files.empty()) {
    // The message splits the count into files outside the root and files dropped by patterns, and
    // names the default root when --root was not given.
    return fail("every source file was left out: " + std::to_string(left.outsideRoot) + " of the " +
                std::to_string(left.files) + " lie outside " + filter.root() +
                (root.empty() ? " (the current directory)" : "") +
                "; give --root the project's directory, or --root / to keep them all" +
                (left.files > left.outsideRoot ? ", and check --include and --exclude" : ""));
  }
  // Summed up before the data go into the records.
  const std::string summary = quiet ? "" : summaryText(out, data, left, filter.root());

  // The current time is kept in 32 bits.
  auto now = static_cast<std::uint32_t>(time(nullptr));
  auto kgv = makeImportedDataReleasing(data, now);
  // Other programs may be reading or merging into the same file: write under its lock.
  ErrorCode rc = lockKgvFile(out);
  if (rc == allOK) {
    // If the write throws, the lock is released before the exception goes on to main's handlers.
    try {
      rc = writeKgvFile(out, *kgv);
    } catch (...) {
      unlockKgvFile(out);  // no lock left behind for others to wait on
      throw;
    }
    // Unlocking is always tried after the write. A write error wins, and an unlock error is
    // reported only when the write succeeded.
    ErrorCode unlocked = unlockKgvFile(out);
    if (rc == allOK) rc = unlocked;
  }
  // Lock directory errors get this program's own message.
  if (rc == lockDirNotCreated || rc == lockDirNotRemove) {
    // The viewer's text for these offers -locking=no, which is no option of this program.
    const std::string& detail = rc.detail();
    return fail("cannot write " + out + ": its lock directory could not be " +
                (rc == lockDirNotCreated ? "created" : "removed") + "; check that you may write in " + folder +
                (detail.empty() ? "" : "\n" + detail));
  }
  if (rc != allOK) return fail("cannot write " + out + ":\n" + errorMessage(rc));
  // The summary is printed only once the file is written, and it is empty with -q.
  fputs(summary.c_str(), stdout);
  // 3 when any input, or part of a build tree, was left out.
  return leftOut.empty() ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  // Data that do not fit in memory (or a limit set on it) end the import with a message,
  // as any other failure does; the output is replaced only when written whole.
  try {
    // Failures thrown anywhere in the import end here with status 2, as fail gives.
    return runImport(argc, argv);
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  } catch (const std::exception& e) {
    return fail(std::string("stopped: ") + e.what());
  }
}
