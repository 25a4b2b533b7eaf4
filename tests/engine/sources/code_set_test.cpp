// The plain-text test, code-set detection and the EUC conversions on real bytes.
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "engine/sources/code_set.h"
#include "tests/common/test_support.h"

namespace {

using kgtest::TempDir;
using kgtest::writeFile;

bool plainTextFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  bool text = isPlainText(fd);
  off_t pos = lseek(fd, 0, SEEK_CUR);
  close(fd);
  EXPECT_EQ(pos, 0);
  return text;
}

// Ten odd bytes in the first hundred are too many, nine are not; a NUL byte near the start
// makes any file binary. The test leaves the file where it was.
TEST(PlainTextTest, OddBytesNearTheStartMakeAFileBinary) {
  TempDir dir;
  const std::pair<std::string, bool> files[] = {
      {std::string(91, 'a') + std::string(9, '\x01'), true},
      {std::string(90, 'a') + std::string(5, '\x80') + std::string(5, '\x7f'), false},
      {std::string("int a;\0", 7) + std::string(2000, 'b'), false},
      {std::string(600, 'b') + std::string("\0", 1), true},
      {"", true},
      {"a\b\t\n\f\r\x1b" + std::string(10, 'z'), true},
  };
  for (const auto& [bytes, text] : files) {
    writeFile(dir.file("f"), bytes);
    EXPECT_EQ(plainTextFile(dir.file("f")), text) << bytes.substr(0, 20);
  }
  EXPECT_FALSE(plainTextFile(dir.path()));  // a directory
}

// (Shift-JIS and the JIS forms: the source file test opens files of each.)
TEST(CodeSetDetection, JapaneseEncodingsAreRecognisedAndOthersAreNot) {
  EXPECT_EQ(detectCodeSetOfBytes("int main() { return 0; }\n"), codeSetPlain);
  // Hiragana "a" then a kanji whose trail byte Shift-JIS cannot have.
  EXPECT_EQ(detectCodeSetOfBytes("\xa4\xa2\xb0\xfe\n"), codeSetEuc);
  EXPECT_EQ(detectCodeSetOfBytes("\xc6\xfc\xcb\xdc\n"), codeSetEuc);  // FC cannot follow a kana
  EXPECT_EQ(detectCodeSetOfBytes("\xb0\xa1\xb0\xa1\n"), codeSetEucOrSjis);
  // Terminal colours are not JIS; Unicode is not Shift-JIS, though "Nihongo" in UTF-8 starts
  // with E6 97 A5, a Shift-JIS lead and trail to a naive test.
  EXPECT_EQ(detectCodeSetOfBytes("\x1b[31mred\x1b[0m\n"), codeSetPlain);
  EXPECT_EQ(detectCodeSetOfBytes("// \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\nint x;\n"), codeSetPlain);
  EXPECT_EQ(detectCodeSetOfBytes("// caf\xc3\xa9\n"), codeSetPlain);
  EXPECT_EQ(detectCodeSetOfBytes(std::string("a\0b", 3)), codeSetNotText);
  // The same share of odd control bytes as the plain-text test allows.
  EXPECT_EQ(detectCodeSetOfBytes(std::string(90, 'a') + std::string(10, '\x01')), codeSetNotText);
  EXPECT_EQ(detectCodeSetOfBytes(std::string(91, 'a') + std::string(9, '\x01')), codeSetPlain);
}

TEST(EucConversion, EveryJisX0208CellRoundTripsThroughShiftJisAndJis) {
  std::string euc;
  for (int a = 0xA1; a <= 0xFE; ++a) {
    for (int b = 0xA1; b <= 0xFE; ++b) {
      euc += static_cast<char>(a);
      euc += static_cast<char>(b);
    }
    euc += '\n';
  }
  for (int k = 0xA1; k <= 0xDF; ++k) {
    euc += '\x8e';
    euc += static_cast<char>(k);
  }
  std::string sjis, back;
  ASSERT_TRUE(eucToShiftJis(euc, sjis));
  ASSERT_TRUE(shiftJisToEuc(sjis, back));
  EXPECT_EQ(back, euc);
  std::string sjisAgain;
  ASSERT_TRUE(eucToShiftJis(back, sjisAgain));
  EXPECT_EQ(sjisAgain, sjis);
  for (std::uint32_t cs : {codeSetJisNew, codeSetJisOld, codeSetJisNec}) {
    std::string jis, euc2, jis2, escape;
    ASSERT_TRUE(eucToJis(euc, cs, "", jis));
    ASSERT_TRUE(jisToEuc(jis, euc2, &escape));
    EXPECT_EQ(euc2, euc);
    ASSERT_TRUE(eucToJis(euc2, cs, escape, jis2));
    EXPECT_EQ(jis2, jis);
  }
}

TEST(EucConversion, ShiftJisAgreesWithTheCLibraryForAssignedCharacters) {
  iconv_t cd = iconv_open("SHIFT_JIS", "EUC-JP");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no EUC-JP converter";
  int compared = 0;
  for (int a = 0xB0; a <= 0xF4; ++a) {  // the kanji rows
    for (int b = 0xA1; b <= 0xFE; ++b) {
      char in[2] = {static_cast<char>(a), static_cast<char>(b)};
      char out[8];
      char* ip = in;
      char* op = out;
      size_t il = 2, ol = sizeof out;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) continue;  // unassigned
      std::string mine;
      ASSERT_TRUE(eucToShiftJis(std::string(in, 2), mine));
      ASSERT_EQ(mine, std::string(out, op - out)) << std::hex << a << " " << b;
      ++compared;
    }
  }
  iconv_close(cd);
  EXPECT_GT(compared, 6000);
}

TEST(EucConversion, BytesThatAreNotValidInTheSourceEncodingAreRefused) {
  std::string out;
  EXPECT_FALSE(shiftJisToEuc("ab\x81", out));         // lead without a trail
  EXPECT_FALSE(shiftJisToEuc("ab\x81\x7f", out));     // trail out of range
  EXPECT_FALSE(shiftJisToEuc("\xfa\x40", out));       // vendor extension without EUC form
  EXPECT_FALSE(jisToEuc("\x1b$B\x46", out));          // half a character
  EXPECT_FALSE(jisToEuc("caf\xe9", out));             // eight-bit byte in seven-bit text
  EXPECT_FALSE(eucToShiftJis("\x8f\xb0\xa1", out));   // JIS X 0212 has no Shift-JIS form
}

}  // namespace
