// The resampling filters offered by the processing object.
#pragma once

#include <cstdint>

namespace scalvo {

enum TResampleFilter : std::uint8_t {
  rfNone = 0,  // point sampling
  rfTriangle = 1,
  rfHermite = 2,
  rfBell = 3,
  rfBSpline = 4,
  rfLanczos3 = 5,
  rfMitchell = 6,
  rfNearest = 7,
  rfLinear = 8,
  rfFastLinear = 9,
  rfBilinear = 10,
  rfBicubic = 11,
  rfProjectBW = 12,
  rfProjectWB = 13,
};

}  // namespace scalvo
