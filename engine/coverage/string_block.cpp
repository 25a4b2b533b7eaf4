// The two-phase string table: gather, freeze into a sorted area, search.
#include "engine/coverage/string_block.h"

#include <algorithm>
#include <cstring>

ErrorCode StringBlock::add(std::string_view s) {
  if (frozen_) return blockFroze;
  // owned_ is a deque, so adding more strings never moves earlier ones. The view pushed into
  // pending_ therefore stays valid until freeze.
  owned_.emplace_back(s);
  pending_.push_back(owned_.back());
  return allOK;
}

ErrorCode StringBlock::addBorrowed(std::string_view s) {
  if (frozen_) return blockFroze;
  pending_.push_back(s);
  return allOK;
}

ErrorCode StringBlock::freeze(std::vector<char>& area, std::uint32_t& count, std::uint32_t& words) {
  if (frozen_) return blockFroze;
  if (pending_.empty()) return blockEmpty;
  // Views compare by content, so sorting and then unique keep one copy of each distinct string
  // however it was added.
  std::sort(pending_.begin(), pending_.end());
  pending_.erase(std::unique(pending_.begin(), pending_.end()), pending_.end());
  size_t bytes = 0;
  for (auto s : pending_) bytes += s.size() + 1;
  // This rounds up to whole 4-byte words. For example, "a" and "bc" need 2 + 3 = 5 bytes, which
  // become 8, so words is 2; the padding is NULs.
  bytes = (bytes + 3) & ~size_t(3);
  area_.assign(bytes, '\0');
  offsets_.clear();
  offsets_.reserve(pending_.size());
  size_t at = 0;
  for (auto s : pending_) {
    if (!s.empty()) std::memcpy(area_.data() + at, s.data(), s.size());
    offsets_.push_back(static_cast<std::uint32_t>(at));
    at += s.size() + 1;
  }
  sorted_.clear();
  sorted_.reserve(offsets_.size());
  // These views point into area_, not into the caller's copy. find therefore keeps working after
  // pending_ and owned_ are dropped below, and borrowed strings need not outlive this call.
  for (auto off : offsets_) sorted_.emplace_back(area_.data() + off);
  count = static_cast<std::uint32_t>(pending_.size());
  words = static_cast<std::uint32_t>(bytes / 4);
  area = area_;
  pending_.clear();
  owned_.clear();
  frozen_ = true;
  return allOK;
}

ErrorCode StringBlock::find(std::string_view s, std::uint32_t& offset,
                            std::uint32_t& position) const {
  if (!frozen_) return blockMelted;
  // sorted_ is in the sort order of pending_, so lower_bound applies. The index found is both the
  // position in sorted order and the index into offsets_.
  auto it = std::lower_bound(sorted_.begin(), sorted_.end(), s);
  if (it == sorted_.end() || *it != s) return stringNotInBlk;
  position = static_cast<std::uint32_t>(it - sorted_.begin());
  offset = offsets_[position];
  return allOK;
}
