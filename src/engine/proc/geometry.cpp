// Flip, Crop and ImageResize: geometry without resampling, alpha channel included.
#include <algorithm>
#include <memory>
#include <vector>

#include "engine/image/imbitmap.h"
#include "engine/proc/imageproc.h"
#include "engine/proc/rowaccess.h"

namespace scalvo {

namespace {

// Reverses the order of the pixels of a row (Bytes 0: bits).
template <int Bytes>
void ReversePixels(std::uint8_t* row, int width) {
  // Bit rows are rebuilt from a copy of the packed bytes, because reversing in place would
  // overwrite bits still to be read; width 10 copies (10 + 7) / 8 = 2 bytes, and pixel x takes the
  // copy's pixel width - 1 - x.
  if constexpr (Bytes == 0) {
    std::vector<std::uint8_t> copy(row, row + (width + 7) / 8);
    for (int x = 0; x < width; ++x) CopyPixel<0>(copy.data(), width - 1 - x, row, x);
  } else {
    // Swaps pixel a with pixel b while walking inward; for width 5 the pairs are (0,4) and (1,3),
    // and the middle pixel stays put.
    for (int a = 0, b = width - 1; a < b; ++a, --b)
      std::swap_ranges(row + a * Bytes, row + (a + 1) * Bytes, row + b * Bytes);
  }
}

void FlipBitmap(TImBitmap& image, TFlipDir dir) {
  const int w = image.Width(), h = image.Height();
  if (dir == fdVertical) {
    // A vertical flip swaps whole rows of Rowlen bytes, so it never needs the pixel size and works
    // for every format.
    const std::size_t bytes = std::size_t(image.Rowlen());
    for (int a = 0, b = h - 1; a < b; ++a, --b) {
      TRowRef top(image, a), bottom(image, b);
      std::swap_ranges(top.get(), top.get() + bytes, bottom.get());
    }
    return;
  }
  for (int y = 0; y < h; ++y) {
    TRowRef row(image, y);
    // A horizontal flip reverses each row separately, with the pixel size taken from BitCount.
    WithPixelBytes(image.BitCount(), [&]<int Bytes>() { ReversePixels<Bytes>(row, w); });
  }
}

// The inclusive rectangle of image, clipped, as a new buffer; empty when nothing is left.
std::unique_ptr<TImBitmap> CutOut(const TImBitmap& image, int x1, int y1, int x2, int y2) {
  auto part = std::make_unique<TImBitmap>();
  // MinFileSize is set before Allocate so the part uses the same setting as the source.
  part->MinFileSize = image.MinFileSize;
  // Bounds are inclusive: x1 2 and x2 5 give width 4. When Allocate fails, part stays empty and
  // Crop checks for that.
  if (part->Allocate(x2 - x1 + 1, y2 - y1 + 1, image.PixelFormat())) {
    image.CopyRectTo(*part, x1, y1, 0, 0, part->Width(), part->Height());
    image.CopyPaletteTo(*part);
  }
  return part;
}

}  // namespace

void TImageProc::Flip(TFlipDir dir) {
  if (!image_ || image_->IsEmpty()) return;
  FlipBitmap(*image_, dir);
  if (TImBitmap* alpha = image_->AlphaChannelOpt()) FlipBitmap(*alpha, dir);
}

void TImageProc::Crop(int x1, int y1, int x2, int y2) {
  if (!image_ || image_->IsEmpty()) return;
  const int w = image_->Width(), h = image_->Height();
  // A rectangle equal to the whole image needs no copy.
  if (x1 == 0 && y1 == 0 && x2 == w - 1 && y2 == h - 1) return;
  // Only the part inside the picture can be cut out.
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, w - 1);
  y2 = std::min(y2, h - 1);
  // A rectangle entirely outside ends up reversed after clipping: x1 -10 and x2 -3 become 0 and
  // -3.
  if (x1 > x2 || y1 > y2) return;
  std::unique_ptr<TImBitmap> picture = CutOut(*image_, x1, y1, x2, y2);
  if (picture->IsEmpty()) return;
  // The alpha channel is taken off before the cut-out replaces the picture, then cut with the same
  // clipped rectangle and given back with its Full flag; if that cut fails, the image is left
  // without alpha.
  std::unique_ptr<TImBitmap> alpha = image_->DetachAlphaChannel();
  picture->SwitchTo(*image_);
  if (alpha) {
    std::unique_ptr<TImBitmap> cut = CutOut(*alpha, x1, y1, x2, y2);
    cut->SetFull(alpha->Full());
    if (!cut->IsEmpty()) image_->ReplaceAlphaChannel(std::move(cut));
  }
}

void TImageProc::ImageResize(int newWidth, int newHeight, TImHAlign horizAlign, TImVAlign vertAlign,
                             int fillAlpha) {
  if (!image_ || newWidth <= 0 || newHeight <= 0) return;
  if (newWidth == image_->Width() && newHeight == image_->Height()) return;
  // 255 means opaque, so only values below it create or fill an alpha channel.
  fillAlpha = std::clamp(fillAlpha, 0, 255);
  if (image_->IsEmpty()) {
    // No picture yet: the canvas is all background.
    const TImPixelFormat format = image_->PixelFormat() == imnull ? im24RGB : image_->PixelFormat();
    if (!image_->Allocate(newWidth, newHeight, format)) return;
    image_->Fill(Background);
    if (fillAlpha < 255) image_->AlphaChannel().Fill(fillAlpha);
    return;
  }
  // A 1 x 1 image has its only pixel replaced by Background before the canvas grows.
  if (image_->Width() < 2 && image_->Height() < 2) image_->Fill(Background);
  // Called only so that the channel exists before Resize fills the new area with fillAlpha.
  if (fillAlpha < 255) image_->AlphaChannel();
  image_->Resize(newWidth, newHeight, Background, fillAlpha, horizAlign, vertAlign);
}

}  // namespace scalvo
