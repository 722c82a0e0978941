/* What Debian's (glibc) libstdc++.so.6 and libgcc_s.so.1 ask of the C library
 * beyond what musl has, for running the musl build of Bun on Debian with
 * them (tools/dev/bun-musl.js): Debian has no musl build of the C++ runtime. A
 * test runtime's stand-ins, never part of the package. */
#include <locale.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/auxv.h>
#include <sys/random.h>
#include <time.h>

uint32_t arc4random(void) {
  uint32_t value = 0;
  while (getrandom(&value, sizeof value, 0) != (ssize_t)sizeof value) {
  }
  return value;
}

void arc4random_buf(void* buffer, size_t size) {
  unsigned char* at = buffer;
  while (size > 0) {
    ssize_t got = getrandom(at, size, 0);
    if (got > 0) {
      at += got;
      size -= (size_t)got;
    }
  }
}

size_t __strftime_l(char* s, size_t max, const char* format, const struct tm* tm, locale_t locale) {
  return strftime_l(s, max, format, tm, locale);
}

/* thread_local destructors of the C++ runtime's own are left unrun. */
int __cxa_thread_atexit_impl(void (*destructor)(void*), void* object, void* dso) {
  (void)destructor;
  (void)object;
  (void)dso;
  return 0;
}

char __libc_single_threaded = 0;

unsigned long __getauxval(unsigned long type) { return getauxval(type); }

/* Not found: the unwinder falls back to dl_iterate_phdr. */
int _dl_find_object(void* address, void* result) {
  (void)address;
  (void)result;
  return -1;
}

/* No CPU features known: the runtime takes its generic code. */
struct {
  unsigned vendor, type, subtype, features[1];
} __cpu_model;
unsigned __cpu_features2[3];
int __cpu_indicator_init(void) { return 0; }
