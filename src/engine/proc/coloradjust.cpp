// Per-pixel colour operations: grey, negative, colourising, integer HSV shifts, additive
// intensity and automatic histogram equalization.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/image/colorspace.h"
#include "engine/image/imbitmap.h"
#include "engine/proc/effectrows.h"
#include "engine/proc/imageproc.h"
#include "engine/proc/rowaccess.h"

namespace scalvo {

namespace {

// Hue in degrees, saturation and value on the 0..99 scale; RGBToHSV yields hue 0..359, while
// HSVToRGB also takes values beyond these ranges.
struct THSV {
  int h, s, v;
};

// A component 0..255 on the 0..99 scale of the HSV model and back, rounded (neither
// direction ever meets a half).
int To99(int c) {
  // Equals c x 99 / 255 rounded: 128 gives 25599 / 510 = 50.
  return (c * 198 + 255) / 510;
}
std::uint8_t From99(int c) {
  // Equals c x 255 / 99 rounded: 50 gives 25599 / 198 = 129, so 128 comes back as 129 after a
  // round trip.
  return std::uint8_t((c * 510 + 99) / 198);
}

TRGB HSVToRGB(THSV c) {
  int h = c.h;
  // Arguments far out of range are folded back rather than read outside the sectors.
  if (h < 0) h += 360;
  // A single turn either way covers -360..719; anything further, such as HSVvar's sums reaching
  // -720..1079, goes through the modulo.
  if (h >= 360) h -= 360;
  if (h < 0 || h >= 360) h = ((h % 360) + 360) % 360;
  const int s = std::clamp(c.s, 0, 99), v = std::clamp(c.v, 0, 99);
  int r = v, g = v, b = v;
  if (s != 0) {
    // f is the position within the 60-degree sector; 5940 is 99 x 60, so across the sector q falls
    // from v towards p and t rises from p towards v, all with truncating division.
    const int f = h % 60;
    const int p = v - s * v / 99, q = v - s * v * f / 5940, t = v - s * v * (60 - f) / 5940;
    // Example: hue 0, saturation 99 and value 99 give p = t = 0, and From99 turns 99 into 255:
    // pure red.
    switch (h / 60) {
      case 0:
        r = v, g = t, b = p;
        break;
      case 1:
        r = q, g = v, b = p;
        break;
      case 2:
        r = p, g = v, b = t;
        break;
      case 3:
        r = p, g = q, b = v;
        break;
      case 4:
        r = t, g = p, b = v;
        break;
      default:
        r = v, g = p, b = q;
        break;
    }
  }
  // TRGB is filled blue first, matching the byte order of the im24RGB pixels handled below.
  return {From99(b), From99(g), From99(r)};
}

THSV RGBToHSV(int R, int G, int B) {
  const int r = To99(R), g = To99(G), b = To99(B);
  const int v = std::max({r, g, b});
  const int d = v - std::min({r, g, b});
  // Integer division truncates both s and h; a grey pixel (d of 0) has s 0 and keeps hue 0.
  const int s = v == 0 ? 0 : d * 99 / v;
  int h = 0;
  if (s != 0) {
    // Ties go to red, then green, so equal red and green maximums take their hue from the red
    // sector.
    if (r == v)
      h = (g - b) * 60 / d;
    else if (g == v)
      h = (b - r) * 60 / d + 120;
    else
      h = (r - g) * 60 / d + 240;
    if (h < 0) h += 360;
  }
  return {h, s, v};
}

// Runs f(bgr) over every pixel of an im24RGB image, reporting progress per row.
template <typename F>
void EachPixel(TImBitmap& image, const std::function<void(int)>& report, F f) {
  TPercentReporter progress(report);
  const int w = image.Width(), h = image.Height();
  for (int y = 0; y < h; ++y) {
    TRowRef row(image, y);
    for (int x = 0; x < w; ++x) f(row.get() + std::size_t(x) * 3);
    progress.Report(int(std::int64_t(y + 1) * 100 / h));
  }
}

template <typename T>
void InvertRow(std::uint8_t* row, std::size_t count, int stride, int channels) {
  for (std::size_t i = 0; i < count; ++i)
    for (int c = 0; c < channels; ++c) {
      T v;
      // memcpy lets T be read and written at any byte offset without an aligned pointer; stride
      // and channels count in units of T.
      std::memcpy(&v, row + (i * stride + c) * sizeof(T), sizeof(T));
      if constexpr (std::is_floating_point_v<T>)
        v = 1 - v;
      else
        v = T(~v);
      std::memcpy(row + (i * stride + c) * sizeof(T), &v, sizeof(T));
    }
}

}  // namespace

void TImageProc::ConvertToGray() {
  if (!MakeConsistentBitmap({im24RGB})) return;
  EachPixel(*image_, OnProgress, [](std::uint8_t* p) {
    p[0] = p[1] = p[2] = std::uint8_t(GreyLevel(p[2], p[1], p[0]));
  });
}

void TImageProc::Negative() {
  // An empty set accepts whatever format the image has.
  if (!MakeConsistentBitmap({})) return;
  TImBitmap& image = *image_;
  const TImPixelFormat format = image.PixelFormat();
  if (format == im8p) {
    // A palette image is inverted through its palette alone; the pixel indices stay.
    for (int i = 0; i < image.PaletteLength(); ++i) {
      const TRGB c = image.Palette(i);
      image.SetPalette(i,
                       {std::uint8_t(255 - c.b), std::uint8_t(255 - c.g), std::uint8_t(255 - c.r)});
    }
    return;
  }
  const std::size_t w = std::size_t(image.Width());
  TPercentReporter progress(OnProgress);
  for (int y = 0; y < image.Height(); ++y) {
    TRowRef row(image, y);
    std::uint8_t* p = row.get();
    switch (format) {
      case im1g:
        // Packed bits: every byte of the row is complemented, the padding bits of the last byte
        // included.
        InvertRow<std::uint8_t>(p, (w + 7) / 8, 1, 1);
        break;
      case im8g:
        InvertRow<std::uint8_t>(p, w, 1, 1);
        break;
      case im24RGB:
        InvertRow<std::uint8_t>(p, w * 3, 1, 1);
        break;
      case im32RGB:
        InvertRow<std::uint8_t>(p, w, 4, 3);
        break;
      case im16g:
        InvertRow<std::uint16_t>(p, w, 1, 1);
        break;
      case im48RGB:
        InvertRow<std::uint16_t>(p, w * 3, 1, 1);
        break;
      case im32f:
        InvertRow<float>(p, w, 1, 1);
        break;
      case imCMYK:
        // CMYK and Lab are inverted in RGB and converted back, so the result carries the rounding
        // of both conversions.
        for (std::size_t x = 0; x < w; ++x) {
          TCMYK ink;
          std::memcpy(&ink, p + x * 4, 4);
          TRGB c = CMYKToRGB(ink);
          c = {std::uint8_t(255 - c.b), std::uint8_t(255 - c.g), std::uint8_t(255 - c.r)};
          ink = RGBToCMYK(c);
          std::memcpy(p + x * 4, &ink, 4);
        }
        break;
      case imCIELab:
        for (std::size_t x = 0; x < w; ++x) {
          TCIELab lab;
          std::memcpy(&lab, p + x * 3, 3);
          TRGB c = CIELabToRGB(lab);
          c = {std::uint8_t(255 - c.b), std::uint8_t(255 - c.g), std::uint8_t(255 - c.r)};
          lab = RGBToCIELab(c);
          std::memcpy(p + x * 3, &lab, 3);
        }
        break;
      default:
        break;
    }
    progress.Report(int(std::int64_t(y + 1) * 100 / image.Height()));
  }
}

void TImageProc::Colorize(int hue, int saturation, double luminosity) {
  if (!MakeConsistentBitmap({im8p, im24RGB})) return;
  // The result depends only on L (0..99), so each colour is worked out once.
  std::array<TRGB, 100> colours;
  for (int l = 0; l < 100; ++l) {
    const double v = std::clamp(std::trunc(luminosity * l), 0.0, 99.0);
    colours[l] = HSVToRGB({hue, saturation, int(v)});
  }
  // The weights add to 100 and >> 8 divides by 256, so white gives 25500 >> 8 = 99, the table's
  // last entry.
  const auto level = [](int r, int g, int b) { return (r * 21 + g * 71 + b * 8) >> 8; };
  TImBitmap& image = *image_;
  if (image.PixelFormat() == im8p) {
    for (int i = 0; i < image.PaletteLength(); ++i) {
      const TRGB c = image.Palette(i);
      image.SetPalette(i, colours[level(c.r, c.g, c.b)]);
    }
    return;
  }
  EachPixel(image, OnProgress, [&](std::uint8_t* p) {
    const TRGB c = colours[level(p[2], p[1], p[0])];
    p[0] = c.b, p[1] = c.g, p[2] = c.r;
  });
}

void TImageProc::HSVvar(int oHue, int oSat, int oVal) {
  if (!MakeConsistentBitmap({im24RGB})) return;
  // Offsets beyond a full turn or the whole scale mean no more than those.
  oHue = std::clamp(oHue, -720, 720), oSat = std::clamp(oSat, -200, 200);
  oVal = std::clamp(oVal, -200, 200);
  // HSVToRGB clamps saturation and value to 0..99 after the addition, so an offset of 99 or more
  // already saturates; a grey pixel (hue 0) given a positive saturation offset is tinted with hue
  // oHue.
  EachPixel(*image_, OnProgress, [&](std::uint8_t* p) {
    const THSV c = RGBToHSV(p[2], p[1], p[0]);
    const TRGB out = HSVToRGB({c.h + oHue, c.s + oSat, c.v + oVal});
    p[0] = out.b, p[1] = out.g, p[2] = out.r;
  });
}

void TImageProc::IntensityRGBAll(int red, int green, int blue) {
  if (!MakeConsistentBitmap({im24RGB})) return;
  std::array<std::uint8_t, 256> tables[3];  // blue, green, red: the order of the bytes
  const int offsets[3] = {blue, green, red};
  // Each table maps a byte to byte + offset clamped to 0..255; the 64-bit sum keeps offsets near
  // the int limits from overflowing.
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 256; ++v)
      tables[c][v] = std::uint8_t(
          std::clamp(std::int64_t(v) + offsets[c], std::int64_t(0), std::int64_t(255)));
  EachPixel(*image_, OnProgress, [&](std::uint8_t* p) {
    p[0] = tables[0][p[0]], p[1] = tables[1][p[1]], p[2] = tables[2][p[2]];
  });
}

void TImageProc::HistAutoEqualize() {
  if (!MakeConsistentBitmap({im24RGB})) return;
  TImBitmap& image = *image_;
  const int w = image.Width(), h = image.Height();
  std::array<std::uint32_t, 256> grey{};
  for (int y = 0; y < h; ++y) {
    TRowRef row(image, y);
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = row.get() + std::size_t(x) * 3;
      ++grey[GreyLevel(p[2], p[1], p[0])];
    }
  }
  // Each grey level z is spread over the output levels left[z]..right[z], so that every
  // output level takes about as many pixels as any other.
  const double average = double(w) * h / 256;
  std::array<std::uint8_t, 256> left, right;
  double sum = 0;
  int out = 0;
  // out counts the averages filled so far. Example: 256 pixels all at level 100 give an average of
  // 1; left and right are 0 below 100, left[100] is 0 and right[100] is 255 after 255
  // subtractions, and both are 255 above.
  for (int z = 0; z < 256; ++z) {
    left[z] = std::uint8_t(std::clamp(out, 0, 255));
    sum += grey[z];
    while (sum > average) {
      sum -= average;
      ++out;
    }
    right[z] = std::uint8_t(std::clamp(out, 0, 255));
  }
  TRowWindow window(image, 1);
  TPercentReporter progress(OnProgress);
  for (int y = 0; y < h; ++y) {
    window.MoveTo(y);
    const std::uint8_t* rows[3] = {window.Row(-1), window.Row(0), window.Row(1)};
    TRowRef result(image, y);
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = rows[1] + std::size_t(x) * 3;
      std::uint8_t* q = result.get() + std::size_t(x) * 3;
      const int z = GreyLevel(p[2], p[1], p[0]);
      // For a level that maps to a single output, each of the three bytes is looked up in left by
      // its own value, not by z.
      const std::array<std::uint8_t, 256>* map = &left;
      int mean[3] = {0, 0, 0};
      // A level spread over several outputs is settled by the mean of the 3 x 3 neighbourhood. A
      // mean grey above the range maps through right, one inside it writes the mean colour itself,
      // and one below maps through left. In the uniform example every mean is level 100, inside
      // 0..255, so each pixel keeps its colour.
      if (left[z] != right[z]) {
        const std::size_t cols[3] = {std::size_t(std::max(x - 1, 0)) * 3, std::size_t(x) * 3,
                                     std::size_t(std::min(x + 1, w - 1)) * 3};
        for (int c = 0; c < 3; ++c) {
          for (const std::uint8_t* r : rows)
            for (std::size_t col : cols) mean[c] += r[col + c];
          mean[c] /= 9;
        }
        const int a = GreyLevel(mean[2], mean[1], mean[0]);
        if (a > right[z]) {
          map = &right;
        } else if (a >= left[z]) {
          q[0] = std::uint8_t(mean[0]), q[1] = std::uint8_t(mean[1]), q[2] = std::uint8_t(mean[2]);
          continue;
        }
      }
      q[0] = (*map)[p[0]], q[1] = (*map)[p[1]], q[2] = (*map)[p[2]];
    }
    progress.Report(int(std::int64_t(y + 1) * 100 / h));
  }
}

}  // namespace scalvo
