// The lines a change added or edited, file by file, on its new side: read from a unified diff,
// or asked of git for the working tree against a revision. Diff coverage is counted over them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/support/errors.h"

// Brings a path of the change to the name the coverage data uses for that file; an empty
// mapper keeps every path, an empty result drops the file.
using PathMapper = std::function<std::string(const std::string&)>;

class SourceChanges {
 public:
  struct File {
    std::vector<std::uint32_t> lines;  // changed lines of the new side, ascending, no repeats
    bool addedWhole = false;           // the change brought the file in (every line is new)
  };

  // The changed file of this absolute, normalised path, or nullptr when the change left it be.
  const File* find(const std::string& path) const;
  bool changed(const std::string& path, std::uint32_t line) const;
  // Every changed file by path, in byte order of the paths.
  const std::map<std::string, File>& files() const { return files_; }
  std::size_t fileCount() const { return files_.size(); }
  std::size_t lineCount() const { return lineCount_; }

  // Adds lines of a file (any order, repeats allowed); a file met again gathers both sets.
  void add(const std::string& path, std::vector<std::uint32_t> lines, bool addedWhole);
  void clear();

 private:
  std::map<std::string, File> files_;
  std::size_t lineCount_ = 0;
};

// Line numbers above this are refused as the mark of a broken patch.
constexpr std::uint64_t kLargestChangedLine = std::uint64_t{1} << 31;

// The path made absolute against `baseDir` (itself made absolute against the working
// directory) and normalised by its text alone: no "." steps, ".." taking back the step before
// it, no doubled or trailing '/'.
std::string joinedNormalPath(std::string_view path, std::string_view baseDir);

// Reads a unified diff: git's (with or without the a/ and b/ prefixes, quoted names,
// renames, copies, mode changes and binary notices) and diff -u / diff -ruN output (names
// with a timestamp after a tab). The added lines of each hunk are the changed lines of the
// file named on its "+++" line; a deleted file gives none. Relative names are joined to
// `baseDir`, then `map` is applied (a relative answer is joined to `baseDir` as well). Files the
// patch touches without adding lines are left out. A file counts as added whole when its old
// side is /dev/null, or, outside git's patches, when its one hunk grows it from nothing and the
// old side is undated or dated at the epoch (diff -N).
// 1; 3 (errorOccured) for a malformed patch, its detail naming the patch's line and the
// fault ("Line 12 of the patch: ..."). `out` is cleared first and holds the result only on 1.
ErrorCode parseUnifiedDiff(std::string_view text, const std::string& baseDir, const PathMapper& map,
                           SourceChanges& out);

// The working tree's changes against `revision` (a commit, a branch, "HEAD~3", ...) in every
// git repository that holds one of `sourcePaths` (the coverage data's sources; those whose
// folder is gone are passed over). Untracked files that git does not ignore count as added
// whole. Paths are the repository's top folder joined with git's names, then mapped by `map`.
// 1; 6 (argError) for an empty revision or one that begins with '-'; 31 (noSubshell) when git
// cannot be started; 33 (cmdErrStatus) when no source lies in a git repository or git refuses
// the revision, with git's own first line of complaint in the detail; 3 when git's output
// cannot be read. `out` holds the result only on 1.
ErrorCode gitChanges(const std::string& revision, const std::vector<std::string>& sourcePaths,
                     const PathMapper& map, SourceChanges& out);
