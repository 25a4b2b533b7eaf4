// Coverage from other tools (lcov tracefiles, gcov JSON) in a neutral form: per source
// file its functions with their lines and calls, the hit count of every instrumented line
// and the taken count of every branch outcome.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "import/file_branches.h"
#include "import/path_rewrite.h"
#include "import/path_index.h"
#include "import/saturating_counts.h"
#include "import/sorted_map.h"
#include "import/string_view_hash.h"

struct ImportedFunction {
  std::string name;  // as shown: demangled, with its variant when two demangle alike
  std::string key;   // identity: the name as the input gives it (mangled for C++)
  std::uint32_t startLine = 0;
  std::uint32_t endLine = 0;  // 0 when the input does not say
  std::uint64_t calls = 0;
};

struct ImportedFile {
  std::string path;
  std::vector<ImportedFunction> functions;  // in order of first appearance
  // By key; kept only once a file has many functions, as a scan is quicker for a few.
  NameIndex functionIndex;
  SortedMap<std::uint32_t, std::uint64_t, std::less<std::uint32_t>, AddCountsInto> lines;  // line -> hits
  FileBranches branches;   // line -> outcome -> times taken
  std::uint64_t runs = 0;  // 0 when the input does not say
  bool namesDue = false;   // functions added since naming
  // Read from gcov, whose data lcov filters by the exclusion markers in the source; lcov's
  // tracefiles come filtered.
  bool fromGcov = false;

  // The function of that key, added when new.
  ImportedFunction& function(std::string_view key);
  void addLine(std::uint32_t line, std::uint64_t hits) {
    std::uint64_t& h = lines.slot(line);
    h = addCounts(h, hits);
  }
  void addBranch(std::uint32_t line, const BranchKey& key, std::uint64_t taken) {
    branches.add(line, key.block, key.branch, taken);
  }
  // Puts lines and branches that came out of order in place; the readers call it when a
  // record is complete, so that later reads change nothing.
  void settle();
  // After functions were taken out.
  void reindexFunctions();
};

struct ImportedData {
  std::vector<ImportedFile> files;  // in order of first appearance
  PathIndex fileIndex;
  // Where relative source paths of tracefiles (and of gcov JSON that names no working
  // directory) are taken from; empty: the current directory.
  std::string baseDirectory;
  // Applied to source paths as the inputs give them (made absolute), before normalising.
  std::vector<PathRewrite> rewrites;

  // The normalised absolute path of a source an input names, relative ones taken from
  // `base` (see normalisedSourcePath), rewritten as asked.
  std::string sourcePath(const std::string& path, const std::string& base) const;

  ImportedFile& file(std::string path);
  // Gives the functions added since the last call their shown names; the readers call it
  // when they have read an input.
  void nameFunctions();
};

// Adds everything `from` holds to `into`, as reading its inputs after `into`'s would have.
void addImportedData(ImportedData& into, const ImportedData& from);
// The same, taking over the files `into` does not have yet; `from` is left empty.
void addImportedData(ImportedData& into, ImportedData&& from);

// Leaves out of the files read from gcov what lcov 1.16 (Debian 12) leaves out by the
// markers in their sources: lines marked LCOV_EXCL_LINE or between LCOV_EXCL_START and
// LCOV_EXCL_STOP (with their branches, and the functions that start there), and all
// branches of lines marked LCOV_EXCL_BR_LINE or LCOV_EXCL_EXCEPTION_BR_LINE or between the
// _START and _STOP of either. Sources that cannot be read are left as they are. A section
// left open is reported in `warnings`.
void applyExclusionMarkers(ImportedData& data, std::vector<std::string>& warnings);

// The name shown for a function: C++ names demangled, others as they are.
std::string demangledName(const std::string& key);

// The absolute, lexically normalised form of a source path ("." and ".." resolved, no
// doubled "/"); a relative path is taken from `base` (itself made absolute first).
std::string normalisedSourcePath(const std::string& path, const std::string& base);
// The directory normalisedSourcePath takes relative paths from, for `base`: readers work it
// out once for all the paths of an input.
std::string sourceBaseDirectory(const std::string& base);

// Where and why an input could not be read.
struct ImportError {
  std::string file;
  std::uint64_t line = 0;  // 0 when the problem is not at one line
  std::string message;
  std::string text() const;
};

// Reads a whole input, gzip-compressed or not. False with the error on failure.
bool readInputText(const std::string& path, std::string& text, ImportError& error);

enum class InputFormat { lcov, gcovJson, unknown };
InputFormat detectFormat(const std::string& text);

// Each adds what the input holds to `data` (several inputs add up). Relative source paths
// are taken from gcov's working directory when the input names one, else from
// data.baseDirectory.
bool readLcovTracefile(const std::string& name, const std::string& text, ImportedData& data,
                       ImportError& error);
bool readGcovJson(const std::string& name, const std::string& text, ImportedData& data,
                  ImportError& error);

// A tracefile read piece by piece: each piece ends where a line does, except the last one
// of the input, whose final line may lack its newline. After a failure (false, with the
// error) the rest is not read; finish() ends the input, as readLcovTracefile does.
class LcovTracefileReader {
 public:
  // sizeHint: about how many bytes the input holds.
  LcovTracefileReader(const std::string& name, ImportedData& data, ImportError& error, std::size_t sizeHint);
  ~LcovTracefileReader();
  LcovTracefileReader(const LcovTracefileReader&) = delete;
  LcovTracefileReader& operator=(const LcovTracefileReader&) = delete;
  bool feed(std::string_view wholeLines);
  bool finish();
  // Lines read so far (after finish(), all of them).
  std::uint64_t linesRead() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// A plain (not compressed) lcov tracefile is parsed as it is read, a few megabytes at a
// time, so that its text is never held whole. handled false: the input is no such file (or
// its format cannot be told from its start), and nothing was read into `data`.
// Large ones are read as two halves on two threads.
bool readPlainTracefile(const std::string& path, ImportedData& data, ImportError& error, bool& handled);
// Where readPlainTracefile begins the second half of that file; 0 when it reads it in one.
std::uint64_t tracefileSecondHalf(const std::string& path);
