// The lines a change added or edited, asked of a real git repository and read from the
// patches git and diff write of the same change.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/sources/source_changes.h"
#include "tests/common/test_support.h"

namespace {

using kgtest::TempDir;
using kgtest::writeFile;

// Git as a user runs it in the repository, with an identity of its own so that no global
// configuration is needed.
kgtest::ProcessResult git(const std::string& repo, std::vector<std::string> args) {
  std::vector<std::string> argv = {"/usr/bin/env", "git", "-C", repo, "-c", "user.name=Test",
                                   "-c", "user.email=test@example.org", "-c", "commit.gpgsign=false",
                                   "-c", "init.defaultBranch=main"};
  argv.insert(argv.end(), args.begin(), args.end());
  kgtest::ProcessResult r = kgtest::runProcess(argv);
  EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
  return r;
}

// A source file as the test edits it: every line knows whether the edit made it.
struct EditedFile {
  std::vector<std::pair<std::string, bool>> lines;
  bool finalNewline = true;

  static EditedFile original(const std::string& stem, int count, bool finalNewline = true) {
    EditedFile f;
    for (int i = 1; i <= count; ++i)
      f.lines.push_back({"int " + stem + "_" + std::to_string(i) + "(void) { return " + std::to_string(i) + "; }", false});
    f.finalNewline = finalNewline;
    return f;
  }
  void insert(std::size_t after, int count, const std::string& tag) {
    for (int i = 0; i < count; ++i)
      lines.insert(lines.begin() + static_cast<long>(after) + i, {"/* " + tag + " " + std::to_string(i) + " */", true});
  }
  void edit(std::size_t line, const std::string& text) { lines[line - 1] = {text, true}; }
  void erase(std::size_t line, int count) {
    lines.erase(lines.begin() + static_cast<long>(line) - 1, lines.begin() + static_cast<long>(line) - 1 + count);
  }
  // Appending to a last line without its newline changes that line too, in every diff.
  void append(int count, const std::string& tag) {
    if (!finalNewline) lines.back().second = true;
    finalNewline = true;
    insert(lines.size(), count, tag);
  }
  void markAllChanged() { for (auto& l : lines) l.second = true; }
  std::string text() const {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      out += lines[i].first;
      if (i + 1 < lines.size() || finalNewline) out += '\n';
    }
    return out;
  }
  std::vector<std::uint32_t> changed() const {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].second) out.push_back(static_cast<std::uint32_t>(i + 1));
    return out;
  }
};

struct Expected {
  std::vector<std::uint32_t> lines;
  bool whole = false;
};

void expectChanges(const SourceChanges& got, const std::map<std::string, Expected>& want, const std::string& how) {
  SCOPED_TRACE(how);
  std::size_t lines = 0;
  for (const auto& [path, e] : want) {
    lines += e.lines.size();
    const SourceChanges::File* file = got.find(path);
    if (!file) {
      ADD_FAILURE() << "no changes found for " << path;
      continue;
    }
    EXPECT_EQ(file->lines, e.lines) << path;
    EXPECT_EQ(file->addedWhole, e.whole) << path;
  }
  for (const auto& [path, file] : got.files()) EXPECT_TRUE(want.count(path)) << "unexpected changes in " << path;
  EXPECT_EQ(got.fileCount(), want.size());
  EXPECT_EQ(got.lineCount(), lines);
}

// A small C program is committed, then its working tree is changed the ways a developer does
// between commits. Git's answer, git's patch and diff's patch of two copies all give the lines
// the test changed, under the names the data uses.
TEST(SourceChanges, GitAndPatchesGiveTheLinesTheWorkingTreeChanged) {
  TempDir scratch;
  const std::string old = scratch.file("old");
  const std::string repo = scratch.file("work tree");
  for (const std::string& d : {old, repo, old + "/lib", repo + "/lib"}) ASSERT_EQ(mkdir(d.c_str(), 0755), 0);

  std::map<std::string, EditedFile> files = {
      {"main.c", EditedFile::original("main", 20)},
      {"util funcs.c", EditedFile::original("util", 15, false)},
      {"caf\xc3\xa9.c", EditedFile::original("cafe", 10)},
      {"lib/calc.c", EditedFile::original("calc", 30)},
      {"old_name.c", EditedFile::original("renamed", 12)},
      {"gone.c", EditedFile::original("gone", 5)},
      {"top.c", EditedFile::original("top", 8)},
  };
  const std::string binary("\x89PNG\r\n\x1a\n\0\0\0", 11);
  for (const auto& [name, f] : files) {
    writeFile(old + "/" + name, f.text());
    writeFile(repo + "/" + name, f.text());
  }
  for (const std::string& top : {old, repo}) {
    writeFile(top + "/logo.bin", binary);
    writeFile(top + "/.gitignore", "*.log\n");
  }
  git(repo, {"init", "-q"});
  git(repo, {"add", "-A"});
  git(repo, {"commit", "-q", "-m", "first"});

  EditedFile& main = files["main.c"];
  main.edit(10, "int main_10(void) { return -10; }");
  main.erase(15, 2);
  main.insert(4, 3, "inserted");
  EditedFile& util = files["util funcs.c"];
  util.edit(1, "static int util_1(void) { return 1; }");
  util.erase(7, 1);
  util.append(2, "appended");
  files["caf\xc3\xa9.c"].edit(3, "int cafe_3(void) { return 33; }");
  files["top.c"].insert(0, 2, "license");
  EditedFile& calc = files["lib/calc.c"];
  calc.erase(1, 1);
  calc.edit(29, "int calc_30(void) { return 300; }");
  EditedFile renamed = files["old_name.c"];
  renamed.edit(5, "int renamed_5(void) { return 55; }");
  renamed.append(2, "more");
  files.erase("old_name.c");
  files.erase("gone.c");
  EditedFile added = EditedFile::original("added", 6);
  added.markAllChanged();
  EditedFile untracked = EditedFile::original("untracked", 4);
  untracked.markAllChanged();
  for (const auto& [name, f] : files) writeFile(repo + "/" + name, f.text());
  ASSERT_EQ(chmod((repo + "/caf\xc3\xa9.c").c_str(), 0755), 0);
  writeFile(repo + "/logo.bin", binary + "more");
  git(repo, {"mv", "old_name.c", "new_name.c"});
  writeFile(repo + "/new_name.c", renamed.text());
  git(repo, {"rm", "-q", "gone.c"});
  writeFile(repo + "/added.c", added.text());
  git(repo, {"add", "added.c"});
  writeFile(repo + "/untracked.c", untracked.text());
  writeFile(repo + "/build.log", "ignored\n");
  files["new_name.c"] = renamed;
  files["added.c"] = added;
  files["untracked.c"] = untracked;

  std::map<std::string, Expected> want;
  for (const auto& [name, f] : files) want[repo + "/" + name] = {f.changed(), name == "added.c" || name == "untracked.c"};

  // Git, asked from the data's sources; a folder that is gone does not matter.
  SourceChanges changes;
  const std::vector<std::string> sources = {repo + "/main.c", repo + "/lib/calc.c", repo + "/./lib/../main.c",
                                            scratch.file("gone/x.c")};
  ErrorCode rc = gitChanges("HEAD", sources, {}, changes);
  ASSERT_EQ(rc, allOK) << errorMessage(rc);
  expectChanges(changes, want, "git");
  EXPECT_TRUE(changes.changed(repo + "/main.c", 5));
  EXPECT_FALSE(changes.changed(repo + "/main.c", 4));

  // The paths brought to the names of the data, which was built elsewhere.
  const PathMapper toBuild = [&](const std::string& path) {
    return path.compare(0, repo.size(), repo) == 0 ? "/build/src" + path.substr(repo.size()) : path;
  };
  std::map<std::string, Expected> mapped;
  for (const auto& [path, e] : want) mapped["/build/src" + path.substr(repo.size())] = e;
  rc = gitChanges("HEAD", sources, toBuild, changes);
  ASSERT_EQ(rc, allOK) << errorMessage(rc);
  expectChanges(changes, mapped, "git, mapped");

  // Git's patches (context lines, quoted names, mode and binary notices) have all but what git
  // does not track yet.
  std::map<std::string, Expected> tracked = want;
  tracked.erase(repo + "/untracked.c");
  for (const std::vector<std::string>& form :
       {std::vector<std::string>{"diff", "HEAD"}, {"diff", "--no-prefix", "HEAD"}, {"diff", "-U0", "-M", "HEAD"}}) {
    const std::string patch = git(repo, form).out;
    rc = parseUnifiedDiff(patch, repo, {}, changes);
    ASSERT_EQ(rc, allOK) << errorMessage(rc) << "\n" << patch;
    expectChanges(changes, tracked, "git " + form[1]);
  }
  // Relative to where the patch is read, and mapped the same way.
  rc = parseUnifiedDiff(git(repo, {"diff", "HEAD"}).out, "", toBuild, changes);
  ASSERT_EQ(rc, allOK) << errorMessage(rc);
  EXPECT_EQ(changes.fileCount(), tracked.size());

  // diff -ruN of the two copies knows no renames: the new name is a whole new file there.
  const kgtest::ProcessResult diff = kgtest::runProcess(
      {"/usr/bin/env", "diff", "-ruN", "-x", ".git", "-x", "*.log", "old", "work tree"}, {}, {}, scratch.path());
  ASSERT_EQ(diff.status, 1) << diff.err;
  std::map<std::string, Expected> copies = want;
  EditedFile whole = renamed;
  whole.markAllChanged();
  copies[repo + "/new_name.c"] = {whole.changed(), true};
  rc = parseUnifiedDiff(diff.out, repo, {}, changes);
  ASSERT_EQ(rc, allOK) << errorMessage(rc) << "\n" << diff.out;
  expectChanges(changes, copies, "diff -ruN");
}

// What the viewer tells once and the report program fails with: the revision git does not
// know, sources outside any repository, git missing.
TEST(SourceChanges, GitsRefusalsComeBackWithItsWords) {
  TempDir scratch;
  const std::string repo = scratch.file("repo");
  ASSERT_EQ(mkdir(repo.c_str(), 0755), 0);
  writeFile(repo + "/a.c", "int a;\n");
  git(repo, {"init", "-q"});
  git(repo, {"add", "a.c"});
  git(repo, {"commit", "-q", "-m", "first"});

  SourceChanges changes;
  ErrorCode rc = gitChanges("no-such-branch", {repo + "/a.c"}, {}, changes);
  EXPECT_EQ(rc, cmdErrStatus);
  EXPECT_NE(rc.detail().find("git diff no-such-branch in " + repo + " failed: fatal:"), std::string::npos) << rc.detail();
  EXPECT_NE(rc.detail().find("no-such-branch"), rc.detail().rfind("no-such-branch")) << "git's own line names it";

  rc = gitChanges("--output=" + scratch.file("written"), {repo + "/a.c"}, {}, changes);
  EXPECT_EQ(rc, argError);
  EXPECT_FALSE(kgtest::fileExists(scratch.file("written")));

  const std::string outside = scratch.file("outside");
  ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
  writeFile(outside + "/b.c", "int b;\n");
  rc = gitChanges("HEAD", {outside + "/b.c"}, {}, changes);
  EXPECT_EQ(rc, cmdErrStatus);
  EXPECT_NE(rc.detail().find("None of the source files lies in a git repository: fatal: not a git repository"),
            std::string::npos)
      << rc.detail();
  rc = gitChanges("HEAD", {scratch.file("nowhere/c.c")}, {}, changes);
  EXPECT_EQ(rc, cmdErrStatus);
  EXPECT_NE(rc.detail().find("exists"), std::string::npos) << rc.detail();

  // One source in a repository is enough; the others simply have no changes. A repository
  // inside another one is asked on its own.
  const std::string vendor = repo + "/vendor";
  ASSERT_EQ(mkdir(vendor.c_str(), 0755), 0);
  writeFile(vendor + "/v.c", "int v;\n");
  git(vendor, {"init", "-q"});
  git(vendor, {"add", "v.c"});
  git(vendor, {"commit", "-q", "-m", "first"});
  writeFile(vendor + "/v.c", "int w;\n");
  writeFile(repo + "/a.c", "int a;\nint b;\n");
  rc = gitChanges("HEAD", {outside + "/b.c", repo + "/a.c", vendor + "/v.c"}, {}, changes);
  ASSERT_EQ(rc, allOK) << errorMessage(rc);
  ASSERT_NE(changes.find(repo + "/a.c"), nullptr);
  EXPECT_EQ(changes.find(repo + "/a.c")->lines, std::vector<std::uint32_t>{2});
  ASSERT_NE(changes.find(vendor + "/v.c"), nullptr);
  EXPECT_EQ(changes.find(vendor + "/v.c")->lines, std::vector<std::uint32_t>{1});
  EXPECT_EQ(changes.fileCount(), 2u);

  // Data that reaches the sources through a link keeps its names.
  const std::string link = scratch.file("link");
  ASSERT_EQ(symlink(repo.c_str(), link.c_str()), 0);
  rc = gitChanges("HEAD", {link + "/a.c"}, {}, changes);
  ASSERT_EQ(rc, allOK) << errorMessage(rc);
  ASSERT_NE(changes.find(link + "/a.c"), nullptr);
  EXPECT_EQ(changes.fileCount(), 1u);

  const std::string path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", scratch.file("empty").c_str(), 1);
  rc = gitChanges("HEAD", {repo + "/a.c"}, {}, changes);
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(rc, noSubshell);
  EXPECT_NE(rc.detail().find("git could not be started"), std::string::npos) << rc.detail();
  EXPECT_NE(rc.detail().find("System error code: 2"), std::string::npos) << rc.detail();
  EXPECT_EQ(changes.fileCount(), 0u);
}

// Hand-written and broken patches: each fault is told with the line of the patch where it
// shows, and nothing of the patch is kept.
TEST(SourceChanges, BrokenPatchesAreToldByTheirLine) {
  SourceChanges changes;
  ASSERT_EQ(parseUnifiedDiff("", "/src", {}, changes), allOK);
  EXPECT_EQ(changes.fileCount(), 0u);

  // Paths are normalised and joined; a mail's trailer after the last hunk is no fault.
  const std::string mail =
      "From: someone\nSubject: [PATCH] fix\n---\n x.c | 2 +-\n\n"
      "diff --git a/x.c b/x.c\nindex 1..2 100644\n--- a/./x.c\n+++ b/./sub//../x.c\n@@ -2 +2 @@ int f()\n-a\n+b\n"
      "-- \n2.39.5\n\n"
      "--- \"a/q\\\"\\t\\\\.c\"\n+++ \"b/q\\\"\\t\\\\.c\"\n@@ -0,0 +1,2 @@\n+x\n+y\n\\ No newline at end of file\n";
  ASSERT_EQ(parseUnifiedDiff(mail, "/src/", {}, changes), allOK);
  ASSERT_NE(changes.find("/src/x.c"), nullptr);
  EXPECT_EQ(changes.find("/src/x.c")->lines, std::vector<std::uint32_t>{2});
  ASSERT_NE(changes.find("/src/q\"\t\\.c"), nullptr);
  EXPECT_TRUE(changes.find("/src/q\"\t\\.c")->addedWhole);
  EXPECT_EQ(changes.lineCount(), 3u);

  const std::string head = "--- a/x.c\n+++ b/x.c\n";
  const struct {
    std::string patch;
    std::string says;
  } broken[] = {
      {head + "@@ -1,2 +1,3 @@\n a\n+b\n", "Line 6 of the patch: the patch ends inside the hunk of line 3 (1 old and 1 new"},
      {head + "@@ -1 +1,5 @@\n+a\n@@ -3 +7 @@\n+b\n", "Line 5 of the patch: the hunk ends before its header's count"},
      {head + "@@ -1 +1 @@\n-a\n+b\n+c\n", "Line 6 of the patch: the hunk above has more lines"},
      {head + "@@ -1,2 +1 @@\n-a\n-b\n-c\n", "Line 6 of the patch: the hunk has more old lines"},
      {head + "@@ -1 +1 @@\n a\n b\n", "Line 5 of the patch: the hunk above has more lines"},
      {head + "@@ -1 +4294967297,1 @@\n+a\n", "Line 3 of the patch: the hunk header's new range is not"},
      {head + "@@ -99999999999999999999999 +1 @@\n+a\n", "Line 3 of the patch: the hunk header's old range is not"},
      {head + "@@ -1 +2147483647,3 @@\n", "Line 3 of the patch: the hunk reaches past line 2^31"},
      {head + "@@ -1 +0,2 @@\n", "Line 3 of the patch: the hunk header counts from line 0"},
      {head + "@@ -1 +1\n", "Line 3 of the patch: the hunk header does not end"},
      {head + "@@ +1 @@\n", "Line 3 of the patch: the hunk header has no old range"},
      {"@@ -1 +1 @@\n-a\n+b\n", "Line 1 of the patch: a hunk comes before the names of its file"},
      {"--- a/x.c\n+++ \"b/x\\q.c\"\n", "Line 2 of the patch: a quoted file name holds the unknown escape \\q"},
      {"--- a/x.c\n+++ \"b/x\\30.c\"\n", "Line 2 of the patch: a quoted file name holds an octal escape of fewer"},
      {"--- a/x.c\n+++ \"b/x\\000.c\"\n", "Line 2 of the patch: a quoted file name holds a NUL byte"},
      {"--- a/x.c\n+++ \"b/x.c\n", "Line 2 of the patch: a quoted file name has no closing quote"},
      {"--- \"a/x\\\n+++ b/x.c\n", "Line 1 of the patch: a quoted file name ends inside an escape"},
      {"--- a/x.c\n+++ \n", "Line 2 of the patch: a file name is missing"},
  };
  for (const auto& b : broken) {
    changes.add("/left/over.c", {1}, false);
    ErrorCode rc = parseUnifiedDiff(b.patch, "/src", {}, changes);
    EXPECT_EQ(rc, errorOccured) << b.patch;
    EXPECT_EQ(rc.detail().compare(0, b.says.size(), b.says), 0) << rc.detail() << "\nfor\n" << b.patch;
    EXPECT_EQ(changes.fileCount(), 0u) << b.patch;
  }
}

}  // namespace
