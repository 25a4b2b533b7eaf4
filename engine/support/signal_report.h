// The report printed when the process receives a fatal signal, and the external demangler.
#pragma once

#include <string>

// Installs the fatal-signal report and ignores SIGPIPE and SIGXFSZ.
void kgInstallSignalHandlers();

// Demangling: an external program when started successfully, else the C++ ABI's.
bool kgStartDemangler(const char* program);
std::string kgDemangle(const char* name);
