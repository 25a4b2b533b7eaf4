// What a build tree's import holds: objects that never ran, only the project's sources unless
// asked, paths of several checkouts joined, and inputs that cannot be read left out with a
// warning and a status that says so.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "tests/common/kgv_test_util.h"
#include "tests/import/built_tree.h"

using namespace kgtest;

namespace {

const char kTool[] =
    "int tool_main(int n) {\n"
    "  if (n > 2) return n * 2;\n"
    "  return n;\n"
    "}\n"
    "int main(int argc, char **argv) { (void)argv; return tool_main(argc) < 0; }\n";

const char kVectors[] =
    "#include <vector>\n"
    "#include \"sum.h\"\n"
    "int main() {\n"
    "  std::vector<int> v{1, 2, 3};\n"
    "  return sum(v) == 6 ? 0 : 1;\n"
    "}\n";

const char kSum[] =
    "#include <vector>\n"
    "inline int sum(const std::vector<int>& v) {\n"
    "  int s = 0;\n"
    "  for (int x : v) s += x;\n"
    "  return s;\n"
    "}\n";

ProcessResult importing(Built& b, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {binPath("kestrel-import")};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProcess(argv, {}, "", b.dir.path());
}

// "Lines 72.0% (245 of 340), functions ..." as numbers, from our summary or lcov's.
std::vector<std::string> rates(const std::string& text) {
  std::vector<std::string> out;
  static const std::regex rate(R"(([0-9.]+%|-) \(([0-9]+) of ([0-9]+))");
  for (std::sregex_iterator m(text.begin(), text.end(), rate), end; m != end; ++m)
    out.push_back((*m)[2].str() + "/" + (*m)[3].str());
  return out;
}

}  // namespace

// A tool compiled beside the program but never run has a .gcno and no .gcda: its lines count
// zero, as lcov's initial capture gives them, unless --no-unexecuted leaves it out.
TEST(ImportScope, ObjectsThatNeverRanCountZeroUnlessLeftOut) {
  Built b;
  b.build("app.c", "int main(void) { return 0; }\n", 1);
  writeFile(b.dir.file("tool.c"), kTool);
  b.shell("gcc --coverage -O0 -c tool.c -o tool.o && gcc --coverage -o tool tool.o");
  const std::string tool = b.real("tool.c");

  b.import("all.kgv", {"."});
  b.shell("lcov -q --rc lcov_branch_coverage=1 --capture --initial --directory . --output-file zero.info 2>/dev/null");
  EXPECT_EQ(kestrelFigures(b.report("all.kgv")).at(tool), lcovFigures(readFile(b.dir.file("zero.info"))).at(tool));

  b.import("ran.kgv", {"."}, {"--no-unexecuted"});
  EXPECT_EQ(b.report("ran.kgv").count(tool), 0u);
  EXPECT_EQ(b.report("ran.kgv").count(b.real("app.c")), 1u);
}

// By default only what lies under the current directory: a C++ program's standard library
// headers are left out and the summary says how to keep them; patterns narrow further. The
// summary's figures are lcov's.
TEST(ImportScope, OnlyTheProjectsSourcesUnlessTheRootOrPatternsSayOtherwise) {
  Built b;
  writeFile(b.dir.file("sum.h"), kSum);
  b.build("main.cc", kVectors, 1);
  const std::string info = b.capture(".", "all.info");

  auto r = importing(b, {"-o", "mine.kgv", "."});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const Report mine = b.report("mine.kgv");
  EXPECT_EQ(mine.size(), 2u);
  EXPECT_TRUE(mine.count(b.real("main.cc")) && mine.count(b.real("sum.h")));
  EXPECT_TRUE(std::regex_search(r.out, std::regex("2 source files; left out [0-9]+ outside " + b.real(".") +
                                                  R"( \(--root / keeps them\), [0-9]+ lines in all\n)")))
      << r.out;

  r = importing(b, {"-o", "every.kgv", "--root", "/", "."});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lcovSummary = runProcess({"/usr/bin/lcov", "--rc", "lcov_branch_coverage=1", "--summary", b.dir.file("all.info")});
  EXPECT_EQ(rates(r.out), rates(lcovSummary.out + lcovSummary.err)) << r.out;
  EXPECT_EQ(kestrelFigures(b.report("every.kgv")), lcovFigures(info));

  for (const auto& [option, kept] : {std::pair{"--include=\\.h$", "sum.h"}, std::pair{"--exclude=/sum\\.h$", "main.cc"}}) {
    r = importing(b, {"-q", "-o", "some.kgv", option, "."});
    ASSERT_EQ(r.status, 0) << option << r.err;
    const Report some = b.report("some.kgv");
    ASSERT_EQ(some.size(), 1u) << option;
    EXPECT_EQ(some.begin()->first, b.real(kept));
  }
  r = importing(b, {"-o", "none.kgv", "--root", b.real("sub"), "."});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("every source file was left out"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--root /"), std::string::npos) << r.err;
  EXPECT_FALSE(fileExists(b.dir.file("none.kgv")));
  r = importing(b, {"-o", "none.kgv", "--exclude", "(", "."});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--exclude '(' is no regular expression"), std::string::npos) << r.err;
}

// One tree checked out twice (a CI machine's and a developer's): each build imported with the
// other's prefix rewritten gives one file per source, the runs of both added up.
TEST(ImportScope, TwoCheckoutsJoinedBySubstituteAreOneTree) {
  Built b;
  b.shell("mkdir -p ci/src dev/src");
  for (const char* tree : {"ci", "dev"}) {
    writeFile(b.dir.file(std::string(tree) + "/src/tool.c"), kTool);
    b.shell(std::string("cd ") + tree + " && gcc --coverage -O0 -o tool src/tool.c && ./tool && ./tool a b c");
  }
  const std::string ci = b.real("ci"), dev = b.real("dev");
  b.import("one.kgv", {"ci", "dev"}, {"--substitute", dev + "=" + ci, "--substitute", "/nowhere=/else"});
  const Report one = b.report("one.kgv");
  ASSERT_EQ(one.size(), 1u);
  ASSERT_EQ(one.begin()->first, ci + "/src/tool.c");
  EXPECT_EQ(one.begin()->second.functions.at("tool_main").calls, 4);
  // A prefix matches whole parts of a path only.
  b.import("two.kgv", {"ci", "dev"}, {"--substitute", ci.substr(0, ci.size() - 1) + "=/x"});
  EXPECT_EQ(b.report("two.kgv").count(ci + "/src/tool.c"), 1u);
  EXPECT_EQ(b.report("two.kgv").size(), 2u);
  auto r = importing(b, {"-o", "x.kgv", "--substitute", "no-equals-sign", "ci"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--substitute wants FROM=TO"), std::string::npos) << r.err;
}

// A folder that cannot be read, a damaged notes file and a cut tracefile among good inputs:
// each is named with what to do, the rest is imported, and the status is 3; with --strict
// the first ends the import and nothing is written.
TEST(ImportScope, InputsThatCannotBeReadAreLeftOutWithAWarningAndStatusThree) {
  Built b;
  b.shell("mkdir -p good locked damaged && chmod 755 .");
  for (const char* d : {"good", "locked", "damaged"}) {
    writeFile(b.dir.file(std::string(d) + "/tool.c"), kTool);
    b.shell(std::string("cd ") + d + " && gcc --coverage -O0 -o tool tool.c && ./tool");
  }
  b.shell("head -c 40 damaged/tool.gcno > cut && mv cut damaged/tool.gcno");
  const std::string info = b.capture("good", "good.info");
  writeFile(b.dir.file("cut.info"), info.substr(0, info.find("end_of_record")) + "DA:3,");
  b.shell("chmod -R a+rX . && chmod 0 locked && chmod 777 .");
  // Root reads every folder: the import then runs as a user who may not.
  std::vector<std::string> as;
  if (geteuid() == 0) as = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  auto run = [&](std::vector<std::string> args) {
    std::vector<std::string> argv = as;
    argv.push_back(binPath("kestrel-import"));
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv, {}, "", b.dir.path());
  };
  auto r = run({"-o", "part.kgv", "--root", "/", ".", "good.info", "cut.info"});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find("cannot read the directory " + b.real("locked") + ": Permission denied"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("damaged/tool.gcda; its coverage is left out"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("cut.info:"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("it is left out (--strict ends the import instead)"), std::string::npos) << r.err;
  const Report part = b.report("part.kgv");
  ASSERT_TRUE(part.count(b.real("good/tool.c"))) << r.err;
  // The good directory and the good tracefile: two runs, the cut tracefile adds nothing.
  EXPECT_EQ(part.at(b.real("good/tool.c")).functions.at("tool_main").calls, 2);

  r = run({"--strict", "-o", "strict.kgv", "--root", "/", "good.info", "cut.info"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("cut.info:"), std::string::npos) << r.err;
  EXPECT_FALSE(fileExists(b.dir.file("strict.kgv")));
  b.shell("chmod 755 locked");
}
