// PathIndex: names to numbers in an open-addressed table over one string of the names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Names to numbers (source paths to their place in ImportedData::files): an open-addressed
// table over one string of the names end to end, so that a name added costs no allocation
// of its own. Read as a map: find() gives an iterator to (name, number), valid until the
// next name is added.
class PathIndex {
 public:
  struct Entry {
    std::string_view first;
    size_t second;
  };
  class iterator {
   public:
    iterator() = default;
    explicit iterator(Entry e) : entry_(e), valid_(true) {}
    const Entry& operator*() const { return entry_; }
    const Entry* operator->() const { return &entry_; }
    bool operator==(const iterator& o) const {
      return valid_ == o.valid_ && (!valid_ || entry_.second == o.entry_.second);
    }
    bool operator!=(const iterator& o) const { return !(*this == o); }

   private:
    Entry entry_{};
    bool valid_ = false;
  };

  iterator find(std::string_view name) const;
  iterator end() const { return iterator(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The value of the name, which is added with `value` when it is not there (one look-up).
  size_t findOrAdd(std::string_view name, size_t value);

 private:
  struct Slot {
    std::uint64_t hash = 0;
    size_t offset = 0;  // of the name in bytes_
    std::uint32_t length = 0;
    std::uint32_t value = kEmpty;
  };
  static constexpr std::uint32_t kEmpty = UINT32_MAX;
  size_t slotOf(std::string_view name, std::uint64_t hash) const;
  void grow(size_t slots);

  std::vector<Slot> slots_;  // a power of two of them, at most half in use
  std::string bytes_;
  size_t size_ = 0;
};
