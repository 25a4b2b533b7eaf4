// The installation's and the user's resource files: which wins, what is missing, what is shipped.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <set>

#include "engine/settings/resource_database.h"
#include "engine/settings/settings_startup.h"
#include "engine/settings/settings_writer.h"
#include "settings_test_util.h"
#include "tests/common/test_support.h"

namespace {

// An installation directory with the given application-defaults files.
struct Installation {
  kgtest::TempDir dir;
  Installation() {
    mkdir(dir.file("UI").c_str(), 0755);
    mkdir(dir.file("UI/app-defaults").c_str(), 0755);
  }
  void appDefaults(const std::string& name, const std::string& text) {
    kgtest::writeFile(dir.file("UI/app-defaults/" + name), text);
  }
  ResourceSettingsInput input(const std::string& userFile) {
    ResourceSettingsInput in;
    in.installDir = dir.path();
    in.userDefaultsFile = userFile;
    return in;
  }
};

std::string value(const char* name) {
  std::string v;
  return lookupNamedText(name, v) ? v : "<none>";
}

}  // namespace

TEST(ResourceFiles, TheUsersFileBeatsTheDisplayAndTheDefaultsWhichBeatTheFallbackLinesAndItsErrorTextsAreShown) {
  Installation inst;
  inst.appDefaults("Kestrelgauge", "*summaryLines: 40\n*helpFile: app_help.txt\n*showCounts: false\n");
  kgtest::writeFile(inst.dir.file("user"), "*summaryLines: 60\n"
                                           "Kestrelgauge*corruptKgvFile: Your data file is damaged;\\n collect it again.\n"
                                           "Kestrelgauge*noOverWriteFile: Your settings could not be saved\n");
  std::vector<std::string> warnings = loadResourceSettings(inst.input(inst.dir.file("user")));
  EXPECT_TRUE(warnings.empty());
  KG_Settings& s = kgSettings();
  EXPECT_EQ(s.summaryLines.value, 60);       // user over application defaults
  EXPECT_FALSE(s.showCounts.value);          // application defaults over the built-in value
  EXPECT_EQ(value("helpFile"), "app_help.txt");  // application defaults over a fallback line
  EXPECT_EQ(value("viewportFitsText"), "true");  // fallback lines are there
  EXPECT_EQ(getenv("OI_LIB"), inst.dir.file("UI"));
  // The display's resources and the command line's lines sit below the user's file.
  ResourceSettingsInput in = inst.input(inst.dir.file("user"));
  in.displayResources = "*summaryLines: 20\n*nameColumnWidth: 50\n";
  in.commandLineResources = {"*nameColumnWidth: 60", "*showToolbar: off"};
  in.greyBackground = true;
  EXPECT_TRUE(loadResourceSettings(in).empty());
  EXPECT_EQ(kgSettings().summaryLines.value, 60);
  EXPECT_EQ(kgSettings().nameColumnWidth.value, 60);
  EXPECT_FALSE(kgSettings().showToolbar.value);
  char* type = nullptr;
  XrmValue v;
  ASSERT_TRUE(XrmGetResource(resourceDatabase(), "kestrel.motif.background", "Kestrelgauge.Look.Background", &type, &v));
  EXPECT_STREQ(v.addr, "grey");

  // A user's message for an error replaces the table's text in dialogs, not on the console.
  EXPECT_EQ(errorMessageWithName(corruptKgvFile), "Your data file is damaged;\n collect it again.");
  EXPECT_EQ(errorMessageWithName(fileTooShort), errorText(fileTooShort));
  EXPECT_EQ(errorMessage(corruptKgvFile), errorShortText(corruptKgvFile));
  EXPECT_EQ(writeViewSettings(inst.dir.file("no/such/dir/file")).context, "Your settings could not be saved");
  setErrorTextLookup(nullptr);
}

TEST(ResourceFiles, TheShippedApplicationDefaultsAgreeWithTheBuiltInValues) {
  std::string shipped = kgtest::sourceDir() + "/data/UI/app-defaults/Kestrelgauge";
  kgtest::TextDatabase none("");
  buildSettings(none.source());
  std::string builtIn = kgtest::writtenAll(true);

  kgtest::TextDatabase file(kgtest::readFile(shipped));
  KG_Settings& s = kgtest::settingsFrom(file);
  EXPECT_TRUE(file.warnings.empty());
  for (KG_Resource* r : registeredResources()) EXPECT_TRUE(r->found) << r->name() << " not shipped";
  EXPECT_EQ(kgtest::writtenAll(true), builtIn);
  EXPECT_EQ(s.lineNumberPaneTitle.value, " Line");

  // The template for the user's file only holds comments until the user edits it.
  kgtest::TextDatabase templ(kgtest::readFile(kgtest::sourceDir() + "/data/UI/app-defaults/Kestrelgauge.Xdefaults"));
  kgtest::settingsFrom(templ);
  for (KG_Resource* r : registeredResources()) EXPECT_FALSE(r->found) << r->name();
}

// The shipped colours of the highlight kinds come over the built-in reverse video on a display
// with colours only; the user's own choice wins over them.
TEST(ResourceFiles, TheShippedHighlightColoursApplyToColourDisplaysAndGiveWayToTheUser) {
  Installation inst;
  const std::string dir = kgtest::sourceDir() + "/data/UI/app-defaults/";
  inst.appDefaults("Kestrelgauge", kgtest::readFile(dir + "Kestrelgauge"));
  inst.appDefaults("Kestrelgauge-color", kgtest::readFile(dir + "Kestrelgauge-color"));
  kgtest::writeFile(inst.dir.file("user"), "*testedLineBackground: orange\n");
  ResourceSettingsInput in = inst.input(inst.dir.file("user"));
  loadResourceSettings(in);
  KG_Settings& s = kgSettings();
  for (const KG_HighlightResource* r : {&s.usedLineBackground, &s.unusedLineBackground, &s.deadcodeLineBackground,
                                        &s.inspectedLineForeground, &s.unusedLineForeground})
    EXPECT_EQ(r->value, "reverse") << r->name();
  EXPECT_EQ(s.testedLineBackground.value, "orange");
  in.colorDisplay = true;
  loadResourceSettings(in);
  // Loading again makes the settings anew.
  KG_Settings& c = kgSettings();
  // Five backgrounds apart from each other and from the colours of partly taken and changed lines.
  std::set<std::string> backgrounds = {c.usedLineBackground.value, c.unusedLineBackground.value,
                                       c.deadcodeLineBackground.value, c.inspectedLineBackground.value,
                                       c.partlyTakenLineBackground.value, c.changedLineBackground.value};
  EXPECT_EQ(backgrounds.size(), 6u);
  EXPECT_EQ(c.unusedLineForeground.value, "white");
  EXPECT_EQ(c.usedLineForeground.value, "black");
  EXPECT_EQ(c.testedLineBackground.value, "orange");
  EXPECT_EQ(c.testedLineForeground.value, "black");
}

TEST(ResourceFiles, MissingLanguageFilesAreReportedAndEnglishIsShownAndJavaTextsAreMerged) {
  Installation inst;
  inst.appDefaults("Kestrelgauge.msg", "*loadingKgvDataBusyMsg: Loading (ja)\n");
  ResourceSettingsInput in = inst.input(inst.dir.file("no-user-file"));
  in.language = 1;
  std::vector<std::string> warnings = loadResourceSettings(in);
  ASSERT_EQ(warnings.size(), 2u);
  std::string dir = inst.dir.file("UI/app-defaults");
  EXPECT_EQ(warnings[0], "The Japanese message file (" + dir +
                             "/Kestrelgauge.msg2) does not exist or is not readable.\n"
                             "Messages will be displayed in English.");
  EXPECT_EQ(warnings[1], "The Japanese label file (" + dir +
                             "/Kestrelgauge.label) does not exist or is not readable.\n"
                             "Labels will be displayed in English.");
  EXPECT_EQ(kgSettings().loadingKgvDataBusyMsg.value, "Loading (ja)");

  // English reads no language files and says nothing.
  in.language = 0;
  EXPECT_TRUE(loadResourceSettings(in).empty());
  EXPECT_EQ(kgSettings().loadingKgvDataBusyMsg.value, "Loading requested data.");
  // Java's texts are merged after loading when their file can be read.
  inst.appDefaults("Kestrelgauge.java.msg", "*usedFunctionText: used method\n");
  EXPECT_EQ(kgSettings().usedFunctionText.value, "used");
  EXPECT_EQ(mergeJavaResourceFiles(inst.dir.path()).size(), 1u);
  EXPECT_EQ(kgSettings().usedFunctionText.value, "used method");
}

TEST(ResourceFiles, TheDefaultSortOrderComesFromTheUsersFileAndRejectedValuesComeBackAsWarnings) {
  Installation inst;
  kgtest::writeFile(inst.dir.file("user"), "*summaryLines: many\n*sortCriterion: nonsense\n");
  EXPECT_EQ(loadResourceSettings(inst.input(inst.dir.file("user"))).size(), 2u);
  EXPECT_EQ(kgSettings().summaryLines.value, 30);
  EXPECT_EQ(defaultSortOrder(), 11);
  for (const auto& [word, id] : {std::pair{"l_unused%", 7}, {"br_taken%", 21}, {"ch_unused", 24}}) {
    kgtest::writeFile(inst.dir.file("user"), std::string("Kestrelgauge*sortCriterion: ") + word + "\n");
    EXPECT_TRUE(loadResourceSettings(inst.input(inst.dir.file("user"))).empty());
    EXPECT_EQ(defaultSortOrder(), id);
  }
  kgSettings().sortCriterion.set(25);
  EXPECT_EQ(defaultSortOrder(), 25);
  kgSettings().sortCriterion.set(26);
  EXPECT_EQ(defaultSortOrder(), 11);
  kgSettings().sortCriterion.set(99);
  EXPECT_EQ(defaultSortOrder(), 11);
  // A user's file that is no regular file is skipped: reading a pipe nobody writes to would wait for ever.
  std::string fifo = inst.dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_TRUE(loadResourceSettings(inst.input(fifo)).empty());
  EXPECT_EQ(kgSettings().summaryLines.value, 30);
}

TEST(UserPaths, TildeAndEnvironmentReferencesAreExpanded) {
  const char* oldHome = getenv("HOME");
  std::string saved = oldHome ? oldHome : "";
  setenv("HOME", "/home/tester", 1);
  setenv("KG_TEST_DIR", "/data", 1);
  unsetenv("KG_TEST_UNSET");
  EXPECT_EQ(userDefaultsPath(), "/home/tester/.kestrel.Xdefaults");
  EXPECT_EQ(expandUserPath("~"), "/home/tester");
  EXPECT_EQ(expandUserPath("$KG_TEST_DIR/x"), "/data/x");
  EXPECT_EQ(expandUserPath("${KG_TEST_DIR}y/${KG_TEST_UNSET}z"), "/datay/z");
  EXPECT_EQ(expandUserPath("a$/b${unterminated"), "a$/b${unterminated");
  EXPECT_EQ(expandUserPath("/plain/path"), "/plain/path");
  EXPECT_EQ(expandUserPath("~root/x").rfind("/", 0), 0u);
  if (oldHome)
    setenv("HOME", saved.c_str(), 1);
  else
    unsetenv("HOME");
}

TEST(UserDefaultsFile, IsCreatedFromTheTemplateOnlyWhenThereIsNoneAndNeverReplaced) {
  Installation inst;
  std::string user = inst.dir.file(".kestrel.Xdefaults");
  EXPECT_EQ(createUserDefaultsFileFromTemplate(inst.dir.path(), user), "");  // no template, no file
  EXPECT_FALSE(kgtest::fileExists(user));
  inst.appDefaults("Kestrelgauge.Xdefaults", std::string(3000, '!') + "\n*showCounts: false\n");
  std::string info = createUserDefaultsFileFromTemplate(inst.dir.path(), user);
  EXPECT_EQ(info.rfind("The file " + user + " has been created for you.\n"
                       "This file allows you to customize the look-and-feel of the Kestrelgauge Viewer.\n\n",
                       0),
            0u);
  EXPECT_NE(info.find("Please refer to the Kestrelgauge User's Guide for more information.\n"),
            std::string::npos);
  EXPECT_EQ(kgtest::readFile(user), kgtest::readFile(inst.dir.file("UI/app-defaults/Kestrelgauge.Xdefaults")));

  // Once it is there it is the user's: nothing happens again.
  kgtest::writeFile(user, "! edited\n");
  EXPECT_EQ(createUserDefaultsFileFromTemplate(inst.dir.path(), user), "");
  EXPECT_EQ(kgtest::readFile(user), "! edited\n");
  // A link whose target is gone (a dot-files directory not mounted) is left alone.
  ASSERT_EQ(unlink(user.c_str()), 0);
  ASSERT_EQ(symlink("unmounted/kestrel.Xdefaults", user.c_str()), 0);
  EXPECT_EQ(createUserDefaultsFileFromTemplate(inst.dir.path(), user), "");
  struct stat st;
  ASSERT_EQ(lstat(user.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // Nor is a file the user may not read (root reads every file).
  if (geteuid() == 0) return;
  ASSERT_EQ(unlink(user.c_str()), 0);
  kgtest::writeFile(user, "secret\n");
  chmod(user.c_str(), 0);
  EXPECT_EQ(createUserDefaultsFileFromTemplate(inst.dir.path(), user), "");
  chmod(user.c_str(), 0600);
  EXPECT_EQ(kgtest::readFile(user), "secret\n");
}
