// The signature of a source's content that data records carry: which text the coverage is
// of. The marker comments this viewer writes (and the " NOT" it puts into a hand-written
// marker it turns off) do not count, so that a source changed only by the viewer's own marks
// is still the source the data were made from.
#pragma once

#include <cstdint>
#include <string_view>

// FNV-1a over the text without those marks, 64 bits folded to 32; never 0.
std::uint32_t sourceContentSignature(std::string_view text);

// The same over an open file read to its end; false when it cannot be read.
bool sourceContentSignature(int fd, std::uint32_t& signature);
