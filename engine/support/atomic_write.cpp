// Temporary file beside the target, renamed over it on success.
#include "engine/support/atomic_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "engine/support/cleanup_paths.h"

namespace {

// "dir/" (or "") and the base name.
void splitPath(const std::string& path, std::string& dir, std::string& base) {
  size_t slash = path.find_last_of('/');
  dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  base = slash == std::string::npos ? path : path.substr(slash + 1);
}

// The last name of a chain of symbolic links, which need not exist.
std::string linkChainEnd(const std::string& path) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::vector<char> buf(PATH_MAX);
    ssize_t n = readlink(p.c_str(), buf.data(), buf.size());
    if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return p;
    std::string to(buf.data(), static_cast<size_t>(n));
    if (to[0] != '/') {
      std::string dir, base;
      splitPath(p, dir, base);
      to = dir + to;
    }
    p = to;
  }
  return p;
}

std::string realPathOf(const std::string& path) {
  char* r = realpath(path.c_str(), nullptr);
  if (!r) return std::string();
  std::string out = r;
  free(r);
  return out;
}

// Opens a file only to try its lock, whatever its permission bits allow.
int openForLock(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  return fd;
}

// New copies beside the target ("." NAME ".new." and six characters) that a writer killed
// before its rename left. A live writer holds the lock of its copy, so only copies whose
// lock can be taken are removed: whichever file a writer is writing is never touched.
void removeAbandonedCopies(const std::string& dir, const std::string& base) {
  const std::string prefix = "." + base + ".new.";
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return;
  while (struct dirent* e = readdir(d)) {
    std::string_view name = e->d_name;
    if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) continue;
    const std::string full = dir + std::string(name);
    int fd = openForLock(full);
    if (fd < 0) continue;
    struct stat st, now;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        lstat(full.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
      unlink(full.c_str());
    close(fd);
  }
  closedir(d);
}

// Why an existing target must not be replaced by a new copy; allOK when it may.
ErrorCode refuseReplacing(const std::string& target, const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return systemError(writeError, EISDIR, "%s is a directory.", target.c_str());
  // Renaming over a write-protected file would get round its protection; root is refused
  // too, as an editor asks before it writes such a file.
  if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 || (st.st_mode & 0222) == 0) {
    int err = errno == EROFS ? EROFS : EACCES;
    return systemError(writeError, err, "%s is write-protected; it was left as it is.", target.c_str());
  }
  if (S_ISREG(st.st_mode) && st.st_nlink > 1) {
    return systemError(writeError, 0,
                       "%s has %u names (hard links); writing a new copy would separate them.",
                       target.c_str(), static_cast<unsigned>(st.st_nlink));
  }
  return allOK;
}

}  // namespace

AtomicFileWriter::~AtomicFileWriter() { abandon(); }

ErrorCode AtomicFileWriter::open(const std::string& target) {
  abandon();
  target_ = target;
  std::string dir, base;
  splitPath(target, dir, base);
  struct stat st;
  const bool exists = stat(target.c_str(), &st) == 0;
  if (exists) {
    ErrorCode refused = refuseReplacing(target, st);
    if (refused != allOK) return refused;
  }
  removeAbandonedCopies(dir, base);

  const std::string templ = dir + "." + base + ".new.XXXXXX";
  int fd = -1;
  // A sweep by another writer may remove the copy between its creation and its lock: then
  // it is made again.
  for (int attempt = 0; fd < 0 && attempt < 10; ++attempt) {
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    fd = mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) {
      return systemError(writeError, errno, "Creating a new file beside %s", target.c_str());
    }
    // Where the file system has no such locks the copy goes unlocked; sweeps cannot lock
    // it either and so leave it alone.
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat mine;
    if (fstat(fd, &mine) == 0 && mine.st_nlink == 0) {
      close(fd);
      fd = -1;
      continue;
    }
    temp_ = buf.data();
  }
  if (fd < 0) return systemError(writeError, EAGAIN, "Creating a new file beside %s", target.c_str());
  cleanupSlot_ = registerCleanupPath(temp_, CleanupPathKind::file);
  lockFd_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
    // Another user's file stays theirs where the system lets us; otherwise its group at
    // least, and failing both the new copy is ours, as any editor would leave it.
    if ((st.st_uid != geteuid() || st.st_gid != getegid()) && fchown(fd, st.st_uid, st.st_gid) != 0)
      (void)!fchown(fd, static_cast<uid_t>(-1), st.st_gid);
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (lockFd_ < 0 || fchmod(fd, mode) != 0) {
    int err = errno;
    close(fd);
    forgetTemporary();
    return systemError(writeError, err, "Setting the permissions of %s", target.c_str());
  }
  stream_ = fdopen(fd, "w");
  if (!stream_) {
    int err = errno;
    close(fd);
    forgetTemporary();
    return systemError(writeError, err, "Opening a new file beside %s", target.c_str());
  }
  return allOK;
}

ErrorCode AtomicFileWriter::commit(const std::function<ErrorCode()>& beforeRename) {
  if (!stream_) return fileWriteFailed;
  int err = 0;
  if (fflush(stream_) != 0 || ferror(stream_)) err = errno ? errno : EIO;
  if (!err && fsync(fileno(stream_)) != 0 && errno != EINVAL) err = errno;
  if (fclose(stream_) != 0 && !err) err = errno ? errno : EIO;
  stream_ = nullptr;
  if (!err && beforeRename) {
    ErrorCode refused = beforeRename();
    if (refused != allOK) {
      forgetTemporary();
      return refused;
    }
  }
  if (!err && rename(temp_.c_str(), target_.c_str()) != 0) err = errno;
  if (err) {
    forgetTemporary();
    return systemError(fileWriteFailed, err, "while writing into %s", target_.c_str());
  }
  unregisterCleanupPath(cleanupSlot_);
  cleanupSlot_ = -1;
  temp_.clear();
  close(lockFd_);
  lockFd_ = -1;
  return allOK;
}

void AtomicFileWriter::abandon() {
  if (stream_) {
    fclose(stream_);
    stream_ = nullptr;
  }
  forgetTemporary();
}

void AtomicFileWriter::forgetTemporary() {
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
  unregisterCleanupPath(cleanupSlot_);
  cleanupSlot_ = -1;
  if (lockFd_ >= 0) close(lockFd_);
  lockFd_ = -1;
}

std::string writeTargetFor(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  std::string real = resolvedFileName(path);
  return real.empty() ? linkChainEnd(path) : real;
}

std::string resolvedFileName(const std::string& path) {
  if (path.empty()) return std::string();
  std::string real = realPathOf(path);
  if (!real.empty()) return real;
  std::string dir, base;
  splitPath(linkChainEnd(path), dir, base);
  if (base.empty() || base == "." || base == "..") return std::string();
  std::string realDir = realPathOf(dir.empty() ? "." : dir);
  if (realDir.empty()) return std::string();
  return realDir + (realDir == "/" ? "" : "/") + base;
}
