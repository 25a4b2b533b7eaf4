// A named file: the name the user gave and its resolved path. Used for the data files of
// the command line and for the per-source-file entries of the adjustments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a file looked like at one moment (its name followed through links). Any difference
// later means it changed: whole seconds cannot tell two writes in one second apart, and a
// copy with kept times or a link to an older file brings an older modification time.
struct FileStamp {
  bool exists = false;
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t modified = 0, changed = 0;  // seconds
  std::uint32_t modifiedNs = 0, changedNs = 0;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of what the name leads to now; `exists` false when it cannot be examined.
FileStamp fileStampOf(const std::string& path);

struct KgvFileRef {
  std::string givenName;
  std::string resolvedName;
  std::uint32_t loadTime = 0;  // seconds since 1970 of the last successful read; 0 before
  void* payload = nullptr;     // owned by the user of the reference
  FileStamp stamp;             // the file as the last successful read found it
};

// The real path with symbolic links resolved; when that fails, the path made absolute and
// normalised; in both cases then passed through the automount translation.
std::string resolveFilePath(const std::string& path);

// Absolute, normalised form of a path that need not exist ("//", "./", "/./", "/." and
// "/.." steps), with ".." resolved against the real path of what precedes it.
std::string normalizePath(const std::string& path);

KgvFileRef makeKgvFileRef(const std::string& path);
KgvFileRef makeKgvFileRef(const std::string& givenName, const std::string& resolvedName);

// Index of the first entry whose resolvedName equals the name (byte comparison), or -1.
int findKgvFileRef(const std::vector<KgvFileRef>& list, const std::string& resolvedName);
