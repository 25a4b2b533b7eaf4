// Checked allocation: malloc, realloc and strdup that stop the process rather than fail.
#include "engine/support/checked_alloc.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/support/diagnostic.h"

namespace {

// Only for ENOMEM, under a finite soft data limit that is below the hard limit, does it estimate
// the room left. The sixth /proc/self/statm field, taken as 4096-byte pages, is the data in use.
// Example: a limit of 1,000,000 with 200 data pages leaves 180,800 bytes, so a 200,000-byte
// request gets the message naming that figure; otherwise the general message is used.
[[noreturn]] void allocationFailed(int err, size_t request, const char* call) {
  if (err == ENOMEM) {
    struct rlimit rl;
    if (getrlimit(RLIMIT_DATA, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY &&
        rl.rlim_cur != rl.rlim_max) {
      // The space left below the soft limit is unknown without sbrk accounting; the
      // heap end relative to the data start is the closest measure malloc offers.
      unsigned long used = 0;
      if (FILE* f = fopen("/proc/self/statm", "re")) {
        unsigned long size = 0, res = 0, shared = 0, text = 0, lib = 0, data = 0;
        if (fscanf(f, "%lu %lu %lu %lu %lu %lu", &size, &res, &shared, &text, &lib, &data) == 6)
          used = data * 4096UL;
        fclose(f);
      }
      unsigned long left = rl.rlim_cur > used ? rl.rlim_cur - used : 0;
      if (left <= request) {
        // Clearing errno keeps kgFatal from adding a system error line, because that line is
        // printed only for a positive code.
        errno = 0;
        kgFatal(
            "Memory allocation failed during a request for %lu bytes.\n"
            "This is usually caused by exhausting the available swap space.\n"
            "This failure can also be caused by exceeding the data segment size limit.\n"
            "Space left in the data segment is %lu bytes.\n%s\n",
            static_cast<unsigned long>(request), left, call);
      }
    }
    errno = 0;
    kgFatal(
        "Memory allocation failed during a request for %lu bytes.\n"
        "This is usually caused by exhausting the available swap space.\n"
        "This failure can also be caused by exceeding the data segment size limit.\n%s\n",
        static_cast<unsigned long>(request), call);
  }
  errno = 0;
  kgFatal("Memory allocation failed with unknown error code %d during a request for %lu bytes.\n%s\n",
          err, static_cast<unsigned long>(request), call);
}

}  // namespace

void* kgMalloc(size_t size) {
  // A zero size becomes one so that a null result can only mean failure. errno is cleared first so
  // that a stale code is never reported, and ENOMEM is assumed when the call leaves none.
  if (size == 0) size = 1;
  errno = 0;
  void* p = malloc(size);
  if (!p) allocationFailed(errno ? errno : ENOMEM, size, "Call to malloc failed.");
  return p;
}

void* kgRealloc(void* old, size_t size) {
  if (size == 0) size = 1;
  errno = 0;
  void* p = realloc(old, size);
  if (!p) allocationFailed(errno ? errno : ENOMEM, size, "Call to realloc failed.");
  return p;
}

char* kgStrdup(const char* s) {
  // kgInternalError may return when internal errors are ignored or allowed to continue; the caller
  // then gets null.
  if (!s) {
    errno = 0;
    kgInternalError("NULL passed to strdup.");
    return nullptr;
  }
  errno = 0;
  char* p = strdup(s);
  if (!p) allocationFailed(errno ? errno : ENOMEM, strlen(s) + 1, "Call to strdup failed.");
  return p;
}

void kgFree(void* p) { free(p); }
