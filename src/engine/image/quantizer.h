// TImQuantizer: chooses a palette of at most N colours for an image and maps colours to
// it. Used by the colour reduction and by the writers of palette formats.
#pragma once

#include <memory>
#include <vector>

#include "engine/image/imtypes.h"

namespace scalvo {

class TImBitmap;
class TExactColorList;
class TBoxSplitPalette;
class TNeuralNetPalette;

class TImQuantizer {
 public:
  // Builds the palette for source into palette (numColors entries, owned by the caller;
  // at most numColors are written) and what GetRGBIndex needs. source must outlive the
  // quantizer.
  //  - a grey image (or an im8g, im16g, im32f, im1g one): the ramp t = 256 / N * i;
  //  - an im8p image: the first N entries of its palette, a colour mapping to an equal
  //    entry among them or else to the nearest;
  //  - an im24RGB image of at most N colours: those colours in order of appearance;
  //  - any other im24RGB image: a palette built by box split or the neural net;
  //  - anything else: the palette stays unwritten and every index is 0.
  TImQuantizer(const TImBitmap& source, int numColors, TRGB* palette);
  ~TImQuantizer();
  TImQuantizer(const TImQuantizer&) = delete;
  TImQuantizer& operator=(const TImQuantizer&) = delete;

  // The palette index for a colour (an exact-colour palette gives -1 for a colour it
  // does not hold, never the case for a colour of the source image).
  int GetRGBIndex(TRGB color) const;

  // Process-wide choices, -1 meaning automatic; the system never changes them.
  // Method: 0 neural net, 1 box split (automatic: box split below 128 colours).
  static inline int QuantizerMethod = -1;
  // Quality 0..100 of the neural net (automatic: a sample factor from the image size).
  static inline int QuantizerQuality = -1;

 private:
  const TImBitmap& source_;
  int numColors_;
  bool greyRamp_ = false;
  std::unique_ptr<TExactColorList> exact_;
  std::unique_ptr<TBoxSplitPalette> boxSplit_;
  std::unique_ptr<TNeuralNetPalette> neuralNet_;
};

}  // namespace scalvo
