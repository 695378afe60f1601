// The hidden temporary file of the save in progress, kept where a signal handler can
// remove it before the program ends at once.
#pragma once

#include <csignal>
#include <string>

namespace scalvo::pendingsave {

// Registers the file being written; a path too long for the buffer is not registered.
void Begin(const std::string& path);
void End();
// Async-signal-safe: unlinks the registered file, if any.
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
