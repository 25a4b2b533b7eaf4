// The runtime option table's accessors and the option-name comparison.
#include <gtest/gtest.h>

#include "engine/support/runtime_options.h"
#include "engine/support/string_helpers.h"

// Resetting first means no value set by another test leaks in, so KESTREL starts false here.
TEST(RuntimeOptions, ValuesAreSetAndReadByTheirKindAndAnotherKindIsAnInternalError) {
  resetRuntimeOptions();
  EXPECT_FALSE(getBoolOption(KESTREL));
  // The boolean option is set through the numeric setter, and 1 reads back as true.
  setOption(KESTREL, 1);
  EXPECT_TRUE(getBoolOption(KESTREL));
  EXPECT_EQ(getStringOption(KESTREL_HOME), nullptr);
  setStringOption(KESTREL_HOME, "/opt/kg");
  EXPECT_STREQ(getStringOption(KESTREL_HOME), "/opt/kg");
  // Straight after a reset, this integer option reads as 20.
  EXPECT_EQ(getIntOption(QUOR_HELP_MAX_WAIT), 20);
  // EXPECT_EXIT runs the call in a child process, so the exit with code 1 does not end the test
  // run.
  EXPECT_EXIT(getIntOption(KESTREL_HOME), testing::ExitedWithCode(1),
              "Internal error: option kestrel-home is not an integer option\\.");
  EXPECT_EXIT(getOption(392), testing::ExitedWithCode(1), "option index 392 out of range");
  // Resetting again leaves the defaults for whatever runs next.
  resetRuntimeOptions();
  // Names match ignoring case, hyphens and underscores.
  EXPECT_TRUE(optionNamesMatch("-force-merge", "forcemerge"));
  EXPECT_TRUE(optionNamesMatch("FORCE_MERGE", "-force-merge"));
  // Hyphens and underscores are skipped wherever they stand, not only at the front.
  EXPECT_TRUE(optionNamesMatch("--_lock-ing", "locking"));
  EXPECT_FALSE(optionNamesMatch("forcemerg", "forcemerge"));
  // A name one letter shorter or one letter longer does not match.
  EXPECT_FALSE(optionNamesMatch("sorts", "sort"));
}
