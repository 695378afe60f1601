// The resize stage: a target size, crop rectangle or framed canvas computed from the work
// picture's size and the "Resizing Method" options, carried out by the processing object.
#include <algorithm>
#include <climits>
#include <cmath>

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
  // A box side below one pixel could never be met.
  box.width = std::max(box.width, 1);
  box.height = std::max(box.height, 1);
  int nw = w, nh = h;
  for (int pass = 0; pass < 8 && (nw > box.width || nh > box.height); ++pass) {
    if (nw > box.width) {
      nw = box.width;
      nh = std::max(1, Round(nw * (double(h) / w)));
    }
    if (nh > box.height) {
      nh = box.height;
      nw = std::max(1, Round(nh * (double(w) / h)));
    }
  }
  proc.Resample(nw, nh, filter, false);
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
  int nw = w, nh = h;
  if (w < box.width) {
    nw = box.width;
    nh = Round(nh * (double(box.width) / w));
  }
  if (nh < box.height) {
    nw = Round(nw * (double(box.height) / nh));
    nh = box.height;
  }
  proc.Resample(nw, nh, filter, false);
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
  int nw = w, nh = h;
  if (!(frameWidth > w && frameHeight > h)) {
    if (frameWidth < nw) {
      nh = Round(nh * (double(frameWidth) / nw));
      nw = frameWidth;
    }
    if (frameHeight < nh) {
      nw = Round(nw * (double(frameHeight) / nh));
      nh = frameHeight;
    }
  }
  const int ox = (frameWidth - nw) / 2, oy = (frameHeight - nh) / 2;
  TImBitmap& picture = ctx.workpic.Bitmap();
  ctx.workpic.Proc().Resample(nw, nh, filter, false);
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
