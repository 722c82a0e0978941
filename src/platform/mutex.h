// A plain lock for the process-wide registries, on the OS's own primitive:
// statically initialised, never destroyed, and failing only on misuse. It
// stands in for std::mutex, whose out-of-line lock() reports failure by a
// C++ exception, so that a build linking the C++ runtime in statically does
// not take in the runtime's exception and allocation machinery with it.
// Meets BasicLockable: std::lock_guard takes it.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace xxh {

class Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

#if defined(_WIN32)
  void lock() { AcquireSRWLockExclusive(&lock_); }
  void unlock() { ReleaseSRWLockExclusive(&lock_); }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
#else
  void lock() { pthread_mutex_lock(&lock_); }
  void unlock() { pthread_mutex_unlock(&lock_); }

 private:
  pthread_mutex_t lock_ = PTHREAD_MUTEX_INITIALIZER;
#endif
};

}  // namespace xxh
