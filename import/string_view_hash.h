// A hash of std::string that also takes a string_view, and the index of names built on it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

// Hash of std::string that also takes a string_view, so that lookups build no string.
struct StringViewHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

using NameIndex = std::unordered_map<std::string, size_t, StringViewHash, std::equal_to<>>;
