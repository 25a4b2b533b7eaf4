// Running a program without a shell and collecting everything it prints.
#pragma once

#include <string>
#include <vector>

#include "engine/support/errors.h"

struct CommandOutput {
  int status = -1;  // exit status, or 128 + the signal that ended it
  std::string out;  // standard output, whole
  std::string err;  // standard error, whole
};

// Runs argv[0] (looked up along PATH when it holds no '/') with the arguments, standard input
// from /dev/null, both output streams read together so that neither can fill up and stall the
// child, and no descriptor of this process but the two pipes reaching it. 1 once the program
// has run, whatever its status; 31 (noSubshell) when it could not be started, with the
// program's name and the system error as the detail.
ErrorCode runCommand(const std::vector<std::string>& argv, CommandOutput& output);
