// Cells of the summary: counts, percentages, elapsed times, dates and justification; name
// shortening, function display names and the name column width.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "engine/support/display_width.h"
#include "engine/views/cell_format.h"
#include "engine/views/name_style.h"

TEST(CellFormat, JustificationAndCountsKeepLongTextsWholeAndPercentShowsHundredOnlyWhenComplete) {
  EXPECT_EQ(justify_right("ab", 5, ' '), "   ab");
  EXPECT_EQ(justify_left("ab", 5, '.'), "ab...");
  EXPECT_EQ(justify_centre("abc", 8, '-'), "--abc---");
  EXPECT_EQ(justify_left(nullptr, 2, '*'), "**");
  EXPECT_EQ(justify_right("x", 5000, ' ').size(), 1024u);
  // Counts grow rather than lose digits.
  EXPECT_EQ(format_count(7, 42), "     42");
  EXPECT_EQ(format_count(5, 123456), "123456");
  EXPECT_EQ(format_small_count(6, 9999), "  9999");
  EXPECT_EQ(format_small_count(6, 10000), "  10K+");
  EXPECT_EQ(format_small_count(6, 65536 + 7), "     7");  // only the low 16 bits count
  // A percentage shows 100 only when complete.
  EXPECT_EQ(format_percent(5, 0, 0), "  -- ");
  EXPECT_EQ(format_percent(4, 0, 5), "  0%");
  EXPECT_EQ(format_percent(4, 5, 5), "100%");
  EXPECT_EQ(format_percent(4, 199, 200), " 99%");
  EXPECT_EQ(format_percent(4, 4294967294u, 4294967295u), " 99%");
  EXPECT_EQ(format_percent(4, 4294967295u, 1), "429496729500%");  // damaged data: no overflow
}

TEST(CellFormat, ElapsedTimesAndDates) {
  EXPECT_EQ(format_elapsed(0, 53), "0:05.3");
  EXPECT_EQ(format_elapsed(0, 600), "1:00.0");
  EXPECT_EQ(format_elapsed(0, 36000), "1:00:00.0");
  EXPECT_EQ(format_elapsed(0, 864005), "1 00:00:00.5");
  EXPECT_EQ(format_elapsed(14, 4294967295u), "4971 00:38:49.5");
  EXPECT_EQ(format_elapsed(8, 0), "  0:00.0");
  // Dates within half a year show the time of day.
  setenv("TZ", "UTC", 1);
  tzset();
  const std::uint32_t now = 1800000000;  // 2027-01-15 08:00 UTC
  set_format_date_now(now);
  EXPECT_EQ(format_date(0, now - 15552000), "07/19 08:00");
  EXPECT_EQ(format_date(0, now - 15552001), "07/19/2026");
  EXPECT_EQ(format_date(0, now), "01/15 08:00");
  EXPECT_EQ(format_date(0, now + 60), "01/15/2027");  // the future shows the year
}

TEST(NameShortening, TextsPathsAndFunctionNames) {
  EXPECT_EQ(shorten_leftmost("abcdefghij", 6), "abc...");
  EXPECT_EQ(shorten_rightmost("abcdefghij", 6), "...hij");
  EXPECT_EQ(shorten_leftmost("abcdefghij", 2), "..");
  EXPECT_EQ(shorten_leftmost("abc", 3), "abc");
  EXPECT_EQ(directory_segment("/a/b/c/"), "c/");
  EXPECT_EQ(directory_segment("lib/"), "lib/");
  EXPECT_EQ(shorten_path_leftmost("/usr/local/src/project/lib/", 16), "/usr/local/...");
  EXPECT_EQ(shorten_path_rightmost("/usr/local/src/project/lib/", 16), ".../project/lib/");
  EXPECT_EQ(shorten_path_rightmost("/usr/local/src/project/lib/", 3), "...");
  // The parts of a function's name the show bits leave out.
  const std::string f = "ns::Cls::f(int) const";
  EXPECT_EQ(function_display_name(f, 7), f);
  EXPECT_EQ(function_display_name(f, 6), "Cls::f(int) const");
  EXPECT_EQ(function_display_name(f, 3), "ns::Cls::f");
  EXPECT_EQ(function_display_name("Cls::operator==(const Cls&)", 5), "Cls::==(const Cls&)");
  EXPECT_EQ(function_display_name("Cls::operator()(int)", 5), "Cls::()(int)");
  EXPECT_EQ(function_display_name("Cls::operator new(unsigned long)", 5), "Cls::new(unsigned long)");
  EXPECT_EQ(function_display_name("Cls::operatorX(int)", 5), "Cls::operatorX(int)");
  EXPECT_EQ(function_display_name("f(int) [clone .cold]", 3), "f [clone .cold]");
  EXPECT_EQ(function_display_name("a::b", 6), "b");
}

TEST(NameShortening, UnicodeNamesAreMeasuredAndCutByTheColumnsTheyTake) {
  // A wide character takes two columns, an accented one one; a stray byte is one character.
  EXPECT_EQ(kgDisplayWidth("\xff" "aé"), 3u);
  EXPECT_EQ(kgCharColumns(U'Ａ'), 2u);
  EXPECT_EQ(kgLeadingColumns("テスト", 3), "テ");  // never half a character
  EXPECT_EQ(kgTrailingColumns("テスト", 5), "スト");
  // Shortened names end where the columns do, and a cell is padded by columns.
  EXPECT_EQ(shorten_leftmost("テストテスト.c", 8), "テス...");
  EXPECT_EQ(shorten_rightmost("テストテスト.c", 8), "...ト.c");
  EXPECT_EQ(shorten_leftmost("größenordnung", 8), "größe...");
  EXPECT_EQ(shorten_path_rightmost("ソース/共通/テスト/", 12), ".../テスト/");
  EXPECT_EQ(justify_left("テスト.c", 10), "テスト.c  ");
  const NameStyle style;
  EXPECT_EQ(kgDisplayWidth(file_name_cell("テストテスト.c", 9, style)), 9u);
  EXPECT_EQ(kgDisplayWidth(function_name_cell("größe", 9, style)), 9u);
}

TEST(NameColumn, WidthIsClampedAndAbsorbsWindowChangesAndCellsFollowTheStyle) {
  EXPECT_EQ(clamp_name_column_width(250), 200u);
  EXPECT_EQ(clamp_name_column_width(10), 32u);
  NameStyle s;
  s.nameColumnWidth = 40;
  s.chosenWidth = 40;
  // The window was as wide as its columns; 20 more characters go to the name column.
  EXPECT_EQ(resized_name_column_width(s, 120, 100, true), 60u);
  s.nameColumnWidth = 60;
  EXPECT_EQ(resized_name_column_width(s, 80, 120, false), 40u);  // never below the chosen width
  EXPECT_EQ(resized_name_column_width(s, 100, 120, true), 60u);  // widening never shrinks it
  // The cells follow the style.
  s = NameStyle{};
  EXPECT_EQ(directory_name_cell("/usr/local/src/project/lib/", 16, s), ".../project/lib/");
  s.directoryNames = rightmostSegment;
  EXPECT_EQ(directory_name_cell("/usr/local/src/project/lib/", 16, s), "lib/            ");
  EXPECT_EQ(file_name_cell("a_very_long_file_name.c", 10, s), "a_very_...");
  s.longFileNames = keepRightmost;
  EXPECT_EQ(file_name_cell("a_very_long_file_name.c", 10, s), "..._name.c");
  s.showBits = showClassQualifier;
  EXPECT_EQ(function_name_cell("Cls::f(int)", 12, s), "Cls::f      ");
}
