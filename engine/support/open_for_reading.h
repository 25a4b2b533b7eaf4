// Opening a file a user named, for reading: never waiting on a FIFO or device, never
// handing a descriptor on to the programs this one starts.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

#include "engine/support/errors.h"

// What a file that is not a regular one is, for messages: "a FIFO (named pipe)",
// "a directory", "a character device", ...
const char* nonRegularKind(mode_t mode);

// Opens the path read-only and close-on-exec without blocking, and keeps it only when it is
// a regular file; the descriptor then blocks again as usual. -1 on failure, with `error`
// (may be null) set: openError with the system's reason, or, for anything not a regular
// file, readFileFail whose text says "PATH is a FIFO (named pipe), not a regular file.".
// errno tells the system's reason after a failed open.
int openRegularFile(const std::string& path, ErrorCode* error = nullptr);
// The same as a stream; nullptr on failure.
FILE* fopenRegularFile(const std::string& path, ErrorCode* error = nullptr);
