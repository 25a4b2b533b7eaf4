// Copies, sizes and count arithmetic of the coverage data records.
#include "engine/coverage/kgv_data.h"

// Counts a record as written: the 64-byte header, 6 bytes per map entry (a 4-byte entry plus its
// 2-byte count), 2 bytes of padding after an odd count, then the strings. For example, 3 entries
// give 64 + 18 + 2 = 84 bytes, or 21 words.
std::uint32_t recordWords(const ObjRecord& r) {
  std::uint64_t n = r.map.size();
  std::uint64_t bytes = sizeof(ObjHeader) + 6 * n + (n % 2 ? 2 : 0);
  return static_cast<std::uint32_t>(bytes / 4 + r.strings.size() / 4);
}

void rebuildRecordSizes(KgvData& d) {
  d.recordSizes.clear();
  d.recordSizes.reserve(d.records.size());
  for (const auto& r : d.records) d.recordSizes.push_back(recordWords(*r));
}

// The tail, fromFile and nameIndex are not copied, so the copy is not marked as read from a file.
std::unique_ptr<ObjRecord> copyObjRecord(const ObjRecord& r) {
  auto c = std::make_unique<ObjRecord>();
  c->objHeader = r.objHeader;
  c->strings = r.strings;
  c->map = r.map;
  c->counts = r.counts;
  c->fileNameOffset = r.fileNameOffset;
  return c;
}

std::unique_ptr<KgvData> copyKgvData(const KgvData& d) {
  auto c = std::make_unique<KgvData>();
  c->header = d.header;
  c->recordSizes = d.recordSizes;
  c->mergeMode = d.mergeMode;
  c->records.reserve(d.records.size());
  for (const auto& r : d.records) c->records.push_back(copyObjRecord(*r));
  return c;
}

// A zero signature never matches, not even another zero.
bool sameVersion(const ObjRecord& a, const ObjRecord& b) {
  return a.objHeader.signature != 0 && a.objHeader.signature == b.objHeader.signature &&
         a.map.size() == b.map.size() && a.strings.size() == b.strings.size();
}

bool isNewer(const ObjRecord& a, const ObjRecord& b) {
  return isNewerHeader(a.objHeader, b.objHeader);
}

// Build time decides first, then last time, then first time; equal headers give false.
bool isNewerHeader(const ObjHeader& x, const ObjHeader& y) {
  if (x.buildTime != y.buildTime) return x.buildTime > y.buildTime;
  if (x.lastTime != y.lastTime) return x.lastTime > y.lastTime;
  return x.firstTime > y.firstTime;
}
