// Display columns of UTF-8 text.
#include "engine/support/display_width.h"

#include <algorithm>
#include <iterator>

namespace {

// East Asian Wide (W) and Fullwidth (F) ranges, enough for CJK, kana, hangul, fullwidth forms
// and the common emoji blocks.
struct Range {
  // A code-point range, both ends included, that kgCharColumns counts as two columns.
  char32_t first, last;
};
// Must stay sorted by `first` with no overlaps, because kgCharColumns binary-searches it and
// checks only the one range before the upper bound.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF},
    {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251},
    {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// The character at the start of `s` and its length in bytes; an invalid byte is one character
// of its own (as the text pane decodes it).
char32_t decodeOne(std::string_view s, std::size_t& len) {
  // Precondition: `s` is not empty. The lead byte alone gives the sequence length; a stray
  // continuation byte or a byte of 0xF8 and above gives 0, meaning invalid.
  const auto c = static_cast<unsigned char>(s[0]);
  len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (len == 1) return c;
  if (len == 0 || len > s.size()) {
    len = 1;
    return c;
  }
  // Keeps the payload bits of the lead byte; each continuation byte then shifts in six more bits.
  char32_t cp = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[k]);
    if ((b & 0xC0) != 0x80) {
      len = 1;
      return c;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong forms, values past 0x10FFFF and surrogates. For example, C0 80 decodes to 0,
  // which is below least[2] = 0x80, so it falls back to a single one-byte character.
  static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    len = 1;
    return c;
  }
  return cp;
}

}  // namespace

unsigned kgCharColumns(char32_t c) {
  // The first range starts at 0x1100, so nothing below it is wide and the search is skipped.
  if (c < 0x1100) return 1;
  // Finds the first range starting after c; only the range before it can hold c. For c = 0x3042
  // the bound is the range starting at 0x3400, the range before it is {0x3041, 0x33FF}, and 0x3042
  // <= 0x33FF gives 2.
  auto it = std::upper_bound(std::begin(kWide), std::end(kWide), c,
                             [](char32_t v, const Range& r) { return v < r.first; });
  if (it == std::begin(kWide)) return 1;
  --it;
  return c <= it->last ? 2 : 1;
}

std::size_t kgDisplayWidth(std::string_view utf8) {
  std::size_t columns = 0;
  for (std::size_t i = 0, len = 0; i < utf8.size(); i += len) {
    // ASCII takes the fast path. Otherwise decodeOne sets `len`, which is the loop's step. An
    // invalid byte decodes to its own value, which is below 0x1100, so it counts one column.
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      len = 1;
      ++columns;
      continue;
    }
    columns += kgCharColumns(decodeOne(utf8.substr(i), len));
  }
  return columns;
}

std::string_view kgLeadingColumns(std::string_view utf8, std::size_t columns) {
  std::size_t used = 0, i = 0;
  while (i < utf8.size()) {
    std::size_t len = 0;
    const unsigned w = kgCharColumns(decodeOne(utf8.substr(i), len));
    // A character that would overflow stops the scan, so a wide character at the edge is left out
    // and the result may be one column short. For example, "a" followed by a wide character with
    // columns = 2 gives "a".
    if (used + w > columns) break;
    used += w;
    i += len;
  }
  return utf8.substr(0, i);
}

std::string_view kgTrailingColumns(std::string_view utf8, std::size_t columns) {
  // Forwards, dropping characters from the front until the rest fits.
  std::size_t rest = kgDisplayWidth(utf8), i = 0;
  // `rest` is the width still kept. With a total of 5 and columns = 3, leading characters are
  // dropped until rest <= 3; dropping a wide one may leave only 2.
  while (i < utf8.size() && rest > columns) {
    std::size_t len = 0;
    rest -= kgCharColumns(decodeOne(utf8.substr(i), len));
    i += len;
  }
  return utf8.substr(i);
}
