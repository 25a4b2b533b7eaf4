// The lines a change added or edited: a unified diff read hunk by hunk, and git asked for the
// working tree's diff against a revision in each repository that holds the data's sources.
#include "engine/sources/source_changes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "engine/support/run_command.h"

// ---------------------------------------------------------------------------------------------
// SourceChanges

const SourceChanges::File* SourceChanges::find(const std::string& path) const {
  const auto it = files_.find(path);
  return it == files_.end() ? nullptr : &it->second;
}

bool SourceChanges::changed(const std::string& path, std::uint32_t line) const {
  const File* file = find(path);
  return file && std::binary_search(file->lines.begin(), file->lines.end(), line);
}

void SourceChanges::add(const std::string& path, std::vector<std::uint32_t> lines, bool addedWhole) {
  File& file = files_[path];
  lineCount_ -= file.lines.size();
  if (file.lines.empty()) {
    file.lines = std::move(lines);
  } else {
    file.lines.insert(file.lines.end(), lines.begin(), lines.end());
  }
  std::sort(file.lines.begin(), file.lines.end());
  file.lines.erase(std::unique(file.lines.begin(), file.lines.end()), file.lines.end());
  file.addedWhole = file.addedWhole || addedWhole;
  lineCount_ += file.lines.size();
}

void SourceChanges::clear() {
  files_.clear();
  lineCount_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Paths

namespace {

std::string currentDirectory() {
  std::string dir(4096, '\0');
  while (!getcwd(dir.data(), dir.size())) {
    if (errno != ERANGE) return "/";
    dir.resize(dir.size() * 2);
  }
  dir.resize(strlen(dir.c_str()));
  return dir;
}

// Appends the steps of `path` to the normalised absolute path `out`.
void appendSteps(std::string& out, std::string_view path) {
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view step = path.substr(pos, end - pos);
    pos = end + 1;
    if (step.empty() || step == ".") continue;
    if (step == "..") {
      const std::size_t slash = out.rfind('/');
      out.erase(slash == 0 ? 1 : slash);
      continue;
    }
    if (out.size() > 1) out += '/';
    out += step;
  }
}

}  // namespace

std::string joinedNormalPath(std::string_view path, std::string_view baseDir) {
  std::string out = "/";
  if (path.empty() || path[0] != '/') {
    if (baseDir.empty() || baseDir[0] != '/') appendSteps(out, currentDirectory());
    appendSteps(out, baseDir);
  }
  appendSteps(out, path);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Reading a unified diff

namespace {

ErrorCode patchError(std::size_t lineNo, const std::string& what) {
  return systemError(errorOccured, 0, "Line %zu of the patch: %s", lineNo, what.c_str());
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// Git's C-style quoted name, from the opening quote; the unquoted bytes, or false with why.
bool unquoteName(std::string_view text, std::string& name, std::string& why) {
  name.clear();
  std::size_t i = 1;
  for (;;) {
    if (i >= text.size()) {
      why = "a quoted file name has no closing quote";
      return false;
    }
    const char c = text[i++];
    if (c == '"') break;
    if (c != '\\') {
      name += c;
      continue;
    }
    if (i >= text.size()) {
      why = "a quoted file name ends inside an escape";
      return false;
    }
    const char e = text[i++];
    switch (e) {
      case 'a': name += '\a'; break;
      case 'b': name += '\b'; break;
      case 't': name += '\t'; break;
      case 'n': name += '\n'; break;
      case 'v': name += '\v'; break;
      case 'f': name += '\f'; break;
      case 'r': name += '\r'; break;
      case '"': name += '"'; break;
      case '\\': name += '\\'; break;
      default: {
        if (e < '0' || e > '3') {
          const std::string shown = e >= ' ' && e < 127 ? std::string(1, e)
                                    : "(byte " + std::to_string(static_cast<unsigned char>(e)) + ")";
          why = "a quoted file name holds the unknown escape \\" + shown;
          return false;
        }
        // Git writes every escaped byte as three octal digits.
        unsigned value = static_cast<unsigned>(e - '0');
        for (int k = 0; k < 2; ++k) {
          if (i >= text.size() || text[i] < '0' || text[i] > '7') {
            why = "a quoted file name holds an octal escape of fewer than three digits";
            return false;
          }
          value = value * 8 + static_cast<unsigned>(text[i++] - '0');
        }
        if (value == 0) {
          why = "a quoted file name holds a NUL byte";
          return false;
        }
        name += static_cast<char>(value);
      }
    }
  }
  return true;
}

// The file name of a "--- " or "+++ " line (the text after the marker): quoted, or up to the
// tab before a timestamp, or the rest of the line.
bool headerName(std::string_view text, std::string& name, std::string& why) {
  if (!text.empty() && text[0] == '"') return unquoteName(text, name, why);
  std::size_t end = text.find('\t');
  if (end == std::string_view::npos) end = text.size();
  if (end > 0 && text[end - 1] == '\r' && end == text.size()) --end;
  name.assign(text.substr(0, end));
  if (name.empty()) {
    why = "a file name is missing";
    return false;
  }
  return true;
}

// "N" or "N,M" at `pos`; false for a missing or absurd number.
bool readRange(std::string_view s, std::size_t& pos, std::uint64_t& start, std::uint64_t& count) {
  auto number = [&](std::uint64_t& v) {
    const std::size_t from = pos;
    v = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      v = v * 10 + static_cast<std::uint64_t>(s[pos] - '0');
      if (v > kLargestChangedLine) return false;
      ++pos;
    }
    return pos > from;
  };
  if (!number(start)) return false;
  count = 1;
  if (pos < s.size() && s[pos] == ',') {
    ++pos;
    if (!number(count)) return false;
  }
  return true;
}

// Drops the "b/" of git's names, or the copy's folder of diff -ruN (both names with one
// leading folder, differing there only); a name without such a folder is taken as it is.
std::string newSideName(const std::string& oldName, const std::string& newName) {
  const std::size_t slash = newName.find('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == newName.size()) return newName;
  const std::string rest = newName.substr(slash + 1);
  if (startsWith(newName, "b/") && (oldName == "/dev/null" || startsWith(oldName, "a/"))) return rest;
  const std::size_t oldSlash = oldName.find('/');
  if (oldSlash == std::string::npos || oldSlash == 0) return newName;
  if (oldName.compare(oldSlash + 1, std::string::npos, rest) == 0 &&
      oldName.compare(0, oldSlash, newName, 0, slash) != 0)
    return rest;
  return newName;
}

struct FileSection {
  std::string path;  // mapped; empty when the file is deleted or mapped away
  std::vector<std::uint32_t> lines;
  bool oldSideEmpty = false;  // "/dev/null" on the old side
  bool fromGit = false;       // git names a new file by "/dev/null" alone
  bool oldStampIsEpoch = true;  // diff -N dates a missing file at 1970 (or none is given)
  int hunks = 0;
  bool onlyHunkFromNothing = false;  // its one hunk starts from "-0,0"
};

// The timestamp after the tab of a "--- " line: diff -N gives a missing file the epoch,
// which is the last day of 1969 west of Greenwich.
bool epochStamp(std::string_view text) {
  if (!text.empty() && text[0] == '"') return true;
  const std::size_t tab = text.find('\t');
  if (tab == std::string_view::npos) return true;
  const std::string_view stamp = text.substr(tab + 1);
  return stamp.empty() || startsWith(stamp, "1970-01-01") || startsWith(stamp, "1969-12-31");
}

class DiffReader {
 public:
  DiffReader(std::string_view text, const std::string& baseDir, const PathMapper& map, SourceChanges& out)
      : text_(text), baseDir_(baseDir), map_(map), out_(out) {}

  ErrorCode run() {
    bool afterHunk = false;  // the line before ended a hunk
    while (nextLine()) {
      const std::string_view line = line_;
      if (startsWith(line, "@@ ")) {
        afterHunk = false;
        ErrorCode rc = readHunk();
        if (rc != allOK) return rc;
        afterHunk = true;
        continue;
      }
      if (startsWith(line, "--- ") && startsWith(peekLine(), "+++ ")) {
        afterHunk = false;
        ErrorCode rc = readHeader();
        if (rc != allOK) return rc;
        continue;
      }
      if (startsWith(line, "diff --git ")) gitSection_ = true;
      if (line == "-- " || startsWith(line, "\\")) continue;  // a mail's signature, "\ No newline"
      if (afterHunk && !line.empty() && (line[0] == '+' || line[0] == '-' || line[0] == ' '))
        return patchError(lineNo_, "the hunk above has more lines than its header counts");
      afterHunk = false;
    }
    finishFile();
    return allOK;
  }

 private:
  bool nextLine() {
    if (pos_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    line_ = text_.substr(pos_, end - pos_);
    pos_ = end + 1;
    ++lineNo_;
    return true;
  }

  std::string_view peekLine() const {
    if (pos_ >= text_.size()) return {};
    std::size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    return text_.substr(pos_, end - pos_);
  }

  void finishFile() {
    if (!inFile_) return;
    inFile_ = false;
    if (file_.path.empty() || file_.lines.empty()) return;
    // Git's -U0 starts a hunk at "-0,0" for lines put before the first one, too; only diff -N
    // marks a new file that way alone.
    const bool whole = file_.oldSideEmpty || (!file_.fromGit && file_.oldStampIsEpoch && file_.hunks == 1 &&
                                              file_.onlyHunkFromNothing);
    out_.add(file_.path, std::move(file_.lines), whole);
  }

  ErrorCode readHeader() {
    finishFile();
    std::string oldName, newName, why;
    const std::string_view oldLine = line_.substr(4);
    if (!headerName(oldLine, oldName, why)) return patchError(lineNo_, why);
    nextLine();
    if (!headerName(line_.substr(4), newName, why)) return patchError(lineNo_, why);
    file_ = FileSection();
    inFile_ = true;
    file_.oldSideEmpty = oldName == "/dev/null";
    file_.fromGit = gitSection_;
    file_.oldStampIsEpoch = epochStamp(oldLine);
    gitSection_ = false;
    if (newName == "/dev/null") return allOK;  // deleted: its hunks add nothing
    std::string path = joinedNormalPath(newSideName(oldName, newName), baseDir_);
    if (map_) {
      path = map_(path);
      if (!path.empty()) path = joinedNormalPath(path, baseDir_);
    }
    file_.path = std::move(path);
    return allOK;
  }

  ErrorCode readHunk() {
    const std::size_t headerLine = lineNo_;
    if (!inFile_) return patchError(lineNo_, "a hunk comes before the names of its file");
    const std::string_view h = line_;
    std::size_t pos = 3;
    std::uint64_t oldStart = 0, oldCount = 0, newStart = 0, newCount = 0;
    if (pos >= h.size() || h[pos] != '-') return patchError(lineNo_, "the hunk header has no old range");
    ++pos;
    if (!readRange(h, pos, oldStart, oldCount))
      return patchError(lineNo_, "the hunk header's old range is not a line range below 2^31");
    if (pos + 1 >= h.size() || h[pos] != ' ' || h[pos + 1] != '+')
      return patchError(lineNo_, "the hunk header has no new range");
    pos += 2;
    if (!readRange(h, pos, newStart, newCount))
      return patchError(lineNo_, "the hunk header's new range is not a line range below 2^31");
    if (!startsWith(h.substr(pos), " @@")) return patchError(lineNo_, "the hunk header does not end in \"@@\"");
    if ((newStart == 0 && newCount != 0) || (oldStart == 0 && oldCount != 0))
      return patchError(lineNo_, "the hunk header counts from line 0");
    if (newStart + newCount > kLargestChangedLine + 1 || oldStart + oldCount > kLargestChangedLine + 1)
      return patchError(lineNo_, "the hunk reaches past line 2^31");
    ++file_.hunks;
    file_.onlyHunkFromNothing = oldStart == 0 && oldCount == 0;

    std::uint64_t line = newStart;
    while (oldCount > 0 || newCount > 0) {
      if (!nextLine())
        return patchError(lineNo_ + 1, "the patch ends inside the hunk of line " + std::to_string(headerLine) + " (" +
                                           std::to_string(oldCount) + " old and " + std::to_string(newCount) +
                                           " new lines missing)");
      const char c = line_.empty() ? ' ' : line_[0];  // an empty line is context whose blank was stripped
      if (c == '\\') continue;
      if (c == ' ' || c == '-') {
        if (oldCount == 0)
          return patchError(lineNo_, "the hunk has more old lines than its header counts");
        --oldCount;
      }
      if (c == ' ' || c == '+') {
        if (newCount == 0)
          return patchError(lineNo_, "the hunk has more new lines than its header counts");
        --newCount;
        if (c == '+' && !file_.path.empty()) file_.lines.push_back(static_cast<std::uint32_t>(line));
        ++line;
      }
      if (c != ' ' && c != '-' && c != '+')
        return patchError(lineNo_, "the hunk ends before its header's count (" + std::to_string(oldCount) +
                                       " old and " + std::to_string(newCount) + " new lines missing)");
    }
    return allOK;
  }

  std::string_view text_;
  const std::string& baseDir_;
  const PathMapper& map_;
  SourceChanges& out_;
  std::size_t pos_ = 0;
  std::size_t lineNo_ = 0;
  std::string_view line_;
  bool inFile_ = false;
  bool gitSection_ = false;  // a "diff --git" line came since the last file's names
  FileSection file_;
};

}  // namespace

ErrorCode parseUnifiedDiff(std::string_view text, const std::string& baseDir, const PathMapper& map,
                           SourceChanges& out) {
  out.clear();
  DiffReader reader(text, baseDir, map, out);
  ErrorCode rc = reader.run();
  if (rc != allOK) out.clear();
  return rc;
}

// ---------------------------------------------------------------------------------------------
// Asking git

namespace {

std::string firstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// The top folders of the repositories holding the directories. One git process per
// repository rather than per folder: a folder below a known top, with no ".git" of its own on
// the way up to it, lies in the same repository (that is how git itself finds it).
struct RepositoryFinder {
  std::vector<std::string> tops;  // as the data spells them
  std::string lastComplaint;      // git's answer for a folder outside any repository

  ErrorCode place(const std::string& dir) {
    for (const std::string& top : tops) {
      if (!(dir == top || (startsWith(dir, top) && (top == "/" || dir[top.size()] == '/')))) continue;
      bool nested = false;
      for (std::string d = dir; d.size() > top.size(); d = parentOf(d)) {
        if (exists(d + "/.git")) {
          nested = true;
          break;
        }
      }
      if (!nested) return allOK;
    }
    CommandOutput run;
    ErrorCode rc = runCommand({"git", "-C", dir, "rev-parse", "--show-toplevel"}, run);
    if (rc != allOK) return withContext(rc, "git could not be started; is it installed?");
    if (run.status != 0) {
      if (lastComplaint.empty()) lastComplaint = firstLine(run.err);
      return allOK;
    }
    std::string top = firstLine(run.out);
    if (top.empty()) return allOK;  // a bare repository's folder: no working tree
    // Git answers with the real path; the data may reach the same folder through a link, and
    // its names are the ones the caller looks up.
    char* real = realpath(dir.c_str(), nullptr);
    if (real) {
      const std::string realDir = real;
      free(real);
      if (startsWith(realDir, top) && (realDir.size() == top.size() || realDir[top.size()] == '/')) {
        const std::string tail = realDir.substr(top.size());
        if (dir.size() >= tail.size() && dir.compare(dir.size() - tail.size(), tail.size(), tail) == 0) {
          const std::string spelled = dir.substr(0, dir.size() - tail.size());
          top = spelled.empty() ? "/" : spelled;
        }
      }
    }
    if (std::find(tops.begin(), tops.end(), top) == tops.end()) tops.push_back(top);
    return allOK;
  }
};

// Lines of a file that git does not know: every one of them is new.
bool countLines(const std::string& path, std::uint32_t& lines) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  std::uint64_t count = 0;
  char buf[1 << 16];
  char last = '\n';
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    count += static_cast<std::uint64_t>(std::count(buf, buf + n, '\n'));
    last = buf[n - 1];
  }
  close(fd);
  if (last != '\n') ++count;
  if (count > kLargestChangedLine) return false;
  lines = static_cast<std::uint32_t>(count);
  return true;
}

ErrorCode changesOfRepository(const std::string& top, const std::string& revision, const PathMapper& map,
                              SourceChanges& out) {
  CommandOutput diff;
  ErrorCode rc = runCommand({"git", "-C", top, "-c", "core.quotepath=on", "diff", "--no-color", "--no-ext-diff",
                             "--no-textconv", "-M", "--unified=0", "--src-prefix=a/", "--dst-prefix=b/", revision,
                             "--"},
                            diff);
  if (rc != allOK) return withContext(rc, "git could not be started; is it installed?");
  if (diff.status != 0)
    return systemError(cmdErrStatus, 0, "git diff %s in %s failed: %s", revision.c_str(), top.c_str(),
                       firstLine(diff.err).c_str());
  SourceChanges found;
  rc = parseUnifiedDiff(diff.out, top, map, found);
  if (rc != allOK)
    return withContext(rc, "The output of git diff " + revision + " in " + top + " could not be read:\n" + rc.detail());
  for (const auto& [path, file] : found.files()) out.add(path, file.lines, file.addedWhole);

  CommandOutput others;
  rc = runCommand({"git", "-C", top, "ls-files", "--others", "--exclude-standard", "-z"}, others);
  if (rc != allOK) return withContext(rc, "git could not be started; is it installed?");
  if (others.status != 0)
    return systemError(cmdErrStatus, 0, "git ls-files in %s failed: %s", top.c_str(), firstLine(others.err).c_str());
  std::size_t pos = 0;
  while (pos < others.out.size()) {
    std::size_t end = others.out.find('\0', pos);
    if (end == std::string::npos) end = others.out.size();
    const std::string name = others.out.substr(pos, end - pos);
    pos = end + 1;
    if (name.empty()) continue;
    std::string path = joinedNormalPath(name, top);
    std::uint32_t count = 0;
    if (!countLines(path, count) || count == 0) continue;
    if (map) {
      path = map(path);
      if (path.empty()) continue;
      path = joinedNormalPath(path, top);
    }
    std::vector<std::uint32_t> lines(count);
    for (std::uint32_t i = 0; i < count; ++i) lines[i] = i + 1;
    out.add(path, std::move(lines), true);
  }
  return allOK;
}

}  // namespace

ErrorCode gitChanges(const std::string& revision, const std::vector<std::string>& sourcePaths,
                     const PathMapper& map, SourceChanges& out) {
  out.clear();
  // Git would take a leading '-' as one of its options ("--output=FILE" writes a file).
  if (revision.empty() || revision[0] == '-')
    return systemError(argError, 0, "\"%s\" is not a revision git is asked about.", revision.c_str());
  // Each folder once, in order, so that a repository's top comes before the folders below it.
  std::set<std::string> dirs;
  for (const std::string& source : sourcePaths) {
    if (source.empty()) continue;
    const std::string path = joinedNormalPath(source, "");
    const std::string dir = isDirectory(path) ? path : parentOf(path);
    dirs.insert(dir);
  }
  RepositoryFinder finder;
  std::size_t existing = 0;
  for (const std::string& dir : dirs) {
    if (!isDirectory(dir)) continue;
    ++existing;
    ErrorCode rc = finder.place(dir);
    if (rc != allOK) return rc;
  }
  if (finder.tops.empty()) {
    if (existing == 0)
      return systemError(cmdErrStatus, 0,
                         "None of the source files' folders exists here, so no git repository holds them.");
    return systemError(cmdErrStatus, 0, "None of the source files lies in a git repository: %s",
                       finder.lastComplaint.c_str());
  }
  for (const std::string& top : finder.tops) {
    ErrorCode rc = changesOfRepository(top, revision, map, out);
    if (rc != allOK) {
      out.clear();
      return rc;
    }
  }
  return allOK;
}
