// A disk that fills up, for the tests of writes that fail half-way: the work runs in a child
// process whose files may not grow beyond a limit.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace kgtest {

// The exit status of `work` run in a child whose files may not grow beyond `limit` bytes;
// -1 when the child did not exit normally or its limit could not be set.
inline int onAFullDisk(rlim_t limit, const std::function<int()>& work) {
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl = {limit, limit};
    _exit(setrlimit(RLIMIT_FSIZE, &rl) == 0 ? work() : 255);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
  return WEXITSTATUS(status);
}

}  // namespace kgtest
