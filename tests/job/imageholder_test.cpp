// Layers of the hidden image holder.
#include "job/imageholder.h"

#include <gtest/gtest.h>

#include "engine/proc/testimages.h"

namespace scalvo {
namespace {

using test::PixelValue;
using test::SetPixelValue;

// White as PixelValue packs a 24-bit pixel.
constexpr std::uint64_t kWhite = 0xFFFFFF;

// A 24-bit picture whose pixels tell their position, red always 200.
void LoadCoded(TImageHolder& holder, int width, int height) {
  // Widths and heights below 256 keep x and y inside their own byte; for example (3, 2) reads 3 |
  // 2 << 8 | 200 << 16.
  holder.Bitmap().Allocate(width, height, im24RGB);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) SetPixelValue(holder.Bitmap(), x, y, x | y << 8 | 200 << 16);
}

TEST(ImageHolderLayers, AddedLayerIsWhiteAndEverythingActsOnIt) {
  TImageHolder holder;
  LoadCoded(holder, 7, 5);
  TImBitmap& picture = holder.Bitmap();
  // The new layer becomes current: Bitmap(), Proc() and IO() all point at it from here on.
  holder.LayersAdd();
  ASSERT_EQ(holder.LayersCount(), 2);
  TImBitmap& layer = holder.Bitmap();
  EXPECT_NE(&layer, &picture);
  EXPECT_EQ(&holder.Layer(1), &layer);
  EXPECT_EQ(layer.Width(), 7);
  EXPECT_EQ(layer.Height(), 5);
  EXPECT_EQ(layer.PixelFormat(), im24RGB);
  EXPECT_EQ(PixelValue(layer, 6, 4), kWhite);
  EXPECT_EQ(holder.Proc().AttachedBitmap(), &layer);
  EXPECT_EQ(holder.IO().AttachedBitmap(), &layer);

  // Clearing drops the added layer and reattaches everything to the picture, whose pixels stay
  // unchanged.
  holder.LayersClear();
  EXPECT_EQ(holder.LayersCount(), 1);
  EXPECT_EQ(&holder.Bitmap(), &picture);
  EXPECT_EQ(holder.Proc().AttachedBitmap(), &picture);
  EXPECT_EQ(holder.IO().AttachedBitmap(), &picture);
  EXPECT_EQ(PixelValue(picture, 3, 2), 3u | 2u << 8 | 200u << 16);
}

TEST(ImageHolderLayers, MergeDrawsLayersByTheirAlphaOntoWhite) {
  TImageHolder holder;
  LoadCoded(holder, 8, 4);
  TImBitmap& picture = holder.Bitmap();
  // The picture's own transparency: column 0 transparent, column 1 half.
  TImBitmap& pictureAlpha = picture.AlphaChannel();
  for (int y = 0; y < 4; ++y) {
    SetPixelValue(pictureAlpha, 0, y, 0);
    SetPixelValue(pictureAlpha, 1, y, 128);
  }
  holder.LayersAdd();
  TImBitmap& layer = holder.Bitmap();
  // The layer: transparent except a black pixel at (5, 1) and a half-covering one at (6, 2).
  TImBitmap& alpha = layer.AlphaChannel();
  // A zero alpha everywhere hides the layer's white, apart from the two pixels set below.
  alpha.Fill(0);
  SetPixelValue(layer, 5, 1, 0);
  SetPixelValue(alpha, 5, 1, 255);
  SetPixelValue(layer, 6, 2, 0);
  SetPixelValue(alpha, 6, 2, 128);

  // The merge writes into the picture's own bitmap object and drops its alpha channel. Transparent
  // areas come out white.
  holder.LayersMergeAll();
  ASSERT_EQ(holder.LayersCount(), 1);
  EXPECT_EQ(&holder.Bitmap(), &picture);  // references to the picture stay good
  EXPECT_EQ(holder.Proc().AttachedBitmap(), &picture);
  EXPECT_EQ(picture.PixelFormat(), im24RGB);
  EXPECT_FALSE(picture.HasAlphaChannel());
  EXPECT_EQ(PixelValue(picture, 0, 3), kWhite);
  // (1, 3, 200) at 128/255 over white.
  EXPECT_EQ(PixelValue(picture, 1, 3), 128u | 129u << 8 | 227u << 16);
  EXPECT_EQ(PixelValue(picture, 5, 1), 0u);
  // A black layer pixel at alpha 128 over the opaque picture leaves c*127/255: 6 gives 3, 2 gives
  // 1 and 200 gives 100.
  EXPECT_EQ(PixelValue(picture, 6, 2), 3u | 1u << 8 | 100u << 16);
  // Everywhere else the picture exactly as it was.
  for (int y = 0; y < 4; ++y)
    for (int x = 2; x < 8; ++x) {
      if ((x == 5 && y == 1) || (x == 6 && y == 2)) continue;
      EXPECT_EQ(PixelValue(picture, x, y), std::uint64_t(x | y << 8 | 200 << 16)) << x << "," << y;
    }
}

TEST(ImageHolderLayers, OtherFormatsMergeIntoColour) {
  const struct {
    TImPixelFormat format;
    TImPixelFormat layerFormat;
  } cases[] = {{im8g, im8g}, {im1g, im1g}, {im8p, im24RGB}, {im48RGB, im48RGB}};
  for (const auto& c : cases) {
    TImageHolder holder;
    holder.Bitmap().Allocate(3, 2, c.format);
    holder.Bitmap().Fill(0);  // black, or palette slot 0
    if (c.format == im8p) holder.Bitmap().SetPalette(0, TRGB{10, 20, 30});
    holder.LayersAdd();
    EXPECT_EQ(holder.Bitmap().PixelFormat(), c.layerFormat) << c.format;
    holder.Bitmap().AlphaChannel().Fill(0);
    holder.LayersMergeAll();
    EXPECT_EQ(holder.Bitmap().PixelFormat(), im24RGB) << c.format;
    // The transparent layer shows the base: black, or palette slot 0's (10, 20, 30) packed with
    // red in the low byte as 0x1E140A.
    EXPECT_EQ(PixelValue(holder.Bitmap(), 2, 1), c.format == im8p ? 0x1E140Au : 0u) << c.format;
  }
}

TEST(ImageHolderLayers, FreeImageDropsEveryLayer) {
  TImageHolder holder;
  LoadCoded(holder, 4, 4);
  TImBitmap& picture = holder.Bitmap();
  holder.LayersAdd();
  holder.LayersAdd();
  holder.FreeImage();
  EXPECT_EQ(holder.LayersCount(), 1);
  EXPECT_EQ(&holder.Bitmap(), &picture);
  EXPECT_TRUE(holder.IsEmpty());
  // On an emptied holder LayersAdd throws and leaves the count at 1.
  EXPECT_THROW(holder.LayersAdd(), std::runtime_error);
  EXPECT_EQ(holder.LayersCount(), 1);
}

}  // namespace
}  // namespace scalvo
