#include "hashers/live_states.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "binding/environment.h"
#include "binding/error.h"
#include "binding/memory.h"

namespace xxh {
namespace {

struct Entry {
  napi_ref ref;
  StateHeader* state;
};

// Sweeps come after at least this many states were made, and after at least
// as many as the last sweep left tracked: a sweep's cost is then at most two
// reference checks per state made since the one before, however many hashers
// live. Between sweeps, about this many dropped states wait.
constexpr std::size_t kSweepEvery = 4096;
// A sweep is due only once the collector has run since the last one: until
// then every reference would read alive. The oldest state made since the last
// sweep tells: gone, the collector has run; alive, it is looked at again after
// this many more states. Past four times the due count the sweep runs anyway,
// in case that one state is kept while others are dropped.
constexpr std::size_t kLookEvery = 1024;

// After this many states were freed by finalizers, or by one sweep, the
// allocator is asked to give back what it holds free: a burst of hashers is
// over (finalizers run once a burst has yielded), and its pages would stay
// resident otherwise. A steady loop's sweeps free less at a time and reuse
// that memory at once, so they do not ask.
constexpr std::size_t kCollectAfter = 65536;
thread_local std::size_t finalized_since_collect = 0;

// Whether napi_delete_reference on a wrap's reference withdraws the wrap's
// finalizer once the collector has queued it: Node's behaviour since 18.14
// and 19.5 (Bun's too, which reports itself as Node). Earlier Node releases
// and Deno run the finalizer all the same, on a state already freed.
bool delete_withdraws_finalizer(napi_env env) {
  const napi_node_version* version = nullptr;
  if (napi_get_node_version(env, &version) != napi_ok || version == nullptr || version->release == nullptr ||
      std::strcmp(version->release, "node") != 0) {
    return false;
  }
  if (version->major == 18) return version->minor >= 14;
  if (version->major == 19) return version->minor >= 5;
  return version->major >= 20;
}

}  // namespace

class LiveStates {
 public:
  explicit LiveStates(bool tracking) : tracking_(tracking) {}

  bool tracking() const { return tracking_; }

  void add(napi_env env, StateHeader* state, napi_ref ref) {
    state->slot = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back(Entry{ref, state});
    if (++made_since_sweep_ < look_after_) return;
    if (made_since_sweep_ >= 4 * sweep_after_ || oldest_new_state_gone(env)) {
      sweep(env);
    } else {
      look_after_ = made_since_sweep_ + kLookEvery;
    }
  }

  // The finalizer's part: the object was collected before a sweep saw it.
  void forget(napi_env env, StateHeader* state) {
    std::uint32_t slot = state->slot;
    if (slot >= entries_.size() || entries_[slot].state != state) {
      fatal("a finalized hasher state is not where it was recorded");
    }
    napi_delete_reference(env, entries_[slot].ref);
    remove(slot);
    if (environment_gone_ && entries_.empty()) destroy(this);
  }

  // The environment's end. Its remaining wraps are finalized around it,
  // before or after: the last to go frees the registry.
  static void release(void* data) {
    auto* live = static_cast<LiveStates*>(data);
    live->environment_gone_ = true;
    if (live->entries_.empty()) destroy(live);
  }

  static void destroy(LiveStates* live) {
    live->~LiveStates();
    mem_free(live);
  }

 private:
  // The last entry takes the place of the one a finalizer removed.
  void remove(std::size_t slot) {
    if (slot + 1 != entries_.size()) {
      entries_[slot] = entries_.back();
      entries_[slot].state->slot = static_cast<std::uint32_t>(slot);
    }
    entries_.pop_back();
  }

  // Also when it cannot be told: a sweep is never wrong, only slower.
  bool oldest_new_state_gone(napi_env env) const {
    if (first_new_ >= entries_.size()) return true;
    napi_value object = nullptr;
    return napi_get_reference_value(env, entries_[first_new_].ref, &object) != napi_ok || object == nullptr;
  }

  // Each entry is checked once; those that stay close up, in order.
  void sweep(napi_env env) {
    made_since_sweep_ = 0;
    std::size_t kept = 0;
    for (std::size_t slot = 0; slot < entries_.size(); ++slot) {
      Entry entry = entries_[slot];
      // Each live object read back takes a handle of the calling
      // constructor's scope, 8 bytes, until that call returns. Whatever
      // cannot be checked or deleted stays, for its finalizer.
      napi_value object = nullptr;
      if (napi_get_reference_value(env, entry.ref, &object) == napi_ok && object == nullptr &&
          napi_delete_reference(env, entry.ref) == napi_ok) {
        mem_free(entry.state);
        continue;
      }
      if (kept != slot) {
        entries_[kept] = entry;
        entry.state->slot = static_cast<std::uint32_t>(kept);
      }
      ++kept;
    }
    if (entries_.size() - kept >= kCollectAfter) mem_collect();
    entries_.resize(kept);
    sweep_after_ = std::max(kSweepEvery, kept);
    look_after_ = sweep_after_;
    first_new_ = kept;
    // A burst's worth of entries is not kept once the burst is over.
    if (entries_.capacity() > 4 * sweep_after_) entries_.shrink_to_fit();
  }

  Vector<Entry> entries_;
  std::size_t made_since_sweep_ = 0;
  std::size_t sweep_after_ = kSweepEvery;
  std::size_t look_after_ = kSweepEvery;
  std::size_t first_new_ = 0;  // the first entry made since the last sweep
  bool tracking_;
  bool environment_gone_ = false;
};

namespace {

// The environment's registry if its runtime lets states be tracked; null
// otherwise, and when there is no environment record.
LiveStates* live_states(napi_env env) {
  EnvironmentRecord* record = environment_record(env);
  if (record == nullptr) return nullptr;
  if (record->hashers.data == nullptr) {
    record->hashers.data = new (mem_alloc(sizeof(LiveStates))) LiveStates(delete_withdraws_finalizer(env));
    record->hashers.release = LiveStates::release;
  }
  auto* live = static_cast<LiveStates*>(record->hashers.data);
  return live->tracking() ? live : nullptr;
}

}  // namespace

napi_status attach_native_state(napi_env env, napi_value object, StateHeader* state) {
  LiveStates* live = live_states(env);
  napi_ref ref = nullptr;
  napi_status status = napi_wrap(env, object, state, finalize_native_state, live, live != nullptr ? &ref : nullptr);
  if (status != napi_ok) {
    mem_free(state);
    return status;
  }
  if (live != nullptr) live->add(env, state, ref);
  return napi_ok;
}

void finalize_native_state(napi_env env, void* data, void* hint) {
  if (hint != nullptr) static_cast<LiveStates*>(hint)->forget(env, static_cast<StateHeader*>(data));
  mem_free(data);
  if (++finalized_since_collect == kCollectAfter) {
    finalized_since_collect = 0;
    mem_collect();
  }
}

}  // namespace xxh
