// The hits policy and the report of damaged line numbers, each read from the environment once.
#include "engine/coverage/count_options.h"

#include <cstdlib>

#include "engine/support/string_helpers.h"

std::uint32_t hitsPolicyFromText(const char* value) {
  if (!value || !*value) return hitsMax;
  static const char* const names[] = {"max", "min", "first", "last"};
  for (std::uint32_t i = 0; i < 4; ++i) {
    if (optionNamesMatch(value, names[i])) return i + 1;
  }
  return hitsMax;
}

bool corruptedLinesReported() {
  static const bool reported = std::getenv("PROCESS_CORRUPTED_LINES") != nullptr;
  return reported;
}

std::uint32_t getHitsPolicy() {
  static const std::uint32_t policy = hitsPolicyFromText(std::getenv("KESTREL_HITS_POLICY"));
  return policy;
}
