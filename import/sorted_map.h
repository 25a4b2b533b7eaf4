// SortedMap: a map kept as one vector in key order, for maps that mostly grow at their end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

// A map kept as one vector in key order: inputs list their lines mostly in ascending order,
// which appends, and a tree's node per line cost more than the reading. A key that comes
// out of order and is not there yet waits at the end until the next read of the map (or
// settle()); waiting entries of one key are then combined by Combine, in any order.
template <class K, class V, class Less, class Combine>
class SortedMap {
 public:
  using value_type = std::pair<K, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  SortedMap() = default;
  SortedMap(const SortedMap&) = default;
  SortedMap& operator=(const SortedMap&) = default;
  // What is moved from is left empty, its count of entries in order with it.
  SortedMap(SortedMap&& o) noexcept : items_(std::move(o.items_)), sorted_(o.sorted_) { o.clear(); }
  SortedMap& operator=(SortedMap&& o) noexcept {
    if (this == &o) return *this;
    items_ = std::move(o.items_);
    sorted_ = o.sorted_;
    o.clear();
    return *this;
  }

  // The value of `key`, value-initialised when it is new.
  V& slot(K key) {
    if (sorted_ == items_.size()) {
      if (items_.empty() || Less()(items_.back().first, key)) {
        items_.emplace_back(std::move(key), V());
        ++sorted_;
        return items_.back().second;
      }
      if (!Less()(key, items_.back().first)) return items_.back().second;
    }
    auto end = items_.begin() + static_cast<std::ptrdiff_t>(sorted_);
    auto it = std::lower_bound(items_.begin(), end, key, KeyLess());
    if (it != end && !Less()(key, it->first)) return it->second;
    items_.emplace_back(std::move(key), V());
    return items_.back().second;
  }

  // Puts the waiting entries in place; reads do it themselves.
  void settle() const {
    if (sorted_ == items_.size()) return;
    auto mid = items_.begin() + static_cast<std::ptrdiff_t>(sorted_);
    std::sort(mid, items_.end(), KeyLess());
    std::inplace_merge(items_.begin(), mid, items_.end(), KeyLess());
    auto out = items_.begin();
    for (auto it = items_.begin() + 1; it != items_.end(); ++it) {
      if (Less()(out->first, it->first)) {
        if (++out != it) *out = std::move(*it);  // strings moved onto themselves empty
      } else Combine()(out->second, std::move(it->second));
    }
    items_.erase(out + 1, items_.end());
    sorted_ = items_.size();
  }

  iterator begin() { settle(); return items_.begin(); }
  iterator end() { settle(); return items_.end(); }
  const_iterator begin() const { settle(); return items_.begin(); }
  const_iterator end() const { settle(); return items_.end(); }
  size_t size() const { settle(); return items_.size(); }
  bool empty() const { return items_.empty(); }
  void clear() { items_.clear(); sorted_ = 0; }
  void reserve(size_t n) { items_.reserve(n); }

  iterator find(const K& key) {
    settle();
    auto it = std::lower_bound(items_.begin(), items_.end(), key, KeyLess());
    return it != items_.end() && !Less()(key, it->first) ? it : items_.end();
  }
  const_iterator find(const K& key) const {
    settle();
    auto it = std::lower_bound(items_.cbegin(), items_.cend(), key, KeyLess());
    return it != items_.cend() && !Less()(key, it->first) ? it : items_.cend();
  }
  size_t count(const K& key) const { return find(key) != end() ? 1 : 0; }
  V& at(const K& key) {
    auto it = find(key);
    if (it == items_.end()) throw std::out_of_range("SortedMap::at");
    return it->second;
  }
  const V& at(const K& key) const {
    auto it = find(key);
    if (it == items_.cend()) throw std::out_of_range("SortedMap::at");
    return it->second;
  }
  V& operator[](const K& key) {
    settle();
    auto it = std::lower_bound(items_.begin(), items_.end(), key, KeyLess());
    if (it == items_.end() || Less()(key, it->first)) it = items_.emplace(it, key, V());
    sorted_ = items_.size();
    return it->second;
  }
  size_t erase(const K& key) {
    auto it = find(key);
    if (it == items_.end()) return 0;
    items_.erase(it);
    sorted_ = items_.size();
    return 1;
  }
  // Drops every entry whose key `pred` holds, in one pass.
  template <class Pred>
  void eraseKeys(Pred pred) {
    settle();
    items_.erase(std::remove_if(items_.begin(), items_.end(), [&](const value_type& e) { return pred(e.first); }),
                 items_.end());
    sorted_ = items_.size();
  }

 private:
  struct KeyLess {
    bool operator()(const value_type& a, const value_type& b) const { return Less()(a.first, b.first); }
    bool operator()(const value_type& a, const K& b) const { return Less()(a.first, b); }
  };
  // Reads settle the waiting entries, so these change under const.
  mutable std::vector<value_type> items_;
  mutable size_t sorted_ = 0;  // entries in order, each key once; the rest wait
};
