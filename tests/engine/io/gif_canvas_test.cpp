// Where frame 0 of an animation sits decides how large a picture a few bytes of GIF become.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/image/imbitmap.h"
#include "engine/io/formattable.h"
#include "engine/io/imageio.h"
#include "engine/stream/imstream.h"

namespace scalvo::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Append16(Bytes& b, int v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}

// One white pixel: clear, colour 1, end.
void AppendPixelFrame(Bytes& g, int x, int y) {
  g.push_back(0x2C);
  Append16(g, x);
  Append16(g, y);
  Append16(g, 1);
  Append16(g, 1);
  g.insert(g.end(), {0, 2, 2, 0x0C, 0x01, 0});
}

// Two one-pixel frames on a screen of the given size, the first at (x, y).
Bytes Animation(int screenWidth, int screenHeight, int x, int y) {
  Bytes g = {'G', 'I', 'F', '8', '9', 'a'};
  Append16(g, screenWidth);
  Append16(g, screenHeight);
  g.insert(g.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255});
  AppendPixelFrame(g, x, y);
  AppendPixelFrame(g, 0, 0);
  g.push_back(0x3B);
  return g;
}

TEST(GifCanvas, FrameFarOutsideTheScreenIsReadAlone) {
  struct Case {
    int screenWidth, screenHeight, x, y;
    int width, height, xPos, yPos;
  };
  const Case cases[] = {
      {10, 10, 5, 5, 6, 6, 0, 0},                        // on the screen: canvas to the far edge
      {100, 100, 200, 0, 201, 1, 0, 0},                  // just beyond a screen: canvas still drawn
      {1, 1, 65534, 0, 1, 1, 65534, 0},                  // far to the right of a tiny screen
      {1, 1, 65534, 65534, 1, 1, 65534, 65534},          // gigapixels of canvas
      {65535, 65535, 65534, 65534, 1, 1, 65534, 65534},  // within its screen, beyond the limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " on " << c.screenWidth);
    const Bytes gif = Animation(c.screenWidth, c.screenHeight, c.x, c.y);
    TImBitmap bitmap;
    TImageIO io(&bitmap);
    TMemoryStream stream(gif.data(), gif.size());
    io.LoadFromStream(stream, ioGIF);
    ASSERT_FALSE(io.Aborting);
    EXPECT_EQ(bitmap.Width(), c.width);
    EXPECT_EQ(bitmap.Height(), c.height);
    EXPECT_EQ(io.Params.Width, c.width);
    EXPECT_EQ(io.Params.GIF_XPos, c.xPos);
    EXPECT_EQ(io.Params.GIF_YPos, c.yPos);
    EXPECT_EQ(io.Params.GIF_ImageCount, 2);
  }
}

}  // namespace
}  // namespace scalvo::test
