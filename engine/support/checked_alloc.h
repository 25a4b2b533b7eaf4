// Checked allocation, for callers that cannot go on without the memory.
#pragma once

#include <cstddef>

// Checked allocation: never returns null; failure stops the process with a message.
void* kgMalloc(size_t size);
void* kgRealloc(void* p, size_t size);
char* kgStrdup(const char* s);
void kgFree(void* p);
