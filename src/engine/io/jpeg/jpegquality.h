// Estimating the quality a JPEG file was written with.
#pragma once

#include <string>

namespace scalvo {

// The quality (1..100) the file's quantization tables correspond to; 100 when the file
// has neither table 0 nor table 1 or cannot be read.
int EstimateJpegQuality(const std::string& fileName);

}  // namespace scalvo
