// Shared body of the reader entry points: runs one codec's reader on bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace scalvo::fuzz {

// Reads data[1..] as a file of the given type. The first byte picks the reader options so
// that the fuzzer explores them too: bit 0 reads only the header, bit 1 asks for the
// thumbnail, bit 2 adjusts the orientation, bits 3-4 the JPEG scale, bits 5-6 the frame
// or directory index, bit 7 the first TIFF sub-directory.
void ReadWithOptions(int fileType, const std::uint8_t* data, std::size_t size);

}  // namespace scalvo::fuzz
