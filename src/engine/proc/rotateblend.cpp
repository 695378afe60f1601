// Rotations that blend neighbouring pixels (im24RGB, and im8g for alpha channels).
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/proc/rotation.h"

namespace scalvo {

namespace {

constexpr int kFrame = 3;  // pixels of background around the picture while sampling

// Background per channel in the row order blue, green, red; a one-channel picture takes the
// colour's low byte in every slot.
struct TBackground {
  std::uint8_t value[3];
  TBackground(TColor colour, int channels) {
    if (channels == 3) {
      value[0] = ColorBlue(colour);
      value[1] = ColorGreen(colour);
      value[2] = ColorRed(colour);
    } else {
      value[0] = value[1] = value[2] = std::uint8_t(colour & 0xFF);
    }
  }
};

// Catmull-Rom weights of the four neighbours around fraction t.
void CubicWeights(double t, double* w) {
  // The weights belong to the neighbours at -1, 0, 1 and 2 and sum to 1; t = 0 gives 0, 1, 0, 0,
  // so whole positions copy the pixel.
  const double t2 = t * t, t3 = t2 * t;
  w[0] = -0.5 * t3 + t2 - 0.5 * t;
  w[1] = 1.5 * t3 - 2.5 * t2 + 1;
  w[2] = -1.5 * t3 + 2 * t2 + 0.5 * t;
  w[3] = 0.5 * t3 - 0.5 * t2;
}

template <int C>
void Interpolate(const TImBitmap& src, TImBitmap& dst, double degrees, bool bicubic,
                 const TBackground& bg) {
  const int w = src.Width(), h = src.Height();
  const double radians = degrees * std::numbers::pi / 180;
  const double c = std::cos(radians), s = std::sin(radians);
  // The size comes from the framed picture and the frame is then taken off. A 10 x 10 picture at
  // 45 degrees gives fw = 16 and rw = round(0.7071 * 30) = 21, which makes a 15 x 15 result.
  const int fw = w + 2 * kFrame, fh = h + 2 * kFrame;
  const int rw = int(std::nearbyint(std::fabs(c) * (fw - 1) + std::fabs(s) * (fh - 1)));
  const int rh = int(std::nearbyint(std::fabs(s) * (fw - 1) + std::fabs(c) * (fh - 1)));
  dst.MinFileSize = src.MinFileSize;
  if (!dst.Allocate(std::max(1, rw - 2 * kFrame), std::max(1, rh - 2 * kFrame), src.PixelFormat()))
    return;
  const double fcx = (fw - 1) / 2.0, fcy = (fh - 1) / 2.0;
  const double rcx = (rw - 1) / 2.0, rcy = (rh - 1) / 2.0;
  TRowCache rows(src);
  // Reads outside the picture return the background, so edges blend into it instead of being
  // clamped.
  const auto sample = [&](int x, int y, int ch) -> double {
    if (x < 0 || x >= w || y < 0 || y >= h) return bg.value[ch];
    return rows.Row(y)[x * C + ch];
  };
  for (int y = 0; y < dst.Height(); ++y) {
    TRowRef out(dst, y);
    const double dy = y + kFrame - rcy;
    for (int x = 0; x < dst.Width(); ++x) {
      const double dx = x + kFrame - rcx;
      // Position in the picture (the frame taken off again).
      const double px = fcx + dx * c - dy * s - kFrame;
      const double py = fcy + dx * s + dy * c - kFrame;
      // floor rather than truncation keeps the neighbours right for positions left of or above the
      // picture.
      const int x0 = int(std::floor(px)), y0 = int(std::floor(py));
      const double tx = px - x0, ty = py - y0;
      for (int ch = 0; ch < C; ++ch) {
        double v;
        if (bicubic) {
          double wx[4], wy[4];
          CubicWeights(tx, wx);
          CubicWeights(ty, wy);
          v = 0;
          for (int j = 0; j < 4; ++j) {
            double row = 0;
            for (int i = 0; i < 4; ++i) row += wx[i] * sample(x0 - 1 + i, y0 - 1 + j, ch);
            v += wy[j] * row;
          }
        } else {
          const double top = (1 - tx) * sample(x0, y0, ch) + tx * sample(x0 + 1, y0, ch);
          const double bottom = (1 - tx) * sample(x0, y0 + 1, ch) + tx * sample(x0 + 1, y0 + 1, ch);
          v = (1 - ty) * top + ty * bottom;
        }
        // Catmull-Rom weights can overshoot, so the value is clamped to 0..255 after rounding.
        out[x * C + ch] = std::uint8_t(std::clamp(std::nearbyint(v), 0.0, 255.0));
      }
    }
  }
}

// One shear: rows move right by factor * y (horizontal) or columns move down by
// factor * x (vertical), shifted so that no offset is negative; each pixel blends with
// its neighbour in 1/4096 steps, background beyond the edges. centre follows the move.
template <int C>
bool Shear(const TImBitmap& src, TImBitmap& dst, double factor, bool horizontal,
           const TBackground& bg, double centre[2]) {
  const int w = src.Width(), h = src.Height();
  const int across = horizontal ? h : w;  // the lines that move
  // grow is how much wider or taller the result gets, and base moves a negative shear right so
  // offsets start at 0. For example, factor -0.5 over 5 rows gives grow 2, base 2 and offsets 2,
  // 1.5, 1, 0.5, 0.
  const int grow = int(std::ceil(std::fabs(factor) * (across - 1)));
  const double base = factor < 0 ? -factor * (across - 1) : 0;
  dst.MinFileSize = src.MinFileSize;
  if (!dst.Allocate(horizontal ? w + grow : w, horizontal ? h : h + grow, src.PixelFormat()))
    return false;
  const auto offset = [&](int line) { return factor * line + base; };
  // centre goes through the same mapping, so the final crop can find where the picture's centre
  // ended up.
  if (horizontal)
    centre[0] += factor * centre[1] + base;
  else
    centre[1] += factor * centre[0] + base;
  TRowCache rows(src);
  const auto value = [&](int x, int y, int ch) -> int {
    if (x < 0 || x >= w || y < 0 || y >= h) return bg.value[ch];
    return rows.Row(y)[x * C + ch];
  };
  for (int y = 0; y < dst.Height(); ++y) {
    TRowRef out(dst, y);
    for (int x = 0; x < dst.Width(); ++x) {
      const double o = offset(horizontal ? y : x);
      const int whole = int(std::floor(o));
      // o = 1.25 gives whole 1 and left 1024: the pixel takes a quarter of source x - 2 and three
      // quarters of x - 1, with 2048 rounding the 12-bit shift.
      const int left = int(std::nearbyint((o - whole) * 4096));  // weight of the pixel before
      for (int ch = 0; ch < C; ++ch) {
        const int a = horizontal ? value(x - whole - 1, y, ch) : value(x, y - whole - 1, ch);
        const int b = horizontal ? value(x - whole, y, ch) : value(x, y - whole, ch);
        out[x * C + ch] = std::uint8_t((a * left + b * (4096 - left) + 2048) >> 12);
      }
    }
  }
  return true;
}

template <int C>
void ShearRotate(const TImBitmap& src, TImBitmap& dst, double degrees, const TBackground& bg) {
  const double radians = degrees * std::numbers::pi / 180;
  // Shears by tan(half angle), -sin and tan(half angle) turn the picture; each intermediate is
  // freed once the next exists, so at most two are held at a time.
  const double t = std::tan(radians / 2), s = std::sin(radians), c = std::cos(radians);
  double centre[2] = {(src.Width() - 1) / 2.0, (src.Height() - 1) / 2.0};
  TImBitmap first, second, third;
  // A failed allocation here or after the second shear returns before dst is written.
  if (!Shear<C>(src, first, t, true, bg, centre) || !Shear<C>(first, second, -s, false, bg, centre))
    return;
  first.FreeImage(true);
  if (!Shear<C>(second, third, t, true, bg, centre)) return;
  second.FreeImage(true);
  // Keep the box that holds the turned picture, centred where its centre went.
  const int w = src.Width(), h = src.Height();
  const int nw = std::max(1, int(std::nearbyint(std::fabs(c) * w + std::fabs(s) * h)));
  const int nh = std::max(1, int(std::nearbyint(std::fabs(s) * w + std::fabs(c) * h)));
  dst.MinFileSize = src.MinFileSize;
  if (!dst.Allocate(nw, nh, src.PixelFormat())) return;
  // Background fills the whole box first, because the sheared picture need not reach every corner
  // of it.
  for (int y = 0; y < nh; ++y) {
    TRowRef out(dst, y);
    for (int x = 0; x < nw; ++x) std::copy_n(bg.value, C, out + x * C);
  }
  // left and top can be negative; their negations, clamped at 0, are passed to CopyRectTo
  // alongside them.
  const int left = int(std::nearbyint(centre[0] - (nw - 1) / 2.0));
  const int top = int(std::nearbyint(centre[1] - (nh - 1) / 2.0));
  third.CopyRectTo(dst, left, top, std::max(0, -left), std::max(0, -top), nw, nh);
}

}  // namespace

void RotateInterpolating(const TImBitmap& src, TImBitmap& dst, double degrees, bool bicubic,
                         TColor background) {
  // Formats other than im24RGB and im8g leave dst as it was.
  if (src.PixelFormat() == im24RGB)
    Interpolate<3>(src, dst, degrees, bicubic, TBackground(background, 3));
  else if (src.PixelFormat() == im8g)
    Interpolate<1>(src, dst, degrees, bicubic, TBackground(background, 1));
}

void RotateByShears(const TImBitmap& src, TImBitmap& dst, double degrees, TColor background) {
  if (src.PixelFormat() != im24RGB && src.PixelFormat() != im8g) return;
  // Thousandths of a degree; quarter turns take the angle into -45 .. 45 first.
  int milli = int(std::fmod(std::trunc(degrees * 1000), 360000));
  int quarters = 0;
  // For example, 300 degrees steps down through 210000 and 120000 to 30000 with quarters 3, which
  // becomes turn -1, since -90 plus 30 degrees is 300 modulo 360.
  for (; milli > 45000; milli -= 90000) ++quarters;
  for (; milli < -45000; milli += 90000) --quarters;
  // Brings a negative count into 0..3.
  quarters = ((quarters % 4) + 4) % 4;
  const int turn = quarters == 3 ? -1 : quarters;
  if (milli == 0) {
    // Whole quarters turn straight into dst: no third copy of a full-size picture.
    if (quarters != 0)
      QuarterTurn(src, dst, turn);
    else
      dst.AssignImage(src);
    return;
  }
  TImBitmap turned;
  const TImBitmap* current = &src;
  // The quarter turn goes into a temporary first, so only the remainder of at most 45 degrees is
  // sheared.
  if (quarters != 0) {
    QuarterTurn(src, turned, turn);
    if (turned.IsEmpty()) return;
    current = &turned;
  }
  if (src.PixelFormat() == im24RGB)
    ShearRotate<3>(*current, dst, milli / 1000.0, TBackground(background, 3));
  else
    ShearRotate<1>(*current, dst, milli / 1000.0, TBackground(background, 1));
}

}  // namespace scalvo
