// Plain lines in memory as an editable text.
#include "engine/sources/text_lines.h"

// A line number outside 1 to the count gives an empty string.
std::string VectorTextLines::line(std::size_t n) const {
  return n >= 1 && n <= lines_.size() ? lines_[n - 1] : std::string();
}

void VectorTextLines::deleteChars(std::size_t n, std::size_t offset, std::size_t count) {
  if (n < 1 || n > lines_.size()) return;
  std::string& l = lines_[n - 1];
  // An offset at or past the line's end does nothing; erase clips count to the end.
  if (offset < l.size()) l.erase(offset, count);
}

void VectorTextLines::insertChars(std::size_t n, std::size_t offset, const std::string& text) {
  if (n < 1 || n > lines_.size()) return;
  std::string& l = lines_[n - 1];
  // An offset past the end appends the text.
  l.insert(offset < l.size() ? offset : l.size(), text);
}

void VectorTextLines::appendToLine(std::size_t n, const std::string& text) {
  if (n >= 1 && n <= lines_.size()) lines_[n - 1] += text;
}
