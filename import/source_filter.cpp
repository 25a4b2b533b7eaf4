// Keeping an import to the project's own sources.
#include "import/source_filter.h"

namespace {

// Appends a compiled pattern only when it compiles. On a bad pattern the vector is left as it was,
// and `error` names the pattern and gives the library's reason. nosubs is enough because only
// whether a pattern matches is asked.
bool addPattern(std::vector<std::regex>& to, const std::string& pattern, std::string& error) {
  try {
    to.emplace_back(pattern, std::regex::extended | std::regex::nosubs | std::regex::optimize);
    return true;
  } catch (const std::regex_error& e) {
    error = "'" + pattern + "' is no regular expression: " + e.what();
    return false;
  }
}

}  // namespace

bool SourceFilter::include(const std::string& pattern, std::string& error) {
  return addPattern(includes_, pattern, error);
}

bool SourceFilter::exclude(const std::string& pattern, std::string& error) {
  return addPattern(excludes_, pattern, error);
}

SourceFilter::Verdict SourceFilter::judge(const std::string& path) const {
  // The path must begin with the root and have '/' right after it. With root "/src/app",
  // "/src/app/x.c" passes, but "/src/apple.c" and "/src/app" itself do not. Root "/" skips this
  // test.
  if (root_ != "/" && !(path.compare(0, root_.size(), root_) == 0 && path.size() > root_.size() &&
                        path[root_.size()] == '/'))
    return Verdict::outsideRoot;
  auto found = [&](const std::regex& re) { return std::regex_search(path, re); };
  // Tests run in order: root, then includes (having none keeps everything), then excludes. A path
  // both included and excluded is excluded. regex_search matches anywhere in the path.
  if (!includes_.empty() && std::none_of(includes_.begin(), includes_.end(), found)) return Verdict::notIncluded;
  if (std::any_of(excludes_.begin(), excludes_.end(), found)) return Verdict::excluded;
  return Verdict::kept;
}

LeftOut leaveOutSources(ImportedData& data, const SourceFilter& filter) {
  LeftOut out;
  std::vector<ImportedFile> kept;
  kept.reserve(data.files.size());
  for (ImportedFile& f : data.files) {
    const SourceFilter::Verdict v = filter.judge(f.path);
    if (v == SourceFilter::Verdict::kept) {
      kept.push_back(std::move(f));
      continue;
    }
    ++out.files;
    out.lines += f.lines.size();
    out.outsideRoot += v == SourceFilter::Verdict::outsideRoot;
  }
  data.files = std::move(kept);
  // With nothing left out, the positions are unchanged, so the index stays.
  if (out.files == 0) return out;
  // The index holds places in the list: made again for the files that stay.
  data.fileIndex = PathIndex();
  // Kept files shift down. Files formerly at 0 and 2 are now at 0 and 1.
  for (size_t i = 0; i < data.files.size(); ++i) data.fileIndex.findOrAdd(data.files[i].path, i);
  return out;
}
