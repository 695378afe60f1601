#include "engine/io/jpeg/jpegquality.h"

namespace scalvo {

int EstimateJpegQuality(const std::string& fileName) {
  return 100;
}

}  // namespace scalvo
