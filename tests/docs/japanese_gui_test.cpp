// "kestrel -view" in Japanese on a private X server: menus and dialogs show the label file's texts.
#include <gtest/gtest.h>

#include <X11/Xresource.h>

#include <unistd.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "engine/settings/resource_database.h"
#include "tests/common/gui_driver.h"
#include "tests/common/kgv_test_util.h"

namespace kgtest {
namespace {

bool hasNonAscii(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](unsigned char c) { return c >= 0x80; });
}

// The label file's text for a widget name.
std::string labelFileText(const std::string& widget) {
  XrmInitialize();
  XrmDatabase db = XrmGetFileDatabase((appDefaultsDir(buildDir()) + "/Kestrelgauge.label").c_str());
  if (!db) return {};
  char* type = nullptr;
  XrmValue v{};
  std::string text;
  if (XrmGetResource(db, ("kestrel." + widget + ".labelString").c_str(), "Kestrelgauge.Widget.LabelString", &type, &v))
    text = v.addr;
  XrmDestroyDatabase(db);
  return text;
}

// The labels shown in a part of the window: a dialog's ("<name>_popup."), or the main window's
// menu bar, its pulldowns and the popup menu.
std::vector<const WidgetInfo*> labelsIn(const GuiState& s, const std::string& part) {
  std::vector<const WidgetInfo*> out;
  std::istringstream in(s.raw());
  for (std::string line; std::getline(in, line);) {
    const std::string path = line.substr(0, line.find(' '));
    const bool menus = part.empty() && path.rfind("kestrel.kestrel.", 0) == 0 &&
                       (path.find(".kgTopMenu.") != std::string::npos || path.find("kgOutlinePopup") != std::string::npos);
    if (!menus && (part.empty() || path.find("." + part + "_popup.") == std::string::npos)) continue;
    if (line.find(" label=\"") == std::string::npos || line.find("class=XmSeparator") != std::string::npos) continue;
    if (const WidgetInfo* w = s.find(path); w && (part.empty() || w->flag("viewable"))) out.push_back(w);
  }
  return out;
}

class JapaneseViewer : public GuiTest {
 protected:
  void SetUp() override { makeKgv(dir, "app.kgv", "generate records=3 first=0 functions=2 blocks=3 seed=4\n"); }
  bool open(const std::vector<std::string>& options, const std::string& lang) {
    std::vector<std::string> args = options;
    args.push_back(dir.file("app.kgv"));
    return startViewer(args, {}, {"QUOR_LANG", "LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANG=" + lang});
  }
};

TEST_F(JapaneseViewer, MenusAndDialogsAreJapaneseAsTheOptionOrTheEnvironmentSayUnlessTheOptionSaysEnglish) {
  ASSERT_TRUE(open({"-language=ja"}, "C"));
  EXPECT_EQ(app->errorOutput(), "");
  const WidgetInfo* file = last.find("kgTopMenu.kgFilePulldown");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->field("label"), labelFileText("kgFilePulldown"));
  // Every entry of the menus is Japanese, but the names of the collection interface's calls.
  const std::vector<const WidgetInfo*> entries = labelsIn(last, "");
  EXPECT_GT(entries.size(), 50u);
  static const std::regex sameInEveryLanguage(R"(API|kestrel_\w+\(\)(\.\.\.)?|OK)");
  for (const WidgetInfo* w : entries) {
    if (std::regex_match(w->field("label"), sameInEveryLanguage)) continue;
    EXPECT_TRUE(hasNonAscii(w->field("label"))) << w->path << " shows \"" << w->field("label") << "\"";
  }
  // Texts set from the message file reach the window too.
  EXPECT_TRUE(hasNonAscii(last.find("kgView.kgToolbarToggle")->field("label")));

  for (const auto& [entry, dialog] : {std::pair{"kgColumns", "kgColumnsDialog"}, std::pair{"kgNames", "kgNames"}}) {
    SCOPED_TRACE(dialog);
    menu("kgViewPulldown", std::string("kgView.") + entry);
    const std::string ok = std::string(dialog) + ".kgOK";
    ASSERT_TRUE(waitFor([&](const GuiState& s) { return s.viewable(ok); }));
    const std::vector<const WidgetInfo*> labels = labelsIn(last, dialog);
    EXPECT_GT(labels.size(), 10u);
    for (const WidgetInfo* w : labels) {
      // "Symbol" is the message box's icon, a picture without text.
      if (w->field("label") == "OK" || w->path.ends_with(".Symbol")) continue;
      EXPECT_TRUE(hasNonAscii(w->field("label"))) << w->path << " shows \"" << w->field("label") << "\"";
    }
    click(ok);
    ASSERT_TRUE(waitFor([&](const GuiState& s) { return labelsIn(s, dialog).empty(); }));
  }
  EXPECT_EQ(app->stop(), 0);
  EXPECT_EQ(app->errorOutput(), "");
  // The environment chooses Japanese too, unless the option says English.
  ASSERT_TRUE(open({}, "ja_JP.UTF-8"));
  EXPECT_EQ(last.find("kgTopMenu.kgHelpPulldown")->field("label"), labelFileText("kgHelpPulldown"));
  EXPECT_EQ(app->stop(), 0);
  EXPECT_EQ(app->errorOutput(), "");
  ASSERT_TRUE(open({"-language=en"}, "ja_JP.UTF-8"));
  EXPECT_EQ(last.find("kgTopMenu.kgFilePulldown")->field("label"), "File");
  EXPECT_EQ(app->errorOutput(), "");
}

}  // namespace
}  // namespace kgtest
