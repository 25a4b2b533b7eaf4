// kestrel-import on what the machine's gcc, gcov and lcov write, by every route, against lcov's figures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>

#include "import/gcov_runner.h"
#include "tests/common/kgv_test_util.h"
#include "tests/import/built_tree.h"

using namespace kgtest;

namespace {

// Conditions of every kind gcc counts as branches: && and ||, else-if chains, a switch, ?:,
// loops, and a function never called.
const char kBranchy[] =
    "#include <stdio.h>\n"
    "#include <string.h>\n"
    "static int classify(int x) {\n"
    "  if (x < 0 && x > -100) return -1;\n"
    "  else if (x == 0 || x == 7) return 0;\n"
    "  switch (x) { case 1: return 1; case 2: return 2; default: break; }\n"
    "  return x > 10 ? 3 : 4;\n"
    "}\n"
    "static int never(int y) {\n"
    "  return y ? y + 1 : 0;\n"
    "}\n"
    "int main(int argc, char **argv) {\n"
    "  int s = 0;\n"
    "  for (int i = 0; i < 4; i++) s += classify(i);\n"
    "  while (argc-- > 1) s += (int)strlen(argv[argc]);\n"
    "  if (s > 1000) s = never(s);\n"
    "  printf(\"%d\\n\", s);\n"
    "  return 0;\n"
    "}\n";

// A virtual destructor (gcc emits its deleting and base variants, which demangle alike),
// overloads, a constructor, and a throw with its exception branches.
const char kShapes[] =
    "#include <cstdio>\n"
    "#include <stdexcept>\n"
    "struct Shape {\n"
    "  virtual ~Shape() { std::puts(\"bye\"); }\n"
    "  virtual double area() const = 0;\n"
    "};\n"
    "struct Square : Shape {\n"
    "  double s;\n"
    "  explicit Square(double x) : s(x) {}\n"
    "  double area() const override { return s * s; }\n"
    "};\n"
    "double over(double x) { return x * 2; }\n"
    "int over(int x) { if (x > 3) throw std::runtime_error(\"big\"); return x + 1; }\n"
    "long over(long x) { return x - 1; }\n"
    "int main(int argc, char**) {\n"
    "  Shape* p = new Square(2.0);\n"
    "  double a = p->area() + over(1.5) + over(argc);\n"
    "  delete p;\n"
    "  try { over(argc + 5); } catch (const std::exception&) { a += 1; }\n"
    "  { Square q(1.0); a += q.area(); }\n"
    "  std::printf(\"%f\\n\", a);\n"
    "  return 0;\n"
    "}\n";

// lcov's exclusion markers, each kind: lcov leaves out what they mark when it captures,
// and so must every other route.
const char kMarked[] =
    "#include <cstdio>\n"
    "#include <stdexcept>\n"
    "int checked(int x) {\n"
    "  if (x > 100) throw std::out_of_range(\"x\");  // LCOV_EXCL_EXCEPTION_BR_LINE\n"
    "  if (x < 0) return -x;  // LCOV_EXCL_LINE\n"
    "  return x > 5 && x < 9 ? 1 : 2;  // LCOV_EXCL_BR_LINE\n"
    "}\n"
    "// LCOV_EXCL_START\n"
    "int debugOnly(int x) {\n"
    "  return x ? x * 3 : 1;\n"
    "}\n"
    "// LCOV_EXCL_STOP\n"
    "int main(int argc, char**) {\n"
    "  int s = checked(argc) + checked(7);\n"
    "  try { s += checked(argc + 200); } catch (const std::exception&) { s++; }\n"
    "  std::printf(\"%d\\n\", s);\n"
    "  return argc > 3 ? debugOnly(s) : 0;\n"
    "}\n";

// Functions a macro writes on one line each time it is used, as libuv's loop watchers and
// RB_GENERATE do; run with an argument, other functions of the lines are called.
const char kMacroFunctions[] =
    "#include <stdio.h>\n"
    "#define DEFINE_OPS(name) \\\n"
    "  int name##_get(int x) { return x > 0 ? x + 1 : 0; } \\\n"
    "  int name##_set(int x) { return x * 2; } \\\n"
    "  int name##_clear(int x) { return x - 3; }\n"
    "DEFINE_OPS(alpha)\n"
    "DEFINE_OPS(beta)\n"
    "DEFINE_OPS(gamma)\n"
    "int main(int argc, char **argv) {\n"
    "  (void)argv;\n"
    "  if (argc > 1) printf(\"%d\\n\", beta_set(2) + alpha_clear(1));\n"
    "  else printf(\"%d\\n\", alpha_set(1) + alpha_get(2) + alpha_get(-2) + beta_clear(3));\n"
    "  return 0;\n"
    "}\n";

}  // namespace

// Every route to a data file gives lcov's figures per file, branches included, lcov's
// exclusion markers heeded, and its functions and calls under their demangled names; the one
// command on the build directory gives exactly what the tracefile gives.
TEST(ImportFromRealTools, EveryRouteAgreesWithLcovOnLinesFunctionsAndBranches) {
  for (const auto& [name, source] : {std::pair<std::string, std::string>{"branchy.c", kBranchy},
                                     {"shapes.cc", kShapes}, {"marked.cc", kMarked}}) {
    SCOPED_TRACE(name);
    Built b;
    b.build(name, source, 2, "some words");
    std::string info = b.capture(".", "app.info");
    const std::string path = b.real(name);
    const LcovFile lf = readTracefile(info)[path];
    // Outcomes taken and outcomes not, so that both are counted.
    const auto taken = std::count_if(lf.branches.begin(), lf.branches.end(), [](const auto& o) { return o.second != 0; });
    EXPECT_GT(lf.branches.size(), 4u);
    EXPECT_GT(taken, 0);
    EXPECT_LT(static_cast<std::size_t>(taken), lf.branches.size());

    b.import("tracefile.kgv", {"app.info"});
    b.import("json.kgv", {b.gcovJson(name.substr(0, name.rfind('.')) + ".gcda", "app.json")});
    b.import("tree.kgv", {b.dir.path()});
    const Report report = b.report("tracefile.kgv");
    EXPECT_EQ(kestrelFigures(report), lcovFigures(info));
    // lcov also reports the library headers the program inlines: gcov's JSON of the program
    // and the build directory give the same, down to the records themselves.
    EXPECT_EQ(b.exported("tree.kgv"), b.exported("tracefile.kgv"));
    EXPECT_EQ(b.exported("json.kgv"), b.exported("tracefile.kgv"));
    EXPECT_EQ(records(b.dir.file("tree.kgv")), records(b.dir.file("tracefile.kgv")));
    // The records say they carry outcomes, so the viewer counts them as branches.
    if (auto tree = readOk(b.dir.file("tree.kgv")); tree && !tree->records.empty())
      EXPECT_TRUE(hasBranchOutcomes(tree->records.at(0)->objHeader));
    else ADD_FAILURE() << "tree.kgv did not read";
    // gcov's JSON written without --branch-probabilities holds no outcome: its records do
    // not claim to carry branches, so the viewer leaves the figures blank.
    b.shell("gcov --json-format --stdout " + name.substr(0, name.rfind('.')) + ".gcda > plain.json 2>/dev/null");
    b.import("plain.kgv", {b.dir.file("plain.json")});
    if (auto plain = readOk(b.dir.file("plain.kgv")); plain && !plain->records.empty())
      for (const auto& r : plain->records) EXPECT_FALSE(hasBranchOutcomes(r->objHeader));
    else ADD_FAILURE() << "plain.kgv did not read";

    // Functions are told apart by their mangled names, as lcov counts them, and shown by
    // their demangled ones; variants that demangle alike say which they are (" [D0]").
    std::string mangled;
    for (const auto& [fn, line] : lf.fnLine) mangled += fn + "\n";
    auto filt = runProcess({"/usr/bin/c++filt"}, {}, mangled);
    ASSERT_EQ(filt.status, 0);
    std::map<std::string, int> lcovCalls, calls;  // by demangled name, of every variant
    std::istringstream demangled(filt.out);
    for (const auto& [fn, line] : lf.fnLine) {
      std::string shown;
      std::getline(demangled, shown);
      lcovCalls[shown] += lf.fnCalls.count(fn) ? static_cast<int>(lf.fnCalls.at(fn)) : 0;
    }
    for (const auto& [fn, r] : report.at(path).functions)
      if (fn != "(file scope)") calls[fn.substr(0, fn.find(" ["))] += r.calls;
    EXPECT_EQ(calls, lcovCalls);
    if (name == "shapes.cc") {
      ASSERT_GE(lf.fnLine.size(), 8u);
      for (const char* shown : {"Shape::~Shape() [D0]", "Shape::~Shape() [D2]", "over(int)"})
        EXPECT_EQ(report.at(path).functions.count(shown), 1u) << shown;
    }
  }
}

// Functions written on one line by a macro: the line's code goes to the last of them by
// name, the others keep the line as their first with their calls; both routes give the same
// report with lcov's figures. Runs that called other functions of a line, captured and
// imported apart, merge in either order as one import of both.
TEST(ImportFromRealTools, FunctionsSharingALineKeepLcovsFiguresThroughCapturesAndMerges) {
  Built b;
  b.build("ops.c", kMacroFunctions, 1);
  std::string one = b.capture(".", "one.info");
  b.import("tracefile.kgv", {"one.info"});
  b.import("tree.kgv", {b.dir.path()});
  EXPECT_EQ(b.exported("tree.kgv"), b.exported("tracefile.kgv"));
  Report t = b.report("tracefile.kgv");
  EXPECT_EQ(kestrelFigures(t), lcovFigures(one));

  LcovFile lf = readTracefile(one)[b.real("ops.c")];
  const FileReport& f = t[b.real("ops.c")];
  std::map<std::uint32_t, std::vector<std::string>> byLine;
  for (const auto& [name, line] : lf.fnLine) byLine[line].push_back(name);
  int shared = 0;
  for (const auto& [line, names] : byLine) {
    if (names.size() < 2) continue;
    ++shared;
    int owners = 0;
    std::string last = *std::max_element(names.begin(), names.end());
    for (const auto& name : names) {
      ASSERT_TRUE(f.functions.count(name)) << name;
      const FunctionReport& fn = f.functions.at(name);
      EXPECT_EQ(fn.calls, static_cast<int>(lf.fnCalls[name])) << name;
      // Every function of the line shows it, with the line's count.
      ASSERT_EQ(fn.li, (std::vector<std::pair<int, std::string>>{{line, std::to_string(lf.lines[line])}})) << name;
      if (fn.lines != 0) {
        ++owners;
        EXPECT_EQ(fn.lines, 1) << name;
        EXPECT_EQ(name, last);
      } else {
        EXPECT_EQ(fn.blocks, 0) << name;
      }
    }
    EXPECT_EQ(owners, 1) << "line " << line;
  }
  EXPECT_EQ(shared, 3);

  b.shell("lcov -q --zerocounters --directory . 2>/dev/null; ./ops x > /dev/null");
  std::string two = b.capture(".", "two.info");
  ASSERT_NE(readTracefile(two)[b.real("ops.c")].fnCalls, lf.fnCalls);
  b.shell("lcov -q --rc lcov_branch_coverage=1 -a one.info -a two.info -o both.info 2>/dev/null");
  b.import("two.kgv", {"two.info"});
  b.import("combined.kgv", {"one.info", "two.info"});
  EXPECT_EQ(kestrelFigures(b.report("combined.kgv")), lcovFigures(kgtest::readFile(b.dir.file("both.info"))));
  b.expectMergesAsOneImport("tracefile.kgv", "two.kgv", "combined.kgv", b.real("ops.c"));
}

// A library directory and its tests captured apart: the header they both inline holds other
// lines in each capture, and other instances of its template, yet it is one source; the
// merged captures equal one import of both, in either order and by either route, with every
// instance keeping its own calls.
TEST(ImportFromRealTools, CapturesOfOneProgramMergeInEitherOrderAsOneImport) {
  Built b;
  b.shell("mkdir -p lib tests");
  kgtest::writeFile(b.dir.file("lib/ops.h"),
                    "static inline int clamp(int v, int lo, int hi) {\n"
                    "  if (v < lo) return lo;\n"
                    "  if (v > hi) return hi;\n"
                    "  return v;\n"
                    "}\n"
                    "template <class T> T twice(T v) {\n"
                    "  return v > 100 ? v : v + v;\n"
                    "}\n"
                    "static inline int sign(int v) {\n"
                    "  return v > 0 ? 1 : v < 0 ? -1 : 0;\n"
                    "}\n");
  kgtest::writeFile(b.dir.file("lib/scale.cc"),
                    "#include \"ops.h\"\n"
                    "int scale(int v) { return twice(clamp(v, 0, 10)); }\n");
  kgtest::writeFile(b.dir.file("tests/run.cc"),
                    "#include <cstdio>\n"
                    "#include \"../lib/ops.h\"\n"
                    "int scale(int v);\n"
                    "int main() {\n"
                    "  double s = 0;\n"
                    "  for (int i = -3; i < 14; i++) s += scale(i) + sign(i) + twice(1.5 * i) + twice(short(i));\n"
                    "  std::printf(\"%f\\n\", s);\n"
                    "  return 0;\n"
                    "}\n");
  b.shell("g++ --coverage -O0 -c lib/scale.cc -o lib/scale.o && g++ --coverage -O0 -c tests/run.cc -o tests/run.o"
          " && g++ --coverage -o tests/run lib/scale.o tests/run.o && tests/run > /dev/null");
  std::string header = b.real("lib/ops.h");
  auto libLines = readTracefile(b.capture("lib", "lib.info"))[header].lines;
  ASSERT_FALSE(libLines.empty());
  ASSERT_NE(libLines, readTracefile(b.capture("tests", "tests.info"))[header].lines);  // inlined differently
  b.shell("lcov -q --rc lcov_branch_coverage=1 -a lib.info -a tests.info -o all.info 2>/dev/null");

  struct Route {
    const char* name;
    std::vector<std::string> lib, tests;
  };
  for (const Route& route : {Route{"tracefiles", {"lib.info"}, {"tests.info"}},
                             Route{"build directories", {"lib"}, {"tests"}}}) {
    SCOPED_TRACE(route.name);
    b.import("lib.kgv", route.lib);
    b.import("tests.kgv", route.tests);
    std::vector<std::string> both = route.lib;
    both.insert(both.end(), route.tests.begin(), route.tests.end());
    b.import("combined.kgv", both);
    // One gcov process at a time or several: the same data.
    b.import("serial.kgv", both, {"--jobs", "1"});
    EXPECT_EQ(b.exported("serial.kgv"), b.exported("combined.kgv"));
    const Report one = b.report("combined.kgv");
    EXPECT_EQ(kestrelFigures(one), lcovFigures(kgtest::readFile(b.dir.file("all.info"))));
    EXPECT_EQ(one.at(header).funcs, 5);  // clamp, sign and three instances of twice
    b.expectMergesAsOneImport("lib.kgv", "tests.kgv", "combined.kgv", header);
  }
}

// A build outside the source tree names its sources with "..", relative to gcov's working
// directory; tracefiles name them absolutely or relative to a base directory. Every route
// gives one file.
TEST(ImportFromRealTools, AnOutOfTreeBuildGivesOneFilePerSourceByEveryRoute) {
  Built b;
  b.shell("mkdir -p src obj/sub");
  kgtest::writeFile(b.dir.file("src/prog.c"), kBranchy);
  b.shell("cd obj/sub && gcc --coverage -O0 -c ../../src/prog.c -o prog.o && gcc --coverage -o prog prog.o && ./prog > /dev/null");
  std::string json = b.gcovJson("obj/sub/prog.gcda", "prog.json");
  ASSERT_NE(kgtest::readFile(json).find("\"../../src/prog.c\""), std::string::npos);
  std::string info = b.capture("obj/sub", "prog.info");
  // The same tracefile with the source named relative to the tree's top, as other tools write.
  std::string relative = info;
  std::string sf = "SF:" + b.real("src/prog.c");
  ASSERT_NE(relative.find(sf), std::string::npos);
  relative.replace(relative.find(sf), sf.size(), "SF:src/./prog.c");
  kgtest::writeFile(b.dir.file("obj/relative.info"), relative);

  b.import("all.kgv", {json, "prog.info", "obj/sub", "obj/relative.info"}, {"--base-directory", b.dir.path()});
  EXPECT_EQ(b.report("all.kgv").begin()->first, b.real("src/prog.c"));
  EXPECT_EQ(b.report("all.kgv").size(), 1u);
  // Without the option, relative names are taken from the current directory.
  b.import("rel.kgv", {"obj/relative.info", "prog.info"});
  EXPECT_EQ(b.report("rel.kgv").size(), 1u);
  EXPECT_EQ(b.report("rel.kgv").begin()->first, b.real("src/prog.c"));
}

// What a user meets first: bad or cut-short input, a misspelt output folder, a build
// directory not yet run, no gcov on the machine, a stale data file.
TEST(ImportCommand, MessagesSayWhatIsWrongAndWhatToDo) {
  Built b;
  b.build("prog.c", kBranchy, 1);
  b.capture(".", "prog.info");
  std::string json = kgtest::readFile(b.gcovJson("prog.gcda", "prog.json"));
  const std::string importer = kgtest::binPath("kestrel-import"), out = b.dir.file("out.kgv");
  kgtest::writeFile(b.dir.file("bad.info"), "SF:/a.c\nDA:3,x\nend_of_record\n");
  kgtest::writeFile(b.dir.file("picture.png"), "\x89PNG\r\n");
  kgtest::writeFile(b.dir.file("empty.info"), "TN:\n");
  kgtest::writeFile(b.dir.file("cut.json"), json.substr(0, json.size() / 2));
  b.shell("mkdir -p empty && cp prog.o empty/");
  const std::string noGcov = "(the Debian package gcc), or name the program with --gcov-tool\n";
  struct Case {
    std::vector<std::string> args, env;
    std::string err;
    bool whole = true;  // the whole message, or how it begins
  };
  for (const Case& c : std::vector<Case>{
           {{"--strict", "-o", out, b.dir.file("bad.info")}, {}, "kestrel-import: " + b.dir.file("bad.info") + ":2: malformed DA record '3,x'\n"},
           {{"--strict", "-o", out, b.dir.file("picture.png")}, {}, "kestrel-import: " + b.dir.file("picture.png") + ":1: neither an lcov tracefile nor gcov JSON\n"},
           {{"-o", out, b.dir.file("empty.info")}, {}, "kestrel-import: the inputs hold no coverage data\n"},
           {{"--strict", "-o", out, b.dir.file("cut.json")}, {}, "kestrel-import: " + b.dir.file("cut.json") + ":1: the gcov JSON looks truncated (not valid JSON", false},
           {{b.dir.file("bad.info")}, {}, "usage: kestrel-import -o OUT.kgv [OPTIONS] INPUT...", false},
           {{"--bogus", "-o", out, b.dir.file("bad.info")}, {}, "kestrel-import: unknown option '--bogus'\nusage:", false},
           {{"-o", b.dir.file("no/such/out.kgv"), "prog.info"}, {}, "kestrel-import: cannot write " + b.dir.file("no/such/out.kgv") +
                ": the folder " + b.dir.file("no/such") + " does not exist\n"},
           // A folder no file can be made in (even by root): no advice of an option this program lacks.
           {{"-o", "/proc/out.kgv", "prog.info"}, {}, "kestrel-import: cannot write /proc/out.kgv: its lock directory could "
                "not be created; check that you may write in /proc\n", false},
           {{"--strict", "-o", out, b.dir.file("empty")}, {}, "kestrel-import: no .gcda files under " + b.dir.file("empty") +
                ": build with --coverage (when compiling and linking), run the program or its tests, then import the build directory\n"},
           {{"-o", out, b.dir.path()}, {"PATH=/nonexistent"}, "kestrel-import: cannot run gcov: 'gcov' was not found on PATH; install gcc's gcov " + noGcov},
           {{"-o", out, "--gcov-tool", "/usr/bin/gcov-none", b.dir.path()}, {},
            "kestrel-import: cannot run gcov: '/usr/bin/gcov-none' was not found; install gcc's gcov " + noGcov}}) {
    std::vector<std::string> argv = {importer};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto r = runProcess(argv, c.env, "", b.dir.path());
    EXPECT_EQ(r.status, 2) << c.err;
    EXPECT_EQ(c.whole ? r.err : r.err.substr(0, c.err.size()), c.err);
    EXPECT_EQ(r.err.find("-locking"), std::string::npos) << r.err;
    EXPECT_FALSE(kgtest::fileExists(out));
  }

  // A data file gcov cannot read is reported in gcov's words; the others are imported.
  kgtest::writeFile(b.dir.file("stale.gcda"), "not coverage");
  auto r = runProcess({importer, "-q", "--root", "/", "-o", out, b.dir.path()});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find("kestrel-import: gcov: " + b.dir.file("stale.gcda")), std::string::npos) << r.err;
  EXPECT_EQ(b.report("out.kgv").size(), 1u);
  EXPECT_EQ(b.report("out.kgv").begin()->first, b.real("prog.c"));

  // A FIFO given as tracefile is refused at once, never waited on.
  const std::string pipe = b.dir.file("pipe.info");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  r = runProcess({"/usr/bin/timeout", "60", importer, "--strict", "-o", b.dir.file("p.kgv"), pipe});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.err, "kestrel-import: " + pipe + ": cannot read: it is a FIFO (named pipe), not a regular file\n");
}

#if !defined(__SANITIZE_ADDRESS__)  // a limit on the address space leaves no room for the sanitizer's
// The user marks lines in the viewer after the build and imports the build tree again: gcov's
// complaint about the newer sources is one line with their count, their coverage is all
// there, and the data are still of the same sources (the two imports merge as one).
TEST(ImportCommand, SourcesMarkedSinceTheBuildAreToldOfInOneLineAndStayTheSameSources) {
  Built b;
  kgtest::writeFile(b.dir.file("a.c"), "int f(int x);\nint main(int argc, char **argv) {\n  (void)argv;\n"
                                       "  if (argc > 5)\n    return 1;\n  return f(argc);\n}\n");
  kgtest::writeFile(b.dir.file("b.c"), "int f(int x) {\n  if (x > 7)\n    return 2;\n  return 0;\n}\n");
  kgtest::writeFile(b.dir.file("c.c"), "int g(void) {\n  return 3;\n}\n");
  b.shell("gcc --coverage -O0 -o p a.c b.c c.c && ./p");
  const std::string importer = kgtest::binPath("kestrel-import");
  const auto import = [&](const std::string& out) {
    return runProcess({importer, "-q", "--strict", "--root", "/", "-o", b.dir.file(out), "."}, {}, "", b.dir.path());
  };
  auto first = import("first.kgv");
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");
  for (const auto& [name, line] : {std::pair{"a.c", "    return 1;\n"}, std::pair{"b.c", "    return 2;\n"}}) {
    std::string text = kgtest::readFile(b.dir.file(name));
    text.insert(text.find(line) + strlen(line) - 1, " /* kestrel: deadcode */");
    kgtest::writeFile(b.dir.file(name), text);
    struct timeval later[2] = {{time(nullptr) + 60, 0}, {time(nullptr) + 60, 0}};
    utimes(b.dir.file(name).c_str(), later);
  }
  auto second = import("second.kgv");
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.err.find("kestrel-import: gcov: source file is newer than notes file: 2 files ("), 0u) << second.err;
  EXPECT_EQ(std::count(second.err.begin(), second.err.end(), '\n'), 1) << second.err;
  EXPECT_EQ(b.report("second.kgv").size(), 3u);
  EXPECT_EQ(b.report("second.kgv")[b.real("a.c")].lines, b.report("first.kgv")[b.real("a.c")].lines);
  auto merged = b.merge("all.kgv", "first.kgv", "second.kgv");
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.err, "");
  EXPECT_EQ(b.report("all.kgv")[b.real("b.c")].sessions, 2);
  // A real change is another source: the merge keeps the newer capture and says so.
  kgtest::writeFile(b.dir.file("c.c"), "int g(void) {\n  return 4;\n}\n");
  auto third = import("third.kgv");
  ASSERT_EQ(third.status, 0) << third.err;
  merged = b.merge("all.kgv", "first.kgv", "third.kgv");
  EXPECT_NE(merged.err.find("c.c"), std::string::npos) << merged.err;
  EXPECT_EQ(merged.err.find("b.c"), std::string::npos) << merged.err;

  // Lines of a kind said once stay as gcov wrote them; more than three files are counted.
  std::vector<std::string> said = {"gcov: /s/1.c:source file is newer than notes file '/o/1.gcno'",
                                   "gcov: /o/x.gcda:cannot open data file",
                                   "gcov: /s/2.c:source file is newer than notes file '/o/2.gcno'",
                                   "gcov: /s/3.c:source file is newer than notes file '/o/3.gcno'",
                                   "gcov: /s/4.c:source file is newer than notes file '/o/4.gcno'",
                                   "cannot run gcov"};
  gatherGcovWarnings(said);
  EXPECT_EQ(said, (std::vector<std::string>{"gcov: source file is newer than notes file: 4 files (/s/1.c, /s/2.c, /s/3.c, ...)",
                                            "gcov: /o/x.gcda:cannot open data file", "cannot run gcov"}));
}

TEST(ImportCommand, RunningOutOfMemoryOrPastAFileSizeLimitEndsWithAMessageAndLeavesTheOutputAsItWas) {
  kgtest::TempDir dir;
  // About 10 MB of tracefile: it needs several times the memory the limit leaves.
  std::string text;
  for (int f = 0; text.size() < (std::size_t(10) << 20); ++f) {
    text += "TN:\nSF:/src/d" + std::to_string(f % 400) + "/file" + std::to_string(f) + ".c\n";
    for (int k = 0; k < 4; ++k) text += "FN:" + std::to_string(k * 25 + 1) + ",func_" + std::to_string(f) + "_" + std::to_string(k) + "\n";
    for (int l = 1; l <= 100; l += 3) text += "DA:" + std::to_string(l) + "," + std::to_string((l * f) % 7) + "\n";
    text += "end_of_record\n";
  }
  const std::string input = dir.file("big.info"), output = dir.file("out.kgv");
  kgtest::writeFile(input, text);
  kgtest::writeFile(output, "the previous contents");
  const std::string importer = kgtest::binPath("kestrel-import");
  auto r = runProcess({"/bin/sh", "-c", "ulimit -v 40000 && exec '" + importer + "' --root / -o '" + output + "' '" + input + "'"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.err, "kestrel-import: out of memory\n");
  EXPECT_EQ(kgtest::readFile(output), "the previous contents");
  EXPECT_EQ(kgtest::filesIn(dir.path()).size(), 2u);  // no lock or new copy left behind
  // Past a file-size limit the write fails and is undone the same way.
  r = runProcess({"/bin/sh", "-c", "ulimit -f 64 && exec '" + importer + "' --root / -o '" + output + "' '" + input + "'"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("kestrel-import: cannot write " + output + ":\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(strerror(EFBIG)), std::string::npos) << r.err;
  EXPECT_EQ(kgtest::readFile(output), "the previous contents");
  EXPECT_EQ(kgtest::filesIn(dir.path()).size(), 2u);
  // With room, the same input imports.
  r = runProcess({importer, "--root", "/", "-o", output, input});
  EXPECT_EQ(r.status, 0) << r.err;
}
#endif

TEST(ImportCommand, AGzipBombIsRefusedWithinItsCeiling) {
  kgtest::TempDir dir;
  // A tracefile head, then 400 MB of one repeated byte: about 400 KB compressed.
  std::string bomb = dir.file("bomb.info.gz");
  gzFile out = gzopen(bomb.c_str(), "wb9");
  ASSERT_NE(out, nullptr);
  gzputs(out, "TN:\nSF:/src/a.c\n");
  const std::string block(1 << 20, 'A');
  for (int i = 0; i < 400; ++i) ASSERT_EQ(gzwrite(out, block.data(), block.size()), int(block.size()));
  ASSERT_EQ(gzclose(out), Z_OK);

  std::string command = "exec '" + kgtest::binPath("kestrel-import") + "' --strict -o '" + dir.file("out.kgv") + "' '" + bomb + "'";
#if !defined(__SANITIZE_ADDRESS__)
  // Without the ceiling the whole text would be read: far more than this allows.
  command = "ulimit -v 300000 && " + command;
#endif
  auto r = runProcess({"/bin/sh", "-c", command});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("kestrel-import: " + bomb + ": cannot read: it inflates to more than 67108864 "
                       "bytes (64 times its compressed size); refused as a likely gzip bomb\n"),
            std::string::npos) << r.err;
  EXPECT_FALSE(kgtest::fileExists(dir.file("out.kgv")));
}
