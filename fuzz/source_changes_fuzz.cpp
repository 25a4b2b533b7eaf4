// Fuzzes the unified-diff reader: any text is read without a crash; what it accepts is a set
// of absolute, normalised paths with ascending line numbers in range, and what it refuses
// names the patch's line and leaves nothing behind.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sources/source_changes.h"

namespace {

// Prints the failed check and the path, then aborts so that the fuzzer keeps the input.
void fail(const char* what, const std::string& path) {
  fprintf(stderr, "source changes check failed: %s: %s\n", what, path.c_str());
  abort();
}

// Checks each file of an accepted result. Its path must lie under `prefix` and be normalised, and
// its lines must be non-empty, in range and strictly ascending. Lookups must find the same entry,
// and the files' line counts must add up to lineCount.
void check(const SourceChanges& changes, const char* prefix) {
  std::size_t lines = 0;
  for (const auto& [path, file] : changes.files()) {
    // A name of ".." steps may come out as the prefix's folder itself.
    const std::string_view folder(prefix);
    // Either the path begins with the prefix, or the path plus "/" equals the prefix: "/mapped"
    // passes for the prefix "/mapped/".
    if (path.compare(0, folder.size(), folder) != 0 && path + "/" != folder) fail("not under the base", path);
    // No doubled slash, "." or ".." segment and no trailing slash is allowed, except for the root
    // "/" itself.
    if (path.find("//") != std::string::npos || path.find("/./") != std::string::npos ||
        path.find("/../") != std::string::npos || (path.size() > 1 && path.back() == '/'))
      fail("path not normalised", path);
    if (file.lines.empty()) fail("a file without lines", path);
    for (std::size_t i = 0; i < file.lines.size(); ++i) {
      if (file.lines[i] == 0 || file.lines[i] > kLargestChangedLine) fail("line out of range", path);
      // The check is strict, so a line number listed twice fails as well.
      if (i > 0 && file.lines[i] <= file.lines[i - 1]) fail("lines not ascending", path);
    }
    // find must return the very entry being iterated, compared by address, and the file's first
    // line must count as changed.
    if (changes.find(path) != &file || !changes.changed(path, file.lines.front())) fail("lookup", path);
    lines += file.lines.size();
  }
  if (lines != changes.lineCount()) fail("line count", "");
}

}  // namespace

// The seeds cover a plain git diff, quoted names with escapes plus a mode change and a binary
// file, diff -ruN with spaces and timestamps and a no-newline note, and a rename, a deletion, a
// creation through a ".." path and a trailing signature.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* dir = getenv("KG_FUZZ_CORPUS");
  if (!dir || !*dir) return 0;
  const std::vector<std::string> seeds = {
      "diff --git a/x.c b/x.c\nindex 1..2 100644\n--- a/x.c\n+++ b/x.c\n@@ -1,3 +1,4 @@\n a\n-b\n+B\n+C\n c\n",
      "diff --git \"a/caf\\303\\251.c\" \"b/caf\\303\\251.c\"\nold mode 100644\nnew mode 100755\n"
      "--- \"a/caf\\303\\251.c\"\n+++ \"b/caf\\303\\251.c\"\n@@ -2 +2,0 @@\n-b\n"
      "diff --git a/l.bin b/l.bin\nBinary files a/l.bin and b/l.bin differ\n",
      "diff -ruN old/u f.c new/u f.c\n--- old/u f.c\t2026-12-07 20:00:00.000000000 +0000\n"
      "+++ new/u f.c\t2026-12-07 20:01:00.000000000 +0000\n@@ -1,2 +1,3 @@\n x\n-y\n\\ No newline at end of file\n+y\n+z\n",
      "diff --git a/old.c b/new.c\nsimilarity index 90%\nrename from old.c\nrename to new.c\n--- a/old.c\n+++ b/new.c\n"
      "@@ -5 +5 @@ int f(void)\n-x\n+y\n--- a/gone.c\n+++ /dev/null\n@@ -1,2 +0,0 @@\n-a\n-b\n"
      "--- /dev/null\n+++ b/sub/../n.c\n@@ -0,0 +1,2 @@\n+a\n+b\n-- \n2.39.5\n",
  };
  for (size_t i = 0; i < seeds.size(); ++i)
    std::ofstream(std::string(dir) + "/diff_seed_" + std::to_string(i), std::ios::binary) << seeds[i];
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  SourceChanges changes;
  // An empty mapper is passed. The accepted paths are checked against "/", so they only need to be
  // absolute.
  ErrorCode rc = parseUnifiedDiff(text, "/base/dir", {}, changes);
  if (rc == allOK) {
    check(changes, "/");
  } else {
    // A refusal must be errorOccured with a detail that starts with "Line ", and it must leave no
    // files behind.
    if (rc != errorOccured || rc.detail().compare(0, 5, "Line ") != 0) fail("refusal without its line", rc.detail());
    if (changes.fileCount() != 0) fail("a refused patch left changes", "");
  }
  // A mapper sees every path and its answer is taken, normalised; an empty one drops the file.
  std::size_t seen = 0;
  // The mapper drops every path whose length is a multiple of 3 by returning an empty string:
  // "a.c" is dropped. It prefixes all other paths with "/mapped/", and `seen` counts its calls.
  const PathMapper map = [&](const std::string& path) -> std::string {
    ++seen;
    return path.size() % 3 == 0 ? std::string() : "/mapped/" + path;
  };
  SourceChanges mapped;
  const ErrorCode mappedRc = parseUnifiedDiff(text, "/base/dir", map, mapped);
  // Mapping must not change whether the patch is accepted or refused.
  if (mappedRc != rc) fail("the mapper changed the outcome", rc.detail());
  if (rc == allOK) {
    check(mapped, "/mapped/");
    // Dropping files can only shrink the set. Each kept file took at least one mapper call, so
    // `seen` is at least the mapped count.
    if (mapped.fileCount() > changes.fileCount() || seen < mapped.fileCount()) fail("mapped files", "");
  }
  return 0;
}
