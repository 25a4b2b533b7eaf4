// Coverage straight from a build tree: gcov run on every .gcda file under it, in parallel,
// its JSON read as an input of its own.
#pragma once

#include <string>
#include <vector>

#include "import/coverage_import.h"

struct GcovRunOptions {
  std::string gcov = "gcov";  // the program, found on PATH when it has no "/"
  unsigned jobs = 0;          // gcov processes at once; 0: one per processor
};

// What a build tree holds: the data files of the objects that ran, and the notes files of
// those compiled but never run (no .gcda beside them), each list sorted.
struct BuildTreeFiles {
  std::vector<std::string> data;
  std::vector<std::string> neverRan;
  std::vector<std::string> unreadable;  // a message for each folder inside that could not be read
};

// Looks for them under `dir`; symbolic links to directories are not followed, folders that
// cannot be read are stepped over. False with a message when `dir` itself cannot be read.
bool findCoverageFiles(const std::string& dir, BuildTreeFiles& files, std::string& error);

// Runs gcov on the files (.gcda, or .gcno for objects that never ran: their lines count
// zero) and adds what it reports to `data`. What gcov says about a file it cannot read goes
// to `warnings`, one line each, and the file to `leftOut`; a file on which gcov fails or
// dies is run again alone, so that only it is left out. False with the error when gcov
// cannot be run at all.
bool importGcdaFiles(const std::vector<std::string>& files, const GcovRunOptions& options, ImportedData& data,
                     std::vector<std::string>& warnings, std::vector<std::string>& leftOut, std::string& error);

// gcov's lines of one kind ("gcov: FILE:WHAT", the same WHAT for several files) made into one
// line that counts the files and names the first few; lines of a kind said once stay as they are.
void gatherGcovWarnings(std::vector<std::string>& warnings);
