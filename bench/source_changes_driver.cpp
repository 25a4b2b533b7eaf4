// Asks git for the changed lines of the working tree against a revision, as the report program
// and the viewer will: the data's source paths come one a line in a file. Prints the
// files and lines found. Usage: source_changes_driver REVISION SOURCES
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/sources/source_changes.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "Usage: %s REVISION SOURCES\n", argv[0]);
    return 2;
  }
  std::vector<std::string> sources;
  std::ifstream list(argv[2]);
  for (std::string line; std::getline(list, line);)
    if (!line.empty()) sources.push_back(line);
  SourceChanges changes;
  const ErrorCode rc = gitChanges(argv[1], sources, {}, changes);
  if (rc != allOK) {
    std::fprintf(stderr, "%s\n", errorMessage(rc).c_str());
    return 1;
  }
  std::printf("%zu files, %zu lines\n", changes.fileCount(), changes.lineCount());
  return 0;
}
