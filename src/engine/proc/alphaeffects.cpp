// Effects that work through the alpha channel: soft shadow, rounded corners and
// colour-keyed transparency.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/image/imbitmap.h"
#include "engine/proc/blur.h"
#include "engine/proc/imageproc.h"
#include "engine/proc/rowaccess.h"

namespace scalvo {

namespace {

// Alpha and colour of one pixel under the shadow: a0 is the picture's own alpha, s the
// shadow's (blurred and moved), e the intensity divisor.
struct TShadowed {
  int alpha;
  bool tint;        // colour changes
  double f, m;      // shadow and picture weights for a partly transparent pixel
  bool shadowOnly;  // outside the picture: the pixel takes the shadow colour
};

TShadowed ShadowAt(int a0, int s, double e) {
  if (a0 == 0 && s > 0) return {e == 1 ? s : int(s / e), true, 0, 0, true};
  if (a0 == 0 || a0 == 255) return {a0, false, 0, 0, false};
  const double f = s / 255.0, m = a0 / 255.0;
  return {int((m + f * (1 - m)) * 255), true, f, m, false};
}

std::uint8_t Tinted(int shadow, int pixel, double f, double m) {
  const int tinted = int(shadow * f + (1 - f) * pixel);
  return std::uint8_t(m * pixel + (1 - m) * tinted);
}

}  // namespace

void TImageProc::AddSoftShadow(double radius, int OffSetX, int OffSetY, bool AdaptSize,
                               TColor ShadowColor, int Intensity) {
  if (!image_ || image_->IsEmpty()) return;
  image_->AlphaChannel();
  if (AdaptSize) {
    const std::int64_t reach = 2 * std::max(std::llabs(OffSetX), std::llabs(OffSetY)) +
                               std::int64_t(std::clamp(radius * 5, -1e9, 1e9));
    const std::int64_t g = std::max<std::int64_t>(reach, 1);
    // A margin no picture could hold is a bad argument, not a reason to lose the picture.
    if (image_->Width() + g > INT_MAX || image_->Height() + g > INT_MAX) return;
    image_->Resize(image_->Width() + int(g), image_->Height() + int(g), 0, 0, imhCenter, imvCenter);
    if (image_->IsEmpty()) return;
  }
  TImBitmap& a0 = image_->AlphaChannel();
  const int w = image_->Width(), h = image_->Height();
  TImBitmap shadow;
  shadow.MinFileSize = a0.MinFileSize;
  shadow.Assign(a0);
  if (shadow.IsEmpty()) return;
  GaussianBlur(shadow, radius, OnProgress);
  if (OffSetX != 0 || OffSetY != 0)
    shadow.MoveRegion(0, 0, w - 1, h - 1, OffSetX, OffSetY, 0, true);

  const int intensity = std::clamp(Intensity, 0, 100);
  const double e = 3 - 2 * intensity / 100.0;
  const TRGB color = ColorToRGB(ShadowColor);
  const TImPixelFormat format = image_->PixelFormat();
  for (int y = 0; y < h; ++y) {
    TRowRef alphaRow(a0, y), shadowRow(shadow, y), pixels(*image_, y);
    std::uint8_t* alpha = alphaRow.get();
    for (int x = 0; x < w; ++x) {
      const TShadowed p = ShadowAt(alpha[x], shadowRow.get()[x], e);
      if (p.tint && format == im24RGB) {
        std::uint8_t* bgr = pixels.get() + std::size_t(x) * 3;
        if (p.shadowOnly) {
          bgr[0] = color.b, bgr[1] = color.g, bgr[2] = color.r;
        } else {
          bgr[0] = Tinted(color.b, bgr[0], p.f, p.m);
          bgr[1] = Tinted(color.g, bgr[1], p.f, p.m);
          bgr[2] = Tinted(color.r, bgr[2], p.f, p.m);
        }
      } else if (p.shadowOnly && format == im1g) {
        pixels.get()[x >> 3] &= std::uint8_t(~(0x80 >> (x & 7)));
      }
      alpha[x] = std::uint8_t(p.alpha);
    }
  }
  a0.SyncFull();
}

void TImageProc::SetTransparentColors(TRGB MinColor, TRGB MaxColor, int Alpha) {
  if (!MakeConsistentBitmap({im1g, im24RGB})) return;
  const auto value = std::uint8_t(std::clamp(Alpha, 0, 255));
  TImBitmap& alphaChannel = image_->AlphaChannel();
  const int w = image_->Width(), h = image_->Height();
  const bool im1 = image_->PixelFormat() == im1g;
  // A 1-bit picture has two colours: the key is black when its minimum's red is 0.
  const int keyBit = MinColor.r == 0 ? 0 : 1;
  for (int y = 0; y < h; ++y) {
    TRowRef pixels(*image_, y), alphaRow(alphaChannel, y);
    const std::uint8_t* p = pixels.get();
    std::uint8_t* alpha = alphaRow.get();
    for (int x = 0; x < w; ++x) {
      bool keyed;
      if (im1) {
        keyed = ((p[x >> 3] >> (7 - (x & 7))) & 1) == keyBit;
      } else {
        const std::uint8_t* bgr = p + std::size_t(x) * 3;
        keyed = bgr[0] >= MinColor.b && bgr[0] <= MaxColor.b && bgr[1] >= MinColor.g &&
                bgr[1] <= MaxColor.g && bgr[2] >= MinColor.r && bgr[2] <= MaxColor.r;
      }
      if (keyed) alpha[x] = value;
    }
  }
  alphaChannel.SyncFull();
}

}  // namespace scalvo

namespace scalvo {

namespace {

// The corner curve: a cubic Bezier through p0 .. p3 sampled at t = k / n, k = 1 .. n,
// each point rounded to whole pixels (halves to even).
template <typename F>
void CornerCurve(double p0x, double p0y, double p1x, double p1y, double p2x, double p2y, int n,
                 F point) {
  for (int k = 1; k <= n; ++k) {
    const double t = double(k) / n, u = 1 - t;
    // P2 = P3, so the last two terms share one point.
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t + t * t * t;
    point(int(std::nearbyint(a * p0x + b * p1x + c * p2x)),
          int(std::nearbyint(a * p0y + b * p1y + c * p2y)));
  }
}

}  // namespace

void TImageProc::RoundImage(int RoundWidth, int RoundHeight) {
  if (RoundWidth <= 0 || RoundHeight <= 0 || !MakeConsistentBitmap({})) return;
  TImBitmap& alpha = image_->AlphaChannel();
  const int w = image_->Width(), h = image_->Height();
  // Keeps the sample count within reach; corners this large cover any picture anyway.
  const int rw = std::min(RoundWidth, 1 << 20), rh = std::min(RoundHeight, 1 << 20);
  const int n = rw + rh;
  // A sample cuts a rectangle reaching from a top or bottom edge to its row: per row the
  // widest such cut, as a count of pixels from each side.
  std::vector<int> fromTop(static_cast<std::size_t>(h), 0), fromBottom(fromTop);
  CornerCurve(0, rh, 0, 0, rw, 0, n, [&](int px, int py) {
    int& c = fromTop[std::size_t(std::min(py, h - 1))];
    c = std::max(c, px + 1);
  });
  CornerCurve(w, h - rh, w, h, w - rw, h, n, [&](int px, int py) {
    px = std::max(px, 1), py = std::max(py, 1);
    if (py - 1 < h) {
      int& c = fromBottom[std::size_t(py - 1)];
      c = std::max(c, w - px + 1);
    }
  });
  for (int y = h - 2; y >= 0; --y) fromTop[y] = std::max(fromTop[y], fromTop[y + 1]);
  for (int y = 1; y < h; ++y) fromBottom[y] = std::max(fromBottom[y], fromBottom[y - 1]);
  for (int y = 0; y < h; ++y) {
    const int columns = std::min(std::max(fromTop[y], fromBottom[y]), w);
    if (columns <= 0) continue;
    TRowRef row(alpha, y);
    std::fill(row.get(), row.get() + columns, std::uint8_t(0));
    std::fill(row.get() + (w - columns), row.get() + w, std::uint8_t(0));
  }
  alpha.SyncFull();
}

}  // namespace scalvo
