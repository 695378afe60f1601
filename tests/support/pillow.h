// Comparing pictures as the independent Pillow library decodes them.
#pragma once

#include <string>

namespace scalvo::test {

// Mean absolute difference of the colour samples of two picture files, the reference
// first turned upright by its EXIF orientation when uprightReference is set. -1 when
// the sizes differ, -2 when Pillow could not tell.
double PillowMeanDifference(const std::string& picture, const std::string& reference,
                            bool uprightReference = false);

}  // namespace scalvo::test
