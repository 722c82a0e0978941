/* xxhash.h declares its allocating helpers (XXH*_createState) with these;
 * the wasm build never calls them, so nothing is defined for them. */
#pragma once
#include <stddef.h>
void* malloc(size_t size);
void free(void* pointer);
