// The console's message sink.
#include "engine/support/message_sink.h"

#include <cstdio>

void ConsoleMessages::warning(const std::string& text) {
  // Flushing standard output first keeps earlier output ahead of this warning.
  fflush(stdout);
  fputs(text.c_str(), stderr);
  fflush(stderr);
}

void ConsoleMessages::notice(const std::string& text) {
  FILE* to = noticesToStderr_ ? stderr : stdout;
  // Flushes whichever stream is not the target, so earlier output there appears first.
  fflush(to == stdout ? stderr : stdout);
  fputs(text.c_str(), to);
  fflush(to);
}
