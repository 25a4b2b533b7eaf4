// The scripts directory and one script run.
#include "engine/updates/script_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "engine/reports/export_report.h"

namespace {

// One word for the shell, whatever it holds.
std::string shellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

// A program started with the given standard descriptors (-1: the viewer's own) in a process
// group of its own, with none of the viewer's other descriptors and its signals as a fresh
// program has them. The pid, or -1 with errno set when it could not be started (the exec's
// failure is reported back through a pipe that the exec closes).
pid_t startProgram(const std::vector<std::string>& args, int in, int out, int err) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  struct rlimit files {};
  const int highest = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                          ? static_cast<int>(std::min<rlim_t>(files.rlim_cur, 65536))
                          : 65536;
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here on: the viewer may have other threads.
    setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) sigaction(sig, &dfl, nullptr);
    if ((in >= 0 && dup2(in, 0) < 0) || (out >= 0 && dup2(out, 1) < 0) || (err >= 0 && dup2(err, 2) < 0)) {
      const int e = errno;
      (void)!write(report[1], &e, sizeof e);
      _exit(127);
    }
    // Everything above 2 but the report pipe goes: the viewer's files are not the script's.
    const int keep = report[1];
    if (keep > 3 && close_range(3, static_cast<unsigned>(keep - 1), 0) != 0)
      for (int fd = 3; fd < keep; ++fd) close(fd);
    if (close_range(static_cast<unsigned>(keep + 1), ~0U, 0) != 0)
      for (int fd = keep + 1; fd < highest; ++fd) close(fd);
    execv(argv[0], argv.data());
    const int e = errno;
    (void)!write(report[1], &e, sizeof e);
    _exit(127);
  }
  const int forkErrno = errno;
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    errno = forkErrno;
    return -1;
  }
  setpgid(pid, pid);  // also here, so that the group exists before anyone signals it
  int childErrno = 0;
  ssize_t n;
  while ((n = read(report[0], &childErrno, sizeof childErrno)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (n == static_cast<ssize_t>(sizeof childErrno)) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    errno = childErrno;
    return -1;
  }
  return pid;
}

// The file's bytes; empty when it cannot be read.
std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

ErrorCode listScripts(const std::string& directory, std::vector<std::string>& names, bool& overLimit) {
  names.clear();
  overLimit = false;
  DIR* d = opendir(directory.c_str());
  if (!d) {
    return systemError(dirNotRead, errno,
                       "Directory %s can't be opened.\nYour Kestrelgauge installation is corrupted\n"
                       "or installed with incorrect permissions.",
                       directory.c_str());
  }
  while (struct dirent* e = readdir(d)) {
    const std::string path = directory + "/" + e->d_name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0) continue;
    names.push_back(e->d_name);
    if (names.size() == kScriptMenuLimit) {
      overLimit = true;
      break;
    }
  }
  closedir(d);
  if (names.empty()) {
    return systemError(dirEmpty, 0, "Your Kestrelgauge installation is corrupted.\nThe scripts are missing from %s.",
                       directory.c_str());
  }
  std::sort(names.begin(), names.end());
  return allOK;
}

std::string scriptShellLine(const std::string& scriptPath, const std::string& arguments) {
  return shellQuote(scriptPath) + (arguments.empty() ? "" : " " + arguments);
}

ScriptProcess::~ScriptProcess() {
  if (pid_ > 0 && !ended_) cancel();
}

ErrorCode ScriptProcess::start(const SumRoot& summary, const std::string& installDir, const std::string& scriptPath,
                               const std::string& arguments, MessageSink& messages) {
  if (pid_ > 0 && !ended_) cancel();
  pid_ = -1;
  ended_ = cancelled_ = false;
  status_ = 0;
  if (arguments.size() > kScriptArgumentLimit) {
    return systemError(argError, 0, "The script's arguments are %zu characters long; the limit is %zu.",
                       arguments.size(), kScriptArgumentLimit);
  }
  if (!report_.create("kgShI") || !printed_.create("kgShO")) {
    const int e = errno;
    const std::string path = (report_ ? printed_ : report_).path();
    report_.remove();
    printed_.remove();
    return systemError(outOfMemory, e, "Temporary file name: %s", path.c_str());
  }
  // The whole report is written before the script starts: the script's reading, or not
  // reading, never holds up the viewer.
  ErrorCode rc = writeExport(report_.stream(), summary, messages);
  if (rc == allOK && fflush(report_.stream()) != 0) rc = systemError(writeError, errno, "%s", report_.path().c_str());
  if (rc != allOK) {
    report_.remove();
    printed_.remove();
    return rc;
  }
  installDir_ = installDir;
  // The script's file name, also when the installation's folder holds blanks.
  const std::size_t slash = scriptPath.find_last_of('/');
  title_ = slash == std::string::npos ? scriptPath : scriptPath.substr(slash + 1);
  line_ = scriptShellLine(scriptPath, arguments);
  const int in = open(report_.path().c_str(), O_RDONLY | O_CLOEXEC);
  const int out = fileno(printed_.stream());
  pid_ = in < 0 ? -1 : startProgram({"/bin/sh", "-c", line_}, in, out, out);
  const int e = errno;
  if (in >= 0) close(in);
  if (pid_ < 0) {
    report_.remove();
    printed_.remove();
    return systemError(noSubshell, e, "Starting: %s", line_.c_str());
  }
  return allOK;
}

bool ScriptProcess::poll() {
  if (pid_ <= 0 || ended_) return true;
  const pid_t r = waitpid(pid_, &status_, WNOHANG);
  // Reaped elsewhere (ECHILD) counts as ended too: there is nothing left to wait for.
  if (r == pid_ || (r < 0 && errno != EINTR)) ended_ = true;
  return ended_;
}

void ScriptProcess::wait() {
  if (pid_ <= 0 || ended_) return;
  while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
  }
  ended_ = true;
}

void ScriptProcess::cancel() {
  if (pid_ <= 0) return;
  cancelled_ = true;
  if (kill(-pid_, SIGTERM) == 0) {
    // A short grace to end tidily; whatever of the group is left then is killed.
    for (int i = 0; i < 50; ++i) {
      if (poll() && kill(-pid_, 0) != 0) break;
      const struct timespec tick = {0, 10 * 1000 * 1000};
      nanosleep(&tick, nullptr);
    }
    kill(-pid_, SIGKILL);
  }
  wait();
}

ErrorCode ScriptProcess::finish(ScriptOutput& output) {
  output = ScriptOutput{};
  if (pid_ <= 0) return allOK;
  wait();
  ErrorCode rc = allOK;
  if (cancelled_) rc = oprAborted;
  else if (WIFEXITED(status_) && WEXITSTATUS(status_) != 0)
    rc = systemError(cmdErrStatus, 0, "The command returned status %d.", WEXITSTATUS(status_));
  else if (WIFSIGNALED(status_))
    rc = systemError(cmdErrStatus, 0, "The command was ended by signal %d (%s).", WTERMSIG(status_),
                     strsignal(WTERMSIG(status_)));
  // The filter reads the file the script wrote, to its present end: a child the script left
  // in the background and still writing does not hold it up.
  TemporaryFile filtered;
  const std::string filter = installDir_ + "/bin/kgmx";
  const int in = open(printed_.path().c_str(), O_RDONLY | O_CLOEXEC);
  pid_t fp = -1;
  int filterErrno = 0;
  if (in >= 0 && filtered.create("kgShF")) {
    fp = startProgram({filter}, in, fileno(filtered.stream()), -1);
    filterErrno = errno;
    if (fp > 0) {
      while (waitpid(fp, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  } else {
    filterErrno = errno;
  }
  if (in >= 0) close(in);
  if (fp > 0) {
    output.text = fileText(filtered.path());
  } else {
    // Unfiltered rather than nothing.
    output.text = fileText(printed_.path());
    if (rc == allOK || rc == cmdErrStatus) rc = systemError(noSubshell, filterErrno, "Starting: %s", filter.c_str());
  }
  output.title = title_;
  output.shown = true;
  output.cancelled = cancelled_;
  report_.remove();
  printed_.remove();
  pid_ = -1;
  return rc;
}

ErrorCode runScript(const SumRoot& summary, const std::string& installDir, const std::string& scriptPath,
                    const std::string& arguments, MessageSink& messages, ScriptOutput& output) {
  output = ScriptOutput{};
  ScriptProcess run;
  const ErrorCode rc = run.start(summary, installDir, scriptPath, arguments, messages);
  if (rc != allOK) return rc;
  run.wait();
  return run.finish(output);
}
