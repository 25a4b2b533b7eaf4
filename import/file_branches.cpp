// A file's branch outcomes: outcome words and numbers, their order, adding and settling.
#include "import/file_branches.h"

#include <stdexcept>

#include "import/saturating_counts.h"

namespace {

// An empty string is not counted as digits, so it sorts among the words.
bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// -1, 0 or 1; numbers (of any length) before words, in numeric order.
int compareWords(std::string_view a, std::string_view b) {
  bool na = allDigits(a), nb = allDigits(b);
  if (na != nb) return na ? -1 : 1;
  if (na) {
    // Leading zeros are skipped, but at least one digit is kept: "000" becomes "0" and "007"
    // becomes "7", so "10" (two digits) sorts after "9" (one digit).
    size_t za = std::min(a.find_first_not_of('0'), a.size() - 1);
    size_t zb = std::min(b.find_first_not_of('0'), b.size() - 1);
    size_t la = a.size() - za, lb = b.size() - zb;
    if (la != lb) return la < lb ? -1 : 1;
    int c = a.compare(za, la, b, zb, lb);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  // Numbers of equal value fall through to a byte comparison, so "007" sorts before "7". Two
  // distinct words therefore never compare equal.
  int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

namespace {

// A number below FileBranches::kWord written as std::to_string writes it: such words are
// kept as their numbers, and compare as numbers do.
bool plainNumber(std::string_view w, std::uint32_t& value) {
  // Leading zeros are refused, so "07" is kept as a word and word() gives back the same text. The
  // 10-digit cap keeps v within 64 bits.
  if (w.empty() || w.size() > 10 || (w[0] == '0' && w.size() > 1)) return false;
  std::uint64_t v = 0;
  for (char c : w) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  // Values from kWord up, such as "2147483648", stay words so they cannot clash with word codes.
  if (v >= FileBranches::kWord) return false;
  value = static_cast<std::uint32_t>(v);
  return true;
}

}  // namespace

std::uint32_t FileBranches::code(std::string_view w) {
  std::uint32_t v;
  if (plainNumber(w, v)) return v;
  // Words are few; a file lists them once each.
  if (wordIndex_.empty()) {
    for (size_t i = 0; i < words_.size(); ++i)
      if (words_[i] == w) return kWord + static_cast<std::uint32_t>(i);
  } else {
    auto it = wordIndex_.find(std::string(w));
    if (it != wordIndex_.end()) return kWord + it->second;
  }
  words_.emplace_back(w);
  auto at = static_cast<std::uint32_t>(words_.size() - 1);
  if (!wordIndex_.empty()) {
    wordIndex_.emplace(words_.back(), at);
  } else if (words_.size() > 16) {
    for (size_t i = 0; i < words_.size(); ++i) wordIndex_.emplace(words_[i], static_cast<std::uint32_t>(i));
  }
  return kWord + at;
}

std::string FileBranches::word(std::uint32_t code) const {
  return code < kWord ? std::to_string(code) : words_[code - kWord];
}

bool FileBranches::less(const Outcome& a, const Outcome& b) const {
  if (a.line != b.line) return a.line < b.line;
  if (a.block != b.block) {
    // Two plain numbers compare numerically, which is the same order compareWords gives their
    // text.
    if (a.block < kWord && b.block < kWord) return a.block < b.block;
    return compareWords(word(a.block), word(b.block)) < 0;
  }
  if (a.branch != b.branch) {
    if (a.branch < kWord && b.branch < kWord) return a.branch < b.branch;
    return compareWords(word(a.branch), word(b.branch)) < 0;
  }
  return false;
}

void FileBranches::add(std::uint32_t line, std::string_view block, std::string_view branch, std::uint64_t taken) {
  Outcome o{line, code(block), code(branch), taken};
  // With nothing waiting, in-order adds extend the sorted prefix, and a repeat of the last outcome
  // adds to its count. Once an outcome waits, every later add goes to the tail.
  if (sorted_ == items_.size()) {
    if (items_.empty() || less(items_.back(), o)) {
      items_.push_back(o);
      ++sorted_;
      return;
    }
    if (same(items_.back(), o)) {
      items_.back().taken = addCounts(items_.back().taken, taken);
      return;
    }
  }
  auto end = items_.begin() + static_cast<std::ptrdiff_t>(sorted_);
  // Only the sorted prefix is searched. Duplicates within the tail are summed by settle().
  auto it = std::lower_bound(items_.begin(), end, o, [this](const Outcome& x, const Outcome& y) { return less(x, y); });
  if (it != end && same(*it, o)) {
    it->taken = addCounts(it->taken, taken);
    return;
  }
  items_.push_back(o);
}

void FileBranches::settle() const {
  if (sorted_ == items_.size()) return;
  auto order = [this](const Outcome& x, const Outcome& y) { return less(x, y); };
  auto mid = items_.begin() + static_cast<std::ptrdiff_t>(sorted_);
  // std::inplace_merge keeps prefix entries ahead of equal tail entries, and the loop below then
  // folds each run of equal outcomes into one. The tail is non-empty here, so begin() + 1 is
  // valid.
  std::sort(mid, items_.end(), order);
  std::inplace_merge(items_.begin(), mid, items_.end(), order);
  auto out = items_.begin();
  for (auto it = items_.begin() + 1; it != items_.end(); ++it) {
    if (same(*out, *it)) out->taken = addCounts(out->taken, it->taken);
    else *++out = *it;
  }
  items_.erase(out + 1, items_.end());
  sorted_ = items_.size();
}

size_t FileBranches::size() const {
  size_t n = 0;
  // Walks the line iterator, so the cost grows with the number of outcomes.
  for (auto it = begin(); it != end(); ++it) ++n;
  return n;
}

FileBranches::Line FileBranches::at(std::uint32_t line) const {
  settle();
  // Outcomes sort by line first, so one binary search finds the line's run.
  auto first = std::lower_bound(items_.begin(), items_.end(), line,
                                [](const Outcome& o, std::uint32_t l) { return o.line < l; });
  auto last = first;
  while (last != items_.end() && last->line == line) ++last;
  if (first == last) throw std::out_of_range("FileBranches::at");
  // Line holds iterators into items_; a later add or settle can reallocate or reorder items_ and
  // leave them dangling.
  return Line(this, first, last);
}
