// The hidden temporary files of the saves in progress (one per thread), kept where a
// signal handler can remove them before the program ends at once.
#pragma once

#include <csignal>
#include <string>

namespace scalvo::pendingsave {

// Registers the file the calling thread is writing (replacing its earlier one); a path
// too long for the buffer is not registered.
void Begin(const std::string& path);
// Forgets the calling thread's file.
void End();
// Async-signal-safe: unlinks every registered file.
void RemoveFromSignalHandler();

// Holds back the stop signals while alive, so that creating, renaming or removing the
// temporary file and registering it happen as one step for a handler.
class StopSignalsHeld {
 public:
  StopSignalsHeld();
  ~StopSignalsHeld();
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace scalvo::pendingsave
