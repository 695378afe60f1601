/*
 * Turns an EXIF orientation value into flips and quarter turns, applied to the picture in place
 * through TImageProc.
 */
#include "engine/meta/orientation.h"

#include "engine/image/imbitmap.h"
#include "engine/proc/imageproc.h"

namespace scalvo {

void TurnUprightByOrientation(TImBitmap& picture, int orientation) {
  TImageProc proc(&picture);
  const auto quarterClockwise = [&proc] { proc.Rotate(-90, true, imrBicubic, -1); };
  switch (orientation) {
    case 2:
      proc.Flip(fdHorizontal);
      break;
    case 3:
      // A vertical flip plus a horizontal flip makes a half turn, with no resampling.
      proc.Flip(fdVertical);
      proc.Flip(fdHorizontal);
      break;
    case 4:
      proc.Flip(fdVertical);
      break;
    case 5:  // transposed: stored rows are the upright picture's columns
      // A clockwise quarter turn followed by a left-to-right mirror makes the transpose.
      quarterClockwise();
      proc.Flip(fdHorizontal);
      break;
    case 6:
      quarterClockwise();
      break;
    case 7:  // transversed: mirrored along the other diagonal
      quarterClockwise();
      proc.Flip(fdVertical);
      break;
    case 8:
      proc.Rotate(90, true, imrBicubic, -1);
      break;
    default:
      break;
  }
}

}  // namespace scalvo
