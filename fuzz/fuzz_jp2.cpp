// The JPEG 2000 reader (boxed files and bare codestreams).
#include <cstddef>
#include <cstdint>

#include "engine/io/formattable.h"
#include "readerfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  scalvo::fuzz::ReadWithOptions(scalvo::ioJP2, data, size);
  return 0;
}
