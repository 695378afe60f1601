#include "job/stages/resamplerequest.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <utility>

#include "job/jobsettings.h"

namespace scalvo {

namespace {

// Whole pixels, halves to the even neighbour; sizes beyond any picture stay beyond it.
int Round(double value) {
  return int(std::clamp(std::nearbyint(value), double(INT_MIN), double(INT_MAX)));
}

// "Swap Dimensions if Portrait Image": portrait and square pictures fit the box turned
// on its side.
TImSize SwapForPortrait(const JobSettings& settings, int w, int h, TImSize box) {
  if (settings.Checked("swapportrait") && w <= h) std::swap(box.width, box.height);
  return box;
}

// Never enlarges; with kept proportions the picture is fitted into the box.
TResampleRequest Downsize(const JobSettings& settings, int w, int h) {
  if (!settings.Checked("keepratioaspect"))
    return {settings.Number("resizewidth"), settings.Number("resizeheight"), false};
  TImSize box{settings.Number("resizewidth"), settings.Number("resizeheight")};
  if (box.width == 0) box.width = w;
  if (box.height == 0) box.height = h;
  box = SwapForPortrait(settings, w, h, box);
  const TImSize size = ShrinkSizeToBox(w, h, box.width, box.height);
  return {size.width, size.height, false};
}

// Never shrinks; with kept proportions the picture grows until it covers the box.
TResampleRequest Upsize(const JobSettings& settings, int w, int h) {
  TImSize box{settings.StrictNumber("resizewidth"), settings.StrictNumber("resizeheight")};
  if (!settings.Checked("keepratioaspect")) return {box.width, box.height, false};
  box = SwapForPortrait(settings, w, h, box);
  const TImSize size = GrowSizeToCover(w, h, box.width, box.height);
  return {size.width, size.height, false};
}

// The fixed factors of the "1/4x" .. "2x" entries.
bool FixedFactor(const std::string& method, int w, int h, TImSize& size) {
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

TImSize TResampleRequest::ResultFor(int w, int h) const {
  return ResampleSize(w, h, width, height, keepProportions);
}

std::optional<TResampleRequest> ResampleRequestFor(const JobSettings& settings, int w, int h) {
  const std::string& method = settings.Text("ResizingMethod");
  if (method == "Downsize By Pixels") return Downsize(settings, w, h);
  if (method == "Upsize By Pixels") return Upsize(settings, w, h);
  if (method == "By Percentage") {
    const long long p = settings.Number("percentage");
    return TResampleRequest{int(w * p / 100), int(h * p / 100), true};
  }
  TImSize size;
  if (FixedFactor(method, w, h, size)) return TResampleRequest{size.width, size.height, true};
  return std::nullopt;
}

}  // namespace scalvo
