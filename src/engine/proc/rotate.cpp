// Rotate: picks the path by format, angle and anti-aliasing, and turns the alpha channel
// the same way (new corners transparent).
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/proc/imageproc.h"
#include "engine/proc/rotation.h"

namespace scalvo {

namespace {

// True for integral multiples of 90, including 0 and negative ones such as -270.
bool WholeQuarter(double degrees) {
  return degrees == std::trunc(degrees) && std::fmod(degrees, 90) == 0;
}

enum class TRotatePath { Nearest, NearestQuantised, Interpolating, Shears };

void RotateWith(TRotatePath path, const TImBitmap& src, TImBitmap& dst, double degrees,
                bool bicubic, TColor background) {
  switch (path) {
    case TRotatePath::Nearest:
      RotateNearest(src, dst, degrees, background, false);
      break;
    case TRotatePath::NearestQuantised:
      RotateNearest(src, dst, degrees, background, true);
      break;
    case TRotatePath::Interpolating:
      RotateInterpolating(src, dst, degrees, bicubic, background);
      break;
    case TRotatePath::Shears:
      RotateByShears(src, dst, degrees, background);
      break;
  }
}

}  // namespace

void RotateNearest(const TImBitmap& src, TImBitmap& dst, double degrees, double fill,
                   bool quantised) {
  if (WholeQuarter(degrees)) {
    // fmod keeps the sign, so 450 gives 90 and -90 stays -90; both signs of each quarter are
    // listed, and 0 copies the source.
    switch (int(std::fmod(degrees, 360))) {
      case 90:
      case -270:
        QuarterTurn(src, dst, 1);
        return;
      case 270:
      case -90:
        QuarterTurn(src, dst, -1);
        return;
      case 180:
      case -180:
        QuarterTurn(src, dst, 2);
        return;
      default:
        dst.AssignImage(src);
        return;
    }
  }
  const double radians = degrees * std::numbers::pi / 180;
  double c = std::cos(radians), s = std::sin(radians);
  if (quantised) {
    // Rounds cos and sin to four decimal places before both the size and the sampling use them.
    c = std::nearbyint(c * 10000) / 10000;
    s = std::nearbyint(s * 10000) / 10000;
  }
  const int w = src.Width(), h = src.Height();
  const int nw = std::max(1, int(std::nearbyint(std::fabs(c) * w + std::fabs(s) * h)));
  const int nh = std::max(1, int(std::nearbyint(std::fabs(s) * w + std::fabs(c) * h)));
  dst.MinFileSize = src.MinFileSize;
  if (!dst.Allocate(nw, nh, src.PixelFormat())) return;
  src.CopyPaletteTo(dst);
  // Formats under 8 bits are filled with 0 instead of fill.
  dst.Fill(src.BitCount() < 8 ? 0 : fill);
  const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
  const double ncx = (nw - 1) / 2.0, ncy = (nh - 1) / 2.0;
  TRowCache reader(src);
  WithPixelBytes(src.BitCount(), [&]<int Bytes>() {
    for (int y = 0; y < nh; ++y) {
      TRowRef out(dst, y);
      const double dy = y - ncy;
      for (int x = 0; x < nw; ++x) {
        const double dx = x - ncx;
        // Each destination pixel is mapped back into the source around both centres and rounded to
        // the nearest pixel; pixels that land outside keep the fill.
        const int sx = int(std::nearbyint(cx + dx * c - dy * s));
        const int sy = int(std::nearbyint(cy + dx * s + dy * c));
        if (sx >= 0 && sx < w && sy >= 0 && sy < h) CopyPixel<Bytes>(reader.Row(sy), sx, out, x);
      }
    }
  });
}

void TImageProc::Rotate(double angle, bool antiAlias, TImAntialiasMode mode,
                        std::int64_t backgroundColor) {
  if (!image_ || image_->IsEmpty() || angle == 0 || !std::isfinite(angle)) return;
  // A negative backgroundColor stands for the member Background.
  const TColor background = backgroundColor < 0 ? Background : TColor(backgroundColor);
  const TImPixelFormat format = image_->PixelFormat();
  TRotatePath path = TRotatePath::Nearest;
  // Anti-aliasing only changes the path for im1g and im24RGB. im24RGB uses the shears for whole
  // quarters or imrFast and interpolates otherwise; every other case takes the nearest pixel.
  if (antiAlias && format == im1g)
    path = TRotatePath::NearestQuantised;
  else if (antiAlias && format == im24RGB)
    path =
        !WholeQuarter(angle) && mode != imrFast ? TRotatePath::Interpolating : TRotatePath::Shears;
  const bool bicubic = mode == imrBicubic;

  TImBitmap picture;
  RotateWith(path, *image_, picture, angle, bicubic, background);
  if (picture.IsEmpty()) return;
  std::unique_ptr<TImBitmap> alpha;
  if (const TImBitmap* oldAlpha = image_->AlphaChannelOpt()) {
    alpha = std::make_unique<TImBitmap>();
    // The alpha channel takes the picture's path so both sizes agree; if they still differ, the
    // image is left as it was.
    RotateWith(path, *oldAlpha, *alpha, angle, bicubic, 0);
    if (alpha->Width() != picture.Width() || alpha->Height() != picture.Height()) return;
    alpha->SyncFull();
  }
  // The old alpha is detached before the picture takes over the image, and the turned alpha is
  // attached afterwards.
  image_->DetachAlphaChannel();
  picture.SwitchTo(*image_);
  if (alpha) image_->ReplaceAlphaChannel(std::move(alpha));
}

}  // namespace scalvo
