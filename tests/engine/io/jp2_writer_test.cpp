// What the JPEG 2000 writer stores, read back by our reader and by independent ones, and
// how the record's rate and progression reach the encoder.
#include <gtest/gtest.h>

#include <cstring>
#include <locale>
#include <map>

#include "codeccheck.h"
#include "engine/io/formattable.h"
#include "engine/io/imageio.h"
#include "engine/io/jp2/jp2options.h"
#include "jp2testhelpers.h"
#include "support/testsupport.h"

namespace scalvo::test {
namespace {

// An alpha channel of 0, 128 and 255 in stripes.
void AddStripedAlpha(TImBitmap& bitmap) {
  TImBitmap& alpha = bitmap.AlphaChannel();
  for (int y = 0; y < alpha.Height(); ++y)
    for (int x = 0; x < alpha.Width(); ++x) alpha.ScanLine(y)[x] = std::uint8_t((x % 3) * 127.5);
  alpha.SetFull(false);
}

// What a grey file of the picture holds: the weighted grey level of each pixel.
RgbaPicture GreyOf(const RgbaPicture& p) {
  RgbaPicture grey = p;
  grey.hasAlpha = false;
  for (std::size_t i = 0; i < grey.rgba.size(); i += 4) {
    // The first three channels are weighted 21, 71 and 8 percent and the result is truncated. A
    // pixel of (255, 0, 0) gives 21 * 255 / 100 = 53, and white stays 255 because the weights sum
    // to 100.
    const int level = (21 * p.rgba[i] + 71 * p.rgba[i + 1] + 8 * p.rgba[i + 2]) / 100;
    grey.rgba[i] = grey.rgba[i + 1] = grey.rgba[i + 2] = std::uint8_t(level);
    // The grey file holds no alpha channel, so the expected picture is made opaque.
    grey.rgba[i + 3] = 255;
  }
  return grey;
}

std::string Head(const std::string& path, std::size_t count) {
  return ReadFile(path).substr(0, count);
}

// The twelve-byte JP2 signature box that starts a .jp2 file.
const std::string kJp2Signature("\0\0\0\x0CjP  \x0D\x0A\x87\x0A", 12);
// A bare code stream starts with the SOC marker FF4F, followed by the SIZ marker FF51.
const std::string kCodestreamStart("\xFF\x4F\xFF\x51", 4);

struct LosslessCase {
  const char* name;
  TImPixelFormat format;
  bool alpha, grey;
};

TEST(Jp2Writer, QualityHundredRoundTripsExactlyAndIndependentReadersAgree) {
  const LosslessCase cases[] = {
      {"rgb", im24RGB, false, false},  {"rgba", im24RGB, true, false},
      {"grey", im24RGB, false, true},  {"grey_from_rgba", im24RGB, true, true},
      {"bilevel", im1g, false, false}, {"palette_picture", im8p, false, false},
  };
  TempDir dir;
  for (const LosslessCase& c : cases) {
    for (const char* extension : {".jp2", ".j2k"}) {
      SCOPED_TRACE(std::string(c.name) + extension);
      TImBitmap bitmap(37, 23, c.format);
      FillCoordinatePattern(bitmap);
      if (c.alpha) AddStripedAlpha(bitmap);
      RgbaPicture expected = ToRgba(bitmap);
      if (c.grey) expected = GreyOf(expected);
      TImageIO io(&bitmap);
      io.Params.J2000_Rate = 1.0;  // what quality 100 sets
      if (c.grey) io.Params.J2000_ColorSpace = ioJ2000_GRAYLEV;
      const std::string path = dir.File(std::string(c.name) + extension);
      io.SaveToFile(path);
      ASSERT_FALSE(io.Aborting);
      // Twelve bytes are compared for .jp2 and 12 - 8 = 4 for .j2k, matching the lengths of the
      // two constants.
      EXPECT_EQ(Head(path, 12 - 8 * (extension == std::string(".j2k"))),
                extension == std::string(".jp2") ? kJp2Signature : kCodestreamStart);

      TImBitmap back;
      TImageIO reader(&back);
      reader.LoadFromFile(path);
      ASSERT_FALSE(reader.Aborting);
      // Only bilevel pictures come back in their own format; grey and palette pictures come back
      // as 24-bit RGB.
      EXPECT_EQ(back.PixelFormat(), c.format == im1g ? im1g : im24RGB);
      EXPECT_EQ(back.HasAlphaChannel(), expected.hasAlpha);
      EXPECT_EQ(Difference(ToRgba(back), expected, 0), "");

      SCOPED_TRACE("opj_decompress");
      // The library's own decoder must agree pixel for pixel as well.
      EXPECT_EQ(Difference(DecodeWithOpj(path), expected, 0), "");
      // Pillow shifts a 1-bit component to levels 0 and 128 rather than black and white.
      ExpectToolsSee(path, expected, true,
                     c.format == im1g ? std::vector<std::string>{"magick"}
                                      : std::vector<std::string>{"pillow", "magick"});
    }
  }
}

TEST(Jp2Writer, ABilevelSaveLeavesTheRecordForTheNextPicture) {
  TempDir dir;
  TImBitmap bitmap(16, 8, im1g);
  FillCoordinatePattern(bitmap);
  TImageIO io(&bitmap);
  io.Params.J2000_Rate = 1.0;
  io.SaveToFile(dir.File("bilevel.jp2"));
  ASSERT_FALSE(io.Aborting);
  // After a bilevel save the record again says 8 bits and RGB, so a later colour save through it
  // is not forced to one bit or grey.
  EXPECT_EQ(io.Params.BitsPerSample, 8);
  EXPECT_EQ(io.Params.J2000_ColorSpace, ioJ2000_RGB);
  // The next picture through the same record is in colour again.
  ASSERT_TRUE(bitmap.Allocate(16, 8, im24RGB));
  FillCoordinatePattern(bitmap);
  io.SaveToFile(dir.File("colour.jp2"));
  TImBitmap back;
  TImageIO reader(&back);
  reader.LoadFromFile(dir.File("colour.jp2"));
  // Three samples and an exact match show that the record no longer carries the bilevel settings.
  EXPECT_EQ(reader.Params.SamplesPerPixel, 3);
  EXPECT_EQ(Difference(ToRgba(back), ToRgba(bitmap), 0), "");
}

TEST(Jp2Writer, GreyOfPureRedIsItsWeightedLevel) {
  TempDir dir;
  TImBitmap bitmap(2, 1, im24RGB);
  reinterpret_cast<TRGB*>(bitmap.ScanLine(0))[0] = {0, 0, 255};
  reinterpret_cast<TRGB*>(bitmap.ScanLine(0))[1] = {255, 255, 255};
  TImageIO io(&bitmap);
  io.Params.J2000_Rate = 1.0;
  io.Params.J2000_ColorSpace = ioJ2000_GRAYLEV;
  io.SaveToFile(dir.File("red.jp2"));
  const RgbaPicture seen = DecodeWithOpj(dir.File("red.jp2"));
  ASSERT_EQ(seen.width, 2);
  // 21 * 255 / 100 truncates to 53, as in GreyOf.
  EXPECT_EQ(seen.At(0, 0, 0), 53);
  EXPECT_EQ(seen.At(1, 0, 0), 255);
}

TEST(Jp2Writer, FewerBitsPerSampleAreStoredAndReadBackAcrossTheFullRange) {
  TempDir dir;
  TImBitmap bitmap(16, 4, im24RGB);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 16; ++x)
      reinterpret_cast<TRGB*>(bitmap.ScanLine(y))[x] = {
          std::uint8_t(x * 17), std::uint8_t(255 - x * 17), std::uint8_t(x * 16)};
  TImageIO io(&bitmap);
  io.Params.J2000_Rate = 1.0;
  io.Params.BitsPerSample = 4;
  io.SaveToFile(dir.File("four.jp2"));
  ASSERT_FALSE(io.Aborting);
  // Each sample is stored as v * 15 / 255 truncated and read back as s * 17.
  RgbaPicture expected = ToRgba(bitmap);
  for (std::size_t i = 0; i < expected.rgba.size(); ++i)
    if (i % 4 != 3) expected.rgba[i] = std::uint8_t(expected.rgba[i] * 15 / 255 * 17);
  TImBitmap back;
  TImageIO reader(&back);
  reader.LoadFromFile(dir.File("four.jp2"));
  ASSERT_FALSE(reader.Aborting);
  // The reader reports the stored depth rather than the 8 bits it expands the samples to.
  EXPECT_EQ(reader.Params.BitsPerSample, 4);
  EXPECT_EQ(Difference(ToRgba(back), expected, 0), "");
  ExpectToolsSee(dir.File("four.jp2"), expected, false, {"magick"});
}

// A picture with detail everywhere, so that the encoder has something to throw away.
void FillPhotoLike(TImBitmap& bitmap) {
  std::uint32_t seed = 12345;
  for (int y = 0; y < bitmap.Height(); ++y) {
    auto* row = reinterpret_cast<TRGB*>(bitmap.ScanLine(y));
    for (int x = 0; x < bitmap.Width(); ++x) {
      seed = seed * 1664525u + 1013904223u;
      // The top five bits of the state, 0 to 31, perturb every channel.
      const int noise = int(seed >> 27);
      row[x] = {std::uint8_t((x * 3 + noise) & 255), std::uint8_t((y * 2 + x + noise) & 255),
                std::uint8_t(((x ^ y) + noise * 2) & 255)};
    }
  }
}

TEST(Jp2Writer, FileSizeFollowsTheRate) {
  TempDir dir;
  TImBitmap bitmap(256, 192, im24RGB);
  FillPhotoLike(bitmap);
  // 147456 bytes of uncompressed picture, against which each file size is measured.
  const double raw = 256.0 * 192 * 3;
  std::map<int, double> share;
  for (const int quality : {0, 10, 50}) {
    SCOPED_TRACE(quality);
    TImageIO io(&bitmap);
    // Qualities 0, 10 and 50 become rates 0, 0.1 and 0.5.
    io.Params.J2000_Rate = quality / 100.0;
    const std::string path = dir.File("q" + std::to_string(quality) + ".jp2");
    io.SaveToFile(path);
    ASSERT_FALSE(io.Aborting);
    share[quality] = double(ReadFile(path).size()) / raw;
    TImBitmap back;
    TImageIO reader(&back);
    reader.LoadFromFile(path);
    EXPECT_FALSE(reader.Aborting);
    EXPECT_EQ(back.Width(), 256);
  }
  // Each share may exceed its rate only slightly, for headers, and must not fall far below it:
  // rate 0.1 must give more than 0.07 and at most 0.105.
  EXPECT_GT(share[10], 0.07);
  EXPECT_LE(share[10], 0.105);
  EXPECT_GT(share[50], 0.4);
  EXPECT_LE(share[50], 0.505);
  // Quality 0 writes the smallest stream the library makes, not an empty one.
  EXPECT_LT(share[0], 0.01);
}

TEST(Jp2Writer, WritesAtTheStreamsPosition) {
  TImBitmap bitmap(20, 10, im24RGB);
  FillCoordinatePattern(bitmap);
  TImageIO io(&bitmap);
  io.Params.J2000_Rate = 1.0;
  TMemoryStream stream;
  // Five bytes are already in the stream, so the file must start at offset 5 without overwriting
  // them.
  stream.Write("junk!", 5);
  io.SaveToStream(stream, ioJP2);
  ASSERT_FALSE(io.Aborting);
  const std::vector<std::uint8_t> bytes = stream.TakeBytes();
  ASSERT_GT(bytes.size(), 17u);
  EXPECT_EQ(std::string(bytes.begin() + 5, bytes.begin() + 17), kJp2Signature);
  TMemoryStream in(bytes.data(), bytes.size());
  // Reading from position 5 must give the picture back exactly.
  in.Seek(5);
  TImBitmap back;
  TImageIO reader(&back);
  reader.LoadFromStream(in, ioJP2);
  ASSERT_FALSE(reader.Aborting);
  EXPECT_EQ(Difference(ToRgba(back), ToRgba(bitmap), 0), "");
}

// Writes numbers with a comma, as a German locale would.
struct CommaPunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

TEST(Jp2Options, OptionStringWritesTheRateWithAPointWhateverTheLocale) {
  // The global locale now prints a comma. EXPECT failures do not return early, so the restore at
  // the end is always reached.
  const std::locale previous = std::locale::global(std::locale(std::locale(), new CommaPunct));
  struct Case {
    double rate;
    TIOJ2000ScalableBy by;
    const char* text;
  };
  const Case cases[] = {
      {0.07, ioJ2000_Rate, "rate=0.07 prg=lrcp"},
      {0.75, ioJ2000_Resolution, "rate=0.75 prg=rlcp"},
      {1.0, ioJ2000_Rate, "rate=1 prg=lrcp"},
      {1.0 / 3.0, ioJ2000_Rate, "rate=0.333333333333333 prg=lrcp"},
      {0.0, ioJ2000_Rate, "rate=0 prg=lrcp"},
  };
  for (const Case& c : cases) {
    TFileParams params;
    params.J2000_Rate = c.rate;
    params.J2000_ScalableBy = c.by;
    EXPECT_EQ(J2000OptionString(params), c.text);
  }
  std::locale::global(previous);
}

TEST(Jp2Options, RateAndOrderBecomeTheLibrarysParameters) {
  struct Case {
    const char* options;
    int irreversible;
    float ratio;
    OPJ_PROG_ORDER order;
  };
  // Rates of 1 and above are lossless: reversible transform and a ratio of 0. Below 1 the ratio is
  // 1 / rate, so 0.1 gives 10. The ratio is capped at 1000, which zero, negative rates and 0.0001
  // (10000 before the cap) all reach.
  const Case cases[] = {
      {"rate=1 prg=lrcp", 0, 0.0f, OPJ_LRCP},     // lossless
      {"rate=2.5 prg=rlcp", 0, 0.0f, OPJ_RLCP},   // above 1: still lossless
      {"rate=0.1 prg=lrcp", 1, 10.0f, OPJ_LRCP},  // a tenth of the raw size
      {"rate=0.07 prg=rlcp", 1, 1.0f / 0.07f, OPJ_RLCP},
      {"rate=0 prg=lrcp", 1, 1000.0f, OPJ_LRCP},  // the smallest stream
      {"rate=-3 prg=lrcp", 1, 1000.0f, OPJ_LRCP},
      {"rate=0.0001 prg=lrcp", 1, 1000.0f, OPJ_LRCP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    opj_cparameters_t p;
    opj_set_default_encoder_parameters(&p);
    // Every accepted string gives one quality layer, with distortion allocated by rate.
    ASSERT_TRUE(ApplyJ2000Options(c.options, p));
    EXPECT_EQ(p.irreversible, c.irreversible);
    EXPECT_EQ(p.tcp_numlayers, 1);
    EXPECT_EQ(p.cp_disto_alloc, 1);
    EXPECT_FLOAT_EQ(p.tcp_rates[0], c.ratio);
    EXPECT_EQ(p.prog_order, c.order);
  }
  // A comma as decimal point, an empty rate, an unknown order and an unknown key are each refused.
  for (const char* bad : {"rate=0,07 prg=lrcp", "rate= prg=lrcp", "prg=xyz", "quality=5"}) {
    opj_cparameters_t p;
    opj_set_default_encoder_parameters(&p);
    EXPECT_FALSE(ApplyJ2000Options(bad, p)) << bad;
  }
}

}  // namespace
}  // namespace scalvo::test
