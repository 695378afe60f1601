#include "job/pendingsave.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

namespace scalvo::pendingsave {

namespace {

// Fixed storage: a handler may neither allocate nor follow a string that is being changed.
char path_[PATH_MAX];
volatile std::sig_atomic_t registered_ = 0;

}  // namespace

void Begin(const std::string& path) {
  registered_ = 0;
  if (path.size() >= sizeof path_) return;
  std::memcpy(path_, path.c_str(), path.size() + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  registered_ = 1;
}

void End() {
  registered_ = 0;
}

void RemoveFromSignalHandler() {
  if (registered_) unlink(path_);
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
