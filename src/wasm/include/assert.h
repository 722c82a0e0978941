/* Only C11's static_assert is used (xxhash.h's compile-time checks). */
#pragma once
#define static_assert _Static_assert
