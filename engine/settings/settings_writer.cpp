// Writing the settings back to files and through the update command.
#include "engine/settings/settings_writer.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "engine/settings/kg_resource.h"
#include "engine/settings/resource_database.h"
#include "engine/settings/resource_table.h"
#include "engine/support/atomic_write.h"
#include "engine/support/open_for_reading.h"

namespace {

// Builds a failed outcome whose context is the user's resource text for `name`, or `def` when the
// user has none.
SettingsOutcome failure(ErrorCode code, const char* name, const char* def) {
  SettingsOutcome o;
  o.code = code;
  o.messageName = name;
  o.context = namedText(name, def);
  return o;
}

// A user's settings file is often a link into a directory of dot files: write through it.
std::string throughLinks(const std::string& path) {
  struct stat st;
  // Only a symbolic link is resolved; when realpath fails, e.g. for a dangling link, the path is
  // used as given.
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// Writes resources through the safe writer; 19 when the file cannot be made, 21 when the
// writing fails, each naming the file the user chose (the safe writer names its own).
ErrorCode writeResourceFile(const std::string& path, bool includeAll) {
  std::string context = "File: " + path;
  struct stat st;
  // A directory is refused up front as writeError with EISDIR, so it reports like a file that
  // cannot be made.
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return systemError(writeError, EISDIR, "%s", context.c_str());
  AtomicFileWriter w;
  if (ErrorCode rc = w.open(throughLinks(path)); rc != allOK) return withContext(rc, context);
  // errno is cleared so that a write failure that sets no errno is reported as EIO rather than a
  // stale code.
  errno = 0;
  if (!writeAllResources(w.stream(), includeAll)) {
    int err = errno ? errno : EIO;
    // abandon runs before returning, so nothing half-written is committed.
    w.abandon();
    return systemError(fileWriteFailed, err, "%s", context.c_str());
  }
  // A failed commit gets the user's file name as context, like a failed open.
  if (ErrorCode rc = w.commit(); rc != allOK) return withContext(rc, context);
  return allOK;
}

// Wraps the text in single quotes and turns each embedded quote into '\'' (close, escaped quote,
// reopen), e.g. it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

bool executable(const std::string& path) {
  struct stat st;
  // Requires a regular file that the caller may execute, so a directory with its x bit does not
  // count.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Finds the command's first word along the search path; the full path, or empty.
std::string findCommand(const std::string& word, const std::string& searchPath) {
  // A word that contains a slash is checked as it stands and never searched for.
  if (word.find('/') != std::string::npos) return executable(word) ? word : std::string();
  size_t start = 0;
  // The <= lets an empty entry after a trailing colon be visited; empty entries mean the current
  // directory, so "/usr/bin::/bin" tries /usr/bin, then ".", then /bin.
  while (start <= searchPath.size()) {
    size_t colon = searchPath.find(':', start);
    if (colon == std::string::npos) colon = searchPath.size();
    std::string dir = searchPath.substr(start, colon - start);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + word;
    if (executable(candidate)) return candidate;
    start = colon + 1;
  }
  return {};
}

// Creates "kgXdf" + a unique suffix in the temporary directory; up to five tries.
int createTempFile(std::string& name) {
  const char* dir = getenv("TMPDIR");
  // TMPDIR is used only when set and non-empty, otherwise the stdio default P_tmpdir.
  std::string base = dir && *dir ? dir : P_tmpdir;
  std::random_device rd;
  int fd = -1;
  for (int attempt = 0; attempt < 5 && fd < 0; ++attempt) {
    char suffix[16];
    // Six hex digits from the low 24 random bits, e.g. 0x12ab3f9c gives "ab3f9c".
    snprintf(suffix, sizeof suffix, "%06x", static_cast<unsigned>(rd()) & 0xffffff);
    name = base + "/kgXdf" + suffix;
    // O_EXCL makes the open fail instead of reusing a file that already exists, and 0600 keeps the
    // file to its owner.
    fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // Only a name collision is retried; any other error stops at once. After a failure, `name`
    // holds the last path tried and errno holds the cause.
    if (fd < 0 && errno != EEXIST) break;
  }
  return fd;
}

// Runs the line through the shell with every descriptor above 2 closed; the exit status,
// or -1 when the shell could not be started (`failure` then says why).
int runShell(const std::string& line, std::vector<std::string>& warnings, ErrorCode& failure) {
  struct rlimit rl;
  // 2000 is the fallback bound for the close loop when getrlimit fails or the soft limit is
  // unlimited.
  long limit = 2000;
  if (getrlimit(RLIMIT_NOFILE, &rl) == 0) {
    if (rl.rlim_cur == RLIM_INFINITY) {
      char buf[128];
      snprintf(buf, sizeof buf,
               "Soft limit of RLIMIT_NOFILE is set to RLIM_INFINITY. Using a value of %d \n", 2000);
      warnings.emplace_back(buf);
    } else {
      limit = static_cast<long>(rl.rlim_cur);
    }
  }
  // Pending stdio output is flushed before fork, so the child cannot write a second copy of it.
  fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    failure = systemError(cmdErrStatus, errno, "Command: %s", line.c_str());
    return -1;
  }
  if (pid == 0) {
    // If close_range fails, the child closes the descriptors one by one up to the limit found
    // above, so the command inherits only stdin, stdout and stderr.
    if (close_range(3, ~0U, 0) != 0)
      for (long fd = 3; fd < limit; ++fd) close(static_cast<int>(fd));
    execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    // 127 is returned when the shell cannot be executed; _exit skips the parent's atexit handlers
    // and stdio buffers.
    _exit(127);
  }
  int status = 0;
  // An interrupted wait is retried; any other wait error is reported like a failed fork.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      failure = systemError(cmdErrStatus, errno, "Command: %s", line.c_str());
      return -1;
    }
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A death by signal maps to 128 plus the signal number, e.g. SIGKILL (9) gives 137, so every
  // abnormal end is a positive status.
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

const char* const kNoUpdate = "Unable to update your resource file";

}  // namespace

SettingsOutcome writeViewSettings(const std::string& path) {
  ErrorCode rc = writeResourceFile(path, false);
  // writeError (a directory or a file that cannot be created) maps to noOverWriteFile; every other
  // failure maps to noWriteFile.
  if (rc == writeError) return failure(rc, "noOverWriteFile", "Unable to overwrite the file");
  if (rc != allOK) return failure(rc, "noWriteFile", "An error occurred while writing the file");
  return {};
}

const char* const kDumpAllResourcesPrompt = "File for all non-OI resources?";
const char* const kDumpEditableResourcesPrompt = "File for resources related to GUI controls?";

SettingsOutcome dumpResources(const std::string& path, bool includeAll) {
  if (ErrorCode rc = writeResourceFile(path, includeAll); rc != allOK)
    return failure(rc.as(errorOccured), "dumpResourcesFailed", "Operation failed");
  return {};
}

std::string updateCommandLine(const std::string& command, const std::string& installDir,
                              const std::string& userFile, const std::string& newSettings) {
  // The command is not quoted, so any arguments it carries are split by the shell; only the three
  // paths are quoted.
  return command + " " + kResourceAppName + " " + shellQuoted(installDir) + " " +
         shellQuoted(userFile) + " " + shellQuoted(newSettings);
}

SettingsOutcome updateUserDefaults(const std::string& installDir) {
  return updateUserDefaultsFile(installDir, userDefaultsPath());
}

SettingsOutcome updateUserDefaultsFile(const std::string& installDir,
                                       const std::string& userFile) {
  KG_StrResource& cmd = kgSettings().xdefaultsUpdateCommandString;
  // A value made only of spaces and tabs counts as unset: the outcome carries a notice and code
  // stays allOK.
  size_t first = cmd.value.find_first_not_of(" \t");
  if (first == std::string::npos) {
    SettingsOutcome o;
    o.notice = cmd.fullName + " is unset";
    return o;
  }

  std::string temp;
  int fd = createTempFile(temp);
  if (fd < 0) {
    // When every try collides, errno is EEXIST and temp names the last candidate.
    return failure(systemError(writeError, errno, "Temp file name: %s", temp.c_str()), "noCreateTempFile",
                   "Unable to create temporary file");
  }
  // errno is cleared so that a write failure with no errno set falls back to EIO.
  errno = 0;
  FILE* f = fdopen(fd, "w");
  bool written = f && writeAllResources(f, false);
  int err = errno ? errno : EIO;
  if (f) {
    // fclose also closes fd and flushes the buffer; its error counts only when the writing itself
    // succeeded, so the first cause is kept.
    if (fclose(f) != 0 && written) {
      written = false;
      err = errno;
    }
  } else {
    close(fd);
  }
  if (!written) {
    // The temporary file is removed on failure, so nothing is left behind.
    unlink(temp.c_str());
    return failure(systemError(fileWriteFailed, err, "File: %s", temp.c_str()), "noWriteFile",
                   "An error occurred while writing the file");
  }

  // The first word is looked for along PATH, then in the installation.
  std::string command = cmd.value.substr(first);
  size_t wordEnd = command.find_first_of(" \t");
  std::string word = command.substr(0, wordEnd);
  const char* path = getenv("PATH");
  // PATH entries come first, then the installation and its bin, e.g. PATH "/usr/bin" and
  // installDir "/opt/kg" give "/usr/bin:/opt/kg:/opt/kg/bin".
  std::string searchPath = path && *path ? std::string(path) + ":" : std::string();
  searchPath += installDir + ":" + installDir + "/bin";
  std::string found = findCommand(word, searchPath);
  SettingsOutcome o;
  if (found.empty()) {
    char head[512];
    snprintf(head, sizeof head, "\n\nWarning: Command '%s' not found in PATH:\n\n", word.c_str());
    o.consoleWarnings.push_back(head + searchPath + "\n");
    // With errno 0 the error carries only the command word; the full search path goes to the
    // console warning.
    o.code = systemError(cmdErrStatus, 0, "Command: %s", word.c_str());
  } else {
    // The shell runs the command that was found, even where PATH would not find it.
    std::string rest = wordEnd == std::string::npos ? std::string() : command.substr(wordEnd);
    std::string line = updateCommandLine(shellQuoted(found) + rest, installDir, userFile, temp);
    // notStarted keeps its preset value unless runShell fails to fork or wait, in which case
    // runShell replaces it.
    ErrorCode notStarted = cmdErrStatus;
    int status = runShell(line, o.consoleWarnings, notStarted);
    // Zero is success; a positive status covers both a nonzero exit and a death by signal.
    if (status > 0) {
      o.code = systemError(cmdErrStatus, 0, "Command: %s\nExit status: %d", line.c_str(), status);
    } else if (status < 0) {
      o.code = notStarted;
    }
  }
  // Reached on both branches, so the temporary file is removed whether or not the command ran.
  unlink(temp.c_str());
  if (o.code != allOK) {
    SettingsOutcome f2 = failure(o.code, "noUpdateResourceFile", kNoUpdate);
    // Console warnings (the not-found text or the rlimit warning) are carried into the failure so
    // they still reach standard error.
    f2.consoleWarnings = std::move(o.consoleWarnings);
    return f2;
  }
  return o;
}

std::string createUserDefaultsFromTemplate(const std::string& installDir) {
  return createUserDefaultsFileFromTemplate(installDir, userDefaultsPath());
}

std::string createUserDefaultsFileFromTemplate(const std::string& installDir,
                                               const std::string& userFile) {
  // Only a file that is not there is made: one the user cannot read is still theirs. Not
  // opened to find out, since a FIFO in its place would hold the start for ever.
  struct stat st;
  // lstat makes even a dangling link count as present, and any error other than ENOENT also skips
  // creation.
  if (lstat(userFile.c_str(), &st) == 0 || errno != ENOENT) return {};

  std::string templ = appDefaultsDir(installDir) + "/" + kResourceAppName + ".Xdefaults";
  FILE* in = fopenRegularFile(templ);
  // Without a template, nothing is created and the empty text tells the GUI to show no dialog.
  if (!in) return {};
  AtomicFileWriter w;
  if (w.open(userFile) != allOK) {
    fclose(in);
    return {};
  }
  char block[1024];
  size_t n;
  bool ok = true;
  while (ok && (n = fread(block, 1, sizeof block, in)) > 0) ok = fwrite(block, 1, n, w.stream()) == n;
  // A read error on the template is a failure too, so a truncated copy is never committed.
  ok = ok && !ferror(in);
  fclose(in);
  if (!ok) {
    w.abandon();
    return {};
  }
  // A failed commit also returns an empty text, so no dialog claims the file was created.
  if (w.commit() != allOK) return {};
  const std::string app = kResourceAppName;
  return "The file " + userFile + " has been created for you.\n" +
         "This file allows you to customize the look-and-feel of the " + app + " Viewer.\n\n" +
         "You may edit the X resource definitions in this file to change the setting\n" +
         "of many of the " + app + " Viewer's initial display options.  Any changed\n" +
         "options will apply the next time you run the " + app + " Viewer.\n\n" +
         "Please refer to the " + app + " User's Guide for more information.\n";
}
