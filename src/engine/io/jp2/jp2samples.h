// One decoded component read as 8-bit samples at every pixel of the picture.
#pragma once

#include <openjpeg.h>

#include <cstdint>
#include <vector>

namespace scalvo {

// Reads a component of a decoded image (whose data the library has filled) pixel by pixel.
// A subsampled component gives each pixel the sample whose place on the reference grid
// covers it. Signed samples are moved up by half their range. Samples of more than 8 bits
// keep their top 8 bits; samples of fewer are stretched to 0..255 (v * 255 / (2^bits - 1),
// rounded), so that their maximum stays white.
class TComponentReader {
 public:
  // The image must outlive the reader and keep its component index.
  TComponentReader(const opj_image_t& image, int index);

  // Picks row y of the picture (0 = top) for At and Bit.
  void SetRow(const opj_image_t& image, int y);
  // The 8-bit sample at column x of the row picked.
  std::uint8_t At(int x) const;
  // The raw value of a 1-bit component at column x, as true for 1.
  bool Bit(int x) const;

 private:
  std::int64_t Raw(int x) const;

  const opj_image_comp_t& comp_;
  std::vector<OPJ_UINT32> columns_;
  const OPJ_INT32* row_ = nullptr;
  std::int64_t offset_ = 0, max_ = 255;
};

}  // namespace scalvo
