// Name shortening and function display names for the name column.
#include "engine/views/name_style.h"

#include <algorithm>

#include "engine/support/display_width.h"
#include "engine/views/cell_format.h"

namespace {

// Three dots cut to the width: width 2 gives "..", width 0 an empty string.
std::string dots(unsigned width) { return std::string("...").substr(0, width); }

}  // namespace

// Widths are display columns: a name in UTF-8 is cut between characters, and a wide
// character counts twice.
std::string shorten_leftmost(const std::string& text, unsigned width) {
  // A name that fits is kept whole; otherwise the first width-3 columns are kept and "..."
  // follows, so "abcdefgh" at width 6 becomes "abc...". Below width 4 only dots fit.
  if (kgDisplayWidth(text) <= width) return text;
  if (width < 4) return dots(width);
  return std::string(kgLeadingColumns(text, width - 3)) + "...";
}

// Mirror of shorten_leftmost: the last width-3 columns are kept behind "...".
std::string shorten_rightmost(const std::string& text, unsigned width) {
  if (kgDisplayWidth(text) <= width) return text;
  if (width <= 3) return dots(width);
  return "..." + std::string(kgTrailingColumns(text, width - 3));
}

// A trailing slash is left out of the search, so "/usr/src/lib/" finds the slash before "lib" and
// keeps "lib/". "/" and "lib/" come back whole.
std::string directory_segment(const std::string& path) {
  bool trailing = !path.empty() && path.back() == '/';
  size_t end = trailing ? path.size() - 1 : path.size();
  if (end == 0) return path;
  size_t slash = path.rfind('/', end - 1);
  if (slash == std::string::npos) return path;
  return path.substr(slash + 1);
}

// The kept head is cut back to its last slash so no segment is shown in part:
// "/usr/src/library/x.c" at width 14 keeps "/usr/src/li", then "/usr/src/..." results. A slash
// only at position 0 is not used, since that would leave just "/...".
std::string shorten_path_leftmost(const std::string& path, unsigned width) {
  if (kgDisplayWidth(path) <= width) return path;
  if (width <= 3) return dots(width);
  std::string head(kgLeadingColumns(path, width - 3));
  size_t slash = head.rfind('/');
  if (slash != std::string::npos && slash != 0) head.resize(slash + 1);
  return head + "...";
}

// The kept tail starts at its first slash unless that slash ends it: "/usr/src/library/x.c" at
// width 12 keeps "brary/x.c", which becomes ".../x.c".
std::string shorten_path_rightmost(const std::string& path, unsigned width) {
  if (kgDisplayWidth(path) <= width) return path;
  if (width <= 3) return dots(width);
  std::string tail(kgTrailingColumns(path, width - 3));
  size_t slash = tail.find('/');
  if (slash != std::string::npos && slash + 1 != tail.size()) tail = tail.substr(slash);
  return "..." + tail;
}

// Only the first "::" before the argument list counts as the qualifier, so "ns::A::f(int)" with no
// bits shown gives "A::f". "operator" is taken as the keyword only when an operator character
// follows, so "operatorName" stays a plain name. For "operator()(" the "()" is copied so the
// search for the argument list finds the second parenthesis.
std::string function_display_name(const std::string& name, unsigned showBits) {
  if ((showBits & showAllNameParts) == showAllNameParts) return name;
  std::string out;
  size_t pos = 0;
  size_t paren = name.find('(');
  size_t colons = name.find("::");
  if (colons != std::string::npos && colons < paren) {
    if (showBits & showClassQualifier) out += name.substr(0, colons + 2);
    pos = colons + 2;
  }
  static const std::string kOperator = "operator";
  if (name.compare(pos, kOperator.size(), kOperator) == 0 && name.size() > pos + kOperator.size() &&
      std::string(" +-*/%^&|~!=<>,([").find(name[pos + kOperator.size()]) != std::string::npos) {
    if (showBits & showOperatorKeyword) {
      out += kOperator;
      pos += kOperator.size();
    } else {
      pos += kOperator.size();
      if (pos < name.size() && name[pos] == ' ') ++pos;
    }
    if (name.compare(pos, 3, "()(") == 0) {
      out += "()";
      pos += 2;
    }
  }
  size_t args = name.find('(', pos);
  out += name.substr(pos, args == std::string::npos ? std::string::npos : args - pos);
  if (args == std::string::npos) return out;
  if (showBits & showArgumentList) {
    out += name.substr(args);
  } else {
    // With arguments hidden, a bracketed suffix after them is still kept, along with the blank
    // before it.
    size_t bracket = name.find('[', args);
    if (bracket != std::string::npos) {
      size_t from = (bracket > args && name[bracket - 1] == ' ') ? bracket - 1 : bracket;
      out += name.substr(from);
    }
  }
  return out;
}

unsigned clamp_name_column_width(long width) {
  return static_cast<unsigned>(std::clamp<long>(width, kMinNameColumnWidth, kMaxNameColumnWidth));
}

// The name column takes up the change in window width. Growing never shrinks it below its current
// width, and shrinking never takes it below the chosen width. With width 40, a window of 100 and
// columns of 110, shrinking with chosen width 32 gives 30, which is raised to 32.
unsigned resized_name_column_width(const NameStyle& style, long windowWidth, long shownWidth,
                                   bool wider) {
  long n = style.nameColumnWidth;
  long proposed = n + windowWidth - shownWidth;
  long floor = wider ? n : static_cast<long>(style.chosenWidth);
  return clamp_name_column_width(std::max(floor, proposed));
}

std::string directory_name_cell(const std::string& dirName, unsigned cellWidth, const NameStyle& s) {
  std::string shown;
  if (s.directoryNames == rightmostSegment) {
    std::string seg = directory_segment(dirName);
    shown = s.longDirectoryNames == keepRightmost ? shorten_rightmost(seg, cellWidth)
                                                  : shorten_leftmost(seg, cellWidth);
  } else {
    shown = s.longDirectoryNames == keepRightmost ? shorten_path_rightmost(dirName, cellWidth)
                                                  : shorten_path_leftmost(dirName, cellWidth);
  }
  return justify_left(shown.c_str(), cellWidth);
}

std::string file_name_cell(const std::string& baseName, unsigned cellWidth, const NameStyle& s) {
  std::string shown = s.longFileNames == keepRightmost ? shorten_rightmost(baseName, cellWidth)
                                                       : shorten_leftmost(baseName, cellWidth);
  return justify_left(shown.c_str(), cellWidth);
}

std::string function_name_cell(const std::string& funcName, unsigned cellWidth, const NameStyle& s) {
  // The name is cut to 3072 bytes before its parts are looked for.
  std::string name = function_display_name(funcName.substr(0, 3072), s.showBits);
  std::string shown = s.longFunctionNames == keepRightmost ? shorten_rightmost(name, cellWidth)
                                                           : shorten_leftmost(name, cellWidth);
  return justify_left(shown.c_str(), cellWidth);
}
