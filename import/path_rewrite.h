// Prefixes rewritten in source paths, so that data of one tree from several checkouts or
// build machines come together.
#pragma once

#include <string>
#include <vector>

struct PathRewrite {
  std::string from, to;
};

// "FROM=TO" as a rewrite; false when there is no '=' or FROM is empty.
bool parsePathRewrite(const std::string& text, PathRewrite& out);

// The path with the first rewrite applied whose FROM begins it and ends there at a whole
// part of the path ("/a/b" rewrites "/a/b/c.c", not "/a/bc.c"); the path as it is when
// none does. True when one did.
bool rewritePath(std::string& path, const std::vector<PathRewrite>& rewrites);
