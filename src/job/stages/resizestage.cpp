// The resize stage: a target size, crop rectangle or framed canvas computed from the work
// picture's size and the "Resizing Method" options, carried out by the processing object.
#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/proc/boxfit.h"
#include "job/optionmaps.h"
#include "job/stages/stages.h"

namespace scalvo {

namespace {

// Whole pixels, halves to the even neighbour; sizes beyond any picture stay beyond it.
int Round(double value) {
  return int(std::clamp(std::nearbyint(value), double(INT_MIN), double(INT_MAX)));
}

struct TBox {
  int width, height;
};

// "Swap Dimensions if Portrait Image": portrait and square pictures fit the box turned
// on its side.
TBox SwapForPortrait(const TStageContext& ctx, int w, int h, TBox box) {
  if (ctx.settings.Checked("swapportrait") && w <= h) std::swap(box.width, box.height);
  return box;
}

// Never enlarges; with kept proportions the picture is fitted into the box.
void ResizeDownsize(TStageContext& ctx, TResampleFilter filter, int w, int h) {
  const JobSettings& settings = ctx.settings;
  TImageProc& proc = ctx.workpic.Proc();
  if (!settings.Checked("keepratioaspect")) {
    proc.Resample(settings.Number("resizewidth"), settings.Number("resizeheight"), filter, false);
    return;
  }
  TBox box{settings.Number("resizewidth"), settings.Number("resizeheight")};
  if (box.width == 0) box.width = w;
  if (box.height == 0) box.height = h;
  box = SwapForPortrait(ctx, w, h, box);
  const TImSize size = ShrinkSizeToBox(w, h, box.width, box.height);
  proc.Resample(size.width, size.height, filter, false);
}

// Never shrinks; with kept proportions the picture grows until it covers the box.
void ResizeUpsize(TStageContext& ctx, TResampleFilter filter, int w, int h) {
  const JobSettings& settings = ctx.settings;
  TImageProc& proc = ctx.workpic.Proc();
  TBox box{settings.StrictNumber("resizewidth"), settings.StrictNumber("resizeheight")};
  if (!settings.Checked("keepratioaspect")) {
    proc.Resample(box.width, box.height, filter, false);
    return;
  }
  box = SwapForPortrait(ctx, w, h, box);
  const TImSize size = GrowSizeToCover(w, h, box.width, box.height);
  proc.Resample(size.width, size.height, filter, false);
}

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

// The fixed factors of the "1/4x" .. "2x" entries.
bool FixedFactor(const std::string& method, int w, int h, TBox& size) {
  struct TFactor {
    const char* entry;
    double factor;
  };
  static const TFactor kFactors[] = {{"1/4x", 1.0 / 4}, {"1/3x", 1.0 / 3}, {"1/2x", 1.0 / 2},
                                     {"2/3x", 2.0 / 3}, {"3/4x", 0.75},    {"1 1/2x", 1.5}};
  if (method == "2x") {
    size = {2 * w, 2 * h};
    return true;
  }
  for (const TFactor& f : kFactors)
    if (method == f.entry) {
      size = {Round(w * f.factor), Round(h * f.factor)};
      return true;
    }
  return false;
}

}  // namespace

void ApplyResize(TStageContext& ctx) {
  const std::string& method = ctx.settings.Text("ResizingMethod");
  const TImBitmap& picture = ctx.workpic.Bitmap();
  const int w = picture.Width(), h = picture.Height();
  if (method == "As Is" || method.empty() || w < 1 || h < 1) return;
  const TResampleFilter filter = FilterForSamplingMethod(ctx.settings.Text("SamplingMethod"));
  TImageProc& proc = ctx.workpic.Proc();
  TBox size{};
  if (method == "Downsize By Pixels") {
    ResizeDownsize(ctx, filter, w, h);
  } else if (method == "Upsize By Pixels") {
    ResizeUpsize(ctx, filter, w, h);
  } else if (method == "By Percentage") {
    const long long p = ctx.settings.Number("percentage");
    proc.Resample(int(w * p / 100), int(h * p / 100), filter, true);
  } else if (FixedFactor(method, w, h, size)) {
    proc.Resample(size.width, size.height, filter, true);
  } else if (method == "By Cropping") {
    ResizeCrop(ctx, w, h);
  } else if (method == "By Frame") {
    ResizeFrame(ctx, filter, w, h);
  }
}

}  // namespace scalvo
