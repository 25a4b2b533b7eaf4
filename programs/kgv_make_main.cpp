// kgv-make: writes a .kgv data file from a text description (see engine/coverage/kgv_maker.h).
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "engine/coverage/kgv_maker.h"
#include "engine/support/open_for_reading.h"

int main(int argc, char** argv) {
  // A file-size limit makes the write fail with a message, leaving no partial copy.
  signal(SIGXFSZ, SIG_IGN);
  if (argc != 3 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
    std::fprintf(stderr,
                 "Usage: kgv-make DESCRIPTION OUTPUT.kgv\n"
                 "Writes a coverage data file from a text description (\"-\" reads standard "
                 "input).\nThe format is described in docs/kgv-make.md.\n");
    return 2;
  }
  std::stringstream text;
  if (std::strcmp(argv[1], "-") == 0) {
    text << std::cin.rdbuf();
  } else {
    // Only a regular file: a FIFO named by mistake would wait for a writer for ever.
    ErrorCode why;
    FILE* in = fopenRegularFile(argv[1], &why);
    if (!in) {
      std::fprintf(stderr, "kgv-make: cannot read %s\n%s\n", argv[1], errorMessage(why).c_str());
      return 1;
    }
    char buf[1 << 16];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) text.write(buf, static_cast<std::streamsize>(n));
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) {
      std::fprintf(stderr, "kgv-make: cannot read %s\n", argv[1]);
      return 1;
    }
  }
  std::string error;
  if (!makeKgvFile(text.str(), argv[2], error)) {
    std::fprintf(stderr, "kgv-make: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  return 0;
}
