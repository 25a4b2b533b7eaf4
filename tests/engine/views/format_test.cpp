// Cells of the summary: counts, percentages, elapsed times, dates and justification.
#include "engine/views/cell_format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

// Of the five fill characters, two go to the left and three to the right, so an odd remainder
// lands on the right.
TEST(CellFormat, JustificationKeepsLongTextsWhole) {
  EXPECT_EQ(justify_right("ab", 5, ' '), "   ab");
  EXPECT_EQ(justify_left("ab", 5, '.'), "ab...");
  EXPECT_EQ(justify_centre("abc", 8, '-'), "--abc---");
  EXPECT_EQ(justify_right("abcdef", 3, ' '), "abcdef");
  EXPECT_EQ(justify_left(nullptr, 2, '*'), "**");
  // The result is capped at 1024 characters, whatever width is asked for.
  EXPECT_EQ(justify_right("x", 5000, ' ').size(), 1024u);
}

TEST(CellFormat, CountsGrowRatherThanLoseDigits) {
  EXPECT_EQ(format_count(7, 42), "     42");
  EXPECT_EQ(format_count(5, 123456), "123456");
  EXPECT_EQ(format_small_count(6, 9999), "  9999");
  EXPECT_EQ(format_small_count(6, 10000), "  10K+");
  EXPECT_EQ(format_small_count(6, 65536 + 7), "     7");  // only the low 16 bits count
}

TEST(CellFormat, PercentShowsHundredOnlyWhenComplete) {
  // A zero total gives -- instead of dividing by zero.
  EXPECT_EQ(format_percent(5, 0, 0), "  -- ");
  EXPECT_EQ(format_percent(4, 0, 5), "  0%");
  EXPECT_EQ(format_percent(4, 5, 5), "100%");
  // 199/200 is 99.5 and truncates to 99, so 100% needs used to equal total.
  EXPECT_EQ(format_percent(4, 199, 200), " 99%");
  EXPECT_EQ(format_percent(4, 1, 1000), "  0%");
  EXPECT_EQ(format_percent(4, 4294967295u, 4294967295u), "100%");
  EXPECT_EQ(format_percent(4, 4294967294u, 4294967295u), " 99%");
  EXPECT_EQ(format_percent(4, 4294967295u, 1), "429496729500%");  // damaged data: no overflow
}

TEST(CellFormat, ElapsedTimes) {
  // The second argument is in tenths of a second, so 53 is 5.3 seconds.
  EXPECT_EQ(format_elapsed(0, 53), "0:05.3");
  EXPECT_EQ(format_elapsed(0, 599), "0:59.9");
  EXPECT_EQ(format_elapsed(0, 600), "1:00.0");
  EXPECT_EQ(format_elapsed(0, 36000), "1:00:00.0");
  EXPECT_EQ(format_elapsed(0, 864005), "1 00:00:00.5");
  // 4294967295 tenths is 429496729.5 s, which is 4971 days and 2329.5 s, or 38:49.5; the 15
  // characters run past width 14.
  EXPECT_EQ(format_elapsed(14, 4294967295u), "4971 00:38:49.5");
  EXPECT_EQ(format_elapsed(8, 0), "  0:00.0");
}

TEST(CellFormat, DatesWithinHalfAYearShowTheTimeOfDay) {
  setenv("TZ", "UTC", 1);
  tzset();
  const std::uint32_t now = 1800000000;  // 2027-01-15 08:00 UTC
  set_format_date_now(now);
  // 15552000 seconds is 180 days: a date exactly that old still shows the time, and one second
  // more shows the year.
  EXPECT_EQ(format_date(0, now - 15552000), "07/19 08:00");
  EXPECT_EQ(format_date(0, now - 15552001), "07/19/2026");
  EXPECT_EQ(format_date(0, now), "01/15 08:00");
  EXPECT_EQ(format_date(0, now + 60), "01/15/2027");  // the future shows the year
  EXPECT_EQ(format_date(13, now), "  01/15 08:00");
}
