// The choice of the messages' language, from an option or the locale variables.
#pragma once

// 0 = English, 1 = Japanese, from the argument or the locale variables.
int kgChooseLanguage(const char* name);
