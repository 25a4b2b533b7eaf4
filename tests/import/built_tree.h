// A scratch build tree made with the machine's gcc, captured with its lcov and imported with
// kestrel-import, and the figures of each: what the importer's tests compare.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/kgv_test_util.h"

namespace kgtest {

// The export report, by file and function.
struct FunctionReport {
  int unusedBlocks = 0, blocks = 0, unusedLines = 0, lines = 0, calls = 0;
  std::vector<std::pair<int, std::string>> li;  // line, hits
};
struct FileReport {
  int unusedBlocks = 0, blocks = 0, unusedLines = 0, lines = 0, unusedFuncs = 0, funcs = 0, sessions = 0;
  std::map<std::string, FunctionReport> functions;
};
using Report = std::map<std::string, FileReport>;

// A scratch build directory, and the tools a user runs in it.
struct Built {
  kgtest::TempDir dir;
  std::string shell(const std::string& cmd) {
    auto r = runProcess({"/bin/sh", "-c", cmd}, {}, "", dir.path());
    EXPECT_EQ(r.status, 0) << cmd << "\n" << r.err;
    return r.out;
  }
  std::string real(const std::string& name) {
    char buf[4096];
    return realpath(dir.file(name).c_str(), buf) ? std::string(buf) : dir.file(name);
  }
  // Builds NAME (.c or .cc) with coverage into NAME's stem, runs it `runs` times.
  void build(const std::string& name, const std::string& source, int runs, const std::string& args = "") {
    kgtest::writeFile(dir.file(name), source);
    std::string stem = name.substr(0, name.rfind('.'));
    std::string cc = name.ends_with(".cc") ? "g++" : "gcc";
    shell(cc + " --coverage -O0 -c " + name + " -o " + stem + ".o && " + cc + " --coverage -o " + stem + " " + stem + ".o");
    for (int i = 0; i < runs; ++i) shell("./" + stem + " " + args + " > /dev/null");
  }
  std::string capture(const std::string& from, const std::string& out) {
    shell("lcov -q --rc lcov_branch_coverage=1 --capture --directory " + from + " --output-file " + out + " 2>/dev/null");
    return kgtest::readFile(dir.file(out));
  }
  // gcov's JSON with branch counts, as a user would make it for one data file.
  std::string gcovJson(const std::string& gcda, const std::string& out) {
    shell("gcov --branch-probabilities --json-format --stdout " + gcda + " > " + out + " 2>/dev/null");
    return dir.file(out);
  }
  void import(const std::string& out, const std::vector<std::string>& inputs, const std::vector<std::string>& options = {}) {
    // Every source, as lcov captures them, unless the test narrows them.
    std::vector<std::string> argv = {kgtest::binPath("kestrel-import"), "-q", "-o", dir.file(out)};
    if (std::find(options.begin(), options.end(), "--root") == options.end()) argv.insert(argv.end(), {"--root", "/"});
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), inputs.begin(), inputs.end());
    auto r = runProcess(argv, {}, "", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
  kgtest::ProcessResult merge(const std::string& out, const std::string& a, const std::string& b) {
    return runProcess({kgtest::binPath("kestrel"), "-merge=" + out, a, b}, {"HOME=" + dir.path()}, "", dir.path());
  }
  // Two captures merged into all.kgv in either order: nothing set aside as out of date, two
  // sessions of the source, everything else as one import of both.
  void expectMergesAsOneImport(const std::string& a, const std::string& b, const std::string& combined,
                               const std::string& source) {
    for (const auto& [first, second] : {std::pair{a, b}, std::pair{b, a}}) {
      SCOPED_TRACE(first + " then " + second);
      auto m = merge("all.kgv", first, second);
      ASSERT_EQ(m.status, 0) << m.err;
      EXPECT_EQ(m.err, "");
      EXPECT_EQ(exported("all.kgv", false), exported(combined, false));
      EXPECT_EQ(report("all.kgv")[source].sessions, 2);
    }
  }
  // The export report of a data file without adjustments, from its first record on; the
  // sessions of its files left out when asked.
  std::string exported(const std::string& kgv, bool sessions = true) {
    kgtest::writeFile(dir.file(".none.adjust"), "");
    auto r = runProcess({kgtest::binPath("kestrel"), "-export", "-adjustmentfilename=" + dir.file(".none.adjust"),
                         dir.file(kgv)},
                        {"HOME=" + dir.path(), "LANG=C", "LC_ALL", "KESTREL_HITS_POLICY"}, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    std::string text = r.out.substr(std::min(r.out.find("\nto\t") + 1, r.out.size()));
    return sessions ? text : std::regex_replace(text, std::regex("(\nfi\t([^\t\n]*\t){7})[0-9]+"), "$1-");
  }
  Report report(const std::string& kgv) {
    Report report;
    std::string dir;
    FileReport* file = nullptr;
    FunctionReport* fn = nullptr;
    std::istringstream in(exported(kgv));
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> f;
      std::istringstream cells(line);
      for (std::string x; std::getline(cells, x, '\t');) f.push_back(x);
      auto n = [&](size_t i) { return i < f.size() ? std::stoi(f[i]) : -1; };
      if (f[0] == "di") dir = f[1];
      if (f[0] == "fi") *(file = &report[dir + f[1]]) = {n(2), n(3), n(4), n(5), n(6), n(7), n(8), {}};
      if (f[0] == "fu" && file) *(fn = &file->functions[f[1]]) = {n(2), n(3), n(4), n(5), n(6), {}};
      if (f[0] == "li" && fn) fn->li.emplace_back(n(1), f.at(2));
    }
    return report;
  }
};

// The figures lcov reports of a source file: lines, functions and branch outcomes, each as
// hit/all.
inline std::string figures(int lines, int linesHit, int functions, int functionsHit, int branches, int branchesHit) {
  return "lines " + std::to_string(linesHit) + "/" + std::to_string(lines) + ", functions " +
         std::to_string(functionsHit) + "/" + std::to_string(functions) + ", branches " +
         std::to_string(branchesHit) + "/" + std::to_string(branches);
}

struct LcovFile {
  std::map<std::uint32_t, std::uint64_t> lines;
  std::map<std::string, std::uint32_t> fnLine;
  std::map<std::string, std::uint64_t> fnCalls;
  std::map<std::string, std::uint64_t> branches;  // "line,block,branch"
};

inline std::map<std::string, LcovFile> readTracefile(const std::string& text) {
  std::map<std::string, LcovFile> files;
  LcovFile* f = nullptr;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    size_t colon = line.find(':');
    std::string key = line.substr(0, colon), v = colon == std::string::npos ? "" : line.substr(colon + 1);
    if (key == "SF") f = &files[v];
    if (!f) continue;
    size_t c = v.find(','), last = v.rfind(',');
    if (key == "DA") f->lines[std::stoul(v.substr(0, c))] += std::stoull(v.substr(c + 1));
    if (key == "FN") f->fnLine[v.substr(c + 1)] = std::stoul(v.substr(0, c));
    if (key == "FNDA") f->fnCalls[v.substr(c + 1)] += std::stoull(v.substr(0, c));
    if (key == "BRDA") f->branches[v.substr(0, last)] += v.substr(last + 1) == "-" ? 0 : std::stoull(v.substr(last + 1));
  }
  return files;
}

// By source file; a record's repeats (a header in several objects) add up as lcov adds them.
inline std::map<std::string, std::string> lcovFigures(const std::string& tracefile) {
  std::map<std::string, std::string> out;
  for (const auto& [path, f] : readTracefile(tracefile)) {
    auto hit = [](const auto& counts) { return static_cast<int>(std::count_if(counts.begin(), counts.end(), [](const auto& c) { return c.second != 0; })); };
    const int called = static_cast<int>(std::count_if(f.fnLine.begin(), f.fnLine.end(), [&](const auto& fn) {
      return f.fnCalls.count(fn.first) && f.fnCalls.at(fn.first) != 0; }));
    out[path] = figures(int(f.lines.size()), hit(f.lines), int(f.fnLine.size()), called, int(f.branches.size()), hit(f.branches));
  }
  return out;
}

// What lcov would count, from the export: the blocks beyond a line's own block are its
// branch outcomes; "(file scope)" is none of lcov's functions.
inline std::map<std::string, std::string> kestrelFigures(const Report& report) {
  std::map<std::string, std::string> out;
  for (const auto& [path, f] : report) {
    auto fs = f.functions.find("(file scope)");
    const bool scope = fs != f.functions.end();
    out[path] = figures(f.lines, f.lines - f.unusedLines, f.funcs - scope, f.funcs - f.unusedFuncs - (scope && fs->second.calls != 0),
                        f.blocks - f.lines, (f.blocks - f.unusedBlocks) - (f.lines - f.unusedLines));
  }
  return out;
}

// The records of a data file: source, signature, build time and every map entry.
inline std::string records(const std::string& kgv) {
  std::string s;
  if (auto d = kgtest::readOk(kgv))
    for (const auto& r : d->records)
      s += std::string(r->fileName()) + " " + std::to_string(r->objHeader.signature) + " " +
           std::to_string(r->objHeader.buildTime) + " " + kgtest::describeMap(*r) + "\n";
  return s;
}

}  // namespace kgtest
