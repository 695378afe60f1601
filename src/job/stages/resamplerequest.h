// The resample a resize method asks for, worked out from a picture size and the "Resizing
// Method" options apart from carrying it out, so that a load can know the target before
// the picture is decoded.
#pragma once

#include <optional>

#include "engine/proc/boxfit.h"

namespace scalvo {

class JobSettings;

// The arguments of one Resample call.
struct TResampleRequest {
  int width = 0, height = 0;  // as Resample takes them: 0 keeps a side, -1 follows the other
  bool keepProportions = false;

  // The size this resample gives a picture of width x height.
  TImSize ResultFor(int width, int height) const;
};

// The resample of the methods that are one plain resample of a width x height picture
// ("Downsize By Pixels", "Upsize By Pixels", "By Percentage", "1/4x" .. "2x"); none for
// "As Is", the empty entry, "By Cropping" and "By Frame". Throws where the method's strict
// reads do (a "Width" or "Height" that is not a number for "Upsize By Pixels").
std::optional<TResampleRequest> ResampleRequestFor(const JobSettings& settings, int width,
                                                   int height);

}  // namespace scalvo
