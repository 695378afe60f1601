// Decompressing one strip or tile of a TIFF by its compression code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/io/jpeg/jpegsamples.h"

namespace scalvo {

// Compression codes as stored.
enum : int {
  kCompNone = 1,
  kCompHuffman = 2,
  kCompT4 = 3,
  kCompT6 = 4,
  kCompLZW = 5,
  kCompOldJPEG = 6,
  kCompJPEG = 7,
  kCompAdobeDeflate = 8,
  kCompPackBits = 32773,
  kCompDeflate = 32946,
};

// Old-style JPEG pieces without a JPEG stream of their own: the tables kept in tags, from
// which a stream header is made for every piece.
struct TOldJpegHeader {
  std::vector<std::uint8_t> tables;  // DQT and DHT segments
  int components = 3;
  int lumaH = 2, lumaV = 2;  // sampling of the first component; the others are 1 x 1
  int restartInterval = 0;
};

// What every strip of one image shares.
struct TStripCoding {
  int compression = kCompNone;
  bool reverseBits = false;      // fill order 2 on data whose bytes are to be bit-reversed
  bool faxFillOrder2 = false;    // fill order 2 of fax data, which its decoder undoes
  std::uint32_t faxOptions = 0;  // T4Options or T6Options
  int width = 0;                 // pixels per row of the strip or tile
  std::size_t rowBytes = 0;
  std::vector<std::uint8_t> jpegTables;
  TJpegSamples jpegSpace = TJpegSamples::RGB;
  TOldJpegHeader oldJpeg;  // used when its tables are not empty
};

// True for the codes this reader decodes.
bool IsSupportedCompression(int compression);

// Decompresses the bytes of a strip (which may be bit-reversed in place) into rows rows of
// coding.rowBytes at out. Returns the bytes delivered; damaged is set when the data were
// short or broken.
std::size_t DecompressStrip(const TStripCoding& coding, std::vector<std::uint8_t>& data, int rows,
                            std::uint8_t* out, bool& damaged);

// Reverses the bit order of every byte.
void ReverseBits(std::uint8_t* data, std::size_t length);

}  // namespace scalvo
