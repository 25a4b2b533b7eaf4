// The report printed when the process receives a fatal signal, and the external demangler.
#include "engine/support/signal_report.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/support/cleanup_paths.h"
#include "engine/support/diagnostic.h"

namespace diag {
// The lines printed at the end of the fatal report under "Prior information".
const std::vector<std::string>& priorInformation();
}

namespace {

// Set on entry to fatalSignal. A second fatal signal during the report, such as a fault while
// dumping memory, exits at once instead of starting another report.
volatile sig_atomic_t gInReport = 0;
// Filled once by kgInstallSignalHandlers, so the handler only reads it.
std::string gVersionForReport;

// Formatted output straight to descriptor 2: stdio buffers may be what broke.
void out(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void out(const char* fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  // vsnprintf returns the untruncated length, so the length is clamped to what the buffer holds.
  // Example: n = 1500 gives len 1023.
  size_t len = n < static_cast<int>(sizeof buf) ? static_cast<size_t>(n) : sizeof buf - 1;
  size_t done = 0;
  while (done < len) {
    ssize_t w = write(2, buf + done, len - done);
    // The loop continues after partial writes but stops on any error or zero-byte write; the
    // report is best-effort.
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
}

// Whether 4 bytes at p can be read, tested by handing them to the kernel: a write from
// an unmapped address fails with EFAULT instead of faulting here.
bool readable(const void* p, int pipeFds[2]) {
  if (pipeFds[1] < 0) return false;
  ssize_t w = write(pipeFds[1], p, 4);
  if (w != 4) return false;
  char sink[4];
  // Each word written is read back at once, so the pipe never fills however many addresses are
  // tested.
  if (read(pipeFds[0], sink, 4) != 4) return false;
  return true;
}

const char* signalName(int sig) {
  switch (sig) {
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGFPE: return "SIGFPE";
    case SIGBUS: return "SIGBUS";
    case SIGSEGV: return "SIGSEGV";
    default: return "SIG?";
  }
}

void fatalSignal(int sig, siginfo_t* info, void* context) {
  // A fault inside the report lands here again and ends the process without output.
  if (gInReport) _exit(1);
  gInReport = 1;

  removeCleanupPaths();  // first: it cannot fail, whatever state the rest is in
  // These run before any printing, so cleanups happen even if printing itself faults.
  diag::runCleanups();

  const std::string& label = diag::label();
  // With no label set, the line begins "PANIC:".
  out("%s %s got signal %d (%s - %s)\n", label.empty() ? "PANIC:" : label.c_str(),
      gVersionForReport.c_str(), sig, signalName(sig), strsignal(sig));

  auto* uc = static_cast<ucontext_t*>(context);
  unsigned long pc = 0, sp = 0;
#if defined(__x86_64__)
  // Registers are read only on x86_64. Elsewhere pc and sp print as 0 and the register dump is
  // skipped.
  if (uc) {
    pc = static_cast<unsigned long>(uc->uc_mcontext.gregs[REG_RIP]);
    sp = static_cast<unsigned long>(uc->uc_mcontext.gregs[REG_RSP]);
  }
#endif
  // For SIGSEGV and SIGBUS, si_addr is the faulting address, and the memory dump below is centred
  // on it.
  unsigned long addr = info ? reinterpret_cast<unsigned long>(info->si_addr) : 0;
  out(" sigcode=%d; pc=0x%lx sp=0x%lx addr=0x%lx\n", info ? info->si_code : 0, pc, sp, addr);

  out("The Kestrelgauge viewer%s%s has stopped because of an internal fault.\n"
      "Please report this to your Kestrelgauge support contact.  Include all of the\n"
      "messages printed here and, if you can, the .kgv data files you were viewing.\n",
      gVersionForReport.empty() ? "" : " ", gVersionForReport.c_str());

  void* frames[101];
  // At most 101 return addresses, printed as raw numbers without symbol lookup.
  int n = backtrace(frames, 101);
  out("This is happening in %s:\n", label.c_str());
  for (int i = 0; i < n; ++i) out("%d: 0x%lx\n", i, reinterpret_cast<unsigned long>(frames[i]));

#if defined(__x86_64__)
  if (uc) {
    struct {
      const char* name;
      int reg;
    } regs[] = {{"rax", REG_RAX}, {"rcx", REG_RCX}, {"rdx", REG_RDX}, {"rbx", REG_RBX},
                {"rsi", REG_RSI}, {"rdi", REG_RDI}, {"r8", REG_R8},   {"r9", REG_R9},
                {"r10", REG_R10}, {"r11", REG_R11}, {"r12", REG_R12}, {"r13", REG_R13},
                {"r14", REG_R14}, {"r15", REG_R15}};
    for (const auto& r : regs)
      out("%%%s = 0x%llx\n", r.name,
          static_cast<unsigned long long>(uc->uc_mcontext.gregs[r.reg]));
  }
#endif

  int fds[2] = {-1, -1};
  // If the pipe cannot be made, readable() sees fds[1] < 0 and every word prints as unreadable.
  if (pipe2(fds, O_CLOEXEC) != 0) fds[0] = fds[1] = -1;
  // The dump is 128 bytes starting 64 below the address, aligned down to 4. Example: addr 0x1006
  // gives 0xFC6, aligned to 0xFC4, so the dump runs to 0x1044. An address below 64 starts the dump
  // at 0.
  unsigned long start = (addr >= 64 ? addr - 64 : 0) & ~3UL;
  unsigned long end = start + 128;
  out("memory contents from 0x%lx to 0x%lx:\n", start, end);
  for (unsigned long a = start; a < end; a += 4) {
    const void* p = reinterpret_cast<const void*>(a);
    if (readable(p, fds)) {
      unsigned char b[4];
      memcpy(b, p, 4);
      unsigned int word;
      // The word is in host byte order, while the text column shows the same bytes in memory
      // order, with unprintable ones as ".".
      memcpy(&word, b, 4);
      char text[5];
      for (int i = 0; i < 4; ++i) text[i] = (b[i] >= 32 && b[i] < 127) ? static_cast<char>(b[i]) : '.';
      text[4] = '\0';
      out("\t0x%.8lx: %.8x %s\n", a, word, text);
    } else {
      out("\t0x%.8lx: (unreadable)\n", a);
    }
  }

  const auto& prior = diag::priorInformation();
  if (!prior.empty()) {
    out("---- Prior information ----\n");
    for (const auto& p : prior) out("%s\n", p.c_str());
  }
  // _exit skips atexit handlers and stdio flushing, whose state may be what broke.
  _exit(1);
}

// Interrupt and termination: what the process holds is given back, then the signal takes
// its ordinary course, so that the parent sees how the process ended.
void stopSignal(int sig) {
  removeCleanupPaths();
  // The signal is blocked while its own handler runs, so the raise stays pending until the handler
  // returns; the default action then ends the process by that signal.
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void kgInstallSignalHandlers() {
  // backtrace() loads its unwinder on first use; do that now, not inside the handler.
  void* warm[1];
  backtrace(warm, 1);
  gVersionForReport = KG_VERSION;
  diag::setVersionText(KG_VERSION);

  // Static, so it outlives this call. With SA_ONSTACK the fatal handler runs on these 64 KiB, so
  // it still has a stack when the fault was a stack overflow.
  static char altStack[64 * 1024];
  stack_t ss{};
  ss.ss_sp = altStack;
  ss.ss_size = sizeof altStack;
  sigaltstack(&ss, nullptr);

  struct sigaction sa {};
  sa.sa_sigaction = fatalSignal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  // Each signal listed here has its own case in signalName.
  for (int sig : {SIGHUP, SIGQUIT, SIGILL, SIGABRT, SIGFPE, SIGBUS, SIGSEGV}) sigaction(sig, &sa, nullptr);
  // With SIGPIPE ignored, a write to a closed pipe, such as a demangler that exited, fails with
  // EPIPE instead of killing the process.
  signal(SIGPIPE, SIG_IGN);
  // Past a file-size limit a write fails with EFBIG and takes the ordinary failure path,
  // which removes the new copy and the lock, instead of the signal killing us mid-write.
  signal(SIGXFSZ, SIG_IGN);

  struct sigaction stop {};
  stop.sa_handler = stopSignal;
  sigemptyset(&stop.sa_mask);
  for (int sig : {SIGINT, SIGTERM}) {
    // A shell that started us in the background with interrupts ignored keeps them so.
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &stop, nullptr);
  }
}

// ---- demangling ----

namespace {
// Set together by a successful kgStartDemangler and reset together whenever the demangler is given
// up.
pid_t gDemanglerPid = -1;
FILE* gDemanglerIn = nullptr;   // we write names here
FILE* gDemanglerOut = nullptr;  // and read the demangled lines here

// Always returns false, so each failure path can return its result directly.
bool demanglerFailed(const char* program, const char* what) {
  kgWarning("Could not start the demangler %s (%s).  Using internal demangler.", program, what);
  return false;
}
}  // namespace

bool kgStartDemangler(const char* program) {
  if (!program || !*program) return demanglerFailed("(none)", "no program named");
  std::string path = program;
  // A name without a slash is searched along PATH as a shell would search, and an empty entry
  // means ".". Example: PATH "a::b" tries a/, ./, b/. With PATH unset, "./program" is tried.
  if (path.find('/') == std::string::npos) {
    const char* pathEnv = getenv("PATH");
    std::string dirs = pathEnv ? pathEnv : "";
    std::string found;
    size_t pos = 0;
    while (found.empty() && pos <= dirs.size()) {
      size_t colon = dirs.find(':', pos);
      std::string dir = dirs.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
      std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
      if (access(candidate.c_str(), X_OK) == 0) found = candidate;
      if (colon == std::string::npos) break;
      pos = colon + 1;
    }
    if (found.empty()) return demanglerFailed(program, "not found");
    path = found;
  } else if (access(path.c_str(), X_OK) != 0) {
    return demanglerFailed(program, "not found");
  }
  int toChild[2], fromChild[2];
  // All four ends are close-on-exec. The child's dup2 copies onto 0 and 1 do not inherit that
  // flag, so only its standard input and output survive the exec.
  if (pipe2(toChild, O_CLOEXEC) != 0) return demanglerFailed(program, "pipe failed");
  if (pipe2(fromChild, O_CLOEXEC) != 0) {
    close(toChild[0]);
    close(toChild[1]);
    return demanglerFailed(program, "pipe failed");
  }
  pid_t pid = fork();
  if (pid < 0) {
    close(toChild[0]); close(toChild[1]); close(fromChild[0]); close(fromChild[1]);
    return demanglerFailed(program, "fork failed");
  }
  if (pid == 0) {
    if (dup2(toChild[0], 0) < 0 || dup2(fromChild[1], 1) < 0) _exit(127);
    close(toChild[0]); close(toChild[1]); close(fromChild[0]); close(fromChild[1]);
    execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent closes the ends it does not use, so the demangler sees end of input once
  // gDemanglerIn is closed.
  close(toChild[0]);
  close(fromChild[1]);
  gDemanglerIn = fdopen(toChild[1], "w");
  gDemanglerOut = fdopen(fromChild[0], "r");
  gDemanglerPid = pid;
  // An exec that failed shows as an immediate exit of the child.
  usleep(20000);
  int status;
  // A child still running after 20 ms counts as started. A later exit surfaces in kgDemangle when
  // no line comes back.
  if (waitpid(pid, &status, WNOHANG) == pid) {
    fclose(gDemanglerIn);
    fclose(gDemanglerOut);
    gDemanglerIn = gDemanglerOut = nullptr;
    gDemanglerPid = -1;
    return demanglerFailed(program, "exec failed");
  }
  return true;
}

std::string kgDemangle(const char* name) {
  if (!name) return std::string();
  if (gDemanglerPid > 0 && gDemanglerIn && gDemanglerOut) {
    // One name goes out per line and one line comes back. The flush is needed because the fdopen
    // stream is buffered.
    if (fprintf(gDemanglerIn, "%s\n", name) > 0 && fflush(gDemanglerIn) == 0) {
      char* line = nullptr;
      size_t cap = 0;
      ssize_t n = getline(&line, &cap, gDemanglerOut);
      if (n > 0) {
        std::string result(line, static_cast<size_t>(n));
        free(line);
        if (!result.empty() && result.back() == '\n') result.pop_back();
        return result;
      }
      free(line);
    }
    // Any failure ends the external demangler for the rest of the run. Closing its input first
    // lets the blocking waitpid return once it exits.
    kgWarning("The demangler stopped answering.  Using internal demangler.");
    fclose(gDemanglerIn);
    fclose(gDemanglerOut);
    gDemanglerIn = gDemanglerOut = nullptr;
    waitpid(gDemanglerPid, nullptr, 0);
    gDemanglerPid = -1;
  }
  int status = 0;
  // Status 0 is success. Any other status, including for a name that is not mangled, returns the
  // name unchanged; free accepts the null result.
  char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  if (status == 0 && d) {
    std::string result = d;
    free(d);
    return result;
  }
  free(d);
  return name;
}
