/* Forced into every C and C++ file of the prebuilt add-on, mimalloc's
 * included (-include), so that the binary needs no newer glibc symbol
 * versions than glibc 2.17 has.
 *
 * glibc 2.34 moved the pthread functions into libc under a new version; the
 * original versions are still there, with the same behaviour, and are what
 * older glibc (where they live in libpthread, which Node loads) provides. The
 * test of the prebuilt binary checks the versions it needs against the README,
 * so a new call that needs a newer version is caught there. */
#if defined(__linux__) && defined(__has_include)
#if __has_include(<features.h>)
#include <features.h>
#endif
#endif

#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
#if defined(__x86_64__)
#define XXH_GLIBC_BASE_VERSION "GLIBC_2.2.5"
#elif defined(__aarch64__)
#define XXH_GLIBC_BASE_VERSION "GLIBC_2.17"
#endif
#ifdef XXH_GLIBC_BASE_VERSION
__asm__(".symver pthread_key_create, pthread_key_create@" XXH_GLIBC_BASE_VERSION);
__asm__(".symver pthread_key_delete, pthread_key_delete@" XXH_GLIBC_BASE_VERSION);
__asm__(".symver pthread_setspecific, pthread_setspecific@" XXH_GLIBC_BASE_VERSION);
__asm__(".symver pthread_getspecific, pthread_getspecific@" XXH_GLIBC_BASE_VERSION);
__asm__(".symver pthread_once, pthread_once@" XXH_GLIBC_BASE_VERSION);
#undef XXH_GLIBC_BASE_VERSION
#endif
#endif
