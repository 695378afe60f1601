// What the JPEG 2000 tests share: the library's own command-line decoder as a judge.
#pragma once

#include <string>

#include "codeccheck.h"

namespace scalvo::test {

// The picture as opj_decompress decodes it (components brought to the picture's size,
// YCbCr turned into RGB), read through Pillow. Empty when the tool fails. The file name
// must end in the extension that matches its content (".jp2" or ".j2k").
RgbaPicture DecodeWithOpj(const std::string& path);

}  // namespace scalvo::test
