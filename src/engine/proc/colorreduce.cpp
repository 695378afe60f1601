/*
 * Reduces an im24RGB image's colours in place. Fewer than three colours make a bilevel im1g image,
 * either by threshold conversion or by an ordered dither of grey levels, and that image then takes
 * over the pixels while the image's own alpha channel is kept. Three to 1024 colours are chosen by
 * a quantizer and written back as 24-bit palette colours, so the format stays im24RGB. Progress
 * goes out once per whole percent of rows.
 */
#include <vector>

#include "engine/image/bilevel.h"
#include "engine/image/imbitmap.h"
#include "engine/image/quantizer.h"
#include "engine/proc/imageproc.h"

namespace scalvo {

namespace {

// Reports whole percentages of rows done, each only once.
class TRowProgress {
 public:
  TRowProgress(const std::function<void(int)>& report, int height)
      : report_(report), height_(height) {}
  void RowDone(int y) {
    const int percent = int((y + 1) * 100 / (height_ + 0.5));
    if (percent != last_ && report_) report_(percent);
    last_ = percent;
  }

 private:
  // Held by reference, so the function passed in must outlive the reporter.
  const std::function<void(int)>& report_;
  int height_;
  int last_ = -1;
};

// Level of the ordered dither: 64 (always white) for near-white pixels.
int DitherLevel(const std::uint8_t* bgr) {
  if (bgr[0] > 250 && bgr[1] > 250 && bgr[2] > 250) return 64;
  return GreyLevel(bgr[2], bgr[1], bgr[0]) >> 2;
}

// Replaces image's pixels by those of reduced (same size), keeping image's alpha channel.
void TakePixels(TImBitmap& image, TImBitmap& reduced) {
  // The alpha is taken off before the switch and put back after it, so whatever reduced carried
  // does not replace it.
  auto alpha = image.DetachAlphaChannel();
  reduced.ReplaceAlphaChannel(nullptr);
  reduced.SwitchTo(image);
  image.ReplaceAlphaChannel(std::move(alpha));
}

}  // namespace

void TImageProc::ConvertTo(int numColors, TImDitherMethod ditherMethod) {
  // More than 1024 colours is refused, and the image is left unchanged.
  if (numColors > 1024 || !MakeConsistentBitmap({im24RGB})) return;
  TImBitmap& image = *image_;
  const int width = image.Width(), height = image.Height();
  TRowProgress progress(OnProgress, height);

  if (numColors < 3) {
    TImBitmap bilevel;
    bilevel.SetLocation(image.Location());
    bilevel.DefaultDitherMethod = ditherMethod;
    if (!bilevel.Allocate(width, height, im1g)) return;
    if (ditherMethod == imThreshold) {
      bilevel.CopyAndConvertFormat(image);
      // Threshold conversion is a single step, so progress is reported once, as if the last row
      // were done.
      progress.RowDone(height - 1);
    } else {
      std::vector<std::uint8_t> levels(static_cast<std::size_t>(width));
      for (int y = 0; y < height; ++y) {
        std::uint8_t* source = image.GetRow(y);
        for (int x = 0; x < width; ++x) levels[x] = std::uint8_t(DitherLevel(source + x * 3));
        image.FreeRow(source);
        std::uint8_t* bits = bilevel.GetRow(y);
        PackOrderedRow(levels.data(), width, y, bits);
        bilevel.FreeRow(bits);
        progress.RowDone(y);
      }
    }
    TakePixels(image, bilevel);
    return;
  }

  std::vector<TRGB> palette(std::size_t(numColors), TRGB{});
  const TImQuantizer quantizer(image, numColors, palette.data());
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = image.GetRow(y);
    auto* pixels = reinterpret_cast<TRGB*>(row);
    for (int x = 0; x < width; ++x) {
      const int index = quantizer.GetRGBIndex(pixels[x]);
      // An index outside the palette leaves the pixel's colour as it was.
      if (index >= 0 && index < numColors) pixels[x] = palette[index];
    }
    image.FreeRow(row);
    progress.RowDone(y);
  }
}

void TImageProc::ConvertToBWOrdered() {
  ConvertTo(2, imOrdered);
}

void TImageProc::ConvertTo24Bit() {
  if (image_ && !image_->IsEmpty() && image_->PixelFormat() == im1g)
    image_->SetPixelFormat(im24RGB);
}

}  // namespace scalvo
