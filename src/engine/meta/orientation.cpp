#include "engine/meta/orientation.h"

#include "engine/image/imbitmap.h"

namespace scalvo {

void TurnUprightByOrientation(TImBitmap& picture, int orientation) {}

}  // namespace scalvo
