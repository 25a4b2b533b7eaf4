/*
 * Keeps each file's changed lines as a sorted vector without repeats, so contains can
 * binary-search it, plus a running count of distinct lines over all files.
 */
#include "engine/coverage/changed_lines.h"

#include <algorithm>

void ChangedLines::add(const std::string& path, std::vector<std::uint32_t> lines) {
  // operator[] creates an empty vector for a new path, so even an empty add registers the file for
  // of and files.
  std::vector<std::uint32_t>& into = byPath_[path];
  // The file's old count comes off before merging and its new count goes on after, so repeats
  // across calls don't inflate the total.
  lines_ -= into.size();
  into.insert(into.end(), lines.begin(), lines.end());
  std::sort(into.begin(), into.end());
  into.erase(std::unique(into.begin(), into.end()), into.end());
  lines_ += into.size();
}

const std::vector<std::uint32_t>* ChangedLines::of(std::string_view path) const {
  auto it = byPath_.find(path);
  return it == byPath_.end() ? nullptr : &it->second;
}

bool ChangedLines::contains(std::string_view path, std::uint32_t line) const {
  const std::vector<std::uint32_t>* lines = of(path);
  return lines && std::binary_search(lines->begin(), lines->end(), line);
}
