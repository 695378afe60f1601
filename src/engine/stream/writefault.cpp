#include "engine/stream/writefault.h"

namespace scalvo::writefault {

namespace {

// Per thread: saves of different files may run side by side.
thread_local std::int64_t armedByte = -1;

}  // namespace

void Arm(std::int64_t atByte) {
  armedByte = atByte;
}

void Disarm() {
  armedByte = -1;
}

std::int64_t ArmedByte() {
  return armedByte;
}

}  // namespace scalvo::writefault
