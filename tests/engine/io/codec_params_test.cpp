// ParamsFromFile on PNG, BMP and GIF files: the header fills the record, the picture stays.
#include <gtest/gtest.h>

#include "codeccheck.h"
#include "engine/io/formattable.h"
#include "engine/io/imageio.h"
#include "support/testsupport.h"

namespace scalvo::test {
namespace {

TEST(CodecParams, HeaderOnlyReadsFillTheRecord) {
  struct Case {
    const char* file;
    int fileType, width, height, bitsPerSample, samplesPerPixel, dpi;
  };
  const Case cases[] = {
      {"png/pngsuite/basn2c16.png", ioPNG, 32, 32, 16, 3, 300},
      {"png/pngsuite/basn3p04.png", ioPNG, 32, 32, 4, 1, 300},
      {"png/pngsuite/cdfn2c08.png", ioPNG, 8, 32, 8, 3, 300},
      {"bmp/bmpsuite/g/pal8.bmp", ioBMP, 127, 64, 8, 1, 72},
      {"bmp/bmpsuite/g/rgb16.bmp", ioBMP, 127, 64, 5, 3, 72},
      {"bmp/bmpsuite/g/pal8os2.bmp", ioBMP, 127, 64, 8, 1, 300},
      {"gif/pillow/hopper.gif", ioGIF, 128, 128, 8, 1, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TImBitmap bitmap(3, 3, im24RGB);
    TImageIO io(&bitmap);
    io.ParamsFromFile(CorpusFile(c.file));
    EXPECT_EQ(io.Params.FileType, c.fileType);
    EXPECT_EQ(io.Params.Width, c.width);
    EXPECT_EQ(io.Params.Height, c.height);
    EXPECT_EQ(io.Params.BitsPerSample, c.bitsPerSample);
    EXPECT_EQ(io.Params.SamplesPerPixel, c.samplesPerPixel);
    EXPECT_EQ(io.Params.DpiX, c.dpi);
    EXPECT_EQ(bitmap.Width(), 3);
  }
}

TEST(CodecParams, DamagedHeadersLeaveNoFileType) {
  for (const char* file : {"png/pngsuite/xhdn0g08.png", "png/pngsuite/xs1n0g01.png",
                           "bmp/bmpsuite/b/badbitcount.bmp", "bmp/bmpsuite/b/badwidth.bmp"}) {
    SCOPED_TRACE(file);
    TImBitmap bitmap;
    TImageIO io(&bitmap);
    io.ParamsFromFile(CorpusFile(file));
    EXPECT_EQ(io.Params.FileType, 0);
  }
}

}  // namespace
}  // namespace scalvo::test
