// Marker comment edits: the viewer's own comments go, hand-written markers are disabled.
#include "engine/adjust/marker_comments.h"

#include "engine/adjust/adjust_settings.h"
#include "engine/support/string_helpers.h"

namespace {
std::string commentFor(const AdjustSettings& s, CvgAdjust kind) {
  // Bits are tested in the order dead, then tested; any other kind, including 0, yields the
  // inspected comment.
  const char* marker = (kind & adjDeadMask)     ? "kestrel: deadcode"
                       : (kind & adjTestedMask) ? "kestrel: tested"
                                                : "kestrel: inspected";
  return formatWithString(s.adjustmentCommentFormat, marker);
}
}  // namespace

std::string adjustmentCommentText(CvgAdjust kind) { return commentFor(adjustSettings(), kind); }

void clearMarkers(TextLines& text, std::size_t first, std::size_t last) {
  const AdjustSettings s = adjustSettings();
  // All three of the viewer's comments are built up front, so that every kind is removed whatever
  // the current line holds.
  const std::string comments[3] = {commentFor(s, adjLineDead), commentFor(s, adjLineTested),
                                   commentFor(s, adjLineInspected)};
  const std::string prefix = "kestrel:";
  for (std::size_t n = first; n <= last && n <= text.lineCount(); ++n) {
    // Lines are numbered from 1; a range starting at 0 just skips it.
    if (n == 0) continue;
    if (s.deleteGUIAdjustments) {
      // Deleting is repeated until no comment is found, so a comment added twice to a line is
      // removed entirely.
      bool removed = true;
      while (removed) {
        removed = false;
        for (const std::string& c : comments) {
          // An empty comment is skipped, because find would match it at 0 on every pass and the
          // loop would never end.
          if (c.empty()) continue;
          std::size_t at = text.line(n).find(c);
          if (at != std::string::npos) {
            text.deleteChars(n, at, c.size());
            removed = true;
          }
        }
      }
    }
    // This runs after deletion, so with deletion on, the viewer's own comments are removed rather
    // than disabled.
    if (s.invalidateUserAdjustments && !s.adjustmentDisableString.empty()) {
      std::size_t pos = 0;
      for (;;) {
        // The line is read again on each pass because an insertion changes it.
        std::string l = text.line(n);
        std::size_t at = l.find(prefix, pos);
        if (at == std::string::npos) break;
        std::size_t after = at + prefix.size();
        std::string_view rest = std::string_view(l).substr(after);
        pos = after;
        // Markers already disabled, range markers written as " begin" or " end" with one blank,
        // and a prefix at the end of the line are left as they are.
        if (rest.empty() || rest.starts_with(s.adjustmentDisableString) ||
            rest.starts_with(" begin") || rest.starts_with(" end")) {
          continue;
        }
        text.insertChars(n, after, s.adjustmentDisableString);
        // The search resumes after the inserted string, so the same marker is never disabled
        // twice.
        pos = after + s.adjustmentDisableString.size();
      }
    }
  }
}

void addMarker(TextLines& text, CvgAdjust kind, std::size_t first, std::size_t last) {
  const std::string comment = adjustmentCommentText(kind);
  for (std::size_t n = first; n <= last && n <= text.lineCount(); ++n) {
    if (n != 0) text.appendToLine(n, comment);
  }
}

void editAdjustmentLine(TextLines& text, std::size_t line, CvgAdjust kind, CvgAdjustSet& set) {
  // Both the old comments and the set's three one-line kinds for this line are removed first, so
  // the line ends with at most one kind; range kinds are untouched.
  clearMarkers(text, line, line);
  if (kind) addMarker(text, kind, line, line);
  const auto l = static_cast<std::uint32_t>(line);
  set.removeRange(adjLineTested, l, l);
  set.removeRange(adjLineInspected, l, l);
  set.removeRange(adjLineDead, l, l);
  if (kind) set.addRange(kind, l, l);
}
