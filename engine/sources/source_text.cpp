// A source text as bytes, with its line ends, edited line by line.
#include "engine/sources/source_text.h"

#include <algorithm>
#include <new>

// Empties the stored bytes, the line tables and the edits together, so edits keyed by line number
// never outlive the text they were made on.
void SourceText::clear() {
  bytes_.clear();
  starts_.clear();
  ends_.clear();
  edits_.clear();
}

void SourceText::append(std::string_view line, std::uint8_t end) {
  // A line read up to a newline whose bytes end in '\r' is kept without it and marked CRLF: "ab\r"
  // with endLf becomes "ab" with endCrLf, so view() never shows the '\r' and bytes() and write()
  // put "\r\n" back.
  if (end == endLf && !line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
    end = endCrLf;
  }
  // starts_ and ends_ grow in step: line n lies in bytes_ from starts_[n-1] up to starts_[n], or
  // to the end for the last line.
  starts_.push_back(bytes_.size());
  bytes_.append(line);
  ends_.push_back(end);
}

ErrorCode SourceText::read(SrcFile& src) {
  clear();
  try {
    std::string line;
    bool ended = false;
    while (src.readRawLine(line, ended)) append(line, ended ? endLf : endNone);
    // The text stays as long as the window: no room kept for growth.
    bytes_.shrink_to_fit();
    starts_.shrink_to_fit();
    ends_.shrink_to_fit();
  } catch (const std::bad_alloc&) {
    // Clearing again drops the lines appended before memory ran out, so a failed read leaves an
    // empty text.
    clear();
    return outOfMemory;
  }
  return allOK;
}

void SourceText::assign(std::string_view bytes) {
  clear();
  // A final newline makes no extra empty line: "a\nb" gives "a" (LF) and "b" (no end), "a\n" gives
  // one line, and empty input gives no lines.
  while (!bytes.empty()) {
    const std::size_t nl = bytes.find('\n');
    if (nl == std::string_view::npos) {
      append(bytes, endNone);
      break;
    }
    append(bytes.substr(0, nl), endLf);
    bytes.remove_prefix(nl + 1);
  }
}

std::string_view SourceText::view(std::size_t n) const {
  if (n < 1 || n > ends_.size()) return {};
  // An edited line's own copy wins over the stored bytes; the view stays valid only until that
  // line or the text changes.
  if (!edits_.empty()) {
    auto it = edits_.find(n);
    if (it != edits_.end()) return it->second;
  }
  const std::size_t start = starts_[n - 1];
  const std::size_t end = n < starts_.size() ? starts_[n] : bytes_.size();
  return std::string_view(bytes_).substr(start, end - start);
}

std::string& SourceText::editable(std::size_t n) {
  auto it = edits_.find(n);
  // The first change to a line copies its stored bytes into edits_; later changes act on that
  // copy, and bytes_ itself is never modified.
  if (it == edits_.end()) it = edits_.emplace(n, std::string(view(n))).first;
  return it->second;
}

void SourceText::deleteChars(std::size_t n, std::size_t offset, std::size_t count) {
  // An offset at or past the line's end does nothing, and erase clips count to the line's end.
  if (n < 1 || n > ends_.size() || offset >= view(n).size()) return;
  editable(n).erase(offset, count);
}

void SourceText::insertChars(std::size_t n, std::size_t offset, const std::string& text) {
  if (n < 1 || n > ends_.size()) return;
  std::string& l = editable(n);
  l.insert(std::min(offset, l.size()), text);
}

void SourceText::appendToLine(std::size_t n, const std::string& text) {
  if (n < 1 || n > ends_.size()) return;
  std::string& l = editable(n);
  l += text;
}

std::string SourceText::bytes() const {
  std::string out;
  // Two bytes per line covers the longest line end, "\r\n".
  out.reserve(bytes_.size() + 2 * ends_.size());
  for (std::size_t n = 1; n <= ends_.size(); ++n) {
    out.append(view(n));
    if (ends_[n - 1] == endCrLf) out.append("\r\n");
    if (ends_[n - 1] == endLf) out.push_back('\n');
  }
  return out;
}

ErrorCode SourceText::write(SrcFile& src) const {
  // Whole runs of lines go out at once; a line and its end are never split by a failure check.
  std::string chunk;
  for (std::size_t n = 1; n <= ends_.size(); ++n) {
    chunk.append(view(n));
    if (ends_[n - 1] == endCrLf) chunk.append("\r\n");
    if (ends_[n - 1] == endLf) chunk.push_back('\n');
    // A write goes out once the chunk reaches 64 KiB or at the last line; an error returns at once
    // and the remaining lines are not written. An empty text writes nothing.
    if (chunk.size() >= (1u << 16) || n == ends_.size()) {
      ErrorCode rc = src.writeBytes(chunk);
      if (rc != allOK) return rc;
      chunk.clear();
    }
  }
  return allOK;
}
