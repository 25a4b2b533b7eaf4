// Source files: search, checks, display form, EUC conversion and safe writing back.
#include "engine/sources/src_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/sources/code_set.h"
#include "engine/sources/source_search_path.h"
#include "engine/sources/source_signature.h"
#include "engine/support/string_helpers.h"
#include "engine/support/temp_file.h"

namespace {

// "dir/a.c" gives "a.c"; a name without a slash comes back whole.
std::string baseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "a.c" gives ".", "/a.c" gives "/", "d/a.c" gives "d".
std::string dirName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Reads from the stream's current position to its end; true unless the stream reports an error.
bool readAll(FILE* f, std::string& out) {
  out.clear();
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  return !ferror(f);
}

}  // namespace

namespace {

// The length of the well-formed UTF-8 character at the start of `s` (2 to 4 bytes), or 0.
std::size_t utf8Length(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // cont checks the index against the size, so a sequence cut off by the end of the text gives 0
  // instead of reading past it.
  const auto cont = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  const unsigned char c = b(0);
  // Lead bytes 0xC0 and 0xC1 would only start overlong two-byte forms and fall through to 0.
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && b(1) < 0xA0) return 0;   // overlong
    if (c == 0xED && b(1) >= 0xA0) return 0;  // surrogates
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    // An 0xF0 lead with a second byte below 0x90 would be an overlong form of a three-byte
    // character.
    if (c == 0xF0 && b(1) < 0x90) return 0;
    if (c == 0xF4 && b(1) >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

}  // namespace

std::string sourceDisplayForm(std::string_view bytes, std::uint32_t displayCodeSet) {
  // These two cases are the ones writeLine turns back: "^L" into a form feed and " " into an empty
  // line.
  if (bytes == "\f") return "^L";
  if (bytes.empty()) return " ";
  std::string out(bytes);
  // Text in any other display code set is shown byte for byte.
  if (displayCodeSet != codeSetPlain) return out;
  for (std::size_t i = 0; i < out.size();) {
    const auto u = static_cast<unsigned char>(out[i]);
    if (u == '\t' || u == '\r' || (u >= 0x20 && u < 0x7F)) {
      ++i;
      continue;
    }
    // Text in UTF-8 is shown as the characters it spells, except the C1 controls.
    const std::size_t n = u >= 0x80 ? utf8Length(std::string_view(out).substr(i)) : 0;
    if (n > 0 && !(u == 0xC2 && static_cast<unsigned char>(out[i + 1]) < 0xA0)) {
      i += n;
      continue;
    }
    // Each rejected byte becomes exactly one '?', so the display form keeps the byte length of the
    // line.
    out[i++] = '?';
  }
  return out;
}

SrcFile::~SrcFile() = default;

// Only the description is copied; the open streams, the temporary file, the writer, the recorded
// signature and the write-failure flag start afresh in the copy.
std::unique_ptr<SrcFile> SrcFile::closedCopy() const {
  auto copy = std::make_unique<SrcFile>();
  copy->state_ = stateClosed;
  copy->requestedName_ = requestedName_;
  copy->foundName_ = foundName_;
  copy->outputName_ = outputName_;
  copy->writable_ = writable_;
  copy->displayCodeSet_ = displayCodeSet_;
  copy->fileCodeSet_ = fileCodeSet_;
  copy->asciiEscape_ = asciiEscape_;
  copy->onDisk_ = onDisk_;
  return copy;
}

bool SrcFile::recordOf(int fd, DiskRecord& record) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  record.size = st.st_size;
  record.mtime = st.st_mtim;
  // A hash of the bytes: an editor that keeps the size and the time still changes the hash.
  std::uint64_t hash = kFnv1aStart;
  // Only regular files are hashed; for anything else the hash stays at the start value. pread
  // leaves the descriptor's offset where it was for later reads.
  if (S_ISREG(st.st_mode)) {
    char buf[65536];
    off_t at = 0;
    for (;;) {
      const ssize_t n = pread(fd, buf, sizeof buf, at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) break;
      // A word-wise hash of each block (the library's), chained: a byte at a time costs a
      // report of many sources more than reading them.
      hash = (hash ^ std::hash<std::string_view>{}(std::string_view(buf, static_cast<std::size_t>(n)))) *
             0x100000001b3ULL;
      at += n;
    }
  }
  record.hash = hash;
  record.known = true;
  return true;
}

SrcFile::DiskChange SrcFile::diskChange() const {
  // With nothing recorded there is nothing to compare against, so no change is reported.
  if (!onDisk_.known) return DiskChange::none;
  DiskRecord now;
  const int fd = open(foundName_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Only a missing file or path component counts as removed; any other failure to open falls
    // back to stat.
    if (errno == ENOENT || errno == ENOTDIR) return DiskChange::removed;
    // Unreadable now: its size and time are all there is to go by.
    struct stat st;
    if (stat(foundName_.c_str(), &st) != 0) return DiskChange::none;
    now.size = st.st_size;
    now.mtime = st.st_mtim;
    // The old hash is carried over so that size and time alone decide.
    now.hash = onDisk_.hash;
  } else {
    const bool read = recordOf(fd, now);
    close(fd);
    // A file that cannot be read through is reported as unchanged.
    if (!read) return DiskChange::none;
  }
  const bool same = now.size == onDisk_.size && now.mtime.tv_sec == onDisk_.mtime.tv_sec &&
                    now.mtime.tv_nsec == onDisk_.mtime.tv_nsec && now.hash == onDisk_.hash;
  return same ? DiskChange::none : DiskChange::changed;
}

bool SrcFile::sameTextAsRecorded(int fd) const {
  // sourceContentSignature never returns 0, so 0 can only mean no signature was recorded, and the
  // text is then never taken as the same.
  if (recordedSignature_ == 0) return false;
  std::uint32_t now = 0;
  const bool read = sourceContentSignature(fd, now);
  // Rewinding lets detection and the readers that follow start from the first byte again.
  lseek(fd, 0, SEEK_SET);
  return read && now == recordedSignature_;
}

SrcFile::Candidate SrcFile::tryCandidate(const std::string& path, std::uint32_t buildTime,
                                         SourcePrompter& prompter) {
  // failed lets the caller look elsewhere or ask for a name; refused means a file was found but
  // rejected, and the search path is not tried for it.
  if (path.empty()) return Candidate::failed;
  // Non-blocking, so that a name that turns out to be a FIFO cannot hang the viewer.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Candidate::failed;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return Candidate::refused;
  }
  int flags = fcntl(fd, F_GETFL);
  // Once open, blocking reads are restored for the reads that follow.
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::uint32_t codeSet = S_ISREG(st.st_mode) ? detectCodeSet(fd) : codeSetNotText;
  if (codeSet == codeSetNotText) {
    close(fd);
    prompter.showError("File is not a plain text file", notTextFile);
    return Candidate::refused;
  }
  const auto mtime = static_cast<std::uint32_t>(st.st_mtime);
  // The question is asked only when the file is at least as new as the build and its text differs
  // from the recorded signature; declining refuses the file. Both times are compared as 32-bit
  // seconds.
  if (buildTime != 0 && mtime >= buildTime && !sameTextAsRecorded(fd) &&
      !prompter.askContinue("Source file has been modified since object file was compiled.")) {
    close(fd);
    return Candidate::refused;
  }
  // What was read, for the check before the text is written back over it.
  DiskRecord record;
  // A record that cannot be made leaves known false, and diskChange then reports no change.
  if (!recordOf(fd, record)) record.known = false;
  // On success the FILE owns the descriptor; only on failure is it closed here.
  FILE* f = fdopen(fd, "r");
  if (!f) {
    close(fd);
    return Candidate::failed;
  }
  source_.reset(f);
  onDisk_ = record;
  writable_ = access(path.c_str(), W_OK) == 0;
  fileCodeSet_ = codeSet;
  return Candidate::opened;
}

ErrorCode SrcFile::openForReading(const std::string& requestedName, const std::string& promptText,
                                  std::uint32_t buildTime, SourcePrompter& prompter) {
  // Only a new SrcFile may open; after a failed prepareDisplay the state is still new.
  if (state_ != stateNew) return errorOccured;
  std::string candidate = requestedName;
  Candidate result = tryCandidate(candidate, buildTime, prompter);
  // The search path is tried only for a name that could not be opened, by its base name.
  if (result == Candidate::failed) {
    std::string alternative;
    if (findInSourceSearchPath(baseName(requestedName), alternative)) {
      candidate = alternative;
      result = tryCandidate(candidate, buildTime, prompter);
    }
  }
  // An empty name typed by the user fails to open and ends the loop with noFileName, as does
  // declining to give one.
  while (result != Candidate::opened && !candidate.empty()) {
    std::string name;
    if (!prompter.askFileName(formatWithString(promptText, baseName(candidate)), name)) {
      return noFileName;
    }
    candidate = name;
    result = tryCandidate(candidate, buildTime, prompter);
    // Only a name found by asking adds its directory to the search path, so later sources there
    // are found without asking.
    if (result == Candidate::opened) addSourceSearchDirectory(dirName(candidate));
  }
  if (result != Candidate::opened) return noFileName;
  requestedName_ = requestedName;
  foundName_ = candidate;
  ErrorCode rc = prepareDisplay();
  if (rc != allOK) {
    source_.reset();
    temp_.remove();
    return rc;
  }
  state_ = stateReading;
  return allOK;
}

ErrorCode SrcFile::prepareDisplay() {
  // A file needing no conversion is shown in its own code set straight from the source stream.
  if (!codeSetNeedsConversion(fileCodeSet_)) {
    displayCodeSet_ = fileCodeSet_;
    return allOK;
  }
  std::string raw;
  bool readOk = readAll(source_.get(), raw);
  // errno is saved at once, before the conversion and later calls can change it.
  int readErr = errno;
  std::string euc;
  if (readOk && !(fileCodeSet_ == codeSetShiftJis ? shiftJisToEuc(raw, euc)
                                                  : jisToEuc(raw, euc, &asciiEscape_))) {
    // Bytes the detected code set cannot hold: the guess was wrong (Latin-1 letters and other
    // stray bytes can look like Shift-JIS), so the file is shown and written as it is.
    fileCodeSet_ = codeSetPlain;
    displayCodeSet_ = codeSetPlain;
    asciiEscape_.clear();
    // readAll consumed the stream; rewinding lets readRawLine start again from the first line.
    rewind(source_.get());
    return allOK;
  }
  // From here the display lines come from the temporary file, which readStream prefers whenever it
  // exists.
  source_.reset();
  if (!temp_.create("kgXRd")) {
    ErrorCode rc = systemError(writeError, errno, "Converting %s\ninto EUC in %s\nprior to display",
                               foundName_.c_str(), temp_.path().c_str());
    temp_.remove();
    return rc;
  }
  int err = 0;
  if (!readOk) {
    // A failed read is reported only now, once the temporary file exists, with the read's own
    // errno or EIO.
    err = readErr ? readErr : EIO;
  } else if (fwrite(euc.data(), 1, euc.size(), temp_.stream()) != euc.size() ||
             fflush(temp_.stream()) != 0) {
    err = errno ? errno : EIO;
  }
  if (err) {
    ErrorCode rc = systemError(fileWriteFailed, err, "Writing EUC version of %s\ninto %s\nprior to display",
                               foundName_.c_str(), temp_.path().c_str());
    temp_.remove();
    return rc;
  }
  // The converted copy is rewound so readRawLine reads it from the start.
  rewind(temp_.stream());
  displayCodeSet_ = codeSetEuc;
  return allOK;
}

bool SrcFile::readRawLine(std::string& bytes, bool& ended) {
  bytes.clear();
  ended = false;
  FILE* in = readStream();
  // Lines come only in the reading state, from the converted copy when there is one, otherwise
  // from the source.
  if (state_ != stateReading || !in) return false;
  char* buf = nullptr;
  size_t cap = 0;
  ssize_t len = getline(&buf, &cap, in);
  if (len < 0) {
    free(buf);
    return false;
  }
  bytes.assign(buf, static_cast<size_t>(len));
  free(buf);
  // Only the newline is removed; a '\r' before it stays in the bytes for SourceText::append to
  // take as a CRLF end.
  if (!bytes.empty() && bytes.back() == '\n') {
    bytes.pop_back();
    ended = true;
  }
  return true;
}

// Closing removes the converted copy and moves to the closed state, which openForWriting requires.
void SrcFile::closeReading() {
  if (state_ != stateReading) return;
  source_.reset();
  temp_.remove();
  state_ = stateClosed;
}

ErrorCode SrcFile::openForWriting(const std::string& path, const std::string& promptText,
                                  bool pathGiven, SourcePrompter& prompter) {
  if (state_ != stateClosed) return errorOccured;
  std::string target = path;
  // Without a given path the user is asked first; the prompt shows the base name of the suggested
  // path.
  if (!pathGiven && !prompter.askFileName(formatWithString(promptText, baseName(path)), target)) {
    return noFileName;
  }
  for (;;) {
    ErrorCode rc = writer_.open(writeTargetFor(target));
    if (rc == allOK) break;
    // A given path is not retried: its open error is returned as it is; asked-for names are
    // retried until one opens or the user declines.
    if (pathGiven) return rc;
    if (!prompter.askFileName(formatWithString(promptText, baseName(target)), target)) {
      return noFileName;
    }
  }
  outputName_ = target;
  writeFailed_ = false;
  // A file in a converted code set takes its lines into a temporary file in EUC; finishWriting
  // converts them back.
  if (codeSetNeedsConversion(fileCodeSet_) && !temp_.create("kgXWr")) {
    int err = errno;
    // Abandoning the writer leaves the target as it was.
    writer_.abandon();
    ErrorCode rc = systemError(writeError, err,
                               "Opening %s\nfor converting the display from EUC\nback to the proper format.",
                               temp_.path().c_str());
    temp_.remove();
    return rc;
  }
  state_ = stateWriting;
  return allOK;
}

ErrorCode SrcFile::writeLine(const std::string& text) {
  FILE* out = writeStream();
  if (state_ != stateWriting || !out) return fileWriteFailed;
  std::string line;
  // The reverse of the display form: " " becomes an empty line and "^Lfoo" becomes "\ffoo\n";
  // every line gets a newline.
  if (text == " ") {
    line = "\n";
  } else if (text.starts_with("^L")) {
    line = "\f" + text.substr(2) + "\n";
  } else {
    line = text + "\n";
  }
  if (fwrite(line.data(), 1, line.size(), out) != line.size()) {
    // The failure is also remembered, so finishWriting fails even when a caller ignores this
    // return.
    writeFailed_ = true;
    return systemError(fileWriteFailed, errno ? errno : EIO, "while writing into %s",
                       outputName_.c_str());
  }
  return allOK;
}

ErrorCode SrcFile::writeBytes(const std::string& bytes) {
  FILE* out = writeStream();
  if (state_ != stateWriting || !out) return fileWriteFailed;
  // Unlike writeLine, nothing is added: the caller supplies the line ends.
  if (fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
    writeFailed_ = true;
    return systemError(fileWriteFailed, errno ? errno : EIO, "while writing into %s",
                       outputName_.c_str());
  }
  return allOK;
}

ErrorCode SrcFile::finishWriting() {
  if (state_ != stateWriting) return errorOccured;
  ErrorCode rc = allOK;
  // The EUC lines are flushed, read back whole from the start, converted with the escape recorded
  // while reading, and written to the new file.
  if (temp_) {
    std::string euc, converted;
    int err = 0;
    if (fflush(temp_.stream()) != 0 || ferror(temp_.stream())) {
      err = errno ? errno : EIO;
    } else {
      rewind(temp_.stream());
      if (!readAll(temp_.stream(), euc)) {
        err = errno ? errno : EIO;
      } else if (!(fileCodeSet_ == codeSetShiftJis
                       ? eucToShiftJis(euc, converted)
                       : eucToJis(euc, fileCodeSet_, asciiEscape_, converted))) {
        // EILSEQ marks text that cannot be converted back into the file's code set.
        err = EILSEQ;
      } else if (fwrite(converted.data(), 1, converted.size(), writer_.stream()) !=
                 converted.size()) {
        err = errno ? errno : EIO;
      }
    }
    if (err) {
      rc = systemError(fileWriteFailed, err, "Translating from EUC (%s)\ninto destination %s.\n",
                       temp_.path().c_str(), outputName_.c_str());
    } else if (writeFailed_) {
      rc = systemError(fileWriteFailed, EIO, "while writing into %s", outputName_.c_str());
    }
    // The converted copy is removed whatever the outcome.
    temp_.remove();
  } else if (writeFailed_) {
    rc = systemError(fileWriteFailed, EIO, "while writing into %s", outputName_.c_str());
  }
  // The new file replaces the target only when every step succeeded; otherwise the target is left
  // untouched.
  if (rc == allOK) {
    rc = writer_.commit();
  } else {
    writer_.abandon();
  }
  // Only writing over the file that was found updates its record; writing under another name keeps
  // the old one.
  if (rc == allOK && outputName_ == foundName_) {
    // The file is this text now: the next check compares with what was just written.
    const int fd = open(foundName_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // If the file cannot be opened or recorded, known is false and diskChange reports no change
    // until the record is made again.
    onDisk_.known = fd >= 0 && recordOf(fd, onDisk_);
    if (fd >= 0) close(fd);
  }
  // Every outcome ends in the closed state, so writing can be started again.
  state_ = stateClosed;
  return rc;
}
