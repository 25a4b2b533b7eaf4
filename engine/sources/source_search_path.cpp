// Source search path: userpath directories first, then the current directory, then the
// directories of files the user pointed at.
#include "engine/sources/source_search_path.h"

#include <sys/stat.h>

#include <algorithm>

// One list per process, made on the first call; every function here reads and changes this same
// vector.
std::vector<std::string>& sourceSearchPath() {
  static std::vector<std::string> path;
  return path;
}

void addSourceSearchDirectory(const std::string& dir) {
  if (dir.empty()) return;
  std::vector<std::string>& p = sourceSearchPath();
  if (std::find(p.begin(), p.end(), dir) == p.end()) p.push_back(dir);
}

void initSourceSearchPath(const std::string* userpath) {
  if (userpath) {
    size_t start = 0;
    // The `<=` takes the text after the last colon too: "a:b" adds "a" then "b", while "a::b" or a
    // trailing ':' gives an empty part that is skipped.
    while (start <= userpath->size()) {
      size_t colon = userpath->find(':', start);
      if (colon == std::string::npos) colon = userpath->size();
      addSourceSearchDirectory(userpath->substr(start, colon - start));
      start = colon + 1;
    }
  }
  // "." comes after the userpath directories and before any added later.
  addSourceSearchDirectory(".");
}

bool findInSourceSearchPath(const std::string& baseName, std::string& path) {
  if (baseName.empty()) return false;
  for (const std::string& dir : sourceSearchPath()) {
    std::string candidate = dir.back() == '/' ? dir + baseName : dir + "/" + baseName;
    struct stat st;
    // Any existing entry counts, a directory included; the first directory in search order wins.
    if (stat(candidate.c_str(), &st) == 0) {
      path = candidate;
      return true;
    }
  }
  return false;
}
