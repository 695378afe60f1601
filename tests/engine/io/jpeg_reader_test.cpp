// The JPEG reader against the corpus and its reference pixels, and on damaged input.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "engine/image/imbitmap.h"
#include "engine/io/imageio.h"
#include "io/jpegtesthelpers.h"
#include "support/testsupport.h"

namespace scalvo::test {
namespace {

// One row of the manifest. reference is a corpus path that may be empty, and readable is true only
// when the expected_readable cell is exactly "yes".
struct TCorpusJpeg {
  std::string file;
  std::string reference;
  bool readable = false;
};

// The JPEG rows of the corpus manifest (folders jpeg/ and exif/).
std::vector<TCorpusJpeg> CorpusJpegs() {
  // The first line names the columns, and cells are found by name, so the manifest's column order
  // can change.
  std::ifstream manifest(CorpusFile("manifest.tsv"));
  std::string line;
  std::getline(manifest, line);
  std::vector<std::string> names;
  // line is reused as the cell buffer. The stringstream was built from a copy of it, so
  // overwriting it does not disturb the parsing.
  for (std::stringstream header(line); std::getline(header, line, '\t');) names.push_back(line);
  // Gives the position of the name in the header row.
  const auto column = [&](const std::string& name) {
    return std::find(names.begin(), names.end(), name) - names.begin();
  };
  const auto fileColumn = column("file"), referenceColumn = column("reference"),
             readableColumn = column("expected_readable");
  std::vector<TCorpusJpeg> rows;
  while (std::getline(manifest, line)) {
    std::vector<std::string> cells;
    for (std::stringstream row(line); std::getline(row, line, '\t');) cells.push_back(line);
    // getline drops trailing empty cells, so short rows are padded with empty strings, and long
    // rows are cut to the header's width.
    cells.resize(names.size());
    const std::string& file = cells[fileColumn];
    const std::string extension = FileExtension(file);
    // Keeps only .jpg and .jpeg files under jpeg/ or exif/. For example, exif/a.tiff and png/b.jpg
    // are both skipped.
    if (!(file.starts_with("jpeg/") || file.starts_with("exif/")) ||
        (extension != ".jpg" && extension != ".jpeg"))
      continue;
    rows.push_back({file, cells[referenceColumn], cells[readableColumn] == "yes"});
  }
  return rows;
}

// The references were decoded by the same library release with the same IDCT (ISLOW)
// and upsampling, so grey, RGB and YCbCr files match exactly. CMYK and YCCK files go
// through R = C' x K' / 255, which truncates where the reference's formula rounds: one
// level at most.
constexpr int kReferenceTolerance = 1;

TEST(JpegReaderCorpus, DecodesEveryReadableFileLikeTheReference) {
  std::vector<TCorpusJpeg> files;
  std::vector<std::string> references;
  // Only readable rows that have a reference image are compared.
  for (const TCorpusJpeg& row : CorpusJpegs())
    if (row.readable && !row.reference.empty()) {
      files.push_back(row);
      references.push_back(CorpusFile(row.reference));
    }
  // Guards against a manifest that failed to open or filter, which would otherwise let the loop
  // pass with nothing checked.
  ASSERT_GT(files.size(), 80u);
  // One Pillow run for every reference. PillowPixels returns one picture per path in order, so
  // expected[i] belongs to files[i].
  const std::vector<TRawPicture> expected = PillowPixels(references);
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].file);
    TImBitmap bitmap;
    TImageIO io(&bitmap);
    io.LoadFromFile(CorpusFile(files[i].file));
    EXPECT_FALSE(io.Aborting);
    // The same file-type code is passed to LoadFromStream in the stream test below.
    EXPECT_EQ(io.Params.FileType, 3);
    // RgbOf turns the buffer into RGB rows. A size mismatch makes Compare report 255, which also
    // fails the tolerance.
    const TDifference difference = Compare(RgbOf(bitmap), expected[i]);
    EXPECT_LE(difference.max, kReferenceTolerance);
  }
}

TEST(JpegReaderCorpus, UnreadableFilesFailWithoutCrashing) {
  int unreadable = 0;
  for (const TCorpusJpeg& row : CorpusJpegs()) {
    // Readable files are covered by the test above; this one checks only the rest.
    if (row.readable) continue;
    SCOPED_TRACE(row.file);
    ++unreadable;
    TImBitmap bitmap;
    TImageIO io(&bitmap);
    io.LoadFromFile(CorpusFile(row.file));
    // Not crashing on the load is half the check; Aborting is the only failure flag inspected.
    EXPECT_TRUE(io.Aborting);
  }
  // Keeps the test from passing on a manifest with no unreadable rows.
  EXPECT_GE(unreadable, 7);
}

// Decodes JPEG bytes from a file; the buffer starts as a 5 x 5 picture.
struct TDecoded {
  bool aborting = false;
  // Starts at 5 × 5, so a width still at 5 after a failed load shows the reader never reallocated
  // the buffer.
  TImBitmap bitmap{5, 5, im24RGB};
  TFileParams params;
};
std::unique_ptr<TDecoded> Decode(const std::string& bytes) {
  // The reader is driven through LoadFromFile, so the bytes go to a temporary file first.
  TempDir dir;
  const std::string file = dir.File("picture.jpg");
  WriteFile(file, bytes);
  auto decoded = std::make_unique<TDecoded>();
  TImageIO io(&decoded->bitmap);
  io.LoadFromFile(file);
  decoded->aborting = io.Aborting;
  // The record is copied out, so the header fields stay available after io and the temporary
  // folder are gone.
  decoded->params = io.Params;
  return decoded;
}

// The base file for the damaged-input tests. The tests below expect it to decode 128 pixels wide.
std::string Hopper() {
  return ReadFile(CorpusFile("jpeg/pillow/hopper.jpg"));
}

TEST(JpegReaderDamaged, ContentThatIsNoJpegLeavesTheBufferAlone) {
  const std::string png = "\x89PNG\r\n\x1a\n" + std::string(100, '\0');
  // The cases are empty input, a PNG signature followed by zeros, text, 200 junk bytes in front of
  // a valid file, and the first 100 bytes of that file. The next test succeeds with 20 junk bytes,
  // so together they expect the reader to skip a short run of junk but not a long one.
  const std::string cases[] = {"", png, "plain text, no picture", std::string(200, 'x') + Hopper(),
                               Hopper().substr(0, 100)};
  for (const std::string& bytes : cases) {
    const auto decoded = Decode(bytes);
    EXPECT_TRUE(decoded->aborting);
    EXPECT_EQ(decoded->bitmap.Width(), 5) << "the reader allocated before it knew the file";
  }
}

TEST(JpegReaderDamaged, JunkBeforeTheStartIsSkipped) {
  const auto decoded = Decode(std::string(20, 'x') + Hopper());
  EXPECT_FALSE(decoded->aborting);
  EXPECT_EQ(decoded->bitmap.Width(), 128);
}

TEST(JpegReaderDamaged, CutFileFailsAndKeepsTheRowsDecodedSoFar) {
  const std::string whole = Hopper();
  // The whole file is decoded first, to get the rows that the cut version should reproduce.
  const TRawPicture full = RgbOf(Decode(whole)->bitmap);
  const auto cut = Decode(whole.substr(0, whole.size() / 2));
  EXPECT_TRUE(cut->aborting);
  // A width of 128 means the buffer was allocated from the header before the data ran out.
  ASSERT_EQ(cut->bitmap.Width(), 128);
  const TRawPicture partial = RgbOf(cut->bitmap);
  // 16 × 128 × 3 = 6144 bytes, which covers the top 16 rows in RGB.
  const std::size_t topRows = 16 * 128 * 3;  // the first row of MCUs lies well inside the cut
  EXPECT_EQ(partial.pixels.substr(0, topRows), full.pixels.substr(0, topRows));
}

// The bytes with the frame header's size replaced.
std::string WithSize(std::string bytes, char frameCode, int size) {
  // Finds the first FF followed by the frame code, which is the start-of-frame marker.
  const std::size_t frame = bytes.find(std::string{'\xFF', frameCode});
  EXPECT_NE(frame, std::string::npos);
  // After FF and the code come a two-byte length and a precision byte, so height sits at +5 and
  // width at +7. Both are set to size.
  for (const std::size_t at : {frame + 5, frame + 7}) {
    // Each value is written big-endian: 60000 is 0xEA60, stored as EA then 60.
    bytes[at] = char(size >> 8);
    bytes[at + 1] = char(size);
  }
  return bytes;
}

TEST(JpegReaderDamaged, HugeSizesInSmallFilesFailQuickly) {
  // Sequential: the data runs out in the first rows. Progressive: the coefficients would
  // need far more memory than the library is given.
  EXPECT_TRUE(Decode(WithSize(Hopper(), '\xC0', 60000))->aborting);
  const std::string progressive = ReadFile(CorpusFile("jpeg/jpegdec/mozilla/jpg-progressive.jpg"));
  EXPECT_TRUE(Decode(WithSize(progressive, '\xC2', 65000))->aborting);
}

TEST(JpegReaderDamaged, CorruptedBytesNeverCrash) {
  const std::string sources[] = {Hopper(),
                                 ReadFile(CorpusFile("jpeg/jpegdec/mozilla/jpg-progressive.jpg")),
                                 ReadFile(CorpusFile("jpeg/pillow/pil_sample_cmyk.jpg"))};
  // A fixed seed, so the same 180 corruptions (3 sources × 60 rounds) run every time.
  std::mt19937 random(4);
  for (const std::string& source : sources)
    for (int round = 0; round < 60; ++round) {
      std::string bytes = source;
      // Between 1 and 8 bytes are overwritten in each round.
      const int flips = 1 + int(random() % 8);
      // Positions start at 2, so the start-of-image marker survives and the reader gets past the
      // first check.
      for (int i = 0; i < flips; ++i) bytes[2 + random() % (bytes.size() - 2)] = char(random());
      const auto decoded = Decode(bytes);
      // A file that did decode must have a buffer as wide as the width it reported.
      if (!decoded->aborting) {
        EXPECT_EQ(decoded->bitmap.Width(), decoded->params.Width);
      }
    }
}

TEST(JpegReader, ColourSpacesAndNativeFormats) {
  struct Case {
    const char* file;
    TIOJPEGColorspace space;
    int samples;
    TImPixelFormat native;
    bool progressive;
  } const cases[] = {
      {"jpeg/pillow/hopper_gray.jpg", ioJPEG_GRAYLEV, 1, im8g, false},
      {"jpeg/jpegdec/rgb.jpg", ioJPEG_RGB, 3, im24RGB, false},
      {"jpeg/jpegdec/mozilla/jpg-progressive.jpg", ioJPEG_YCbCr, 3, im24RGB, true},
      {"jpeg/jpegdec/mozilla/jpg-cmyk-1.jpg", ioJPEG_CMYK, 4, imCMYK, false},
      {"jpeg/jpegdec/ycck.jpg", ioJPEG_YCbCrK, 4, imCMYK, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Without the native flag every colour space arrives as 24-bit RGB. With it, the buffer takes
    // the format listed in the case.
    for (const bool native : {false, true}) {
      TImBitmap bitmap;
      TImageIO io(&bitmap);
      // The flag is set before the load, because the load reads it to choose the buffer format.
      io.Params.IsNativePixelFormat = native;
      io.LoadFromFile(CorpusFile(c.file));
      ASSERT_FALSE(io.Aborting);
      EXPECT_EQ(io.Params.JPEG_ColorSpace, c.space);
      EXPECT_EQ(io.Params.SamplesPerPixel, c.samples);
      EXPECT_EQ(io.Params.JPEG_Progressive, c.progressive);
      EXPECT_EQ(bitmap.PixelFormat(), native ? c.native : im24RGB);
    }
  }
}

TEST(JpegReader, NativeCmykKeepsTheStoredInks) {
  const std::string file = CorpusFile("jpeg/jpegdec/mozilla/jpg-cmyk-2.jpg");
  TImBitmap bitmap;
  TImageIO io(&bitmap);
  io.Params.IsNativePixelFormat = true;
  io.LoadFromFile(file);
  // Pillow gives the inks themselves; the buffer keeps them as stored (255 - ink).
  const TRawPicture inks = PillowPixels(file, "CMYK");
  ASSERT_EQ(inks.width, bitmap.Width());
  int worst = 0;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int i = 0; i < bitmap.Width() * 4; ++i) {
      const int ink = std::uint8_t(inks.pixels[std::size_t(y) * bitmap.Width() * 4 + i]);
      // The stored value is 255 − ink, so ink 40 should sit in the buffer as 215, a difference of
      // zero.
      worst = std::max(worst, std::abs(255 - ink - bitmap.ScanLine(y)[i]));
    }
  EXPECT_EQ(worst, 0);
}

TEST(JpegReader, LoadTimeScaling) {
  // With AUTOCALC, the expected sizes match the largest reduction of the 128-pixel picture that
  // still reaches the wanted size. For 40, half gives 64 ≥ 40 while a quarter gives 32 < 40, so 2.
  // For 100, only full size reaches it. For 0, there is no target.
  struct Case {
    TIOJPEGScale scale;
    int wanted;  // Width and Height on entry
    int size;
    int used;
  } const cases[] = {
      {ioJPEG_FULLSIZE, 0, 128, 1}, {ioJPEG_HALF, 0, 64, 2},        {ioJPEG_QUARTER, 0, 32, 4},
      {ioJPEG_EIGHTH, 0, 16, 8},    {ioJPEG_AUTOCALC, 40, 64, 2},   {ioJPEG_AUTOCALC, 16, 16, 8},
      {ioJPEG_AUTOCALC, 0, 128, 1}, {ioJPEG_AUTOCALC, 100, 128, 1},
  };
  for (const Case& c : cases) {
    TImBitmap bitmap;
    TImageIO io(&bitmap);
    io.Params.JPEG_Scale = c.scale;
    // Width and Height are inputs here, and after the load Width holds the decoded size.
    io.Params.Width = io.Params.Height = c.wanted;
    io.LoadFromFile(CorpusFile("jpeg/pillow/hopper.jpg"));
    EXPECT_EQ(bitmap.Width(), c.size) << int(c.scale) << " " << c.wanted;
    EXPECT_EQ(io.Params.Width, c.size);
    // OriginalWidth keeps the stored width whatever scale was applied.
    EXPECT_EQ(io.Params.OriginalWidth, 128);
    EXPECT_EQ(io.Params.JPEG_Scale_Used, c.used);
  }
}

// JPEG bytes with the JFIF density replaced.
std::string WithDensity(int unit, int x, int y) {
  // Offsets follow the JFIF header: SOI at 0, APP0 marker at 2, its length at 4, "JFIF\0" at 6,
  // version at 11, unit at 13, X density at 14 and Y density at 16.
  std::string bytes = Hopper();
  // Confirms the APP0 segment sits right after SOI, so the offsets above hold.
  EXPECT_EQ(bytes.substr(6, 5), std::string("JFIF\0", 5));
  bytes[13] = char(unit);
  // Densities are big-endian: 600 becomes 0x02 0x58.
  bytes[14] = char(x >> 8), bytes[15] = char(x);
  bytes[16] = char(y >> 8), bytes[17] = char(y);
  return bytes;
}

TEST(JpegReader, ResolutionFromTheJfifDensity) {
  struct Case {
    // Unit 1 is dots per inch. Unit 2 is dots per centimetre: 118 × 2.54 = 299.72, expected as
    // 299. With unit 0, 72 is still taken. A density of 0 or 1 is expected to give 300.
    int unit, x, y;
    int dpiX, dpiY;
  } const cases[] = {
      {1, 72, 96, 72, 96}, {2, 118, 118, 299, 299}, {0, 72, 72, 72, 72},       {0, 1, 1, 300, 300},
      {1, 0, 0, 300, 300}, {1, 1, 1, 300, 300},     {1, 600, 1200, 600, 1200},
  };
  for (const Case& c : cases) {
    const auto decoded = Decode(WithDensity(c.unit, c.x, c.y));
    EXPECT_EQ(decoded->params.DpiX, c.dpiX) << c.unit << " " << c.x;
    EXPECT_EQ(decoded->params.DpiY, c.dpiY) << c.unit << " " << c.y;
  }
}

TEST(JpegReader, PhotoshopResolutionWhereTheJfifHeaderGivesNone) {
  TImBitmap bitmap;
  TImageIO io(&bitmap);
  // The JFIF header of this file gives no usable density, so the 200 must come from the Photoshop
  // segment.
  io.LoadFromFile(CorpusFile("jpeg/pillow/photoshop-200dpi.jpg"));
  EXPECT_EQ(io.Params.DpiX, 200);
  EXPECT_EQ(io.Params.DpiY, 200);
}

TEST(JpegReader, HeaderOnlyFillsTheRecordAndLeavesThePicture) {
  TImBitmap bitmap(5, 5, im24RGB);
  TImageIO io(&bitmap);
  // Only the header is read, so the record is filled while the 5 × 5 buffer stays untouched.
  io.ParamsFromFile(CorpusFile("exif/pillow/iptc.jpg"));
  EXPECT_EQ(io.Params.FileType, 3);
  EXPECT_EQ(io.Params.Width, 640);
  EXPECT_EQ(io.Params.Height, 480);
  EXPECT_EQ(io.Params.JPEG_ColorSpace, ioJPEG_YCbCr);
  EXPECT_GT(io.Params.IPTC_Info.GetCount(), 0);
  EXPECT_EQ(bitmap.Width(), 5);

  // The same io is reused, so each call must refill the record rather than keep the previous
  // file's values.
  io.ParamsFromFile(CorpusFile("jpeg/pillow/truncated_jpeg.jpg"));
  EXPECT_EQ(io.Params.FileType, 3) << "the header of a cut file is whole";
  io.ParamsFromFile(CorpusFile("jpeg/jpegdec/crashtest/missing-sof.jpg"));
  // A file with no frame header leaves the file type at 0.
  EXPECT_EQ(io.Params.FileType, 0);
}

TEST(JpegReader, WarningsAreCounted) {
  TImBitmap bitmap;
  TImageIO io(&bitmap);
  io.LoadFromFile(CorpusFile("jpeg/pillow/junk_jpeg_header.jpg"));
  EXPECT_FALSE(io.Aborting);
  // The damaged header gives exactly one warning, and the file still loads.
  EXPECT_EQ(io.Params.JPEG_WarningTot, 1);
  EXPECT_NE(io.Params.JPEG_WarningCode, 0);
  // The count is reset on every load, so a clean file after a damaged one reports 0.
  io.LoadFromFile(CorpusFile("jpeg/pillow/hopper.jpg"));
  EXPECT_EQ(io.Params.JPEG_WarningTot, 0);
}

TEST(JpegReader, StreamIsLeftAfterThePicture) {
  const std::string jpeg = Hopper();
  // A 12-byte frame of "JFIF" and eight zero bytes. Bytes 8 to 11 receive the JPEG's length
  // little-endian, so a length of 0x1234 is stored as 34 12 00 00.
  std::string framed = std::string("JFIF\0\0\0\0\0\0\0\0", 12) + jpeg + "tail";
  const std::uint32_t count = std::uint32_t(jpeg.size());
  for (int i = 0; i < 4; ++i) framed[8 + i] = char(count >> (8 * i));
  const std::string plain = jpeg + "tail";
  // The JPEG is read both with and without the length frame, and each time the 4-byte "tail"
  // follows it.
  for (const std::string& bytes : {framed, plain}) {
    TMemoryStream stream(bytes.data(), bytes.size());
    TImBitmap bitmap;
    TImageIO io(&bitmap);
    io.LoadFromStream(stream, 3);
    EXPECT_FALSE(io.Aborting);
    EXPECT_EQ(bitmap.Width(), 128);
    // The stream must stop right after the picture, leaving exactly the 4 tail bytes unread.
    EXPECT_EQ(stream.Position(), std::int64_t(bytes.size() - 4));
  }
}

}  // namespace
}  // namespace scalvo::test
