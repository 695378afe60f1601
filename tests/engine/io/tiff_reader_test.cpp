// The TIFF reader's modes and what it fills the record with: directory chain and
// sub-directories, header-only reads, orientation, resolution and the metadata that must
// survive a load and save.
#include <gtest/gtest.h>

#include "codeccheck.h"
#include "engine/io/formattable.h"
#include "engine/io/imageio.h"
#include "engine/io/tiff/tiffthumbnail.h"
#include "engine/meta/exifblock.h"
#include "engine/meta/tiffdirwriter.h"
#include "support/exiftool.h"
#include "support/testsupport.h"

namespace scalvo::test {
namespace {

// One TImageIO and bitmap are reused for every load, so each check relies only on what that load
// sets; the image index walks the main directory chain, 0 to 2, and each page must come back with
// its own size.
TEST(TiffReader, DirectoriesOfTheChainAndSubDirectoriesAreReadByIndex) {
  TImBitmap bitmap;
  TImageIO io(&bitmap);
  const struct {
    int index, width, height;
  } pages[] = {{0, 184, 808}, {1, 149, 140}, {2, 128, 128}};
  for (const auto& page : pages) {
    SCOPED_TRACE(page.index);
    io.Params.SetImageIndex(page.index);
    io.LoadFromFile(CorpusFile("tiff/libtiffnet/multipage.tif"));
    ASSERT_FALSE(io.Aborting);
    // ImageCount gives the length of the whole chain whichever page is loaded, so it stays 3 for
    // every index.
    EXPECT_EQ(io.Params.ImageCount, 3);
    EXPECT_EQ(bitmap.Width(), page.width);
    EXPECT_EQ(bitmap.Height(), page.height);
  }
  // Index 3 is one past the last directory of a three-page chain, so the load must end with
  // Aborting set.
  io.Params.SetImageIndex(3);
  io.LoadFromFile(CorpusFile("tiff/libtiffnet/multipage.tif"));
  EXPECT_TRUE(io.Aborting);

  // The SubIFDs entry (of type IFD) of the first directory: a 16 x 16 and an 8 x 8 JPEG.
  io.Params.SetImageIndex(0);
  // With the image index back at 0, TIFF_SubIndex picks an entry of the first directory's SubIFDs
  // list: 0 is the 16 x 16 child, 1 the 8 x 8.
  for (const auto& [sub, side] : {std::pair{0, 16}, std::pair{1, 8}}) {
    io.Params.TIFF_SubIndex = sub;
    io.LoadFromFile(CorpusFile("tiff/pillow/child_ifd.tiff"));
    ASSERT_FALSE(io.Aborting);
    EXPECT_EQ(bitmap.Width(), side);
  }
  // Only two children exist, so sub-index 2 must abort.
  io.Params.TIFF_SubIndex = 2;
  io.LoadFromFile(CorpusFile("tiff/pillow/child_ifd.tiff"));
  EXPECT_TRUE(io.Aborting);
}

// ParamsFromFile reads the header and tags only: the record is filled, while the 3 x 3 bitmap made
// beforehand keeps its width, as the last check of this block confirms.
TEST(TiffReader, HeaderOnlyReadsFillTheRecordAndLeaveThePicture) {
  TImBitmap bitmap(3, 3, im24RGB);
  TImageIO io(&bitmap);
  io.ParamsFromFile(CorpusFile("tiff/pillow/g4_orientation_6.tif"));
  EXPECT_EQ(io.Params.FileType, ioTIFF);
  // Both orientation fields carry the tag value 6, and Width and Height stay as stored, 88 x 590,
  // because a header-only read does not turn the picture.
  EXPECT_EQ(io.Params.EXIF_Orientation, 6);
  EXPECT_EQ(io.Params.TIFF_Orientation, 6);
  EXPECT_EQ(io.Params.Width, 88);
  EXPECT_EQ(io.Params.Height, 590);
  EXPECT_EQ(io.Params.TIFF_Compression, ioTIFF_G4FAX);
  EXPECT_EQ(io.Params.TIFF_PhotometInterpret, ioTIFF_WHITEISZERO);
  EXPECT_EQ(bitmap.Width(), 3);

  // The same record is reused; quad-jpeg.tif is big-endian and has no Orientation tag, so
  // EXIF_Orientation falls back to 1.
  io.ParamsFromFile(CorpusFile("tiff/libtiffnet/quad-jpeg.tif"));
  EXPECT_EQ(io.Params.TIFF_ByteOrder, ioBigEndian);
  EXPECT_EQ(io.Params.TIFF_Compression, ioTIFF_JPEG);
  EXPECT_EQ(io.Params.EXIF_Orientation, 1);  // no tag: the default

  // A resolution in dots per centimetre, set by the library's own tool.
  TempDir dir;
  const std::string file = dir.File("cm.tif");
  TImBitmap small(4, 4, im24RGB);
  FillCoordinatePattern(small);
  TImageIO writer(&small);
  writer.SaveToFile(file);
  // tiffset writes XResolution (282) as 118 and ResolutionUnit (296) as 3, centimetres, into the
  // file just saved; a nonzero exit status fails the test before the read.
  ASSERT_EQ(RunCommand("tiffset -s 282 118 " + ShellQuote(file) + " && tiffset -s 296 3 " +
                       ShellQuote(file)),
            0);
  io.ParamsFromFile(file);
  // 118 dots per centimetre times 2.54 is 299.72 dots per inch: DpiX holds the whole part 299,
  // while EXIF_XResolution keeps 299.72.
  EXPECT_EQ(io.Params.DpiX, 299);
  EXPECT_NEAR(io.Params.EXIF_XResolution, 299.72, 1e-9);
}

// Without the option the pixels stay as stored and match the reference PNG with tolerance 0,
// orientation still 6; once enabled, the reader turns the picture, resets both orientation fields
// to 1 and swaps the sides, so Width becomes the former height 590.
TEST(TiffReader, OrientationIsTurnedUprightOnlyWhenAsked) {
  const std::string file = CorpusFile("tiff/pillow/g4_orientation_6.tif");
  TImBitmap bitmap;
  TImageIO io(&bitmap);
  io.LoadFromFile(file);
  ASSERT_FALSE(io.Aborting);
  EXPECT_EQ(Difference(ToRgba(bitmap),
                       LoadReference("reference/tiff/pillow/g4_orientation_6.tif.png"), 0),
            "");
  EXPECT_EQ(io.Params.TIFF_Orientation, 6);

  // The option stays set in the record, so only the second load is turned.
  io.Params.SetEnableAdjustOrientation(true);
  io.LoadFromFile(file);
  ASSERT_FALSE(io.Aborting);
  EXPECT_EQ(io.Params.TIFF_Orientation, 1);
  EXPECT_EQ(io.Params.EXIF_Orientation, 1);
  EXPECT_EQ(io.Params.Width, 590);
  // Pillow turns the picture by its tag as it reads it.
  EXPECT_EQ(Difference(ToRgba(bitmap), ReadWithTool("pillow", file), 0), "");
}

// With thumbnail mode on, fax2d.tif must abort while hopper.tif, 128 pixels wide, loads normally.
TEST(TiffReader, ThumbnailModeRefusesPicturesAbove400Pixels) {
  TImBitmap bitmap;
  TImageIO io(&bitmap);
  io.Params.SetGetThumbnail(true);
  io.LoadFromFile(CorpusFile("tiff/libtiffnet/fax2d.tif"));
  EXPECT_TRUE(io.Aborting);
  io.LoadFromFile(CorpusFile("tiff/pillow/hopper.tif"));
  EXPECT_FALSE(io.Aborting);
  EXPECT_EQ(bitmap.Width(), 128);
}

// An EXIF block whose directory 1 holds an uncompressed RGB thumbnail in one strip.
std::vector<std::uint8_t> ExifWithStripThumbnail(int width, int height) {
  // The block is the six-byte Exif header followed by a TIFF; directory 0 holds only Orientation
  // 1, and the thumbnail directory is chained after it as directory 1.
  TMemoryStream stream;
  stream.Write("Exif\0\0", 6);
  TTiffWriter writer(stream);
  TTiffDirectoryBuilder main;
  main.AddShort(274, 1);
  const std::uint32_t first = writer.WriteDirectory(main);
  writer.SetFirstDirectory(first);
  std::vector<std::uint8_t> pixels(std::size_t(width) * height * 3);
  // Byte i of the strip is i * 7 cut to 8 bits, so the second pixel starts at byte 3: red 21,
  // green 28, blue 35, the values the 12 x 9 check reads.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t(i * 7);
  // Append returns where the pixels landed, which becomes StripOffsets (273); StripByteCounts
  // (279) is width * height * 3.
  const std::uint32_t strip = writer.Append(pixels.data(), pixels.size());
  TTiffDirectoryBuilder thumb;
  thumb.AddLong(256, std::uint32_t(width));
  thumb.AddLong(257, std::uint32_t(height));
  thumb.AddShorts(258, {8, 8, 8});
  thumb.AddShort(259, 1);
  thumb.AddShort(262, 2);
  thumb.AddLong(273, strip);
  thumb.AddShort(277, 3);
  thumb.AddLong(279, std::uint32_t(pixels.size()));
  // The thumbnail directory is written after its strip, then linked as the next directory of the
  // first.
  writer.SetNextDirectory(first, writer.WriteDirectory(thumb));
  return stream.TakeBytes();
}

// ReadExifBlock succeeds for both blocks; 12 x 9 is decoded into EXIF_Bitmap, while 401 x 2, one
// column over 400, leaves EXIF_Bitmap empty although the block itself parses.
TEST(TiffReader, ExifThumbnailsStoredAsStripsAreDecodedUpTo400Pixels) {
  const std::vector<std::uint8_t> small = ExifWithStripThumbnail(12, 9);
  TFileParams params;
  ASSERT_TRUE(ReadExifBlock(small.data(), small.size(), params, nullptr, DecodeTiffThumbnail));
  ASSERT_FALSE(params.EXIF_Bitmap.IsEmpty());
  EXPECT_EQ(params.EXIF_Bitmap->Width(), 12);
  const RgbaPicture thumb = ToRgba(*params.EXIF_Bitmap);
  EXPECT_EQ(thumb.At(1, 0, 0), 21);  // red of the second pixel: byte 3 of the strip
  EXPECT_EQ(thumb.At(1, 0, 2), 35);

  const std::vector<std::uint8_t> large = ExifWithStripThumbnail(401, 2);
  TFileParams refused;
  ASSERT_TRUE(ReadExifBlock(large.data(), large.size(), refused, nullptr, DecodeTiffThumbnail));
  EXPECT_TRUE(refused.EXIF_Bitmap.IsEmpty());
}

// exiftool's reading of a group, without what a rewrite legitimately changes.
std::map<std::string, std::string> Tags(const std::string& file, const std::string& group) {
  auto tags = ExiftoolTags(file, "-" + group + ":all");
  for (const char* volatileTag : {"IPTC:CurrentIPTCDigest", "File:CurrentIPTCDigest"})
    tags.erase(volatileTag);
  return tags;
}

// Each case loads a corpus file, saves it as LZW TIFF and compares one exiftool group: every tag
// left in the source reading must reach the copy with a value SameExifValue accepts, while extra
// tags in the copy pass.
TEST(TiffReader, MetadataSurvivesALoadAndSaveAsTiff) {
  TempDir dir;
  struct Case {
    const char* source;
    const char* group;
  };
  // clang-format off
  const Case cases[] = {
      {"exif/exifsamples/jpg/Canon_40D.jpg", "ExifIFD"},
      {"exif/exifsamples/jpg/Canon_40D.jpg", "IFD0"},
      {"exif/exifsamples/jpg/Canon_40D.jpg", "GPS"},
      {"exif/pillow/iptc.jpg", "IPTC"},
      {"tiff/libtiffnet/bitmap-zip-pc.tif", "XMP"},
      {"tiff/pillow/hopper.iccprofile.tif", "ICC_Profile"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + c.group);
    TImBitmap bitmap;
    TImageIO io(&bitmap);
    io.LoadFromFile(CorpusFile(c.source));
    ASSERT_FALSE(io.Aborting);
    io.Params.TIFF_Compression = ioTIFF_LZW;
    // Every case overwrites the same copy.tif in the temporary directory.
    const std::string copy = dir.File("copy.tif");
    io.SaveToFile(copy);
    ASSERT_FALSE(io.Aborting);
    auto before = Tags(CorpusFile(c.source), c.group);
    const auto after = Tags(copy, c.group);
    // Tags that describe the stored raster belong to the new file.
    for (const char* raster :
         {"IFD0:ImageWidth", "IFD0:ImageHeight", "IFD0:BitsPerSample", "IFD0:Compression",
          "IFD0:PhotometricInterpretation", "IFD0:StripOffsets", "IFD0:StripByteCounts",
          "IFD0:RowsPerStrip", "IFD0:SamplesPerPixel", "IFD0:PlanarConfiguration",
          "IFD0:SubfileType", "IFD0:Predictor", "IFD0:YCbCrPositioning"})
      before.erase(raster);
    // Dropped by design: Exif fields the record does not carry, an empty user comment, and
    // the IPTC record version, which readers supply.
    for (const char* dropped :
         {"ExifIFD:ComponentsConfiguration", "ExifIFD:CustomRendered", "ExifIFD:UserComment",
          "IPTC:ApplicationRecordVersion", "IPTC2:ApplicationRecordVersion"})
      before.erase(dropped);
    // Keeps the comparison from passing with nothing checked when the group is absent or fully
    // filtered out.
    EXPECT_FALSE(before.empty());
    for (const auto& [name, value] : before) {
      const auto found = after.find(name);
      if (found == after.end())
        ADD_FAILURE() << name << " lost (was " << value << ")";
      else
        EXPECT_TRUE(SameExifValue(value, found->second))
            << name << ": " << value << " became " << found->second;
    }
  }
}

// copyleft.tiff is read as big-endian; the copy must start with the little-endian header "II*\0",
// and ExpectToolsSee then compares other tools' decoding of it with the pixels loaded before
// saving.
TEST(TiffReader, BigEndianFilesAreSavedLittleEndianWithTheSamePixels) {
  TempDir dir;
  TImBitmap bitmap;
  TImageIO io(&bitmap);
  io.LoadFromFile(CorpusFile("tiff/pillow/copyleft.tiff"));
  ASSERT_FALSE(io.Aborting);
  EXPECT_EQ(io.Params.TIFF_ByteOrder, ioBigEndian);
  const RgbaPicture loaded = ToRgba(bitmap);
  io.SaveToFile(dir.File("le.tif"));
  EXPECT_EQ(ReadFile(dir.File("le.tif")).substr(0, 4), std::string("II*\0", 4));
  ExpectToolsSee(dir.File("le.tif"), loaded, false);
}

}  // namespace
}  // namespace scalvo::test
