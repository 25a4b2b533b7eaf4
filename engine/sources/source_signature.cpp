// The content signature of a source, without the viewer's marker comments.
#include "engine/sources/source_signature.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "engine/support/string_helpers.h"

namespace {

// What the window writes with the default comment format and disable string.
constexpr std::string_view kMarks[] = {" /* kestrel: deadcode */", " /* kestrel: tested */",
                                       " /* kestrel: inspected */"};
constexpr std::string_view kTurnedOff = "kestrel: NOT";

std::uint32_t fold(std::uint64_t h) {
  const auto folded = static_cast<std::uint32_t>(h ^ (h >> 32));
  return folded == 0 ? 1 : folded;
}

}  // namespace

std::uint32_t sourceContentSignature(std::string_view text) {
  // Most sources hold no marker at all: their signature is that of their bytes.
  std::size_t at = text.find("kestrel:");
  if (at == std::string_view::npos) return fold(fnv1a64(kFnv1aStart, text.data(), text.size()));
  std::uint64_t h = kFnv1aStart;
  std::size_t from = 0;  // bytes before this are hashed
  // Each marker begins a few bytes before its "kestrel:"; the stretch up to it is hashed first.
  while (at != std::string_view::npos) {
    std::size_t skipStart = std::string_view::npos, skipEnd = 0;
    for (std::string_view mark : kMarks) {
      const std::size_t lead = mark.find("kestrel:");
      if (at < from + lead) continue;
      if (text.compare(at - lead, mark.size(), mark) == 0) {
        skipStart = at - lead;
        skipEnd = skipStart + mark.size();
        break;
      }
    }
    if (skipStart == std::string_view::npos && text.compare(at, kTurnedOff.size(), kTurnedOff) == 0) {
      skipStart = at + 8;  // " NOT" after "kestrel:"
      skipEnd = at + kTurnedOff.size();
    }
    if (skipStart != std::string_view::npos) {
      h = fnv1a64(h, text.data() + from, skipStart - from);
      from = skipEnd;
    }
    at = text.find("kestrel:", std::max(at + 8, from));
  }
  h = fnv1a64(h, text.data() + from, text.size() - from);
  return fold(h);
}

bool sourceContentSignature(int fd, std::uint32_t& signature) {
  std::string text;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  signature = sourceContentSignature(text);
  return true;
}
