// Lines of text with per-character attributes and a selection.
#include "gui/toolkit/oi_text_model.h"

#include <algorithm>

// Decodes the whole string into a fresh buffer; callers that decode many lines use the append form
// and reuse one buffer.
std::u32string oiDecodeUtf8(const std::string& text) {
  std::u32string out;
  oiDecodeUtf8Append(text, out);
  return out;
}

void oiDecodeUtf8Append(std::string_view text, std::u32string& out) {
  out.reserve(out.size() + text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  for (size_t i = 0; i < n;) {
    unsigned char c = s[i];
    // The lead byte gives the sequence length; a stray continuation byte or a lead of 0xF8 and up
    // gives 0 and counts as invalid.
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    char32_t cp = 0;
    bool good = len != 0 && i + len <= n;
    if (good) {
      // For example "é" as C3 A9: the lead keeps 0x03, then (0x03 << 6) | 0x29 gives 0xE9.
      cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
      for (size_t k = 1; k < len; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) {
          good = false;
          break;
        }
        cp = (cp << 6) | (s[i + k] & 0x3F);
      }
      // Overlong forms, surrogates and values past Unicode are not valid UTF-8.
      static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
      if (good && (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) good = false;
    }
    // An invalid or cut-short sequence gives up only its first byte, as the Latin-1 character of
    // that value, and decoding starts again at the next byte.
    if (!good) {
      out.push_back(c);
      ++i;
    } else {
      out.push_back(cp);
      i += len;
    }
  }
}

// Writes the shortest form for each value; for example U+3042 becomes E3 81 82. The input is not
// checked for surrogates or values past 0x10FFFF.
std::string oiEncodeUtf8(const std::u32string& text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

void OI_TextModel::setSupplier(const OI_LineSupplier* supplier) {
  // Dropping the stored lines also resets the selection and the longest-length record.
  clear();
  supplier_ = supplier;
  cachedLine_ = kNoCache;
}

std::string oiVisibleUtf8(std::u32string_view text) {
  // Text without second cells is encoded directly, without building a filtered copy.
  if (text.find(OI_kWideTail) == std::u32string_view::npos) return oiEncodeUtf8(std::u32string(text));
  std::u32string shown;
  shown.reserve(text.size());
  for (char32_t c : text)
    if (c != OI_kWideTail) shown.push_back(c);
  return oiEncodeUtf8(shown);
}

std::string OI_TextModel::lineText(uint32_t line) const { return oiVisibleUtf8(lineChars(line)); }

void OI_TextModel::Line::assign(std::u32string_view text) {
  // A single character above 0xFF makes the whole line wide; otherwise each character is kept as
  // one Latin-1 byte. Swapping with an empty string frees the narrow buffer's memory, which
  // clear() would keep.
  if (std::any_of(text.begin(), text.end(), [](char32_t c) { return c > 0xFF; })) {
    wide = std::make_unique<std::u32string>(text);
    std::string().swap(narrow);
  } else {
    narrow.resize(text.size());
    for (size_t i = 0; i < text.size(); ++i) narrow[i] = static_cast<char>(text[i]);
    wide.reset();
  }
}

void OI_TextModel::Line::widen() {
  if (wide) return;
  wide = std::make_unique<std::u32string>(narrow.size(), U' ');
  // The cast to unsigned char keeps bytes such as 0xE9 from being sign-extended into huge values.
  for (size_t i = 0; i < narrow.size(); ++i) (*wide)[i] = static_cast<unsigned char>(narrow[i]);
  std::string().swap(narrow);
}

const std::u32string& OI_TextModel::lineChars(uint32_t line) const {
  static const std::u32string empty;
  if (supplier_) {
    if (line >= supplier_->lineCount()) return empty;
    // Only one supplied line is held at a time, so going back and forth between two lines fetches
    // each again.
    if (cachedLine_ != line) {
      cache_.clear();
      supplier_->supplyLine(line, cache_);
      cachedLine_ = line;
    }
    return cache_;
  }
  if (line >= lines_.size()) return empty;
  const Line& l = lines_[line];
  // Wide lines are returned in place; narrow ones are widened into cache_, which every change
  // voids by resetting cachedLine_.
  if (l.wide) return *l.wide;
  if (cachedLine_ != line) {
    cache_.resize(l.narrow.size());
    for (size_t i = 0; i < l.narrow.size(); ++i) cache_[i] = static_cast<unsigned char>(l.narrow[i]);
    cachedLine_ = line;
  }
  return cache_;
}

uint32_t OI_TextModel::lineLength(uint32_t line) const {
  if (supplier_) return static_cast<uint32_t>(lineChars(line).size());
  return line < lines_.size() ? static_cast<uint32_t>(lines_[line].size()) : 0;
}

uint32_t OI_TextModel::maxLineLength() const {
  if (supplier_) return supplier_->maxLineLength();
  // The maximum is kept up to date while lines only grow; once a line that may have been the
  // longest shrinks or goes, the next call rescans every line.
  if (maxLenStale_) {
    maxLen_ = 0;
    for (const auto& l : lines_) maxLen_ = std::max(maxLen_, static_cast<uint32_t>(l.size()));
    maxLenStale_ = false;
  }
  return maxLen_;
}

void OI_TextModel::noteLength(uint32_t len) {
  // While the record is stale a rescan is due anyway, so new lengths are not noted.
  if (!maxLenStale_ && len > maxLen_) maxLen_ = len;
}

void OI_TextModel::lengthMayShrink(uint32_t len) {
  // Example: with a maximum of 80, shortening or deleting a line of 80 marks it stale, while a
  // line of 40 cannot lower it.
  if (len >= maxLen_) maxLenStale_ = true;
}

void OI_TextModel::insertLines(uint32_t before, const std::vector<std::string>& texts) {
  // Stored lines cannot be changed while a supplier is set.
  if (texts.empty() || supplier_) return;
  before = std::min(before, lineCount());
  cachedLine_ = kNoCache;
  std::vector<Line> fresh(texts.size());
  std::u32string decoded;
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string& t = texts[i];
    // Pure ASCII bytes are copied as they are, with no decoding. Other text is decoded, and it may
    // still stay narrow: "café" decodes to four characters, all at or below 0xFF.
    if (std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      fresh[i].narrow = t;
    } else {
      decoded.clear();
      oiDecodeUtf8Append(t, decoded);
      fresh[i].assign(decoded);
    }
    noteLength(static_cast<uint32_t>(fresh[i].size()));
  }
  lines_.insert(lines_.begin() + before, std::make_move_iterator(fresh.begin()),
                std::make_move_iterator(fresh.end()));
  // The selection is shifted after the lines are in place, so that it stays on the same text.
  adjustSelectionForInsert(before, static_cast<uint32_t>(texts.size()));
}

uint32_t OI_TextModel::deleteLines(uint32_t first, uint32_t count) {
  if (supplier_ || first >= lineCount()) return 0;
  count = std::min(count, lineCount() - first);
  cachedLine_ = kNoCache;
  // Lengths are read before the erase, while the lines still exist.
  for (uint32_t i = first; i < first + count; ++i) lengthMayShrink(lineLength(i));
  lines_.erase(lines_.begin() + first, lines_.begin() + first + count);
  adjustSelectionForDelete(first, count);
  return count;
}

void OI_TextModel::setLine(uint32_t line, const std::string& text) {
  if (line >= lines_.size()) return;
  // The old length is reported before the line is replaced, because the new text may be shorter.
  lengthMayShrink(lineLength(line));
  cachedLine_ = kNoCache;
  lines_[line].assign(oiDecodeUtf8(text));
  lines_[line].attrs.clear();
  noteLength(lineLength(line));
}

void OI_TextModel::replaceTail(uint32_t line, uint32_t col, std::u32string_view text) {
  if (line >= lines_.size()) return;
  Line& l = lines_[line];
  cachedLine_ = kNoCache;
  lengthMayShrink(static_cast<uint32_t>(l.size()));
  // A column past the end appends the text right after the line's last character.
  col = std::min<uint32_t>(col, static_cast<uint32_t>(l.size()));
  if (!l.wide && std::all_of(text.begin(), text.end(), [](char32_t c) { return c <= 0xFF; })) {
    l.narrow.resize(col + text.size());
    for (size_t i = 0; i < text.size(); ++i) l.narrow[col + i] = static_cast<char>(text[i]);
  } else {
    l.widen();
    l.wide->resize(col);
    *l.wide += text;
  }
  // Runs that reach past col are cut back to col, so the kept head keeps its marks.
  cutAttrs(l, col, UINT32_MAX);  // the new tail starts plain
  noteLength(static_cast<uint32_t>(l.size()));
}

void OI_TextModel::overwrite(uint32_t line, uint32_t col, const std::u32string& text) {
  if (line >= lines_.size()) return;
  Line& l = lines_[line];
  cachedLine_ = kNoCache;
  if (!l.wide && std::all_of(text.begin(), text.end(), [](char32_t c) { return c <= 0xFF; })) {
    // Writing past the end pads the gap with spaces. The attributes are left as they were.
    if (l.narrow.size() < col + text.size()) l.narrow.resize(col + text.size(), ' ');
    for (size_t i = 0; i < text.size(); ++i) l.narrow[col + i] = static_cast<char>(text[i]);
  } else {
    l.widen();
    if (l.wide->size() < col + text.size()) l.wide->resize(col + text.size(), U' ');
    l.wide->replace(col, text.size(), text);
  }
  noteLength(static_cast<uint32_t>(l.size()));
}

void OI_TextModel::clear() {
  lines_.clear();
  cachedLine_ = kNoCache;
  maxLen_ = 0;
  maxLenStale_ = false;
  clearSelection();
}

OI_CharAttr OI_TextModel::attrAt(uint32_t line, uint32_t col) const {
  if (supplier_) {
    std::vector<OI_CharAttr> attrs;
    lineAttrs(line, attrs);
    return col < attrs.size() ? attrs[col] : OI_CharAttr{};
  }
  if (line >= lines_.size()) return {};
  // Runs are sorted by column, so the search stops at the first run that starts after col. The
  // subtraction is unsigned, so it cannot wrap here because col is already at least r.col.
  for (const AttrRun& r : lines_[line].attrs) {
    if (col < r.col) break;
    if (col - r.col < r.count) return r.attr;
  }
  return {};
}

void OI_TextModel::cutAttrs(Line& l, uint32_t from, uint32_t to) {
  std::vector<AttrRun>& runs = l.attrs;
  for (size_t i = 0; i < runs.size();) {
    AttrRun& r = runs[i];
    const uint64_t end = uint64_t(r.col) + r.count;
    // A run that ends before the cut or starts at or after its end is untouched.
    if (end <= from || r.col >= to) {
      ++i;
    } else if (r.col < from && end > to) {
      // The cut lies inside the run: it splits in two.
      AttrRun tail{to, static_cast<uint32_t>(end - to), r.attr};
      // Example: a run at column 2 with count 6 and a cut of [4, 6) keeps columns 2 and 3 and
      // gains a tail at 6 with count 2. Runs do not overlap, so no other run can reach into the
      // cut.
      r.count = from - r.col;
      runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(i) + 1, tail);
      return;
    } else if (r.col < from) {
      r.count = from - r.col;
      ++i;
    } else if (end > to) {
      r.count = static_cast<uint32_t>(end - to);
      r.col = to;
      ++i;
    } else {
      // The run lies wholly inside the cut. It is erased without advancing i, because the next run
      // moves into its place.
      runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  // Swapping with an empty vector frees the capacity, which matters across tens of thousands of
  // lines.
  if (runs.empty()) std::vector<AttrRun>().swap(runs);
}

void OI_TextModel::setAttributes(uint32_t line, uint32_t col, uint32_t count, OI_CharAttr attr) {
  if (line >= lines_.size()) return;
  Line& l = lines_[line];
  if (col >= l.size() || count == 0) return;
  count = std::min<uint32_t>(count, static_cast<uint32_t>(l.size()) - col);
  cutAttrs(l, col, col + count);
  // A plain attribute only cuts, so a stored run is never plain and hasAttributes stays exact.
  if (attr == OI_CharAttr{}) return;
  // The cut has cleared the span, so inserting before the first run that starts after col keeps
  // the runs sorted and apart.
  auto at = std::find_if(l.attrs.begin(), l.attrs.end(), [col](const AttrRun& r) { return r.col > col; });
  l.attrs.insert(at, AttrRun{col, count, attr});
}

void OI_TextModel::clearAttributes(uint32_t line) {
  if (line < lines_.size()) lines_[line].attrs.clear();
}

void OI_TextModel::reserveAttributes(uint32_t line, uint32_t runs) {
  if (line < lines_.size()) lines_[line].attrs.reserve(runs);
}

bool OI_TextModel::hasAttributes(uint32_t line) const {
  if (supplier_) {
    // A supplied line has no runs, so the check builds its whole attribute list.
    std::vector<OI_CharAttr> attrs;
    lineAttrs(line, attrs);
    return !attrs.empty();
  }
  return line < lines_.size() && !lines_[line].attrs.empty();
}

void OI_TextModel::lineAttrs(uint32_t line, std::vector<OI_CharAttr>& out) const {
  out.clear();
  if (supplier_) {
    if (line < supplier_->lineCount()) supplier_->supplyAttrs(line, out);
    return;
  }
  if (line >= lines_.size() || lines_[line].attrs.empty()) return;
  const Line& l = lines_[line];
  out.resize(l.size());
  for (const AttrRun& r : l.attrs) {
    // The end is clamped to the line's length, so a run is never written past it.
    const uint32_t end = std::min<uint32_t>(r.col + r.count, static_cast<uint32_t>(out.size()));
    for (uint32_t c = r.col; c < end; ++c) out[c] = r.attr;
  }
}

void OI_TextModel::setSelection(OI_TextPos start, OI_TextPos end) {
  // The ends are ordered here, so a drag that runs backwards still gives start before end.
  if (end < start) std::swap(start, end);
  selStart_ = start;
  selEnd_ = end;
}

bool OI_TextModel::isSelected(uint32_t line, uint32_t col) const {
  OI_TextPos p{line, col};
  return hasSelection() && selStart_ <= p && p < selEnd_;
}

std::string OI_TextModel::selectedText() const {
  if (!hasSelection()) return {};
  std::u32string out;
  // The loop stops at the last line even when the end lies past it, and each line's columns are
  // clamped to its length.
  for (uint32_t line = selStart_.line; line <= selEnd_.line && line < lineCount(); ++line) {
    const std::u32string& t = lineChars(line);
    uint32_t from = line == selStart_.line ? selStart_.col : 0;
    uint32_t to = line == selEnd_.line ? selEnd_.col : UINT32_MAX;
    from = std::min<uint32_t>(from, static_cast<uint32_t>(t.size()));
    to = std::min<uint32_t>(to, static_cast<uint32_t>(t.size()));
    if (line != selStart_.line) out.push_back(U'\n');
    out.append(t, from, to - from);
  }
  // Second cells are removed only after joining, so copied text has no OI_kWideTail.
  return oiVisibleUtf8(out);
}

void OI_TextModel::wordAround(OI_TextPos pos, OI_TextPos& start, OI_TextPos& end) const {
  start = end = pos;
  const std::u32string& t = lineChars(pos.line);
  auto isWord = [](char32_t c) {
    return c == U'_' || (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') ||
           c > 0x7F;
  };
  if (pos.col >= t.size()) return;
  // A non-word character selects just itself. Example: in "foo_bar baz", clicking column 2 gives
  // columns 0 up to 7.
  if (!isWord(t[pos.col])) {
    end.col = pos.col + 1;
    return;
  }
  while (start.col > 0 && isWord(t[start.col - 1])) --start.col;
  while (end.col < t.size() && isWord(t[end.col])) ++end.col;
}

void OI_TextModel::adjustSelectionForInsert(uint32_t before, uint32_t count) {
  if (!hasSelection()) return;
  if (selStart_.line >= before) selStart_.line += count;
  // An end at column 0 of `before` with the start above it stays put, so lines inserted right
  // after the selection do not join it.
  if (selEnd_.line >= before && !(selEnd_.line == before && selEnd_.col == 0 && selStart_.line < before))
    selEnd_.line += count;
}

void OI_TextModel::adjustSelectionForDelete(uint32_t first, uint32_t count) {
  if (!hasSelection()) return;
  auto move = [&](OI_TextPos& p) {
    // Places after the block move up by count; places inside it go to the start of `first`. When
    // both ends were inside, the selection becomes empty.
    if (p.line >= first + count) {
      p.line -= count;
    } else if (p.line >= first) {
      p.line = first;
      p.col = 0;
    }
  };
  move(selStart_);
  move(selEnd_);
}
