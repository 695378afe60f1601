#include "engine/io/improgress.h"
#include "engine/io/tiff/tiffcodec.h"
namespace scalvo {
void WriteTIFF(TImStream&, TImBitmap&, TFileParams&, TImProgress& progress) {
  progress.Aborting = true;
}
}  // namespace scalvo
