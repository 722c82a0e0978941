#include "files/batch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "binding/convert.h"
#include "files/budget.h"
#include "files/protocol.h"
#include "xxhash/algorithm.h"
#include "xxhash/hash.h"

namespace xxh::files {
namespace {

// The records (files/protocol.h): kForJs leaves a file to JavaScript, which
// opens, reads and closes it itself (a large file, one of unknown size, a
// FIFO, a device, one with no room in the budget or the allocator). No
// descriptor ever leaves this file: what is opened here is closed here, so
// that each runtime's fs owns every descriptor it reads.

struct Work {
  napi_async_work work = nullptr;
  napi_deferred deferred = nullptr;
  // The records' Uint8Array, held until the work completes, so that the
  // collector never frees what the pool thread writes into.
  napi_ref out_ref = nullptr;
  char* paths = nullptr;  // a copy: the caller's bytes may change meanwhile
  std::uint32_t count;
  Algorithm algorithm;
  std::uint64_t seed;
  bool has_secret;
  unsigned char secret[kSecretSize];
  std::uint64_t limit;
  std::uint64_t* out;
  // One buffer for the whole batch, grown to its largest file and counted
  // in the budget while held: a buffer freed and allocated again for each
  // file would have its pages given back and faulted in each time.
  unsigned char* buffer = nullptr;
  std::uint64_t capacity = 0;
};

constexpr std::uint64_t kBufferGranule = 64 * 1024;

enum class Room { Ready, OverBudget, NoMemory };

// At least `room` bytes in w.buffer, from the budget and the allocator.
Room make_room(Work& w, std::uint64_t room) {
  if (room <= w.capacity) return Room::Ready;
  std::uint64_t wanted = (room + kBufferGranule - 1) / kBufferGranule * kBufferGranule;
  mem_free(w.buffer);
  w.buffer = nullptr;
  release(w.capacity);
  w.capacity = 0;
  if (!try_reserve(wanted)) return Room::OverBudget;
  w.buffer = static_cast<unsigned char*>(mem_try_alloc(wanted));
  if (w.buffer == nullptr) {
    release(wanted);
    return Room::NoMemory;
  }
  w.capacity = wanted;
  return Room::Ready;
}

// fstat through the system call itself: glibc's own fstat symbol is from
// 2.33, newer than the oldest glibc the add-on runs on; the kernel's struct
// stat is glibc's on both 64-bit targets.
int stat_fd(int fd, struct stat* st) { return static_cast<int>(syscall(SYS_fstat, fd, st)); }
int stat_path(const char* path, struct stat* st) {
  return static_cast<int>(syscall(SYS_newfstatat, AT_FDCWD, path, st, 0));
}

void hash_bytes(const Work& w, const unsigned char* data, std::size_t size, std::uint64_t* record) {
  record[0] = kHashed;
  record[2] = 0;
  switch (w.algorithm) {
    case Algorithm::Xxh32:
      record[1] = hash::xxh32(data, size, static_cast<std::uint32_t>(w.seed));
      break;
    case Algorithm::Xxh64:
      record[1] = hash::xxh64(data, size, w.seed);
      break;
    case Algorithm::Xxh3:
      record[1] = w.has_secret ? hash::xxh3_64_secret(data, size, w.secret, kSecretSize)
                               : hash::xxh3_64_seed(data, size, w.seed);
      break;
    default: {
      hash::Hash128 h = w.has_secret ? hash::xxh3_128_secret(data, size, w.secret, kSecretSize)
                                     : hash::xxh3_128_seed(data, size, w.seed);
      record[1] = h.low;
      record[2] = h.high;
    }
  }
}

void failed_at(std::uint64_t* record, Step step, int error) {
  record[0] = kFailed;
  record[1] = static_cast<std::uint64_t>(error);
  record[2] = step;
}

void for_javascript(std::uint64_t* record) { record[0] = kForJs; }

bool same_file_state(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Closes `fd`, turning a failed close into the record's failure: a hash is
// only given for a file read and closed without error.
void close_into(int fd, std::uint64_t* record) {
  if (close(fd) != 0 && errno != EINTR) failed_at(record, kStepClose, errno);
}

// One path, on a pool thread. Measured by path before anything is opened:
// opening a FIFO, even non-blocking, would let its writer start, and what
// it wrote would be lost when the FIFO closed again here. Only a small
// regular file is opened, non-blocking all the same, in case it became
// something else meanwhile.
void hash_one(Work& w, const char* path, std::uint64_t* record) {
  struct stat st;
  if (stat_path(path, &st) != 0) return failed_at(record, kStepOpen, errno);
  if (S_ISDIR(st.st_mode)) return failed_at(record, kStepRead, EISDIR);
  std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  // A size of 0 is an empty file, or one the kernel makes as it is read
  // (/proc): the one-byte room below tells which, and the second is left to
  // JavaScript, to be read in order to its end.
  if (!S_ISREG(st.st_mode) || size >= w.limit) return for_javascript(record);
  // One byte more than the size, so that a file grown since it was
  // measured shows.
  std::uint64_t room = size + 1;
  switch (make_room(w, room)) {
    case Room::Ready:
      break;
    case Room::OverBudget:
    case Room::NoMemory:
      // JavaScript's readers wait for the budget, and make their own buffer
      // (a memory error of their own if that fails too).
      return for_javascript(record);
  }
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return failed_at(record, kStepOpen, errno);
  unsigned char* buffer = w.buffer;
  std::uint64_t total = 0;
  int read_error = 0;
  while (total < room) {
    ssize_t got = pread(fd, buffer + total, room - total, static_cast<off_t>(total));
    if (got < 0) {
      if (errno == EINTR) continue;
      read_error = errno;
      break;
    }
    if (got == 0) break;
    total += static_cast<std::uint64_t>(got);
    // A regular file's read stops short only at its end: having the size
    // it had, it needs no read that returns 0. Grown, it fills the room.
    if (total == size) break;
  }
  if (read_error != 0) {
    failed_at(record, kStepRead, read_error);
  } else if (total != size) {
    // Either the file changed while it was read, or its size never told its
    // length (/sys gives 4096 for any attribute): a second look decides.
    struct stat now;
    if (stat_fd(fd, &now) != 0) {
      failed_at(record, kStepStat, errno);
    } else if (!same_file_state(st, now)) {
      failed_at(record, kStepChanged, 0);
    } else if (total == room) {
      // Longer than it says, and unchanged: read in order to its end, by
      // JavaScript.
      for_javascript(record);
    } else {
      hash_bytes(w, buffer, total, record);
    }
  } else {
    hash_bytes(w, buffer, total, record);
  }
  close_into(fd, record);
}

void execute(napi_env, void* data) {
  Work& w = *static_cast<Work*>(data);
  const char* path = w.paths;
  for (std::uint32_t i = 0; i < w.count; ++i) {
    hash_one(w, path, w.out + i * kWords);
    path += std::strlen(path) + 1;
  }
  mem_free(w.buffer);
  release(w.capacity);
  w.buffer = nullptr;
  w.capacity = 0;
}

// Runs on the JavaScript thread. A failure here can only come from an
// environment being torn down, where nobody waits for the promise any more.
void discard(napi_env env, Work* w) {
  if (w->out_ref != nullptr) napi_delete_reference(env, w->out_ref);
  mem_free(w->paths);
  w->~Work();
  mem_free(w);
}

void complete(napi_env env, napi_status, void* data) {
  auto* w = static_cast<Work*>(data);
  napi_value undefined = nullptr;
  if (napi_get_undefined(env, &undefined) == napi_ok) napi_resolve_deferred(env, w->deferred, undefined);
  napi_delete_async_work(env, w->work);
  discard(env, w);
}

Result<napi_value> start_batch(napi_env env, napi_callback_info info) {
  CallbackArgs<7> args;
  if (Result<Unit> read = read_callback_args(env, info, args, Receiver::Unused); !read) return read.take_error();
  Result<ByteView> paths = read_uint8_array(env, args.argv[0]);
  if (!paths) return paths.take_error();
  std::uint32_t count = 0;
  std::uint32_t algorithm = 0;
  std::uint32_t limit = 0;
  if (auto error = failed(napi_get_value_uint32(env, args.argv[1], &count), "count must be a number")) return *error;
  if (auto error = failed(napi_get_value_uint32(env, args.argv[2], &algorithm), "algorithm must be a number")) {
    return *error;
  }
  Result<std::uint64_t> seed = read_seed64(env, args.argv[3]);
  if (!seed) return seed.take_error();
  if (auto error = failed(napi_get_value_uint32(env, args.argv[5], &limit), "limit must be a number")) return *error;
  Result<ByteView> out = read_uint8_array(env, args.argv[6]);
  if (!out) return out.take_error();
  // The paths must be `count` NUL-terminated strings, and `out` hold their
  // records, aligned for 64-bit words: anything else would be read or
  // written out of bounds on the pool thread.
  std::size_t terminators = 0;
  for (std::size_t i = 0; i < paths.value().size; ++i) terminators += paths.value().data[i] == 0;
  bool paths_fit = paths.value().size > 0 && paths.value().data[paths.value().size - 1] == 0 && terminators == count;
  bool out_fits = out.value().size >= std::size_t{count} * kWords * 8 &&
                  reinterpret_cast<std::uintptr_t>(out.value().data) % alignof(std::uint64_t) == 0;
  if (count == 0 || !paths_fit || !out_fits || !is_algorithm(algorithm)) {
    return make_error(Status::InvalidArg, "hashFileBatch: malformed batch");
  }
  auto* w = new (mem_alloc(sizeof(Work))) Work();
  w->paths = static_cast<char*>(mem_try_alloc(paths.value().size));
  if (w->paths == nullptr) {
    discard(env, w);
    return make_error(Status::GenericFailure, "hashFileBatch: no memory for the paths");
  }
  std::memcpy(w->paths, paths.value().data, paths.value().size);
  w->count = count;
  w->algorithm = static_cast<Algorithm>(algorithm);
  w->seed = seed.value();
  w->limit = limit;
  w->out = reinterpret_cast<std::uint64_t*>(const_cast<std::uint8_t*>(out.value().data));
  w->has_secret = false;
  if (napi_value secret = args.optional(4); secret != nullptr) {
    napi_valuetype type = napi_undefined;
    if (auto error = failed(napi_typeof(env, secret, &type), "secret")) {
      discard(env, w);
      return *error;
    }
    if (type != napi_undefined) {
      Result<ByteView> bytes = read_uint8_array(env, secret);
      if (!bytes || bytes.value().size != kSecretSize) {
        discard(env, w);
        return make_error(Status::InvalidArg, "hashFileBatch: the secret must be 192 bytes");
      }
      std::memcpy(w->secret, bytes.value().data, kSecretSize);
      w->has_secret = true;
    }
  }
  napi_value promise = nullptr;
  napi_value name = nullptr;
  std::optional<Error> error =
      failed(napi_create_reference(env, args.argv[6], 1, &w->out_ref), "Failed to hold the records");
  if (!error) error = failed(napi_create_promise(env, &w->deferred, &promise), "Failed to create a promise");
  if (!error)
    error =
        failed(napi_create_string_utf8(env, "xxhash.hashFiles", NAPI_AUTO_LENGTH, &name), "Failed to name the work");
  if (!error) {
    error =
        failed(napi_create_async_work(env, nullptr, name, execute, complete, w, &w->work), "Failed to create the work");
  }
  if (!error) {
    error = failed(napi_queue_async_work(env, w->work), "Failed to queue the work");
    if (error) napi_delete_async_work(env, w->work);
  }
  if (error) {
    // The promise, if made, is dropped unsettled: nobody holds it.
    discard(env, w);
    return *error;
  }
  return promise;
}

// What the calling environment's JavaScript holds is counted in its own
// record too, so that it is given back if the environment ends first.
Result<napi_value> budget_call(napi_env env, napi_callback_info info) {
  CallbackArgs<2> args;
  if (Result<Unit> read = read_callback_args(env, info, args, Receiver::Unused); !read) return read.take_error();
  std::uint32_t op = 0;
  std::uint32_t bytes = 0;
  if (auto error = failed(napi_get_value_uint32(env, args.argv[0], &op), "op must be a number")) return *error;
  if (auto error = failed(napi_get_value_uint32(env, args.argv[1], &bytes), "bytes must be a number")) return *error;
  switch (op) {
    case kTake:
      return make_uint32(env, reserve_for(env, bytes) ? 1 : 0);
    case kGive:
      release_for(env, bytes);
      return make_uint32(env, 0);
    case kInUse:
      return make_uint32(env, static_cast<std::uint32_t>(in_use()));
    default:
      return make_uint32(env, static_cast<std::uint32_t>(kBufferBudget));
  }
}

}  // namespace

napi_value hash_file_batch(napi_env env, napi_callback_info info) { return js_callback<start_batch>(env, info); }
napi_value file_buffers(napi_env env, napi_callback_info info) { return js_callback<budget_call>(env, info); }

}  // namespace xxh::files
