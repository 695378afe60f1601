// Red-eye reduction: strongly red pixels are darkened toward a neutral colour.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/image/imbitmap.h"
#include "engine/proc/effectrows.h"
#include "engine/proc/imageproc.h"
#include "engine/proc/rowaccess.h"

namespace scalvo {

void TImageProc::RemoveRedEyes() {
  if (!MakeConsistentBitmap({im24RGB})) return;
  TImBitmap& image = *image_;
  const int w = image.Width(), h = image.Height();
  TPercentReporter progress(OnProgress);
  for (int y = 0; y < h; ++y) {
    TRowRef row(image, y);
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = row.get() + std::size_t(x) * 3;
      const double b = p[0], g = p[1], r = p[2];
      // How red the pixel is, weighed by how far blue and green are from each other.
      const double ratio = g < 2 ? b : b / g;
      const double k = std::clamp(std::sqrt(ratio), 0.5, 1.5);
      const double redness = r / std::max(g + b, 1.0) * k;
      if (!(redness > 0.7)) continue;
      const double o = std::max(1.775 - (0.75 * redness + 0.25), 0.0);
      const double q = o * o;
      p[2] = std::uint8_t(std::nearbyint(r * q));
      p[0] = std::uint8_t(std::nearbyint(b * (1 - (1 - q) / 2)));
      p[1] = std::uint8_t(std::nearbyint(g * (1 - (1 - q) / 4)));
    }
    progress.Report(int(std::int64_t(y + 1) * 100 / h));
  }
}

}  // namespace scalvo
