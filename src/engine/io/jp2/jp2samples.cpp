/*
 * Reads one decoded component at the pixels of the picture. The constructor maps each picture
 * column to a component column once. SetRow picks the component row for a picture row, and At or
 * Bit then read columns of that row. Raw moves signed samples up by half their range and keeps
 * them in 0..2^prec-1, and At brings that down to 8 bits.
 */
#include "engine/io/jp2/jp2samples.h"

#include <algorithm>

namespace scalvo {

namespace {

// The index of the component sample covering a place on the reference grid, kept inside
// the component.
OPJ_UINT32 Place(OPJ_UINT32 grid, OPJ_UINT32 step, OPJ_UINT32 origin, OPJ_UINT32 size) {
  const OPJ_UINT32 index = grid / step;
  // Places before the component's origin map to its first sample and places past its end map to
  // its last. For example grid 7, step 2, origin 1 and size 3 give index 3, then 2.
  return index < origin ? 0 : std::min(index - origin, size - 1);
}

}  // namespace

TComponentReader::TComponentReader(const opj_image_t& image, int index)
    : comp_(image.comps[index]) {
  const int width = int(image.x1 - image.x0);
  columns_.resize(std::size_t(width));
  for (int x = 0; x < width; ++x)
    columns_[std::size_t(x)] = Place(image.x0 + OPJ_UINT32(x), comp_.dx, comp_.x0, comp_.w);
  // For a signed 8-bit component the offset is 128, so -128..127 becomes 0..255.
  offset_ = comp_.sgnd ? std::int64_t(1) << (comp_.prec - 1) : 0;
  max_ = (std::int64_t(1) << comp_.prec) - 1;
}

void TComponentReader::SetRow(const opj_image_t& image, int y) {
  row_ = comp_.data +
         std::size_t(Place(image.y0 + OPJ_UINT32(y), comp_.dy, comp_.y0, comp_.h)) * comp_.w;
}

std::int64_t TComponentReader::Raw(int x) const {
  return std::clamp<std::int64_t>(row_[columns_[std::size_t(x)]] + offset_, 0, max_);
}

std::uint8_t TComponentReader::At(int x) const {
  const std::int64_t v = Raw(x);
  // For 12 bits the shift is 4, so 4095 gives 255.
  if (comp_.prec >= 8) return std::uint8_t(v >> (comp_.prec - 8));
  // For 4 bits max_ is 15, so 7 gives (1785 + 7) / 15 = 119 and 15 gives 255.
  return std::uint8_t((v * 255 + max_ / 2) / max_);
}

bool TComponentReader::Bit(int x) const {
  return Raw(x) != 0;
}

}  // namespace scalvo
