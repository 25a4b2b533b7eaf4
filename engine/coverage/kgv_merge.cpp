// Count merge, structural merge and the record-by-record merge of two bodies of data.
#include "engine/coverage/kgv_merge.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <deque>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/coverage/kgv_file.h"
#include "engine/coverage/string_block.h"

namespace {

void mergeTimes(ObjHeader& into, const ObjHeader& a, const ObjHeader& b) {
  into.lastTime = std::max(a.lastTime, b.lastTime);
  if (a.firstTime != 0 && b.firstTime != 0)
    into.firstTime = std::min(a.firstTime, b.firstTime);
  else
    into.firstTime = a.firstTime != 0 ? a.firstTime : b.firstTime;
}

// A record's map taken apart for the structural merge: the file entry, the entries before
// the first function (none in a well-formed map) and each function with its first line and
// the entries that follow it. Empty entries are stepped over.
struct Item {
  std::uint32_t tag = 0;     // as read: a block line reads as a block
  std::uint32_t line = 0;
  std::uint16_t count = 0;   // a block line's is the count of the block before it
  bool storedLine = false;   // stored as a further line of the block before
  std::string_view name;     // of a file entry out of its place
};

struct Function {
  std::string_view name;
  std::uint16_t count = 0;
  bool hasFirstLine = false;
  std::uint32_t firstLine = 0;
  std::uint16_t firstLineCount = 0;
  std::vector<Item> body;

  // Where the function stands among the others: its first line, else its first block's.
  std::uint32_t line() const {
    if (hasFirstLine) return firstLine;
    return !body.empty() && body.front().tag == TagBlock ? body.front().line : 0;
  }
  bool hasBlocks() const {
    return std::any_of(body.begin(), body.end(), [](const Item& i) { return i.tag == TagBlock; });
  }
};

struct Parts {
  std::uint16_t fileCount = 0;
  std::vector<Item> prelude;
  std::vector<Function> functions;
};

Parts takeApart(const ObjRecord& r) {
  Parts parts;
  std::vector<Item>* body = &parts.prelude;
  std::uint16_t lastBlockCount = 0;
  bool afterFunction = false;
  for (size_t p = 0; p < r.map.size(); ++p) {
    const std::uint32_t tag = mapTag(r.map[p]), value = mapValue(r.map[p]);
    const std::uint16_t count = r.counts[p];
    if (tag == TagEmpty) continue;
    if (p == 0 && tag == TagFile) {
      parts.fileCount = count;
      continue;
    }
    if (tag == TagFunction) {
      parts.functions.push_back({r.nameAt(value), count, false, 0, 0, {}});
      body = &parts.functions.back().body;
      afterFunction = true;
      continue;
    }
    if (tag == TagFuncLine && afterFunction) {
      Function& f = parts.functions.back();
      f.hasFirstLine = true;
      f.firstLine = value;
      f.firstLineCount = count;
      afterFunction = false;
      continue;
    }
    afterFunction = false;
    Item item{tag, value, count, false, {}};
    if (tag == TagBlockLine) {
      item = {TagBlock, value, lastBlockCount, true, {}};
    } else if (tag == TagBlock) {
      lastBlockCount = count;
    } else if (tag == TagFile) {
      item.line = 0;
      item.name = r.nameAt(value);
    }
    body->push_back(item);
  }
  return parts;
}

// Two functions' entries by line; on one line, entries of one kind add up, in order. Where
// the kinds differ both are kept, the first side's first.
std::vector<Item> mergeBodies(const std::vector<Item>& a, const std::vector<Item>& b, bool hitFlags) {
  std::vector<Item> out;
  out.reserve(a.size() + b.size());
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const Item &x = a[i], &y = b[j];
    if (x.line != y.line) {
      out.push_back(x.line < y.line ? a[i++] : b[j++]);
    } else if (x.tag == y.tag && x.name == y.name) {
      out.push_back({x.tag, x.line, combineCounts(x.count, y.count, hitFlags), x.storedLine && y.storedLine, x.name});
      ++i, ++j;
    } else {
      out.push_back(a[i++]);
    }
  }
  out.insert(out.end(), a.begin() + static_cast<std::ptrdiff_t>(i), a.end());
  out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(j), b.end());
  return out;
}

// The functions of both sides, paired by name: a function on one side only is kept as it
// is, and counts add up only within one function. Functions that start on one line form a
// group whose lines the data cannot split (a macro's functions, a template's instances):
// as one capture of both gives them, the group's lines go to its last function.
std::vector<Function> mergeFunctions(const Parts& a, const Parts& b, bool hitFlags) {
  std::vector<Function> out = a.functions;
  // By name, the first side's functions not yet paired: a name met twice on one side pairs
  // with the other side's next of that name.
  std::unordered_map<std::string_view, std::deque<size_t>> unpaired;
  for (size_t k = 0; k < out.size(); ++k) unpaired[out[k].name].push_back(k);
  for (const Function& g : b.functions) {
    auto it = unpaired.find(g.name);
    if (it == unpaired.end() || it->second.empty()) {
      out.push_back(g);
      continue;
    }
    Function& f = out[it->second.front()];
    it->second.pop_front();
    f.count = combineCounts(f.count, g.count, hitFlags);
    if (!f.hasFirstLine) {
      f.hasFirstLine = g.hasFirstLine;
      f.firstLine = g.firstLine;
      f.firstLineCount = g.firstLineCount;
    } else if (g.hasFirstLine && g.firstLine == f.firstLine) {
      f.firstLineCount = combineCounts(f.firstLineCount, g.firstLineCount, hitFlags);
    }
    f.body = mergeBodies(f.body, g.body, hitFlags);
  }
  std::stable_sort(out.begin(), out.end(), [](const Function& x, const Function& y) {
    return x.line() != y.line() ? x.line() < y.line() : x.name < y.name;
  });
  for (size_t i = 0; i < out.size();) {
    size_t j = i + 1;
    while (j < out.size() && out[i].hasFirstLine && out[j].hasFirstLine && out[j].firstLine == out[i].firstLine) ++j;
    const auto withBlocks = std::count_if(out.begin() + static_cast<std::ptrdiff_t>(i),
                                          out.begin() + static_cast<std::ptrdiff_t>(j),
                                          [](const Function& f) { return f.hasBlocks(); });
    if (withBlocks > 1) {
      for (size_t k = i; k + 1 < j; ++k) {
        out[j - 1].body = mergeBodies(out[j - 1].body, out[k].body, hitFlags);
        out[k].body.clear();
      }
    }
    i = j;
  }
  return out;
}

// The map being built by the structural merge.
struct MapWriter {
  ObjRecord& out;
  const StringBlock& names;
  std::uint32_t lastTag = 0;
  std::uint16_t lastCount = 0;  // effective count of the last entry (a block line's is its block's)

  void put(std::uint32_t tag, std::uint32_t value, std::uint16_t count) {
    out.map.push_back(makeMapEntry(tag, value));
    out.counts.push_back(count);
    if (tag != TagBlockLine) lastCount = count;
    lastTag = tag;
  }

  std::uint32_t nameOffset(std::string_view name) const {
    std::uint32_t at = 0, pos = 0;
    names.find(name, at, pos);
    return at;
  }

  // A further line of a block stays one where its count is still the block's.
  void write(const Item& e) {
    const bool afterBlock = lastTag == TagBlock || lastTag == TagBlockLine;
    if (e.storedLine && afterBlock && e.count == lastCount) {
      put(TagBlockLine, e.line, 0);
      return;
    }
    put(e.tag, e.tag == TagFile ? nameOffset(e.name) : e.line, e.count);
  }

  void write(const Function& f) {
    put(TagFunction, nameOffset(f.name), f.count);
    if (f.hasFirstLine) put(TagFuncLine, f.firstLine, f.firstLineCount);
    for (const Item& e : f.body) write(e);
  }
};

void addNames(StringBlock& block, const ObjRecord& r) {
  if (!r.nameIndex.empty()) {
    for (std::uint32_t off : r.nameIndex) block.addBorrowed(r.nameAt(off));
    return;
  }
  for (std::uint32_t e : r.map) {
    std::uint32_t tag = mapTag(e);
    if (tag == TagFile || tag == TagFunction) block.addBorrowed(r.nameAt(mapValue(e)));
  }
}

}  // namespace

void countMergeArrays(ObjRecord& x, const ObjHeader& rh, const std::uint32_t* rmap,
                      const std::uint16_t* rcounts, size_t n, bool hitFlagsOnly) {
  ObjHeader& xh = x.objHeader;
  mergeTimes(xh, xh, rh);
  mergeBranchOutcomes(xh, rh);
  xh.buildTime = std::max(xh.buildTime, rh.buildTime);

  n = std::min(n, x.map.size());
  if (n && std::memcmp(x.map.data(), rmap, n * 4) == 0) {
    // The usual case, identical maps: a plain pass that the compiler can vectorise.
    const std::uint32_t* map = x.map.data();
    std::uint16_t* xc = x.counts.data();
    for (size_t i = 0; i < n; ++i) {
      std::uint32_t tag = map[i] >> 28;
      bool counted = tag == TagFile || tag == TagFunction || tag == TagBlock;
      std::uint32_t sum = std::uint32_t(xc[i]) + rcounts[i];
      std::uint32_t combined = hitFlagsOnly ? std::uint32_t(sum != 0)
                                            : std::min<std::uint32_t>(sum, kCountLimit);
      xc[i] = static_cast<std::uint16_t>(counted ? combined : xc[i]);
    }
    return;
  }
  // Where one side splits a block that the other records as a further line of the block
  // before, both sides count the block's hits there so the sums line up. The nearest
  // preceding block counts are taken before any sum is formed.
  std::uint16_t lastX = 0, lastR = 0;
  for (size_t i = 0; i < n; ++i) {
    std::uint32_t tx = mapTag(x.map[i]), tr = mapTag(rmap[i]);
    std::uint16_t rc = rcounts[i];
    if (i > 0) {
      if (tr == TagBlockLine && tx == TagBlock) {
        rc = lastR;
      } else if (tx == TagBlockLine && tr == TagBlock) {
        x.counts[i] = lastX;
        x.map[i] = makeMapEntry(TagBlock, mapValue(rmap[i]));
        tx = TagBlock;
      }
      if (tx == TagBlock) lastX = x.counts[i];
      if (tr == TagBlock) lastR = rcounts[i];
    }
    if (tx == TagFile || tx == TagFunction || tx == TagBlock)
      x.counts[i] = combineCounts(x.counts[i], rc, hitFlagsOnly);
  }
}

std::unique_ptr<ObjRecord> structuralMergeRecords(const ObjRecord& x, const ObjRecord& r,
                                                  bool hitFlagsOnly) {
  auto out = std::make_unique<ObjRecord>();
  ObjHeader& h = out->objHeader;
  h = x.objHeader;
  h.signature = 0;
  h.buildTime = static_cast<std::uint32_t>(time(nullptr));
  mergeTimes(h, x.objHeader, r.objHeader);
  mergeBranchOutcomes(h, r.objHeader);

  StringBlock names;
  addNames(names, x);
  addNames(names, r);
  std::uint32_t count = 0, words = 0;
  if (names.freeze(out->strings, count, words) != allOK) {
    out->strings.assign(4, '\0');  // no names at all: cannot happen for records as read
  }
  out->nameIndex = names.sortedOffsets();
  std::uint32_t pos = 0;
  names.find(x.fileName(), out->fileNameOffset, pos);

  out->map.reserve(x.map.size() + r.map.size());
  out->counts.reserve(x.map.size() + r.map.size());
  // The newer record's first lines win where the versions differ.
  bool rFirst = isNewer(r, x);
  const Parts a = takeApart(rFirst ? r : x), b = takeApart(rFirst ? x : r);
  MapWriter w{*out, names};
  w.put(TagFile, out->fileNameOffset, combineCounts(a.fileCount, b.fileCount, hitFlagsOnly));
  for (const Item& e : mergeBodies(a.prelude, b.prelude, hitFlagsOnly)) w.write(e);
  for (const Function& f : mergeFunctions(a, b, hitFlagsOnly)) w.write(f);
  h.stringWords = static_cast<std::uint32_t>(out->strings.size() / 4);
  h.mapCount = static_cast<std::uint32_t>(out->map.size());
  return out;
}

KgvMerger::KgvMerger(KgvData& into, MessageSink& messages) : a_(into), messages_(messages) {
  index_.reserve(into.records.size() * 2);
  for (size_t i = 0; i < into.records.size(); ++i)
    index_.emplace(into.records[i]->fileNameView(), i);  // the first of a name stays
}

void KgvMerger::replace(size_t at, std::unique_ptr<ObjRecord> record) {
  auto it = index_.find(a_.records[at]->fileNameView());
  a_.records[at] = std::move(record);
  if (it != index_.end() && it->second == at) {
    auto node = index_.extract(it);
    node.key() = a_.records[at]->fileNameView();
    index_.insert(std::move(node));
  }
}

namespace {

// A record of the data merged from, held in memory; moved when the data are spent.
struct RecordSource {
  std::unique_ptr<ObjRecord>& slot;
  bool consume;
  const ObjHeader& header() const { return slot->objHeader; }
  std::string_view name() const { return slot->fileNameView(); }
  size_t mapSize() const { return slot->map.size(); }
  size_t stringBytes() const { return slot->strings.size(); }
  const char* strings() const { return slot->strings.data(); }
  const std::uint32_t* map() const { return slot->map.data(); }
  const std::uint16_t* counts() const { return slot->counts.data(); }
  const ObjRecord& record() { return *slot; }
  std::unique_ptr<ObjRecord> take() { return consume ? std::move(slot) : copyObjRecord(*slot); }
};

// A record where it lies in a file being read (this machine's byte order); copied out
// only when it joins the merged data.
struct BytesSource {
  const KgvRecordBytes& b;
  std::unique_ptr<ObjRecord> made;
  const ObjHeader& header() const { return b.header; }
  std::string_view name() const { return b.fileName(); }
  size_t mapSize() const { return b.mapCount; }
  size_t stringBytes() const { return b.stringBytes; }
  const char* strings() const { return b.strings; }
  const std::uint32_t* map() const { return b.map; }
  const std::uint16_t* counts() const { return b.counts; }
  const ObjRecord& record() {
    if (!made) made = makeObjRecord(b);
    return *made;
  }
  std::unique_ptr<ObjRecord> take() { return made ? std::move(made) : makeObjRecord(b); }
};

// The name at an offset of a string area, ending at its NUL or at the area's end.
std::string_view nameIn(const char* strings, size_t bytes, std::uint32_t offset) {
  if (offset >= bytes) return {};
  const char* p = strings + offset;
  return std::string_view(p, strnlen(p, bytes - offset));
}

// Whether two records of one version lay out the same map: the same entries in the same
// places (a block may be a further line of the block before on one side), the same lines,
// the same names. Only then can counts be added position by position.
template <class Source>
bool sameLayout(const ObjRecord& x, const Source& src) {
  const size_t n = src.mapSize();
  if (n != x.map.size()) return false;
  if (std::memcmp(x.map.data(), src.map(), n * 4) == 0 && src.stringBytes() == x.strings.size() &&
      std::memcmp(x.strings.data(), src.strings(), x.strings.size()) == 0)
    return true;
  for (size_t i = 0; i < n; ++i) {
    std::uint32_t a = x.map[i], b = src.map()[i];
    std::uint32_t ta = mapTag(a), tb = mapTag(b);
    auto blockish = [](std::uint32_t t) { return t == TagBlock || t == TagBlockLine; };
    if (ta != tb && !(blockish(ta) && blockish(tb))) return false;
    if (ta == TagFile || ta == TagFunction) {
      if (nameIn(x.strings.data(), x.strings.size(), mapValue(a)) !=
          nameIn(src.strings(), src.stringBytes(), mapValue(b)))
        return false;
    } else if (ta != TagEmpty && mapValue(a) != mapValue(b)) {
      return false;
    }
  }
  return true;
}

}  // namespace

template <class Source>
void KgvMerger::mergeOne(std::uint32_t mode, Source& src, std::vector<std::string>* ignored) {
  auto found = index_.find(src.name());
  if (found == index_.end()) {
    a_.records.push_back(src.take());
    index_.emplace(a_.records.back()->fileNameView(), a_.records.size() - 1);
    ++a_.header.recordCount;
    return;
  }
  size_t at = found->second;
  ObjRecord& x = *a_.records[at];
  const ObjHeader& rh = src.header();
  bool sameVersion = rh.signature != 0 && rh.signature == x.objHeader.signature &&
                     src.mapSize() == x.map.size() && src.stringBytes() == x.strings.size();
  if (sameVersion && sameLayout(x, src)) {
    countMergeArrays(x, rh, src.map(), src.counts(), src.mapSize(), hitFlags_);
  } else if (rh.signature != 0 && rh.signature == x.objHeader.signature) {
    // One unchanged source captured with different line sets (a header inlined
    // differently by two programs): both hold true data, so they are combined line by line,
    // and the result still stands for that source.
    std::unique_ptr<ObjRecord> merged = structuralMergeRecords(x, src.record(), hitFlags_);
    merged->objHeader.signature = rh.signature;
    merged->objHeader.buildTime = std::max(rh.buildTime, x.objHeader.buildTime);
    replace(at, std::move(merged));
  } else if (mode != kMergeForce) {
    ignoredNow_ = true;
    if (ignored) ignored->emplace_back(src.name());
    if (isNewerHeader(rh, x.objHeader)) replace(at, src.take());
  } else {
    replace(at, structuralMergeRecords(x, src.record(), hitFlags_));
  }
}

void KgvMerger::warnMixedLanguages() {
  messages_.warning(a_.header.isJava != 0
                        ? "Warn: Found C/C++ .kgv files when processing Java .kgv files.\n"
                        : "Warn: Found Java .kgv files when processing C/C++ .kgv files.\n");
}

bool KgvMerger::begin(const KgvHeader& b) {
  if ((a_.header.isJava != 0) != (b.isJava != 0)) return false;
  hitFlags_ = a_.header.hitFlagsOnly != 0;
  ignoredNow_ = false;
  return true;
}

ErrorCode KgvMerger::add(std::uint32_t mode, const KgvRecordBytes& r,
                         std::vector<std::string>* ignored) {
  try {
    if (r.swapped) {
      std::unique_ptr<ObjRecord> made = makeObjRecord(r);
      RecordSource src{made, true};
      mergeOne(mode, src, ignored);
    } else {
      BytesSource src{r, nullptr};
      mergeOne(mode, src, ignored);
    }
  } catch (const std::bad_alloc&) {
    return outOfMemory;
  }
  return allOK;
}

ErrorCode KgvMerger::finish(std::uint32_t mode, const KgvHeader& b, bool rebuildSizes) {
  a_.mergeMode = mode;
  a_.header.clockTime += b.clockTime;
  a_.header.cpuTime += b.cpuTime;
  mergedAny_ = true;
  if (rebuildSizes) rebuildRecordSizes(a_);
  return ignoredNow_ ? mergeIgnored : allOK;
}

ErrorCode KgvMerger::merge(std::uint32_t mode, KgvData& b, std::vector<std::string>* ignored,
                           bool consume, bool rebuildSizes) {
  if (!begin(b.header)) {
    warnMixedLanguages();
    return mergeIgnored;
  }
  ErrorCode rc = allOK;
  try {
    for (auto& slot : b.records) {
      RecordSource src{slot, consume};
      mergeOne(mode, src, ignored);
    }
  } catch (const std::bad_alloc&) {
    rc = outOfMemory;
  }
  ErrorCode done = finish(mode, b.header, rebuildSizes);
  return rc != allOK ? rc : done;
}

ErrorCode mergeKgvData(std::uint32_t mode, KgvData& a, KgvData& b,
                       std::vector<std::string>* ignored, MessageSink& messages) {
  try {
    KgvMerger merger(a, messages);
    return merger.merge(mode, b, ignored, false, true);
  } catch (const std::bad_alloc&) {
    return outOfMemory;
  }
}

ErrorCode mergeKgvDataCopy(std::uint32_t mode, const KgvData& a, KgvData& b,
                           std::vector<std::string>* ignored, MessageSink& messages,
                           std::unique_ptr<KgvData>& out) {
  out.reset();
  try {
    std::unique_ptr<KgvData> copy = copyKgvData(a);
    ErrorCode rc = mergeKgvData(mode, *copy, b, ignored, messages);
    if (rc == allOK || rc == mergeIgnored) out = std::move(copy);
    return rc;
  } catch (const std::bad_alloc&) {
    return outOfMemory;
  }
}
