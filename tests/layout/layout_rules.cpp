// The layout rules: libraries and their floors from the folder names, includes read from the
// files themselves.
#include "tests/layout/layout_rules.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

namespace fs = std::filesystem;

namespace kglayout {

namespace {

// A library's floors, bottom to top, and the libraries it stands on.
struct Library {
  const char* name;
  std::vector<std::string> floors;  // folders relative to the source root
  std::vector<std::string> below;   // libraries it may include whole
};

const std::vector<Library>& libraries() {
  static const std::vector<Library> all = {
      {"engine",
       {"engine/support", "engine/outline", "engine/settings", "engine/coverage", "engine/sources",
        "engine/adjust", "engine/reports", "engine/views", "engine/updates", "engine/startup"},
       {}},
      {"import", {"import"}, {"engine"}},
      {"gui",
       {"gui/toolkit", "gui/outline", "gui/dialogs", "gui/main_window", "gui/source_window", "gui/updates"},
       {"engine"}},
      {"programs", {"programs"}, {"engine", "import", "gui"}},
  };
  return all;
}

// Folders outside the libraries: they may include anything.
const char* const kOutside[] = {"tests", "fuzz", "bench", "docs", "data", "tools"};

struct Place {
  const Library* library = nullptr;
  int floor = -1;  // within the library
};

struct Include {
  std::string target;  // as written between the quotes or brackets
  bool system;         // <...>
};

std::vector<Include> includesOf(const fs::path& file) {
  static const std::regex line(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  std::vector<Include> out;
  std::ifstream in(file);
  std::string text;
  std::smatch m;
  while (std::getline(in, text)) {
    if (std::regex_search(text, m, line)) out.push_back({m[2].str(), m[1].str() == "<"});
  }
  return out;
}

std::string folderOf(const std::string& relative) {
  const std::size_t slash = relative.rfind('/');
  return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

std::string topOf(const std::string& relative) {
  const std::size_t slash = relative.find('/');
  return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

bool outside(const std::string& top) {
  for (const char* o : kOutside)
    if (top == o) return true;
  // Build trees ("build", "build-asan", ...) and hidden folders are not sources.
  return top.empty() || top[0] == '.' || top.rfind("build", 0) == 0;
}

Place placeOf(const std::string& relative) {
  const std::string folder = folderOf(relative);
  for (const Library& lib : libraries())
    for (std::size_t i = 0; i < lib.floors.size(); ++i)
      if (lib.floors[i] == folder) return Place{&lib, static_cast<int>(i)};
  return Place{};
}

bool mayInclude(const Place& from, const Place& to) {
  if (from.library == to.library) return to.floor <= from.floor;
  for (const std::string& lib : from.library->below)
    if (lib == to.library->name) return true;
  return false;
}

// An X, Motif, Xft or font header.
bool windowSystemHeader(const std::string& h) {
  return h.rfind("X11/", 0) == 0 || h.rfind("Xm/", 0) == 0 || h.rfind("ft2build", 0) == 0 ||
         h.rfind("fontconfig/", 0) == 0 || h.rfind("freetype", 0) == 0;
}

}  // namespace

std::string floorName(const std::string& relativePath) {
  const Place p = placeOf(relativePath);
  return p.library ? p.library->floors[p.floor] + "/" : "(no floor)";
}

std::vector<std::string> layoutViolations(const std::string& root,
                                          const std::vector<std::string>& engineSources) {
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
    if (ext != ".cpp" && ext != ".h" && ext != ".inc") continue;
    if (outside(topOf(relative))) continue;
    if (!placeOf(relative).library) {
      unplaced.insert(folderOf(relative));
      continue;
    }
    files[relative] = includesOf(it->path());
  }
  for (const std::string& folder : unplaced)
    out.push_back("folder " + folder + "/ has no floor: place it in tests/layout/layout_rules.cpp and docs/ARCHITECTURE.md");

  // Includes point down within a library, or into a library it stands on.
  for (const auto& [file, includes] : files) {
    const Place mine = placeOf(file);
    for (const Include& inc : includes) {
      if (inc.system) continue;
      if (topOf(inc.target).empty()) {
        out.push_back(file + " includes \"" + inc.target + "\" without its folder");
        continue;
      }
      if (outside(topOf(inc.target))) continue;
      const Place theirs = placeOf(inc.target);
      if (!theirs.library || !mayInclude(mine, theirs)) {
        out.push_back(file + " (" + floorName(file) + ") includes " + inc.target + " (" + floorName(inc.target) +
                      "), " + (theirs.library == mine.library ? "a floor above it" : "a library it does not stand on"));
      }
    }
  }

  // What the engine library reaches, header by header.
  for (const std::string& source : engineSources) {
    std::vector<std::vector<std::string>> work{{source}};
    std::set<std::string> seen{source};
    while (!work.empty()) {
      std::vector<std::string> path = std::move(work.back());
      work.pop_back();
      const std::string& file = path.back();
      auto found = files.find(file);
      if (found == files.end()) continue;
      auto via = [&] {
        std::string text;
        for (std::size_t i = 0; i + 1 < path.size(); ++i) text += path[i] + " -> ";
        return text + file;
      };
      const Place place = placeOf(file);
      if (std::string(place.library->name) != "engine") {
        out.push_back("engine source " + source + " reaches " + place.library->name + "/: " + via());
        continue;
      }
      const std::string floor = place.library->floors[place.floor];
      const bool xrmAllowed = floor == "engine/settings" || floor == "engine/outline";
      for (const Include& inc : found->second) {
        if (inc.system) {
          if (windowSystemHeader(inc.target) && !(xrmAllowed && inc.target == "X11/Xresource.h"))
            out.push_back("engine source " + source + " reaches <" + inc.target + ">: " + via());
          continue;
        }
        if (seen.insert(inc.target).second) {
          std::vector<std::string> next = path;
          next.push_back(inc.target);
          work.push_back(std::move(next));
        }
      }
    }
  }
  return out;
}

}  // namespace kglayout
