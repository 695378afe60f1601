/*
 * Tests TImageProc::ConvertTo, which reduces a 24-bit picture to a given number of colours with a
 * given dither method. MakeImage fills pictures from pixel functions, Photo gives far more colours
 * than a palette, and Colours counts the distinct colours left afterwards. The tests cover
 * pictures left as they were, the grey ramp, the 16-colour box split and the 256-colour reduction,
 * and the 1- and 2-colour cases that end as im1g. They also cover alpha, file-backed bitmaps,
 * converting other formats, and progress reports. One test changes the static
 * TImQuantizer::QuantizerMethod and puts it back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "engine/image/imbitmap.h"
#include "engine/image/quantizer.h"
#include "engine/proc/imageproc.h"

namespace scalvo {
namespace {

using PixelFunction = std::function<TRGB(int x, int y)>;

// Each row from ScanLine is treated as an array of 3-byte TRGB, which matches im24RGB.
std::unique_ptr<TImBitmap> MakeImage(int width, int height, const PixelFunction& pixel) {
  auto image = std::make_unique<TImBitmap>(width, height, im24RGB);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) reinterpret_cast<TRGB*>(image->ScanLine(y))[x] = pixel(x, y);
  return image;
}

// A smooth colourful picture with some noise: far more colours than any palette.
TRGB Photo(int x, int y) {
  // Shifting the 32-bit product right by 28 keeps its top four bits, so the noise is 0 to 15.
  const unsigned noise = (unsigned(x) * 7919u + unsigned(y) * 104729u) * 2654435761u >> 28;
  return {std::uint8_t((x * 3 + noise) % 256), std::uint8_t((y * 2 + x + noise) % 256),
          std::uint8_t((255 - y + noise) % 256)};
}

// Each pixel is packed with RGBToColor, so the size of the set is the number of distinct colours.
std::set<std::uint32_t> Colours(const TImBitmap& image) {
  std::set<std::uint32_t> colours;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x)
      colours.insert(RGBToColor(reinterpret_cast<const TRGB*>(image.ScanLine(y))[x]));
  return colours;
}

void Reduce(TImBitmap& image, int colours, TImDitherMethod method = imOrdered) {
  TImageProc proc(&image);
  proc.ConvertTo(colours, method);
}

TEST(ConvertTo, KeepsAnImageThatAlreadyHasFewEnoughColours) {
  for (const int wanted : {16, 256}) {
    // Asking for 16 uses exactly 16 colours, and asking for 256 uses 200, so both stay at or below
    // the request and rows must match byte for byte, 40 * 3 per row.
    const int distinct = wanted == 16 ? 16 : 200;
    auto original = MakeImage(40, 30, [&](int x, int y) {
      const int i = (x * 7 + y * 3) % distinct;
      return TRGB{std::uint8_t(i * 5), std::uint8_t(255 - i), std::uint8_t(i * 11 % 256)};
    });
    TImBitmap image;
    image.Assign(*original);
    Reduce(image, wanted);
    for (int y = 0; y < 30; ++y)
      ASSERT_EQ(0, std::memcmp(image.ScanLine(y), original->ScanLine(y), 40 * 3)) << wanted;
  }
}

TEST(ConvertTo, GreyImageTakesTheGreyRamp) {
  const std::uint8_t levels[] = {0, 7, 100, 255};
  // Byte x*3+2 of each pixel is checked. These levels are the inputs rounded down to a multiple of
  // 16: 7 → 0, 100 → 96, 255 → 240.
  const std::uint8_t expected[] = {0, 0, 96, 240};
  auto image = MakeImage(4, 1, [&](int x, int) { return TRGB{levels[x], levels[x], levels[x]}; });
  Reduce(*image, 16);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(image->ScanLine(0)[x * 3 + 2], expected[x]) << x;
}

TEST(ConvertTo, BoxSplitGivesMultiplesOfEight) {
  auto image = MakeImage(120, 80, Photo);
  Reduce(*image, 16);
  const auto colours = Colours(*image);
  EXPECT_LE(colours.size(), 16u);
  // More than 8 but at most 16 colours, and every component a multiple of 8 no higher than 248.
  EXPECT_GT(colours.size(), 8u);
  for (std::uint32_t c : colours)
    for (int component : {ColorRed(c), ColorGreen(c), ColorBlue(c)}) {
      EXPECT_EQ(component % 8, 0);
      EXPECT_LE(component, 248);
    }
}

// Squared levels times counts pass 2^31 here: 2.55 million bright pixels.
TEST(ConvertTo, BoxSplitCopesWithMegapixels) {
  // 1700 of 2000 columns times 1500 rows gives the 2.55 million pixels at level 250.
  auto image = MakeImage(2000, 1500, [](int x, int y) {
    if (x < 1700) return TRGB{250, 250, 250};
    return TRGB{std::uint8_t(y % 64), std::uint8_t(x % 64 + 20), std::uint8_t(100 + y % 32)};
  });
  Reduce(*image, 16);
  EXPECT_GE(Colours(*image).size(), 4u);
  // 248 is the multiple of 8 just below 250.
  EXPECT_EQ(image->ScanLine(0)[0], 248);  // the bright half keeps its own box
}

TEST(ConvertTo, NeuralNetGivesAClosePalette) {
  auto original = MakeImage(200, 150, Photo);
  TImBitmap image;
  image.Assign(*original);
  Reduce(image, 256);
  EXPECT_LE(Colours(image).size(), 256u);
  // The mean absolute error per component must stay under 12.
  EXPECT_GT(Colours(image).size(), 100u);
  double error = 0;
  for (int y = 0; y < 150; ++y)
    for (int i = 0; i < 200 * 3; ++i)
      error += std::abs(image.ScanLine(y)[i] - original->ScanLine(y)[i]);
  EXPECT_LT(error / (200 * 150 * 3), 12);
}

// Fewer pixels than the sampling step, more colours than wanted: the walk through the
// picture must stay inside it.
TEST(ConvertTo, NeuralNetOnATinyImage) {
  for (const int side : {1, 5, 15, 22}) {
    auto image = MakeImage(side, side, [&](int x, int y) {
      return TRGB{std::uint8_t(x * 11), std::uint8_t(y * 11), std::uint8_t((x + y) * 5)};
    });
    // QuantizerMethod is static and shared by every test, so it is changed only around this call
    // and then set back to -1.
    TImQuantizer::QuantizerMethod = 0;
    Reduce(*image, 3);
    TImQuantizer::QuantizerMethod = -1;
    EXPECT_LE(Colours(*image).size(), 3u) << side;
  }
  auto image = MakeImage(15, 15, [](int x, int y) {
    return TRGB{std::uint8_t(x * 17), std::uint8_t(y * 17), std::uint8_t(x * y)};
  });
  // This call uses the default method, with more colours wanted than a 15x15 picture has pixels to
  // sample.
  Reduce(*image, 200);
  EXPECT_LE(Colours(*image).size(), 200u);
}

TEST(ConvertTo, DitherKeepsWhiteAndBlack) {
  for (const int colours : {1, 2}) {
    auto image = MakeImage(16, 8, [](int x, int) {
      return x < 8 ? TRGB{255, 255, 255} : TRGB{0, 0, 0};
    });
    Reduce(*image, colours);
    // Rows pack 8 pixels per byte, so the 8 white pixels fill byte 0 and the 8 black ones fill
    // byte 1. Pure black and white must not be dithered.
    ASSERT_EQ(image->PixelFormat(), im1g);
    for (int y = 0; y < 8; ++y) {
      EXPECT_EQ(image->ScanLine(y)[0], 0xFF);
      EXPECT_EQ(image->ScanLine(y)[1], 0x00);
    }
  }
}

TEST(ConvertTo, DitherOfOneAndTwoColoursAgree) {
  auto one = MakeImage(37, 9, Photo);
  auto two = MakeImage(37, 9, Photo);
  Reduce(*one, 1);
  TImageProc(two.get()).ConvertToBWOrdered();
  // 37 one-bit pixels take 5 bytes per row, so the last byte's padding bits are compared too.
  for (int y = 0; y < 9; ++y) ASSERT_EQ(0, std::memcmp(one->ScanLine(y), two->ScanLine(y), 5));
}

TEST(ConvertTo, ThresholdSplitsAtTheGap) {
  auto image = MakeImage(8, 1, [](int x, int) {
    const std::uint8_t v = x < 3 ? 30 : 220;
    return TRGB{v, v, v};
  });
  Reduce(*image, 2, imThreshold);
  ASSERT_EQ(image->PixelFormat(), im1g);
  // 0x1F is 00011111: the 3 dark pixels clear the top bits and the 5 bright ones set the rest.
  EXPECT_EQ(image->ScanLine(0)[0], 0x1F);
}

TEST(ConvertTo, AlphaSurvivesEveryReduction) {
  struct Case {
    int colours;
    TImDitherMethod method;
  };
  for (const Case c : {Case{1, imOrdered}, Case{2, imThreshold}, Case{16, imOrdered},
                       Case{256, imOrdered}, Case{2000, imOrdered}}) {
    auto image = MakeImage(30, 20, Photo);
    TImBitmap& alpha = image->AlphaChannel();
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x) alpha.ScanLine(y)[x] = std::uint8_t(x * 8 + y);
    Reduce(*image, c.colours, c.method);
    ASSERT_TRUE(image->HasAlphaChannel()) << c.colours;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x)
        ASSERT_EQ(image->AlphaChannelOpt()->ScanLine(y)[x], x * 8 + y) << c.colours;
  }
}

TEST(ConvertTo, LeavesTooManyColoursAndConvertsOtherFormats) {
  auto image = MakeImage(10, 4, Photo);
  TImBitmap copy;
  copy.Assign(*image);
  // 1025 colours leaves the 24-bit pixels untouched, as the next line checks.
  Reduce(*image, 1025);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(0, std::memcmp(image->ScanLine(y), copy.ScanLine(y), 30));

  TImBitmap bits(10, 1, im1g);
  bits.ScanLine(0)[0] = 0xF0;
  bits.ScanLine(0)[1] = 0x00;
  Reduce(bits, 16);
  ASSERT_EQ(bits.PixelFormat(), im24RGB);
  EXPECT_EQ(bits.ScanLine(0)[0], 240);  // white takes the last step of the grey ramp
  // Byte 27 is the red of pixel 9, which was black in the source.
  EXPECT_EQ(bits.ScanLine(0)[27], 0);
}

TEST(ConvertTo, TemporaryFileGivesTheSameResults) {
  for (const int colours : {1, 16, 256}) {
    auto inMemory = MakeImage(70, 50, Photo);
    TImBitmap inFile;
    // MinFileSize is set before Assign so the copy can take file-backed storage, while inMemory
    // keeps the default.
    inFile.MinFileSize = 0;
    inFile.Assign(*inMemory);
    Reduce(*inMemory, colours);
    Reduce(inFile, colours);
    ASSERT_EQ(inFile.PixelFormat(), inMemory->PixelFormat());
    // Bytes per row are rounded up to whole bytes: 9 for 1-bit and 210 for 24-bit over 70 pixels.
    const std::size_t bytes = (70 * std::size_t(inMemory->BitCount()) + 7) / 8;
    for (int y = 0; y < 50; ++y)
      ASSERT_EQ(0, std::memcmp(inFile.ScanLine(y), inMemory->ScanLine(y), bytes))
          << colours << " colours, row " << y;
  }
}

TEST(ConvertTo, ReportsEachPercentOnce) {
  auto image = MakeImage(8, 300, Photo);
  TImageProc proc(image.get());
  std::vector<int> reported;
  proc.OnProgress = [&](int percent) { reported.push_back(percent); };
  proc.ConvertTo(16, imOrdered);
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.front(), 0);  // row 1 of 300
  EXPECT_EQ(reported.back(), 99);  // 300 rows of 300.5
  // Strictly rising values mean no percent is reported twice.
  for (std::size_t i = 1; i < reported.size(); ++i) EXPECT_GT(reported[i], reported[i - 1]);
}

TEST(ConvertTo24Bit, ExpandsBitsAndLeavesOtherFormats) {
  TImBitmap bits(9, 1, im1g);
  bits.ScanLine(0)[0] = 0xA0;
  // 0xA0 and 0x80 set pixels 0, 2 and 8, so their green bytes read 255 and the others 0.
  bits.ScanLine(0)[1] = 0x80;
  TImageProc(&bits).ConvertTo24Bit();
  ASSERT_EQ(bits.PixelFormat(), im24RGB);
  const std::uint8_t expected[] = {255, 0, 255, 0, 0, 0, 0, 0, 255};
  for (int x = 0; x < 9; ++x) EXPECT_EQ(bits.ScanLine(0)[x * 3 + 1], expected[x]) << x;

  TImBitmap palette(2, 1, im8p);
  TImageProc(&palette).ConvertTo24Bit();
  // Palette pictures are left in their own format.
  EXPECT_EQ(palette.PixelFormat(), im8p);
}

}  // namespace
}  // namespace scalvo
