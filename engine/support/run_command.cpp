// Running a program without a shell and collecting everything it prints.
#include "engine/support/run_command.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace {

// Closes what it holds when the run ends on any path.
struct Pipe {
  int fd[2] = {-1, -1};
  ~Pipe() {
    for (int& d : fd)
      if (d >= 0) close(d);
  }
  void closeEnd(int i) {
    if (fd[i] >= 0) close(fd[i]);
    fd[i] = -1;
  }
};

}  // namespace

ErrorCode runCommand(const std::vector<std::string>& argv, CommandOutput& output) {
  output = CommandOutput();
  if (argv.empty()) return systemError(noSubshell, 0, "No program was named to run.");
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // Close-on-exec, so that a program started at the same time by another thread does not hold
  // these pipes open and keep this one waiting for their end.
  Pipe outPipe, errPipe;
  if (pipe2(outPipe.fd, O_CLOEXEC) != 0 || pipe2(errPipe.fd, O_CLOEXEC) != 0)
    return systemError(noSubshell, errno, "%s could not be started.", argv[0].c_str());

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe.fd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe.fd[1], 2);
  // Descriptors that a library opened without close-on-exec are not the child's either.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  outPipe.closeEnd(1);
  errPipe.closeEnd(1);
  if (rc != 0) return systemError(noSubshell, rc, "%s could not be started.", argv[0].c_str());

  pollfd fds[2] = {{outPipe.fd[0], POLLIN, 0}, {errPipe.fd[0], POLLIN, 0}};
  std::string* sinks[2] = {&output.out, &output.err};
  int open = 2;
  char buf[1 << 16];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        fds[i].fd = -1;  // the Pipe closes it below
        --open;
      } else {
        sinks[i]->append(buf, static_cast<size_t>(n));
      }
    }
  }
  // Should poll itself fail, a child still writing must not be waited for with its pipe full.
  outPipe.closeEnd(0);
  errPipe.closeEnd(0);
  int wstatus = 0;
  pid_t ended;
  while ((ended = waitpid(pid, &wstatus, 0)) < 0 && errno == EINTR) {
  }
  if (ended < 0) return systemError(noSubshell, errno, "The end of %s could not be awaited.", argv[0].c_str());
  output.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return allOK;
}
