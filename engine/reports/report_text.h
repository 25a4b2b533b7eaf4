// Text pieces the report program's XML and Markdown formats share: escaping that always gives
// well-formed output, whatever bytes a path holds, and rates as fractions.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// Appends `text` as XML character data or attribute value: &, <, >, " and ' as entities; tab,
// line feed and carriage return as character references (an attribute keeps them); other
// control characters, invalid UTF-8 and U+FFFE/U+FFFF, which no XML 1.0 document may hold
// even as references, as U+FFFD.
void appendXmlEscaped(std::string& out, std::string_view text);

// Appends `text` with invalid UTF-8 and every control character as U+FFFD, so that it stays
// on one line of valid UTF-8.
void appendCleanUtf8(std::string& out, std::string_view text);

// The fraction part/whole with at most four decimals, rounded down so that a rate below 1
// never shows as 1 ("0.8333", "1", "0"); 1 for a whole of 0, as nothing was missed.
std::string reportRate(std::uint32_t part, std::uint32_t whole);

// The numbers below 10000 as text, one word each with its length in the top byte: most line
// numbers and counts of a report are one load and one store.
class SmallNumberText {
 public:
  static constexpr std::uint32_t kLimit = 10000;
  SmallNumberText() {
    for (std::uint32_t v = 0; v < kLimit; ++v) {
      char text[8] = {};
      text[7] = static_cast<char>(std::to_chars(text, text + 4, v).ptr - text);
      std::memcpy(&words_[v], text, 8);
    }
  }
  // Writes v (below kLimit) at q, touching 8 bytes; gives the end of its digits.
  char* put(char* q, std::uint32_t v) const {
    const std::uint64_t w = words_[v];
    std::memcpy(q, &w, 8);
    return q + (w >> 56);
  }

 private:
  std::uint64_t words_[kLimit];
};
inline const SmallNumberText kSmallNumberText;

// Bytes written at a plain cursor, for loops over many records: a cursor kept in a local
// stays in a register, where one kept in an object is read again after every byte stored.
template <std::size_t N>
inline char* putLiteral(char* q, const char (&s)[N]) {
  std::memcpy(q, s, N - 1);
  return q + N - 1;
}
// Room for 10 digits is assumed, as for any number: a small one stores 8 bytes.
inline char* putNumber(char* q, std::uint32_t v) {
  return v < SmallNumberText::kLimit ? kSmallNumberText.put(q, v) : std::to_chars(q, q + 10, v).ptr;
}

// The records of lines are most of a report: they are written straight into the output
// through a cursor, its room made for many records at once (no check per field).
class TextRoom {
 public:
  // Room for at most n more bytes after what `out` holds.
  TextRoom(std::string& out, std::size_t n) : out_(out) {
    const std::size_t start = out.size();
    out.resize(start + n);
    q_ = out.data() + start;
    end_ = q_ + n;
  }
  // Room made a piece at a time, as need() asks: a piece is filled while it is in the cache,
  // and the output is not first cleared for the longest text its records could take.
  explicit TextRoom(std::string& out) : out_(out) { q_ = end_ = out.data() + out.size(); }
  // Gives back the room not used.
  ~TextRoom() { out_.resize(static_cast<std::size_t>(q_ - out_.data())); }
  TextRoom(const TextRoom&) = delete;
  TextRoom& operator=(const TextRoom&) = delete;
  // Room for a record of at most n bytes.
  TextRoom& need(std::size_t n) {
    if (static_cast<std::size_t>(end_ - q_) < n) [[unlikely]] more(n);
    return *this;
  }
  // The cursor itself, for text that writes its own bytes: at() where it is, to() past what
  // was written there.
  char* at() const { return q_; }
  void to(char* q) { q_ = q; }
  template <std::size_t N>
  TextRoom& lit(const char (&s)[N]) {
    q_ = putLiteral(q_, s);
    return *this;
  }
  TextRoom& text(std::string_view s) {
    std::memcpy(q_, s.data(), s.size());
    q_ += s.size();
    return *this;
  }
  TextRoom& ch(char c) {
    *q_++ = c;
    return *this;
  }
  TextRoom& number(std::uint32_t v) {
    q_ = putNumber(q_, v);
    return *this;
  }
  static constexpr std::size_t kPiece = 16384;

 private:
  [[gnu::noinline]] void more(std::size_t n) {
    const std::size_t used = static_cast<std::size_t>(q_ - out_.data());
    const std::size_t piece = n > kPiece ? n : kPiece;
    out_.resize(used + piece);
    q_ = out_.data() + used;
    end_ = q_ + piece;
  }
  std::string& out_;
  char* q_;
  char* end_;
};
