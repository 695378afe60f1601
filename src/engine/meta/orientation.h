// Turning a picture upright by its EXIF orientation.
#pragma once

namespace scalvo {

class TImBitmap;

// Applies the transform that makes a picture stored with an EXIF orientation upright:
// 2 mirrors left to right, 3 turns half way, 4 mirrors top to bottom, 5 transposes
// (mirrors along the main diagonal), 6 turns a quarter clockwise, 7 transverses (mirrors
// along the other diagonal), 8 turns a quarter counter-clockwise; 1 and any other value
// leave it as it is.
void TurnUprightByOrientation(TImBitmap& picture, int orientation);

}  // namespace scalvo
