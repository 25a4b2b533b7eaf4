// Line predicates and the count texts.
#include "engine/coverage/line_state.h"

#include <string>

bool lineHasCode(std::uint32_t flags) { return (flags & LineHasCode) != 0; }
bool lineUsed(std::uint32_t flags, std::uint16_t count) { return lineHasCode(flags) && count != 0; }
bool lineUnused(std::uint32_t flags, std::uint16_t count) {
  return lineHasCode(flags) && count == 0;
}

// A hit line always counts. An unhit line drops out of adjusted coverage only when its dominant
// adjustment is dead.
bool lineCountsForAdjusted(std::uint32_t flags, std::uint16_t count) {
  return lineHasCode(flags) && (count != 0 || !isDeadAdjustment(dominantAdjust(flags)));
}

bool lineAdjustedUsed(std::uint32_t flags, std::uint16_t count) {
  std::uint32_t d = dominantAdjust(flags);
  // A zero count still counts as used when the dominant adjustment marks the line tested or
  // inspected.
  return lineHasCode(flags) && (count != 0 || isTestedAdjustment(d) || isInspectedAdjustment(d));
}

bool lineAdjustedUnused(std::uint32_t flags, std::uint16_t count) {
  return lineCountsForAdjusted(flags, count) && !lineAdjustedUsed(flags, count);
}

bool lineMarkedNotUnused(std::uint32_t flags, std::uint16_t count) {
  // The line has some adjustment and is not an unhit code line: it is either hit or carries no
  // code.
  return (flags & adjAnyMask) != 0 && !lineUnused(flags, count);
}

bool lineUnusedDead(std::uint32_t flags, std::uint16_t count) {
  return lineUnused(flags, count) && isDeadAdjustment(dominantAdjust(flags));
}
bool lineUnusedTested(std::uint32_t flags, std::uint16_t count) {
  return lineUnused(flags, count) && isTestedAdjustment(dominantAdjust(flags));
}
std::string countText(bool showAdjustments, std::uint32_t flags, std::uint16_t count) {
  if (!lineHasCode(flags)) return "";
  // The 10000 check comes before the number, so 12345 shows "10K+". The labels are only for zero
  // counts, checked dead first.
  if (count >= 10000) return "10K+";
  if (count != 0) return std::to_string(count);
  if (showAdjustments) {
    std::uint32_t d = dominantAdjust(flags);
    if (isDeadAdjustment(d)) return "DEAD";
    if (isTestedAdjustment(d)) return "TEST";
    if (isInspectedAdjustment(d)) return "INSP";
  }
  return "0";
}

std::string exportCountText(bool showAdjustments, std::uint32_t flags, std::uint16_t count) {
  // The cap replaces "10K+" with a number: 12345 exports as "10000".
  if (count > 9999) return "10000";
  return countText(showAdjustments, flags, count);
}
