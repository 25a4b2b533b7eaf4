// Writing settings back: lines that read back the same, the ordinary save, dumps and failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "engine/settings/resource_database.h"
#include "engine/settings/settings_writer.h"
#include "settings_test_util.h"
#include "tests/common/test_support.h"

using kgtest::settingsFrom;
using kgtest::TextDatabase;
using kgtest::written;

namespace {

// The GUI-editable resources in table order, each followed by a blank.
std::string editable() {
  std::string s;
  for (KG_Resource* r : registeredResources())
    if (r->guiEditable) s += std::string(r->name()) + " ";
  return s;
}

// The resource names of a resource file's lines ("Kestrelgauge*NAME: ..."), each followed by a blank.
std::string names(const std::string& text) {
  std::string s;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Kestrelgauge*", 0) == 0 && line.find(':') != std::string::npos)
      s += line.substr(13, line.find(':') - 13) + " ";
  return s;
}

}  // namespace

TEST(ResourceLines, EveryTextSurvivesTheRoundTripThroughTheFile) {
  TextDatabase d("");
  KG_Settings& s = settingsFrom(d);
  // Newlines become continued lines; blanks at the ends are kept between double quotes.
  s.sourceNeedsSavePrompt.value = "First line\nsecond line\n";
  EXPECT_EQ(written(s.sourceNeedsSavePrompt),
            "Kestrelgauge*sourceNeedsSavePrompt: First line\\n\\\nsecond line\\n\\\n\n");
  EXPECT_EQ(written(s.adjustmentDisableString), "Kestrelgauge*adjustmentDisableString: \" NOT\"\n");
  EXPECT_EQ(written(s.adjustmentCommentFormat), "Kestrelgauge*adjustmentCommentFormat: \" /* %s */\"\n");
  EXPECT_EQ(written(s.crmsCommandString), "Kestrelgauge*crmsCommandString: \n");
  s.crmsCommandString.value = "C:\\new\\101 tab";

  // A whole dump reads back to the same table, texts with backslashes and blanks included.
  std::string all = kgtest::writtenAll(true);
  TextDatabase back(all);
  KG_Settings& t = settingsFrom(back);
  EXPECT_TRUE(back.warnings.empty());
  EXPECT_EQ(t.sourceNeedsSavePrompt.value, "First line\nsecond line\n");
  EXPECT_EQ(t.crmsCommandString.value, "C:\\new\\101 tab");
  EXPECT_EQ(t.adjustmentDisableString.value, " NOT");
  EXPECT_EQ(t.lineNumberPaneTitle.value, " Line");
  EXPECT_EQ(t.coverageActualPrompt.value, "(Actual coverage) ");
  EXPECT_EQ(kgtest::writtenAll(true), all);
  std::string v;
  ASSERT_TRUE(lookupResourceString(back.db(), "crmsCommandString", v));
  EXPECT_EQ(v, "C:\\new\\101 tab");
}

TEST(OrdinarySave, WritesExactlyTheGuiEditableResourcesInTableOrderAndADumpAllOfThem) {
  TextDatabase d("");
  settingsFrom(d);
  const std::string gui = editable();
  EXPECT_EQ(names(kgtest::writtenAll(false)), gui);
  // What the window's dialogs change, and nothing of the texts and commands it never edits.
  for (const char* n : {"summaryLines ", "sortCriterion ", "showChangedLines ", "coverageChangesOption ", "listFilesFlat "})
    EXPECT_NE(gui.find(n), std::string::npos) << n;
  for (const char* n : {"adjustmentCommentFormat ", "helpBrowserCommand ", "lineNumberPaneTitle "})
    EXPECT_EQ(gui.find(n), std::string::npos) << n;
  const std::string all = names(kgtest::writtenAll(true));
  EXPECT_EQ(static_cast<std::size_t>(std::count(all.begin(), all.end(), ' ')), kSettingsResourceCount);
  kgtest::TempDir dir;
  ASSERT_EQ(dumpResources(dir.file("all"), true).code, allOK);
  ASSERT_EQ(dumpResources(dir.file("gui"), false).code, allOK);
  EXPECT_EQ(kgtest::readFile(dir.file("all")), kgtest::writtenAll(true));
  EXPECT_EQ(names(kgtest::readFile(dir.file("gui"))), gui);
  EXPECT_EQ(dumpResources(dir.file("nowhere/all"), true).code, errorOccured);
}

TEST(WriteViewSettings, ReplacesTheChosenFileOrWhatItsLinkNamesAndSaysWhichCannotBeWritten) {
  kgtest::TempDir dir;
  std::string path = dir.file("my.Xdefaults");
  kgtest::writeFile(path, "old contents that go away\n");
  chmod(path.c_str(), 0640);
  TextDatabase d("");
  KG_Settings& s = settingsFrom(d);
  s.summaryLines.setValue(55);
  s.coverageChangesOption.set(KG_FileUpdateResource::reload);
  SettingsOutcome o = writeViewSettings(path);
  ASSERT_EQ(o.code, allOK) << o.code.detail();
  std::string text = kgtest::readFile(path);
  EXPECT_EQ(text.find("old contents"), std::string::npos);
  EXPECT_EQ(names(text), editable());
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // A settings file kept as a link stays a link.
  std::string link = dir.file(".kestrel.Xdefaults");
  ASSERT_EQ(symlink("my.Xdefaults", link.c_str()), 0);
  kgtest::writeFile(path, "! mine\n");
  ASSERT_EQ(writeViewSettings(link).code, allOK);
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(kgtest::readFile(path), text);

  // The written file is a resource file the next session reads back.
  TextDatabase next(text);
  KG_Settings& n = settingsFrom(next);
  EXPECT_EQ(n.summaryLines.value, 55);
  EXPECT_EQ(n.coverageChangesOption.value, 3);

  // A file that cannot be created gives error 19 naming it, however often the dialog is asked.
  path = dir.file("missing-dir/settings");
  o = writeViewSettings(path);
  EXPECT_EQ(o.code, writeError);
  EXPECT_EQ(o.messageName, "noOverWriteFile");
  EXPECT_EQ(o.context, "Unable to overwrite the file");
  EXPECT_EQ(o.code.detail().rfind("File: " + path + "\nSystem error code: ", 0), 0u) << o.code.detail();
  std::string dialog = errorDialogText(o.context, o.code);
  EXPECT_EQ(dialog.rfind("Unable to overwrite the file:\n ", 0), 0u);
  EXPECT_NE(dialog.find("File: "), std::string::npos);
  EXPECT_EQ(errorDialogText(o.context, o.code), dialog);

  // A directory chosen by mistake is not a file that can be overwritten.
  o = writeViewSettings(dir.path());
  EXPECT_EQ(o.code, writeError);
  EXPECT_NE(o.code.detail().find(strerror(EISDIR)), std::string::npos);
}
