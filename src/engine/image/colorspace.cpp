/*
 * Converts one pixel between sRGB and the buffer's inverted CMYK and CIE L*a*b* layouts. The Lab
 * path goes through a linear-light lookup table, the sRGB-to-XYZ matrix and the Lab curve, and
 * comes back through their inverses and sRGB encoding.
 */
#include "engine/image/colorspace.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace scalvo {

TCMYK RGBToCMYK(TRGB color) {
  // R 100, G 50, B 0 give K 100, C 255, M 127 (12750 / 100 truncated) and Y 0. On the way back, M
  // 127 gives 127 * 100 / 255 = 49, so truncation can lose a level on the round trip.
  const int k = std::max({color.r, color.g, color.b});
  if (k == 0) return {255, 255, 255, 0};
  return {std::uint8_t(color.r * 255 / k), std::uint8_t(color.g * 255 / k),
          std::uint8_t(color.b * 255 / k), std::uint8_t(k)};
}

TRGB CMYKToRGB(TCMYK color) {
  return {std::uint8_t(color.y * color.k / 255), std::uint8_t(color.m * color.k / 255),
          std::uint8_t(color.c * color.k / 255)};
}

namespace {

// sRGB byte to linear light.
const std::array<double, 256>& LinearTable() {
  // The table is built once, on first use.
  static const std::array<double, 256> table = [] {
    std::array<double, 256> t{};
    for (int i = 0; i < 256; ++i) {
      const double c = i / 255.0;
      t[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    return t;
  }();
  return table;
}

double LabCurve(double t) {
  constexpr double kDelta = 6.0 / 29.0;
  // Above (6/29)^3 the curve is the cube root; below, it is a straight line that meets it there.
  return t > kDelta * kDelta * kDelta ? std::cbrt(t) : t / (3 * kDelta * kDelta) + 4.0 / 29.0;
}

double InverseLabCurve(double t) {
  constexpr double kDelta = 6.0 / 29.0;
  return t > kDelta ? t * t * t : 3 * kDelta * kDelta * (t - 4.0 / 29.0);
}

// Linear light to an sRGB byte.
std::uint8_t EncodeLevel(double linear) {
  const double c = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
  return std::uint8_t(std::nearbyint(std::clamp(c, 0.0, 1.0) * 255));
}

std::int8_t SignedByte(double v) {
  return std::int8_t(std::clamp(std::nearbyint(v), -128.0, 127.0));
}

}  // namespace

TCIELab RGBToCIELab(TRGB color) {
  const auto& linear = LinearTable();
  const double r = linear[color.r], g = linear[color.g], b = linear[color.b];
  // The D65 white is the sum of each row, so white lands exactly on a = b = 0.
  const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
  const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
  const double fx = LabCurve(x / 0.9504700), fy = LabCurve(y), fz = LabCurve(z / 1.0888300);
  // Black gives fy = 4/29 and L = 0; white gives L = 100, stored as 255.
  const double l = 116 * fy - 16;
  return {std::uint8_t(std::clamp(std::nearbyint(l * 255 / 100), 0.0, 255.0)),
          SignedByte(500 * (fx - fy)), SignedByte(200 * (fy - fz))};
}

TRGB CIELabToRGB(TCIELab color) {
  // L goes back from 0..255 to 0..100 first.
  const double fy = (color.l * 100.0 / 255 + 16) / 116;
  const double x = 0.9504700 * InverseLabCurve(fy + color.a / 500.0);
  const double y = InverseLabCurve(fy);
  const double z = 1.0888300 * InverseLabCurve(fy - color.b / 200.0);
  const double r = 3.2404542 * x - 1.5371385 * y - 0.4985314 * z;
  const double g = -0.9692660 * x + 1.8760108 * y + 0.0415560 * z;
  const double b = 0.0556434 * x - 0.2040259 * y + 1.0572252 * z;
  // EncodeLevel clamps colours that fall outside the sRGB range.
  return {EncodeLevel(b), EncodeLevel(g), EncodeLevel(r)};
}

}  // namespace scalvo
