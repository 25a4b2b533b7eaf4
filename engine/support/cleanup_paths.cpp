// The registry of paths a signal must not leave behind.
#include "engine/support/cleanup_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "engine/support/file_identity.h"

namespace {

enum SlotState : int { slotFree = 0, slotFilling = 1, slotActive = 2 };

struct Slot {
  std::atomic<int> state{slotFree};
  char* path = nullptr;
  CleanupPathKind kind = CleanupPathKind::file;
  bool known = false;  // whether `id` holds the directory's identity
  FileIdentity id;
};

// Enough for the one lock held at a time, the files being written and a few temporary ones.
constexpr int kSlots = 64;
Slot gSlots[kSlots];

// Removes a directory and everything below it with system calls alone (no allocation, no
// stdio), as a signal handler may. Entries go while the directory is read, so it is read
// again until a pass removes nothing. True when the directory went.
bool removeTreeAt(int parent, const char* name, int depth) {
  if (depth > 16) return false;
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[4096] __attribute__((aligned(8)));
  for (bool removed = true; removed;) {
    removed = false;
    if (lseek(fd, 0, SEEK_SET) != 0) break;
    for (ssize_t n; (n = getdents64(fd, buf, sizeof buf)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const dirent64*>(buf + at);
        at += e->d_reclen;
        const char* entry = e->d_name;
        if (entry[0] == '.' && (entry[1] == '\0' || (entry[1] == '.' && entry[2] == '\0'))) continue;
        if (e->d_type == DT_DIR) removed = removeTreeAt(fd, entry, depth + 1) || removed;
        else if (unlinkat(fd, entry, 0) == 0) removed = true;
        else if (e->d_type == DT_UNKNOWN) removed = removeTreeAt(fd, entry, depth + 1) || removed;
      }
    }
  }
  close(fd);
  return unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

}  // namespace

int registerCleanupPath(const std::string& path, CleanupPathKind kind) {
  for (int i = 0; i < kSlots; ++i) {
    int expected = slotFree;
    if (!gSlots[i].state.compare_exchange_strong(expected, slotFilling)) continue;
    Slot& s = gSlots[i];
    s.path = new char[path.size() + 1];
    std::memcpy(s.path, path.c_str(), path.size() + 1);
    s.kind = kind;
    s.known = kind != CleanupPathKind::file && fileIdentityOf(path.c_str(), s.id);
    s.state.store(slotActive, std::memory_order_release);
    return i;
  }
  return -1;
}

void unregisterCleanupPath(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  Slot& s = gSlots[slot];
  // Taken out of the walk before the name goes.
  if (s.state.exchange(slotFilling) != slotActive) return;
  delete[] s.path;
  s.path = nullptr;
  s.state.store(slotFree, std::memory_order_release);
}

void removeCleanupPaths() {
  for (Slot& s : gSlots) {
    if (s.state.load(std::memory_order_acquire) != slotActive) continue;
    if (s.kind == CleanupPathKind::file) {
      unlink(s.path);
      continue;
    }
    FileIdentity now;
    if (s.known && !(fileIdentityOf(s.path, now) && sameFile(now, s.id))) continue;
    if (s.kind == CleanupPathKind::tree) removeTreeAt(AT_FDCWD, s.path, 0);
    else rmdir(s.path);
  }
}
