/*
 * Decides whether the image may be processed in its current format and, with AutoConvertFormat
 * set, converts it to an accepted one. kPreferences is indexed by the format's value, so its rows
 * follow the enum order their labels show. A current format whose row names no accepted format
 * falls back to the highest-valued accepted format.
 */
#include "engine/image/imbitmap.h"
#include "engine/proc/imageproc.h"

namespace scalvo {

namespace {
// Candidates to convert to, by current format, in order of preference.
const std::initializer_list<TImPixelFormat> kPreferences[] = {
    /* imnull   */ {},
    /* im1g     */ {im8g, im16g, im32f, im24RGB},
    /* im8p     */ {im24RGB, imCMYK, im48RGB, imCIELab},
    /* im8g     */ {im16g, im32f, im24RGB, imCMYK, im48RGB},
    /* im16g    */ {im32f, im8g, im48RGB, im24RGB, imCMYK},
    /* im24RGB  */ {imCMYK, imCIELab, im48RGB, im8p, im16g, im8g},
    /* im32f    */ {im16g, im8g, im24RGB, im48RGB, imCIELab},
    /* imCMYK   */ {im24RGB, im48RGB, imCIELab, im8g},
    /* im48RGB  */ {im24RGB, imCMYK, imCIELab, im16g},
    /* imCIELab */ {im24RGB, imCMYK, im48RGB, im8g},
    /* im32RGB  */ {im24RGB, imCMYK, im48RGB, im8g},
};
}  // namespace

bool TImageProc::MakeConsistentBitmap(const TImPixelFormatSet& accepted) {
  if (!image_ || image_->IsEmpty()) return false;
  const TImPixelFormat current = image_->PixelFormat();
  if (accepted.Empty() || accepted.Contains(current)) return true;
  if (!AutoConvertFormat) return false;
  TImPixelFormat target = imnull;
  for (TImPixelFormat candidate : kPreferences[current])
    if (accepted.Contains(candidate)) {
      target = candidate;
      break;
    }
  // For example, im8g with only im8p accepted finds nothing in its row and lands here on im8p.
  for (int f = im32RGB; target == imnull && f > imnull; --f)
    if (accepted.Contains(TImPixelFormat(f))) target = TImPixelFormat(f);
  if (target == imnull) return false;
  image_->SetPixelFormat(target);
  // Success only when the conversion really reached the target and left a non-empty image.
  return image_->PixelFormat() == target && !image_->IsEmpty();
}

}  // namespace scalvo
