// The resize stage: a target size, crop rectangle or framed canvas computed from the work
// picture's size and the "Resizing Method" options, carried out by the processing object.
#include "engine/proc/boxfit.h"
#include "job/fastjpegshrink.h"
#include "job/optionmaps.h"
#include "job/stages/resamplerequest.h"
#include "job/stages/stages.h"

namespace scalvo {

namespace {

void ResizeCrop(TStageContext& ctx, int w, int h) {
  const JobSettings& settings = ctx.settings;
  const int x = settings.Number("CropX"), y = settings.Number("CropY");
  const int cw =
      settings.Number("resizewidth") < w - x ? settings.StrictNumber("resizewidth") : w - x;
  const int ch =
      settings.Number("resizeheight") < h - y ? settings.StrictNumber("resizeheight") : h - y;
  // Without a rectangle (no width or height left) the picture stays as it is.
  if (cw > 0 && ch > 0) ctx.workpic.Proc().Crop(x, y, x + cw - 1, y + ch - 1);
  ctx.host.ProcessMessages();
}

// Scaled down to fit the frame if it does not already, and centred on a canvas of the
// frame colour.
void ResizeFrame(TStageContext& ctx, TResampleFilter filter, int w, int h) {
  const JobSettings& settings = ctx.settings;
  TImBitmap& frame = ctx.borderpic.Bitmap();
  frame.FreeImage(true);
  frame.EncapsulatedFromTBitmap = true;
  frame.SetLocation(imFile);
  const int fw = settings.StrictNumber("resizewidth"), fh = settings.StrictNumber("resizeheight");
  ctx.borderpic.Proc().ImageResize(fw, fh, imhLeft, imvTop, 255);
  // A frame without area cannot hold the picture; keep the picture rather than lose it.
  if (frame.IsEmpty()) return;
  frame.Fill(ParseWebColor(settings.Text("framecolor")));
  ctx.borderpic.BackgroundColor = 0xFFFFFF;
  ctx.borderpic.Proc().Background = 0xFFFFFF;

  const int frameWidth = frame.Width(), frameHeight = frame.Height();
  const TImSize size = ShrinkSizeToFrame(w, h, frameWidth, frameHeight);
  // Centred by the size asked for, even when a side of 0 leaves the picture's own.
  const int ox = (frameWidth - size.width) / 2, oy = (frameHeight - size.height) / 2;
  TImBitmap& picture = ctx.workpic.Bitmap();
  ctx.workpic.Proc().Resample(size.width, size.height, filter, false);
  // The canvas is 24-bit; other pictures are brought to it first (1-bit copies as it is).
  if (picture.PixelFormat() != frame.PixelFormat() && picture.PixelFormat() != im1g) {
    picture.SetPixelFormat(frame.PixelFormat());
    if (picture.PixelFormat() != frame.PixelFormat())
      throw EConvertError("the picture cannot be drawn onto the frame");
  }
  picture.CopyRectTo(frame, 0, 0, ox, oy, picture.Width(), picture.Height());
  picture.Assign(frame);
  frame.FreeImage(true);
}

}  // namespace

void ApplyResize(TStageContext& ctx) {
  const std::string& method = ctx.settings.Text("ResizingMethod");
  const TImBitmap& picture = ctx.workpic.Bitmap();
  const int w = picture.Width(), h = picture.Height();
  if (method == "As Is" || method.empty() || w < 1 || h < 1) return;
  const TResampleFilter filter = FilterForSamplingMethod(ctx.settings.Text("SamplingMethod"));
  TImageProc& proc = ctx.workpic.Proc();
  if (const TImSize full = FullSizeOfReducedDecode(ctx); full.width > 0) {
    // Decoded reduced by the fast JPEG shrink: the target is the full-size picture's.
    if (const auto request = ResampleRequestFor(ctx.settings, full.width, full.height)) {
      const TImSize target = request->ResultFor(full.width, full.height);
      proc.Resample(target.width, target.height, filter, false);
      return;
    }
  }
  if (const auto request = ResampleRequestFor(ctx.settings, w, h)) {
    proc.Resample(request->width, request->height, filter, request->keepProportions);
  } else if (method == "By Cropping") {
    ResizeCrop(ctx, w, h);
  } else if (method == "By Frame") {
    ResizeFrame(ctx, filter, w, h);
  }
}

}  // namespace scalvo
