// "Update ~/.kestrel.Xdefaults": the real command merges the settings; its failures are error 33.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "engine/settings/settings_writer.h"
#include "settings_test_util.h"
#include "tests/common/test_support.h"

namespace {

// Runs each case with its own temporary directory for the settings file of the command.
class UpdateCommand : public ::testing::Test {
 protected:
  // Points TMPDIR at this case's own directory so leftoverTempFiles sees only the temporary files
  // this case makes, and builds the settings from an empty database so each case starts from the
  // built-in values and changes them through settings.
  void SetUp() override {
    setenv("TMPDIR", tmp.path().c_str(), 1);
    setenv("PATH", "/usr/bin:/bin", 1);  // the installation's bin/ holds the command; PATH does not
    settings = &kgtest::settingsFrom(none);
  }
  // PATH is put back from path, which was read when the fixture was constructed, before SetUp
  // replaced it; TMPDIR is unset rather than restored.
  void TearDown() override {
    unsetenv("TMPDIR");
    setenv("PATH", path.c_str(), 1);
  }

  // Counts the entries of tmp whose names start with kgXdf, the prefix the temporary settings
  // files get; zero after a call means the temporary file was removed again.
  size_t leftoverTempFiles() const {
    size_t n = 0;
    DIR* d = opendir(tmp.path().c_str());
    while (dirent* e = readdir(d))
      if (std::string(e->d_name).rfind("kgXdf", 0) == 0) ++n;
    closedir(d);
    return n;
  }

  kgtest::TempDir home;
  kgtest::TempDir tmp;
  kgtest::TextDatabase none{""};
  KG_Settings* settings = nullptr;
  // Initialised at construction, before SetUp runs, so it holds the caller's PATH, or
  // "/usr/bin:/bin" when none is set.
  const std::string path = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
  std::string install = kgtest::buildDir();
};

}  // namespace

TEST_F(UpdateCommand, MergesIntoTheUsersFileKeepingTheirOtherLines) {
  std::string user = home.file(".kestrel.Xdefaults");
  kgtest::writeFile(user,
                    "! my own settings\n"
                    "XTerm*background: black\n"
                    "Kestrelgauge*summaryLines: 50\n"
                    "*showCounts:   false\n"
                    "Kestrelgauge*loadingKgvDataBusyMsg: Patience,\\n\\\n please.\n"
                    "#include \".Xresources.local\"\n"
                    "kestrel*nameColumnWidth: \\\n   48\n");
  // Both values differ from the file: 64 must replace the 50, and coverageChangesOption, absent
  // from the file, must be added.
  settings->summaryLines.setValue(64);
  settings->coverageChangesOption.set(KG_FileUpdateResource::reload);
  SettingsOutcome o = updateUserDefaultsFile(install, user);
  ASSERT_EQ(o.code, allOK) << o.code.detail();
  EXPECT_TRUE(o.consoleWarnings.empty());
  std::string text = kgtest::readFile(user);
  // The user's comment, the other program's line and the #include stay where they were; the loose
  // "*showCounts" and "kestrel*" lines, the second one continued over two lines, are rewritten as
  // Kestrelgauge* lines with the current values true and 32.
  EXPECT_EQ(text.rfind("! my own settings\nXTerm*background: black\nKestrelgauge*summaryLines: 64\n"
                       "Kestrelgauge*showCounts: true\n"
                       "Kestrelgauge*loadingKgvDataBusyMsg: Patience,\\n\\\n please.\n"
                       "#include \".Xresources.local\"\n"
                       "Kestrelgauge*nameColumnWidth: 32\n",
                       0),
            0u)
      << text;
  // A setting the file did not have is appended after the existing lines.
  EXPECT_NE(text.find("\nKestrelgauge*coverageChangesOption: reload\n"), std::string::npos);
  EXPECT_EQ(text.find("summaryLines: 50"), std::string::npos);
  EXPECT_EQ(leftoverTempFiles(), 0u);

  // The next session reads what was merged.
  kgtest::TextDatabase next(text);
  KG_Settings& n = kgtest::settingsFrom(next);
  EXPECT_EQ(n.summaryLines.value, 64);
  // The word reload reads back as the value 3.
  EXPECT_EQ(n.coverageChangesOption.value, 3);
  EXPECT_EQ(n.loadingKgvDataBusyMsg.value, "Patience,\n please.");

  // Updating again changes nothing that is already right.
  ASSERT_EQ(updateUserDefaultsFile(install, user).code, allOK);
  // A second merge produces the very same bytes.
  EXPECT_EQ(kgtest::readFile(user), text);
}

// The quote in the folder's name reaches the command's shell line in one piece.
TEST_F(UpdateCommand, CreatesTheUsersFileWhenThereIsNoneEvenInAFolderNamedWithAQuote) {
  std::string user = home.file("it's a dir/.kestrel.Xdefaults");
  ASSERT_EQ(mkdir(home.file("it's a dir").c_str(), 0755), 0);
  settings->showToolbar = false;
  SettingsOutcome o = updateUserDefaultsFile(install, user);
  ASSERT_EQ(o.code, allOK) << o.code.detail();
  kgtest::TextDatabase back(kgtest::readFile(user));
  KG_Settings& b = kgtest::settingsFrom(back);
  EXPECT_FALSE(b.showToolbar.value);
  EXPECT_TRUE(b.showToolbar.found);
  // A newly created file holds only the GUI-editable resources.
  EXPECT_FALSE(b.adjustmentCommentFormat.found);  // only what the GUI changes
}

TEST_F(UpdateCommand, NoTemporaryDirectoryGivesError19ACommandMissingOrFailing33AndAnEmptyOneANotice) {
  const std::string user = home.file(".kestrel.Xdefaults");
  // A temporary directory that is not there: error 19.
  setenv("TMPDIR", home.file("gone").c_str(), 1);
  SettingsOutcome o = updateUserDefaultsFile(install, user);
  EXPECT_EQ(o.code, writeError);
  EXPECT_EQ(o.messageName, "noCreateTempFile");
  EXPECT_EQ(o.context, "Unable to create temporary file");
  EXPECT_EQ(o.code.detail().rfind("Temp file name: " + home.file("gone") + "/kgXdf", 0), 0u) << o.code.detail();
  setenv("TMPDIR", tmp.path().c_str(), 1);
  // An unknown command is error 33, and the console warning lists the search path: PATH, then the
  // installation directory and its bin.
  settings->xdefaultsUpdateCommandString.value = "no_such_xdef_editor --merge";
  o = updateUserDefaultsFile(install, user);
  EXPECT_EQ(o.code, cmdErrStatus);
  EXPECT_EQ(o.messageName, "noUpdateResourceFile");
  EXPECT_EQ(o.context, "Unable to update your resource file");
  EXPECT_EQ(o.consoleWarnings, std::vector<std::string>{"\n\nWarning: Command 'no_such_xdef_editor' not found in PATH:\n\n"
                                                        "/usr/bin:/bin:" + install + ":" + install + "/bin\n"});
  // false exits with status 1, which the detail reports.
  settings->xdefaultsUpdateCommandString.value = "false";
  o = updateUserDefaultsFile(install, user);
  EXPECT_EQ(o.code, cmdErrStatus);
  EXPECT_NE(o.code.detail().find("Exit status: 1"), std::string::npos);
  // An empty command is no error but a notice: no file is created and no temporary file is left.
  settings->xdefaultsUpdateCommandString.value = "";
  o = updateUserDefaultsFile(install, user);
  EXPECT_EQ(o.code, allOK);
  EXPECT_EQ(o.notice, "Kestrelgauge*xdefaultsUpdateCommandString is unset");
  EXPECT_EQ(leftoverTempFiles(), 0u);
  EXPECT_FALSE(kgtest::fileExists(user));
}

TEST_F(UpdateCommand, TheCommandGetsItsArgumentsAndNoneOfTheViewersOpenFiles) {
  // A command of the user's own that records what it was given.
  std::string record = home.file("record");
  std::string script = home.file("my-editor");
  // The script records its arguments separated by "|", then the contents of its fifth argument,
  // the temporary settings file, then the descriptors its shell holds open.
  kgtest::writeFile(script, "#!/bin/sh\nprintf '%s|' \"$@\" > '" + record +
                                "'\ncat \"$5\" >> '" + record + "'\nls /proc/$$/fd >> '" + record + "'\n");
  chmod(script.c_str(), 0755);
  // Left open across the call so the listing can show whether the child inherited it.
  int fd = open("/dev/null", O_RDONLY);  // an open descriptor without close-on-exec
  ASSERT_GE(fd, 3);
  settings->xdefaultsUpdateCommandString.value = script + " extra";
  settings->summaryLines.setValue(77);
  SettingsOutcome o = updateUserDefaultsFile(install, home.file("user file"));
  close(fd);
  ASSERT_EQ(o.code, allOK) << o.code.detail();
  std::string got = kgtest::readFile(record);
  // The command's own extra words come first, then Kestrelgauge, the installation directory, the
  // user's file and the temporary file in tmp, which is therefore "$5".
  std::string head = "extra|Kestrelgauge|" + install + "|" + home.file("user file") + "|" + tmp.path() + "/kgXdf";
  EXPECT_EQ(got.rfind(head, 0), 0u) << got;
  EXPECT_NE(got.find("Kestrelgauge*summaryLines: 77\n"), std::string::npos);
  // Only the standard descriptors (and the one ls itself opens) are left.
  size_t list = got.find("showBlocksTotal");
  list = got.find('\n', list) + 1;
  std::string fds = got.substr(list);
  EXPECT_EQ(fds.find("\n" + std::to_string(fd) + "\n"), std::string::npos) << fds;
  EXPECT_EQ(leftoverTempFiles(), 0u);
}
