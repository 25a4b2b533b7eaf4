// Self-timing for tests: lines appended to the file KG_TIMINGS names.
#include "engine/support/self_timing.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

bool kgTimingsWanted() {
  // Set but empty counts as not wanted, the same test kgRecordTiming makes before writing.
  const char* p = getenv("KG_TIMINGS");
  return p != nullptr && *p != '\0';
}

double kgNowMs() {
  timespec t{};
  // The monotonic clock ignores wall-clock changes, so only the difference between two calls means
  // anything.
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

double kgMsSinceProcessStart() {
  std::ifstream in("/proc/self/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name may hold blanks: fields are counted after its closing parenthesis.
  const std::size_t close = all.rfind(')');
  // -1 when /proc/self/stat could not be read or holds no parenthesis.
  if (close == std::string::npos) return -1;
  // Skipping ")" and the blank after it puts field 3 (the state) first. The loop counts from 3 so
  // that i == 22 is starttime, in clock ticks since boot.
  std::istringstream fields(all.substr(close + 2));
  std::string f;
  unsigned long long start = 0;
  for (int i = 3; i <= 22 && fields >> f; ++i) {
    if (i == 22) start = std::strtoull(f.c_str(), nullptr, 10);
  }
  timespec now{};
  // The boot-time clock counts from boot, including suspend, the same origin as starttime.
  // Example: start 250 ticks at 100 ticks per second is 2.5 s; with now at 10.0 s the result is
  // 7500 ms.
  clock_gettime(CLOCK_BOOTTIME, &now);
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  return (static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 - start / ticks) * 1000.0;
}

void kgRecordTiming(const std::string& name, double ms) {
  const char* path = getenv("KG_TIMINGS");
  if (path == nullptr || *path == '\0') return;
  // Each call opens, appends one line and closes, with close-on-exec. If the file cannot be
  // opened, the timing is dropped without a message.
  if (FILE* f = fopen(path, "ae")) {
    fprintf(f, "%s %.2f\n", name.c_str(), ms);
    fclose(f);
  }
}
