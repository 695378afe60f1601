// Estimating the quality a JPEG file was written with.
#pragma once

#include <string>

namespace scalvo {

class TImStream;

// The quality (1..100) the file's quantization tables correspond to; 100 when the file
// has neither table 0 nor table 1 or cannot be read.
int EstimateJpegQuality(const std::string& fileName);
// The same for the JPEG stream that starts at the stream's position, which is kept.
int EstimateJpegQuality(TImStream& stream);

}  // namespace scalvo
