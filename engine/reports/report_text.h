// Text pieces the report program's XML and Markdown formats share: escaping that always gives
// well-formed output, whatever bytes a path holds, and rates as fractions.
#pragma once

#include <cstdint>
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
