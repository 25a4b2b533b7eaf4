// Reading an input whole, gzip-compressed or plain, and telling its format from its start.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/support/open_for_reading.h"
#include "import/coverage_import.h"

namespace {

constexpr std::uint64_t kInflationRatio = 64;
constexpr std::uint64_t kInflationFloor = std::uint64_t{64} << 20;
constexpr std::uint64_t kMaxInflated = std::uint64_t{4} << 30;

// Reads a plain file whole into `text` from the descriptor; false, with `error` set, when a
// read failed.
bool readPlainFile(int fd, std::uint64_t size, std::string& text, ImportError& error) {
  text.clear();
  // Room for one byte more than the size, so that reaching the end needs no second buffer.
  text.resize(static_cast<size_t>(size) + 1);
  size_t have = 0;
  int failure = 0;
  for (;;) {
    if (have == text.size()) text.resize(2 * text.size());  // it grew while it was read
    ssize_t got = read(fd, text.data() + have, text.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      failure = got < 0 ? errno : 0;
      break;
    }
    have += static_cast<size_t>(got);
  }
  text.resize(have);
  if (failure != 0) {
    error.message = std::string("cannot read: ") + strerror(failure);
    text.clear();
    return false;
  }
  return true;
}

}  // namespace

bool readInputText(const std::string& path, std::string& text, ImportError& error) {
  error.file = path;
  error.line = 0;
  // Only regular files: a FIFO given by mistake would wait for a writer for ever.
  ErrorCode why;
  const int fd = openRegularFile(path, &why);
  if (fd < 0) {
    struct stat st;
    if (why == readFileFail && stat(path.c_str(), &st) == 0) {
      error.message = std::string("cannot read: it is ") + nonRegularKind(st.st_mode) + ", not a regular file";
    } else {
      error.message = std::string("cannot open: ") + strerror(errno ? errno : ENOENT);
    }
    return false;
  }
  struct stat st;
  unsigned char magic[2];
  const bool gzip = pread(fd, magic, 2, 0) == 2 && magic[0] == 0x1f && magic[1] == 0x8b;
  const std::uint64_t size = fstat(fd, &st) == 0 ? std::uint64_t(st.st_size) : 0;
  // A plain file is read in one go into its full size; gzread, which passes plain files
  // through unchanged, would copy it piece by piece into a growing string.
  if (!gzip) {
    const bool ok = readPlainFile(fd, size, text, error);
    close(fd);
    return ok;
  }
  // A compressed input may inflate to no more than this: real coverage reports compress
  // perhaps thirty-fold, a crafted one a thousand-fold and more, to fill the memory.
  const std::uint64_t ceiling = std::clamp<std::uint64_t>(size * kInflationRatio, kInflationFloor, kMaxInflated);
  gzFile f = gzdopen(fd, "rb");
  if (!f) {
    close(fd);
    error.message = std::string("cannot open: ") + strerror(errno ? errno : ENOMEM);
    return false;
  }
  text.clear();
  char buf[1 << 16];
  for (;;) {
    int n = gzread(f, buf, sizeof buf);
    if (n < 0) {
      int code = 0;
      const char* msg = gzerror(f, &code);
      error.message = std::string("cannot read: ") +
                      (code == Z_ERRNO ? strerror(errno) : (msg ? msg : "corrupt compressed data"));
      gzclose(f);
      return false;
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
    if (text.size() > ceiling && !gzdirect(f)) {
      error.message = "cannot read: it inflates to more than " + std::to_string(ceiling) +
                      " bytes (" + std::to_string(kInflationRatio) +
                      " times its compressed size); refused as a likely gzip bomb";
      gzclose(f);
      text.clear();
      text.shrink_to_fit();
      return false;
    }
  }
  int rc = gzclose(f);
  if (rc != Z_OK && rc != Z_BUF_ERROR) {
    error.message = "cannot read: the compressed data are truncated or corrupt";
    return false;
  }
  if (rc == Z_BUF_ERROR) {
    error.message = "cannot read: the compressed data are truncated";
    return false;
  }
  return true;
}

InputFormat detectFormat(const std::string& text) {
  size_t i = text.find_first_not_of(" \t\r\n");
  if (i == std::string::npos) return InputFormat::unknown;
  if (text[i] == '{') return InputFormat::gcovJson;
  static const char* const kKeys[] = {"TN:", "SF:", "VER:", "#"};
  for (const char* k : kKeys)
    if (text.compare(i, strlen(k), k) == 0) return InputFormat::lcov;
  return InputFormat::unknown;
}
