// FileBranches: a file's branch outcomes by line, and an outcome's key and order in its line.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// A branch outcome within its line: lcov's block and branch numbers (gcov JSON's are 0 and
// the outcome's place in the line's list, as lcov makes them).
struct BranchKey {
  std::string block;
  std::string branch;
};

// The branch outcomes of a file, all in one vector by line and outcome; read as a map of
// line -> outcome (a BranchKey) -> times taken. Outcomes are numbered by small numbers
// (lcov's block and branch numbers), kept as numbers, so an outcome takes 24 bytes; other
// words are kept once each in a list of the file's. Outcomes that come out of order wait
// at the end until the next read, as in SortedMap.
class FileBranches {
 public:
  struct Outcome {
    std::uint32_t line;
    std::uint32_t block;   // a number below kWord, or kWord + its place in words_
    std::uint32_t branch;  // likewise
    std::uint64_t taken;
  };
  static constexpr std::uint32_t kWord = 0x80000000u;
  using OutcomeIterator = std::vector<Outcome>::const_iterator;

  // The outcomes of one line, each read as (BranchKey, times taken).
  class Line {
   public:
    class iterator {
     public:
      iterator(const FileBranches* owner, OutcomeIterator at) : owner_(owner), at_(at) {}
      std::pair<BranchKey, std::uint64_t> operator*() const { return {owner_->key(*at_), at_->taken}; }
      iterator& operator++() {
        ++at_;
        return *this;
      }
      bool operator==(const iterator& o) const { return at_ == o.at_; }
      bool operator!=(const iterator& o) const { return at_ != o.at_; }

     private:
      const FileBranches* owner_;
      OutcomeIterator at_;
    };
    Line(const FileBranches* owner, OutcomeIterator begin, OutcomeIterator end) : owner_(owner), begin_(begin), end_(end) {}
    iterator begin() const { return iterator(owner_, begin_); }
    iterator end() const { return iterator(owner_, end_); }
    size_t size() const { return static_cast<size_t>(end_ - begin_); }

   private:
    const FileBranches* owner_;
    OutcomeIterator begin_, end_;
  };

  // Lines in order, each read as (line, Line).
  class iterator {
   public:
    iterator(const FileBranches* owner, OutcomeIterator at, OutcomeIterator end) : owner_(owner), at_(at), end_(end) {}
    std::pair<std::uint32_t, Line> operator*() const { return {at_->line, Line(owner_, at_, lineEnd())}; }
    iterator& operator++() {
      at_ = lineEnd();
      return *this;
    }
    bool operator==(const iterator& o) const { return at_ == o.at_; }
    bool operator!=(const iterator& o) const { return at_ != o.at_; }

   private:
    OutcomeIterator lineEnd() const {
      OutcomeIterator e = at_;
      while (e != end_ && e->line == at_->line) ++e;
      return e;
    }
    const FileBranches* owner_;
    OutcomeIterator at_, end_;
  };

  FileBranches() = default;
  FileBranches(const FileBranches&) = default;
  FileBranches& operator=(const FileBranches&) = default;
  FileBranches(FileBranches&& o) noexcept
      : items_(std::move(o.items_)), sorted_(o.sorted_), words_(std::move(o.words_)), wordIndex_(std::move(o.wordIndex_)) {
    o.items_.clear();
    o.sorted_ = 0;
  }
  FileBranches& operator=(FileBranches&& o) noexcept {
    if (this == &o) return *this;
    items_ = std::move(o.items_);
    sorted_ = o.sorted_;
    words_ = std::move(o.words_);
    wordIndex_ = std::move(o.wordIndex_);
    o.items_.clear();
    o.sorted_ = 0;
    return *this;
  }

  void add(std::uint32_t line, std::string_view block, std::string_view branch, std::uint64_t taken);
  // Puts the outcomes that came out of order in place; reads do it themselves.
  void settle() const;
  void reserve(size_t n) { items_.reserve(n); }

  // Every outcome, by line then outcome.
  const std::vector<Outcome>& outcomes() const {
    settle();
    return items_;
  }
  BranchKey key(const Outcome& o) const { return BranchKey{word(o.block), word(o.branch)}; }

  iterator begin() const {
    settle();
    return iterator(this, items_.begin(), items_.end());
  }
  iterator end() const {
    settle();
    return iterator(this, items_.end(), items_.end());
  }
  bool empty() const { return items_.empty(); }
  // Outcomes, all lines together.
  size_t outcomeCount() const {
    settle();
    return items_.size();
  }
  // Lines with outcomes.
  size_t size() const;
  Line at(std::uint32_t line) const;
  // Drops the outcomes of every line `pred` holds.
  template <class Pred>
  void eraseLines(Pred pred) {
    settle();
    items_.erase(std::remove_if(items_.begin(), items_.end(), [&](const Outcome& o) { return pred(o.line); }),
                 items_.end());
    sorted_ = items_.size();
  }

 private:
  std::uint32_t code(std::string_view word);
  std::string word(std::uint32_t code) const;
  bool less(const Outcome& a, const Outcome& b) const;
  static bool same(const Outcome& a, const Outcome& b) {
    return a.line == b.line && a.block == b.block && a.branch == b.branch;
  }

  // Reads settle the waiting outcomes, so these change under const.
  mutable std::vector<Outcome> items_;
  mutable size_t sorted_ = 0;  // outcomes in order, each once; the rest wait
  std::vector<std::string> words_;
  std::unordered_map<std::string, std::uint32_t> wordIndex_;
};
