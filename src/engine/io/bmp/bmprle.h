// Run-length coding of 4- and 8-bit BMP rows (compression 1 and 2).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace scalvo {

// Appends one row of palette indexes, one per pixel, encoded for bitsPerPixel 8 (RLE8) or
// 4 (RLE4), ending with the end-of-line escape 0, 0.
void EncodeBmpRleRow(const std::uint8_t* indexes, int width, int bitsPerPixel,
                     std::vector<std::uint8_t>& out);

// Decodes RLE8 or RLE4 data into indexes (width x height bytes, one per pixel, row 0 the
// first stored row: the bottom one, or the top one in a top-down file). Pixels the data skips keep
// their value; pixels a run, a literal or a move puts past the row's end are dropped, and a move
// past the last stored row ends the picture. Returns false when the data ends before the last row
// without the end-of-bitmap escape.
bool DecodeBmpRle(const std::uint8_t* data, std::size_t size, int bitsPerPixel, int width,
                  int height, std::uint8_t* indexes);

}  // namespace scalvo
