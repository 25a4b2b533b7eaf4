// Reading preferences from a user's resources: kinds, ranges, words, defaults and the table.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "engine/coverage/sort_orders.h"
#include "engine/settings/resource_converters.h"
#include "engine/settings/resource_table.h"
#include "settings_test_util.h"

using kgtest::settingsFrom;
using kgtest::TextDatabase;
using kgtest::written;

TEST(ResourceTable, EveryResourceIsRegisteredOnceInTableOrderAndARebuildReplacesThem) {
  TextDatabase a("*summaryLines: 40\n");
  settingsFrom(a);
  TextDatabase d("*summaryLines: 50\n");
  KG_Settings& s = settingsFrom(d);
  EXPECT_EQ(s.summaryLines.value, 50);
  const auto& reg = registeredResources();
  ASSERT_EQ(reg.size(), kSettingsResourceCount);
  std::set<std::string> names;
  for (KG_Resource* r : reg) names.insert(r->name());
  EXPECT_EQ(names.size(), kSettingsResourceCount);
  EXPECT_EQ(findResource("summaryLines"), &s.summaryLines);
  EXPECT_EQ(findResource("noSuchSetting"), nullptr);
  {
    KG_BoolResource extra(d.source(), "extraSwitch", true, false);
    EXPECT_EQ(registeredResources().back(), &extra);
  }
  EXPECT_EQ(registeredResources().size(), kSettingsResourceCount);
  // Without any resources nothing is found and nothing is said (the shipped defaults test
  // the values).
  TextDatabase none("");
  settingsFrom(none);
  for (KG_Resource* r : registeredResources()) EXPECT_FALSE(r->found) << r->name();
  EXPECT_TRUE(none.warnings.empty());
}

// What a user writes, and what is kept of it: the value as the settings file saves it.
TEST(ResourceValues, WhatAUserWritesIsReadAsMeantOrKeepsTheDefaultWithAWarning) {
  struct Case {
    const char* line;
    const char* kept;
  };
  const std::vector<Case> accepted = {
      // Ranges are clamped, never refused; blanks around a number do not matter.
      {"summaryLines: 500", "100"}, {"nameColumnWidth: 99999999999999", "200"},
      {"filePollPauseInterval: -7", "1"}, {"viewerWindowMinWidth:  640  ", "640"},
      // Words, in any case.
      {"coverageChangesOption: reload", "reload"}, {"outlineDataColumnSeparators: all", "all"},
      {"directoryNames: rightmost", "rightmost"}, {"longFunctionNames: Rightmost", "rightmost"},
      {"sortCriterion: BR_Untaken%", "br_untaken%"},
      // The usual spellings of yes and no.
      {"showCounts: off", "false"}, {"showToolbar: No", "false"}, {"highlightUsedLines: yes", "true"},
      {"highlightTestedLines: 1", "true"}, {"hideDeadcodeCounts: TRUE  ", "true"},
      // Reverse and default in any spelling; without a display any colour name as written.
      {"usedLineForeground: re-verse", "reverse"}, {"unusedLineBackground: De-Fault", "default"},
      {"usedLineBackground: re_Verse", "reverse"}, {"deadcodeLineBackground: REVERSE", "reverse"},
      {"testedLineBackground: light sea green", "light sea green"},
      // Quoted strings lose their quotes when read, and get them back when written.
      {"adjustmentCommentFormat: \" // %s\"", "\" // %s\""}, {"adjustmentDisableString: NEVER", "\"NEVER\""}};
  const std::vector<Case> refused = {
      {"summaryLines: lots", "30"}, {"adjustmentExtractWarnThreshold: 12abc", "50"},
      {"coverageChangesOption: sometimes", "prompt"}, {"outlineHeaderColumnSeparators: stripes", "none"},
      {"showLineNumbers: maybe", "true"}, {"sortCriterion: biggest", "al_unused"}};
  for (const auto& [cases, warnings] : {std::pair{accepted, 0u}, std::pair{refused, 6u}}) {
    std::string text;
    for (const Case& c : cases) text += std::string("*") + c.line + "\n";
    TextDatabase d(text);
    settingsFrom(d);
    for (const Case& c : cases) {
      const std::string name = std::string(c.line).substr(0, std::strchr(c.line, ':') - c.line);
      ASSERT_NE(findResource(name.c_str()), nullptr) << name;
      EXPECT_EQ(written(*findResource(name.c_str())), "Kestrelgauge*" + name + ": " + c.kept + "\n") << c.line;
    }
    ASSERT_EQ(d.warnings.size(), warnings) << text;
  }
  TextDatabase d("*summaryLines: lots\n*sortCriterion: biggest\n");
  settingsFrom(d);
  ASSERT_EQ(d.warnings.size(), 2u);
  EXPECT_NE(d.warnings[0].find(errorText(invalidSortingOrder)), std::string::npos) << d.warnings[0];
  EXPECT_NE(d.warnings[1].find("\"lots\""), std::string::npos) << d.warnings[1];
  EXPECT_NE(d.warnings[1].find("Kestrelgauge*summaryLines"), std::string::npos) << d.warnings[1];
}

TEST(ResourceValues, ChangesFromTheWindowAreClampedAndSavedAsTheNextSessionShouldSeeThem) {
  TextDatabase d("");
  KG_Settings& s = settingsFrom(d);
  s.summaryLines.setValue(1000);
  EXPECT_EQ(s.summaryLines.value, 100);
  s.summaryLines.setValue(42);
  EXPECT_EQ(s.summaryLines.value, 42);
  // The automatic reload of a running session is saved as a question for the next one.
  s.coverageChangesOption.set(KG_FileUpdateResource::automaticReload);
  EXPECT_EQ(written(s.coverageChangesOption), "Kestrelgauge*coverageChangesOption: prompt\n");
  s.coverageChangesOption.set(KG_FileUpdateResource::ignore);
  EXPECT_EQ(written(s.coverageChangesOption), "Kestrelgauge*coverageChangesOption: ignore\n");
  s.outlineDataColumnSeparators.setValue(9);
  EXPECT_EQ(written(s.outlineDataColumnSeparators), "Kestrelgauge*outlineDataColumnSeparators: <invalid>\n");
  s.directoryNames.setValue(7);
  EXPECT_EQ(written(s.directoryNames), "Kestrelgauge*directoryNames: whole\n");
  s.showCounts = true;
  EXPECT_EQ(written(s.showCounts), "Kestrelgauge*showCounts: true\n");
}

// The preference and the -sort option name the same orders by the same ids.
TEST(ResourceValues, SortCriterionWordsAreTheNamesOfTheSortOrders) {
  int id = 0;
  ASSERT_EQ(sortOrderTable().size(), static_cast<size_t>(kSortCriterionCount));
  for (const SortOrderInfo& o : sortOrderTable()) {
    EXPECT_STREQ(sortCriterionWord(static_cast<int>(o.id)), o.name) << o.id;
    EXPECT_EQ(sortCriterionFromWord(o.name, id), allOK);
    EXPECT_EQ(id, static_cast<int>(o.id));
  }
  EXPECT_EQ(sortCriterionWord(0), nullptr);
  EXPECT_EQ(sortCriterionWord(kSortCriterionCount + 1), nullptr);
  for (const char* wrong : {"", "br_taken%%"}) {
    EXPECT_EQ(sortCriterionFromWord(wrong, id), invalidSortingOrder);
    EXPECT_EQ(id, static_cast<int>(kDefaultSortOrder));
  }
}

TEST(ResourceValues, ColoursAndCursorsTheDisplayCannotResolveKeepTheDefault) {
  setHighlightColourCheck([](const std::string& n) { return n == "red" || n == "#ffd0d0"; });
  TextDatabase d("*usedLineBackground: #ffd0d0\n*unusedLineBackground: reddish\n");
  KG_Settings& s = settingsFrom(d);
  setHighlightColourCheck(nullptr);
  EXPECT_EQ(s.usedLineBackground.value, "#ffd0d0");
  EXPECT_EQ(s.unusedLineBackground.value, "default");
  EXPECT_EQ(d.warnings.size(), 1u);

  TextDatabase e("*adjustEditCursor: pencil\n");
  EXPECT_EQ(settingsFrom(e).adjustEditCursor.value, "pencil");  // nothing can check it yet
  setCursorNameCheck([](const std::string& n) { return n == "hand2" || n == "leftbutton"; });
  std::string unknown = settingsFrom(e).adjustEditCursor.value;
  TextDatabase f("*adjustEditCursor: hand2\n");
  std::string known = settingsFrom(f).adjustEditCursor.value;
  setCursorNameCheck(nullptr);
  EXPECT_EQ(unknown, kDefaultEditCursor);
  EXPECT_EQ(known, "hand2");
}
