// Console diagnostics: severity-tagged messages, fatal stops, clean-up actions.
#pragma once

#include <cstddef>
#include <string>

namespace diag {

// Identity printed by messages and the signal report.
void setIdentity(const char* label, const char* product, const char* command);
void setVersionText(const char* version);
const std::string& label();

// 1+ notes, 2+ verify, 3+ diag, 4+ debug.
void setLevel(int level);
int level();
void setQuiet(bool quiet);
// 0 = no limit.
void setWarningLimit(unsigned limit);
void setErrorLimit(unsigned limit);
unsigned warningCount();
unsigned errorCount();
unsigned suppressedCount();
// Internal errors normally end the process; these relax that for callers that can go on.
void setIgnoreInternalErrors(bool ignore);
void setContinueAfterInternalErrors(bool cont);

// Messages about a new file are preceded once by "While processing file %s:".
void setCurrentFile(const char* name);

void addPriorInformation(const char* text);
using CleanupFn = void (*)(void* arg);
void addCleanup(CleanupFn fn, void* arg);
void removeCleanup(CleanupFn fn, void* arg);
void runCleanups();

// Enables the verbose messages of a category (printed with the category's name as tag).
void enableVerbose(const char* category, bool on = true);

}  // namespace diag

#define KG_PRINTF(f, a) __attribute__((format(printf, f, a)))

void kgNote(const char* fmt, ...) KG_PRINTF(1, 2);
void kgVerify(const char* fmt, ...) KG_PRINTF(1, 2);
void kgDiag(const char* fmt, ...) KG_PRINTF(1, 2);
void kgDebug(const char* fmt, ...) KG_PRINTF(1, 2);
void kgTracedNote(const char* fmt, ...) KG_PRINTF(1, 2);
void kgWarning(const char* fmt, ...) KG_PRINTF(1, 2);
void kgError(const char* fmt, ...) KG_PRINTF(1, 2);
void kgLimitedError(const char* fmt, ...) KG_PRINTF(1, 2);
void kgInternalError(const char* fmt, ...) KG_PRINTF(1, 2);
[[noreturn]] void kgFatal(const char* fmt, ...) KG_PRINTF(1, 2);
// The variant used by the bounded string operations: the support notice comes first.
[[noreturn]] void kgFatalWithNotice(const char* fmt, ...) KG_PRINTF(1, 2);
void kgVerbose(const char* category, const char* fmt, ...) KG_PRINTF(2, 3);

// Warnings of writers of optional output files, by reason bit (1, 2, 4, 8, 16, 32).
void kgFileWriteWarning(unsigned reason, const char* what, const char* name);

// Stack trace when QUOR_WHERE_AM_I is set.
void kgWhereAmI();
