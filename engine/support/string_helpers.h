// String helpers: printf-style formatting into a std::string, a user format filled with one
// string, the one comparison of option-like names, and the checked C string operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

std::string stringPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// 64-bit FNV-1a over bytes, continued from `h` (kFnv1aStart to begin): fast, and enough to
// tell that a file's contents changed.
constexpr std::uint64_t kFnv1aStart = 14695981039346656037ull;
inline std::uint64_t fnv1a64(std::uint64_t h, const char* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
  return h;
}

// Names match ignoring case and any runs of '-' and '_' ("-force-merge" is "FORCE_MERGE").
bool optionNamesMatch(const char* a, const char* b);

// A user-supplied format with one string argument, filled in without printf: "%s" takes the
// argument (the first one only), "%%" a percent sign; anything else stays as written, so a
// stray conversion in a resource value can never read memory it should not.
std::string formatWithString(const std::string& format, const std::string& arg);

// Checked string helpers of the runtime library; bad arguments are fatal.
void Strcpyn(char* dst, const char* src, int capacity);
void Strncpyn(char* dst, const char* src, int n, int capacity);
void Strcatn(char* dst, const char* src, int capacity);
void Strncatn(char* dst, const char* src, int n, int capacity);
void StrcatnDots(char* dst, const char* src, int n, int capacity);
size_t kgStrlen(const char* s);
int kgStrcmp(const char* a, const char* b);
int kgStrncmp(const char* a, const char* b, size_t n);
