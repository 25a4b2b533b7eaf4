// A revision's changed lines under the coverage data's names for their sources.
#include "engine/sources/working_tree_changes.h"

#include <climits>
#include <cstdlib>
#include <unordered_set>

namespace {

std::string resolved(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

}  // namespace

ChangedLines changedLinesOfData(const SourceChanges& changes, const std::vector<std::string>& dataPaths) {
  ChangedLines out;
  if (changes.fileCount() == 0) return out;
  // Git names files from its repository's top, which it gives resolved; data may name them
  // relatively or through a link. Only names of changed files are resolved, so that data of
  // many files cost no system call for each.
  std::unordered_set<std::string> baseNames;  // of the changed files
  for (const auto& entry : changes.files()) {
    const std::size_t slash = entry.first.rfind('/');
    baseNames.insert(entry.first.substr(slash == std::string::npos ? 0 : slash + 1));
  }
  for (const std::string& data : dataPaths) {
    const std::size_t slash = data.rfind('/');
    if (baseNames.count(data.substr(slash == std::string::npos ? 0 : slash + 1)) == 0) continue;
    const std::string normal = joinedNormalPath(data, "");
    if (const SourceChanges::File* f = changes.find(normal)) {
      out.add(data, f->lines);
      continue;
    }
    const std::string real = resolved(normal);
    if (!real.empty())
      if (const SourceChanges::File* f = changes.find(real)) out.add(data, f->lines);
  }
  return out;
}

ErrorCode findChangedLines(const std::string& revision, const std::vector<std::string>& dataPaths,
                           std::shared_ptr<const ChangedLines>& out) {
  SourceChanges changes;
  ErrorCode rc = gitChanges(revision, dataPaths, PathMapper(), changes);
  if (rc != allOK) return rc;
  auto lines = std::make_shared<ChangedLines>(changedLinesOfData(changes, dataPaths));
  lines->label = revision;
  out = std::move(lines);
  return allOK;
}
