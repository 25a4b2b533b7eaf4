// The language choice: the option, else the first locale variable set; C locales are English.
#include "engine/support/language_choice.h"

#include <strings.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "engine/support/diagnostic.h"

int kgChooseLanguage(const char* name) {
  const char* value = (name && *name) ? name : nullptr;
  const char* vars[] = {"QUOR_LANG", "LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANG"};
  for (size_t i = 0; !value && i < sizeof vars / sizeof vars[0]; ++i) {
    const char* v = getenv(vars[i]);
    if (v && *v) value = v;
  }
  // "C.UTF-8" and "POSIX" are the C locale under other names (Debian's default is C.UTF-8);
  // they select English without the warning, as "C" does.
  if (!value || strcmp(value, "C") == 0 || strncmp(value, "C.", 2) == 0 ||
      strcmp(value, "POSIX") == 0)
    return 0;
  if (strncasecmp(value, "english", 2) == 0 && strlen(value) >= 2) return 0;
  if (strncasecmp(value, "japanese", 2) == 0 && strlen(value) >= 2) return 1;
  kgWarning("Unknown language \"%s\", using %s.", value, "English");
  return 0;
}
