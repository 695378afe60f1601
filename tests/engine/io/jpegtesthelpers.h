// Pictures and JPEG files as the tests see them: pixels decoded by an independent
// reader, our buffers as plain rows, and the segments of a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scalvo {
class TImBitmap;
}

namespace scalvo::test {

// Rows top to bottom without padding, channels interleaved (RGB order for colour).
struct TRawPicture {
  int width = 0;
  int height = 0;
  int channels = 3;
  std::string pixels;
};

// The pictures as Pillow decodes them, converted to the mode ("RGB", "L", "CMYK"); a file
// Pillow cannot read gives an empty picture. One interpreter run for all files.
std::vector<TRawPicture> PillowPixels(const std::vector<std::string>& files,
                                      const std::string& mode = "RGB");
TRawPicture PillowPixels(const std::string& file, const std::string& mode = "RGB");

// A 24-bit buffer as RGB rows, and back.
TRawPicture RgbOf(const TImBitmap& bitmap);
void FillBitmap(TImBitmap& bitmap, const TRawPicture& picture);
// A photo of the corpus as RGB rows (decoded by Pillow).
TRawPicture CorpusPhoto();

struct TDifference {
  int max = 0;
  double mean = 0;
};
// Per-sample differences; pictures of different sizes differ by 255.
TDifference Compare(const TRawPicture& a, const TRawPicture& b);
double Psnr(const TRawPicture& a, const TRawPicture& b);

struct TFileSegment {
  std::uint8_t code = 0;
  std::string data;  // payload after the length
};
// The marker segments of JPEG bytes from the start of image up to the first scan header
// (included), in file order.
std::vector<TFileSegment> FileSegments(const std::string& bytes);
// The codes of those segments.
std::vector<int> SegmentCodes(const std::string& bytes);

}  // namespace scalvo::test
