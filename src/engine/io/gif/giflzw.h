// The LZW coding of GIF image data.
#pragma once

#include <cstdint>
#include <vector>

namespace scalvo {

class TImStream;

// Writes the minimum code size byte, the data sub-blocks (254 bytes each but the last) and
// the block terminator for width x height indexes of bitsPerIndex bits, rows top to bottom;
// interlaced takes the rows in the four-pass order. False when the stream refused a byte.
bool EncodeGifLzw(TImStream& stream, const std::uint8_t* indexes, int width, int height,
                  int bitsPerIndex, bool interlaced);

// The rows of a picture in the order a file stores them: top to bottom, or in the four
// passes of an interlaced file.
std::vector<int> GifRowOrder(int height, bool interlaced);

// Reads data sub-blocks up to their terminator into data; false when the stream ends first.
bool ReadGifSubBlocks(TImStream& stream, std::vector<std::uint8_t>* data);

enum class TGifLzwResult { Complete, ShortData, Damaged };

// Decodes LZW data (the sub-blocks joined) of minimum code size minCodeSize into indexes,
// width x height bytes in display order, placing rows interlaced when asked. ShortData: the
// codes ended (end code or data) before the last pixel; the pixels not reached keep their
// value. Damaged: a code size outside 2 to 9, a code beyond the table, a first code that is
// not a colour.
TGifLzwResult DecodeGifLzw(const std::uint8_t* data, std::size_t size, int minCodeSize, int width,
                           int height, bool interlaced, std::uint8_t* indexes);

}  // namespace scalvo
