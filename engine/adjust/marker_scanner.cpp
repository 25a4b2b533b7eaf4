// Marker grammar, range bookkeeping and the scanner's warnings.
#include "engine/adjust/marker_scanner.h"

#include "engine/support/string_helpers.h"

namespace {

constexpr std::string_view kPrefix = "kestrel:";
constexpr const char* kMeaningName[3] = {"deadcode", "tested", "inspected"};
constexpr CvgAdjust kLineKind[3] = {adjLineDead, adjLineTested, adjLineInspected};
constexpr CvgAdjust kRangeKind[3] = {adjRangeDead, adjRangeTested, adjRangeInspected};
// Ranges are closed, and overlaps reported, in the order dead code, inspected, tested.
constexpr int kCloseOrder[3] = {0, 2, 1};

enum Meaning { mDead = 0, mTested = 1, mInspected = 2 };


// Only spaces and tabs count as blanks.
size_t skipBlanks(std::string_view s, size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return i;
}

bool startsWith(std::string_view s, size_t i, std::string_view word) {
  // Callers pass i no greater than the size. Only the leading characters are compared, so
  // "deadcodes" still reads as deadcode.
  return s.size() - i >= word.size() && s.compare(i, word.size(), word) == 0;
}

// The meaning named at position i, or -1.
int meaningAt(std::string_view s, size_t i) {
  // No meaning's name is a prefix of another's, so the order of the tries cannot change the
  // result.
  for (int m = 0; m < 3; ++m) {
    if (startsWith(s, i, kMeaningName[m])) return m;
  }
  return -1;
}

void addToSet(CvgAdjustSetPtr& set, CvgAdjust kind, std::uint32_t first, std::uint32_t last) {
  // The set is created on the first marker only, so a scan that finds none leaves it null.
  if (!set) set = std::make_unique<CvgAdjustSet>();
  set->addRange(kind, first, last);
}

}  // namespace

MarkerScanner& markerScanner() {
  // A single instance carries its line and range state from one call to the next, so only one scan
  // may run at a time.
  static MarkerScanner scanner;
  return scanner;
}

void MarkerScanner::beginScan(std::vector<std::string>& warnings, CvgAdjustSetPtr& set) {
  warnings.clear();
  set.reset();
  lineNumber_ = 0;
  for (int m = 0; m < 3; ++m) {
    open_[m] = 0;
    lineStart_[m] = 0;
    saw_[m] = false;
  }
}

void MarkerScanner::scanLine(std::string_view text, std::vector<std::string>& warnings,
                             CvgAdjustSetPtr& set) {
  // Empty lines are still counted so that later line numbers stay right.
  ++lineNumber_;
  if (text.empty()) return;
  for (int m = 0; m < 3; ++m) {
    // lineStart_ records the ranges open when the line begins; beginMarker also sets it, so a
    // second begin on the same line warns about the first.
    lineStart_[m] = open_[m];
    saw_[m] = false;
  }
  size_t pos = 0;
  // Each occurrence of the prefix on the line is handled from left to right. A word after the
  // prefix that is not recognised is passed over silently.
  while ((pos = text.find(kPrefix, pos)) != std::string_view::npos) {
    pos += kPrefix.size();
    size_t i = skipBlanks(text, pos);
    int m = meaningAt(text, i);
    if (m >= 0) {
      oneLineMarker(m, warnings, set);
    } else if (startsWith(text, i, "begin")) {
      // The 5 skips the word "begin". A begin that names no meaning is ignored.
      int rm = meaningAt(text, skipBlanks(text, i + 5));
      if (rm >= 0) beginMarker(rm, warnings);
    } else if (startsWith(text, i, "end")) {
      // An explicit end closes every open range at once; text after "end" is not read.
      endMarker(false, warnings, set);
    }
  }
}

void MarkerScanner::oneLineMarker(int meaning, std::vector<std::string>& warnings,
                                  CvgAdjustSetPtr& set) {
  const int n = static_cast<int>(lineNumber_);
  // saw_ is cleared at the start of each line, so a repeat of the same meaning on one line also
  // warns.
  if (saw_[mDead] || saw_[mTested] || saw_[mInspected]) {
    warnings.push_back(stringPrintf("Warning: line %d: 'kestrel: %s' is on\n     the same line as "
                              "another adjustment directive",
                              n, kMeaningName[meaning]));
  }
  addToSet(set, kLineKind[meaning], lineNumber_, lineNumber_);
  saw_[meaning] = true;
}

void MarkerScanner::beginMarker(int meaning, std::vector<std::string>& warnings) {
  const int n = static_cast<int>(lineNumber_);
  for (int other : kCloseOrder) {
    // The loop includes the meaning itself, so beginning a range that is already open warns about
    // it.
    if (lineStart_[other] != 0) {
      warnings.push_back(stringPrintf("Warning: line %d: 'kestrel: begin %s' overlaps\n     with "
                                "'kestrel: begin %s' from line %d",
                                n, kMeaningName[meaning], kMeaningName[other],
                                static_cast<int>(lineStart_[other])));
    }
  }
  // Reopening a range that is already open keeps its first start line.
  if (open_[meaning] == 0) {
    open_[meaning] = lineNumber_;
    lineStart_[meaning] = lineNumber_;
  }
}

void MarkerScanner::endMarker(bool implicit, std::vector<std::string>& warnings,
                              CvgAdjustSetPtr& set) {
  const int n = static_cast<int>(lineNumber_);
  int closed = 0;
  for (int m : kCloseOrder) {
    if (open_[m] == 0) continue;
    if (implicit) {
      warnings.push_back(stringPrintf("Warning: line %d: 'kestrel: begin %s' at line %d\n     has no "
                                "matching 'kestrel: end' -- treating line %d as the end",
                                n, kMeaningName[m], static_cast<int>(open_[m]), n));
    }
    // Each open range becomes a range of its kind from its begin line to the current line,
    // inclusive.
    addToSet(set, kRangeKind[m], open_[m], lineNumber_);
    ++closed;
  }
  const char* prefix = implicit ? "implicit " : "";
  // Start lines are read here, before the reset below, because the messages name them.
  const int d = static_cast<int>(open_[mDead]);
  const int t = static_cast<int>(open_[mTested]);
  const int in = static_cast<int>(open_[mInspected]);
  // An implicit close warns jointly only when two or more ranges close, having already warned for
  // each one. An explicit end warns when it closes none or several. An implicit close with nothing
  // open is silent.
  if ((implicit && closed >= 2) || (!implicit && closed != 1)) {
    if (closed == 3) {
      warnings.push_back(stringPrintf("Warning: line %d: %s'kestrel: end' terminates \n"
                                "         'kestrel: begin deadcode' from line %d,\n"
                                "         'kestrel: begin inspected' from line %d,\n"
                                "     and 'kestrel: begin tested' from line %d",
                                n, prefix, d, in, t));
    } else if (closed == 2) {
      const char* a;
      const char* b;
      int la, lb;
      // The names follow the close order. For example, deadcode open from 5 and tested from 9,
      // ended at 20, reports deadcode at 5 and tested at 9.
      if (d && in) {
        a = "deadcode", b = "inspected", la = d, lb = in;
      } else if (d && t) {
        a = "deadcode", b = "tested", la = d, lb = t;
      } else {
        a = "inspected", b = "tested", la = in, lb = t;
      }
      warnings.push_back(stringPrintf("Warning: line %d: %s'kestrel: end' terminates \n"
                                "         'kestrel: begin %s' from line %d\n"
                                "     and 'kestrel: begin %s' from line %d",
                                n, prefix, a, la, b, lb));
    } else if (closed == 0) {
      warnings.push_back(
          stringPrintf("Warning: line %d: 'kestrel: end' with no matching 'kestrel: begin'", n));
    }
  }
  for (int m = 0; m < 3; ++m) open_[m] = 0;
}

void MarkerScanner::endScan(std::vector<std::string>& warnings, CvgAdjustSetPtr& set) {
  endMarker(true, warnings, set);
}

void MarkerScanner::scanFile(FILE* stream, std::vector<std::string>& warnings,
                             CvgAdjustSetPtr& set) {
  beginScan(warnings, set);
  char* buf = nullptr;
  size_t cap = 0;
  ssize_t len;
  // getline returns -1 at end of file or on error, and both stop the loop. A last line with no
  // newline is still scanned, and a carriage return stays in the text.
  while ((len = getline(&buf, &cap, stream)) >= 0) {
    std::string_view line(buf, static_cast<size_t>(len));
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    scanLine(line, warnings, set);
  }
  free(buf);
  endScan(warnings, set);
}

void scanLines(const std::vector<std::string>& lines, std::vector<std::string>& warnings,
               CvgAdjustSetPtr& set) {
  // The shared scanner is used here as well, so this must not run in the middle of another scan.
  MarkerScanner& s = markerScanner();
  s.beginScan(warnings, set);
  for (const std::string& l : lines) s.scanLine(l, warnings, set);
  s.endScan(warnings, set);
}
