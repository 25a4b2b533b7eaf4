// Conversions from the strings of resource files to typed values.
#include "engine/settings/resource_converters.h"

#include <climits>
#include <cstring>
#include <strings.h>

#include "engine/settings/kg_resource.h"

namespace {

// Both checks stay null until setHighlightColourCheck or setCursorNameCheck installs one. While a
// check is null, its converter accepts any non-empty name.
NameCheck gColourCheck = nullptr;
NameCheck gCursorCheck = nullptr;

// Resource files often carry stray blanks after a value; they never belong to a word.
std::string trimmed(const std::string& s) {
  // An empty or all-blank string yields "", which every converter here then rejects. For example,
  // "  on\r\n" becomes "on".
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Position i holds the word for sort order id i+1, so id 11 maps to "al_unused". Reordering this
// list would change which order any stored id names.
const char* const kSortWords[kSortCriterionCount] = {
    "alpha",   "native",     "lines",   "l_used",   "l_used%",   "l_unused",
    "l_unused%", "adj_lines", "al_used", "al_used%", "al_unused", "al_unused%",
    "blocks",  "b_used",     "b_used%", "b_unused", "b_unused%",
    "br_untaken", "br_untaken%", "br_taken", "br_taken%", "branches",
    "changed", "ch_unused", "ch_unused%",
};

}  // namespace

const EnumWord kFileUpdateWords[3] = {{"prompt", 4}, {"reload", 3}, {"ignore", 5}};
const EnumWord kColStripeWords[3] = {{"none", 1}, {"groups", 2}, {"all", 3}};
const EnumWord kDirectoryStyleWords[2] = {{"whole", 1}, {"rightmost", 2}};
const EnumWord kNameTruncationWords[2] = {{"leftmost", 1}, {"rightmost", 2}};

const char* const kConvertedTypeNames[7] = {"ColStripe", "DirectoryStyle", "FileUpdate",
                                            "GfxSortOrder", "Highlight", "CursorName",
                                            "NameTruncation"};

bool convertBoolean(const std::string& raw, bool& out) {
  std::string s = trimmed(raw);
  static const char* const yes[] = {"true", "yes", "on", "1"};
  static const char* const no[] = {"false", "no", "off", "0"};
  for (const char* w : yes)
    if (strcasecmp(s.c_str(), w) == 0) return out = true, true;
  for (const char* w : no)
    if (strcasecmp(s.c_str(), w) == 0) return out = false, true;
  return false;
}

bool convertInteger(const std::string& raw, int& out) {
  std::string s = trimmed(raw);
  size_t i = 0;
  bool negative = false;
  // A lone sign or an empty string reaches the size check with nothing left and fails.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size()) return false;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    // Digits stop accumulating once v passes INT_MAX+1, so long inputs cannot overflow long long,
    // yet every later digit is still checked. For example, "-99999999999" stops at 9999999999 and
    // is clamped to INT_MIN, while "-2147483648" reaches exactly INT_MIN.
    if (v <= static_cast<long long>(INT_MAX) + 1) v = v * 10 + (s[i] - '0');
  }
  if (negative) v = -v;
  out = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
  return true;
}

bool convertEnumWord(const EnumWord* words, size_t count, const std::string& raw, int& out) {
  std::string s = trimmed(raw);
  // The first matching entry wins, and out is unchanged when no word matches.
  for (size_t i = 0; i < count; ++i) {
    if (strcasecmp(s.c_str(), words[i].word) == 0) {
      out = words[i].value;
      return true;
    }
  }
  return false;
}

const char* sortCriterionWord(int id) {
  if (id < 1 || id > kSortCriterionCount) return nullptr;
  return kSortWords[id - 1];
}

ErrorCode sortCriterionFromWord(const std::string& word, int& id) {
  std::string s = trimmed(word);
  for (int i = 0; i < kSortCriterionCount; ++i) {
    if (strcasecmp(s.c_str(), kSortWords[i]) == 0) {
      id = i + 1;
      return allOK;
    }
  }
  // The id is set even on failure, so a caller can use it whatever the return code is.
  id = kDefaultSortCriterion;
  return invalidSortingOrder;
}

void setHighlightColourCheck(NameCheck check) { gColourCheck = check; }
void setCursorNameCheck(NameCheck check) { gCursorCheck = check; }

bool convertHighlight(const std::string& raw, std::string& out) {
  std::string s = trimmed(raw);
  std::string folded;
  for (char c : s) {
    if (c == '-' || c == '_') continue;
    // Only ASCII capitals are lowered, so "Re-Verse" folds to "reverse". A colour name is kept
    // trimmed but not folded.
    folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  if (folded == "default" || folded == "reverse") {
    out = folded;
    return true;
  }
  if (!s.empty() && (!gColourCheck || gColourCheck(s))) {
    out = s;
    return true;
  }
  // Unlike the cursor converter, a rejected name still writes "default" to out.
  out = "default";
  return false;
}

bool convertCursorName(const std::string& raw, std::string& out) {
  std::string s = trimmed(raw);
  if (s.empty()) return false;
  // On rejection out keeps its previous contents.
  if (gCursorCheck && !gCursorCheck(s)) return false;
  out = s;
  return true;
}
