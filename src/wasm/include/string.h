/* The few C library declarations xxhash.h needs, for a build with no C
 * library: clang turns these calls into inline code or wasm's bulk-memory
 * instructions (memory.copy, memory.fill), so nothing is linked for them. */
#pragma once
#include <stddef.h>
#define memcpy(d, s, n) __builtin_memcpy((d), (s), (n))
#define memset(d, c, n) __builtin_memset((d), (c), (n))
#define memcmp(a, b, n) __builtin_memcmp((a), (b), (n))
