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

#include "import/coverage_import.h"

namespace {

constexpr std::uint64_t kInflationRatio = 64;
constexpr std::uint64_t kInflationFloor = std::uint64_t{64} << 20;
constexpr std::uint64_t kMaxInflated = std::uint64_t{4} << 30;

enum class PlainRead { notPlain, failed, read };

// Reads a regular file that does not start as gzip data does; notPlain, with `text` and
// `error` untouched, where gzread is to read it instead.
PlainRead readPlainFile(const std::string& path, std::string& text, ImportError& error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return PlainRead::notPlain;
  struct stat st;
  unsigned char magic[2];
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || pread(fd, magic, 2, 0) != 2 ||
      (magic[0] == 0x1f && magic[1] == 0x8b)) {
    close(fd);
    return PlainRead::notPlain;
  }
  text.clear();
  // Room for one byte more than the size, so that reaching the end needs no second buffer.
  text.resize(static_cast<size_t>(st.st_size) + 1);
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
  close(fd);
  if (failure != 0) {
    error.message = std::string("cannot read: ") + strerror(failure);
    text.clear();
    return PlainRead::failed;
  }
  return PlainRead::read;
}

}  // namespace

bool readInputText(const std::string& path, std::string& text, ImportError& error) {
  error.file = path;
  error.line = 0;
  // A plain file is read in one go into its full size; gzread, which passes plain files
  // through unchanged, would copy it piece by piece into a growing string.
  switch (readPlainFile(path, text, error)) {
    case PlainRead::read: return true;
    case PlainRead::failed: return false;
    case PlainRead::notPlain: break;
  }
  // A compressed input may inflate to no more than this: real coverage reports compress
  // perhaps thirty-fold, a crafted one a thousand-fold and more, to fill the memory.
  struct stat st;
  std::uint64_t ceiling = kMaxInflated;
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    ceiling = std::clamp<std::uint64_t>(std::uint64_t(st.st_size) * kInflationRatio,
                                        kInflationFloor, kMaxInflated);
  // gzread passes plain files through unchanged, so one reader serves both.
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) {
    error.message = std::string("cannot open: ") + strerror(errno ? errno : ENOENT);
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
