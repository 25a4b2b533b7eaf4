// Options in GNU style.
#include "engine/support/gnu_options.h"

bool gnuOptionValue(int argc, char** argv, int& i, const char* shortName, const char* longName, std::string& to,
                    bool& missing) {
  const std::string a = argv[i];
  const std::string l = longName;
  // Exact match: the value is the next argument and i steps onto it. For example, "-j 4" at i = 1
  // sets to = "4" and i = 2.
  if ((shortName && a == shortName) || a == l) {
    if (i + 1 >= argc) {
      missing = true;
      return false;
    }
    to = argv[++i];
    return true;
  }
  // Matches the "--name=" prefix; an empty value after "=" is accepted.
  if (a.compare(0, l.size() + 1, l + "=") == 0) {
    to = a.substr(l.size() + 1);
    return true;
  }
  // Attached short value: "-j2" and "-j=2" both give "2", while a bare "-j" was handled above.
  // Only the first two characters are compared with the short name.
  if (shortName && a.size() > 2 && a.compare(0, 2, shortName) == 0) {
    to = a.substr(a[2] == '=' ? 3 : 2);
    return true;
  }
  return false;
}
