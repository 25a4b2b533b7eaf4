// Carrying the rows' view state from an old summary tree to a new one, matched by name.
#include "engine/coverage/view_state.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// The old records of one level by name, for matching in order with wrap-around.
template <typename Record>
class NameMatcher {
 public:
  explicit NameMatcher(const std::vector<Record*>& order) : order_(order) {
    for (std::size_t i = 0; i < order.size(); ++i)
      places_[std::string_view(order[i]->name)].push_back(i);
  }
  // The first record of that name at or after `start`, else the first one before it.
  const Record* find(const char* name, std::size_t& start) const {
    auto it = places_.find(std::string_view(name));
    if (it == places_.end()) return nullptr;
    const std::vector<std::size_t>& p = it->second;
    auto at = std::lower_bound(p.begin(), p.end(), start);
    std::size_t pos = at != p.end() ? *at : p.front();
    start = pos + 1;
    return order_[pos];
  }

 private:
  const std::vector<Record*>& order_;
  std::unordered_map<std::string_view, std::vector<std::size_t>> places_;
};

}  // namespace

void setViewState(SumRoot& root, std::uint32_t value) {
  root.viewState = value;
  for (SumDir& d : root.dirRecords) {
    d.viewState = value;
    for (SumFile& f : d.fileRecords) {
      f.viewState = value;
      for (SumFunc& fn : f.functions) fn.viewState = value;
    }
  }
}

void carryViewState(SumRoot* newRoot, const SumRoot* oldRoot, std::uint32_t defaultValue) {
  if (!newRoot) return;
  if (!oldRoot) {
    setViewState(*newRoot, defaultValue);
    return;
  }
  newRoot->viewState = oldRoot->viewState;
  NameMatcher<SumDir> dirs(oldRoot->dirOrder);
  std::size_t dirStart = 0;
  for (SumDir* d : newRoot->dirOrder) {
    const SumDir* od = dirs.find(d->name, dirStart);
    if (!od) {
      d->viewState = defaultValue;
      continue;
    }
    d->viewState = od->viewState;
    NameMatcher<SumFile> files(od->fileOrder);
    std::size_t fileStart = 0;
    for (SumFile* f : d->fileOrder) {
      const SumFile* of = files.find(f->name, fileStart);
      if (!of) {
        f->viewState = defaultValue;
        continue;
      }
      f->viewState = of->viewState;
      NameMatcher<SumFunc> funcs(of->funcOrder);
      std::size_t funcStart = 0;
      for (SumFunc* fn : f->funcOrder) {
        const SumFunc* ofn = funcs.find(fn->name, funcStart);
        fn->viewState = ofn ? ofn->viewState : defaultValue;
      }
    }
  }
}
