// Scratch directories, file helpers and a process runner for the tests.
#include "tests/common/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kgtest {

TempDir::TempDir() {
  const char* t = getenv("TMPDIR");
  // TMPDIR, when unset or empty, falls back to /tmp.
  std::string base = (t && *t) ? t : "/tmp";
  std::string templ = base + "/kgtest.XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  // mkdtemp rewrites the XXXXXX in place, which is why the template is copied into a writable,
  // null-terminated buffer.
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  // The resolved name, as the program gives lock names, so that tests can compare them.
  char* real = realpath(buf.data(), nullptr);
  // When realpath fails, the unresolved name is kept.
  path_ = real ? real : buf.data();
  free(real);
}

TempDir::~TempDir() {
  // Errors go into ec and are ignored, so the destructor never throws.
  std::error_code ec;
  // Lock directories are made read-only; give write permission back so removal works.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec)) chmod(it->path().c_str(), 0755);
  }
  chmod(path_.c_str(), 0755);
  std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error("cannot write " + path);
  f << content;
}

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool fileExists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link still counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

namespace {

// In the child: the environment changes ("NAME=value" sets, "NAME" alone unsets), the working
// directory, then the program.
[[noreturn]] void execChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                            const std::string& cwd) {
  // Changes apply in order, so a later entry for the same name wins.
  for (const auto& e : env) {
    size_t eq = e.find('=');
    if (eq == std::string::npos) unsetenv(e.c_str());
    else setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
  }
  // 126 for a bad working directory and 127 for a failed execv tell the two apart in the status;
  // execv does no PATH search.
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // An ignored SIGPIPE would survive execv, so the default is restored and the program sees the
  // usual behaviour whatever the test process has set.
  signal(SIGPIPE, SIG_DFL);
  execv(args[0], args.data());
  _exit(127);
}

// A normal exit(3) gives 3; death by SIGKILL (9) gives 137.
int exitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::string& input, const std::string& cwd) {
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe(inPipe) || pipe(outPipe) || pipe(errPipe)) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    // The child keeps only 0, 1 and 2; holding the write end of its own input pipe would keep it
    // from ever seeing end of input.
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    execChild(argv, env, cwd);
  }
  // The parent drops the ends it does not use, so reading the output pipes reaches end of file
  // once the child closes them.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  ProcessResult r;
  size_t written = 0;
  int inFd = inPipe[1];
  // With no input, standard input is closed at once and the child reads end of file.
  if (input.empty()) {
    close(inFd);
    inFd = -1;
  }
  bool outOpen = true, errOpen = true;
  // All three pipes are polled together, so a child that blocks on a full output pipe while the
  // parent is still writing its input cannot deadlock either side.
  while (outOpen || errOpen) {
    struct pollfd fds[3];
    int n = 0;
    int outIdx = -1, errIdx = -1, inIdx = -1;
    if (outOpen) { fds[n] = {outPipe[0], POLLIN, 0}; outIdx = n++; }
    if (errOpen) { fds[n] = {errPipe[0], POLLIN, 0}; errIdx = n++; }
    if (inFd >= 0) { fds[n] = {inFd, POLLOUT, 0}; inIdx = n++; }
    if (poll(fds, n, -1) < 0) break;
    char buf[65536];
    if (outIdx >= 0 && fds[outIdx].revents) {
      ssize_t k = read(outPipe[0], buf, sizeof buf);
      // A read of 0 (end of file) or -1 (error) marks the stream closed.
      if (k > 0) r.out.append(buf, k); else outOpen = false;
    }
    if (errIdx >= 0 && fds[errIdx].revents) {
      ssize_t k = read(errPipe[0], buf, sizeof buf);
      if (k > 0) r.err.append(buf, k); else errOpen = false;
    }
    if (inIdx >= 0 && fds[inIdx].revents) {
      // SIGPIPE is ignored only around the write, so a child that ended without reading everything
      // gives a failed write instead of killing the test.
      void (*old)(int) = signal(SIGPIPE, SIG_IGN);
      ssize_t k = write(inFd, input.data() + written, input.size() - written);
      signal(SIGPIPE, old);
      if (k > 0) written += static_cast<size_t>(k);
      // Partial writes advance `written`; the pipe is closed after the last byte or on any error.
      if (k <= 0 || written == input.size()) { close(inFd); inFd = -1; }
    }
  }
  if (inFd >= 0) close(inFd);
  close(outPipe[0]);
  close(errPipe[0]);
  int status = 0;
  // The child is reaped only after both outputs have closed.
  waitpid(pid, &status, 0);
  r.status = exitStatus(status);
  return r;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv,
                                     const std::vector<std::string>& env, const std::string& cwd) {
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    int in = open("/dev/null", O_RDONLY);
    // outputs_ is built before this body runs, so the child writes into this object's scratch
    // directory; the child execs or exits without destructors, leaving the files for the parent.
    int out = open(outputs_.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(outputs_.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execChild(argv, env, cwd);
  }
}

BackgroundProcess::~BackgroundProcess() {
  if (pid_ > 0) {
    // The process is killed and reaped unconditionally, so no child or zombie outlives the object;
    // once wait or waitExit has reaped it, pid_ is -1 and nothing is sent.
    kill(pid_, SIGKILL);
    kill(pid_, SIGCONT);
    waitpid(pid_, nullptr, 0);
  }
}

void BackgroundProcess::signal(int sig) const {
  // After reaping, no signal goes out, so a reused pid is never hit.
  if (pid_ > 0) kill(pid_, sig);
}

ProcessResult BackgroundProcess::wait() {
  ProcessResult r;
  if (pid_ > 0) {
    int status = 0;
    // A second wait returns the saved status and rereads the output files.
    waitpid(pid_, &status, 0);
    pid_ = -1;
    status_ = exitStatus(status);
  }
  r.status = status_;
  r.out = readFile(outputs_.file("out"));
  r.err = readFile(outputs_.file("err"));
  return r;
}

int BackgroundProcess::waitExit(int timeoutMs) {
  // Polls with WNOHANG every 10 ms; the limit counts sleeps, not clock time, so timeoutMs 0 makes
  // a single check, and an already reaped process returns its saved status at once.
  for (int waited = 0; pid_ > 0; waited += 10) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      status_ = exitStatus(status);
    } else if (waited >= timeoutMs) {
      return -1;
    } else {
      usleep(10000);
    }
  }
  return status_;
}

std::string BackgroundProcess::errorSoFar() const {
  // The error file exists only once the child has opened it.
  return fileExists(outputs_.file("err")) ? readFile(outputs_.file("err")) : std::string();
}


bool waitUntil(double seconds, const std::function<bool()>& condition) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    // The condition is asked once more at the deadline, so a change during the last 20 ms sleep
    // still counts.
    if (std::chrono::steady_clock::now() >= end) return condition();
    usleep(20000);
  }
  return true;
}

XvfbServer::XvfbServer() {
  int fds[2];
  // On a failed pipe or fork, display_ stays empty.
  if (pipe(fds) != 0) return;
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return;
  }
  if (pid == 0) {
    close(fds[0]);
    int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    std::string fd = std::to_string(fds[1]);
    // No reset when the last client goes: what a test puts on the server (xrdb's resources)
    // must still be there for the program it starts next.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
           "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  // With the write end closed here, a server that dies without writing gives end of file and the
  // loop stops.
  close(fds[1]);
  pid_ = pid;
  std::string number;
  char c;
  struct pollfd p = {fds[0], POLLIN, 0};
  while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::vector<std::string> consoleEnvironment(const std::string& home) {
  // Entries without '=' unset their variable, so DISPLAY and the language switches are removed
  // while LANG and HOME are set.
  return {"DISPLAY", "QUOR_LANG", "LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANG=C", "QUOR_WHERE_AM_I",
          "KESTREL_HITS_POLICY", "PROCESS_CORRUPTED_LINES", "HOME=" + home};
}

std::string buildDir() {
  // The environment variable overrides the compiled-in default.
  const char* b = getenv("KG_BUILD_DIR");
  return b ? b : KG_BUILD_DIR;
}

std::string sourceDir() {
  const char* s = getenv("KG_SOURCE_DIR");
  return s ? s : KG_SOURCE_DIR;
}

// With buildDir "/b", binPath("kestrel") gives "/b/bin/kestrel".
std::string binPath(const std::string& program) { return buildDir() + "/bin/" + program; }

}  // namespace kgtest
