// Preloaded into a process whose clock must run a minute ahead: a lock then looks to it as
// old as after a minute's wait, past the viewer's break age of 45 seconds.
#include <ctime>

extern "C" time_t time(time_t* t) noexcept {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const time_t ahead = now.tv_sec + 60;
  if (t) *t = ahead;
  return ahead;
}
