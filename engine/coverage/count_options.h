// The environment's choices over counting: the hits policy and the report of damaged lines.
#pragma once

#include <algorithm>
#include <cstdint>

// How the hits of several blocks on one line combine into the line's count.
enum HitsPolicy : std::uint32_t { hitsMax = 1, hitsMin = 2, hitsFirst = 3, hitsLast = 4 };

// The combination of the count already there (first) and a new one under the policy.
// Inline: counting a file calls it for every block line.
inline std::uint16_t combineHits(std::uint32_t policy, std::uint16_t first, std::uint16_t next) {
  switch (policy) {
    case hitsMin: return std::min(first, next);
    case hitsFirst: return first;
    case hitsLast: return next;
    default: return std::max(first, next);
  }
}

// KESTREL_HITS_POLICY read once ("max", "min", "first", "last" under the option-name rule);
// 1 (max) when unset, empty or unknown. Later calls give the same value.
std::uint32_t getHitsPolicy();
// The same rule over a given value (nullptr: unset); for tests and the first call.
std::uint32_t hitsPolicyFromText(const char* value);

// PROCESS_CORRUPTED_LINES, read once: whether block lines past the last line of a file's
// functions are reported (the first of each file, as a notice) while line states are made.
bool corruptedLinesReported();
// Whether a summary makes every file's line states with its counts: only when damaged line
// numbers are to be reported, which they are as line states are made. Otherwise memory
// holds line states only for the file being shown or written.
inline bool lineStatesUpFront() { return corruptedLinesReported(); }
