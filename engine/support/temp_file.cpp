// The temporary directory and safely created temporary files.
#include "engine/support/temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "engine/support/cleanup_paths.h"

namespace {
// A cache filled on the first call; kgResetTempDirectory makes the next call read TMPDIR again.
bool gTempComputed = false;
std::string gTempDir;
}  // namespace

const char* kgTempDirectory() {
  if (!gTempComputed) {
    const char* t = getenv("TMPDIR");
    gTempDir = t ? t : "/tmp";
    gTempComputed = true;
  }
  return gTempDir.c_str();
}

void kgResetTempDirectory() { gTempComputed = false; }

FILE* createTemporaryFile(const char* prefix, std::string& path) {
  std::string dir = kgTempDirectory();
  // An empty TMPDIR puts the files in the current directory.
  if (dir.empty()) dir = ".";
  std::string templ = dir + (dir.back() == '/' ? "" : "/") + prefix + "XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  // Close-on-exec: a program the viewer starts gets none of its temporary files.
  int fd = mkostemp(buf.data(), O_CLOEXEC);
  if (fd < 0) {
    path = templ;
    return nullptr;
  }
  path = buf.data();
  // If fdopen fails, the new file is closed and unlinked, errno keeps fdopen's cause, and path
  // keeps the created name.
  FILE* f = fdopen(fd, "w+");
  if (!f) {
    int err = errno;
    close(fd);
    unlink(path.c_str());
    errno = err;
  }
  return f;
}

bool TemporaryFile::create(const char* prefix) {
  // Removing first means reusing the object does not leave the earlier file behind.
  remove();
  stream_ = createTemporaryFile(prefix, path_);
  // Registered only on success, so the stopping-signal cleanup removes the file. On failure the
  // slot stays -1.
  if (stream_) cleanupSlot_ = registerCleanupPath(path_, CleanupPathKind::file);
  return stream_ != nullptr;
}

void TemporaryFile::remove() {
  if (stream_) {
    fclose(stream_);
    stream_ = nullptr;
    unlink(path_.c_str());
  }
  // Unregistering runs on every call, even when nothing was created.
  unregisterCleanupPath(cleanupSlot_);
  cleanupSlot_ = -1;
  path_.clear();
}
