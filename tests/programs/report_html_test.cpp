// kestrel-report --format html as a user opens it: a program built with gcc --coverage from
// sources in nested directories, its marks extracted, the report read in headless Chromium
// and checked against the sources and gcov's own counts (html_report_check.py), every page
// checked by tidy; the folder replaced only when it holds a report of ours and only when the
// new one is whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "tests/import/built_tree.h"

using Argv = std::vector<std::string>;

namespace {

// Markup characters in code and a string that would end a script; a line marked dead code,
// one marked tested, a condition partly taken; the second file's name has a space and an
// ampersand, and its comment a byte that is no UTF-8; a third, in C++, has a function whose
// name holds quotes. The first file is in EUC-JP, shown in
// UTF-8 as the source window shows it.
const char kMain[] =
    "/* \xC6\xFC\xCB\xDC\xB8\xEC\xA4\xCE\xA5\xB3\xA5\xE1\xA5\xF3\xA5\xC8 */\n"
    "#include <stdio.h>\n"
    "#include <string.h>\n"
    "int helper(int n);\n"
    "static const char* tag(int n) {\n"
    "  if (n < 0 && n > -5) return \"<neg> & \\\"</script>\\\"\";\n"
    "  return \"ok\";\n"
    "}\n"
    "static void never(void) {\n"
    "  puts(\"never\"); /* kestrel: deadcode */\n"
    "}\n"
    "static int rare(int n) {\n"
    "  return n * 2; /* kestrel: tested */\n"
    "}\n"
    "int main(int argc, char** argv) {\n"
    "  int total = 0;\n"
    "  for (int i = 1; i < argc; ++i) total += helper((int)strlen(argv[i]));\n"
    "  printf(\"%s\\n\", tag(total));\n"
    "  if (total > 1000) { never(); total = rare(total); }\n"
    "  return 0;\n"
    "}\n";
const char kHelper[] =
    "/* caf\xE9 */\n"
    "int helper(int n) {\n"
    "  return n > 2 ? n : 0;\n"
    "}\n";
const char kHelperName[] = "lib/a&b two.c";
// A C++ function whose name holds quotes, two levels further down.
const char kLiteral[] =
    "unsigned long long operator\"\" _km(unsigned long long n) {\n"
    "  return n * 1000;\n"
    "}\n"
    "int main() { return operator\"\" _km(0) == 0 ? 0 : 1; }\n";

// Two generated sources whose pages go on in parts, each under the bound of a page: one of
// some 21,000 lines and 600 functions, each part listing the functions that begin in it, and
// one of some 4,500 lines and a few functions, all listed on its first part with links into
// the others.
std::string functionsOf(const std::string& prefix, int count, int statements) {
  std::string text;
  for (int f = 0; f < count; ++f) {
    text += "int " + prefix + std::to_string(f) + "(int x) {\n";
    for (int k = 0; k < statements; ++k)
      text += "  x = x * 3 + " + std::to_string(k) + ";\n  /* a comment line of the kind a long file has */\n";
    text += "  return x;\n}\n";
  }
  return text;
}

std::string bigSource() {
  std::string text = "int g0(int x);\nint g3(int x);\n" + functionsOf("f", 600, 16);
  text += "int main(int argc, char** argv) {\n  (void)argv;\n  int x = argc;\n";
  for (int f = 0; f < 600; f += 7) text += "  x = f" + std::to_string(f) + "(x);\n";
  return text + "  x = g0(x) + g3(x);\n  (void)x;\n  return 0;\n}\n";
}

struct HtmlReport : testing::Test {
  kgtest::Built b;
  kgtest::ProcessResult report(const Argv& args, const std::string& prefix = "") {
    std::string cmd = prefix + " exec \"$0\" \"$@\"";
    Argv argv = {"/bin/sh", "-c", cmd, kgtest::binPath("kestrel-report")};
    argv.insert(argv.end(), args.begin(), args.end());
    return kgtest::runProcess(argv, {"HOME=" + b.dir.path(), "LANG=C", "LC_ALL"}, "", b.dir.path());
  }
  // The checker's faults, empty when the report reads as it should; skips when no browser
  // can be started here.
  std::string browse(const Argv& args) {
    Argv argv = {"/usr/bin/python3", std::string(KG_SOURCE_DIR) + "/tests/programs/html_report_check.py",
                 "--report", b.dir.file("out"), "--build", b.dir.path(), "--gcov", b.dir.file("main.json"),
                 "--gcov", b.dir.file("ab.json"), "--gcov", b.dir.file("lit.json"), "--encoding", "main.c:euc_jp"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = kgtest::runProcess(argv, {"HOME=" + b.dir.path()}, "", b.dir.path());
    if (r.status == 2) return "no browser: " + r.out + r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out + (r.status == 0 ? "" : r.err);
  }
  // tidy's errors and warnings over every page.
  std::string tidy() {
    std::string said;
    std::vector<std::string> pages = {b.dir.file("out/index.html")};
    for (const char* sub : {"out/files/", "out/dirs/"})
      for (const std::string& n : kgtest::filesIn(b.dir.file(sub))) pages.push_back(b.dir.file(sub + n));
    for (const std::string& page : pages) {
      auto r = kgtest::runProcess({"tidy", "-errors", "-q", page}, {}, "", b.dir.path());
      said += r.out + r.err;
    }
    return said;
  }
};

}  // namespace

TEST_F(HtmlReport, ABrowserShowsTheSourcesWithGcovsCountsAndTheMarksAndTheFolderIsReplacedOnlyWhenOurs) {
  ASSERT_EQ(mkdir(b.dir.file("lib").c_str(), 0777), 0);
  ASSERT_EQ(mkdir(b.dir.file("lib/deep").c_str(), 0777), 0);
  ASSERT_EQ(mkdir(b.dir.file("lib/deep/more").c_str(), 0777), 0);
  ASSERT_EQ(mkdir(b.dir.file("gen").c_str(), 0777), 0);
  kgtest::writeFile(b.dir.file("main.c"), kMain);
  kgtest::writeFile(b.dir.file(kHelperName), kHelper);
  kgtest::writeFile(b.dir.file("lib/deep/more/lit.cc"), kLiteral);
  kgtest::writeFile(b.dir.file("gen/big.c"), bigSource());
  kgtest::writeFile(b.dir.file("gen/long.c"), functionsOf("g", 5, 450));
  b.shell("g++ --coverage -O0 -c lib/deep/more/lit.cc -o lit.o && g++ --coverage -o lit lit.o && ./lit");
  b.shell("gcc --coverage -O0 -c gen/big.c -o big.o && gcc --coverage -O0 -c gen/long.c -o long.o && "
          "gcc --coverage -o big big.o long.o && ./big");
  b.shell("gcc --coverage -O0 -c main.c -o main.o && gcc --coverage -O0 -c 'lib/a&b two.c' -o ab.o && "
          "gcc --coverage -o prog main.o ab.o && ./prog abc x > /dev/null");
  b.import("prog.kgv", {b.gcovJson("main.gcda", "main.json"), b.gcovJson("ab.gcda", "ab.json"),
                        b.gcovJson("lit.gcda", "lit.json"), b.gcovJson("big.gcda", "big.json"),
                        b.gcovJson("long.gcda", "long.json")});
  auto extract = kgtest::runProcess({kgtest::binPath("kestrel"), "-extract", b.dir.file("prog.kgv")},
                                    {"HOME=" + b.dir.path(), "LANG=C", "LC_ALL"}, "", b.dir.path());
  ASSERT_EQ(extract.status, 0) << extract.err;

  // A change that edits the printf line.
  std::vector<std::string> text;
  std::istringstream in(kMain);
  for (std::string l; std::getline(in, l);) text.push_back(l);
  const auto printf = std::find_if(text.begin(), text.end(), [](auto& l) { return l.find("tag(total)") != l.npos; });
  ASSERT_NE(printf, text.end());
  const std::string at = std::to_string(printf - text.begin() + 1);
  kgtest::writeFile(b.dir.file("change.patch"),
                    "--- a/main.c\n+++ b/main.c\n@@ -" + at + " +" + at + " @@\n-  puts(\"x\");\n+" + *printf + "\n");

  auto made = report({"--format", "html:out", "--diff-file", "change.patch", "prog.kgv"});
  ASSERT_EQ(made.status, 0) << made.err;
  for (const std::string& n : kgtest::filesIn(b.dir.path())) EXPECT_EQ(n.find(".new-"), std::string::npos) << n;
  const std::string faults =
      browse({"--changed", "main.c:" + at, "--gcov", b.dir.file("big.json"), "--gcov", b.dir.file("long.json")});
  if (faults.starts_with("no browser: ")) GTEST_SKIP() << "Chromium cannot start here: " << faults;
  EXPECT_EQ(faults, "");
  EXPECT_EQ(tidy(), "");

  // Made again without the change and the helper's source (and without the long ones, read
  // once is enough): the old report is replaced, the helper's page has its counts without the
  // text.
  ASSERT_EQ(unlink(b.dir.file(kHelperName).c_str()), 0);
  made = report({"--format", "html", "-o", "out/", "--exclude", "/gen/", "prog.kgv"});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(browse({"--missing", "a&b two.c"}), "");
  EXPECT_EQ(tidy(), "");

  // A run that fails half-way (a file size limit makes a page too big to write) leaves the
  // report as it was and nothing beside it.
  const std::string index = kgtest::readFile(b.dir.file("out/index.html"));
  const std::vector<std::string> before = kgtest::filesIn(b.dir.path());
  auto failed = report({"--format", "html:out", "--adjusted", "prog.kgv"}, "trap '' XFSZ; ulimit -f 4;");
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("File too large"), std::string::npos) << failed.err;
  EXPECT_NE(failed.err.find("/files/"), std::string::npos) << failed.err;
  EXPECT_EQ(kgtest::readFile(b.dir.file("out/index.html")), index);
  EXPECT_EQ(kgtest::filesIn(b.dir.path()), before);

  // A folder of other files, or a file, is never replaced.
  ASSERT_EQ(mkdir(b.dir.file("notes").c_str(), 0777), 0);
  kgtest::writeFile(b.dir.file("notes/todo.txt"), "mine\n");
  for (const char* target : {"notes", "notes/todo.txt"}) {
    auto refused = report({"--format", std::string("html:") + target, "prog.kgv"});
    EXPECT_EQ(refused.status, 1) << target;
    EXPECT_NE(refused.err.find(std::string("kestrel-report: cannot write the HTML report ") + target),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(kgtest::readFile(b.dir.file("notes/todo.txt")), "mine\n");
  }
  EXPECT_EQ(kgtest::filesIn(b.dir.file("notes")), std::vector<std::string>{"todo.txt"});
}
