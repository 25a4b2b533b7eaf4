// Changed data files and the trace stamp of the watch.
#include "engine/updates/change_check.h"

#include <cstdio>

#include "engine/views/cell_format.h"

std::vector<std::string> changedFileLines(const std::vector<KgvFileRef>& files, const FailedStamps& failed) {
  std::vector<std::string> lines;
  for (const KgvFileRef& f : files) {
    const FileStamp now = fileStampOf(f.resolvedName);
    // An identical stamp means the file has not changed since its load.
    if (now == f.stamp) continue;
    // A version that a reload already failed on is skipped until the file changes again.
    if (auto it = failed.find(f.resolvedName); it != failed.end() && it->second == now) continue;
    const std::string when =
        now.exists ? format_date(11, static_cast<std::uint32_t>(now.modified)) : std::string(4, ' ') + "removed";
    lines.push_back(when + " - " + f.resolvedName);
  }
  return lines;
}

void rememberFailedStamps(const std::vector<KgvFileRef>& files, FailedStamps& failed) {
  for (const KgvFileRef& f : files) {
    const FileStamp now = fileStampOf(f.resolvedName);
    // Overwrites any earlier failed version of the same file, so only the newest one is skipped.
    if (now != f.stamp) failed[f.resolvedName] = now;
  }
}

void resetLoadTimes(std::vector<KgvFileRef>& files, std::uint32_t now) {
  for (KgvFileRef& f : files) {
    f.loadTime = now;
    // The stamp is read again, so the next changedFileLines call lists none of these versions.
    f.stamp = fileStampOf(f.resolvedName);
  }
}

std::string idleTraceStamp(std::uint64_t tenths) {
  // Example: 37265 tenths gives t 5 and s 3726, which is at least an hour, so the stamp is
  // "1:02:06.5". Under an hour, minutes run up to 59 without an hours field.
  const std::uint64_t t = tenths % 10, s = tenths / 10;
  const unsigned sec = static_cast<unsigned>(s % 60), min = static_cast<unsigned>(s / 60 % 60);
  const unsigned hours = static_cast<unsigned>(s / 3600 % 24);
  const std::uint64_t days = s / 86400;
  char buf[64];
  if (s < 3600)
    snprintf(buf, sizeof buf, "%u:%02u.%u", static_cast<unsigned>(s / 60), sec, static_cast<unsigned>(t));
  else if (s < 86400)
    snprintf(buf, sizeof buf, "%u:%02u:%02u.%u", hours, min, sec, static_cast<unsigned>(t));
  else
    snprintf(buf, sizeof buf, "%llu %02u:%02u:%02u.%u", static_cast<unsigned long long>(days), hours, min, sec,
             static_cast<unsigned>(t));
  return buf;
}
