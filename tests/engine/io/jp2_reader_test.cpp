// The JPEG 2000 reader on files written by other encoders (YCbCr with subsampled chroma,
// palettes), and on damaged and hostile code streams, which must end with Aborting set,
// without a crash and without touching the picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "codeccheck.h"
#include "engine/io/formattable.h"
#include "engine/io/imageio.h"
#include "jp2testhelpers.h"
#include "support/testsupport.h"

namespace scalvo::test {
namespace {

using Bytes = std::string;

void AppendBE(Bytes& b, std::uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) b.push_back(char(v >> (8 * i)));
}

Bytes Box(const char* type, const Bytes& content) {
  Bytes box;
  AppendBE(box, 8 + content.size(), 4);
  return box + type + content;
}

// A lossless code stream of a width x height picture whose grey levels are given.
Bytes GreyCodestream(int width, int height, const std::function<int(int, int)>& level) {
  TImBitmap bitmap(width, height, im24RGB);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const auto v = std::uint8_t(level(x, y));
      reinterpret_cast<TRGB*>(bitmap.ScanLine(y))[x] = {v, v, v};
    }
  TImageIO io(&bitmap);
  io.Params.J2000_Rate = 1.0;
  io.Params.J2000_ColorSpace = ioJ2000_GRAYLEV;
  TMemoryStream out;
  io.SaveToStream(out, ioJ2K);
  return Bytes(out.Bytes().begin(), out.Bytes().end());
}

// Reads bytes (written to a file of that name) into a picture that already holds one.
struct ReadResult {
  bool aborting = false;
  int width = 0;
};
ReadResult ReadBytes(const TempDir& dir, const std::string& name, const Bytes& bytes,
                     RgbaPicture* picture = nullptr) {
  WriteFile(dir.File(name), bytes);
  TImBitmap bitmap(5, 5, im24RGB);
  TImageIO io(&bitmap);
  io.LoadFromFile(dir.File(name));
  if (picture) *picture = ToRgba(bitmap);
  return {io.Aborting, bitmap.Width()};
}

TEST(Jp2Reader, YCbCrWithSubsampledChromaMatchesTheLibrarysDecoder) {
  TempDir dir;
  // 4:2:0 YCbCr from the library's own encoder: as a JP2 file (marked sYCC) and as a bare
  // code stream (told by its subsampled chroma).
  const std::string raw = dir.File("ycc.raw");
  Bytes samples;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) samples.push_back(char((x * 7 + y * 5) & 255));
  for (int c = 0; c < 2; ++c)
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 15; ++x) samples.push_back(char(c ? 200 - y * 9 : 60 + x * 9));
  WriteFile(raw, samples);
  for (const char* extension : {".jp2", ".j2k"}) {
    SCOPED_TRACE(extension);
    const std::string path = dir.File(std::string("ycc") + extension);
    ASSERT_EQ(RunCommand("opj_compress -n 2 -F 30,20,3,8,u@1x1:2x2:2x2 -i " + ShellQuote(raw) +
                         " -o " + ShellQuote(path) + " >/dev/null 2>&1"),
              0);
    TImBitmap bitmap;
    TImageIO io(&bitmap);
    io.LoadFromFile(path);
    ASSERT_FALSE(io.Aborting);
    EXPECT_EQ(io.Params.SamplesPerPixel, 3);
    // The library's decoder converts with coefficients rounded a little differently.
    EXPECT_EQ(Difference(ToRgba(bitmap), DecodeWithOpj(path), 1), "");
  }
}

TEST(Jp2Reader, PaletteBoxesGiveThePalettesColours) {
  TempDir dir;
  const int width = 9, height = 7;
  const Bytes codestream = GreyCodestream(width, height, [](int x, int y) { return (x + y) % 4; });
  const std::uint8_t palette[4][3] = {{255, 0, 0}, {0, 128, 0}, {10, 20, 250}, {255, 255, 255}};
  Bytes ihdr, colr, pclr, cmap, ftyp;
  AppendBE(ihdr, height, 4);
  AppendBE(ihdr, width, 4);
  AppendBE(ihdr, 1, 2);
  ihdr += Bytes("\x07\x07\x00\x00", 4);
  colr = Bytes("\x01\x00\x00", 3);
  AppendBE(colr, 16, 4);  // sRGB
  AppendBE(pclr, 4, 2);
  pclr += Bytes("\x03\x07\x07\x07", 4);
  for (const auto& entry : palette) pclr += Bytes(reinterpret_cast<const char*>(entry), 3);
  for (int c = 0; c < 3; ++c) {
    AppendBE(cmap, 0, 2);
    cmap.push_back(1);
    cmap.push_back(char(c));
  }
  ftyp = Bytes("jp2 \0\0\0\0jp2 ", 12);
  const Bytes file =
      Bytes("\0\0\0\x0CjP  \x0D\x0A\x87\x0A", 12) + Box("ftyp", ftyp) +
      Box("jp2h", Box("ihdr", ihdr) + Box("colr", colr) + Box("pclr", pclr) + Box("cmap", cmap)) +
      Box("jp2c", codestream);
  RgbaPicture seen;
  ASSERT_FALSE(ReadBytes(dir, "palette.jp2", file, &seen).aborting);
  RgbaPicture expected{width, height, false, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const auto* entry = palette[(x + y) % 4];
      expected.rgba.insert(expected.rgba.end(), {entry[0], entry[1], entry[2], 255});
    }
  EXPECT_EQ(Difference(seen, expected, 0), "");
  EXPECT_EQ(Difference(DecodeWithOpj(dir.File("palette.jp2")), expected, 0), "");
}

// A lossy colour picture of 64 x 48 as a bare code stream and as a JP2 file.
Bytes Written(int fileType) {
  TImBitmap bitmap(64, 48, im24RGB);
  FillCoordinatePattern(bitmap);
  TImageIO io(&bitmap);
  io.Params.J2000_Rate = 0.3;
  TMemoryStream out;
  io.SaveToStream(out, fileType);
  return Bytes(out.Bytes().begin(), out.Bytes().end());
}

TEST(Jp2Reader, TruncatedAndCorruptedStreamsSetAbortingAndLeaveThePicture) {
  TempDir dir;
  for (const int fileType : {ioJ2K, ioJP2}) {
    const Bytes whole = Written(fileType);
    const std::string name = fileType == ioJ2K ? "bad.j2k" : "bad.jp2";
    const std::size_t start = fileType == ioJ2K ? 0 : whole.find("\xFF\x4F\xFF\x51");
    ASSERT_NE(start, Bytes::npos);
    ASSERT_FALSE(ReadBytes(dir, name, whole).aborting);
    for (const std::size_t length : {std::size_t(2), start + 3, start + 20, start + 60,
                                     whole.size() / 2, whole.size() - 40, whole.size() - 3}) {
      SCOPED_TRACE(name + " cut at " + std::to_string(length));
      const ReadResult r = ReadBytes(dir, name, whole.substr(0, length));
      EXPECT_TRUE(r.aborting);
      EXPECT_EQ(r.width, 5);
    }
    // Marker segments of the main header made nonsense: no components, an unknown
    // progression order, a tile that claims more bytes than there are.
    struct Damage {
      const char* what;
      Bytes marker;
      std::size_t offset;  // from the marker
      Bytes bytes;
    };
    const Damage damages[] = {
        {"no components", "\xFF\x51", 38, Bytes("\0\0", 2)},
        {"progression order", "\xFF\x52", 5, "\x09"},
        {"tile length", "\xFF\x90", 6, "\x7F\xFF\xFF\xFF"},
        {"size marker length", "\xFF\x51", 2, "\xFF\xFF"},
    };
    for (const Damage& d : damages) {
      SCOPED_TRACE(name + " " + d.what);
      Bytes bad = whole;
      const std::size_t at = bad.find(d.marker, start);
      ASSERT_NE(at, Bytes::npos);
      bad.replace(at + d.offset, d.bytes.size(), d.bytes);
      const ReadResult r = ReadBytes(dir, name, bad);
      EXPECT_TRUE(r.aborting);
      EXPECT_EQ(r.width, 5);
    }
    // Noise in the coded data cannot always be told from a picture; it must not crash.
    for (std::size_t at = start + 200; at + 8 < whole.size(); at += 97) {
      Bytes bad = whole;
      bad.replace(at, 8, "\xFF\x93\x00\xFF\xFF\x91\x12\x34");
      ReadBytes(dir, name, bad);
    }
  }
}

TEST(Jp2Reader, LibraryMessagesReachTheTerminalOnlyWhenAskedFor) {
  TempDir dir;
  const Bytes cut = Written(ioJ2K).substr(0, 300);
  unsetenv("SCALVO_CODEC_DEBUG");
  testing::internal::CaptureStderr();
  EXPECT_TRUE(ReadBytes(dir, "cut.j2k", cut).aborting);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  setenv("SCALVO_CODEC_DEBUG", "1", 1);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(ReadBytes(dir, "cut.j2k", cut).aborting);
  const std::string said = testing::internal::GetCapturedStderr();
  unsetenv("SCALVO_CODEC_DEBUG");
  EXPECT_NE(said.find("JPEG 2000: error: "), std::string::npos) << said;
}

// A bare code stream that declares another picture size and tile size.
Bytes Declaring(Bytes bytes, std::uint32_t width, std::uint32_t height, std::uint32_t tile) {
  Bytes field;
  for (const std::uint32_t v : {width, height, 0u, 0u, tile, tile}) AppendBE(field, v, 4);
  bytes.replace(8, field.size(), field);
  return bytes;
}

TEST(Jp2Reader, HugeDeclaredSizesAreRefusedBeforeDecoding) {
  TempDir dir;
  // Five components of 64 x 48 from the library's own encoder.
  WriteFile(dir.File("five.raw"), Bytes(64 * 48 * 5, '\x40'));
  ASSERT_EQ(RunCommand("opj_compress -F 64,48,5,8,u -i " + ShellQuote(dir.File("five.raw")) +
                       " -o " + ShellQuote(dir.File("five.j2k")) + " >/dev/null 2>&1"),
            0);
  const Bytes five = ReadFile(dir.File("five.j2k"));
  const Bytes colour = Written(ioJ2K);
  // Over the limit of 2^28 pixels; under it, but in more tiles than the stream has room
  // for; under it, but in so many components that the library would need the memory of
  // five pictures.
  for (const Bytes& bytes :
       {Declaring(colour, 60000, 60000, 60000), Declaring(colour, 16000, 16000, 128),
        Declaring(five, 16000, 16000, 16000)}) {
    const ReadResult r = ReadBytes(dir, "huge.j2k", bytes);
    EXPECT_TRUE(r.aborting);
    EXPECT_EQ(r.width, 5);
  }
  // The header alone is still read.
  TImBitmap bitmap;
  TImageIO io(&bitmap);
  io.ParamsFromFile(dir.File("huge.j2k"));
  EXPECT_EQ(io.Params.FileType, ioJ2K);
  EXPECT_EQ(io.Params.Width, 16000);
}

}  // namespace
}  // namespace scalvo::test
