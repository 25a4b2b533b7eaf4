// kestrel-report measuring a change: a git repository made here, a program committed and then
// changed (lines added, edited and deleted, a file added, a file renamed and edited), built
// with gcc --coverage, run and imported. Every line the test changed carries the comment
// "chg", so the expected figures come from the sources and lcov's own counts of the build.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/import/built_tree.h"

namespace {

// The committed main.c that HEAD holds. It carries no "chg", since check.py reads only the working
// sources. Its deleted "n > 1000" lines leave nothing behind to count.
const char kMainBefore[] =
    "#include <stdio.h>\n"
    "#include <stdlib.h>\n"
    "int scale(int n);\n"
    "int main(int argc, char** argv) {\n"
    "  int n = argc > 1 ? atoi(argv[1]) : 0;\n"
    "  if (n > 1000)\n"
    "    puts(\"large\");\n"
    "  printf(\"%d\\n\", scale(n));\n"
    "  return 0;\n"
    "}\n";

// Every added or edited line carries "chg". With the runs of 7 and 30, clamp gives 7 and 10, never
// a negative number, so puts("negative") stays at zero hits and main.c has a gap beside covered
// lines.
const char kMainAfter[] =
    "#include <stdio.h>\n"
    "#include <stdlib.h>\n"
    "int scale(int n);\n"
    "int clamp(int n); /* chg */\n"
    "int main(int argc, char** argv) {\n"
    "  int n = argc > 1 ? atoi(argv[1]) : 1; /* chg */\n"
    "  n = clamp(n); /* chg */\n"
    "  if (n < 0) /* chg */\n"
    "    puts(\"negative\"); /* chg */\n"
    "  printf(\"%d\\n\", scale(n));\n"
    "  return 0;\n"
    "}\n";

// Committed as util.c, then moved by git mv and edited. Only the two added lines of helpers.c may
// count as changed, not the whole renamed file.
const char kUtil[] =
    "int scale(int n) {\n"
    "  int r = n * 2;\n"
    "  if (r > 100)\n"
    "    r = 100;\n"
    "  return r;\n"
    "}\n";

// scale(7) is 14 and scale(10) is 20, so "r == 42" is tested but never true. "r = 43" is the gap
// and the if line is covered.
const char kHelpersAfter[] =
    "int scale(int n) {\n"
    "  int r = n * 2;\n"
    "  if (r > 100)\n"
    "    r = 100;\n"
    "  if (r == 42) /* chg */\n"
    "    r = 43; /* chg */\n"
    "  return r;\n"
    "}\n";

// A new file that git does not know before the patch step, yet the check expects it reported as
// changed. Run 7 reaches "n < -10" and run 30 returns 10, but "return -10" runs in neither. That
// line is marked tested, so it counts as marked, and it stays a gap only in actual figures.
const char kExtra[] =
    "int clamp(int n) { /* chg */\n"
    "  if (n > 10) /* chg */\n"
    "    return 10; /* chg */\n"
    "  if (n < -10) /* chg */\n"
    "    return -10; /* chg */ /* kestrel: tested */\n"
    "  return n; /* chg */\n"
    "} /* chg */\n";

struct ReportDiff : testing::Test {
  kgtest::Built b;
  // HOME points into the temporary tree so the tools read no settings of the user running the
  // test.
  std::vector<std::string> env() { return {"HOME=" + b.dir.path(), "LANG=C", "LC_ALL"}; }
  kgtest::ProcessResult report(std::vector<std::string> args) {
    args.insert(args.begin(), kgtest::binPath("kestrel-report"));
    return kgtest::runProcess(args, env(), "", b.dir.path());
  }
  // The order matters. The commit comes first so HEAD holds the old sources. git mv stages the
  // rename so the diff pairs util.c with helpers.c. The build comes last so gcov's line numbers
  // match the sources that check.py reads.
  void SetUp() override {
    kgtest::writeFile(b.dir.file("main.c"), kMainBefore);
    kgtest::writeFile(b.dir.file("util.c"), kUtil);
    b.shell("git init -q && git add main.c util.c && "
            "git -c user.name=t -c user.email=t@example.com commit -qm first");
    kgtest::writeFile(b.dir.file("main.c"), kMainAfter);
    b.shell("git mv util.c helpers.c");
    kgtest::writeFile(b.dir.file("helpers.c"), kHelpersAfter);
    kgtest::writeFile(b.dir.file("extra.c"), kExtra);  // not yet known to git
    b.shell("for f in main helpers extra; do gcc --coverage -O0 -c $f.c -o $f.o || exit 1; done && "
            "gcc --coverage main.o helpers.o extra.o -o prog && ./prog 7 >/dev/null && ./prog 30 >/dev/null");
    // The report is imported from the same lcov.info that check.py parses, so the expected figures
    // and the reported ones share one set of counts.
    b.capture(".", "lcov.info");
    b.import("prog.kgv", {b.dir.file("lcov.info")});
    auto extract = kgtest::runProcess({kgtest::binPath("kestrel"), "-extract", b.dir.file("prog.kgv")}, env(), "",
                                      b.dir.path());
    ASSERT_EQ(extract.status, 0) << extract.err;
  }
  // Checks the JSON report against the sources' "chg" lines and lcov's counts: per file the
  // changed lines with code, those covered, those marked, and the runs not covered in lines.
  std::string check(const std::string& json, bool adjusted) {
    // The script builds da as path to line to count from the DA records. Changed lines are those
    // holding "chg"; only those with a DA record count as code. Marked lines are uncovered ones
    // with "kestrel:". Gaps drop marked lines only when adjusted. The report's ranges are expanded
    // and filtered to code lines before comparing. Files without "chg" must not be reported, each
    // changed file must have both a covered line and a gap, and the totals must match.
    const std::string script = R"PY(
import json, re, sys
adjusted = sys.argv[2] == '1'
da = {}
path = None
for line in open('lcov.info'):
    line = line.strip()
    if line.startswith('SF:'): path = line[3:]; da.setdefault(path, {})
    elif line.startswith('DA:'):
        n, c = line[3:].split(',')[:2]; da[path][int(n)] = int(c)
report = json.load(open(sys.argv[1]))
seen = {f['path']: f for f in report['files'] if 'changed_lines' in f}
problems = []
total = [0, 0, 0]
for path, counts in da.items():
    src = open(path).read().split('\n')
    changed = [i + 1 for i, t in enumerate(src) if 'chg' in t]
    code = [l for l in changed if l in counts]
    covered = [l for l in code if counts[l] > 0]
    marked = [l for l in code if counts[l] == 0 and 'kestrel:' in src[l - 1]]
    gaps = [l for l in code if counts[l] == 0 and not (adjusted and l in marked)]
    total = [total[0] + len(code), total[1] + len(covered), total[2] + len(marked)]
    if not changed:
        if path in seen: problems.append(path + ': reported as changed')
        continue
    f = seen.get(path)
    if f is None: problems.append(path + ': changed lines missing'); continue
    c = f['changed_lines']
    got = (c['lines'], c['covered'], c['tested_or_inspected'])
    if got != (len(code), len(covered), len(marked)):
        problems.append('%s: %s, expected %s' % (path, got, (len(code), len(covered), len(marked))))
    listed = [l for a, b in f['changed_not_covered'] for l in range(a, b + 1) if l in counts]
    if listed != gaps: problems.append('%s: not covered %s, expected %s' % (path, listed, gaps))
    if len(covered) in (0, len(code)): problems.append(path + ': the build should leave a gap and cover a line')
c = report['change']['changed_lines']
if (c['lines'], c['covered'], c['tested_or_inspected']) != tuple(total): problems.append('totals %s, expected %s' % (c, total))
print('\n'.join(problems) if problems else 'ok')
)PY";
    kgtest::writeFile(b.dir.file("check.py"), script);
    // Run in the build directory so lcov.info and the SF paths resolve. The shell's output keeps
    // print's newline, so success reads "ok\n".
    return b.shell("python3 check.py " + json + (adjusted ? " 1" : " 0"));
  }
};

}  // namespace

TEST_F(ReportDiff, ChangedLinesFromGitAndFromAPatchAreTheSourcesOwnLineByLine) {
  for (bool adjusted : {false, true}) {
    SCOPED_TRACE(adjusted ? "adjusted" : "actual");
    std::vector<std::string> args = {"--diff", "HEAD", "--format", "json:diff.json", "--format", "text:diff.txt",
                                     "prog.kgv"};
    // --adjusted goes in front; the rest of the arguments stay the same in both passes.
    if (adjusted) args.insert(args.begin(), "--adjusted");
    auto r = report(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(check("diff.json", adjusted), "ok\n");
    const std::string text = kgtest::readFile(b.dir.file("diff.txt"));
    EXPECT_NE(text.find("Changed lines against HEAD: "), std::string::npos) << text;
    // The line marked tested is a gap only in actual figures.
    EXPECT_EQ(text.find(b.real("extra.c") + ": ") != std::string::npos, !adjusted) << text;
  }
  // The same change as a patch, the new file added for git to show it.
  b.shell("git add -A && git diff HEAD > change.patch");
  // git add -A first so the untracked extra.c shows in the patch as a new file. The patch must
  // then give the same figures as --diff HEAD.
  ASSERT_EQ(report({"--diff-file", "change.patch", "--format", "json:patch.json", "prog.kgv"}).status, 0);
  EXPECT_EQ(check("patch.json", false), "ok\n");
  // "-" reads the patch from stdin. A json format with no file name writes to stdout, which is
  // saved so the same check can read it.
  auto fromStdin = kgtest::runProcess({"/bin/sh", "-c", kgtest::binPath("kestrel-report") +
                                                            " --diff-file - --format json prog.kgv < change.patch"},
                                      env(), "", b.dir.path());
  kgtest::writeFile(b.dir.file("stdin.json"), fromStdin.out);
  EXPECT_EQ(check("stdin.json", false), "ok\n");

  // The threshold, around the percentage the report gave.
  const std::string md = report({"--diff", "HEAD", "--format", "markdown", "prog.kgv"}).out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(md, m, std::regex(R"(\*\*(\d+) of (\d+)\*\* changed lines with code covered)"))) << md;
  EXPECT_NE(md.find("| " + b.real("main.c") + " | "), std::string::npos) << md;
  // For example, 10 of 13 gives 76.923…. A threshold of 76.913… passes, while 76.933… must fail
  // with status 5. std::to_string keeps six decimals, so the 0.01 margins survive.
  const double percent = 100.0 * std::stoi(m[1]) / std::stoi(m[2]);
  EXPECT_EQ(report({"--diff", "HEAD", "--fail-under-diff", std::to_string(percent - 0.01), "prog.kgv"}).status, 0);
  auto below = report({"--diff", "HEAD", "--fail-under-diff", std::to_string(percent + 0.01), "prog.kgv"});
  EXPECT_EQ(below.status, 5);
  EXPECT_NE(below.err.find("kestrel-report: changed lines coverage"), std::string::npos) << below.err;
  // A change of comments only has nothing to cover, and passes saying so.
  b.shell("git -c user.name=t -c user.email=t@example.com commit -qam second && echo '/* more */' >> main.c");
  // Even a threshold of 100 passes when there is nothing to measure.
  auto none = report({"--diff", "HEAD", "--fail-under-diff", "100", "prog.kgv"});
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_NE(none.err.find("holds no line with code"), std::string::npos) << none.err;

  // The report restarts itself with its own allocator settings; git, which it runs, gets the
  // user's back, or none when the user had none.
  const std::string git = b.shell("command -v git");
  // The wrapper appends both variables, or "none", to GIT_ENV, then runs the real git. substr
  // drops the newline that command -v printed.
  b.shell("mkdir -p wrap && printf '#!/bin/sh\\necho \"${GLIBC_TUNABLES-none} "
          "${KESTREL_USER_GLIBC_TUNABLES-none}\" >> \"$GIT_ENV\"\\nexec " + git.substr(0, git.size() - 1) +
          " \"$@\"\\n' > wrap/git && chmod +x wrap/git");
  for (const char* user : {"glibc.malloc.perturb=0", ""}) {
    std::vector<std::string> vars = env();
    vars.push_back("PATH=" + b.dir.file("wrap") + ":" + getenv("PATH"));
    // The bare name is used for the case where the user has no GLIBC_TUNABLES.
    vars.push_back(*user ? std::string("GLIBC_TUNABLES=") + user : std::string("GLIBC_TUNABLES"));
    vars.push_back("GIT_ENV=" + b.dir.file("git-env"));
    // The file is removed first so it holds only this run's lines.
    std::remove(b.dir.file("git-env").c_str());
    auto wrapped = kgtest::runProcess({kgtest::binPath("kestrel-report"), "--diff", "HEAD", "prog.kgv"}, vars, "",
                                      b.dir.path());
    EXPECT_EQ(wrapped.status, 0) << wrapped.err;
    const std::string seen = kgtest::readFile(b.dir.file("git-env"));
    const std::string expected = std::string(*user ? user : "none") + " none\n";
    EXPECT_FALSE(seen.empty());
    // The report may run git more than once. Every appended line must equal the expected one, and
    // the EXPECT_FALSE above rules out git never running.
    for (std::size_t at = 0; at < seen.size(); at += expected.size())
      EXPECT_EQ(seen.substr(at, expected.size()), expected) << seen;
  }

  // Bad revisions and patches say what is wrong and change nothing.
  auto bad = report({"--diff", "no-such-revision", "--format", "json:bad.json", "prog.kgv"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("no-such-revision"), std::string::npos) << bad.err;
  // The hunk header promises 2 old lines and 9 new ones, but the body has one added line.
  kgtest::writeFile(b.dir.file("broken.patch"), "--- a/main.c\n+++ b/main.c\n@@ -1,2 +1,9 @@\n+x\n");
  auto broken = report({"--diff-file", "broken.patch", "prog.kgv"});
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.err.find("broken.patch"), std::string::npos) << broken.err;
  // The bad revision failed before any output was made, so no json file exists.
  EXPECT_FALSE(kgtest::fileExists(b.dir.file("bad.json")));
}
