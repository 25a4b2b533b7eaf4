// The layout rules and the test that the tree keeps them: includes point down the floors of a
// library or into a library it stands on, every project folder has a floor, and the engine
// library reaches no window code. The check itself is tried on small trees that break each rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "tests/common/test_support.h"

namespace fs = std::filesystem;

namespace {

// A library's floors, bottom to top, and the libraries it may include whole.
struct Library {
  const char* name;
  std::vector<std::string> floors;  // folders relative to the source root
  std::vector<std::string> below;
};

const std::vector<Library> kLibraries = {
    {"engine",
     {"engine/support", "engine/outline", "engine/settings", "engine/coverage", "engine/sources",
      "engine/adjust", "engine/reports", "engine/views", "engine/updates", "engine/startup"},
     {}},
    {"import", {"import"}, {"engine"}},
    {"gui", {"gui/toolkit", "gui/outline", "gui/dialogs", "gui/main_window", "gui/source_window", "gui/updates"}, {"engine"}},
    {"programs", {"programs"}, {"engine", "import", "gui"}},
};

struct Place {
  const Library* library = nullptr;
  std::size_t floor = 0;  // within the library
};

struct Include {
  std::string target;  // as written between the quotes or brackets
  bool system;         // <...>
};

std::string folderOf(const std::string& relative) {
  const std::size_t slash = relative.rfind('/');
  return slash == std::string::npos ? "" : relative.substr(0, slash);
}
std::string topOf(const std::string& relative) {
  const std::size_t slash = relative.find('/');
  return slash == std::string::npos ? "" : relative.substr(0, slash);
}

// Folders outside the libraries may include anything; build trees and hidden folders are no sources.
bool outside(const std::string& top) {
  for (const char* o : {"tests", "fuzz", "bench", "docs", "data", "tools"})
    if (top == o) return true;
  return top.empty() || top[0] == '.' || top.rfind("build", 0) == 0;
}

Place placeOf(const std::string& relative) {
  for (const Library& lib : kLibraries)
    for (std::size_t i = 0; i < lib.floors.size(); ++i)
      if (lib.floors[i] == folderOf(relative)) return Place{&lib, i};
  return Place{};
}

std::string floorName(const std::string& relative) {
  const Place p = placeOf(relative);
  return p.library ? p.library->floors[p.floor] + "/" : "(no floor)";
}

bool mayInclude(const Place& from, const Place& to) {
  if (from.library == to.library) return to.floor <= from.floor;
  return std::count(from.library->below.begin(), from.library->below.end(), to.library->name) != 0;
}

// An X, Motif, Xft or font header.
bool windowSystemHeader(const std::string& h) {
  for (const char* prefix : {"X11/", "Xm/", "ft2build", "fontconfig/", "freetype"})
    if (h.rfind(prefix, 0) == 0) return true;
  return false;
}

// Every violation in the tree under `root`, one line each, starting with the file at fault:
// an include of a higher floor of its library or of a library it does not stand on; a file
// reached from an engine library source (`engineSources`, relative paths) that lies outside
// the engine, or that includes an X, Motif or Xft header other than <X11/Xresource.h> from
// engine/settings/ or engine/outline/; a project folder that has no floor.
std::vector<std::string> layoutViolations(const std::string& root, const std::vector<std::string>& engineSources) {
  static const std::regex includeLine(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  std::vector<std::string> out;
  std::map<std::string, std::vector<Include>> files;  // every project source, by relative path
  std::set<std::string> unplaced;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string relative = fs::relative(it->path(), root).generic_string();
    if (it->is_directory()) {
      if (it.depth() == 0 && outside(relative)) it.disable_recursion_pending();
      continue;
    }
    const std::string ext = it->path().extension().string();
    if ((ext != ".cpp" && ext != ".h" && ext != ".inc") || outside(topOf(relative))) continue;
    if (!placeOf(relative).library) {
      unplaced.insert(folderOf(relative));
      continue;
    }
    std::ifstream in(it->path());
    std::smatch m;
    for (std::string text; std::getline(in, text);)
      if (std::regex_search(text, m, includeLine)) files[relative].push_back({m[2].str(), m[1].str() == "<"});
  }
  for (const std::string& folder : unplaced)
    out.push_back("folder " + folder + "/ has no floor: place it in tests/layout/layout_rules.cpp and docs/ARCHITECTURE.md");

  for (const auto& [file, includes] : files) {
    for (const Include& inc : includes) {
      if (inc.system) continue;
      if (topOf(inc.target).empty()) {
        out.push_back(file + " includes \"" + inc.target + "\" without its folder");
      } else if (!outside(topOf(inc.target))) {
        const Place mine = placeOf(file), theirs = placeOf(inc.target);
        if (!theirs.library || !mayInclude(mine, theirs))
          out.push_back(file + " (" + floorName(file) + ") includes " + inc.target + " (" + floorName(inc.target) + "), " +
                        (theirs.library == mine.library ? "a floor above it" : "a library it does not stand on"));
      }
    }
  }

  // What the engine library reaches, header by header, with the way it gets there.
  for (const std::string& source : engineSources) {
    std::vector<std::vector<std::string>> work{{source}};
    std::set<std::string> seen{source};
    while (!work.empty()) {
      std::vector<std::string> path = std::move(work.back());
      work.pop_back();
      auto found = files.find(path.back());
      if (found == files.end()) continue;
      std::string via;
      for (const std::string& step : path) via += (via.empty() ? "" : " -> ") + step;
      const Place place = placeOf(path.back());
      if (std::string(place.library->name) != "engine") {
        out.push_back("engine source " + source + " reaches " + place.library->name + "/: " + via);
        continue;
      }
      const std::string floor = place.library->floors[place.floor];
      const bool xrmAllowed = floor == "engine/settings" || floor == "engine/outline";
      for (const Include& inc : found->second) {
        if (inc.system && windowSystemHeader(inc.target) && !(xrmAllowed && inc.target == "X11/Xresource.h"))
          out.push_back("engine source " + source + " reaches <" + inc.target + ">: " + via);
        if (!inc.system && seen.insert(inc.target).second) {
          work.push_back(path);
          work.back().push_back(inc.target);
        }
      }
    }
  }
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

void write(kgtest::TempDir& dir, const std::string& relative, const std::string& text) {
  fs::create_directories(dir.file(relative.substr(0, relative.rfind('/'))));
  kgtest::writeFile(dir.file(relative), text);
}

}  // namespace

TEST(Layout, TheTreeKeepsItsFloorsAndTheEngineReachesNoWindowCode) {
  // Written by CMake at configure time: the engine library's sources, absolute paths.
  std::ifstream in(std::string(KG_BUILD_DIR) + "/layout/kgengine_sources.txt");
  std::vector<std::string> sources;
  const std::string root = std::string(KG_SOURCE_DIR) + "/";
  for (std::string line; std::getline(in, line);)
    if (line.rfind(root, 0) == 0) sources.push_back(line.substr(root.size()));
  // The list is real: it names the engine's own sources across its floors.
  ASSERT_GT(sources.size(), 50u);
  for (const char* floor : {"engine/support/", "engine/coverage/", "engine/startup/"})
    EXPECT_TRUE(std::any_of(sources.begin(), sources.end(), [&](const std::string& s) { return s.rfind(floor, 0) == 0; }))
        << floor;
  EXPECT_EQ(joined(layoutViolations(KG_SOURCE_DIR, sources)), "");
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
  const std::string text = joined(layoutViolations(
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
  const std::string text = "\n" + joined(layoutViolations(dir.path(), {}));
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
