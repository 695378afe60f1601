// Test hook: a write failure on demand, so that tests can prove that a writer stopped by
// a failing device leaves nothing behind. Nothing calls it outside the save step's hook
// and tests; while disarmed (always, in normal use) it changes nothing.
#pragma once

#include <cstdint>

namespace scalvo::writefault {

// The next file streams created for writing on this thread fail at byte atByte (counted
// over all bytes handed to Write): that byte and every later one are refused. A stream
// that never reaches atByte fails when it is flushed, so an armed save always fails.
void Arm(std::int64_t atByte);
void Disarm();

// The byte at which a stream created now on this thread must fail; -1 when disarmed.
std::int64_t ArmedByte();

// Arms for its lifetime when atByte is not negative.
class Armed {
 public:
  explicit Armed(std::int64_t atByte) {
    if (atByte >= 0) Arm(atByte);
  }
  ~Armed() { Disarm(); }
  Armed(const Armed&) = delete;
  Armed& operator=(const Armed&) = delete;
};

}  // namespace scalvo::writefault
