// What the TIFF writer stores, checked by the library tools, read back by our reader and
// by independent ones.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "codeccheck.h"
#include "engine/io/formattable.h"
#include "engine/io/imageio.h"
#include "support/exiftool.h"
#include "support/testsupport.h"

namespace scalvo::test {
namespace {

// One row per saved layout: the pixel format held in memory, the samples, bits, compression and
// photometric the writer is asked for, the JPEG colour space, whether an alpha channel is added,
// and which independent readers must agree; an empty tool list leaves only the library tools and
// our own reader to check the file.
struct WriteCase {
  const char* name;
  TImPixelFormat format;
  int samplesPerPixel, bitsPerSample;
  TIOTIFFCompression compression;
  TIOTIFFPhotometInterpret photometric;
  TIOJPEGColorspace jpegSpace;
  bool alpha;
  int tolerance;  // between what we wrote and what any reader sees
  std::vector<std::string> tools;
};

// A picture whose every pixel the stored layout can hold exactly.
void FillFor(const WriteCase& c, TImBitmap& bitmap) {
  // Every format starts from the coordinate pattern; the loop below overwrites it only for im24RGB
  // sources whose stored layout is narrower than 24 bits or lossy, so the other cases keep the
  // pattern as it is.
  FillCoordinatePattern(bitmap);
  // An RGB source stored as a single grey sample of 2 or 4 bits, as in grey_2bit and grey_4bit;
  // 8-bit grey cases use an im8g source and skip this.
  const bool greyLevels = c.samplesPerPixel == 1 && c.bitsPerSample > 1 &&
                          c.photometric != ioTIFF_RGBPALETTE && c.format == im24RGB;
  const bool sixteenColours = c.photometric == ioTIFF_RGBPALETTE && c.bitsPerSample == 4;
  const bool twoColours = c.bitsPerSample == 1 && c.format == im24RGB;
  for (int y = 0; y < bitmap.Height() && c.format == im24RGB; ++y) {
    auto* row = reinterpret_cast<TRGB*>(bitmap.ScanLine(y));
    for (int x = 0; x < bitmap.Width(); ++x) {
      if (twoColours) {
        // White met first: the darker colour must still come out black.
        const std::uint8_t v = (x + y) % 5 == 1 ? 0 : 255;
        row[x] = {v, v, v};
      } else if (greyLevels) {
        // Spacing between representable grey levels: 255/15 = 17 for 4 bits and 255/3 = 85 for 2
        // bits, so every value written lands exactly on a stored level.
        const int step = 255 / ((1 << c.bitsPerSample) - 1);
        // The modulo is taken before the multiply; with 4 bits and x + y = 20, the value is (20 %
        // 16) * 17 = 68.
        const auto v = std::uint8_t((x + y) % (1 << c.bitsPerSample) * step);
        row[x] = {v, v, v};
      } else if (sixteenColours) {
        // i runs from 0 to 15 and the red value i * 16 differs for each i, so exactly sixteen
        // distinct colours appear and a 4-bit palette can hold them all.
        const int i = (x / 3 + y / 2) % 16;
        row[x] = {std::uint8_t(i * 16), std::uint8_t(255 - i * 8), std::uint8_t(i % 4 * 60)};
      } else if (c.compression == ioTIFF_JPEG) {
        // Smooth, as photographs are: JPEG is checked for agreement, not for exactness.
        row[x] = {std::uint8_t(x * 2), std::uint8_t(y * 3), std::uint8_t(128 + (x - y) / 2)};
      }
    }
  }
  // Three alpha levels per row: x % 3 gives 0, 1 and 2, which become 0, 128 and 256, and the last
  // is clamped to 255.
  if (c.alpha) {
    TImBitmap& alpha = bitmap.AlphaChannel();
    for (int y = 0; y < alpha.Height(); ++y)
      for (int x = 0; x < alpha.Width(); ++x)
        alpha.ScanLine(y)[x] = std::uint8_t(std::min(255, (x % 3) * 128));
    // Cleared only after the values are in, as the layout test also does after its single change.
    alpha.SetFull(false);
  }
}

// clang-format off
const WriteCase kCases[] = {
    {"rgb", im24RGB, 3, 8, ioTIFF_UNCOMPRESSED, ioTIFF_RGB, ioJPEG_YCbCr, false, 0, {"pillow", "magick"}},
    {"rgb_packbits", im24RGB, 3, 8, ioTIFF_PACKBITS, ioTIFF_RGB, ioJPEG_YCbCr, false, 0, {"pillow", "magick"}},
    {"rgb_lzw", im24RGB, 3, 8, ioTIFF_LZW, ioTIFF_RGB, ioJPEG_YCbCr, false, 0, {"pillow", "magick"}},
    {"rgb_deflate", im24RGB, 3, 8, ioTIFF_DEFLATE, ioTIFF_RGB, ioJPEG_YCbCr, false, 0, {"pillow", "magick"}},
    {"rgb_zip", im24RGB, 3, 8, ioTIFF_ZIP, ioTIFF_RGB, ioJPEG_YCbCr, false, 0, {"pillow", "magick"}},
    {"rgb_jpeg_ycbcr", im24RGB, 3, 8, ioTIFF_JPEG, ioTIFF_RGB, ioJPEG_YCbCr, false, 6, {"pillow", "magick"}},
    {"rgb_jpeg_rgb", im24RGB, 3, 8, ioTIFF_JPEG, ioTIFF_RGB, ioJPEG_RGB, false, 6, {"pillow", "magick"}},
    {"rgb_jpeg_grey", im8g, 1, 8, ioTIFF_JPEG, ioTIFF_BLACKISZERO, ioJPEG_YCbCr, false, 6, {"pillow", "magick"}},
    {"rgb_jpeg_cmyk", im24RGB, 3, 8, ioTIFF_JPEG, ioTIFF_RGB, ioJPEG_CMYK, false, 6, {"pillow"}},
    {"rgba", im24RGB, 3, 8, ioTIFF_UNCOMPRESSED, ioTIFF_RGB, ioJPEG_YCbCr, true, 2, {"pillow", "magick"}},
    {"rgba_lzw", im24RGB, 3, 8, ioTIFF_LZW, ioTIFF_RGB, ioJPEG_YCbCr, true, 2, {"pillow", "magick"}},
    {"rgba_packbits", im24RGB, 3, 8, ioTIFF_PACKBITS, ioTIFF_RGB, ioJPEG_YCbCr, true, 2, {"pillow", "magick"}},
    {"grey", im8g, 1, 8, ioTIFF_UNCOMPRESSED, ioTIFF_BLACKISZERO, ioJPEG_YCbCr, false, 0, {"pillow", "magick"}},
    {"grey_lzw", im8g, 1, 8, ioTIFF_LZW, ioTIFF_BLACKISZERO, ioJPEG_YCbCr, false, 0, {"pillow", "magick"}},
    {"grey_deflate", im8g, 1, 8, ioTIFF_DEFLATE, ioTIFF_BLACKISZERO, ioJPEG_YCbCr, false, 0, {"pillow", "magick"}},
    {"grey_4bit", im24RGB, 1, 4, ioTIFF_PACKBITS, ioTIFF_BLACKISZERO, ioJPEG_YCbCr, false, 0, {"pillow", "magick"}},
    {"grey_2bit", im24RGB, 1, 2, ioTIFF_UNCOMPRESSED, ioTIFF_BLACKISZERO, ioJPEG_YCbCr, false, 0, {"pillow", "magick"}},
    {"grey_16bit", im16g, 1, 16, ioTIFF_LZW, ioTIFF_BLACKISZERO, ioJPEG_YCbCr, false, 1, {"magick"}},
    {"bilevel_as_grey", im1g, 1, 8, ioTIFF_LZW, ioTIFF_BLACKISZERO, ioJPEG_YCbCr, false, 0, {"pillow", "magick"}},
    {"palette", im8p, 1, 8, ioTIFF_UNCOMPRESSED, ioTIFF_RGBPALETTE, ioJPEG_YCbCr, false, 0, {"pillow", "magick"}},
    {"palette_lzw", im8p, 1, 8, ioTIFF_LZW, ioTIFF_RGBPALETTE, ioJPEG_YCbCr, false, 0, {"pillow", "magick"}},
    {"palette_4bit", im24RGB, 1, 4, ioTIFF_PACKBITS, ioTIFF_RGBPALETTE, ioJPEG_YCbCr, false, 0, {"pillow", "magick"}},
    {"bilevel", im1g, 1, 1, ioTIFF_UNCOMPRESSED, ioTIFF_BLACKISZERO, ioJPEG_YCbCr, false, 0, {"pillow", "magick"}},
    {"bilevel_white_is_zero", im1g, 1, 1, ioTIFF_PACKBITS, ioTIFF_WHITEISZERO, ioJPEG_YCbCr, false, 0, {"pillow", "magick"}},
    {"bilevel_lzw", im1g, 1, 1, ioTIFF_LZW, ioTIFF_RGB, ioJPEG_YCbCr, false, 0, {"pillow", "magick"}},
    {"two_colours_to_bilevel", im24RGB, 1, 1, ioTIFF_LZW, ioTIFF_RGB, ioJPEG_YCbCr, false, 0, {"pillow", "magick"}},
    {"bilevel_g4", im1g, 1, 1, ioTIFF_G4FAX, ioTIFF_RGB, ioJPEG_YCbCr, false, 0, {"pillow", "magick"}},
    {"bilevel_g3_2d", im1g, 1, 1, ioTIFF_G3FAX2D, ioTIFF_RGB, ioJPEG_YCbCr, false, 0, {"pillow", "magick"}},
    {"bilevel_g3_1d", im1g, 1, 1, ioTIFF_G3FAX1D, ioTIFF_RGB, ioJPEG_YCbCr, false, 0, {"pillow", "magick"}},
    {"bilevel_huffman", im1g, 1, 1, ioTIFF_CCITT1D, ioTIFF_RGB, ioJPEG_YCbCr, false, 0, {"pillow", "magick"}},
    {"cmyk", im24RGB, 4, 8, ioTIFF_LZW, ioTIFF_CMYK, ioJPEG_YCbCr, false, 2, {"pillow"}},
    {"rgb_48bit", im48RGB, 3, 16, ioTIFF_DEFLATE, ioTIFF_RGB, ioJPEG_YCbCr, false, 1, {"magick"}},
    {"cielab", im24RGB, 3, 8, ioTIFF_UNCOMPRESSED, ioTIFF_CIELAB, ioJPEG_YCbCr, false, 8, {}},
};
// clang-format on

// The 48-bit picture from the coordinate pattern's 24 bits, high and low byte alike.
void Fill48(TImBitmap& bitmap) {
  // The coordinate pattern is drawn at 8 bits and then widened, because it is defined only for
  // 24-bit pictures here.
  TImBitmap rgb(bitmap.Width(), bitmap.Height(), im24RGB);
  FillCoordinatePattern(rgb);
  for (int y = 0; y < bitmap.Height(); ++y) {
    const auto* in = reinterpret_cast<const TRGB*>(rgb.ScanLine(y));
    auto* out = reinterpret_cast<TRGB48*>(bitmap.ScanLine(y));
    // Multiplying by 257 copies each byte into both halves of the 16-bit value, so 0x12 becomes
    // 0x1212 and 255 becomes 65535; a reader that keeps only the high byte still sees the 8-bit
    // value.
    for (int x = 0; x < bitmap.Width(); ++x)
      out[x] = {std::uint16_t(in[x].r * 257), std::uint16_t(in[x].g * 257),
                std::uint16_t(in[x].b * 257)};
  }
}

TEST(TiffWriter, EveryLayoutAndCompressionPassesTheLibraryToolsAndReadsBack) {
  TempDir dir;
  for (const WriteCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TImBitmap bitmap(83, 61, c.format);
    if (c.format == im48RGB)
      Fill48(bitmap);
    else
      FillFor(c, bitmap);
    // The reference is taken from the bitmap as filled, before the writer sees it, so every later
    // check compares against what was asked for.
    const RgbaPicture written = ToRgba(bitmap);
    TImageIO io(&bitmap);
    io.Params.SamplesPerPixel = c.samplesPerPixel;
    io.Params.BitsPerSample = c.bitsPerSample;
    io.Params.TIFF_Compression = c.compression;
    io.Params.TIFF_PhotometInterpret = c.photometric;
    io.Params.TIFF_JPEGColorSpace = c.jpegSpace;
    io.Params.TIFF_JPEGQuality = 95;
    const std::string file = dir.File(std::string(c.name) + ".tif");
    io.SaveToFile(file);
    ASSERT_FALSE(io.Aborting);

    std::string warnings;
    // The redirection order sends stderr into the captured text and stdout to /dev/null, so only
    // libtiff's warnings and errors are collected, and any one of them fails the case.
    EXPECT_EQ(RunCommand("tiffinfo -D " + ShellQuote(file) + " 2>&1 >/dev/null", &warnings), 0);
    EXPECT_EQ(warnings, "");
    // Only the exit status matters here: tiff2rgba must decode every strip without an error.
    EXPECT_EQ(RunCommand("tiff2rgba " + ShellQuote(file) + " " + ShellQuote(file + ".rgba")), 0);

    TImBitmap back;
    TImageIO reader(&back);
    reader.LoadFromFile(file);
    ASSERT_FALSE(reader.Aborting);
    const RgbaPicture ours = ToRgba(back);
    // Our reader is compared with the source, and the alpha channel is compared only in cases that
    // wrote one.
    EXPECT_EQ(Difference(ours, written, c.tolerance, c.alpha), "");
    for (const std::string& tool : c.tools) {
      SCOPED_TRACE(tool);
      const RgbaPicture seen = ReadWithTool(tool, file);
      // Stops this tool's check when it produced no picture, rather than reporting a difference
      // against an empty one.
      ASSERT_GT(seen.width, 0);
      // Each tool is compared with what our reader saw, not with the source, so all readers must
      // agree within the same tolerance.
      EXPECT_EQ(Difference(seen, ours, c.tolerance, c.alpha), "");
    }
  }
}

// Old-style JPEG as the EXIF thumbnail has it: one JPEG stream, the strip its scan. The
// library reads it but always warns that the coding is deprecated, and it can only read
// whole rows of 16-pixel blocks, so the picture here is 64 rows high.
TEST(TiffWriter, OldStyleJpegIsOneStreamTheLibraryReads) {
  TempDir dir;
  // 64 rows is four whole rows of 16-pixel blocks.
  TImBitmap bitmap(83, 64, im24RGB);
  for (int y = 0; y < 64; ++y) {
    auto* row = reinterpret_cast<TRGB*>(bitmap.ScanLine(y));
    for (int x = 0; x < 83; ++x)
      row[x] = {std::uint8_t(x * 2), std::uint8_t(y * 3), std::uint8_t(128 + (x - y) / 2)};
  }
  const RgbaPicture written = ToRgba(bitmap);
  TImageIO io(&bitmap);
  io.Params.TIFF_Compression = ioTIFF_OLDJPEG;
  io.Params.TIFF_JPEGQuality = 95;
  const std::string file = dir.File("old.tif");
  io.SaveToFile(file);
  ASSERT_FALSE(io.Aborting);
  // The writer keeps the requested old-style coding in Params rather than recording a different
  // one.
  EXPECT_EQ(io.Params.TIFF_Compression, ioTIFF_OLDJPEG);
  std::string warnings;
  EXPECT_EQ(RunCommand("tiffinfo -D " + ShellQuote(file) + " 2>&1 >/dev/null", &warnings), 0);
  // No warnings at all also passes; any line other than the deprecation notice fails and is
  // printed.
  std::istringstream lines(warnings);
  for (std::string line; std::getline(lines, line);)
    EXPECT_TRUE(line.starts_with("OJPEGSetupDecode: Warning, Deprecated")) << line;
  // The same deprecation warning would appear here, so stderr is discarded and only the exit
  // status is checked.
  EXPECT_EQ(RunCommand("tiff2rgba " + ShellQuote(file) + " " + ShellQuote(file + ".rgba") +
                       " 2>/dev/null"),
            0);
  TImBitmap back;
  TImageIO reader(&back);
  reader.LoadFromFile(file);
  ASSERT_FALSE(reader.Aborting);
  // The same tolerance of 6 as the new-style JPEG cases; no alpha is compared.
  EXPECT_EQ(Difference(ToRgba(back), written, 6), "");
  EXPECT_EQ(Difference(ReadWithTool("pillow", file), ToRgba(back), 6), "");
}

// What the library's own dump tool lists for a file.
std::string Dump(const std::string& file) {
  // The exit status is ignored; if tiffdump fails, the text stays empty and every expected line is
  // then reported missing.
  std::string text;
  RunCommand("tiffdump " + ShellQuote(file), &text);
  return text;
}

struct LayoutCase {
  const char* name;
  TImPixelFormat format;
  int samplesPerPixel, bitsPerSample;
  TIOTIFFCompression compression;
  bool alpha;
  std::vector<std::string> dumped;  // lines, or their beginnings, tiffdump must show
  std::vector<std::string> absent;  // tags that must not be there
  // What Params.TIFF_Compression holds after saving: the writer replaces the request when it
  // stores the picture another way.
  TIOTIFFCompression recordCompression;
};

// Each expected line follows tiffdump's form "Name (tag) TYPE (type code) count<values". A
// 1000-row RGB picture in strips of 200 rows gives 5 strips. JPEG drops the alpha sample and its
// ExtraSamples tag. LZW adds horizontal prediction (Predictor 2) for RGB but not for grey. Palette
// with JPEG, and 24-bit colour with G4, both fall back to uncompressed (Compression 1). A bilevel
// picture with G4 is written white-is-zero (Photometric 0) with FillOrder 1 and no T4Options tag.
TEST(TiffWriter, LayoutDecisionsShowInTheFile) {
  // clang-format off
  const LayoutCase cases[] = {
      {"strips", im24RGB, 3, 8, ioTIFF_UNCOMPRESSED, false, {"StripOffsets (273) LONG (4) 5<", "RowsPerStrip (278) LONG (4) 1<200>"}, {}, ioTIFF_UNCOMPRESSED},
      {"alpha", im24RGB, 3, 8, ioTIFF_UNCOMPRESSED, true, {"BitsPerSample (258) SHORT (3) 4<8 8 8 8>", "SamplesPerPixel (277) SHORT (3) 1<4>", "ExtraSamples (338) SHORT (3) 1<1>"}, {}, ioTIFF_UNCOMPRESSED},
      {"alpha_jpeg", im24RGB, 3, 8, ioTIFF_JPEG, true, {"SamplesPerPixel (277) SHORT (3) 1<3>", "Compression (259) SHORT (3) 1<7>"}, {"ExtraSamples"}, ioTIFF_JPEG},
      {"grey_lzw", im8g, 1, 8, ioTIFF_LZW, false, {"Photometric (262) SHORT (3) 1<1>", "Compression (259) SHORT (3) 1<5>"}, {"Predictor"}, ioTIFF_LZW},
      {"rgb_lzw", im24RGB, 3, 8, ioTIFF_LZW, false, {"Predictor (317) SHORT (3) 1<2>"}, {}, ioTIFF_LZW},
      {"palette_jpeg", im8p, 1, 8, ioTIFF_JPEG, false, {"Photometric (262) SHORT (3) 1<3>", "Compression (259) SHORT (3) 1<1>", "Colormap (320) SHORT (3) 768<"}, {}, ioTIFF_UNCOMPRESSED},
      {"palette_deflate", im8p, 1, 8, ioTIFF_DEFLATE, false, {"Photometric (262) SHORT (3) 1<3>", "Compression (259) SHORT (3) 1<32946>"}, {}, ioTIFF_DEFLATE},
      {"photo_g4", im24RGB, 3, 8, ioTIFF_G4FAX, false, {"Photometric (262) SHORT (3) 1<2>", "Compression (259) SHORT (3) 1<1>"}, {}, ioTIFF_UNCOMPRESSED},
      {"bilevel_g4", im1g, 1, 1, ioTIFF_G4FAX, false, {"Photometric (262) SHORT (3) 1<0>", "Compression (259) SHORT (3) 1<4>", "FillOrder (266) SHORT (3) 1<1>"}, {"T4Options"}, ioTIFF_G4FAX},
  };
  // clang-format on
  TempDir dir;
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the strips case needs a picture big enough to span several strips.
    const int side = std::string(c.name) == "strips" ? 1000 : 40;
    TImBitmap bitmap(side, side, c.format);
    FillCoordinatePattern(bitmap);
    if (c.alpha) {
      // A single non-opaque value at (5, 3); in the alpha case this is expected to yield a fourth
      // sample and an ExtraSamples tag.
      bitmap.AlphaChannel().ScanLine(3)[5] = 100;
      bitmap.AlphaChannel().SetFull(false);
    }
    TImageIO io(&bitmap);
    io.Params.SamplesPerPixel = c.samplesPerPixel;
    io.Params.BitsPerSample = c.bitsPerSample;
    io.Params.TIFF_Compression = c.compression;
    const std::string file = dir.File(std::string(c.name) + ".tif");
    io.SaveToFile(file);
    ASSERT_FALSE(io.Aborting);
    EXPECT_EQ(io.Params.TIFF_Compression, c.recordCompression);
    const std::string dump = Dump(file);
    // Expected entries may be the beginnings of lines, so a plain substring search is enough.
    for (const std::string& line : c.dumped) EXPECT_NE(dump.find(line), std::string::npos) << line;
    // Absent tags are searched for by name anywhere in the dump.
    for (const std::string& tag : c.absent) EXPECT_EQ(dump.find(tag), std::string::npos) << tag;
  }
}

TEST(TiffWriter, StripCountIsHonouredAndFaxFilesSurviveTheLibraryCopy) {
  TempDir dir;
  TImBitmap bitmap(100, 1000, im1g);
  FillCoordinatePattern(bitmap);
  const RgbaPicture written = ToRgba(bitmap);
  for (const TIOTIFFCompression compression : {ioTIFF_G3FAX2D, ioTIFF_G4FAX}) {
    SCOPED_TRACE(int(compression));
    TImageIO io(&bitmap);
    io.Params.SamplesPerPixel = io.Params.BitsPerSample = 1;
    io.Params.TIFF_Compression = compression;
    // 1000 rows / 7 = 142.86 is rounded down to 142 rows per strip, giving seven full strips (994
    // rows) and an eighth strip of 6 rows.
    io.Params.TIFF_StripCount = 7;  // 142 rows each: 8 strips
    // Reversed bit order within each byte; our reader has to honour it in our own file, and in
    // libtiff's copy whatever fill order tiffcp writes.
    io.Params.TIFF_FillOrder = 2;
    const std::string file = dir.File("fax.tif"), copy = dir.File("copy.tif");
    io.SaveToFile(file);
    ASSERT_FALSE(io.Aborting);
    EXPECT_NE(Dump(file).find("RowsPerStrip (278) LONG (4) 1<142>"), std::string::npos);
    EXPECT_NE(Dump(file).find("StripOffsets (273) LONG (4) 8<"), std::string::npos);
    // tiffcp re-encodes with the same fax coding, so our reader must also read a file libtiff
    // itself produced.
    ASSERT_EQ(RunCommand("tiffcp -c " + std::string(compression == ioTIFF_G4FAX ? "g4" : "g3:2d") +
                         " " + ShellQuote(file) + " " + ShellQuote(copy)),
              0);
    // The original file and libtiff's copy must both decode to exactly the source pixels.
    for (const std::string& name : {file, copy}) {
      TImBitmap back;
      TImageIO reader(&back);
      reader.LoadFromFile(name);
      ASSERT_FALSE(reader.Aborting);
      EXPECT_EQ(Difference(ToRgba(back), written, 0), "");
    }
  }
  // More strips asked for than the picture has rows: one row each, every row stored.
  TImageIO io(&bitmap);
  io.Params.SamplesPerPixel = io.Params.BitsPerSample = 1;
  // 1000 rows / 600 rounds down to 1 row per strip, so the file should hold 1000 strips.
  io.Params.TIFF_StripCount = 600;
  io.SaveToFile(dir.File("many.tif"));
  EXPECT_NE(Dump(dir.File("many.tif")).find("StripOffsets (273) LONG (4) 1000<"),
            std::string::npos);
  // Only pillow is asked to read the file, and no alpha is compared.
  ExpectToolsSee(dir.File("many.tif"), written, false, {"pillow"});
}

}  // namespace
}  // namespace scalvo::test
