// Shared by the coverage tests: data files made from descriptions, and reading them back.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <memory>
#include <string>

#include "engine/coverage/kgv_file.h"
#include "tests/common/test_support.h"
#include "engine/coverage/kgv_maker.h"

namespace kgtest {

// Builds the file through makeKgvFile and records a non-fatal failure with the maker's error text;
// the path is returned either way, so the test goes on even when no file was made.
inline std::string makeKgv(const TempDir& dir, const std::string& name, const std::string& text) {
  std::string path = dir.file(name);
  std::string error;
  EXPECT_TRUE(makeKgvFile(text, path, error)) << error;
  return path;
}

// The expectation is non-fatal, so on a failed read the pointer comes back as readKgvFile left it
// and the caller must check it before use.
inline std::unique_ptr<KgvData> readOk(const std::string& path) {
  std::unique_ptr<KgvData> d;
  ErrorCode rc = readKgvFile(path, d);
  EXPECT_EQ(rc, allOK) << errorMessage(rc);
  return d;
}

inline ErrorCode readCode(const std::string& path) {
  std::unique_ptr<KgvData> d;
  ErrorCode rc = readKgvFile(path, d);
  // Success and data go together: a failing read must leave no data, and a successful one must
  // give some.
  EXPECT_EQ(rc == allOK, d != nullptr);
  return rc;
}

// "tag:value:count" for every map entry, names spelled out, for readable comparisons.
inline std::string describeMap(const ObjRecord& r) {
  std::string s;
  for (size_t i = 0; i < r.map.size(); ++i) {
    std::uint32_t tag = mapTag(r.map[i]);
    // File and function entries hold an index into the record's names and are spelled out through
    // nameAt; every other tag shows its value as a number.
    std::string v = (tag == TagFile || tag == TagFunction) ? std::string(r.nameAt(mapValue(r.map[i])))
                                                           : std::to_string(mapValue(r.map[i]));
    static const char* names[] = {"E", "?1", "F", "fn", "fl", "?5", "b", "bl"};
    // Tags 0 to 7 take their short name from the table by index and larger ones print "?"; each
    // entry ends with a space, so tag 6, value 12, count 3 gives "b:12:3 ".
    s += (tag < 8 ? names[tag] : "?") + std::string(":") + v + ":" + std::to_string(r.counts[i]) + " ";
  }
  return s;
}

// The names in a directory, without "." and "..", sorted.
inline std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  // A directory that cannot be opened gives an empty list rather than a failure.
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
  }
  // readdir returns names in no set order, so they are sorted for comparisons.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kgtest
