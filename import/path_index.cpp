// PathIndex's table: probing, growing, finding and adding names.
#include "import/path_index.h"

#include <functional>

size_t PathIndex::slotOf(std::string_view name, std::uint64_t hash) const {
  size_t mask = slots_.size() - 1;
  // Linear probe from hash & mask, wrapping; it ends at the name's slot or at the first empty one,
  // which exists because findOrAdd keeps at most half the slots in use.
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.value == kEmpty) return i;
    // Hash and length are checked first, so most other names skip the byte comparison.
    if (s.hash == hash && s.length == name.size() && std::string_view(bytes_.data() + s.offset, s.length) == name)
      return i;
  }
}

void PathIndex::grow(size_t slots) {
  std::vector<Slot> old(slots, Slot());
  // The new empty table goes into slots_; bytes_ is untouched, so offsets stay valid and the
  // stored names need no comparing.
  old.swap(slots_);
  for (const Slot& s : old) {
    if (s.value == kEmpty) continue;
    size_t mask = slots_.size() - 1;
    size_t i = s.hash & mask;
    while (slots_[i].value != kEmpty) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

PathIndex::iterator PathIndex::find(std::string_view name) const {
  if (slots_.empty()) return end();
  const Slot& s = slots_[slotOf(name, std::hash<std::string_view>()(name))];
  if (s.value == kEmpty) return end();
  return iterator(Entry{std::string_view(bytes_.data() + s.offset, s.length), s.value});
}

size_t PathIndex::findOrAdd(std::string_view name, size_t value) {
  // Grows before the look-up so the slot reference stays valid: the ninth name on 16 slots gives
  // 18 > 16, doubling to 32.
  if (2 * (size_ + 1) > slots_.size()) grow(slots_.empty() ? 16 : 2 * slots_.size());
  std::uint64_t hash = std::hash<std::string_view>()(name);
  Slot& s = slots_[slotOf(name, hash)];
  if (s.value != kEmpty) return s.value;
  s.hash = hash;
  s.offset = bytes_.size();
  s.length = static_cast<std::uint32_t>(name.size());
  s.value = static_cast<std::uint32_t>(value);
  bytes_.append(name);
  ++size_;
  return value;
}
