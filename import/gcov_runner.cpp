// Running gcov over a build tree: the .gcda files in batches, one gcov process per
// processor, each batch's JSON read as it comes and the batches added up in file order, so
// the result does not depend on which process finished first.
#include "import/gcov_runner.h"

#include <dirent.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "engine/support/run_command.h"


namespace fs = std::filesystem;

bool findCoverageFiles(const std::string& dir, BuildTreeFiles& files, std::string& error) {
  std::error_code ec;
  const fs::path root = normalisedSourcePath(dir, "");
  fs::recursive_directory_iterator it(root, ec);
  if (ec) {
    error = "cannot read the directory " + dir + ": " + ec.message();
    return false;
  }
  std::vector<std::string> notes;
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) {
      error = "cannot read the directory " + dir + ": " + ec.message();
      return false;
    }
    std::error_code typeError;
    const fs::path& path = it->path();
    if (it->is_symlink(typeError)) continue;
    if (it->is_directory(typeError)) {
      // A folder that cannot be read is stepped over, and said so: its objects are missing.
      if (DIR* d = opendir(path.c_str())) {
        closedir(d);
      } else {
        files.unreadable.push_back("cannot read the directory " + path.string() + ": " + strerror(errno) +
                                 " (make it readable, or import as a user who may read it)");
        it.disable_recursion_pending();
      }
    } else if (path.extension() == ".gcda" && it->is_regular_file(typeError)) {
      files.data.push_back(normalisedSourcePath(path.string(), ""));
    } else if (path.extension() == ".gcno" && it->is_regular_file(typeError)) {
      notes.push_back(normalisedSourcePath(path.string(), ""));
    }
  }
  std::sort(files.data.begin(), files.data.end());
  std::sort(notes.begin(), notes.end());
  for (std::string& n : notes) {
    const std::string gcda = n.substr(0, n.size() - 5) + ".gcda";
    if (!std::binary_search(files.data.begin(), files.data.end(), gcda)) files.neverRan.push_back(std::move(n));
  }
  return true;
}

namespace {

unsigned processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 1;
}

struct Batch {
  std::vector<std::string> files;
  ImportedData data;
  std::vector<std::string> warnings;
  std::vector<std::string> leftOut;
  std::string error;  // gcov cannot be run at all
};

// The files of a list as a message names them.
std::string named(const std::vector<std::string>& files) {
  return files.front() + (files.size() > 1 ? " and " + std::to_string(files.size() - 1) + " more" : "");
}

// Runs the program with the arguments; its standard output and error gathered. False with
// the error when it cannot be started or is killed.
bool runGcov(const GcovRunOptions& options, const std::vector<std::string>& files, std::string& out,
             std::string& err, int& status, std::string& error, bool& started) {
  std::vector<std::string> args = {options.gcov, "--json-format", "--stdout", "--branch-probabilities"};
  args.insert(args.end(), files.begin(), files.end());
  CommandOutput run;
  const ErrorCode rc = runCommand(args, run);
  started = run.startError == 0;
  if (!started) {
    if (run.startError == ENOENT)
      error = "cannot run gcov: '" + options.gcov + "' was not found" +
              (options.gcov.find('/') == std::string::npos ? " on PATH" : "") +
              "; install gcc's gcov (the Debian package gcc), or name the program with --gcov-tool";
    else
      error = "cannot run gcov ('" + options.gcov + "'): " + strerror(run.startError);
    return false;
  }
  if (rc != allOK) {
    error = "cannot run gcov ('" + options.gcov + "'): " + rc.detail();
    return false;
  }
  out = std::move(run.out);
  err = std::move(run.err);
  // runCommand gives a killed child 128 + its signal; gcov itself exits with 0 or 1.
  if (run.status > 128) {
    error = "gcov was killed by signal " + std::to_string(run.status - 128) + " while reading " + named(files);
    return false;
  }
  status = run.status;
  return true;
}

// What gcov says of an object that never ran when given its notes file alone: expected.
bool asked(const std::vector<std::string>& files, const std::string& line) {
  static const std::string notRun = ".gcda:cannot open data file, assuming not executed";
  if (!line.ends_with(notRun)) return false;
  const std::string notes = line.substr(0, line.size() - notRun.size()) + ".gcno";
  return std::find(files.begin(), files.end(), notes) != files.end();
}

// What gcov says of a source modified after its object was compiled, and the note after the
// first such line.
const char kNewerSource[] = ":source file is newer than notes file";
const char kOncePerSource[] = "(the message is displayed only once per source file)";

// One gcov run over the files into `b`. False when gcov failed on them as a whole (killed,
// or output that cannot be read), with the reason in `failure`.
bool runOnce(const GcovRunOptions& options, const ImportedData& like, const std::vector<std::string>& files, Batch& b,
             std::string& failure) {
  std::string out, err;
  int status = 0;
  bool started = false;
  if (!runGcov(options, files, out, err, status, failure, started)) {
    if (!started) b.error = failure;
    return false;
  }
  // gcov reports the files it cannot read (a missing, stale or damaged notes file) and goes
  // on with the others: each such line names a file whose coverage is missing.
  for (size_t at = 0; at < err.size();) {
    size_t nl = err.find('\n', at);
    std::string line = err.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    at = nl == std::string::npos ? err.size() : nl + 1;
    if (line.empty() || asked(files, line) || line == kOncePerSource) continue;
    b.warnings.push_back("gcov: " + line);
    // A source newer than its notes file (as after the viewer wrote its markers into it) is
    // still read: its coverage is there.
    if (line.find(kNewerSource) == std::string::npos) b.leftOut.push_back(line.substr(0, line.find(':')));
  }
  if (out.find_first_not_of(" \t\r\n") == std::string::npos) {
    if (status != 0 && err.empty()) {
      failure = "gcov exited with status " + std::to_string(status) + " on " + named(files);
      return false;
    }
    return true;
  }
  ImportedData data;
  data.baseDirectory = like.baseDirectory;
  data.rewrites = like.rewrites;
  ImportError e;
  if (!readGcovJson("gcov's output for " + named(files), out, data, e)) {
    failure = e.text();
    return false;
  }
  addImportedData(b.data, std::move(data));
  return true;
}

void runBatch(const GcovRunOptions& options, const ImportedData& like, Batch& b) {
  std::string failure;
  if (runOnce(options, like, b.files, b, failure) || !b.error.empty()) return;
  // Which of them gcov fails on, run alone: only those are left out (and only what gcov
  // says of each alone is told).
  b.warnings.clear();
  b.leftOut.clear();
  std::vector<std::string> alone = b.files.size() > 1 ? b.files : std::vector<std::string>();
  if (alone.empty()) {
    b.warnings.push_back(failure + "; its coverage is left out");
    b.leftOut.push_back(b.files.front());
    return;
  }
  for (const std::string& f : alone) {
    if (runOnce(options, like, {f}, b, failure)) continue;
    if (!b.error.empty()) return;
    b.warnings.push_back(failure + "; its coverage is left out");
    b.leftOut.push_back(f);
  }
}

}  // namespace

bool importGcdaFiles(const std::vector<std::string>& files, const GcovRunOptions& options, ImportedData& data,
                     std::vector<std::string>& warnings, std::vector<std::string>& leftOut, std::string& error) {
  if (files.empty()) return true;
  unsigned jobs = options.jobs != 0 ? options.jobs : processors();
  // Batches small enough to keep every process busy to the end, large enough that starting
  // gcov costs little beside its work.
  size_t per = (files.size() + jobs * 4 - 1) / (jobs * 4);
  per = std::clamp<size_t>(per, 1, 64);
  std::vector<Batch> batches;
  for (size_t i = 0; i < files.size(); i += per) {
    batches.emplace_back();
    batches.back().files.assign(files.begin() + i, files.begin() + std::min(files.size(), i + per));
  }
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  auto work = [&] {
    for (size_t i; !stop && (i = next++) < batches.size();) {
      runBatch(options, data, batches[i]);
      if (!batches[i].error.empty()) stop = true;  // gcov cannot be run: no point going on
    }
  };
  std::vector<std::thread> threads;
  unsigned n = std::min<size_t>(jobs, batches.size());
  try {
    for (unsigned t = 1; t < n; ++t) threads.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads than asked for: the ones there are (and this one) do all the batches.
  }
  work();
  for (auto& t : threads) t.join();
  std::vector<std::string> said;
  for (Batch& b : batches) {
    said.insert(said.end(), b.warnings.begin(), b.warnings.end());
    leftOut.insert(leftOut.end(), b.leftOut.begin(), b.leftOut.end());
    if (!b.error.empty()) {
      error = b.error;
      return false;
    }
    addImportedData(data, std::move(b.data));
  }
  gatherGcovWarnings(said);
  warnings.insert(warnings.end(), said.begin(), said.end());
  return true;
}

void gatherGcovWarnings(std::vector<std::string>& warnings) {
  // The kind of a line "gcov: FILE:WHAT 'OTHER FILE'" is its WHAT.
  const auto kindOf = [](const std::string& w) -> std::string {
    if (!w.starts_with("gcov: ")) return {};
    const size_t colon = w.find(':', 6);
    if (colon == std::string::npos) return {};
    std::string kind = w.substr(colon + 1);
    if (const size_t quote = kind.rfind(" '"); quote != std::string::npos && kind.ends_with('\''))
      kind.erase(quote);
    return kind;
  };
  std::vector<std::string> kinds;
  std::map<std::string, std::vector<std::string>> files;  // by kind
  for (const std::string& w : warnings) {
    const std::string kind = kindOf(w);
    if (kind.empty()) continue;
    auto& named = files[kind];
    if (named.empty()) kinds.push_back(kind);
    named.push_back(w.substr(6, w.find(':', 6) - 6));
  }
  std::vector<std::string> out;
  std::set<std::string> told;
  for (const std::string& w : warnings) {
    const std::string kind = kindOf(w);
    if (kind.empty() || files[kind].size() == 1) {
      out.push_back(w);
      continue;
    }
    if (!told.insert(kind).second) continue;
    const std::vector<std::string>& named = files[kind];
    std::string line = "gcov: " + kind + ": " + std::to_string(named.size()) + " files (";
    for (size_t i = 0; i < named.size() && i < 3; ++i) line += (i ? ", " : "") + named[i];
    out.push_back(line + (named.size() > 3 ? ", ...)" : ")"));
  }
  warnings = std::move(out);
}
