// printf into a string of the exact length needed, the one-argument user format, option-name
// comparison, and the checked C string operations.
#include "engine/support/string_helpers.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/support/diagnostic.h"

// Two passes: vsnprintf with no buffer measures, then writes into a string of that length. ap2 is
// a copy because the first pass consumes ap. Writing size + 1 bytes puts the terminating NUL in
// the slot std::string keeps after its data. A format error (n < 0) gives an empty string.
std::string stringPrintf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  va_copy(ap2, ap);
  int n = vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) vsnprintf(out.data(), out.size() + 1, fmt, ap2);
  va_end(ap2);
  return out;
}

bool optionNamesMatch(const char* a, const char* b) {
  for (;;) {
    while (*a == '-' || *a == '_') ++a;
    while (*b == '-' || *b == '_') ++b;
    // After skipping separators, the names match only if both ended together. For example, "--"
    // matches "", but "ab" does not match "a".
    if (*a == '\0' || *b == '\0') return *a == *b;
    if (tolower(static_cast<unsigned char>(*a)) != tolower(static_cast<unsigned char>(*b)))
      return false;
    ++a;
    ++b;
  }
}

std::string formatWithString(const std::string& format, const std::string& arg) {
  std::string out;
  bool used = false;
  for (size_t i = 0; i < format.size(); ++i) {
    // A "%" as the last character falls through and is copied literally.
    if (format[i] == '%' && i + 1 < format.size()) {
      if (format[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
      // Only the first "%s" takes the argument; any later "%s" stays literally in the output.
      if (format[i + 1] == 's' && !used) {
        out += arg;
        used = true;
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

// ---- checked strings ----

void Strcpyn(char* dst, const char* src, int capacity) {
  // capacity includes the terminating NUL, so src must be shorter than capacity.
  if (!dst || !src || capacity <= 0 || strlen(src) >= static_cast<size_t>(capacity))
    kgFatalWithNotice("Strcpyn: bad argument: %#lx %#lx %d", reinterpret_cast<unsigned long>(dst),
                      reinterpret_cast<unsigned long>(src), capacity);
  strcpy(dst, src);
}

void Strncpyn(char* dst, const char* src, int n, int capacity) {
  // strnlen reads at most n bytes, so src need not be terminated within its first n bytes.
  if (!dst || !src || n < 0 || capacity <= 0 || strnlen(src, n) >= static_cast<size_t>(capacity))
    kgFatalWithNotice("Strncpyn: bad argument: %#lx %#lx %d %d",
                      reinterpret_cast<unsigned long>(dst), reinterpret_cast<unsigned long>(src), n,
                      capacity);
  size_t len = strnlen(src, n);
  memcpy(dst, src, len);
  dst[len] = '\0';
}

void Strcatn(char* dst, const char* src, int capacity) {
  // The joined length must also leave room for the NUL.
  if (!dst || !src || capacity <= 0 ||
      strlen(dst) + strlen(src) >= static_cast<size_t>(capacity))
    kgFatalWithNotice("Strcatn: bad argument: %#lx %#lx %d", reinterpret_cast<unsigned long>(dst),
                      reinterpret_cast<unsigned long>(src), capacity);
  strcat(dst, src);
}

void Strncatn(char* dst, const char* src, int n, int capacity) {
  if (!dst || !src || n < 0 || capacity <= 0 ||
      strlen(dst) + strnlen(src, n) >= static_cast<size_t>(capacity))
    kgFatalWithNotice("Strncatn: bad argument: %#lx %#lx %d %d",
                      reinterpret_cast<unsigned long>(dst), reinterpret_cast<unsigned long>(src), n,
                      capacity);
  strncat(dst, src, n);
}

void StrcatnDots(char* dst, const char* src, int n, int capacity) {
  // A capacity of at least 4 with an empty dst guarantees room for the three dots.
  if (!dst || !src || n < 0 || capacity < 4 || strlen(dst) >= static_cast<size_t>(capacity))
    kgFatalWithNotice("StrcatnDots: bad argument: %#lx %#lx %d %d",
                      reinterpret_cast<unsigned long>(dst), reinterpret_cast<unsigned long>(src), n,
                      capacity);
  size_t have = strlen(dst);
  size_t want = strnlen(src, n);
  size_t room = static_cast<size_t>(capacity) - 1 - have;
  if (want <= room) {
    strncat(dst, src, want);
    return;
  }
  // Cut the text and mark the cut with "..." inside the capacity.
  size_t keep = room >= 3 ? room - 3 : 0;
  strncat(dst, src, keep);
  size_t len = strlen(dst);
  // When fewer than three places remain, only as many dots as fit are written.
  size_t dots = room >= 3 ? 3 : room;
  for (size_t i = 0; i < dots; ++i) dst[len + i] = '.';
  dst[len + dots] = '\0';
}

size_t kgStrlen(const char* s) {
  if (!s) {
    kgInternalError("NULL passed to strlen.");
    return 0;
  }
  return strlen(s);
}

int kgStrcmp(const char* a, const char* b) {
  if (!a || !b) {
    kgInternalError("NULL passed to strcmp.");
    // Null orders before any non-null string, and two nulls compare equal.
    return a == b ? 0 : (a ? 1 : -1);
  }
  return strcmp(a, b);
}

int kgStrncmp(const char* a, const char* b, size_t n) {
  if (!a || !b) {
    kgInternalError("NULL passed to strncmp.");
    return a == b ? 0 : (a ? 1 : -1);
  }
  return strncmp(a, b, n);
}
