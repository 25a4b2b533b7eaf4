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

// The records of lines are most of a report: they are written straight into the output
// through a cursor, its room made once for many records (no check per field).
class TextRoom {
 public:
  // Room for at most n more bytes after what `out` holds.
  TextRoom(std::string& out, std::size_t n) : out_(out), start_(out.size()) {
    out.resize(start_ + n);
    q_ = out.data() + start_;
  }
  // Gives back the room not used.
  ~TextRoom() { out_.resize(static_cast<std::size_t>(q_ - out_.data())); }
  TextRoom(const TextRoom&) = delete;
  TextRoom& operator=(const TextRoom&) = delete;
  template <std::size_t N>
  TextRoom& lit(const char (&s)[N]) {
    std::memcpy(q_, s, N - 1);
    q_ += N - 1;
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
    q_ = std::to_chars(q_, q_ + 10, v).ptr;
    return *this;
  }

 private:
  std::string& out_;
  std::size_t start_;
  char* q_;
};
