// Read-only opens of users' files that a FIFO or a device in the file's place cannot hang.
#include "engine/support/open_for_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

const char* nonRegularKind(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

int openRegularFile(const std::string& path, ErrorCode* error) {
  ErrorCode ignored;
  ErrorCode& rc = error ? *error : ignored;
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    const int err = errno;  // callers may tell a missing file by it
    rc = systemError(openError, err);
    if (fd >= 0) close(fd);
    errno = err;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    rc = systemError(readFileFail, 0, "%s is %s, not a regular file.", path.c_str(), nonRegularKind(st.st_mode));
    close(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  rc = allOK;
  return fd;
}

FILE* fopenRegularFile(const std::string& path, ErrorCode* error) {
  int fd = openRegularFile(path, error);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "r");
  if (!f) {
    const int err = errno;
    if (error) *error = systemError(openError, err);
    close(fd);
    errno = err;
  }
  return f;
}
