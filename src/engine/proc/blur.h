// The Gaussian blur as a function of a buffer, so that operations which blur one channel
// of their own (the soft shadow blurs the alpha channel) share the processing object's.
#pragma once

#include <functional>

namespace scalvo {

class TImBitmap;

// Blurs an im8g or im24RGB image in place with sigma = radius: a horizontal then a
// vertical pass with integer weights scaled by 65536, trimmed to the offsets whose weight
// is not 0, borders repeated. Reports progress through progress (may be empty). Does
// nothing for other formats, an empty image or a radius not above 0.
void GaussianBlur(TImBitmap& image, double radius, const std::function<void(int)>& progress);

}  // namespace scalvo
