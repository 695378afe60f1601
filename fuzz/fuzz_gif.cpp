// The GIF reader: frames, canvas and LZW.
#include <cstddef>
#include <cstdint>

#include "engine/io/formattable.h"
#include "readerfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  scalvo::fuzz::ReadWithOptions(scalvo::ioGIF, data, size);
  return 0;
}
