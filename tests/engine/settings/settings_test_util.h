// Helpers for the settings tests: databases made from resource text, and resource lines.
#pragma once

#include <X11/Xresource.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/settings/kg_resource.h"
#include "engine/settings/resource_table.h"

namespace kgtest {

// A database holding the given resource-file text; destroyed with the object.
class TextDatabase {
 public:
  explicit TextDatabase(const std::string& text) {
    XrmInitialize();
    db_ = XrmGetStringDatabase(text.c_str());
  }
  ~TextDatabase() {
    if (db_) XrmDestroyDatabase(db_);
  }
  TextDatabase(const TextDatabase&) = delete;
  TextDatabase& operator=(const TextDatabase&) = delete;
  XrmDatabase db() const { return db_; }
  ResourceSource source() { return ResourceSource{db_, &warnings}; }

  std::vector<std::string> warnings;

 private:
  XrmDatabase db_ = nullptr;
};

// The settings table as a user's resource text makes it.
inline KG_Settings& settingsFrom(TextDatabase& d) { return buildSettings(d.source()); }

// What a writer puts in a stream.
template <class Write>
std::string captured(Write write) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  write(f);
  fclose(f);
  std::string s(buf, len);
  free(buf);
  return s;
}
inline std::string written(const KG_Resource& r) { return captured([&](FILE* f) { r.writeTo(f); }); }
inline std::string writtenAll(bool includeAll) { return captured([&](FILE* f) { writeAllResources(f, includeAll); }); }

}  // namespace kgtest
