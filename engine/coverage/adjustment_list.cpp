// Lookup, storing and merging of per-file adjustment entries.
#include "engine/coverage/adjustment_list.h"

#include <ctime>
#include <utility>

// Goes through setSet so that the reference's payload points at the owned set from the start.
AdjustEntry::AdjustEntry(KgvFileRef ref, CvgAdjustSetPtr set) : ref_(std::move(ref)) {
  setSet(std::move(set));
}

// ref_.payload is a raw pointer to the set held in set_, so it has to be refreshed every time set_
// changes. A null set leaves the payload null.
void AdjustEntry::setSet(CvgAdjustSetPtr set) {
  set_ = std::move(set);
  ref_.payload = set_.get();
}

// Matches the resolved name exactly. No path resolution happens here; findSet does that.
int AdjustmentList::position(const std::string& path) const {
  auto it = index_.find(path);
  return it == index_.end() ? -1 : static_cast<int>(it->second);
}

// emplace keeps the first position when two entries share a resolved name, which matches
// position's "first entry" rule.
void AdjustmentList::reindex() {
  index_.clear();
  for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].resolvedName(), i);
}

AdjustEntry* AdjustmentList::findEntry(const std::string& path) {
  int i = position(path);
  return i < 0 ? nullptr : &entries_[static_cast<std::size_t>(i)];
}

// The resolved-path retry is skipped on an empty list, so a list that cannot match costs no
// resolution.
CvgAdjustSet* AdjustmentList::findSet(const std::string& path, int* pos) {
  int i = position(path);
  // Data may name a source relatively or through a symbolic link, while entries read from
  // the file carry resolved paths: the same file either way.
  if (i < 0 && !entries_.empty()) {
    const std::string resolved = resolveFilePath(path);
    if (resolved != path) i = position(resolved);
  }
  // Gets -1 when neither the given nor the resolved form matches.
  if (pos) *pos = i;
  return i < 0 ? nullptr : entries_[static_cast<std::size_t>(i)].set();
}

CvgAdjustSet* AdjustmentList::findSet(const std::string& dirName, const std::string& fileName) {
  // No separator is inserted: "src/" + "a.c" gives "src/a.c".
  return findSet(dirName + fileName);
}

void AdjustmentList::append(AdjustEntry entry) {
  // The index is written before push_back, so entries_.size() is the new entry's future position.
  // emplace leaves an existing mapping alone, so a duplicate name keeps pointing at the earlier
  // entry.
  index_.emplace(entry.resolvedName(), entries_.size());
  entries_.push_back(std::move(entry));
}

bool AdjustmentList::storeSet(CvgAdjustSetPtr set, const std::string& path, std::uint32_t now) {
  // The path serves as both the given and the resolved name, and the lookup below uses it exactly,
  // without resolution.
  AdjustEntry entry(makeKgvFileRef(path, path), std::move(set));
  entry.setLoadTime(now);
  int i = position(path);
  if (i >= 0) {
    AdjustEntry& old = entries_[static_cast<std::size_t>(i)];
    // An equal set leaves the old entry untouched, including its load time. The new set is
    // destroyed along with `entry`.
    if (adjustSetsEqual(old.set(), entry.set())) return false;
    old = std::move(entry);  // same resolved name: the index stays right
    return true;
  }
  append(std::move(entry));
  return true;
}

CvgAdjustSet* AdjustmentList::setForPath(const std::string& path, CvgAdjustSetPtr set,
                                         std::uint32_t now) {
  // A null set becomes a new empty one before storing.
  if (!set) set = std::make_unique<CvgAdjustSet>();
  storeSet(std::move(set), path, now);
  // The exact path was just stored or found equal in storeSet, so this lookup never returns
  // nullptr.
  return findSet(path);
}

void AdjustmentList::removeEntry(int pos) {
  // Out-of-range positions, including -1 from findSet, are ignored.
  if (pos < 0 || static_cast<std::size_t>(pos) >= entries_.size()) return;
  entries_.erase(entries_.begin() + pos);
  // erase shifts every later entry down one place, so the whole index is rebuilt.
  reindex();
}

AdjustmentList AdjustmentList::merge(AdjustmentList old, AdjustmentList fresh) {
  // Fresh entries keep their order and win on a shared name; old ones are appended in their own
  // order. Example: old {a, b}, fresh {b, c} gives {b, c, a}, and old's b is dropped.
  for (AdjustEntry& e : old.entries_) {
    if (fresh.position(e.resolvedName()) < 0) fresh.append(std::move(e));
  }
  return fresh;
}

AdjustmentList& adjustmentList() {
  // A function-local static, constructed on the first call.
  static AdjustmentList list;
  return list;
}

std::uint32_t adjustmentTimeNow() { return static_cast<std::uint32_t>(time(nullptr)); }
