// The lcov and gcov JSON readers: records, paths, names, branches, layout and bad input.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <set>

#include "tests/common/test_support.h"
#include "import/coverage_import.h"
#include "import/import_records.h"
#include "import/record_layout.h"

namespace {

// What a reader makes of a text that it must accept, added to what d already holds.
ImportedData lcov(const std::string& text, ImportedData d = {}) {
  ImportError e;
  EXPECT_TRUE(readLcovTracefile("t.info", text, d, e)) << e.text();
  return d;
}
ImportedData gcov(const std::string& doc, ImportedData d = {}) {
  ImportError e;
  EXPECT_TRUE(readGcovJson("t.json", doc, d, e)) << e.text();
  return d;
}

std::string lcovError(const std::string& text) {
  ImportedData d;
  ImportError e;
  EXPECT_FALSE(readLcovTracefile("t.info", text, d, e));
  return e.text();
}

// What a reader made of the inputs, a file a line: its lines (line=hits), functions
// (name@first-last xcalls) and branch outcomes (line,block,branch=taken).
std::string describe(const ImportedData& d) {
  std::string s;
  for (const ImportedFile& f : d.files) {
    s += f.path + ":";
    for (const auto& [line, hits] : f.lines) s += " " + std::to_string(line) + "=" + std::to_string(hits);
    for (const ImportedFunction& g : f.functions)
      s += " " + g.name + "@" + std::to_string(g.startLine) + "-" + std::to_string(g.endLine) + "x" + std::to_string(g.calls);
    for (const auto& [line, outcomes] : f.branches)
      for (const auto& [key, taken] : outcomes)
        s += " " + std::to_string(line) + "," + key.block + "," + key.branch + "=" + std::to_string(taken);
    s += "\n";
  }
  return s;
}

// A record laid out, a function a line: name@first line xcalls: its lines (line=hits).
std::string shape(const LaidOutRecord& r) {
  std::string s;
  for (const LaidOutFunction& f : r.functions) {
    s += f.name + "@" + std::to_string(f.firstLine) + "x" + std::to_string(f.calls) + ":";
    for (const auto& l : f.lines) s += " " + std::to_string(l.line) + "=" + std::to_string(l.hits);
    s += "\n";
  }
  return s;
}

// A file of the given functions (name, first line, last line or 0, calls) and lines (line, hits).
struct Fn {
  const char* name;
  std::uint32_t first, last;
  std::uint64_t calls;
};
ImportedFile fileOf(const std::vector<Fn>& functions, const std::vector<std::pair<std::uint32_t, std::uint64_t>>& lines) {
  ImportedFile f;
  f.path = "/s/f.c";
  for (const Fn& x : functions) {
    ImportedFunction& fn = f.function(x.name);
    fn.startLine = x.first;
    fn.endLine = x.last;
    fn.calls = x.calls;
  }
  for (const auto& [line, hits] : lines) f.addLine(line, hits);
  return f;
}

// Writes the first `size` bytes of text compressed.
void writeGzip(const std::string& path, const std::string& text, std::size_t size) {
  gzFile gz = gzopen(path.c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  gzwrite(gz, text.data(), static_cast<unsigned>(size));
  gzclose(gz);
}

}  // namespace

TEST(LcovTracefiles, EveryFormOfARecordReadsAsLcovMeantIt) {
  const std::string big = "10000000000000000000";  // above half of 2^64: two of them pass it
  struct Case {
    std::string text, read;
  };
  for (const Case& c : std::vector<Case>{
           // Both function forms, a checksum, summaries, and a file's records adding up.
           {"TN:unit\nSF:/src/a.c\nFN:3,main\nFN:10,12,helper\nFNDA:2,main\nFNDA:0,helper\nFNF:2\nFNH:1\n"
            "DA:3,2,abcdef\nDA:4,2\nDA:11,0\nBRDA:4,0,0,1\nBRF:1\nBRH:1\nLF:3\nLH:2\nend_of_record\n"
            "TN:other\nSF:/src/a.c\nFNDA:3,main\nDA:4,5\nDA:20,1\nend_of_record\n",
            "/src/a.c: 3=2 4=7 11=0 20=1 main@3-0x5 helper@10-12x0 4,0,0=1\n"},
           // The function index records of newer lcov.
           {"SF:/s/x.c\nFNL:0,5,9\nFNA:0,4,f\nFNA:0,0,f_alias\nDA:6,4\nend_of_record\n",
            "/s/x.c: 6=4 f@5-9x4 f_alias@5-9x0\n"},
           // A line's checksum; a branch written as lcov 2's expression, never run ("-") or taken.
           {"SF:/s/c.c\nDA:3,5,d41d8cd98f00b204e9800998ecf8427e\nBRDA:3,0,(x > 0) => 'true',-\n"
            "BRDA:3,0,(x > 0) => 'false',4\nend_of_record\n",
            "/s/c.c: 3=5 3,0,(x > 0) => 'false'=4 3,0,(x > 0) => 'true'=0\n"},
           // Counts past 2^64 stop at its top, however they are written or added up.
           {"SF:/s/h.c\nFN:1,f\nFNDA:" + big + ",f\nFNDA:" + big + ",f\nDA:1,99999999999999999999999\nDA:2," + big +
                "\nDA:2," + big + "\nBRDA:2,0,0," + big + "\nBRDA:2,0,0," + big + "\nend_of_record\n",
            "/s/h.c: 1=18446744073709551615 2=18446744073709551615 f@1-0x18446744073709551615 "
            "2,0,0=18446744073709551615\n"}}) {
    EXPECT_EQ(describe(lcov(c.text)), c.read) << c.text;
  }
}

TEST(LcovTracefiles, BadInputNamesFileAndLine) {
  // Cut in the middle of a line: the line is named, and what it lacks (kestrel-import's
  // messages show the other cuts).
  EXPECT_EQ(lcovError("SF:a.c\nDA:1,1\nBRDA:1,0,"),
            "t.info:3: the tracefile looks truncated: its last line 'BRDA:1,0,' is incomplete "
            "(malformed BRDA record '1,0,')");
  EXPECT_EQ(lcovError("DA:1,1\n"), "t.info:1: DA before any SF record");
  for (const auto& [line, error] : std::vector<std::pair<std::string, std::string>>{
           {"DA:x,1", "malformed DA record 'x,1'"}, {"DA:0,1", "malformed DA record '0,1'"},
           {"this is not lcov", "not a tracefile line: 'this is not lcov'"},
           {"FNA:3,1,f", "FNA record for function index 3 without FNL"}, {"BRDA:1,0,1", "malformed BRDA record '1,0,1'"},
           {"BRDA:0,0,1,1", "malformed BRDA record '0,0,1,1'"}, {"BRDA:2,0,1,x", "malformed BRDA record '2,0,1,x'"}})
    EXPECT_EQ(lcovError("SF:a.c\n" + line + "\nend_of_record\n"), "t.info:2: " + error);
}

TEST(GcovJson, DocumentsFilesFunctionsAndLines) {
  std::string doc =
      R"j({"format_version":"1","current_working_directory":"/build","files":[{"file":"src/a.c",)j"
      R"j("functions":[{"name":"_Z1fi","demangled_name":"f(int)","start_line":2,"end_line":4,)j"
      R"j("execution_count":3}],"lines":[{"line_number":3,"count":3},{"line_number":8,"count":0}]}]})j";
  EXPECT_EQ(describe(gcov(doc + "\n" + doc + "\n")), "/build/src/a.c: 3=6 8=0 f(int)@2-4x6\n");
}

// A data file ends names at a NUL, so a name holding one would name another file or
// function, or none; the first input is the one the fuzzer found.
TEST(GcovJson, BadDocumentsAndNamesHoldingANulAreRefusedNamingTheLine) {
  std::string found = kgtest::readFile(std::string(KG_SOURCE_DIR) +
      "/fuzz/regressions/gcov_json_reader_fuzz/crash-f5b80d1e686694b3f5da7ee31033b8a2a0fe33e3");
  ASSERT_NE(found.find("\\u0000"), std::string::npos);
  struct Case {
    std::string doc, error;
    bool whole;  // the whole message, or how it begins
  };
  for (const Case& c : std::vector<Case>{
           {"{\"files\": [\n{\"file\": \"a.c\",\n \"lines\": [oops]}]}", "j.json:3: not valid JSON", false},
           {"{\"files\": 3}", "j.json:1: not gcov JSON: no \"files\" array", true},
           {R"j({"files":[{"file":"a.c","lines":[{"count":1}]}]})j",
            "j.json:1: a line entry of /w/a.c has no line number or count", true},
           {R"j({"files":[{"file":"/a.c","lines":[{"line_number":1,"count":1,"branches":7}]}]})j",
            "j.json:1: \"branches\" of a line of /a.c is not an array", true},
           {found, "j.json:1: a file name holds a NUL character", true},
           {R"j({"current_working_directory":"/b\u0000x","files":[{"file":"a.c"}]})j",
            "j.json:1: a file name holds a NUL character", true},
           {R"j({"files":[{"file":"/s/a.c","functions":[{"name":"f\u0000x","start_line":1}]}]})j",
            "j.json:1: a function name of /s/a.c holds a NUL character", true}}) {
    ImportedData d;
    d.baseDirectory = "/w";
    ImportError e;
    EXPECT_FALSE(readGcovJson("j.json", c.doc, d, e)) << c.doc;
    EXPECT_EQ(c.whole ? e.text() : e.text().substr(0, c.error.size()), c.error) << e.text();
  }
  // Other escapes are names like any other; a directory not used does not matter.
  EXPECT_EQ(describe(gcov(R"j({"current_working_directory":"/b\u0000x","files":[{"file":"/s/caf\u00e9.c",)j"
                          R"j("functions":[{"name":"g\tx","start_line":2}]}]})j")),
            "/s/caf\xc3\xa9.c: g\tx@2-0x0\n");
}

TEST(Layout, LinesGoToTheInnermostFunctionOrTheNextOneAndTheRestToFileScope) {
  LaidOutRecord r = layOutRecord(
      fileOf({{"outer", 10, 30, 1}, {"lambda", 15, 18, 20000}}, {{5, 1}, {11, 1}, {16, 70000}, {18, 1}, {19, 1}, {31, 1}}));
  // Counts stop at 10000.
  EXPECT_EQ(shape(r), "outer@10x1: 11=1 19=1\nlambda@15x10000: 16=10000 18=1\n(file scope)@5x1: 5=1 31=1\n");
  EXPECT_EQ(r.sessions, 1u);
  // Unknown ends reach to the next function; the signature follows the structure.
  ImportedFile f = fileOf({{"a", 1, 0, 0}, {"b", 5, 0, 0}}, {{2, 1}, {4, 1}, {5, 1}, {9, 1}});
  r = layOutRecord(f);
  EXPECT_EQ(shape(r), "a@1x0: 2=1 4=1\nb@5x0: 5=1 9=1\n");
  // Same structure, other counts: same signature; one more line: another.
  ImportedFile g = f;
  g.lines[2] = 40;
  EXPECT_EQ(layOutRecord(g).signature, r.signature);
  g.addLine(10, 0);
  EXPECT_NE(layOutRecord(g).signature, r.signature);
}

TEST(Paths, DotsDoubledSlashesAndRelativePathsAreResolved) {
  EXPECT_EQ(normalisedSourcePath("/b/obj/../../zlib//adler32.c", ""), "/zlib/adler32.c");
  EXPECT_EQ(normalisedSourcePath("./src/./a.c", "/w/build/"), "/w/build/src/a.c");
  EXPECT_EQ(normalisedSourcePath("../../src/a.c", "/w/obj/sub"), "/w/src/a.c");
  EXPECT_EQ(normalisedSourcePath("/../../a.c", "/w"), "/a.c");  // above the root is the root
  EXPECT_EQ(normalisedSourcePath("a.c", "rel/dir"), normalisedSourcePath("rel/dir/a.c", ""));
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(normalisedSourcePath("x/../a.c", ""), std::string(cwd) + "/a.c");

  // Tracefiles take relative names from the base directory, gcov JSON from its own.
  ImportedData d;
  d.baseDirectory = "/base";
  d = lcov("SF:src/../a.c\nDA:1,1\nend_of_record\nSF:/base/a.c\nDA:2,1\nend_of_record\n", std::move(d));
  d = gcov(R"j({"current_working_directory":"/base/obj","files":[{"file":"../a.c","lines":[{"line_number":3,"count":1}]}]})j", std::move(d));
  d = gcov(R"j({"files":[{"file":"a.c","lines":[{"line_number":4,"count":1}]}]})j", std::move(d));
  EXPECT_EQ(describe(d), "/base/a.c: 1=1 2=1 3=1 4=1\n");
}

TEST(Names, CxxNamesAreDemangledAndVariantsThatDemangleAlikeStayApart) {
  ImportedData d = lcov(
      "SF:/s/shape.cc\nFN:4,_ZN5ShapeD0Ev\nFN:4,_ZN5ShapeD2Ev\nFN:9,_Z4overd\nFN:10,_Z4overi\n"
      "FN:12,main\nFN:14,f\nFNDA:1,_ZN5ShapeD2Ev\nDA:4,1\nend_of_record\n");
  // "f" alone is no C++ name, though the demangler would read it as the type "float".
  EXPECT_EQ(describe(d), "/s/shape.cc: 4=1 Shape::~Shape() [D0]@4-0x0 Shape::~Shape() [D2]@4-0x1 over(double)@9-0x0 "
                         "over(int)@10-0x0 main@12-0x0 f@14-0x0\n");

  // The same functions from gcov JSON: the mangled name decides, so the same names.
  ImportedData j = gcov(
      R"j({"files":[{"file":"/s/shape.cc","functions":[)j"
      R"j({"name":"_ZN5ShapeD2Ev","demangled_name":"Shape::~Shape()","start_line":4,"end_line":4,"execution_count":1},)j"
      R"j({"name":"_ZN5ShapeD0Ev","demangled_name":"Shape::~Shape()","start_line":4,"end_line":4,"execution_count":0}]}]})j");
  EXPECT_EQ(describe(j), "/s/shape.cc: Shape::~Shape() [D2]@4-4x1 Shape::~Shape() [D0]@4-4x0\n");

  // A variant alone says which it is too, so that its name does not depend on which
  // variants a capture holds; a name that only looks like one does not.
  ImportedData v = lcov("SF:/s/sq.cc\nFN:3,_ZN6SquareC2Ed\nFN:5,_ZN5ShapeD0Ev\nFN:7,_Z2C1v\nend_of_record\n");
  EXPECT_EQ(describe(v), "/s/sq.cc: Square::Square(double) [C2]@3-0x0 Shape::~Shape() [D0]@5-0x0 C1()@7-0x0\n");

  // Crafted names that meet a demangled one still come out distinct.
  ImportedData c = lcov("SF:/s/c.cc\nFN:1,_Z4overd\nFN:2,over(double)\nFN:3,over(double) [_Z4overd]\nend_of_record\n");
  std::set<std::string> distinct;
  for (const auto& fn : c.files[0].functions) distinct.insert(fn.name);
  EXPECT_EQ(distinct.size(), 3u);
  EXPECT_EQ(c.files[0].function("over(double)").name, "over(double)");
}

TEST(Branches, TracefileAndJsonOutcomesAddUpByLineAndPlace) {
  ImportedData d = lcov(
      "SF:/s/b.c\nDA:3,4\nBRDA:3,0,1,2\nBRDA:3,0,0,-\nBRDA:3,0,10,1\nBRDA:3,1,0,0\nBRDA:3,1,1,9\nDA:5,0\n"
      "BRDA:9,0,0,1\nBRDA:5,0,2,1\n"
      "end_of_record\nSF:/s/b.c\nBRDA:3,0,0,3\nend_of_record\n");
  d = gcov(
      R"j({"files":[{"file":"/s/b.c","lines":[{"line_number":3,"count":1,"branches":[{"count":1},{"count":0,"throw":true}]},)j"
      R"j({"line_number":5,"count":0,"branches":[{"count":0},{"count":0}]}]}]})j", std::move(d));
  const ImportedFile& f = d.files[0];
  EXPECT_EQ(describe(d), "/s/b.c: 3=5 5=0 3,0,0=4 3,0,1=2 3,0,10=1 3,1,0=0 3,1,1=9 5,0,0=0 5,0,1=0 5,0,2=1 9,0,0=1\n");

  // Laid out after the line's own count, never above it (merged or odd data: 9 on a line run
  // 5 times, 1 on a line never run); an outcome at a line without a count (line 9) would
  // add a line, so it is left out.
  LaidOutRecord r = layOutRecord(f);
  ASSERT_EQ(r.functions.size(), 1u);
  ASSERT_EQ(r.functions[0].lines.size(), 2u);
  EXPECT_EQ(r.functions[0].lines[0].branches, (std::vector<std::uint16_t>{4, 2, 1, 0, 5}));
  EXPECT_EQ(r.functions[0].lines[1].branches, (std::vector<std::uint16_t>{0, 0, 0}));
}

TEST(Layout, FunctionsSharingTheirFirstLineGiveItsLinesToTheLastOfThem) {
  // Six functions a macro writes on two lines, then one of their own.
  auto make = [](bool withEnds) {
    const std::uint32_t e = withEnds ? 1 : 0;
    return fileOf({{"alpha_get", 6, 6 * e, 2}, {"alpha_set", 6, 6 * e, 1}, {"alpha_clear", 6, 6 * e, 0},
                   {"beta_get", 7, 7 * e, 0}, {"beta_set", 7, 7 * e, 0}, {"beta_clear", 7, 7 * e, 1}, {"main", 8, 12 * e, 1}},
                  {{6, 3}, {7, 3}, {9, 3}, {10, 3}});
  };
  // The last by name holds the line, called or not; the others keep their line and calls.
  const std::string laidOut = "alpha_clear@6x0:\nalpha_get@6x2:\nalpha_set@6x1: 6=3\n"
                              "beta_clear@7x1:\nbeta_get@7x0:\nbeta_set@7x0: 7=3\nmain@8x1: 9=3 10=3\n";
  EXPECT_EQ(shape(layOutRecord(make(true))), laidOut);
  // Without known ends (lcov 1.x tracefiles) the same.
  EXPECT_EQ(shape(layOutRecord(make(false))), laidOut);
  // Another capture that called other functions of the group gives the line to the same one.
  ImportedFile other = make(true);
  other.function("alpha_get").calls = 0;
  other.function("alpha_clear").calls = 5;
  EXPECT_EQ(shape(layOutRecord(other)), "alpha_clear@6x5:\nalpha_get@6x0:" + laidOut.substr(laidOut.find("\nalpha_set")));
}

TEST(Layout, FunctionsGivenInAnyOrderAreLaidOutByLineThenName) {
  // Few and many functions, given backwards, two of them on each line.
  for (int count : {6, 40}) {
    ImportedFile f;
    f.path = "/s/many.c";
    std::vector<std::pair<std::uint32_t, std::string>> expected;
    for (int k = count - 1; k >= 0; --k) {
      const std::string name = std::string(k % 2 ? "b" : "a") + std::to_string(k);
      ImportedFunction& fn = f.function(name);
      fn.startLine = 10 * static_cast<std::uint32_t>(k / 2) + 1;
      f.addLine(fn.startLine + 1, 1);
      expected.emplace_back(fn.startLine, name);
    }
    std::sort(expected.begin(), expected.end());
    LaidOutRecord r = layOutRecord(f);
    ASSERT_EQ(r.functions.size(), expected.size()) << count;
    for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(r.functions[k].name, expected[k].second) << count;
  }
}

namespace {

// The records an import makes, with the same import time: equal when the data are.
void expectSameRecords(const ImportedData& x, const ImportedData& y) {
  auto a = makeImportedData(x, 1), b = makeImportedData(y, 1);
  ASSERT_EQ(a->records.size(), b->records.size());
  for (std::size_t k = 0; k < a->records.size(); ++k) {
    EXPECT_EQ(a->records[k]->map, b->records[k]->map) << k;
    EXPECT_EQ(a->records[k]->counts, b->records[k]->counts) << k;
    EXPECT_EQ(a->records[k]->strings, b->records[k]->strings) << k;
  }
}

// A record of file f; a second round has other counts and one more function.
std::string record(int f, int round) {
  const std::string n = std::to_string(f);
  std::string r = "TN:t\nSF:/src/d" + std::to_string(f % 7) + "/f" + n + ".c\nFN:1,fn" + n + "\nFNDA:" +
                  std::to_string(f % 3 + round) + ",fn" + n + "\n";
  if (round) r += "FN:95,late" + n + "\nFNDA:1,late" + n + "\nDA:96,1\n";
  for (int l = 1; l < 90; l += 2) {
    r += "DA:" + std::to_string(l) + "," + std::to_string((l * f + round) % 5) + "\n";
    if (l % 10 == 1) r += "BRDA:" + std::to_string(l) + ",0," + std::to_string(round) + "," + std::to_string(f % 4) + "\n";
  }
  return r + "end_of_record\n";
}

}  // namespace

// A large plain tracefile is read in pieces, and in two halves at once: as the whole text;
// other inputs are read whole.
TEST(Inputs, ALargeTracefileReadInPiecesAndHalvesReadsAsTheWholeTextAndOtherInputsWhole) {
  // Records of many files, a line longer than a piece near the start, then again some of the
  // first files (so they are in both halves); the last line has no newline.
  std::string text;
  int files = 0;
  while (text.size() < (std::size_t(14) << 20)) {
    text += record(files++, 0);
    if (files == 30) text += "TN:" + std::string(std::size_t(5) << 20, 'x') + "\n";
  }
  for (int f = 0; f < 50; ++f) text += record(f, 1);
  text.pop_back();
  kgtest::TempDir dir;
  const std::string path = dir.file("large.info");
  kgtest::writeFile(path, text);
  const std::uint64_t half = tracefileSecondHalf(path);
  ASSERT_GT(half, text.size() / 2);
  ASSERT_LT(half, text.size());
  ImportedData whole, read, byLines;
  ImportError e;
  ASSERT_TRUE(readLcovTracefile(path, text, whole, e)) << e.text();
  bool handled = false;
  ASSERT_TRUE(readPlainTracefile(path, read, e, handled)) << e.text();
  EXPECT_TRUE(handled);
  ASSERT_EQ(read.files.size(), static_cast<std::size_t>(files));
  expectSameRecords(whole, read);
  // Fed line by line, the same again.
  {
    LcovTracefileReader reader("large.info", byLines, e, text.size());
    for (std::size_t from = 0, to; from < text.size(); from = to) {
      to = std::min(text.find('\n', from), text.size() - 1) + 1;
      ASSERT_TRUE(reader.feed(std::string_view(text).substr(from, to - from)));
    }
    ASSERT_TRUE(reader.finish());
  }
  expectSameRecords(whole, byLines);

  // Bad lines past the first piece, in the second half only, in both (the first counts); a
  // record cut short at the end, a last line cut short: as the whole text says.
  const std::size_t early = text.find("DA:", std::size_t(6) << 20), late = text.find("DA:", half + 1000);
  const std::string bad = "DA:x,1\n";
  for (const std::string& damaged : {text.substr(0, early) + bad + text.substr(early),
                                     text.substr(0, late) + bad + text.substr(late),
                                     text.substr(0, early) + bad + text.substr(early, late - early) + bad + text.substr(late),
                                     text.substr(0, text.rfind("end_of_record")), text.substr(0, text.size() - 3)}) {
    kgtest::writeFile(path, damaged);
    ImportedData d1, d2;
    ImportError e1, e2;
    EXPECT_FALSE(readLcovTracefile(path, damaged, d1, e1));
    EXPECT_FALSE(readPlainTracefile(path, d2, e2, handled));
    EXPECT_TRUE(handled);
    EXPECT_EQ(e1.text(), e2.text());
    EXPECT_GT(e2.line, 100000u) << "counted from the start of the file";
  }
  // A file without a record's end near its middle is read in one.
  kgtest::writeFile(path, "TN:" + std::string(std::size_t(9) << 20, 'x') + "\n");
  EXPECT_EQ(tracefileSecondHalf(path), 0u);

  // Compressed data, gcov JSON and empty files are read whole instead: nothing is read here.
  writeGzip(dir.file("big.info.gz"), text, 4096);
  kgtest::writeFile(dir.file("g.json"), "{\"files\": []}");
  kgtest::writeFile(dir.file("empty.info"), "");
  for (const char* name : {"big.info.gz", "g.json", "empty.info", "missing.info"}) {
    ImportedData none;
    EXPECT_FALSE(readPlainTracefile(dir.file(name), none, e, handled)) << name;
    EXPECT_FALSE(handled) << name;
    EXPECT_TRUE(none.files.empty()) << name;
  }
  // Read whole, compressed and plain text read alike, and the formats are told apart; a
  // truncated archive is an error, not a short input.
  std::string packed, plain;
  ASSERT_TRUE(readInputText(dir.file("big.info.gz"), packed, e)) << e.text();
  ASSERT_TRUE(readInputText(dir.file("empty.info"), plain, e)) << e.text();
  EXPECT_EQ(packed, text.substr(0, 4096));
  EXPECT_EQ(plain, "");
  EXPECT_EQ(detectFormat(packed), InputFormat::lcov);
  EXPECT_EQ(detectFormat("  \n{\"files\":[]}"), InputFormat::gcovJson);
  EXPECT_EQ(detectFormat("GIF89a"), InputFormat::unknown);
  packed = kgtest::readFile(dir.file("big.info.gz"));
  kgtest::writeFile(dir.file("cut.gz"), packed.substr(0, packed.size() - 6));
  EXPECT_FALSE(readInputText(dir.file("cut.gz"), plain, e));
  EXPECT_FALSE(readInputText(dir.file("missing.info"), plain, e));
  EXPECT_EQ(e.text().rfind(dir.file("missing.info") + ": cannot open", 0), 0u);
}

TEST(Exclusions, MarkedLinesBranchesAndFunctionsOfGcovDataAreLeftOutAsLcovDoes) {
  kgtest::TempDir dir;
  std::string src = dir.file("x.cc");
  kgtest::writeFile(src,
                    "int a() {\n"                              // 1
                    "  return 1;  // LCOV_EXCL_LINE\n"         // 2
                    "}\n"                                      // 3
                    "// LCOV_EXCL_START\n"                     // 4
                    "int b() { return 2; }\n"                  // 5
                    "// LCOV_EXCL_STOP\n"                      // 6
                    "int c(int x) { return x ? 1 : 0; }  // LCOV_EXCL_BR_LINE\n"  // 7
                    "int d(int x) { return x ? 1 : 0; }  // LCOV_EXCL_EXCEPTION_BR_LINE\n"  // 8
                    "int e(int x) { return x ? 1 : 0; }\n"     // 9
                    "// LCOV_EXCL_BR_START\n");               // 10, left open
  std::string doc = R"j({"files":[{"file":")j" + src + R"j(","functions":[)j"
      R"j({"name":"a","start_line":1,"end_line":3},{"name":"b","start_line":5,"end_line":5},)j"
      R"j({"name":"_ZN1SD0Ev","start_line":5,"end_line":5},{"name":"_ZN1SD2Ev","start_line":9,"end_line":9}],"lines":[)j";
  for (int l = 1; l <= 9; ++l)
    doc += std::string(l > 1 ? "," : "") + R"j({"line_number":)j" + std::to_string(l) +
           R"j(,"count":1,"branches":[{"count":1},{"count":0}]})j";
  doc += "]}]}";
  ImportedData d = gcov(doc);
  // The same data from a tracefile are lcov's already: nothing more is left out.
  ImportedData t = lcov("SF:" + src + "\nDA:2,1\nBRDA:7,0,0,1\nend_of_record\n");
  std::vector<std::string> warnings;
  applyExclusionMarkers(d, warnings);
  applyExclusionMarkers(t, warnings);
  EXPECT_EQ(warnings, (std::vector<std::string>{src + ": an LCOV_EXCL section is not closed; it reaches to the end of the file"}));
  const ImportedFile& f = d.files[0];
  std::vector<std::uint32_t> kept, branched;
  for (const auto& [l, hits] : f.lines) kept.push_back(l);
  for (const auto& [l, b] : f.branches) branched.push_back(l);
  EXPECT_EQ(kept, (std::vector<std::uint32_t>{1, 3, 6, 7, 8, 9}));
  EXPECT_EQ(branched, (std::vector<std::uint32_t>{1, 3, 6, 9}));
  std::vector<std::string> names;
  for (const auto& fn : f.functions) names.push_back(fn.name);
  // The variant left keeps its mark: its name is the same whatever else was left out.
  EXPECT_EQ(names, (std::vector<std::string>{"a", "S::~S() [D2]"}));
  EXPECT_EQ(t.files[0].lines.size(), 1u);
  EXPECT_EQ(t.files[0].branches.size(), 1u);
}
