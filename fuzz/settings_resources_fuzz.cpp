// Any resource text read into the settings table, written back and read again, must give
// the same table: the writing never loses or garbles what was read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <X11/Xresource.h>

#include "engine/settings/kg_resource.h"
#include "engine/settings/resource_table.h"

// libX11 looks quarks up with a memcmp of the new name's length against stored names that
// may be shorter and end a pool block; the bytes differ at the stored name's NUL, so memcmp
// never reads further, but ASan's strict check of the whole range reports it. Check only the
// bytes memcmp compares.
extern "C" const char* __asan_default_options() { return "strict_memcmp=0"; }

namespace {

std::string writeAll(bool includeAll) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  if (!f || !writeAllResources(f, includeAll)) abort();
  fclose(f);
  std::string s(buf, len);
  free(buf);
  return s;
}

std::string tableFrom(const std::string& text, bool includeAll) {
  XrmDatabase db = XrmGetStringDatabase(text.c_str());
  std::vector<std::string> warnings;
  buildSettings(ResourceSource{db, &warnings});
  if (db) XrmDestroyDatabase(db);
  return writeAll(includeAll);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  XrmInitialize();
  // Resource text ends at a zero byte.
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.c_str();
  std::string first = tableFrom(text, true);
  std::string second = tableFrom(first, true);
  if (first != second) {
    fprintf(stderr, "resource text changed on the way back:\n--- first\n%s--- second\n%s", first.c_str(),
            second.c_str());
    abort();
  }
  return 0;
}
