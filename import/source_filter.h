// Which source files an import keeps: those under its root directory, narrowed by the
// patterns the user gives.
#pragma once

#include <cstddef>
#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "import/coverage_import.h"

class SourceFilter {
 public:
  // `root`: a normalised absolute directory; "/" keeps every file.
  explicit SourceFilter(std::string root = "/") : root_(std::move(root)) {}
  // Patterns (extended regular expressions) searched for in the normalised absolute path.
  // False with a message when the pattern is not one.
  bool include(const std::string& pattern, std::string& error);
  bool exclude(const std::string& pattern, std::string& error);

  enum class Verdict { kept, outsideRoot, notIncluded, excluded };
  Verdict judge(const std::string& path) const;
  const std::string& root() const { return root_; }

 private:
  std::string root_;
  std::vector<std::regex> includes_, excludes_;
};

struct LeftOut {
  size_t files = 0, lines = 0;
  size_t outsideRoot = 0;  // of the files, those outside the root
};

// Takes the files that the filter does not keep out of `data`.
LeftOut leaveOutSources(ImportedData& data, const SourceFilter& filter);
