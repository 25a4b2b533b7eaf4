// The rules of the source layout: which folder may include which, and which headers the
// engine library may reach. Checked over the real tree and over small made-up trees.
#pragma once

#include <string>
#include <vector>

namespace kglayout {

// The floor of a project file, from its path relative to the source root
// ("engine/coverage/x.h" is on "engine/coverage/"); "(no floor)" outside the libraries.
std::string floorName(const std::string& relativePath);

// Every violation in the tree under `root`, one line each:
// - a project file that includes a file of a higher floor of its library, or of a library it
//   does not stand on (engine stands on nothing, import and gui on the engine, programs on all);
// - a file reached from an engine library source (`engineSources`, relative paths) that lies
//   outside the engine, or that includes an X, Motif or Xft header other than
//   <X11/Xresource.h> from engine/settings/ or engine/outline/;
// - a project folder that has no floor.
std::vector<std::string> layoutViolations(const std::string& root,
                                          const std::vector<std::string>& engineSources);

}  // namespace kglayout
