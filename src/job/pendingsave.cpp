#include "job/pendingsave.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

namespace scalvo::pendingsave {

namespace {

// One slot per save in progress (files processed side by side save at the same time).
// Fixed storage: a handler may neither allocate nor follow a string that is being changed.
constexpr int kSlots = 64;
enum : int { kFree, kFilling, kRegistered };
char paths_[kSlots][PATH_MAX];
std::atomic<int> states_[kSlots];
thread_local int slot_ = -1;  // the calling thread's slot, -1 for none

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the states");

}  // namespace

void Begin(const std::string& path) {
  End();
  if (path.size() >= PATH_MAX) return;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!states_[i].compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(paths_[i], path.c_str(), path.size() + 1);
    states_[i].store(kRegistered, std::memory_order_release);
    slot_ = i;
    return;
  }
}

void End() {
  if (slot_ < 0) return;
  states_[slot_].store(kFree, std::memory_order_release);
  slot_ = -1;
}

void RemoveFromSignalHandler() {
  for (int i = 0; i < kSlots; ++i)
    if (states_[i].load(std::memory_order_acquire) == kRegistered) unlink(paths_[i]);
}

StopSignalsHeld::StopSignalsHeld() {
  sigset_t stop;
  sigemptyset(&stop);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop, signal);
  pthread_sigmask(SIG_BLOCK, &stop, &previous_);
}

StopSignalsHeld::~StopSignalsHeld() {
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace scalvo::pendingsave
