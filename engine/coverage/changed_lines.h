// The lines a change added or edited (its new side), per source file by the full path the
// data give it. Found from git or a patch by sources/source_changes; the summary counts
// them, and the report program and the windows show them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class ChangedLines {
 public:
  // The file's changed lines, in any order and with repeats; added to those it has.
  void add(const std::string& path, std::vector<std::uint32_t> lines);
  // Ascending, without repeats; nullptr for a file the change left alone.
  const std::vector<std::uint32_t>* of(std::string_view path) const;
  bool contains(std::string_view path, std::uint32_t line) const;
  bool empty() const { return byPath_.empty(); }
  std::size_t files() const { return byPath_.size(); }
  std::size_t lines() const { return lines_; }
  // What the change is measured against, for messages and reports: "HEAD", "fix.patch".
  std::string label;

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::vector<std::uint32_t>, Hash, std::equal_to<>> byPath_;
  std::size_t lines_ = 0;
};
