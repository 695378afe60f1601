#include "engine/image/quantizer.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "engine/image/boxquant.h"
#include "engine/image/imbitmap.h"
#include "engine/image/neuquant.h"

namespace scalvo {

// The distinct colours of an image in order of first appearance (rows top down, each left
// to right), kept only while there are at most maxColors of them. A small hash table finds
// a colour's position, so images with many pixels and up to 1024 colours stay fast.
class TExactColorList {
 public:
  TExactColorList(const TImBitmap& image, int maxColors)
      : slots_(std::bit_ceil(std::size_t(maxColors) * 4), 0),
        shift_(32 - std::countr_zero(slots_.size())) {
    bool haveLast = false;
    TRGB last{};
    for (int y = 0; y < image.Height(); ++y) {
      std::uint8_t* row = image.GetRow(y);
      const auto* pixels = reinterpret_cast<const TRGB*>(row);
      for (int x = 0; x < image.Width(); ++x) {
        if (haveLast && pixels[x] == last) continue;
        last = pixels[x];
        haveLast = true;
        if (IndexOf(last) < 0 && !Add(last, maxColors)) {
          image.FreeRow(row);
          colors_.clear();
          return;
        }
      }
      image.FreeRow(row);
    }
  }

  // Empty when the image has more colours than allowed.
  const std::vector<TRGB>& Colors() const { return colors_; }

  int IndexOf(TRGB color) const {
    const std::uint32_t key = Key(color);
    for (std::size_t i = Slot(key);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i] == 0) return -1;
      if (slots_[i] >> 32 == key) return int(slots_[i] & 0xFFFFFFFF);
    }
  }

 private:
  static std::uint32_t Key(TRGB c) { return (std::uint32_t(RGBToColor(c)) | 1u << 24); }
  std::size_t Slot(std::uint32_t key) const { return std::size_t((key * 2654435761u) >> shift_); }
  bool Add(TRGB color, int maxColors) {
    if (int(colors_.size()) == maxColors) return false;
    const std::uint32_t key = Key(color);
    std::size_t i = Slot(key);
    while (slots_[i] != 0) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = std::uint64_t(key) << 32 | colors_.size();
    colors_.push_back(color);
    return true;
  }

  std::vector<TRGB> colors_;
  std::vector<std::uint64_t> slots_;  // key << 32 | position; 0 is a free slot
  int shift_;                         // keeps the top bits of the multiplicative hash
};

namespace {

bool IsGreyImage(const TImBitmap& image) {
  switch (image.PixelFormat()) {
    case im1g:
    case im8g:
    case im16g:
    case im32f:
      return true;
    case im24RGB:
      for (int y = 0; y < image.Height(); ++y) {
        std::uint8_t* row = image.GetRow(y);
        const auto* pixels = reinterpret_cast<const TRGB*>(row);
        const bool grey = std::all_of(pixels, pixels + image.Width(),
                                      [](TRGB c) { return c.r == c.g && c.g == c.b; });
        image.FreeRow(row);
        if (!grey) return false;
      }
      return true;
    default:
      return false;
  }
}

}  // namespace

TImQuantizer::TImQuantizer(const TImBitmap& source, int numColors, TRGB* palette)
    : source_(source), numColors_(numColors) {
  if (numColors < 1 || source.IsEmpty()) return;
  const TImPixelFormat format = source.PixelFormat();
  // A palette image keeps its own palette, grey or not: a ramp index would not match it.
  if (format == im8p) {
    std::copy_n(source.PaletteBuffer(), std::min(numColors, source.PaletteLength()), palette);
    return;
  }
  if (IsGreyImage(source)) {
    greyRamp_ = true;
    for (int i = 0; i < numColors; ++i) {
      const auto t = std::uint8_t(256 * i / numColors);
      palette[i] = {t, t, t};
    }
    return;
  }
  if (format != im24RGB) return;
  exact_ = std::make_unique<TExactColorList>(source, numColors);
  if (!exact_->Colors().empty()) {
    std::copy(exact_->Colors().begin(), exact_->Colors().end(), palette);
    return;
  }
  exact_.reset();
  const bool boxSplit = QuantizerMethod == -1 ? numColors < 128 : QuantizerMethod != 0;
  if (boxSplit) {
    boxSplit_ = std::make_unique<TBoxSplitPalette>(source, numColors);
    std::copy(boxSplit_->Palette().begin(), boxSplit_->Palette().end(), palette);
  } else {
    neuralNet_ = std::make_unique<TNeuralNetPalette>(source, numColors, QuantizerQuality);
    std::copy(neuralNet_->Palette().begin(), neuralNet_->Palette().end(), palette);
  }
}

TImQuantizer::~TImQuantizer() = default;

int TImQuantizer::GetRGBIndex(TRGB color) const {
  if (exact_) return exact_->IndexOf(color);
  if (greyRamp_) return color.r * numColors_ / 256;
  if (boxSplit_) return boxSplit_->IndexOf(color);
  if (neuralNet_) return neuralNet_->IndexOf(color);
  if (source_.PixelFormat() == im8p && numColors_ > 0) {
    // Only the entries handed out are valid indexes: an equal one, else the nearest.
    const int count = std::min(numColors_, source_.PaletteLength());
    int best = 0, bestDistance = 1 << 30;
    for (int i = 0; i < count && bestDistance > 0; ++i) {
      const TRGB c = source_.Palette(i);
      const int distance =
          std::abs(c.r - color.r) + std::abs(c.g - color.g) + std::abs(c.b - color.b);
      if (distance < bestDistance) {
        best = i;
        bestDistance = distance;
      }
    }
    return best;
  }
  return 0;
}

}  // namespace scalvo
