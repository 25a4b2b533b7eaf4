// Escaping and numbers shared by the report program's XML and Markdown formats.
#include "engine/reports/report_text.h"

#include <cstdio>

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The code point that starts at `i`, advancing `i` past it; -1 (advancing one byte) for a
// byte that starts no valid sequence: overlong forms, surrogates and values past U+10FFFF
// are invalid.
std::int32_t nextCodePoint(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return s[i++];
  int extra;
  std::int32_t cp;
  std::int32_t least;
  if (lead >= 0xC2 && lead <= 0xDF) extra = 1, cp = lead & 0x1F, least = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF) extra = 2, cp = lead & 0x0F, least = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4) extra = 3, cp = lead & 0x07, least = 0x10000;
  else return ++i, -1;
  if (i + extra >= s.size()) return ++i, -1;  // cut short by the end
  for (int k = 1; k <= extra; ++k) {
    const unsigned char next = byte(i + k);
    if ((next & 0xC0) != 0x80) return ++i, -1;
    cp = (cp << 6) | (next & 0x3F);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return ++i, -1;
  i += extra + 1;
  return cp;
}

}  // namespace

void appendXmlEscaped(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const std::int32_t cp = nextCodePoint(text, i);
    switch (cp) {
      case '&': out += "&amp;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '"': out += "&quot;"; continue;
      case '\'': out += "&apos;"; continue;
      case '\t': out += "&#9;"; continue;
      case '\n': out += "&#10;"; continue;
      case '\r': out += "&#13;"; continue;
      default: break;
    }
    if (cp < 0x20 || cp == 0xFFFE || cp == 0xFFFF) out += kReplacement;
    else out.append(text.substr(start, i - start));
  }
}

void appendCleanUtf8(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const std::int32_t cp = nextCodePoint(text, i);
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) out += kReplacement;
    else out.append(text.substr(start, i - start));
  }
}

std::string reportRate(std::uint32_t part, std::uint32_t whole) {
  if (whole == 0 || part >= whole) return "1";
  const std::uint64_t tenThousandths = static_cast<std::uint64_t>(part) * 10000 / whole;
  if (tenThousandths == 0) return "0";
  char buf[32];
  snprintf(buf, sizeof buf, "0.%04llu", static_cast<unsigned long long>(tenThousandths));
  std::string rate = buf;
  while (rate.back() == '0') rate.pop_back();
  return rate;
}
