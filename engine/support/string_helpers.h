// String helpers: printf-style formatting into a std::string, a user format filled with one
// string, and the one comparison of option-like names.
#pragma once

#include <string>

std::string stringPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Names match ignoring case and any runs of '-' and '_' ("-force-merge" is "FORCE_MERGE").
bool optionNamesMatch(const char* a, const char* b);

// A user-supplied format with one string argument, filled in without printf: "%s" takes the
// argument (the first one only), "%%" a percent sign; anything else stays as written, so a
// stray conversion in a resource value can never read memory it should not.
std::string formatWithString(const std::string& format, const std::string& arg);
