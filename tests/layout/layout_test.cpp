// The layout holds: includes point down the floors, and the engine library reaches no window
// code. The check itself is tried on small trees that break each rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/common/test_support.h"
#include "tests/layout/layout_rules.h"

namespace {

std::vector<std::string> engineSources() {
  // Written by CMake at configure time: the engine library's sources, absolute paths.
  std::ifstream in(std::string(KG_BUILD_DIR) + "/layout/kgengine_sources.txt");
  std::vector<std::string> out;
  const std::string root = std::string(KG_SOURCE_DIR) + "/";
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(root, 0) == 0) out.push_back(line.substr(root.size()));
  }
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::ostringstream text;
  for (const std::string& l : lines) text << l << "\n";
  return text.str();
}

void write(kgtest::TempDir& dir, const std::string& relative, const std::string& text) {
  std::filesystem::create_directories(dir.file(relative.substr(0, relative.rfind('/'))));
  kgtest::writeFile(dir.file(relative), text);
}

}  // namespace

TEST(Layout, TheTreeKeepsItsFloorsAndTheEngineReachesNoWindowCode) {
  const std::vector<std::string> sources = engineSources();
  // The list is real: it names the engine's own sources across its floors.
  ASSERT_GT(sources.size(), 50u);
  bool sawSupport = false, sawCoverage = false, sawStartup = false;
  for (const std::string& s : sources) {
    sawSupport = sawSupport || s.rfind("engine/support/", 0) == 0;
    sawCoverage = sawCoverage || s.rfind("engine/coverage/", 0) == 0;
    sawStartup = sawStartup || s.rfind("engine/startup/", 0) == 0;
  }
  EXPECT_TRUE(sawSupport && sawCoverage && sawStartup);
  EXPECT_EQ(joined(kglayout::layoutViolations(KG_SOURCE_DIR, sources)), "");
}

TEST(Layout, AnEngineFileReachingMotifOrTheWindowsIsCaught) {
  kgtest::TempDir dir;
  write(dir, "engine/support/errors.h", "#pragma once\n");
  write(dir, "gui/toolkit/oi_application.h", "#include <X11/Intrinsic.h>\n");
  write(dir, "engine/coverage/clean.cpp", "#include \"engine/support/errors.h\"\n#include <vector>\n");
  // Directly, and through a header of a floor the engine may use.
  write(dir, "engine/coverage/motif.cpp", "#include <Xm/Xm.h>\n#include \"gui/toolkit/oi_application.h\"\n");
  write(dir, "engine/settings/db.h", "#include <X11/Xresource.h>\n#include <X11/Xft/Xft.h>\n");
  write(dir, "engine/adjust/uses_db.cpp", "#include \"engine/settings/db.h\"\n");
  // Xrm outside the settings and the outline's object layer.
  write(dir, "engine/adjust/xrm.cpp", "#include <X11/Xresource.h>\n");
  write(dir, "engine/outline/qr_object.h", "#include <X11/Xresource.h>\n");
  const std::string text = joined(kglayout::layoutViolations(
      dir.path(), {"engine/coverage/clean.cpp", "engine/coverage/motif.cpp", "engine/adjust/uses_db.cpp",
                   "engine/adjust/xrm.cpp", "engine/outline/qr_object.h"}));
  for (const char* expected : {
           "engine source engine/coverage/motif.cpp reaches <Xm/Xm.h>",
           "engine source engine/coverage/motif.cpp reaches gui/: engine/coverage/motif.cpp -> "
           "gui/toolkit/oi_application.h",
           "engine source engine/adjust/uses_db.cpp reaches <X11/Xft/Xft.h>: engine/adjust/uses_db.cpp -> "
           "engine/settings/db.h",
           "engine source engine/adjust/xrm.cpp reaches <X11/Xresource.h>",
           // The engine including the windows is also an include into a library it does not stand on.
           "engine/coverage/motif.cpp (engine/coverage/) includes gui/toolkit/oi_application.h (gui/toolkit/), a "
           "library it does not stand on",
       })
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  for (const char* absent : {"clean.cpp", "qr_object.h reaches", "uses_db.cpp reaches <X11/Xresource.h>"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\n" << text;
}

TEST(Layout, IncludesThatPointUpOrLeaveTheFloorsAreCaught) {
  kgtest::TempDir dir;
  write(dir, "engine/support/errors.h", "#include \"engine/coverage/kgv_data.h\"\n");
  write(dir, "engine/coverage/kgv_data.h",
        "#include \"engine/support/errors.h\"\n#include \"engine/coverage/line_state.h\"\n");
  write(dir, "engine/coverage/line_state.h", "#pragma once\n");
  write(dir, "gui/main_window/rows.cpp",
        "#include \"gui/source_window/detail.h\"\n#include \"engine/coverage/kgv_data.h\"\n"
        "#include \"import/coverage_import.h\"\n");
  write(dir, "gui/source_window/detail.h", "#include \"gui/main_window/rows.h\"\n");
  write(dir, "import/coverage_import.h", "#include \"engine/coverage/kgv_data.h\"\n");
  write(dir, "programs/main.cpp", "#include \"gui/source_window/detail.h\"\n#include \"import/coverage_import.h\"\n");
  write(dir, "engine/adjust/local.cpp", "#include \"local.h\"\n");
  write(dir, "engine/gadgets/thing.cpp", "#include \"engine/support/errors.h\"\n");
  write(dir, "tests/anything_test.cpp", "#include \"programs/main.h\"\n#include <Xm/Xm.h>\n");
  // One violation a line, each line starting with the file at fault.
  const std::string text = "\n" + joined(kglayout::layoutViolations(dir.path(), {}));
  for (const char* expected : {
           "\nengine/support/errors.h (engine/support/) includes engine/coverage/kgv_data.h (engine/coverage/), a "
           "floor above it",
           "\ngui/main_window/rows.cpp (gui/main_window/) includes gui/source_window/detail.h (gui/source_window/), a "
           "floor above it",
           "\ngui/main_window/rows.cpp (gui/main_window/) includes import/coverage_import.h (import/), a library it "
           "does not stand on",
           "\nengine/adjust/local.cpp includes \"local.h\" without its folder",
           "\nfolder engine/gadgets/ has no floor",
       })
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  // Downward includes, includes into the libraries below, and the tests, are fine.
  for (const char* absent : {"\nengine/coverage/", "\ngui/source_window/", "\nimport/", "\nprograms/",
                             "anything_test", "rows.cpp (gui/main_window/) includes engine/"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\n" << text;
}
