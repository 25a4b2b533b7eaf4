// The start-up entry points of the settings.
#include "engine/settings/settings_startup.h"

#include <cstdlib>

#include "engine/settings/kg_resource.h"
#include "engine/settings/resource_converters.h"
#include "engine/settings/resource_table.h"
#include "engine/support/errors.h"

// OI_LIB is set before the database is built and the table is read, so everything after it sees
// the variable; setenv's third argument 1 replaces any value already in the environment.
std::vector<std::string> loadResourceSettings(const ResourceSettingsInput& in) {
  std::vector<std::string> warnings;
  // The toolkit and anything started from here find the installation's resource files here.
  setenv("OI_LIB", toolkitLibraryDir(in.installDir).c_str(), 1);
  // buildResourceDatabase appends its warnings to the same vector that buildSettings later fills
  // through the ResourceSource pointer, so the caller gets both in one list.
  XrmDatabase db = buildResourceDatabase(in, warnings);
  buildSettings(ResourceSource{db, &warnings});
  installErrorTextLookup();
  return warnings;
}

std::vector<std::string> mergeJavaResourceFiles(const std::string& installDir) {
  std::vector<std::string> merged;
  for (const char* kind : {"msg", "label"}) {
    std::string path = appDefaultsDir(installDir) + "/" + kResourceAppName + ".java." + kind;
    if (mergeResourceFileIfReadable(path)) merged.push_back(path);
  }
  // The table is read again only when at least one file was merged, and with no warnings vector,
  // so this second pass reports nothing.
  if (!merged.empty()) rereadSettings(ResourceSource{resourceDatabase(), nullptr});
  return merged;
}

int defaultSortOrder() {
  int v = kgSettings().sortCriterion.value;
  // Out-of-range values fall back, e.g. 0, a negative number or kSortCriterionCount + 1 all give
  // kDefaultSortCriterion.
  return v >= 1 && v <= kSortCriterionCount ? v : kDefaultSortCriterion;
}

bool lookupErrorText(const char* identifier, std::string& text) {
  // A null or empty identifier returns false without a lookup, leaving text untouched.
  return identifier && *identifier && lookupNamedText(identifier, text);
}

void installErrorTextLookup() { setErrorTextLookup(lookupErrorText); }
