// The layers of a hidden image.
#include "job/imageholder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "engine/image/pixelconvert.h"

namespace scalvo {

namespace {

// Draws layer onto the im24RGB target at the top-left corner, by the layer's alpha.
void DrawLayer(const TImBitmap& layer, TImBitmap& target) {
  if (layer.IsEmpty()) return;
  TPixelRowConverter convert(layer.PixelFormat(), im24RGB, layer.Width(), layer.PaletteBuffer());
  if (!convert.Valid()) throw std::runtime_error("a layer's pixel format cannot be merged");
  const TImBitmap* alpha = layer.AlphaChannelOpt();
  const int width = std::min(layer.Width(), target.Width());
  const int height = std::min(layer.Height(), target.Height());
  std::vector<std::uint8_t> rgb(std::size_t(layer.Width()) * 3);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* source = layer.GetRow(y);
    convert.Convert(source, rgb.data());
    layer.FreeRow(source);
    std::uint8_t* out = target.GetRow(y);
    if (!alpha) {
      std::memcpy(out, rgb.data(), std::size_t(width) * 3);
    } else {
      std::uint8_t* a = alpha->GetRow(y);
      // Divided by 255, not 256, so that opaque pixels arrive exactly as they are and
      // transparent ones leave the picture below exactly as it was.
      for (int x = 0; x < width; ++x) {
        const unsigned weight = a[x];
        for (int c = 0; c < 3; ++c) {
          std::uint8_t& d = out[x * 3 + c];
          d = std::uint8_t((rgb[x * 3 + c] * weight + d * (255 - weight) + 127) / 255);
        }
      }
      alpha->FreeRow(a);
    }
    target.FreeRow(out);
  }
}

}  // namespace

void TImageHolder::MakeCurrent(TImBitmap& layer) {
  current_ = &layer;
  io_.SetAttachedBitmap(&layer);
  proc_.SetAttachedBitmap(&layer);
}

void TImageHolder::FreeImage() {
  TurnedOnLoad = false;
  LayersClear();
  bitmap_.FreeImage(true);
}

void TImageHolder::LayersAdd() {
  if (bitmap_.IsEmpty()) throw std::runtime_error("no picture to add a layer to");
  TImPixelFormat format = bitmap_.PixelFormat();
  if (format == im8p || format == im32f || format == im32RGB) format = im24RGB;
  auto layer = std::make_unique<TImBitmap>();
  if (!layer->Allocate(bitmap_.Width(), bitmap_.Height(), format))
    throw std::runtime_error("no memory for a new layer");
  layer->Fill(BackgroundColor);
  extra_.push_back(std::move(layer));
  MakeCurrent(*extra_.back());
}

void TImageHolder::LayersMergeAll() {
  if (bitmap_.IsEmpty()) {
    LayersClear();
    return;
  }
  TImBitmap merged;
  if (!merged.Allocate(bitmap_.Width(), bitmap_.Height(), im24RGB))
    throw std::runtime_error("no memory for the merged picture");
  merged.Fill(BackgroundColor);
  for (int i = 0; i < LayersCount(); ++i) DrawLayer(Layer(i), merged);
  LayersClear();
  // Layer 0 stays the same object, so references to the holder's picture stay valid.
  merged.SwitchTo(bitmap_);
}

void TImageHolder::LayersClear() {
  extra_.clear();
  MakeCurrent(bitmap_);
}

}  // namespace scalvo
