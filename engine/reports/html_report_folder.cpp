// The HTML report's folder: made beside its target, swapped in when whole.
#include "engine/reports/html_report_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "engine/support/cleanup_paths.h"

// The name begins with a dot, so plain listings hide it. Its presence as a regular file is what
// open and commit take as the sign that a target folder may be replaced.
const char kHtmlReportMarker[] = ".kestrelgauge-report";

namespace {

// lstat is used, not stat, so a symbolic link under the marker's name does not count; only a
// regular file does.
bool isOurs(const std::string& folder) {
  struct stat st;
  return lstat((folder + "/" + kHtmlReportMarker).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A folder that cannot be opened counts as not empty, so open and commit refuse it rather than
// replace it.
bool isEmptyFolder(const std::string& folder) {
  DIR* d = opendir(folder.c_str());
  if (!d) return false;
  bool empty = true;
  while (const dirent* e = readdir(d)) {
    const std::string_view n = e->d_name;
    if (n != "." && n != "..") {
      empty = false;
      break;
    }
  }
  closedir(d);
  return empty;
}

// Errors are dropped: removal here is best effort, on a folder already swapped out or given up.
void removeTree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace

// Any earlier pending folder is dropped first, so one object holds at most one. Trailing slashes
// are cut, but "/" is kept. Example: "out/report/" gives parent "out", base "report" and pattern
// "out/.report.new-XXXXXX". A bare "report" has parent ".", and "/report" has parent "/".
ErrorCode HtmlReportFolder::open(const std::string& target) {
  abandon();
  target_ = target;
  while (target_.size() > 1 && target_.back() == '/') target_.pop_back();
  struct stat st;
  if (lstat(target_.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode))
      return systemError(writeAccessDenied, 0, "%s is not a folder: the HTML report is not put there",
                         target_.c_str());
    if (!isOurs(target_) && !isEmptyFolder(target_))
      return systemError(writeAccessDenied, 0,
                         "%s holds files that are not an HTML report of kestrel-report (no %s in it): "
                         "it is left as it is",
                         target_.c_str(), kHtmlReportMarker);
  } else if (errno != ENOENT) {
    // A missing target (ENOENT) passes: commit then makes it by a plain rename.
    return systemError(openError, errno, "cannot look at %s", target_.c_str());
  }
  const std::size_t slash = target_.rfind('/');
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : target_.substr(0, slash);
  const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  std::string pattern = parent + "/." + base + ".new-XXXXXX";
  // mkdtemp fills in the XXXXXX in place, hence the writable string.
  if (!mkdtemp(pattern.data())) return systemError(fileWriteFailed, errno, "cannot make a folder beside %s", target_.c_str());
  temp_ = pattern;
  cleanupSlot_ = registerCleanupPath(temp_, CleanupPathKind::tree);
  return allOK;
}

// The marker goes in before the swap, so the folder that lands in place is already recognised as
// ours by a later run. On any failure temp_ stays registered, and abandon (or the destructor)
// removes it.
ErrorCode HtmlReportFolder::commit() {
  ErrorCode rc = writeReportFolderFile(temp_ + "/" + kHtmlReportMarker, "A report of kestrel-report: it replaces this folder.\n");
  if (rc != allOK) return rc;
  // mkdtemp made it for its owner alone; a report is read as any folder the user makes.
  const mode_t mask = umask(0);
  umask(mask);
  chmod(temp_.c_str(), 0777 & ~mask);
  struct stat st;
  // No target: the folder is moved into its place by name, and nothing is left to remove.
  if (lstat(target_.c_str(), &st) != 0) {
    if (rename(temp_.c_str(), target_.c_str()) != 0)
      return systemError(fileWriteFailed, errno, "cannot put the report in place as %s", target_.c_str());
    unregisterCleanupPath(cleanupSlot_);
    cleanupSlot_ = -1;
    temp_.clear();
    return allOK;
  }
  // Looked at again: the folder may have been filled since the report began.
  if (!S_ISDIR(st.st_mode) || (!isOurs(target_) && !isEmptyFolder(target_)))
    return systemError(writeAccessDenied, 0, "%s is no longer an HTML report of kestrel-report: it is left as it is",
                       target_.c_str());
  // Swapped in one step, so that the folder is always a whole report, then the old one goes.
  if (renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) != 0)
    return systemError(fileWriteFailed, errno, "cannot put the report in place as %s", target_.c_str());
  // After the exchange temp_ names the previous report, which is what is removed here.
  unregisterCleanupPath(cleanupSlot_);
  cleanupSlot_ = -1;
  removeTree(temp_);
  temp_.clear();
  return allOK;
}

// With nothing pending this does nothing, so the destructor may call it after a commit.
void HtmlReportFolder::abandon() {
  if (temp_.empty()) return;
  unregisterCleanupPath(cleanupSlot_);
  cleanupSlot_ = -1;
  removeTree(temp_);
  temp_.clear();
}

ErrorCode writeReportFolderFile(const std::string& path, std::string_view text) {
  // "w" truncates. "e" is glibc's close-on-exec flag.
  FILE* f = std::fopen(path.c_str(), "we");
  if (!f) return systemError(fileWriteFailed, errno, "cannot write %s", path.c_str());
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // errno is kept before fclose can change it. A short write reports the write's error; otherwise
  // fclose's error is reported.
  const int error = errno;
  if (std::fclose(f) != 0 || !written)
    return systemError(fileWriteFailed, written ? errno : error, "cannot write %s", path.c_str());
  return allOK;
}
