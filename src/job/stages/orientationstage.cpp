// Turning or mirroring each file as its row says.
#include "engine/proc/imageproc.h"
#include "job/stages/stages.h"

namespace scalvo {

void ApplyOrientation(TStageContext& ctx) {
  const std::string& text = ctx.file.Col_Orientation;
  TImageProc& proc = ctx.workpic.Proc();
  if (ctx.workpic.TurnedOnLoad) {
    ctx.workpic.TurnedOnLoad = false;  // the load has turned the picture already
  } else if (text == kOrientationRotate90CW)
    proc.Rotate(-90, true, imrBicubic, -1);
  else if (text == kOrientationRotate90CCW)
    proc.Rotate(90, true, imrBicubic, -1);
  else if (text == kOrientationRotate180)
    proc.Rotate(180, true, imrBicubic, -1);
  else if (text == kOrientationFlipLeft)
    proc.Flip(fdHorizontal);
  else if (text == kOrientationFlipDown)
    proc.Flip(fdVertical);
  else
    return;  // "As Is" (or a text that names no operation) keeps the loaded orientation
  // The saved picture is upright, and says so even when its source had no EXIF data.
  TFileParams& params = ctx.workpic.Params();
  params.EXIF_HasEXIFData = true;
  params.SetEXIF_Orientation(1);
}

}  // namespace scalvo
