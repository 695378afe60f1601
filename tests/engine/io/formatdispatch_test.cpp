/*
 * Tests the format registry, content detection and TImageIO's dispatch. They cover which row an
 * extension loads through, which writer a file name saves with, how signatures in a stream pick a
 * type, and how loads and saves end when no format fits. The skeleton test writes files with
 * test::FakeCodec under a .pcx name, so that the full load, header-only and save paths run for
 * ioPCX. The TFileParams test checks that grouped setters write their paired fields together, and
 * that ResetInfo clears per-file information while keeping output options.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/image/imbitmap.h"
#include "engine/io/formatdetect.h"
#include "engine/io/formattable.h"
#include "engine/io/imageio.h"
#include "support/fakecodec.h"
#include "support/testsupport.h"

namespace scalvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Extension lookup ignores case ("photo.JPG", "a.J2C"). The load and save sides may differ: ".XIF"
// loads as TIFF but picks no writer, and ".win" has no load row yet saves as TGA.
TEST(FormatRegistry, ExtensionsAndSaveDispatch) {
  struct Case {
    const char* name;
    int loadType;  // registry row by extension (0: none)
    int saveType;  // writer the save dispatch picks (0: none)
  };
  const Case cases[] = {
      {"photo.JPG", ioJPEG, ioJPEG},
      {"out.jpeg", ioJPEG, ioJPEG},
      {"out.jpe", ioJPEG, ioJPEG},
      {"out.jif", ioJPEG, ioJPEG},
      {"out.tiff", ioTIFF, ioTIFF},
      {"out.g3f", ioTIFF, ioTIFF},
      {"scan.XIF", ioTIFF, ioUnknown},
      {"a.png", ioPNG, ioPNG},
      {"a.rle", ioBMP, ioBMP},
      {"a.gif", ioGIF, ioGIF},
      {"a.jp2", ioJP2, ioJP2},
      {"a.J2C", ioJ2K, ioJ2K},
      {"a.win", ioUnknown, ioTGA},
      {"photo", ioUnknown, ioUnknown},
      {"photo.xyz", ioUnknown, ioUnknown},
      {"dir.d/photo", ioUnknown, ioUnknown},
  };
  for (const Case& c : cases) {
    const TImFileFormatInfo* row = FindFormatByExtension(FileExtension(c.name));
    // A missing row is taken as 0 before it is compared with the expected load type.
    EXPECT_EQ(row ? row->FileType : 0, c.loadType) << c.name;
    EXPECT_EQ(SaveFileTypeFor(c.name), c.saveType) << c.name;
  }
  // FileExtension keeps the dot and lowercases; the "dir.d/photo" case shows that a dot in a
  // folder name gives no extension.
  EXPECT_EQ(FileExtension("dir/Photo.JPG"), ".jpg");
  ASSERT_NE(FindFormatByType(ioPNG), nullptr);
  EXPECT_EQ(FindFormatByType(ioPNG)->FullName, "Portable Network Graphics");
  EXPECT_EQ(FormatTable().front().FileType, ioTIFF);  // lookup order matters
  // Folder search lists these, in this order (the help text and the open dialog say so).
  EXPECT_EQ(FolderSearchExtensions(),
            (std::vector<std::string>{".jpg", ".jpeg", ".jpe", ".png", ".tiff", ".tif", ".bmp"}));
}

// A row with a codec names its own file type, and every extension saves to the row that
// loads it, so the load and save sides of a row cannot drift apart.
TEST(FormatRegistry, RowsAgreeWithThemselves) {
  for (const TImFileFormatInfo& row : FormatTable()) {
    SCOPED_TRACE(row.FullName);
    if (row.Codec.read || row.Codec.write) {
      EXPECT_EQ(row.Codec.fileType, row.FileType);
    }
    for (const std::string& e : row.SaveExtensions) {
      EXPECT_EQ(SaveFileTypeFor("a" + e), row.FileType) << e;
      const TImFileFormatInfo* loads = FindFormatByExtension(e);
      // A save extension need not be loadable; only when it loads must it load through this same
      // row.
      if (loads) {
        EXPECT_EQ(loads->FileType, row.FileType) << e;
      }
    }
    for (const std::string& e : row.SearchExtensions) {
      ASSERT_NE(FindFormatByExtension(e), nullptr) << e;
      EXPECT_EQ(FindFormatByExtension(e)->FileType, row.FileType) << e;
    }
    // A row that offers a choice name must have at least one extension to save under.
    if (!row.ChoiceName.empty()) {
      EXPECT_FALSE(row.SaveExtensions.empty());
    }
  }
}

// Spaces used as padding around signatures.
Bytes Junk(std::size_t n) {
  return Bytes(n, 0x20);
}
// Takes a by value, so the copy can be extended and returned.
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// The bytes of s without its terminating zero.
Bytes Text(const char* s) {
  return Bytes(s, s + std::strlen(s));
}

// A little-endian TIFF header and a first directory holding the given (tag, type, count,
// value) entries.
Bytes Tiff(std::vector<std::array<std::uint32_t, 4>> entries) {
  // "II", 42 and offset 8 put the first directory right after the header; the entry count fills
  // only the low byte, so it is right up to 255 entries.
  Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0, std::uint8_t(entries.size()), 0};
  for (const auto& e : entries) {
    // Each 12-byte entry holds a 16-bit tag and type, then a 32-bit count and a 32-bit value
    // stored inline, every field low byte first.
    for (int i = 0; i < 2; ++i) b.push_back(std::uint8_t(e[0] >> (8 * i)));
    for (int i = 0; i < 2; ++i) b.push_back(std::uint8_t(e[1] >> (8 * i)));
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(e[2] >> (8 * i)));
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(e[3] >> (8 * i)));
  }
  // Four zero bytes give a next-directory offset of 0, ending the chain.
  return Cat(b, Bytes(4, 0));
}

// A JPEG signature is still found after 20 bytes of junk but not after 200. "GIF89a" alone is too
// short to count, and a TIFF without tag 257, or one carrying tag 50706, is not reported as TIFF.
TEST(FormatDetection, RecognisesContent) {
  const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16};
  struct Case {
    const char* what;
    Bytes bytes;
    int expected;
  };
  const std::vector<Case> cases = {
      {"jpeg", Cat(jpeg, Junk(20)), ioJPEG},
      {"jpeg after 20 bytes of junk", Cat(Cat(Junk(20), jpeg), Junk(20)), ioJPEG},
      {"jpeg after 200 bytes of junk", Cat(Cat(Junk(200), jpeg), Junk(20)), ioUnknown},
      {"jpeg stream header", Cat(Text("JFIF"), Bytes(12, 0)), ioJPEG},
      {"gif", Cat(Text("GIF89a"), Junk(10)), ioGIF},
      {"gif too short", Text("GIF89a"), ioUnknown},
      {"bmp", Cat(Text("BM"), Junk(20)), ioBMP},
      {"png", Cat(Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10}, Junk(8)), ioPNG},
      {"jp2", Cat(Bytes{0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10}, Junk(20)), ioJP2},
      {"j2k", Cat(Bytes{0xFF, 0x4F, 0xFF, 0x51}, Junk(20)), ioJ2K},
      {"avi", Cat(Cat(Text("RIFF"), Bytes(4, 0)), Cat(Text("AVI "), Junk(8))), ioAVI},
      {"pcx", Cat(Bytes{0x0A, 5}, Junk(200)), ioPCX},
      {"tiff", Tiff({{256, 3, 1, 10}, {257, 3, 1, 10}}), ioTIFF},
      {"tiff without a height", Tiff({{256, 3, 1, 10}}), ioUnknown},
      {"camera raw in a tiff", Tiff({{256, 3, 1, 10}, {257, 3, 1, 10}, {50706, 1, 4, 0}}),
       ioUnknown},
      {"empty", Bytes{}, ioUnknown},
  };
  for (const Case& c : cases) {
    TMemoryStream stream(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(DetectStreamFormat(stream), c.expected) << c.what;
    // Detection must leave the stream at 0, so the reader that follows starts at the first byte.
    EXPECT_EQ(stream.Position(), 0) << c.what;
  }
}

TEST(FormatDetection, FileContentIsVerifiedAgainstTheExtension) {
  test::TempDir dir;
  const Bytes jpeg = Cat(Bytes{0xFF, 0xD8, 0xFF, 0xE0}, Junk(40));
  for (const char* name : {"a.png", "a.jpg"})
    test::WriteFile(dir.File(name), std::string(jpeg.begin(), jpeg.end()));
  EXPECT_EQ(DetectFileFormat(dir.File("a.png"), true), ioUnknown);
  EXPECT_EQ(DetectFileFormat(dir.File("a.png"), false), ioJPEG);
  EXPECT_EQ(DetectFileFormat(dir.File("a.jpg"), true), ioJPEG);
  EXPECT_EQ(DetectFileFormat(dir.File("missing.jpg"), true), ioUnknown);
  EXPECT_EQ(DetectFileFormat("", false), ioUnknown);
}

TEST(ImageIO, LoadsWithoutAFormatFailCleanlyAndKeepThePicture) {
  TImBitmap bitmap(2, 2, im24RGB);
  TImageIO io(&bitmap);
  for (const char* name : {"", "photo", "photo.xyz", "movie.avi", "http://example.com/a.jpg"}) {
    // Aborting is cleared before each name, so each name must set it on its own.
    io.Aborting = false;
    EXPECT_NO_THROW(io.LoadFromFile(name));
    EXPECT_TRUE(io.Aborting) << name;
    EXPECT_EQ(bitmap.Width(), 2) << name;
  }
}

TEST(ImageIO, SaveWithoutAWriterWritesNothing) {
  test::TempDir dir;
  TImBitmap bitmap(2, 2, im24RGB);
  TImageIO io(&bitmap);
  // No writer matches .xyz, so Aborting is set and no file is created; an empty name returns
  // without setting Aborting.
  io.SaveToFile(dir.File("out.xyz"));
  EXPECT_TRUE(io.Aborting);
  EXPECT_FALSE(std::filesystem::exists(dir.File("out.xyz")));
  io.Aborting = false;
  io.SaveToFile("");
  EXPECT_FALSE(io.Aborting);
}

TEST(ImageIO, SkeletonsResetInfoOpenFilesAndSettleTheResolution) {
  test::FakeCodec codec;
  test::TempDir dir;
  TImBitmap bitmap;
  TImageIO io(&bitmap);
  io.Params.XMP_Info = "stale";
  io.Params.JPEG_Quality = 33;
  // A missing file of a known format throws EImageIOError, whereas unknown formats only set
  // Aborting. Per-file info was reset before the open failed.
  EXPECT_THROW(io.LoadFromFile(dir.File("missing.pcx")), EImageIOError);
  EXPECT_TRUE(io.Params.XMP_Info.empty());  // reset before the open failed

  test::FakeCodec::WriteFile(dir.File("a.pcx"), 3, 2, 0xFF0000);
  io.LoadFromFile(dir.File("a.pcx"));
  ASSERT_FALSE(io.Aborting);
  EXPECT_EQ(bitmap.Width(), 3);
  EXPECT_EQ(io.Params.FileType, ioPCX);
  EXPECT_EQ(io.Params.FileName, dir.File("a.pcx"));
  EXPECT_EQ(io.Params.JPEG_Quality, 33);  // options survive a load

  // Header-only reads never touch the picture and never throw.
  bitmap.FreeImage();
  io.ParamsFromFileFormat(dir.File("a.pcx"), ioPCX);
  EXPECT_EQ(io.Params.FileType, ioPCX);
  EXPECT_EQ(io.Params.Width, 3);
  EXPECT_TRUE(bitmap.IsEmpty());
  // A missing file yields ioUnknown here instead of throwing.
  io.ParamsFromFileFormat(dir.File("missing.pcx"), ioPCX);
  EXPECT_EQ(io.Params.FileType, ioUnknown);
  // ParamsFromFile detects by content, and the fake file carries no signature, whereas
  // ParamsFromFileFormat above was given the type.
  io.ParamsFromFile(dir.File("a.pcx"));  // no signature to recognise
  EXPECT_EQ(io.Params.FileType, ioUnknown);
  // Reloads so the bitmap holds the picture again before it is saved.
  io.LoadFromFile(dir.File("a.pcx"));

  // Saving into a missing folder throws; saving to a valid path writes bytes identical to the file
  // that was loaded.
  EXPECT_THROW(io.SaveToFile(dir.File("no/such/folder/b.pcx")), EImageIOError);
  io.SaveToFile(dir.File("b.pcx"));
  EXPECT_FALSE(io.Aborting);
  EXPECT_EQ(test::ReadFile(dir.File("b.pcx")), test::ReadFile(dir.File("a.pcx")));
}

TEST(FileParams, GroupedSettersKeepRelatedFieldsEqual) {
  TFileParams p;
  // SetDpiX also sets EXIF_XResolution; SetEXIF_YResolution(72.9) truncates to a DpiY of 72.
  p.SetDpiX(96);
  EXPECT_DOUBLE_EQ(p.EXIF_XResolution, 96.0);
  p.SetEXIF_YResolution(72.9);
  EXPECT_EQ(p.DpiY, 72);
  p.SetEXIF_Orientation(6);
  EXPECT_EQ(p.TIFF_Orientation, 6);
  // SetImageIndex writes both the TIFF and the GIF index, so 2 + 2 gives 4.
  p.SetImageIndex(2);
  EXPECT_EQ(p.TIFF_ImageIndex + p.GIF_ImageIndex, 4);
  p.SetEnableAdjustOrientation(true);
  EXPECT_TRUE(p.TIFF_EnableAdjustOrientation && p.JPEG_EnableAdjustOrientation);

  p.JPEG_Quality = 40;
  p.XMP_Info = "x";
  p.PNG_TextKeys = {"k"};
  // ResetInfo empties XMP_Info and PNG_TextKeys but keeps JPEG_Quality and DpiX, and
  // IPTC_Info.UserChanged is true afterwards.
  p.ResetInfo();
  EXPECT_EQ(p.JPEG_Quality, 40);
  EXPECT_EQ(p.DpiX, 96);
  EXPECT_TRUE(p.XMP_Info.empty() && p.PNG_TextKeys.empty());
  EXPECT_TRUE(p.IPTC_Info.UserChanged);

  TImBitmap bitmap(5, 4, im8g);
  TImageIO io(&bitmap);
  io.Params.DpiX = 10;
  io.Params.JPEG_Quality = 1;
  // SetDefaultParams sets DpiX to 300 and JPEG_Quality to 80, takes Width from the owner's 5x4
  // bitmap, and keeps Owner() pointing at io.
  io.Params.SetDefaultParams();
  EXPECT_EQ(io.Params.DpiX, 300);
  EXPECT_EQ(io.Params.Width, 5);
  EXPECT_EQ(io.Params.JPEG_Quality, 80);
  EXPECT_EQ(io.Params.Owner(), &io);
}

}  // namespace
}  // namespace scalvo
