/*
 * Pins down the behaviour of TImBitmap. It covers row layout per pixel format, and where pixels
 * live and how they move: one memory block, memory fragments, a temporary file or a platform
 * bitmap. It also covers the alpha channel created on first use, copies, fills, clipped rectangle
 * copies and resizing. Most checks write position codes into every data byte with WriteCodes and
 * read them back with CodeMismatch, so a misplaced or lost row shows. The fixture keeps images in
 * memory and temporary files in a private folder, and TearDown restores each process-wide setting
 * these tests change.
 */
#include "engine/image/imbitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/image/colorspace.h"
#include "engine/image/immemory.h"
#include "engine/image/platformbitmap.h"
#include "support/testsupport.h"

namespace scalvo {
namespace {

// One mebibyte, used for the block limits and row sizes below.
constexpr std::int64_t kMiB = 1048576;

// Every byte tells where it sits, so a row that lands in the wrong place shows.
std::uint8_t Code(std::int64_t i, int y) {
  // Code(2, 1) is 14 + 13 + 0 + 1 = 28. Rows 256 apart, where y * 13 repeats modulo 256, still
  // differ through the y >> 5 term.
  return std::uint8_t(i * 7 + y * 13 + (y >> 5) + 1);
}

std::int64_t DataBytes(const TImBitmap& b) {
  // Counts the pixel bytes of a row, rounded up to a whole byte and without padding: 3 pixels of 1
  // bit give 1 byte, and 3 of 24 bits give 9.
  return (std::int64_t(b.Width()) * b.BitCount() + 7) / 8;
}

void WriteCodes(TImBitmap& b) {
  for (int y = 0; y < b.Height(); ++y) {
    std::uint8_t* row = b.ScanLine(y);
    // Only data bytes get codes, and padding keeps whatever allocation left there.
    for (std::int64_t i = 0; i < DataBytes(b); ++i) row[i] = Code(i, y);
  }
}

// Empty when the first rows x bytes of b carry their codes, else where they do not.
std::string CodeMismatch(const TImBitmap& b, int rows = -1, std::int64_t bytes = -1) {
  // Negative arguments mean the whole image; smaller values limit the check to the top-left region
  // kept by a resize.
  if (rows < 0) rows = b.Height();
  if (bytes < 0) bytes = DataBytes(b);
  for (int y = 0; y < rows; ++y) {
    const std::uint8_t* row = b.ScanLine(y);
    // A null row is reported instead of dereferenced.
    if (!row) return "no row " + std::to_string(y);
    for (std::int64_t i = 0; i < bytes; ++i)
      if (row[i] != Code(i, y)) return "row " + std::to_string(y) + " byte " + std::to_string(i);
  }
  return "";
}

std::vector<std::uint8_t> Bytes(const std::uint8_t* p, int n) {
  // Copying n bytes into a vector makes EXPECT_EQ print both sides readably.
  return {p, p + n};
}

// Process-wide settings go back to their defaults after each test; temporary files land
// in a folder of the test's own; images stay in memory unless a test says otherwise.
class ImBitmapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TImBitmap::SetTempDirectory(temp_.Path().string());
    // With a MinFileSize of 2^40 bytes, every image stays in memory unless a test lowers it.
    TImBitmap::SetDefaultMinFileSize(std::int64_t(1) << 40);
  }
  void TearDown() override {
    TImBitmap::SetTempDirectory("");
    TImBitmap::SetDefaultMinFileSize(-1);
    // 0 removes the block-size limit, as the first case of the fragment test relies on.
    TImMemoryBlock::SetLargestBlockForTesting(0);
    TImBitmap::SetFragmentedAllocation(true);
    TImBitmap::SetFileFallback(true);
  }
  // Used to check that temporary files leave no visible entry behind.
  bool TempFolderEmpty() const { return std::filesystem::is_empty(temp_.Path()); }

  test::TempDir temp_;
};

// ---------------------------------------------------------------------------------------
// Geometry

TEST_F(ImBitmapTest, RowGeometryPerFormat) {
  // Each case gives bits per pixel, channels and row length in bytes for a width and an alignment
  // in bits. Rows round up to the alignment: 3 pixels of 24 bits are 72 bits, padded to 96 bits
  // (12 bytes) at 32, 128 bits (16) at 64 and 72 bits (9) at 8.
  struct Case {
    TImPixelFormat format;
    int width, alignment, bits, channels;
    std::int64_t rowlen;
  } cases[] = {
      {im1g, 3, 32, 1, 1, 4},      {im1g, 33, 32, 1, 1, 8},      {im8p, 3, 32, 8, 1, 4},
      {im8g, 5, 32, 8, 1, 8},      {im16g, 3, 32, 16, 1, 8},     {im24RGB, 3, 32, 24, 3, 12},
      {im24RGB, 4, 32, 24, 3, 12}, {im32f, 3, 32, 32, 1, 12},    {imCMYK, 1, 32, 32, 4, 4},
      {im48RGB, 3, 32, 48, 3, 20}, {imCIELab, 3, 32, 24, 3, 12}, {im32RGB, 3, 32, 32, 4, 12},
      {im24RGB, 3, 8, 24, 3, 9},   {im24RGB, 3, 64, 24, 3, 16},  {im1g, 3, 8, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << int(c.format) << " width " << c.width
                                    << " alignment " << c.alignment);
    TImBitmap b;
    b.SetBitAlignment(c.alignment);
    ASSERT_TRUE(b.Allocate(c.width, 7, c.format));
    EXPECT_EQ(b.BitCount(), c.bits);
    EXPECT_EQ(b.ChannelCount(), c.channels);
    EXPECT_EQ(b.Rowlen(), c.rowlen);
    EXPECT_EQ(b.ImageSize(), c.rowlen * 7);
    // Only the paletted format has a palette, of 256 entries.
    EXPECT_EQ(b.PaletteLength(), c.format == im8p ? 256 : 0);
    // A new allocation is not marked full.
    EXPECT_FALSE(b.Full());
  }
}

TEST_F(ImBitmapTest, AllocateRefusesEmptyGeometry) {
  struct Case {
    int width, height;
    TImPixelFormat format;
  } cases[] = {{0, 5, im24RGB}, {5, 0, im8g}, {-3, 5, im8g}, {5, -1, im1g}, {5, 5, imnull}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << int(c.format));
    // The bitmap starts with pixels and an alpha channel, so a refused Allocate is shown to clear
    // both rather than keep the old image.
    TImBitmap b(4, 4, im24RGB);
    b.AlphaChannel();
    EXPECT_FALSE(b.Allocate(c.width, c.height, c.format));
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(b.Width(), 0);
    EXPECT_EQ(b.Height(), 0);
    EXPECT_FALSE(b.HasAlphaChannel());
  }
}

TEST_F(ImBitmapTest, SameGeometryKeepsPixelsUntilAFullReallocationIsPending) {
  TImBitmap b(5, 4, im8g);
  WriteCodes(b);
  std::uint8_t* first = b.ScanLine(0);
  // The same width, height and format reuse the existing block: the same pointer, with the codes
  // intact.
  EXPECT_TRUE(b.Allocate(5, 4, im8g));
  EXPECT_EQ(b.ScanLine(0), first);
  EXPECT_EQ(CodeMismatch(b), "");

  // At 8-bit alignment a 5-byte row needs no padding, compared with 8 bytes at the default 32.
  b.SetBitAlignment(8);
  EXPECT_EQ(b.Rowlen(), 8);  // the rows still have the old layout ...
  EXPECT_TRUE(b.Allocate(5, 4, im8g));
  EXPECT_EQ(b.Rowlen(), 5);  // ... until the next allocation
}

TEST_F(ImBitmapTest, MemoryRowsAreBottomUpInOneAlignedBlock) {
  for (TImPixelFormat format : {im1g, im8g, im24RGB, im48RGB}) {
    SCOPED_TRACE(int(format));
    TImBitmap b(13, 9, format);
    ASSERT_EQ(b.Location(), imMemory);
    const std::uint8_t* last = b.ScanLine(8);
    // The block starts with the last row, on a 64-byte boundary.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(last) % 64, 0u);
    // Rows are bottom-up: row y lies (8 - y) rows after row 8, so row 0 ends the block.
    for (int y = 0; y < 9; ++y) EXPECT_EQ(b.ScanLine(y), last + (8 - y) * b.Rowlen());
    // A row outside 0 to Height - 1 gives null instead of an address.
    EXPECT_EQ(b.ScanLine(9), nullptr);
    EXPECT_EQ(b.ScanLine(-1), nullptr);

    // With a top-left origin, row 0 maps to the first row in the block.
    b.Origin = imboTOPLEFT;
    EXPECT_EQ(b.ScanLine(0), last);
  }
}

// ---------------------------------------------------------------------------------------
// Locations

TEST_F(ImBitmapTest, MinFileSizeDecidesBetweenMemoryAndFile) {
  // 10 x 10 im24RGB: rows of 32 bytes, 320 bytes in all.
  struct Case {
    // Allocate picks a file whenever the image is larger than MinFileSize, whatever location was
    // requested: 320 bytes stay in memory at 320, move to a file at 319, and always go to a file
    // at 0.
    TImLocation requested;
    std::int64_t minFileSize;
    TImLocation expected;
  } cases[] = {
      {imFile, 320, imMemory}, {imFile, 319, imFile}, {imMemory, 320, imMemory},
      {imMemory, 319, imFile}, {imFile, 0, imFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.requested) << " " << c.minFileSize);
    TImBitmap b;
    b.SetLocation(c.requested);
    b.MinFileSize = c.minFileSize;
    ASSERT_TRUE(b.Allocate(10, 10, im24RGB));
    EXPECT_EQ(b.Location(), c.expected);
  }

  // A new bitmap takes its MinFileSize from the process default.
  TImBitmap::SetDefaultMinFileSize(319);
  TImBitmap b;
  EXPECT_EQ(b.MinFileSize, 319);
  ASSERT_TRUE(b.Allocate(10, 10, im24RGB));
  EXPECT_EQ(b.Location(), imFile);

  TImBitmap::SetDefaultMinFileSize(-1);
  // With -1, the default is the physical memory divided by 1.1, or 32 MiB when that amount is not
  // known (0 or less).
  const std::int64_t physical = PhysicalMemoryBytes();
  EXPECT_EQ(TImBitmap::DefaultMinFileSize(),
            physical > 0 ? std::int64_t(physical / 1.1) : 32 * kMiB);
}

TEST_F(ImBitmapTest, TemporaryFilesAreUnlinkedAndReplacedByMemoryWhenTheyCannotBeMade) {
  TImBitmap b;
  b.MinFileSize = 0;
  ASSERT_TRUE(b.Allocate(40, 30, im24RGB));
  EXPECT_EQ(b.Location(), imFile);
  // The file is unlinked once created, so the folder looks empty even while the image lives in it.
  EXPECT_TRUE(TempFolderEmpty());

  // A folder that does not exist makes file creation fail; Allocate then uses memory and still
  // succeeds.
  TImBitmap::SetTempDirectory((temp_.Path() / "missing").string());
  TImBitmap c;
  c.MinFileSize = 0;
  ASSERT_TRUE(c.Allocate(40, 30, im24RGB));
  EXPECT_EQ(c.Location(), imMemory);
}

TEST_F(ImBitmapTest, FileRowsSurviveScanLineAndHeldRows) {
  TImBitmap b;
  b.MinFileSize = 0;
  ASSERT_TRUE(b.Allocate(37, 23, im24RGB));
  ASSERT_EQ(b.Location(), imFile);
  WriteCodes(b);
  EXPECT_EQ(CodeMismatch(b), "");

  // Several rows out at once and released out of order; one of them is also the
  // current row of ScanLine, with a change the file has not seen yet.
  b.ScanLine(5)[0] = 0xAB;
  // GetRow must show the change made through ScanLine's current row, even though that change is
  // not yet in the file.
  std::uint8_t* r5 = b.GetRow(5);
  std::uint8_t* r2 = b.GetRow(2);
  std::uint8_t* r20 = b.GetRow(20);
  ASSERT_TRUE(r5 && r2 && r20);
  EXPECT_EQ(r5[0], 0xAB);
  // Byte 1 is swapped between rows 2 and 20 while both rows are out.
  std::swap(r2[1], r20[1]);
  r5[1] = 0xCD;
  // The rows are released in a different order from the one they were taken in, and each release
  // writes its row back.
  b.FreeRow(r20);
  b.FreeRow(r5);
  b.FreeRow(r2);
  b.GetRow(3)[0] = 0;  // never released, never written
  // After the releases, the swap and both changes to row 5 read back through ScanLine.
  EXPECT_EQ(b.ScanLine(2)[1], Code(1, 20));
  EXPECT_EQ(b.ScanLine(20)[1], Code(1, 2));
  EXPECT_EQ(b.ScanLine(3)[0], Code(0, 3));
  EXPECT_EQ(Bytes(b.ScanLine(5), 3), (std::vector<std::uint8_t>{0xAB, 0xCD, Code(2, 5)}));
}

TEST_F(ImBitmapTest, AccessDecidesWhetherFileRowsAreLoadedAndWrittenBack) {
  TImBitmap b;
  b.MinFileSize = 0;
  ASSERT_TRUE(b.Allocate(8, 4, im8g));
  WriteCodes(b);

  // Under imdRead, rows are loaded but changes to them are not written back.
  b.Access = imdRead;
  b.ScanLine(1)[0] = 0;
  b.ScanLine(2);  // row 1 is dropped, not written back
  b.Access = imdReadWrite;
  EXPECT_EQ(b.ScanLine(1)[0], Code(0, 1));

  // A row fetched for writing is written back even if Access changes before it goes.
  b.ScanLine(3)[0] = 0x5A;
  b.Access = imdRead;
  b.ScanLine(0);
  b.Access = imdReadWrite;
  EXPECT_EQ(b.ScanLine(3)[0], 0x5A);

  // Under imdWrite, rows are not loaded. Row 2 holds code 27 in the file (2 * 13 + 1), so reading
  // 0 shows the buffer was not filled from it.
  b.Access = imdWrite;
  EXPECT_EQ(b.ScanLine(2)[0], 0);  // not loaded
}

TEST_F(ImBitmapTest, LocationRoundTripsKeepPixelsPaletteAndAlpha) {
  struct Case {
    TImPixelFormat format;
    TImBitmapOrigin origin;
  } cases[] = {
      {im1g, imboBOTTOMLEFT},    {im8p, imboBOTTOMLEFT},    {im8g, imboBOTTOMLEFT},
      {im24RGB, imboBOTTOMLEFT}, {im48RGB, imboBOTTOMLEFT}, {im32RGB, imboBOTTOMLEFT},
      {im24RGB, imboTOPLEFT},    {im48RGB, imboTOPLEFT},
  };
  for (const auto& [format, origin] : cases) {
    SCOPED_TRACE(testing::Message() << "format " << int(format) << " origin " << int(origin));
    // The odd sizes give rows with padding, in every layout.
    TImBitmap b(29, 17, format);
    b.Origin = origin;
    WriteCodes(b);
    if (format == im8p) {
      // Every entry gets a distinct first component and the used count is 77, so both can be
      // checked after the moves.
      for (int i = 0; i < 256; ++i) b.SetPalette(i, TRGB{std::uint8_t(i), 1, 2});
      b.SetPaletteUsed(77);
    }
    WriteCodes(b.AlphaChannel());
    const TImBitmap* alpha = b.AlphaChannelOpt();

    // MinFileSize 0 lets the request for imFile be honoured.
    b.MinFileSize = 0;
    b.SetLocation(imFile);
    EXPECT_EQ(b.Location(), imFile);
    EXPECT_EQ(CodeMismatch(b), "");
    // An image exactly as large as MinFileSize may stay in memory, so the move back is allowed.
    b.MinFileSize = b.ImageSize();
    b.SetLocation(imMemory);
    EXPECT_EQ(b.Location(), imMemory);
    EXPECT_EQ(CodeMismatch(b), "");
    // im48RGB has no platform form, so a request for imTBitmap leaves it in memory.
    const bool platform = format != im48RGB;
    b.SetLocation(imTBitmap);
    EXPECT_EQ(b.Location(), platform ? imTBitmap : imMemory);
    EXPECT_EQ(CodeMismatch(b), "");
    b.SetLocation(imMemory);
    EXPECT_EQ(b.Location(), imMemory);
    EXPECT_EQ(CodeMismatch(b), "");

    EXPECT_EQ(b.PixelFormat(), format);
    EXPECT_EQ(b.AlphaChannelOpt(), alpha);  // moved, not copied
    EXPECT_EQ(CodeMismatch(*b.AlphaChannelOpt()), "");
    if (format == im8p) {
      EXPECT_EQ(b.Palette(200), (TRGB{200, 1, 2}));
      EXPECT_EQ(b.PaletteUsed(), 77);
    }
  }
}

TEST_F(ImBitmapTest, FragmentsAndTheTenMebibyteRule) {
  // 96 rows of 1 MiB: four fragments of 24 MiB, eight of 12 MiB, sixteen of 6 MiB (too small).
  struct Case {
    // largestBlock 0 means no limit. At 11 MiB only the 6 MiB split would fit, and it is too
    // small, so the image goes to a file, or Allocate fails when file fallback is off. With
    // fragments off, the image goes straight to a file.
    std::uint64_t largestBlock;
    bool fragments, fileFallback;
    bool allocated;
    TImLocation location;
    std::int64_t rowsPerFragment;  // 0: one block, bottom-up
  } cases[] = {
      {0, true, true, true, imMemory, 0},          {25 * kMiB, true, true, true, imMemory, 24},
      {13 * kMiB, true, true, true, imMemory, 12}, {11 * kMiB, true, true, true, imFile, 0},
      {11 * kMiB, true, false, false, imFile, 0},  {25 * kMiB, false, true, true, imFile, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "largest block " << c.largestBlock);
    TImMemoryBlock::SetLargestBlockForTesting(c.largestBlock);
    TImBitmap::SetFragmentedAllocation(c.fragments);
    TImBitmap::SetFileFallback(c.fileFallback);
    TImBitmap b;
    b.SetLocation(imMemory);
    // Each row is 1 MiB: kMiB pixels of one byte, already aligned.
    ASSERT_EQ(b.Allocate(int(kMiB), 96, im8g), c.allocated);
    if (!c.allocated) {
      EXPECT_TRUE(b.IsEmpty());
      continue;
    }
    EXPECT_EQ(b.Location(), c.location);
    if (c.location != imMemory) continue;
    // Within a fragment rows run top-down (+Rowlen), while a single block runs bottom-up
    // (-Rowlen).
    const std::int64_t step = c.rowsPerFragment ? b.Rowlen() : -b.Rowlen();
    EXPECT_EQ(b.ScanLine(1) - b.ScanLine(0), step);
    if (c.rowsPerFragment) {
      const int last = int(c.rowsPerFragment) - 1;
      // Both the first and the last fragment hold contiguous rows: 0 to n - 1 and 96 - n to 95.
      EXPECT_EQ(b.ScanLine(last) - b.ScanLine(0), last * b.Rowlen());
      EXPECT_EQ(b.ScanLine(95) - b.ScanLine(96 - c.rowsPerFragment), last * b.Rowlen());
    }
  }
}

TEST_F(ImBitmapTest, FragmentedRowsMoveToAFileAndBack) {
  TImMemoryBlock::SetLargestBlockForTesting(10000);
  TImBitmap b;
  b.SetLocation(imMemory);
  // 333 pixels of 3 bytes are 999 bytes, padded to 1000 at 32-bit alignment.
  ASSERT_TRUE(b.Allocate(333, 32, im24RGB));  // 1000-byte rows: four fragments of 8 rows
  ASSERT_EQ(b.ScanLine(1) - b.ScanLine(0), b.Rowlen());
  WriteCodes(b);
  // The limit is lifted before the moves, so only the fragmented source layout is tested.
  TImMemoryBlock::SetLargestBlockForTesting(0);
  b.MinFileSize = 0;
  b.SetLocation(imFile);
  ASSERT_EQ(b.Location(), imFile);
  EXPECT_EQ(CodeMismatch(b), "");
  b.MinFileSize = b.ImageSize();
  b.SetLocation(imMemory);
  ASSERT_EQ(b.Location(), imMemory);
  EXPECT_EQ(CodeMismatch(b), "");
}

TEST_F(ImBitmapTest, NothingLeftToAllocateLeavesTheBufferEmpty) {
  // Both memory (blocks of at most 100 bytes) and files (a folder that does not exist) are
  // unavailable.
  TImMemoryBlock::SetLargestBlockForTesting(100);
  TImBitmap::SetTempDirectory((temp_.Path() / "missing").string());
  TImBitmap b(4, 4, im8g);
  ASSERT_FALSE(b.IsEmpty());
  // The old 4 x 4 image is discarded even though nothing new could be made.
  EXPECT_FALSE(b.Allocate(100, 100, im24RGB));
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(b.Width(), 0);
}

// ---------------------------------------------------------------------------------------
// The platform-bitmap location

TEST_F(ImBitmapTest, PlatformBitmapHoldsOnlyItsFormats) {
  // Each case gives a requested format and what the platform location stores: im16g is narrowed to
  // im8g, and the other formats make Allocate fail and leave imnull.
  struct Case {
    TImPixelFormat requested, stored;
  } cases[] = {
      {im1g, im1g},       {im8p, im8p},    {im8g, im8g},     {im16g, im8g},     {im24RGB, im24RGB},
      {im32RGB, im32RGB}, {im32f, imnull}, {imCMYK, imnull}, {im48RGB, imnull}, {imCIELab, imnull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.requested));
    TImBitmap b;
    b.SetLocation(imTBitmap);
    EXPECT_EQ(b.Allocate(7, 3, c.requested), c.stored != imnull);
    EXPECT_EQ(b.PixelFormat(), c.stored);
    if (c.stored == imnull) {
      EXPECT_TRUE(b.IsEmpty());
      continue;
    }
    EXPECT_EQ(b.Location(), imTBitmap);
    EXPECT_EQ(b.BitCount(), BitCountOf(c.stored));
    TPlatformBitmap& platform = b.VclBitmap();
    // The image's ScanLine points into the platform bitmap's own rows.
    EXPECT_EQ(platform.ScanLine(0), b.ScanLine(0));
    if (c.stored == im8g) {
      // An im8g platform bitmap has a grey-ramp colour table, so entry 200 is (200, 200, 200).
      EXPECT_EQ(platform.ColorTable().at(200), (TRGB{200, 200, 200}));
    }
  }
}

TEST_F(ImBitmapTest, VclBitmapMovesTheImageOrLeavesItWhereItIs) {
  TImBitmap grey(5, 2, im16g);
  // The 16-bit grey words become 8-bit keeping the high byte, so 0xAB12 reads 0xAB. The new rows
  // are 8 bytes: 5 padded to 32 bits.
  auto* words = reinterpret_cast<std::uint16_t*>(grey.ScanLine(1));
  words[3] = 0xAB12;
  TPlatformBitmap& platform = grey.VclBitmap();
  EXPECT_EQ(grey.Location(), imTBitmap);
  EXPECT_EQ(grey.PixelFormat(), im8g);
  EXPECT_EQ(grey.Rowlen(), 8);
  EXPECT_EQ(platform.ScanLine(1)[3], 0xAB);

  // im32f has no platform form: VclBitmap returns an empty bitmap, and the image stays in memory
  // unchanged.
  TImBitmap floats(5, 2, im32f);
  floats.Fill(0.25);
  EXPECT_TRUE(floats.VclBitmap().IsEmpty());
  EXPECT_EQ(floats.Location(), imMemory);
  EXPECT_EQ(floats.PixelFormat(), im32f);
  EXPECT_EQ(reinterpret_cast<float*>(floats.ScanLine(1))[4], 0.25f);
}

TEST_F(ImBitmapTest, AnAttachedPlatformBitmapOutlivesTheImage) {
  // The external bitmap is shared, and it is checked again after the image that holds it is gone.
  auto external = std::make_shared<TPlatformBitmap>();
  ASSERT_TRUE(external->Allocate(9, 6, im24RGB));
  {
    TImBitmap b;
    b.AttachVclBitmap(external);
    EXPECT_TRUE(b.EncapsulatedFromTBitmap);
    EXPECT_EQ(b.Location(), imTBitmap);
    ASSERT_EQ(b.Width(), 9);
    WriteCodes(b);
    EXPECT_EQ(external->ScanLine(4)[5], Code(5, 4));
    // An attached bitmap is not moved to a file. The image becomes a memory copy, so later writes
    // no longer reach the external bitmap.
    b.SetLocation(imFile);
    EXPECT_EQ(b.Location(), imMemory);
    EXPECT_EQ(CodeMismatch(b), "");
    b.ScanLine(4)[5] = 0;
  }
  // After the image is destroyed, the external bitmap keeps its size and codes, not the 0 written
  // after the move.
  EXPECT_EQ(external->Width(), 9);
  EXPECT_EQ(external->ScanLine(4)[5], Code(5, 4));
}

// ---------------------------------------------------------------------------------------
// Alpha channel and copies

TEST_F(ImBitmapTest, AlphaChannelIsCreatedOpaqueOnFirstRead) {
  TImBitmap b(6, 4, im24RGB);
  EXPECT_FALSE(b.HasAlphaChannel());
  // AlphaChannelOpt never creates the channel; only AlphaChannel does.
  EXPECT_EQ(b.AlphaChannelOpt(), nullptr);
  EXPECT_FALSE(b.HasAlphaChannel());
  TImBitmap& alpha = b.AlphaChannel();
  EXPECT_TRUE(b.HasAlphaChannel());
  EXPECT_TRUE(alpha.IsAlphaChannel());
  EXPECT_EQ(alpha.PixelFormat(), im8g);
  EXPECT_EQ(alpha.Width(), 6);
  EXPECT_EQ(alpha.Height(), 4);
  // The channel is created opaque, all 255, and so it is marked full.
  EXPECT_TRUE(alpha.Full());
  alpha.SyncFull();
  EXPECT_TRUE(alpha.Full());
  EXPECT_EQ(&b.AlphaChannel(), &alpha);

  // Reallocating, here with only a new height, drops the alpha channel.
  EXPECT_TRUE(b.Allocate(6, 5, im24RGB));
  EXPECT_FALSE(b.HasAlphaChannel());

  TImBitmap platform;
  platform.SetLocation(imTBitmap);
  ASSERT_TRUE(platform.Allocate(3, 3, im24RGB));
  // The alpha of a platform-bitmap image is kept in memory.
  EXPECT_EQ(platform.AlphaChannel().Location(), imMemory);
}

TEST_F(ImBitmapTest, AssignCopiesTheAlphaChannelAndAssignImageKeepsItsOwn) {
  // Assign takes the source's alpha, or none when the source has none. AssignImage keeps the
  // destination's own alpha and clears Full.
  struct Case {
    bool sourceAlpha, assignImage;
    int expectedAlpha;  // 0 none, 1 the source's, 2 the destination's own
    bool expectedFull;
  } cases[] = {
      {false, false, 0, true},
      {true, false, 1, true},
      {false, true, 2, false},
      {true, true, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sourceAlpha << c.assignImage);
    TImBitmap source(7, 5, im8p);
    WriteCodes(source);
    source.SetPalette(3, TRGB{1, 2, 3});
    source.SetFull(true);
    // A set Full flag and a non-default dither method show that both are copied.
    source.DefaultDitherMethod = imOrdered;
    if (c.sourceAlpha) source.AlphaChannel().Fill(11);
    TImBitmap dest(2, 2, im24RGB);
    dest.AlphaChannel().Fill(22);

    if (c.assignImage)
      dest.AssignImage(source);
    else
      dest.Assign(source);
    EXPECT_EQ(dest.PixelFormat(), im8p);
    EXPECT_EQ(CodeMismatch(dest), "");
    EXPECT_EQ(dest.Palette(3), (TRGB{1, 2, 3}));
    EXPECT_EQ(dest.DefaultDitherMethod, imOrdered);
    EXPECT_EQ(dest.Full(), c.expectedFull);
    ASSERT_EQ(dest.HasAlphaChannel(), c.expectedAlpha != 0);
    if (!c.expectedAlpha) continue;
    const TImBitmap& alpha = *dest.AlphaChannelOpt();
    EXPECT_EQ(alpha.Width(), 7);
    EXPECT_EQ(alpha.Height(), 5);
    EXPECT_EQ(alpha.ScanLine(1)[1], c.expectedAlpha == 1 ? 11 : 22);
    // The destination's alpha was 2 x 2 at 22 and is grown to 7 x 5; pixel (6, 4) lies outside the
    // old area and reads 255.
    EXPECT_EQ(alpha.ScanLine(4)[6], c.expectedAlpha == 1 ? 11 : 255);  // grown area opaque
  }

  TImBitmap empty, dest(3, 3, im8g);
  // AssignImage from an empty image leaves the destination unchanged, while Assign empties it.
  dest.AssignImage(empty);
  EXPECT_EQ(dest.Width(), 3);
  dest.Assign(empty);
  EXPECT_TRUE(dest.IsEmpty());
}

TEST_F(ImBitmapTest, AssignBetweenFilesCopiesTheFileIncludingTheCurrentRow) {
  TImBitmap source, dest;
  source.MinFileSize = dest.MinFileSize = 0;
  // Rows of 2100 bytes times 600 rows make 1,260,000 bytes, more than 1048576.
  ASSERT_TRUE(source.Allocate(700, 600, im24RGB));  // more than one 1 MiB chunk
  WriteCodes(source);
  // Row 599 is still the current row, its codes not yet in the file.
  dest.Assign(source);
  ASSERT_EQ(dest.Location(), imFile);
  EXPECT_EQ(CodeMismatch(dest), "");
}

TEST_F(ImBitmapTest, SwitchToHandsOverTheWholeImage) {
  TImBitmap source(4, 3, im24RGB), target(9, 9, im8g);
  source.AlphaChannel();
  target.AlphaChannel();
  const std::uint8_t* rows = source.ScanLine(0);
  const TImBitmap* alpha = source.AlphaChannelOpt();
  // The target's own 9 x 9 image and alpha are replaced by the source's rows and alpha pointers,
  // and the source is left empty.
  source.SwitchTo(target);
  EXPECT_TRUE(source.IsEmpty());
  EXPECT_FALSE(source.HasAlphaChannel());
  EXPECT_EQ(target.Width(), 4);
  EXPECT_EQ(target.PixelFormat(), im24RGB);
  EXPECT_EQ(target.ScanLine(0), rows);
  EXPECT_EQ(target.AlphaChannelOpt(), alpha);
}

TEST_F(ImBitmapTest, RemoveAlphaChannelBlendsTowardsTheBackground) {
  struct Case {
    // All expected values fit (p * a + bg * (256 - a)) / 256 rounded down. For alpha 128 over 200:
    // 200 * 128 / 256 = 100. For alpha 255 over black: 255 * 255 / 256 = 254.
    TRGB pixel;
    std::uint8_t alpha;
    TColor background;
    bool merge;
    TRGB expected;
  } cases[] = {
      {{0, 0, 255}, 255, MakeColor(255, 255, 255), true, {0, 0, 255}},  // red stays pure
      {{0, 0, 255}, 255, MakeColor(0, 0, 0), true, {0, 0, 254}},        // a = 255 is not 1
      {{10, 20, 30}, 0, MakeColor(255, 255, 255), true, {255, 255, 255}},
      {{101, 101, 101}, 1, MakeColor(200, 200, 200), true, {199, 199, 199}},  // floor, not 0
      {{100, 0, 0}, 128, MakeColor(200, 0, 0), true, {50, 0, 100}},
      {{10, 20, 30}, 0, MakeColor(255, 255, 255), false, {10, 20, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.alpha) << " " << c.background);
    TImBitmap b(3, 2, im24RGB);
    b.Fill(RGBToColor(c.pixel));
    b.AlphaChannel().Fill(c.alpha);
    b.RemoveAlphaChannel(c.merge, c.background);
    EXPECT_FALSE(b.HasAlphaChannel());
    TRGB got;
    std::memcpy(&got, b.ScanLine(1) + 6, 3);
    EXPECT_EQ(got, c.expected);
  }

  // An im8g image with alpha 0 is not blended: the alpha is dropped and the value stays 10.
  TImBitmap grey(3, 2, im8g);
  grey.Fill(10);
  grey.AlphaChannel().Fill(0);
  grey.RemoveAlphaChannel(true, MakeColor(255, 255, 255));
  EXPECT_FALSE(grey.HasAlphaChannel());
  EXPECT_EQ(grey.ScanLine(0)[0], 10);
}

// ---------------------------------------------------------------------------------------
// Fill, SyncFull, CopyRectTo

TEST_F(ImBitmapTest, FillWritesEachFormatsPixel) {
  const float half = 0.5f;
  // Holds 0.5f in the machine's own float layout instead of a hand-written byte list.
  std::vector<std::uint8_t> halfBytes(4);
  std::memcpy(halfBytes.data(), &half, 4);
  struct Case {
    TImPixelFormat format;
    double value;
    std::vector<std::uint8_t> pixel;
    // Full is set only when the given value is exactly the format's white. 511 is clamped to 255
    // yet not marked full, 254.9 truncates to 254, and 0x12345 keeps its low 16 bits. The fourth
    // byte of im32RGB keeps the 0x7E fill.
    bool full;
  } cases[] = {
      {im8p, 7, {7}, false},
      {im8g, 255, {255}, true},
      {im8g, 254.9, {254}, false},
      {im8g, 511, {255}, false},
      {im16g, 65535, {255, 255}, true},
      {im16g, 0x12345, {0x45, 0x23}, false},
      {im24RGB, MakeColor(255, 0, 0), {0, 0, 255}, false},
      {im24RGB, MakeColor(255, 255, 255), {255, 255, 255}, true},
      {im32f, 0.5, halfBytes, false},
      {im32f, 1.0, {0, 0, 0x80, 0x3F}, true},
      {imCMYK, MakeColor(255, 0, 0), {255, 0, 0, 255}, false},
      {imCMYK, MakeColor(0, 0, 0), {255, 255, 255, 0}, false},
      {imCMYK, MakeColor(255, 255, 255), {255, 255, 255, 255}, true},
      {im48RGB, MakeColor(255, 0x80, 0), {255, 255, 0x80, 0x80, 0, 0}, false},
      {im48RGB, MakeColor(255, 255, 255), {255, 255, 255, 255, 255, 255}, true},
      {imCIELab, MakeColor(255, 255, 255), {255, 0, 0}, true},
      {imCIELab, MakeColor(255, 0, 0), {136, 80, 67}, false},
      {im32RGB, MakeColor(0x33, 0x22, 0x11), {0x11, 0x22, 0x33, 0x7E}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << int(c.format) << " value " << c.value);
    TImBitmap b(5, 3, c.format);
    // Filling every byte, padding included, with 0x7E first shows any byte that Fill leaves alone.
    for (int y = 0; y < 3; ++y) std::memset(b.ScanLine(y), 0x7E, std::size_t(b.Rowlen()));
    b.Fill(c.value);
    const int n = int(c.pixel.size());
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x)
        ASSERT_EQ(Bytes(b.ScanLine(y) + x * n, n), c.pixel) << x << "," << y;
    EXPECT_EQ(b.Full(), c.full);
  }
}

TEST_F(ImBitmapTest, FillRectOfBitsAndFullFlag) {
  struct Case {
    double value;
    bool fullBefore, fullAfter;
  } cases[] = {{1, true, true}, {0, true, false}, {1, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    TImBitmap b(20, 4, im1g);
    b.Fill(c.fullBefore ? 1 : 0);
    // The bounds are inclusive: columns 3 to 17 and rows 1 to 2, as the check below confirms.
    b.FillRect(3, 1, 17, 2, c.value);
    const bool set = c.value != 0;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 20; ++x) {
        const bool inside = x >= 3 && x <= 17 && y >= 1 && y <= 2;
        const bool bit = b.ScanLine(y)[x >> 3] & (0x80 >> (x & 7));
        ASSERT_EQ(bit, inside ? set : c.fullBefore) << x << "," << y;
      }
    // Filling with 1 keeps a full image full and 0 clears the flag; 1 on an image that is not full
    // leaves it not full.
    EXPECT_EQ(b.Full(), c.fullAfter);
  }

  TImBitmap rgb(4, 4, im24RGB);
  rgb.Fill(0);
  // After clipping, rows 2 and 3 are filled across all four columns and row 1 is untouched. Bytes
  // 9 to 11 are pixel 3, stored blue first as 3, 2, 1.
  rgb.FillRect(-5, 2, 99, 99, MakeColor(1, 2, 3));  // clipped to the image
  EXPECT_EQ(Bytes(rgb.ScanLine(1) + 9, 3), (std::vector<std::uint8_t>{0, 0, 0}));
  EXPECT_EQ(Bytes(rgb.ScanLine(3) + 9, 3), (std::vector<std::uint8_t>{3, 2, 1}));
}

TEST_F(ImBitmapTest, SyncFullLooksAtPixelsOnly) {
  // A width-3 im24RGB row has 9 data bytes, so byte 10 is padding and must not matter. Byte 4 of a
  // width-5 im8g row is a pixel, and byte 0 of im1g holds its bits.
  struct Case {
    TImPixelFormat format;
    int width;
    int damagedByte;  // in row 1 (past the pixels: padding); -1 none
    bool full;
  } cases[] = {
      {im1g, 3, -1, true}, {im24RGB, 3, -1, true}, {im24RGB, 3, 10, true},
      {im8g, 5, 4, false}, {im1g, 3, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.format));
    TImBitmap b(c.width, 2, c.format);
    // Padding is zeroed first, so only the pixel bytes are white after Fill.
    for (int y = 0; y < 2; ++y) std::memset(b.ScanLine(y), 0, std::size_t(b.Rowlen()));
    b.Fill(c.format == im24RGB ? MakeColor(255, 255, 255) : 255);
    // The flag is cleared so that SyncFull has to recompute it from the pixels.
    b.SetFull(false);
    if (c.damagedByte >= 0) b.ScanLine(1)[c.damagedByte] = 0x7F;
    b.SyncFull();
    EXPECT_EQ(b.Full(), c.full);
  }
}

TEST_F(ImBitmapTest, CopyRectToClipsToBothImages) {
  // In the second case, copying 3 x 3 from (1, 1) to (-1, -2) clips the destination to columns 0
  // and 1 of row 0, with the source starting at (2, 3).
  struct Case {
    int srcX, srcY, dstX, dstY, w, h;
    int expectX, expectY, expectW, expectH, fromX, fromY;  // region of dest and its source
  } cases[] = {
      {1, 1, 0, 0, 2, 2, 0, 0, 2, 2, 1, 1},   {1, 1, -1, -2, 3, 3, 0, 0, 2, 1, 2, 3},
      {-3, -1, 1, 1, 2, 2, 1, 1, 2, 2, 0, 0}, {0, 0, 3, 3, 5, 5, 3, 3, 1, 1, 0, 0},
      {5, 4, 0, 0, 5, 5, 0, 0, 1, 1, 5, 4},   {10, 10, 0, 0, 3, 3, 0, 0, 1, 1, 5, 4},
      {0, 0, 4, 0, 2, 2, 0, 0, 0, 0, 0, 0},
  };
  for (const TImPixelFormat format : {im8g, im24RGB}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "format " << int(format) << " from " << c.srcX << ","
                                      << c.srcY << " to " << c.dstX << "," << c.dstY);
      TImBitmap source(6, 5, format), dest(4, 4, format);
      WriteCodes(source);
      dest.Fill(0);
      // The source has an alpha channel, so the check below shows that CopyRectTo does not carry
      // it over.
      source.AlphaChannel().Fill(9);
      source.CopyRectTo(dest, c.srcX, c.srcY, c.dstX, c.dstY, c.w, c.h);
      const int bpp = dest.BitCount() / 8;
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
          const bool inside = x >= c.expectX && x < c.expectX + c.expectW && y >= c.expectY &&
                              y < c.expectY + c.expectH;
          const int sx = x - c.expectX + c.fromX, sy = y - c.expectY + c.fromY;
          // Only the first byte of each pixel is compared, against its code in the source: Code(sx
          // * bpp, sy).
          ASSERT_EQ(dest.ScanLine(y)[x * bpp], inside ? Code(sx * bpp, sy) : 0) << x << "," << y;
        }
      EXPECT_FALSE(dest.HasAlphaChannel());
    }
  }
}

TEST_F(ImBitmapTest, CopyRectToBetweenBitAndByteFormats) {
  TImBitmap bits(12, 2, im1g);
  bits.Fill(0);
  // Bits are read from the most significant end, so bits 0 to 11 of row 1 are 1 0 1 1 0 0 0 0 0 1
  // 0 0.
  bits.ScanLine(1)[0] = 0b10110000;
  bits.ScanLine(1)[1] = 0b01000000;

  TImBitmap rgb(4, 1, im24RGB);
  rgb.Fill(MakeColor(7, 7, 7));
  bits.CopyRectTo(rgb, 1, 1, 0, 0, 4, 1);  // bits 1..4: 0 1 1 0
  // A 0 bit becomes black and a 1 bit white, in all three bytes.
  EXPECT_EQ(Bytes(rgb.ScanLine(0), 12),
            (std::vector<std::uint8_t>{0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0}));

  TImBitmap other(16, 1, im1g);
  other.Fill(0);
  // Bits 0 to 9 are 1011000001; placed at bits 5 to 14, they make 00000101 and 10000010.
  bits.CopyRectTo(other, 0, 1, 5, 0, 10, 1);  // the bits land 5 places to the right
  EXPECT_EQ(other.ScanLine(0)[0], 0b00000101);
  EXPECT_EQ(other.ScanLine(0)[1], 0b10000010);

  TImBitmap grey(4, 1, im8g);
  grey.Fill(200);
  grey.CopyRectTo(rgb, 0, 0, 0, 0, 4, 1);  // no such pair: nothing copied
  EXPECT_EQ(rgb.ScanLine(0)[3], 255);
}

TEST_F(ImBitmapTest, CopyRectToWithinOneFileImage) {
  TImBitmap b;
  b.MinFileSize = 0;
  ASSERT_TRUE(b.Allocate(6, 6, im8g));
  WriteCodes(b);
  b.CopyRectTo(b, 0, 0, 1, 2, 5, 4);  // overlapping, moving down and right
  // The rows below hold the codes from before the copy, so overlapping rows are not read after
  // being overwritten.
  for (int y = 2; y < 6; ++y)
    for (int x = 1; x < 6; ++x) ASSERT_EQ(b.ScanLine(y)[x], Code(x - 1, y - 2)) << x << "," << y;
  // Row 1 lies above the copied region and keeps its code.
  EXPECT_EQ(b.ScanLine(1)[3], Code(3, 1));
}

// ---------------------------------------------------------------------------------------
// Width and Height setters

TEST_F(ImBitmapTest, SidesChangeKeepingTheTopLeftPaletteAndAlpha) {
  // The test runs once in memory and once in a file (MinFileSize 0).
  for (const std::int64_t minFileSize : {std::int64_t(1) << 40, std::int64_t(0)}) {
    SCOPED_TRACE(minFileSize);
    TImBitmap b;
    b.MinFileSize = minFileSize;
    ASSERT_TRUE(b.Allocate(10, 8, im8p));
    WriteCodes(b);
    b.SetPalette(5, TRGB{5, 6, 7});
    WriteCodes(b.AlphaChannel());
    b.SetFull(true);

    // The image goes from 10 x 8 to 14 x 5: the top-left 5 rows of 10 bytes keep their codes, the
    // palette is kept, Full is cleared and the alpha follows the new sides.
    b.SetWidth(14);
    b.SetHeight(5);
    EXPECT_EQ(b.Width(), 14);
    EXPECT_EQ(b.Height(), 5);
    EXPECT_EQ(CodeMismatch(b, 5, 10), "");
    EXPECT_EQ(b.Palette(5), (TRGB{5, 6, 7}));
    EXPECT_FALSE(b.Full());
    const TImBitmap& alpha = *b.AlphaChannelOpt();
    EXPECT_EQ(alpha.Width(), 14);
    EXPECT_EQ(alpha.Height(), 5);
    EXPECT_EQ(CodeMismatch(alpha, 5, 10), "");

    // A width of 0 empties the image and drops its alpha.
    b.SetWidth(0);
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_FALSE(b.HasAlphaChannel());
  }

  // Without a pixel format, SetWidth records the width but allocates nothing.
  TImBitmap unformatted;
  unformatted.SetWidth(33);
  EXPECT_EQ(unformatted.Width(), 33);
  EXPECT_TRUE(unformatted.IsEmpty());
}

// ---------------------------------------------------------------------------------------
// Colour of one pixel

TEST(ColorSpaceTest, RGBToCMYKAndCIELab) {
  // The input is taken in the same byte order as the im24RGB fill: {0, 0, 255} converts to {136,
  // 80, 67} and {255, 0, 0, 255}, the same as the MakeColor(255, 0, 0) fills of
  // FillWritesEachFormatsPixel.
  struct Case {
    TRGB rgb;
    TCMYK cmyk;
    TCIELab lab;
  } cases[] = {
      {{255, 255, 255}, {255, 255, 255, 255}, {255, 0, 0}},
      {{0, 0, 0}, {255, 255, 255, 0}, {0, 0, 0}},
      {{0, 0, 255}, {255, 0, 0, 255}, {136, 80, 67}},
      {{0, 255, 0}, {0, 255, 0, 255}, {224, -86, 83}},
      {{255, 0, 0}, {0, 0, 255, 255}, {82, 79, -108}},
      {{0, 50, 100}, {255, 127, 0, 100}, {68, 19, 37}},
      {{128, 128, 128}, {255, 255, 255, 128}, {137, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.rgb.r) << "," << int(c.rgb.g) << "," << int(c.rgb.b));
    EXPECT_EQ(RGBToCMYK(c.rgb), c.cmyk);
    EXPECT_EQ(RGBToCIELab(c.rgb), c.lab);
  }
}

}  // namespace
}  // namespace scalvo
