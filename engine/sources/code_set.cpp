// Code-set detection and the JIS X 0208 mappings between EUC, Shift-JIS and JIS.
#include "engine/sources/code_set.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

// Detection over a sample of the file; `truncated` when the file goes on beyond it.
static std::uint32_t detectCodeSetOfSample(std::string_view bytes, bool truncated);

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kSs2 = 0x8E;  // EUC prefix of a half-width katakana

bool inRange(unsigned c, unsigned lo, unsigned hi) { return c >= lo && c <= hi; }

// 0x7F is excluded, so a Shift-JIS trail byte lies in 0x40..0x7E or 0x80..0xFC.
bool isSjisTrail(unsigned c) { return inRange(c, 0x40, 0x7E) || inRange(c, 0x80, 0xFC); }
// 0xA0..0xDF are left out because Shift-JIS uses them as single-byte half-width katakana.
bool isSjisLead(unsigned c) { return inRange(c, 0x81, 0x9F) || inRange(c, 0xE0, 0xEF); }
bool isEucByte(unsigned c) { return inRange(c, 0xA1, 0xFE); }

// Reads up to `limit` bytes from offset 0 without moving the file position.
bool readHead(int fd, std::string& out, size_t limit) {
  out.clear();
  char buf[65536];
  off_t offset = 0;
  while (out.size() < limit) {
    // Each read asks for the smaller of what is still wanted and the 64 KiB buffer.
    size_t want = limit - out.size() < sizeof buf ? limit - out.size() : sizeof buf;
    ssize_t n = pread(fd, buf, want, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    offset += n;
  }
  return true;
}

bool isRegular(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Odd single bytes for the text tests: control characters other than backspace, tab,
// newline, form feed, carriage return and escape, and DEL.
bool isOddControl(unsigned c) {
  if (c == 127) return true;
  return c < 32 && c != 8 && c != 9 && c != 10 && c != 12 && c != 13 && c != 27;
}

// Valid UTF-8 holding at least one multi-byte character. Such a file is today's ordinary
// text and must not be taken for Shift-JIS or EUC, whose byte patterns it can resemble.
bool isMultiByteUtf8(std::string_view s, bool truncated) {
  bool multi = false;
  for (size_t i = 0; i < s.size();) {
    unsigned c = static_cast<unsigned char>(s[i]);
    size_t len;
    unsigned min;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (inRange(c, 0xC2, 0xDF)) {
      len = 2, min = 0x80;
    } else if (inRange(c, 0xE0, 0xEF)) {
      len = 3, min = 0x800;
    } else if (inRange(c, 0xF0, 0xF4)) {
      len = 4, min = 0x10000;
    } else {
      return false;
    }
    // When the sample ends mid-character, the text passes only if the sample was cut short and a
    // complete multi-byte character was already seen; at a real end of file it fails.
    if (i + len > s.size()) return truncated && multi;  // cut off by the sample's end
    // Keeps the lead byte's payload bits: 0xFF >> 3 = 0x1F for two bytes, 0x0F for three, 0x07 for
    // four.
    unsigned cp = c & (0xFF >> (len + 1));
    for (size_t k = 1; k < len; ++k) {
      unsigned t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    // Overlong forms fail the minimum, e.g. E0 80 80 decodes to 0, below 0x800; surrogates and
    // values above U+10FFFF are also rejected.
    if (cp < min || cp > 0x10FFFF || inRange(cp, 0xD800, 0xDFFF)) return false;
    multi = true;
    i += len;
  }
  return multi;
}

}  // namespace

bool codeSetNeedsConversion(std::uint32_t codeSet) {
  return codeSet == codeSetJisNew || codeSet == codeSetJisOld || codeSet == codeSetJisNec ||
         codeSet == codeSetShiftJis;
}

bool isPlainTextBytes(std::string_view head) {
  size_t odd = 0;
  for (unsigned char c : head) {
    if (c == 0) return false;
    if (c >= 128 || isOddControl(c)) ++odd;
  }
  // Text when odd bytes are under a tenth of the length: 100 bytes with 9 odd pass (100 > 90),
  // with 10 they fail; an empty head counts as text, and a NUL rejects at once.
  return head.size() > 10 * odd || head.empty();
}

bool isTextInAnyEncoding(std::string_view head) {
  size_t odd = 0;
  for (unsigned char c : head) {
    if (c == 0) return false;
    if (isOddControl(c)) ++odd;
  }
  // The same ratio, except that bytes with the high bit set are not counted as odd.
  return head.size() > 10 * odd || head.empty();
}

bool isPlainTextOrUtf8Bytes(std::string_view head, bool truncated) {
  if (isPlainTextBytes(head)) return true;
  // High-bit bytes beyond the ratio are accepted only as valid UTF-8 holding a multi-byte
  // character.
  return isTextInAnyEncoding(head) && isMultiByteUtf8(head, truncated);
}

bool isPlainText(int fd) {
  if (!isRegular(fd)) return false;
  std::string head;
  // Only the first 512 bytes decide.
  if (!readHead(fd, head, 512)) return false;
  return isPlainTextBytes(head);
}

std::uint32_t detectCodeSetOfBytes(std::string_view b) { return detectCodeSetOfSample(b, false); }

static std::uint32_t detectCodeSetOfSample(std::string_view b, bool truncated) {
  // The text test that comes first: no NUL and few odd control bytes near the start;
  // bytes with the high bit set are the multi-byte text this test must let through.
  std::string_view head = b.substr(0, 512);
  size_t odd = 0;
  for (unsigned char c : head) {
    if (c == 0) return codeSetNotText;
    if (isOddControl(c)) ++odd;
  }
  if (!head.empty() && head.size() <= 10 * odd) return codeSetNotText;
  // The UTF-8 check covers the whole sample, not just the 512-byte head.
  if (isMultiByteUtf8(b, truncated)) return codeSetPlain;

  std::uint32_t result = codeSetPlain;
  const size_t n = b.size();
  // Past the end at() returns 0x100, which no range test matches, so the look-ahead at the last
  // byte changes nothing.
  auto at = [&](size_t i) -> unsigned { return i < n ? static_cast<unsigned char>(b[i]) : 0x100; };
  size_t i = 0;
  // Scanning stops at the first definite answer; only plain and the EUC-or-Shift-JIS ambiguity
  // keep looking.
  while (i < n && (result == codeSetPlain || result == codeSetEucOrSjis)) {
    unsigned c = at(i);
    unsigned d = at(i + 1);
    if (c == kEsc) {
      // Only these three kanji-in escapes decide; any other escape is skipped one byte at a time.
      if (d == '$' && at(i + 2) == 'B') {
        result = codeSetJisNew;
      } else if (d == '$' && at(i + 2) == '@') {
        result = codeSetJisOld;
      } else if (d == 'K') {
        result = codeSetJisNec;
      }
      ++i;
    } else if (inRange(c, 0x81, 0x8D) || inRange(c, 0x8F, 0x9F)) {
      if (isSjisTrail(d)) result = codeSetShiftJis;
      ++i;
    } else if (c == kSs2) {
      // After SS2, a byte in 0xA1..0xDF is ambiguous (an EUC kana, or Shift-JIS bytes) and the
      // pair is skipped; follow bytes that EUC never puts there decide Shift-JIS.
      if (inRange(d, 0x40, 0x7E) || inRange(d, 0x80, 0xA0) || inRange(d, 0xE0, 0xFC)) {
        result = codeSetShiftJis;
      } else if (inRange(d, 0xA1, 0xDF)) {
        result = codeSetEucOrSjis;
        ++i;
      }
      ++i;
    } else if (inRange(c, 0xA1, 0xDF)) {
      // EUC lead, or a Shift-JIS half-width katakana standing alone.
      if (inRange(d, 0xF0, 0xFE)) {
        result = codeSetEuc;
      } else if (inRange(d, 0xA1, 0xDF)) {
        result = codeSetEucOrSjis;
        ++i;
      } else if (inRange(d, 0xE0, 0xEF)) {
        result = codeSetEucOrSjis;
      } else if (d <= 0xA0) {
        // EUC needs a second byte of at least 0xA1, so anything lower, such as ASCII after a lone
        // kana byte, means Shift-JIS.
        result = codeSetShiftJis;
      }
      ++i;
    } else if (inRange(c, 0xF0, 0xFE)) {
      // These bytes are not Shift-JIS leads in the ranges checked here, so EUC is decided.
      result = codeSetEuc;
      ++i;
    } else if (inRange(c, 0xE0, 0xEF)) {
      // Trails below 0xA1 exist only in Shift-JIS and 0xFD..0xFE only in EUC; 0xA1..0xFC fits
      // both, so the pair is skipped.
      if (inRange(d, 0x40, 0x7E) || inRange(d, 0x80, 0xA0)) {
        result = codeSetShiftJis;
      } else if (inRange(d, 0xFD, 0xFE)) {
        result = codeSetEuc;
      } else if (inRange(d, 0xA1, 0xFC)) {
        result = codeSetEucOrSjis;
        ++i;
      }
      ++i;
    } else {
      ++i;
    }
  }
  return result;
}

std::uint32_t detectCodeSet(int fd) {
  if (!isRegular(fd)) return codeSetNotText;
  // A sample of the first 64 MiB decides for any larger file, keeping memory bounded.
  constexpr size_t kSample = size_t{64} << 20;
  std::string sample;
  // One byte past the sample is read to learn whether the file continues, so a file of exactly 64
  // MiB is not marked truncated.
  if (!readHead(fd, sample, kSample + 1)) return codeSetNotText;
  bool truncated = sample.size() > kSample;
  if (truncated) sample.resize(kSample);
  return detectCodeSetOfSample(sample, truncated);
}

bool shiftJisToEuc(std::string_view in, std::string& out) {
  out.clear();
  // Extra room is reserved because each half-width kana grows from one byte to two.
  out.reserve(in.size() + in.size() / 8);
  for (size_t i = 0; i < in.size(); ++i) {
    unsigned c = static_cast<unsigned char>(in[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (inRange(c, 0xA1, 0xDF)) {
      out += static_cast<char>(kSs2);
      out += static_cast<char>(c);
    } else if (isSjisLead(c) && i + 1 < in.size() &&
               isSjisTrail(static_cast<unsigned char>(in[i + 1]))) {
      unsigned t = static_cast<unsigned char>(in[++i]);
      // Two JIS rows share one Shift-JIS lead byte: trails below 0x9F are the odd row.
      unsigned adjust = t < 0x9F ? 1 : 0;
      // 0x88 0x9F gives adjust 0, row ((0x88 - 0x70) << 1) = 0x30, cell 0x9F - 0x7E = 0x21, so EUC
      // B0 A1; 0x81 0x40 gives row 0x21, cell 0x21, so EUC A1 A1.
      unsigned row = ((c - (c < 0xA0 ? 0x70 : 0xB0)) << 1) - adjust;
      unsigned cell = t - (adjust ? (t > 0x7F ? 0x20 : 0x1F) : 0x7E);
      out += static_cast<char>(row | 0x80);
      out += static_cast<char>(cell | 0x80);
    } else {
      // A stray byte or a lead at the end returns false, with out holding what was converted so
      // far.
      return false;
    }
  }
  return true;
}

bool eucToShiftJis(std::string_view in, std::string& out) {
  out.clear();
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    unsigned c = static_cast<unsigned char>(in[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c == kSs2 && i + 1 < in.size() &&
               inRange(static_cast<unsigned char>(in[i + 1]), 0xA1, 0xDF)) {
      // The SS2 prefix is dropped and the kana byte is copied unchanged.
      out += in[++i];
    } else if (isEucByte(c) && i + 1 < in.size() &&
               isEucByte(static_cast<unsigned char>(in[i + 1]))) {
      unsigned row = c & 0x7F;
      unsigned cell = static_cast<unsigned char>(in[++i]) & 0x7F;
      unsigned lead = ((row + 1) >> 1) + (row < 0x5F ? 0x70 : 0xB0);
      // Reverses the mapping above: B0 A1 gives lead (0x31 >> 1) + 0x70 = 0x88 and even-row trail
      // 0x21 + 0x7E = 0x9F; odd rows with cells above 0x5F add 0x20 to step over 0x7F.
      unsigned trail = cell + ((row & 1) ? (cell > 0x5F ? 0x20 : 0x1F) : 0x7E);
      out += static_cast<char>(lead);
      out += static_cast<char>(trail);
    } else {
      return false;
    }
  }
  return true;
}

bool jisToEuc(std::string_view in, std::string& out, std::string* asciiEscape) {
  enum { ascii, kanji, kana } mode = ascii;
  out.clear();
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    unsigned c = static_cast<unsigned char>(in[i]);
    if (c == kEsc) {
      std::string_view rest = in.substr(i + 1);
      size_t len = 0;
      if (rest.starts_with("$B") || rest.starts_with("$@")) {
        mode = kanji, len = 2;
      } else if (rest.starts_with("K")) {
        mode = kanji, len = 1;
      } else if (rest.starts_with("(B") || rest.starts_with("(J") || rest.starts_with("(H")) {
        mode = ascii, len = 2;
      } else if (rest.starts_with("H")) {
        mode = ascii, len = 1;
      } else if (rest.starts_with("(I")) {
        mode = kana, len = 2;
      }
      if (len) {
        // The first recognized escape back to ASCII is recorded, so eucToJis can write the same
        // sequence back.
        if (mode == ascii && asciiEscape && asciiEscape->empty()) {
          *asciiEscape = std::string(in.substr(i, len + 1));
        }
        i += len;
        continue;
      }
      // An unrecognized ESC stays in the output, and the bytes after it are handled as ordinary
      // text.
      out += static_cast<char>(c);  // some other escape sequence: part of the text
      continue;
    }
    if (c >= 0x80) return false;  // JIS text is seven-bit
    if (mode == kanji && inRange(c, 0x21, 0x7E)) {
      // A kanji byte with no partner at the end is a failure; bytes outside 0x21..0x7E, such as
      // newlines, pass through unchanged in any mode.
      if (i + 1 >= in.size()) return false;
      unsigned d = static_cast<unsigned char>(in[++i]);
      if (!inRange(d, 0x21, 0x7E)) return false;
      out += static_cast<char>(c | 0x80);
      out += static_cast<char>(d | 0x80);
    } else if (mode == kana && inRange(c, 0x21, 0x5F)) {
      out += static_cast<char>(kSs2);
      out += static_cast<char>(c | 0x80);
    } else {
      out += static_cast<char>(c);
    }
  }
  return true;
}

bool eucToJis(std::string_view in, std::uint32_t codeSet, const std::string& asciiEscape,
              std::string& out) {
  // Any code set other than the old JIS and NEC ones gets the ESC $ B kanji-in sequence.
  const char* kanjiIn = codeSet == codeSetJisOld   ? "\x1b$@"
                        : codeSet == codeSetJisNec ? "\x1bK"
                                                   : "\x1b$B";
  // An escape captured by jisToEuc takes precedence over the per-code-set default, so a round trip
  // keeps the file's own sequence.
  std::string toAscii = asciiEscape;
  if (toAscii.empty()) {
    toAscii = codeSet == codeSetJisOld ? "\x1b(J" : codeSet == codeSetJisNec ? "\x1bH" : "\x1b(B";
  }
  enum { ascii, kanji, kana } mode = ascii;
  out.clear();
  out.reserve(in.size() + 16);
  for (size_t i = 0; i < in.size(); ++i) {
    unsigned c = static_cast<unsigned char>(in[i]);
    if (c < 0x80) {
      // Escapes are written only when the mode changes, so a run of kanji costs one escape.
      if (mode != ascii) out += toAscii;
      mode = ascii;
      out += static_cast<char>(c);
    } else if (c == kSs2 && i + 1 < in.size() &&
               inRange(static_cast<unsigned char>(in[i + 1]), 0xA1, 0xDF)) {
      if (mode != kana) out += "\x1b(I";
      mode = kana;
      // The kana byte loses its high bit, the reverse of jisToEuc's kana mode.
      out += static_cast<char>(in[++i] & 0x7F);
    } else if (isEucByte(c) && i + 1 < in.size() &&
               isEucByte(static_cast<unsigned char>(in[i + 1]))) {
      if (mode != kanji) out += kanjiIn;
      mode = kanji;
      out += static_cast<char>(c & 0x7F);
      out += static_cast<char>(in[++i] & 0x7F);
    } else {
      return false;
    }
  }
  // The output always ends in ASCII mode.
  if (mode != ascii) out += toAscii;
  return true;
}
