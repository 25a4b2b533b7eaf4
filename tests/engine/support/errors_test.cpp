// Error texts, the text a failure carries and the dialog wrapping.
#include "engine/support/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

TEST(ErrorMessages, AFailureTellsItsContextAndSystemErrorEveryTimeAndNothingElseDoes) {
  const ErrorCode failure = systemError(lockDirNotCreated, ENOENT, "Lock name: %s", "/tmp/.lock.quor.a.kgv");
  const std::string told = std::string(errorShortText(lockDirNotCreated)) +
                           "\nLock name: /tmp/.lock.quor.a.kgv\nSystem error code: 2 (" + strerror(ENOENT) + ")";
  EXPECT_EQ(errorMessage(failure), told);
  EXPECT_EQ(errorMessage(failure), told);
  const ErrorCode copy = failure;
  EXPECT_NE(errorDialogText("Locking", copy).find("System error code: 2"), std::string::npos);
  // Another failure of the same code, and success, carry nothing of it.
  EXPECT_EQ(errorMessage(lockDirNotCreated), errorShortText(lockDirNotCreated));
  EXPECT_EQ(errorMessage(allOK), "Everything was OK.");
  // Told in another context, the system's part stays.
  EXPECT_EQ(errorMessage(withContext(failure, "File: a.kgv")),
            std::string(errorShortText(lockDirNotCreated)) + "\nFile: a.kgv\nSystem error code: 2 (" +
                strerror(ENOENT) + ")");
  EXPECT_EQ(errorMessage(systemError(notOurFile, 0)), errorShortText(notOurFile));
}

TEST(DialogWrapping, BreaksAtLastBlankWithinSixtyOneCharacters) {
  std::string word61(61, 'x');
  EXPECT_EQ(wrapDialogText(word61), std::string(60, 'x') + "\n" + "x");
  std::string sixty(60, 'y');
  EXPECT_EQ(wrapDialogText(sixty), sixty);
  // A blank at position 61 (the 61st character) is still inside the window.
  std::string s = std::string(60, 'a') + " bbb";
  EXPECT_EQ(wrapDialogText(s), std::string(60, 'a') + "\nbbb");
  EXPECT_EQ(errorDialogText("Couldn't export", allOK), "Couldn't export:\n Everything was OK.");
}
