// Rewriting source path prefixes.
#include "import/path_rewrite.h"

bool parsePathRewrite(const std::string& text, PathRewrite& out) {
  const size_t eq = text.find('=');
  // eq == 0 rejects an empty FROM; an empty TO is kept.
  if (eq == std::string::npos || eq == 0) return false;
  out = {text.substr(0, eq), text.substr(eq + 1)};
  return true;
}

bool rewritePath(std::string& path, const std::vector<PathRewrite>& rewrites) {
  // The first rewrite that matches wins, so earlier entries take precedence.
  for (const PathRewrite& r : rewrites) {
    if (path.compare(0, r.from.size(), r.from) != 0) continue;
    // With FROM "/a/b", "/a/bc.c" has 'c' after it and is skipped; "/a/b/c.c" becomes TO + "/c.c".
    const bool wholePart = path.size() == r.from.size() || r.from.back() == '/' || path[r.from.size()] == '/';
    if (!wholePart) continue;
    path = r.to + path.substr(r.from.size());
    return true;
  }
  return false;
}
