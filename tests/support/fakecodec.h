// A tiny picture format of the tests' own, put in place of the ".pcx" row so the load and
// save skeletons and the batch run can be driven without a real codec, and made to fail
// on purpose. Layout: "FAKE", width and height as 16-bit little-endian, then the pixels
// as im24RGB rows without padding.
#pragma once

#include <string>

#include "engine/image/imtypes.h"
#include "engine/io/formattable.h"

namespace scalvo::test {

struct FakeCodecBehaviour {
  bool writerFailsHalfway = false;  // writes part of the file, then sets Aborting
  bool writerThrows = false;        // an encoder library error
};

class FakeCodec {
 public:
  FakeCodec();
  ~FakeCodec();
  FakeCodecBehaviour behaviour;

  static constexpr const char* kExtension = ".pcx";
  // Writes a picture of the given size filled with one colour.
  static void WriteFile(const std::string& path, int width, int height, TColor color);

 private:
  TScopedCodecOverride override_;
};

}  // namespace scalvo::test
