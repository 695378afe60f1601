// JPEG streams as plain interleaved 8-bit samples, for containers (TIFF) that say
// themselves what colour space the stream holds and keep their own metadata.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace scalvo {

// How the samples of a stream are stored and what the caller gets or gives.
enum class TJpegSamples {
  Grey,        // 1 component
  RGB,         // 3 components stored as R, G, B without colour transform
  YCbCrAsRGB,  // 3 components stored as YCbCr, handed over as R, G, B
  YCbCr,       // 3 components stored and handed over as YCbCr (chroma upsampled)
  CMYK,        // 4 components, handed over as stored
};

// Decodes a JPEG stream (after the tables of an abbreviated table stream when `tables` is
// not empty) into rows of `rowBytes` bytes starting at out, at most maxRows rows. The
// stream must be `width` pixels wide with the component count of `space`. Returns the rows
// decoded, or -1 when the stream is not such a JPEG or is damaged.
int DecodeJpegSamples(const std::vector<std::uint8_t>& tables, const std::uint8_t* data,
                      std::size_t length, TJpegSamples space, int width, int maxRows,
                      std::uint8_t* out, std::size_t rowBytes);

// Encodes width x height pixels as one baseline JPEG stream without JFIF or Adobe
// segments. row(y) gives row y as interleaved samples of `space` (YCbCrAsRGB: R, G, B).
// Chroma of YCbCr streams is sampled 2 x 2. False when the library failed.
bool EncodeJpegSamples(int width, int height, TJpegSamples space, int quality,
                       const std::function<const std::uint8_t*(int y)>& row,
                       std::vector<std::uint8_t>& out);

}  // namespace scalvo
