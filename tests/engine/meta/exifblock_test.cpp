#include "engine/meta/exifblock.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/image/imbitmap.h"
#include "engine/io/fileparams.h"
#include "engine/io/formattable.h"
#include "engine/io/imageio.h"
#include "engine/io/jpeg/jpegthumbnail.h"
#include "engine/meta/tiffdir.h"
#include "engine/stream/imstream.h"
#include "handtiff.h"
#include "support/exiftool.h"
#include "support/testsupport.h"

namespace scalvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

Bytes CorpusExif(const std::string& relative) {
  return ToBytes(test::ExifPayload(test::ReadFile(test::CorpusFile(relative))));
}

// The block as the JPEG codec reads and writes it for the record: with the thumbnail, and
// the record's resolution and orientation in step with the fields.
bool ReadBlock(const std::uint8_t* data, std::size_t length, TFileParams& params) {
  if (!ReadExifBlock(data, length, params, DecodeJpegThumbnail)) return false;
  params.ApplyEXIFFields();
  return true;
}

Bytes WriteBlock(const TFileParams& params) {
  return WriteExifBlock(params, params.TIFF_Orientation, EncodeJpegThumbnail);
}

TFileParams Read(const Bytes& block) {
  TFileParams params;
  EXPECT_TRUE(ReadBlock(block.data(), block.size(), params));
  return params;
}

Bytes WithExifPrefix(const std::vector<std::uint8_t>& tiff) {
  return test::Join({'E', 'x', 'i', 'f', 0, 0}, tiff);
}

// Reads back a written block with the directory reader: directory 0, Exif, GPS.
struct WrittenBlock {
  explicit WrittenBlock(Bytes b)
      : bytes(std::move(b)), stream(bytes.data(), bytes.size()), reader(stream, 6) {
    main = reader.ChainDirectory(0);
    sub = reader.ReadDirectory(std::uint32_t(main.Integer(34665, 0)));
    gps = reader.ReadDirectory(std::uint32_t(main.Integer(34853, 0)));
  }
  Bytes bytes;
  TMemoryStream stream;
  TTiffReader reader;
  TTiffDirectory main, sub, gps;
};

// Camera files of several makers, with maker notes of every byte-order kind and GPS.
const char* const kCameraFiles[] = {
    "exif/exifsamples/jpg/Canon_40D.jpg",
    "exif/exifsamples/jpg/Canon_DIGITAL_IXUS_400.jpg",
    "exif/exifsamples/jpg/Fujifilm_FinePix6900ZOOM.jpg",
    "exif/exifsamples/jpg/Konica_Minolta_DiMAGE_Z3.jpg",
    "exif/exifsamples/jpg/Nikon_COOLPIX_P1.jpg",
    "exif/exifsamples/jpg/Olympus_C8080WZ.jpg",
    "exif/exifsamples/jpg/Panasonic_DMC-FZ30.jpg",
    "exif/exifsamples/jpg/Pentax_K10D.jpg",
    "exif/exifsamples/jpg/gps/DSCN0010.jpg",
    "exif/exifsamples/jpg/long_description.jpg",
    "exif/pillow/flower.jpg",
    "exif/pillow/iptc.jpg",
    "exif/pillow/empty_gps_ifd.jpg",
};

// The tags this system keeps, by exiftool's names.
const std::set<std::string> kKeptTags = {
    "IFD0:ImageDescription",
    "IFD0:Make",
    "IFD0:Model",
    "IFD0:Orientation",
    "IFD0:XResolution",
    "IFD0:YResolution",
    "IFD0:ResolutionUnit",
    "IFD0:Software",
    "IFD0:Artist",
    "IFD0:ModifyDate",
    "IFD0:WhitePoint",
    "IFD0:PrimaryChromaticities",
    "IFD0:YCbCrCoefficients",
    "IFD0:YCbCrPositioning",
    "IFD0:ReferenceBlackWhite",
    "IFD0:Copyright",
    "IFD0:Rating",
    "IFD0:XPTitle",
    "IFD0:XPComment",
    "IFD0:XPAuthor",
    "IFD0:XPKeywords",
    "IFD0:XPSubject",
    "ExifIFD:ExposureTime",
    "ExifIFD:FNumber",
    "ExifIFD:ExposureProgram",
    "ExifIFD:ISO",
    "ExifIFD:ExifVersion",
    "ExifIFD:DateTimeOriginal",
    "ExifIFD:CreateDate",
    "ExifIFD:CompressedBitsPerPixel",
    "ExifIFD:ShutterSpeedValue",
    "ExifIFD:ApertureValue",
    "ExifIFD:BrightnessValue",
    "ExifIFD:ExposureCompensation",
    "ExifIFD:MaxApertureValue",
    "ExifIFD:SubjectDistance",
    "ExifIFD:MeteringMode",
    "ExifIFD:LightSource",
    "ExifIFD:Flash",
    "ExifIFD:FocalLength",
    "ExifIFD:UserComment",
    "ExifIFD:SubSecTime",
    "ExifIFD:SubSecTimeOriginal",
    "ExifIFD:SubSecTimeDigitized",
    "ExifIFD:FlashpixVersion",
    "ExifIFD:ColorSpace",
    "ExifIFD:ExifImageWidth",
    "ExifIFD:ExifImageHeight",
    "ExifIFD:RelatedSoundFile",
    "ExifIFD:FocalPlaneXResolution",
    "ExifIFD:FocalPlaneYResolution",
    "ExifIFD:FocalPlaneResolutionUnit",
    "ExifIFD:ExposureIndex",
    "ExifIFD:SensingMethod",
    "ExifIFD:FileSource",
    "ExifIFD:SceneType",
    "ExifIFD:ExposureMode",
    "ExifIFD:WhiteBalance",
    "ExifIFD:DigitalZoomRatio",
    "ExifIFD:FocalLengthIn35mmFormat",
    "ExifIFD:SceneCaptureType",
    "ExifIFD:GainControl",
    "ExifIFD:Contrast",
    "ExifIFD:Saturation",
    "ExifIFD:Sharpness",
    "ExifIFD:SubjectDistanceRange",
    "ExifIFD:ImageUniqueID",
};

bool Kept(const std::string& name) {
  return kKeptTags.count(name) || name.starts_with("GPS:");
}

// Compares what exiftool reads from two files: every kept tag of the source with a value
// must be in the copy with the same value, and the copy holds nothing else.
void ExpectSameKeptTags(const std::string& source, const std::string& copy) {
  const auto before = test::ExiftoolTags(source, "-EXIF:all -x ThumbnailImage");
  const auto after = test::ExiftoolTags(copy, "-EXIF:all -x ThumbnailImage");
  for (const auto& [name, value] : before) {
    if (!Kept(name) || value.empty()) continue;
    const auto found = after.find(name);
    if (found == after.end()) {
      ADD_FAILURE() << name << " lost (was " << value << ")";
    } else {
      EXPECT_TRUE(test::SameExifValue(value, found->second))
          << name << ": " << value << " became " << found->second;
    }
  }
  // Written whatever the source held.
  const std::set<std::string> always = {"IFD0:Orientation", "IFD0:ResolutionUnit",
                                        "ExifIFD:ExifVersion"};
  for (const auto& [name, value] : after) {
    if (name.starts_with("IFD1:")) continue;
    EXPECT_TRUE(Kept(name)) << name << " should be dropped";
    const auto was = before.find(name);
    EXPECT_TRUE(always.count(name) || was != before.end())
        << name << " = " << value << " was not in the source";
  }
}

// Every maker-note field exiftool decodes from the source it decodes again with the same
// value. Where the source's own offsets are wrong (exiftool guesses a fix), only the names
// can be compared.
void ExpectSameMakerNote(const std::string& source, const std::string& copy) {
  const auto before = test::ExiftoolTags(source, "-MakerNotes:all");
  const auto after = test::ExiftoolTags(copy, "-MakerNotes:all");
  std::string warning;
  test::RunCommand("exiftool -warning " + test::ShellQuote(source), &warning);
  const bool sourceOffsetsWrong = warning.find("maker notes offsets") != std::string::npos;
  // This value lies beyond the end of the source's own note, so what it reads is
  // whatever follows the note in a block.
  const std::set<std::string> outsideTheNote = {"Nikon:NEFBitDepth"};
  for (const auto& [name, value] : before) {
    const auto found = after.find(name);
    if (found == after.end()) {
      ADD_FAILURE() << name << " lost";
    } else if (!sourceOffsetsWrong && !outsideTheNote.count(name)) {
      EXPECT_TRUE(test::SameExifValue(value, found->second))
          << name << ": " << value << " became " << found->second;
    }
  }
}

// Camera files loaded and saved by the JPEG codec with their EXIF data kept.
TEST(ExifBlock, CameraFilesKeepEveryTagOfTheTablesAndTheirMakerNotes) {
  test::TempDir dir;
  for (const char* file : kCameraFiles) {
    SCOPED_TRACE(file);
    const std::string source = test::CorpusFile(file);
    TImBitmap picture;
    TImageIO io(&picture);
    io.LoadFromFile(source);
    ASSERT_FALSE(io.Aborting);
    ASSERT_TRUE(io.Params.EXIF_HasEXIFData);
    const std::string copy = dir.File("copy.jpg");
    io.SaveToFile(copy);
    ASSERT_FALSE(io.Aborting);
    ExpectSameKeptTags(source, copy);
    ExpectSameMakerNote(source, copy);
  }
}

// A JPEG's resolution comes from its EXIF block only where the JFIF header gives none;
// centimetres are converted once.
TEST(ExifBlock, JpegResolutionFromTheBlock) {
  struct Case {
    const char* file;
    int dpi;
  };
  for (const Case& c :
       {Case{"jpeg/pillow/exif-200dpcm.jpg", 508}, Case{"exif/pillow/exif-72dpi-int.jpg", 72},
        Case{"exif/exifsamples/jpg/Pentax_K10D.jpg", 350}}) {
    TImBitmap picture;
    TImageIO io(&picture);
    io.LoadFromFile(test::CorpusFile(c.file));
    EXPECT_EQ(io.Params.DpiX, c.dpi) << c.file;
    EXPECT_EQ(io.Params.DpiY, c.dpi) << c.file;
  }
}

TEST(ExifBlock, ReadsTheFieldsOfACameraBlock) {
  const TFileParams p = Read(CorpusExif("exif/exifsamples/jpg/Canon_40D.jpg"));
  EXPECT_TRUE(p.EXIF_HasEXIFData);
  EXPECT_EQ(p.EXIF_Make, "Canon");
  EXPECT_EQ(p.EXIF_Model, "Canon EOS 40D");
  EXPECT_EQ(p.EXIF_DateTime, "2008:07:31 10:38:11");
  EXPECT_EQ(p.EXIF_Orientation, 1);
  EXPECT_DOUBLE_EQ(p.EXIF_XResolution, 72);
  EXPECT_EQ(p.DpiY, 72);
  EXPECT_EQ(p.EXIF_ResolutionUnit, 2);
  EXPECT_EQ(p.EXIF_YCbCrPositioning, 2);
  EXPECT_DOUBLE_EQ(p.EXIF_ExposureTime, 0.00625);
  EXPECT_DOUBLE_EQ(p.EXIF_FNumber, 7.1);
  EXPECT_EQ(p.EXIF_ISOSpeedRatings, (std::array<int, 2>{100, 0}));
  EXPECT_EQ(p.EXIF_ExifVersion, "0221");
  EXPECT_EQ(p.EXIF_Flash, 9);
  EXPECT_DOUBLE_EQ(p.EXIF_FocalLength, 135);
  EXPECT_EQ(p.EXIF_SubsecTimeDigitized, "00");
  EXPECT_EQ(p.EXIF_UserCommentCode, std::string(8, '\0'));
  EXPECT_TRUE(p.EXIF_UserComment.empty());
  EXPECT_EQ(p.EXIF_GPSVersionID, "2.2.0.0");
  // Presence follows what the block holds.
  for (int tag : {33434, 33437, 34850, 37385, 40961, 40962, 41486, 41488})
    EXPECT_TRUE(p.HasTag(tag)) << tag;
  for (int tag : {37122, 37379, 37384, 41495, 41728}) EXPECT_FALSE(p.HasTag(tag)) << tag;
  EXPECT_EQ(p.EXIF_BrightnessValue, -1000);
  EXPECT_EQ(p.EXIF_ExposureMode, 1);
  EXPECT_EQ(p.EXIF_GainControl, -1);
}

void ExpectSameDirectory(const TTiffDirectory& a, const TTiffDirectory& b) {
  ASSERT_EQ(a.Entries().size(), b.Entries().size());
  for (std::size_t i = 0; i < a.Entries().size(); ++i) {
    const TTiffEntry &x = a.Entries()[i], &y = b.Entries()[i];
    EXPECT_EQ(x.tag, y.tag);
    EXPECT_EQ(x.type, y.type) << x.tag;
    EXPECT_EQ(x.count, y.count) << x.tag;
    if (x.type == ttRational || x.type == ttSRational) {
      for (std::uint32_t k = 0; k < std::min(x.count, 64u); ++k)
        EXPECT_NEAR(a.Number(x.tag, 0, k), b.Number(y.tag, 0, k), 5e-9) << x.tag;
    } else if (x.tag != 34665 && x.tag != 34853) {  // pointers may move
      EXPECT_EQ(a.Bytes(x.tag), b.Bytes(y.tag)) << x.tag;
    }
  }
}

// Writing what was read and reading it again gives the same tags and values (rationals
// to within the tolerance of their conversion): nothing drifts or gets lost.
TEST(ExifBlock, WriteReadWriteKeepsEveryValue) {
  for (const char* file : kCameraFiles) {
    SCOPED_TRACE(file);
    TFileParams first = Read(CorpusExif(file));
    first.EXIF_Bitmap.reset();  // a thumbnail is encoded anew on every write
    const WrittenBlock once(WriteBlock(first));
    TFileParams second = Read(once.bytes);
    second.EXIF_Bitmap.reset();
    const WrittenBlock twice(WriteBlock(second));
    ExpectSameDirectory(once.main, twice.main);
    ExpectSameDirectory(once.sub, twice.sub);
    ExpectSameDirectory(once.gps, twice.gps);
  }
}

TEST(ExifBlock, NotAnExifSegmentIsNotRead) {
  TFileParams p;
  p.EXIF_Make = "kept";
  for (Bytes block :
       {Bytes{}, ToBytes("Exi"), ToBytes(std::string("Exif\0\0MM\0\x2b\0\0\0\x08", 14)),
        ToBytes(std::string("XMP\0Exif\0\0II*\0\x08\0\0\0", 18)),
        ToBytes(std::string("Exifx\0II*\0\x08\0\0\0", 14))}) {
    EXPECT_FALSE(ReadBlock(block.data(), block.size(), p));
    EXPECT_FALSE(p.EXIF_HasEXIFData);
    EXPECT_EQ(p.EXIF_Make, "kept");
  }
}

TEST(ExifBlock, OrientationRules) {
  // A block without tag 274 reads as upright; a record without any block has 0.
  test::HandTiff t(true);
  t.U16(1).Entry(271, ttAscii, 4, 0x41424300).U32(0);
  TFileParams p;
  EXPECT_EQ(p.EXIF_Orientation, 0);
  p = Read(WithExifPrefix(t.Data()));
  EXPECT_EQ(p.EXIF_Orientation, 1);
  EXPECT_EQ(p.EXIF_Make, "ABC");

  p.SetEXIF_Orientation(6);
  TFileParams again = Read(WriteBlock(p));
  EXPECT_EQ(again.EXIF_Orientation, 6);
  EXPECT_EQ(again.TIFF_Orientation, 6);
  again.SetEXIF_Orientation(1);
  EXPECT_EQ(WrittenBlock(WriteBlock(again)).main.Integer(274, 0), 1);
}

TEST(ExifBlock, AnEmptyRecordWritesOnlyTheAlwaysWrittenTags) {
  TFileParams p;
  p.EXIF_HasEXIFData = true;
  p.SetEXIF_Orientation(1);
  const WrittenBlock w(WriteBlock(p));
  std::vector<std::uint16_t> main, sub;
  for (const TTiffEntry& e : w.main.Entries()) main.push_back(e.tag);
  for (const TTiffEntry& e : w.sub.Entries()) sub.push_back(e.tag);
  EXPECT_EQ(main, (std::vector<std::uint16_t>{274, 296, 34665}));
  EXPECT_EQ(sub, std::vector<std::uint16_t>{36864});
  EXPECT_EQ(w.sub.Count(36864), 0u);
  EXPECT_EQ(w.main.Integer(296, 0), 2);
  EXPECT_EQ(w.reader.Chain().size(), 1u);  // no thumbnail directory
}

TEST(ExifBlock, PresenceTrackedTagsFollowTheirSetters) {
  TFileParams p = Read(CorpusExif("exif/exifsamples/jpg/Canon_40D.jpg"));
  p.SetEXIF_ExposureTime(-1);
  p.SetEXIF_BrightnessValue(-0.5);
  p.SetEXIF_ExifImageWidth(0);
  p.SetEXIF_SceneType(1);
  p.SetEXIF_CompressedBitsPerPixel(0);
  p.EXIF_ExposureMode = -1;  // written when not -1, no list involved
  p.EXIF_Contrast = 0;
  p.EXIF_ISOSpeedRatings = {200, 400};
  const WrittenBlock w(WriteBlock(p));
  EXPECT_FALSE(w.sub.Has(33434));
  EXPECT_FALSE(w.sub.Has(40962));
  EXPECT_FALSE(w.sub.Has(37122));
  EXPECT_FALSE(w.sub.Has(41986));
  EXPECT_EQ(w.sub.Integer(41992, -1), 0);
  EXPECT_EQ(w.sub.Find(41729)->type, ttUndefined);
  EXPECT_EQ(w.sub.Integer(41729, 0), 1);
  EXPECT_EQ(w.sub.Integers(34855), (std::vector<std::int64_t>{200, 400}));
  // A negative value travels as a signed rational, which every reader takes as negative.
  EXPECT_EQ(w.sub.Find(37379)->type, ttSRational);
  EXPECT_DOUBLE_EQ(w.sub.Number(37379, 0), -0.5);
  EXPECT_EQ(w.sub.Find(33437)->type, ttRational);
  EXPECT_DOUBLE_EQ(w.sub.Number(33437, 0), 7.1);
}

TEST(ExifBlock, RationalsAndResolutionTravelOnce) {
  // 118 dots per centimetre: 299.72 per inch, converted once on reading and written in
  // inches.
  test::HandTiff t(false);
  t.U16(3).Entry(282, ttRational, 1, 50).Entry16(296, ttShort, 3).Entry(37386, 5, 1, 58).U32(0);
  t.U32(118).U32(1).U32(1).U32(3);
  TFileParams p = Read(WithExifPrefix(t.Data()));
  EXPECT_EQ(p.EXIF_ResolutionUnit, 3);
  EXPECT_NEAR(p.EXIF_XResolution, 299.72, 1e-9);
  EXPECT_EQ(p.DpiX, 299);
  const WrittenBlock w(WriteBlock(p));
  EXPECT_EQ(w.main.Integer(296, 0), 2);
  TFileParams again = Read(w.bytes);
  EXPECT_NEAR(again.EXIF_XResolution, 299.72, 1e-9);
  EXPECT_EQ(again.DpiX, 299);
  EXPECT_FALSE(w.main.Has(283));  // 0: not written
  // Focal length 1/3 (tag 37386 is not tracked when it arrives through the field alone).
  EXPECT_FALSE(w.sub.Has(37386));
  p.SetEXIF_FocalLength(1.0 / 3);
  EXPECT_NEAR(WrittenBlock(WriteBlock(p)).sub.Number(37386, 0), 0.3333333333, 5e-9);
}

TEST(ExifBlock, UserCommentCodesAndWideStrings) {
  struct Case {
    std::string code;
    std::u16string comment;
    Bytes written;  // after the 8 code bytes; empty: the tag is not written
  };
  const std::string unicode("UNICODE\0", 8), ascii("ASCII\0\0\0", 8), jis("JIS\0\0\0\0\0", 8),
      undefined(8, '\0');
  const Case cases[] = {
      {unicode, u"H\u00e9", {'H', 0, 0xE9, 0, 0, 0}},
      {ascii, u"Hi", {'H', 'i', 0}},
      // Other codes go back as the 8-bit text they were read as.
      {jis, u"ab", {'a', 'b'}},
      {undefined, u"x", {'x'}},
      {"SHORT", u"x", {}},
      {unicode, u"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code.c_str());
    TFileParams p;
    p.EXIF_UserCommentCode = c.code;
    p.EXIF_UserComment = c.comment;
    const WrittenBlock w(WriteBlock(p));
    if (c.written.empty()) {
      EXPECT_FALSE(w.sub.Has(37510));
      continue;
    }
    Bytes expected(c.code.begin(), c.code.end());
    expected.insert(expected.end(), c.written.begin(), c.written.end());
    EXPECT_EQ(w.sub.Bytes(37510), expected);
    const TFileParams again = Read(w.bytes);
    EXPECT_EQ(again.EXIF_UserCommentCode, c.code);
    EXPECT_TRUE(again.EXIF_UserComment == c.comment);
  }

  TFileParams p;
  p.EXIF_XPTitle = u"\u00dcber";
  p.EXIF_XPAuthor = u"A";
  p.EXIF_XPRating = 0;
  const WrittenBlock w(WriteBlock(p));
  EXPECT_EQ(w.main.Count(40091), 10u);
  EXPECT_EQ(w.main.Count(40093), 4u);
  EXPECT_EQ(w.main.Integer(18246, -1), 0);
  EXPECT_FALSE(w.main.Has(40092));
  const TFileParams again = Read(w.bytes);
  EXPECT_TRUE(again.EXIF_XPTitle == u"\u00dcber");
  EXPECT_TRUE(again.EXIF_XPAuthor == u"A");
}

TEST(ExifBlock, GPSDirectoryHoldsWhatHasAValue) {
  struct Case {
    const char* name;
    std::function<void(TFileParams&)> set;
    std::vector<std::uint16_t> tags;  // empty: no GPS directory
  };
  const Case cases[] = {
      {"nothing", [](TFileParams&) {}, {}},
      {"version only", [](TFileParams& p) { p.EXIF_GPSVersionID = "2.2.0.0"; }, {0}},
      // A camera that writes no version must not lose its position.
      {"position without version",
       [](TFileParams& p) {
         p.SetEXIF_GPSLatitude(-33.5);
         p.SetEXIF_GPSLongitude(151.25);
       },
       {1, 2, 3, 4}},
      {"midnight of a known day",
       [](TFileParams& p) { p.EXIF_GPSDateStamp = "2008:10:23"; },
       {7, 29}},
      {"altitude reference alone", [](TFileParams& p) { p.EXIF_GPSAltitudeRef = "1"; }, {5}},
      {"speed and map datum",
       [](TFileParams& p) {
         p.EXIF_GPSSpeed = 12.5;
         p.EXIF_GPSMapDatum = "WGS-84";
       },
       {13, 18}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFileParams p;
    c.set(p);
    const WrittenBlock w(WriteBlock(p));
    EXPECT_EQ(w.main.Has(34853), !c.tags.empty());
    std::vector<std::uint16_t> tags;
    if (w.main.Has(34853))
      for (const TTiffEntry& e : w.gps.Entries()) tags.push_back(e.tag);
    EXPECT_EQ(tags, c.tags);
  }

  TFileParams p;
  p.EXIF_GPSVersionID = "2.2.0.0";
  p.SetEXIF_GPSLatitude(-33.5);
  p.EXIF_GPSAltitudeRef = "1";
  p.EXIF_GPSAltitude = 20.5;
  const WrittenBlock w(WriteBlock(p));
  EXPECT_EQ(w.gps.Bytes(0), (Bytes{2, 2, 0, 0}));
  EXPECT_EQ(w.gps.Text(1), "S");
  EXPECT_EQ(w.gps.Integer(5, -1), 1);
  const TFileParams again = Read(w.bytes);
  EXPECT_EQ(again.EXIF_GPSVersionID, "2.2.0.0");
  EXPECT_DOUBLE_EQ(again.EXIF_GPSLatitude(), -33.5);
  EXPECT_EQ(again.EXIF_GPSLatitudeDegrees, 33);
  EXPECT_EQ(again.EXIF_GPSLatitudeMinutes, 30);
  EXPECT_EQ(again.EXIF_GPSAltitudeRef, "1");
  EXPECT_DOUBLE_EQ(again.EXIF_GPSAltitude, 20.5);
}

// Every prefix and many corrupted copies of real blocks read without a crash or a read
// outside the block (the sanitizer pass watches), and whatever was read writes a block
// that reads back with the same values.
TEST(ExifBlock, DamagedBlocksReadSafelyAndWhatWasReadWritesBack) {
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  // Whatever was read writes a block that reads back.
  const auto expectWritesBack = [](const TFileParams& p) {
    const Bytes written = WriteBlock(p);
    ASSERT_FALSE(written.empty());
    TFileParams again;
    EXPECT_TRUE(ReadBlock(written.data(), written.size(), again));
    EXPECT_TRUE(again.EXIF_HasEXIFData);
  };
  for (const char* file : kCameraFiles) {
    SCOPED_TRACE(file);
    const Bytes block = CorpusExif(file);
    for (std::size_t length = 0; length <= block.size(); length += 1 + length / 8) {
      Bytes prefix(block.begin(), block.begin() + length);
      TFileParams p;
      // Without the "Exif" word and a TIFF header there is nothing to read.
      if (!ReadBlock(prefix.data(), prefix.size(), p)) continue;
      EXPECT_GE(length, 14u);
      expectWritesBack(p);
    }
    for (int round = 0; round < 100; ++round) {
      Bytes damaged = block;
      for (int flips = 0; flips < 4; ++flips) damaged[6 + next() % (damaged.size() - 6)] = next();
      TFileParams p;
      if (ReadBlock(damaged.data(), damaged.size(), p)) expectWritesBack(p);
    }
  }
}

TEST(ExifBlock, HostileStructuresReadSafely) {
  struct Case {
    const char* name;
    std::function<void(test::HandTiff&)> build;
  };
  const Case cases[] = {
      {"Exif pointer to directory 0 and GPS pointer past the end",
       [](test::HandTiff& t) {
         t.U16(2).Entry(34665, ttLong, 1, 8).Entry(34853, ttLong, 1, 0xFFFFFFF0).U32(8);
       }},
      {"maker note and user comment with absurd counts",
       [](test::HandTiff& t) {
         t.U16(1).Entry(34665, ttLong, 1, 26).U32(0);
         t.U16(2).Entry(37500, ttUndefined, 0xFFFFFFFF, 8).Entry(37510, 7, 0xFFFFFFF0, 8).U32(0);
       }},
      {"maker note whose directory claims too many entries",
       [](test::HandTiff& t) {
         t.U16(1).Entry(34665, ttLong, 1, 26).U32(0);
         t.U16(1).Entry(37500, ttUndefined, 16, 44).U32(0);
         t.U16(200).Entry(1, ttLong, 0xFFFF, 0xFFFFFF00).U16(0);
       }},
      {"thumbnail directory pointing outside",
       [](test::HandTiff& t) {
         t.U16(1).Entry16(274, ttShort, 6).U32(26);
         t.U16(2).Entry(513, ttLong, 1, 0xFFFFFF00).Entry(514, ttLong, 1, 0xFFFFFFFF).U32(8);
       }},
      {"XP text with a count above the limit",
       [](test::HandTiff& t) { t.U16(1).Entry(40091, ttByte, 2000000, 8).U32(0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool big : {false, true}) {
      test::HandTiff t(big);
      c.build(t);
      TFileParams p;
      EXPECT_TRUE(ReadBlock(WithExifPrefix(t.Data()).data(), t.Size() + 6, p));
      EXPECT_TRUE(p.EXIF_HasEXIFData);
      EXPECT_TRUE(p.EXIF_Bitmap.IsEmpty());
      EXPECT_FALSE(WriteBlock(p).empty());
    }
  }
}

// Values no field can hold: they read as absent instead of overflowing a conversion (the
// sanitizer pass checks float-to-integer casts too).
TEST(ExifBlock, HostileValuesReadAsAbsent) {
  struct Case {
    const char* name;
    std::uint16_t type;       // of both resolutions
    std::uint32_t high, low;  // the value: a rational's numerator and denominator, a float's
                              // bits in high, or a double's
    int unit;
  };
  const Case cases[] = {
      {"NaN double", 12, 0x7FF80000, 0, 2},
      {"infinite double", 12, 0x7FF00000, 0, 2},
      {"minus infinity", 12, 0xFFF00000, 0, 2},
      {"1e300 double", 12, 0x7E37E43C, 0x8800759C, 2},
      {"NaN float", 11, 0x7FC00000, 0, 2},
      {"infinite float", 11, 0x7F800000, 0, 2},
      {"2^31 - 1 per centimetre", ttRational, 0x7FFFFFFF, 1, 3},
      {"2^31 - 1 per inch", ttRational, 0x7FFFFFFF, 1, 2},
      {"negative", ttSRational, 0xFFFFFF00, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool big : {false, true}) {
      // Directory 0 at 8 (4 entries, ends at 62), the Exif directory at 62 (4 entries, ends
      // at 116), the value at 116 (unused by a float).
      test::HandTiff t(big);
      // A float fits in the entry itself.
      const std::uint32_t field = c.type == 11 ? c.high : 116;
      t.U16(4).Entry(282, c.type, 1, field).Entry(283, c.type, 1, field);
      t.Entry16(296, ttShort, std::uint16_t(c.unit)).Entry(34665, ttLong, 1, 62).U32(0);
      // SHORT tags stored as LONG 0xFFFFFFFF, tracked and not.
      t.U16(4).Entry(34850, ttLong, 1, 0xFFFFFFFF).Entry(37385, ttLong, 1, 0xFFFFFFFF);
      t.Entry(41986, ttLong, 1, 0xFFFFFFFF).Entry(41989, ttLong, 1, 0x80000000).U32(0);
      if (c.type == 12 && big)
        t.U32(c.high).U32(c.low);
      else if (c.type == 12)
        t.U32(c.low).U32(c.high);
      else
        t.U32(c.high).U32(c.low);
      const Bytes block = WithExifPrefix(t.Data());

      TFileParams p;
      ASSERT_TRUE(ReadBlock(block.data(), block.size(), p));
      EXPECT_EQ(p.EXIF_XResolution, 0);
      EXPECT_EQ(p.EXIF_YResolution, 0);
      EXPECT_EQ(p.DpiX, 0);
      EXPECT_EQ(p.EXIF_ExposureProgram, -1);
      EXPECT_EQ(p.EXIF_Flash, -1);
      EXPECT_EQ(p.EXIF_ExposureMode, -1);
      EXPECT_EQ(p.EXIF_FocalLengthIn35mmFilm, -1);
      EXPECT_FALSE(WriteBlock(p).empty());

      // The same block in a JPEG: the picture reads, with the resolution of its JFIF header.
      TImBitmap picture(8, 8, im24RGB);
      picture.Fill(MakeColor(10, 20, 30));
      TImageIO writer(&picture);
      TMemoryStream written;
      writer.SaveToStream(written, ioJPEG);
      ASSERT_FALSE(writer.Aborting);
      Bytes jpeg = written.TakeBytes();
      const std::size_t length = block.size() + 2;
      Bytes app1 = {0xFF, 0xE1, std::uint8_t(length >> 8), std::uint8_t(length)};
      app1.insert(app1.end(), block.begin(), block.end());
      jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
      TImBitmap read;
      TImageIO reader(&read);
      TMemoryStream stream(jpeg.data(), jpeg.size());
      reader.LoadFromStream(stream, ioJPEG);
      ASSERT_FALSE(reader.Aborting);
      EXPECT_EQ(read.Width(), 8);
      EXPECT_TRUE(reader.Params.EXIF_HasEXIFData);
      EXPECT_GE(reader.Params.DpiX, 0);
      EXPECT_LE(reader.Params.DpiX, kMaxResolution);
    }
  }
}

}  // namespace
}  // namespace scalvo
