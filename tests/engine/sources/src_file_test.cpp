// Opening, showing and writing back source files the way the annotated source window does.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/adjust/marker_comments.h"
#include "engine/sources/code_set.h"
#include "engine/sources/source_search_path.h"
#include "engine/sources/source_signature.h"
#include "engine/sources/source_text.h"
#include "engine/sources/src_file.h"
#include "engine/support/temp_file.h"
#include "tests/common/kgv_test_util.h"
#include "tests/engine/coverage/full_disk.h"
#include "tests/engine/sources/scripted_prompter.h"

namespace {

using kgtest::readFile;
using kgtest::TempDir;
using kgtest::writeFile;

const char* kPrompt = "Can't find source file \"%s\".  New name:";

// What the window shows of a text read from the source.
std::vector<std::string> shown(const SourceText& text, const SrcFile& src) {
  std::vector<std::string> lines;
  for (std::size_t n = 1; n <= text.lineCount(); ++n) lines.push_back(sourceDisplayForm(text.view(n), src.displayCodeSet()));
  return lines;
}

// A private temporary directory for the converted copies, checked for leftovers.
class SourceFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TMPDIR", tmp.path().c_str(), 1);
    kgResetTempDirectory();
    sourceSearchPath().clear();
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    kgResetTempDirectory();
    sourceSearchPath().clear();
  }
  std::vector<std::string> temporaries() const { return kgtest::filesIn(tmp.path()); }
  TempDir tmp;
  TempDir dir;
  kgtest::ScriptedPrompter prompter;
};

// Japanese sources are shown from an EUC copy in the temporary directory, and edited lines
// are written back through another copy; the file comes back byte for byte.
TEST_F(SourceFiles, JapaneseFilesAreShownFromAnEucCopyAndWrittenBackUnchanged) {
  struct Case {
    std::string bytes;
    std::uint32_t codeSet;
    std::vector<std::string> shown;
  } cases[] = {
      {"/* \x93\xfa\x96\x7b\x8c\xea */\nint x; // \xb1\xb2\n\nchar* s = \"\x83\x5c\";\n", codeSetShiftJis,
       {"/* \xc6\xfc\xcb\xdc\xb8\xec */", "int x; // \x8e\xb1\x8e\xb2", " ", "char* s = \"\xa5\xbd\";"}},
      {"/* \x1b$B\x46\x7c\x4b\x5c\x38\x6c\x1b(B */\nint a;\n\x1b$B\x24\x22\x1b(B\n", codeSetJisNew,
       {"/* \xc6\xfc\xcb\xdc\xb8\xec */", "int a;", "\xa4\xa2"}},
      {"/* \x1b$@\x46\x7c\x1b(J ok */\n", codeSetJisOld, {"/* \xc6\xfc ok */"}},
      {"/* \x1bK\x46\x7c\x4b\x5c\x1bH */\n", codeSetJisNec, {"/* \xc6\xfc\xcb\xdc */"}},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file("jp.c");
    writeFile(path, c.bytes);
    SrcFile src;
    SourceText text;
    ASSERT_EQ(src.openForReading(path, kPrompt, 0, prompter), allOK);
    EXPECT_EQ(src.fileCodeSet(), c.codeSet);
    EXPECT_EQ(src.displayCodeSet(), codeSetEuc);
    ASSERT_EQ(temporaries().size(), 1u);
    EXPECT_EQ(temporaries()[0].rfind("kgXRd", 0), 0u);
    ASSERT_EQ(text.read(src), allOK);
    EXPECT_EQ(shown(text, src), c.shown) << c.codeSet;
    src.closeReading();
    EXPECT_TRUE(temporaries().empty());
    ASSERT_EQ(src.openForWriting(path, "Save as:", true, prompter), allOK);
    ASSERT_EQ(temporaries().size(), 1u);
    EXPECT_EQ(temporaries()[0].rfind("kgXWr", 0), 0u);
    ASSERT_EQ(text.write(src), allOK);
    ASSERT_EQ(src.finishWriting(), allOK);
    EXPECT_EQ(readFile(path), c.bytes) << c.codeSet;
    EXPECT_TRUE(temporaries().empty());
  }
}

TEST_F(SourceFiles, ANewerSourceAsksOnceUnlessOnlyTheViewersMarkersChangedAndDecliningAsksForAnotherName) {
  std::string path = dir.file("new.c");
  writeFile(path, "int a;\n");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  const auto built = static_cast<std::uint32_t>(st.st_mtime);
  SrcFile src;
  prompter.continues = {false};
  prompter.names = {""};
  EXPECT_EQ(src.openForReading(path, kPrompt, built, prompter), noFileName);
  EXPECT_EQ(prompter.questions,
            std::vector<std::string>{"Source file has been modified since object file was compiled."});
  EXPECT_EQ(prompter.asked, std::vector<std::string>{"Can't find source file \"new.c\".  New name:"});
  EXPECT_EQ(src.state(), SrcFile::stateNew);

  kgtest::ScriptedPrompter yes, none;
  SrcFile accepted, older;
  EXPECT_EQ(accepted.openForReading(path, kPrompt, built, yes), allOK);
  EXPECT_EQ(yes.questions.size(), 1u);
  EXPECT_EQ(older.openForReading(path, kPrompt, built + 10, none), allOK);
  EXPECT_TRUE(none.questions.empty());

  // The data's content signature tells a source the viewer only marked from one edited since
  // the build: only the edited one is asked about.
  const std::string compiled = "int f(int x) {\n  if (x)\n    return 1; // kestrel: tested\n  return 0;\n}\n";
  const std::uint32_t recorded = sourceContentSignature(compiled);
  path = dir.file("f.c");
  const auto opens = [&](const std::string& text) {
    writeFile(path, text);
    struct stat st;
    stat(path.c_str(), &st);
    kgtest::ScriptedPrompter asked;
    SrcFile src;
    src.setRecordedSignature(recorded);
    EXPECT_EQ(src.openForReading(path, kPrompt, static_cast<std::uint32_t>(st.st_mtime), asked), allOK);
    // What was read is the whole file, from its first line.
    SourceText read;
    EXPECT_EQ(read.read(src), allOK);
    EXPECT_EQ(read.lineCount(), 5u);
    return asked.questions.size();
  };
  // Marks as the window writes them, one turned off, and the marks of every kind on one line.
  EXPECT_EQ(opens("int f(int x) { /* kestrel: inspected */\n  if (x) /* kestrel: deadcode */\n"
                  "    return 1; // kestrel: NOT tested\n  return 0; /* kestrel: tested */ /* kestrel: deadcode */\n}\n"),
            0u);
  // A mark in another form than the window's, a blank, another line: the text changed.
  EXPECT_EQ(opens("int f(int x) { // kestrel: deadcode\n  if (x)\n    return 1; // kestrel: tested\n  return 0;\n}\n"), 1u);
  EXPECT_EQ(opens("int f(int x)  {\n  if (x)\n    return 1; // kestrel: tested\n  return 0;\n}\n"), 1u);
  EXPECT_EQ(opens("int f(int x) {\n  if (x)\n    return 2; // kestrel: tested\n  return 0;\n}\n"), 1u);
}

TEST_F(SourceFiles, AMissingFileIsFoundAlongTheUserPathOrByAskingTheUser) {
  TempDir src1, src2;
  writeFile(src2.file("util.c"), "int util;\n");
  std::string userpath = src1.path() + ":" + src2.path();
  initSourceSearchPath(&userpath);
  SrcFile viaPath;
  ASSERT_EQ(viaPath.openForReading("/build/gone/util.c", kPrompt, 0, prompter), allOK);
  EXPECT_EQ(viaPath.foundName(), src2.file("util.c"));
  EXPECT_TRUE(prompter.asked.empty());

  TempDir elsewhere;
  writeFile(elsewhere.file("main.c"), "int main;\n");
  prompter.names = {"/no/such/main.c", elsewhere.file("main.c")};
  SrcFile viaUser;
  ASSERT_EQ(viaUser.openForReading("/build/gone/main.c", kPrompt, 0, prompter), allOK);
  EXPECT_EQ(viaUser.foundName(), elsewhere.file("main.c"));
  ASSERT_EQ(prompter.asked.size(), 2u);
  EXPECT_EQ(prompter.asked[1], "Can't find source file \"main.c\".  New name:");
  // The user's directory is searched from now on.
  writeFile(elsewhere.file("other.c"), "int other;\n");
  SrcFile next;
  EXPECT_EQ(next.openForReading("/build/gone/other.c", kPrompt, 0, prompter), allOK);
  EXPECT_EQ(prompter.asked.size(), 2u);
}

TEST_F(SourceFiles, BinaryFilesDevicesAndPipesAreRefusedWithoutHanging) {
  std::string bin = dir.file("a.out");
  writeFile(bin, std::string("\x7f" "ELF\0\0\0", 8));
  std::string fifo = dir.file("pipe.c");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {bin, fifo, dir.path()}) {
    kgtest::ScriptedPrompter p;
    SrcFile src;
    EXPECT_EQ(src.openForReading(path, kPrompt, 0, p), noFileName) << path;
    EXPECT_EQ(p.errors, std::vector<std::string>{"File is not a plain text file"});
    EXPECT_EQ(p.asked.size(), 1u);
  }
}

TEST_F(SourceFiles, AnAnnotatedCopyGoesToTheNameTheUserChoosesAndKeepsTheSource) {
  std::string path = dir.file("s.c");
  writeFile(path, "x\n");
  SrcFile src;
  ASSERT_EQ(src.openForReading(path, kPrompt, 0, prompter), allOK);
  src.closeReading();
  prompter.names = {dir.file("no/such/dir/out.txt"), dir.file("out.txt")};
  ASSERT_EQ(src.openForWriting(path, "Write listing to:", false, prompter), allOK);
  EXPECT_EQ(src.outputName(), dir.file("out.txt"));
  EXPECT_EQ(src.writeLine("    1  x"), allOK);
  EXPECT_EQ(src.finishWriting(), allOK);
  EXPECT_EQ(readFile(dir.file("out.txt")), "    1  x\n");
  EXPECT_EQ(readFile(path), "x\n");
  // Writing through a symbolic link replaces the file it points at, not the link.
  ASSERT_EQ(symlink(path.c_str(), dir.file("link.c").c_str()), 0);
  ASSERT_EQ(src.openForWriting(dir.file("link.c"), "", true, prompter), allOK);
  EXPECT_EQ(src.writeLine("y"), allOK);
  EXPECT_EQ(src.finishWriting(), allOK);
  EXPECT_EQ(readFile(path), "y\n");
  struct stat st;
  ASSERT_EQ(lstat(dir.file("link.c").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// Marks every line of the file dead code as the window does and saves it on a disk with room
// for `limit` bytes: 0 when the write failed with fileWriteFailed, 1 when it succeeded.
int markEveryLineOnFullDisk(const std::string& path, rlim_t limit) {
  return kgtest::onAFullDisk(limit, [&] {
    kgtest::ScriptedPrompter p;
    SrcFile src;
    SourceText text;
    CvgAdjustSet set;
    if (src.openForReading(path, kPrompt, 0, p) != allOK || text.read(src) != allOK) return 2;
    src.closeReading();
    for (std::size_t n = 1; n <= text.lineCount(); ++n) editAdjustmentLine(text, n, adjLineDead, set);
    if (src.openForWriting(path, "", true, p) != allOK) return 2;
    text.write(src);
    return src.finishWriting() == fileWriteFailed ? 0 : 1;
  });
}

TEST_F(SourceFiles, AWriteBackThatRunsOutOfSpaceLeavesTheSourceIntact) {
  std::string text, jtext;
  for (int i = 0; i < 4000; ++i) {
    text += "int line" + std::to_string(i) + ";\n";
    jtext += "// \x93\xfa\x96\x7b " + std::to_string(i) + "\n";
  }
  writeFile(dir.file("big.c"), text);
  EXPECT_EQ(markEveryLineOnFullDisk(dir.file("big.c"), 20000), 0);
  EXPECT_EQ(readFile(dir.file("big.c")), text);
  writeFile(dir.file("big_sjis.c"), jtext);
  // Room for the converted copy that is shown, not for the edited text.
  EXPECT_EQ(markEveryLineOnFullDisk(dir.file("big_sjis.c"), 100000), 0);
  EXPECT_EQ(readFile(dir.file("big_sjis.c")), jtext);
  // Nothing is left behind in the directory but the two sources.
  EXPECT_EQ(kgtest::filesIn(dir.path()), (std::vector<std::string>{"big.c", "big_sjis.c"}));
}

TEST_F(SourceFiles, AnEditedLineThatShiftJisCannotHoldFailsTheWriteAndKeepsTheFile) {
  std::string path = dir.file("jp.c");
  const std::string sjis = "// \x93\xfa\n";
  writeFile(path, sjis);
  SrcFile src;
  ASSERT_EQ(src.openForReading(path, kPrompt, 0, prompter), allOK);
  src.closeReading();
  ASSERT_EQ(src.openForWriting(path, "", true, prompter), allOK);
  EXPECT_EQ(src.writeLine("// \x8f\xb0\xa1"), allOK);  // a JIS X 0212 character
  const ErrorCode rc = src.finishWriting();
  EXPECT_EQ(rc, fileWriteFailed);
  EXPECT_NE(rc.detail().find("Translating from EUC"), std::string::npos);
  EXPECT_EQ(readFile(path), sjis);
  EXPECT_TRUE(temporaries().empty());
}

// What the window does: the text as its bytes, one marker edited, saved in place.
std::string editOneLineAndSave(const std::string& path, std::size_t line, CvgAdjust kind,
                               SourcePrompter& prompter, std::vector<std::string>* display = nullptr) {
  SrcFile src;
  SourceText text;
  EXPECT_EQ(src.openForReading(path, kPrompt, 0, prompter), allOK);
  EXPECT_EQ(text.read(src), allOK);
  src.closeReading();
  if (display) *display = shown(text, src);
  CvgAdjustSet set;
  editAdjustmentLine(text, line, kind, set);
  EXPECT_TRUE(text.edited(line));
  EXPECT_EQ(src.openForWriting(path, "Write source to file:", true, prompter), allOK);
  EXPECT_EQ(text.write(src), allOK);
  EXPECT_EQ(src.finishWriting(), allOK);
  return text.line(line);
}

TEST_F(SourceFiles, SavingAfterOneEditChangesOnlyThatLinesMarkerAndOnlyAsTheFilesOwnBytes) {
  // UTF-8, Latin-1 bytes, a 20,000-byte line, CRLF ends, a form feed, a single blank, an empty
  // line, a C1 control, and no newline at the end: all of it must come back as it was.
  const std::string longLine = "static const char k[] = \"" + std::string(20000 - 27, 'x') + "\";";
  ASSERT_EQ(longLine.size(), 20000u);
  const std::vector<std::string> lines = {
      "/* Gr\xc3\xbc\xc3\x9f dich, \xe2\x82\xac and \xf0\x9f\x98\x80 */",
      "// Latin-1: caf\xe9 na\xefve",
      longLine,
      "int covered(void) {\r",
      "  return 1;\r",
      "}\r",
      "\f",
      " ",
      "",
      "// bell \x07 and C1 \xc2\x85 here",
      "int last(void) { return 0; }",
  };
  auto join = [&](std::size_t edited, const std::string& with) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i == edited ? with : lines[i]) + (i + 1 < lines.size() ? "\n" : "");
    return text;
  };
  const std::string original = join(lines.size(), "");
  const std::string path = dir.file("mixed.c");
  writeFile(path, original);
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  // "\xefv" looks like Shift-JIS, but the rest cannot be converted: the file opens as it is.
  SrcFile probe;
  ASSERT_EQ(probe.openForReading(path, kPrompt, 0, prompter), allOK);
  EXPECT_EQ(probe.fileCodeSet(), codeSetPlain);
  EXPECT_TRUE(temporaries().empty());
  probe.closeReading();

  std::vector<std::string> display;
  EXPECT_EQ(editOneLineAndSave(path, 5, adjLineDead, prompter, &display), "  return 1; /* kestrel: deadcode */");
  EXPECT_EQ(readFile(path), join(4, "  return 1; /* kestrel: deadcode */\r"));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // On screen: UTF-8 as its characters; Latin-1 bytes and controls as "?"; the whole long line.
  EXPECT_EQ(display, (std::vector<std::string>{lines[0], "// Latin-1: caf? na?ve", longLine, "int covered(void) {",
                                             "  return 1;", "}", "^L", " ", " ", "// bell ? and C1 ?? here",
                                             lines[10]}));

  // Taking the marker off again gives the file back exactly.
  editOneLineAndSave(path, 5, 0, prompter);
  EXPECT_EQ(readFile(path), original);
  EXPECT_TRUE(temporaries().empty());

  // Shift-JIS edited as its bytes comes back unchanged elsewhere.
  const std::string sjis = "/* \x93\xfa\x96\x7b\x8c\xea */\r\nint x; // \xb1\xb2\r\nint y;";
  writeFile(path, sjis);
  editOneLineAndSave(path, 3, adjLineInspected, prompter);
  EXPECT_EQ(readFile(path), sjis + " /* kestrel: inspected */");
  EXPECT_TRUE(temporaries().empty());
}

}  // namespace
