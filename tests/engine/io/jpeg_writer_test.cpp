// The JPEG writer: options, headers and segments, read back by independent readers.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/image/imbitmap.h"
#include "engine/io/imageio.h"
#include "engine/io/jpeg/jpegcodec.h"
#include "io/jpegtesthelpers.h"
#include "support/testsupport.h"

namespace scalvo::test {
namespace {

// A work image holding the corpus photo, saved to files in its own folder.
class JpegWriter : public ::testing::Test {
 protected:
  // Every test starts from the same 640 × 480 photo as decoded by Pillow, copied into the work
  // buffer.
  void SetUp() override {
    photo_ = CorpusPhoto();
    ASSERT_EQ(photo_.width, 640);
    FillBitmap(bitmap_, photo_);
  }
  // Saves the work image and returns the file's bytes.
  std::string Save(const std::string& name = "out.jpg") {
    // Each save sets file_, so Tool always inspects the file saved last.
    file_ = dir_.File(name);
    // Saves with whatever io_.Params hold at the time. Tests change fields between saves, and
    // those changes persist for the rest of the test.
    io_.SaveToFile(file_);
    EXPECT_FALSE(io_.Aborting);
    return ReadFile(file_);
  }
  std::string Tool(const std::string& command) {
    std::string output;
    // Error output is discarded and trailing newlines are trimmed, so two-value results compare as
    // "a\nb".
    RunCommand(command + " " + ShellQuote(file_) + " 2>/dev/null", &output);
    while (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
  }

  TempDir dir_;
  TRawPicture photo_;
  TImBitmap bitmap_;
  // Members are built in declaration order, so bitmap_ exists before io_ is given its address.
  TImageIO io_{&bitmap_};
  std::string file_;
};

// Returns the first segment with that code, or null if there is none.
const TFileSegment* FindSegment(const std::vector<TFileSegment>& segments, int code) {
  for (const TFileSegment& segment : segments)
    if (segment.code == code) return &segment;
  return nullptr;
}

TEST_F(JpegWriter, ColourSpacesChooseTheHeadersAndIndependentReadersAgree) {
  struct Case {
    TIOJPEGColorspace space;
    bool jfif, adobe;
    int components;
    const char* magickSpace;
  } const cases[] = {
      {ioJPEG_YCbCr, true, false, 3, "sRGB"},  {ioJPEG_GRAYLEV, true, false, 1, "Gray"},
      {ioJPEG_RGB, false, true, 3, "sRGB"},    {ioJPEG_CMYK, true, true, 4, "CMYK"},
      {ioJPEG_YCbCrK, false, true, 4, "CMYK"},
  };
  // Grey output is compared with Pillow's own grey version of the same source, not with the colour
  // photo.
  const TRawPicture photoGrey = PillowPixels(CorpusFile("exif/pillow/iptc.jpg"), "L");
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.space));
    io_.Params.JPEG_ColorSpace = c.space;
    // Params persist across cases, so quality is set again each time.
    io_.Params.JPEG_Quality = 90;
    // The case's colour space decides whether a JFIF (APP0) and an Adobe (APP14) segment are
    // written.
    const std::vector<TFileSegment> segments = FileSegments(Save());
    EXPECT_EQ(FindSegment(segments, 0xE0) != nullptr, c.jfif);
    EXPECT_EQ(FindSegment(segments, 0xEE) != nullptr, c.adobe);
    const TFileSegment* frame = FindSegment(segments, 0xC0);
    ASSERT_NE(frame, nullptr);
    // In the frame payload, precision is at 0, height at 1–2, width at 3–4 and the component count
    // at 5.
    EXPECT_EQ(frame->data[5], c.components);
    EXPECT_EQ(Tool("identify -format '%[colorspace] %wx%h'"),
              std::string(c.magickSpace) + " 640x480");
    if (c.space == ioJPEG_GRAYLEV)
      EXPECT_GT(Psnr(PillowPixels(file_, "L"), photoGrey), 38);
    else
      EXPECT_GT(Psnr(PillowPixels(file_), photo_), 30);

    TImBitmap reread;
    TImageIO reader(&reread);
    // Round trip through the engine's own reader, which must report the colour space that was
    // written.
    reader.LoadFromFile(file_);
    EXPECT_EQ(reader.Params.JPEG_ColorSpace, c.space);
  }
}

TEST_F(JpegWriter, QualityNinetyKeepsAPhotoAbove38dB) {
  io_.Params.JPEG_Quality = 90;
  Save();
  const double psnr = Psnr(PillowPixels(file_), photo_);
  EXPECT_GE(psnr, 38) << psnr;
}

TEST_F(JpegWriter, SubsamplingAndProgressiveScans) {
  struct Case {
    TIOJPEGCromaSubsampling subsampling;
    bool progressive;
    int frameCode, lumaSampling;
  } const cases[] = {
      {ioJPEG_HIGH, false, 0xC0, 0x22},
      {ioJPEG_MEDIUM, false, 0xC0, 0x21},
      {ioJPEG_NONE, true, 0xC2, 0x11},
  };
  for (const Case& c : cases) {
    // These settings stay on io_ into the next case, so each case sets both.
    io_.Params.JPEG_CromaSubsampling = c.subsampling;
    io_.Params.JPEG_Progressive = c.progressive;
    const std::vector<TFileSegment> segments = FileSegments(Save());
    const TFileSegment* frame = FindSegment(segments, c.frameCode);
    ASSERT_NE(frame, nullptr);
    // Component records start at 6 as id, sampling and table. The first sampling byte is at 7:
    // 0x22 is 2 × 2, 0x21 is 2 across and 1 down, and 0x11 is no subsampling.
    EXPECT_EQ(std::uint8_t(frame->data[7]), c.lumaSampling);
    EXPECT_EQ(std::uint8_t(frame->data[10]), 0x11) << "chroma is never subsampled itself";
    EXPECT_GT(Psnr(PillowPixels(file_), photo_), 30);
  }
}

TEST_F(JpegWriter, DensityAndEncoderOptions) {
  io_.Params.DpiX = 72;
  io_.Params.DpiY = 96;
  const TFileSegment jfif = *FindSegment(FileSegments(Save()), 0xE0);
  // The JFIF payload is "JFIF\0" at 0, version at 5, unit at 7, then the X and Y densities. Unit 1
  // with 0x0048 = 72 and 0x0060 = 96.
  EXPECT_EQ(jfif.data.substr(7, 5), std::string("\x01\x00\x48\x00\x60", 5));
  io_.Params.DpiX = 0;
  // A DPI of 0 makes the writer store 0x012C, taking the X density from offset 8.
  EXPECT_EQ(FindSegment(FileSegments(Save()), 0xE0)->data.substr(8, 2), "\x01\x2C");  // 300

  // Baseline size with the default Huffman tables.
  const std::size_t plain = Save().size();
  io_.Params.JPEG_OptimalHuffman = true;
  const std::string optimal = Save();
  EXPECT_LT(optimal.size(), plain);
  // Changes one field, checks that the output differs from the optimal-Huffman file and still
  // decodes above 30 dB, then restores the field. Each option is therefore tried alone, with
  // optimal Huffman still on.
  const auto changesTheFile = [&](auto& field, auto value) {
    const auto before = field;
    field = value;
    EXPECT_NE(Save(), optimal);
    EXPECT_GT(Psnr(PillowPixels(file_), photo_), 30);
    field = before;
  };
  changesTheFile(io_.Params.JPEG_Smooth, 50);
  changesTheFile(io_.Params.JPEG_DCTMethod, ioJPEG_IFAST);
  changesTheFile(io_.Params.JPEG_DCTMethod, ioJPEG_FLOAT);
}

TEST_F(JpegWriter, SegmentsAreWrittenSortedWithExifFirstAmongApp1) {
  // A minimal Exif payload: "Exif\0\0", then a big-endian TIFF header with its first directory at
  // offset 8 and holding zero entries.
  const std::string exif = std::string("Exif\0\0", 6) + "MM\0*\0\0\0\x08\0\0";
  const auto add = [&](std::uint8_t code, const std::string& payload) {
    io_.Params.JPEG_MarkerList.AddMarker(
        code, reinterpret_cast<const std::uint8_t*>(payload.data()), int(payload.size()));
  };
  // Markers are added out of order, so the test shows the writer sorts them.
  add(0xFE, "a comment");
  add(0xEE, "Adobe stale");
  add(0xE1, exif);
  add(0xE0, "JFXX extension");
  // The XMP packet is written as an APP1 segment whose payload starts with its namespace URI,
  // which explains the "http:" prefix expected below.
  io_.Params.XMP_Info = "<x:xmpmeta/>";
  io_.Params.IPTC_Info.UserChanged = false;
  const std::vector<TFileSegment> segments = FileSegments(Save());
  std::vector<std::string> payloads;
  for (const TFileSegment& s : segments)
    if (s.code >= 0xE0 && s.code != 0xEE) payloads.push_back(s.data.substr(0, 5));
  // The expected order is the writer's JFIF, then the added APP0, then Exif before XMP within
  // APP1, then the comment, which has the highest code.
  const std::vector<std::string> expected = {"JFIF", "JFXX ", "Exif", "http:", "a com"};
  // The loop is bounded by both sizes, so a short list fails on the count below instead of reading
  // past the end.
  for (std::size_t i = 0; i < expected.size() && i < payloads.size(); ++i)
    EXPECT_EQ(payloads[i].substr(0, expected[i].size()), expected[i]) << i;
  EXPECT_EQ(payloads.size(), expected.size());
  // The Adobe marker in the list is not written for the default colour space, which per the test
  // above gets no Adobe segment.
  EXPECT_EQ(std::count_if(segments.begin(), segments.end(),
                          [](const TFileSegment& s) { return s.code == 0xEE; }),
            0);
  // exiftool prints only the tags it finds, so the comment is the whole output.
  EXPECT_EQ(Tool("exiftool -s3 -XMP-x:XMPToolkit -Comment"), "a comment");
}

TEST_F(JpegWriter, LoadAndSaveKeepsTheSegmentsAndSavingTwiceWritesTheSame) {
  // Every application and comment segment comes back; the Photoshop ones may differ in
  // the resolution resource only, so their IPTC records are compared instead.
  const auto kept = [](const std::string& bytes) {
    // APP1 to APP15 without Adobe and Photoshop, plus comments, as "code:payload". They are sorted
    // so that order changes are ignored.
    std::vector<std::string> segments;
    for (const TFileSegment& s : FileSegments(bytes))
      if ((s.code >= 0xE1 && s.code <= 0xEF && s.code != 0xEE && s.code != 0xED) || s.code == 0xFE)
        segments.push_back(std::to_string(s.code) + ":" + s.data);
    std::sort(segments.begin(), segments.end());
    return segments;
  };
  for (const char* source :
       {"exif/pillow/flower2.jpg", "exif/imagers/jpg/exif-xmp-metadata.jpg",
        "jpeg/pillow/app13-multiple.jpg", "exif/exifsamples/jpg/xmp/BlueSquare.jpg"}) {
    SCOPED_TRACE(source);
    // The source replaces the work image and its metadata, which the saves below must keep.
    io_.LoadFromFile(CorpusFile(source));
    const std::string first = Save("first.jpg");
    // Saving the same state twice must give identical bytes.
    EXPECT_EQ(Save("second.jpg"), first);
    EXPECT_EQ(kept(first), kept(ReadFile(CorpusFile(source))));
    // The IPTC records of the saved file and of the source are compared through exiftool. file_ is
    // pointed at the source so Tool reads it.
    const std::string iptc = Tool("exiftool -s -IPTC:all");
    file_ = CorpusFile(source);
    EXPECT_EQ(iptc, Tool("exiftool -s -IPTC:all"));
  }
}

TEST_F(JpegWriter, IccProfileTravelsInChunks) {
  const std::string source = CorpusFile("jpeg/pillow/icc_profile_big.jpg");
  io_.LoadFromFile(source);
  // Over 64000 bytes, so the profile needs at least three chunks of 32000.
  const std::size_t profileSize = io_.Params.InputICCProfile.data.size();
  ASSERT_GT(profileSize, 64000u);
  const std::vector<TFileSegment> segments = FileSegments(Save());
  int chunks = 0;
  for (const TFileSegment& s : segments)
    if (s.code == 0xE2) {
      ++chunks;
      // Each chunk carries "ICC_PROFILE\0", a 1-based sequence number at 12 and the chunk total at
      // 13. A 70000-byte profile gives (70000 + 31999) / 32000 = 3 chunks.
      EXPECT_EQ(s.data.substr(0, 12), std::string("ICC_PROFILE\0", 12));
      EXPECT_EQ(int(s.data[12]), chunks);
      EXPECT_EQ(std::size_t(s.data[13]), (profileSize + 31999) / 32000);
      EXPECT_LE(s.data.size(), 14u + 32000u);
    }
  EXPECT_EQ(chunks, int((profileSize + 31999) / 32000));
  // Pillow joins the chunks back into one profile, and its MD5 digest is compared with the
  // source's.
  const std::string digest =
      "/usr/bin/python3 -c \"import sys,hashlib;from PIL import Image;"
      "print(hashlib.md5(Image.open(sys.argv[1]).info['icc_profile']).hexdigest())\"";
  const std::string written = Tool(digest);
  file_ = source;
  EXPECT_EQ(written, Tool(digest));
  // A 32-digit digest rules out two empty outputs comparing as equal.
  EXPECT_EQ(written.size(), 32u);
}

TEST_F(JpegWriter, PhotoshopResolutionResourceTakesTheResolution) {
  io_.LoadFromFile(CorpusFile("jpeg/pillow/photoshop-200dpi.jpg"));
  Save();
  EXPECT_EQ(Tool("exiftool -s3 -Photoshop:XResolution -Photoshop:YResolution"), "200\n200");
  // New DPI values must replace the values in the Photoshop resolution resource.
  io_.Params.DpiX = 150;
  io_.Params.DpiY = 120;
  Save();
  EXPECT_EQ(Tool("exiftool -s3 -Photoshop:XResolution -Photoshop:YResolution"), "150\n120");
  EXPECT_EQ(Tool("exiftool -s3 -Photoshop:SlicesGroupName"), "Untitled-1")
      << "other resources stay";
}

TEST_F(JpegWriter, IptcCaptionAndKeywordsReachExiftool) {
  // Record 2, datasets 120 and 25, which exiftool reads back as the caption and the keywords.
  io_.Params.WriteIPTCField(2, 120, "A caption");
  io_.Params.WriteIPTCField(2, 25, "sea, sky,sun");
  Save();
  // The keyword string is expected to be split at its commas with the spaces trimmed, which
  // exiftool then lists as "sea, sky, sun".
  EXPECT_EQ(Tool("exiftool -s3 -IPTC:Caption-Abstract -IPTC:Keywords"), "A caption\nsea, sky, sun");

  // Kept untouched, the source's APP13 travels byte for byte; cleared, it goes.
  const std::string source = CorpusFile("exif/pillow/iptc.jpg");
  io_.LoadFromFile(source);
  EXPECT_EQ(FindSegment(FileSegments(Save()), 0xED)->data,
            FindSegment(FileSegments(ReadFile(source)), 0xED)->data);
  EXPECT_EQ(Tool("exiftool -s3 -IPTC:City"), "Budapest");
  // Once the IPTC record is cleared, no APP13 segment is written.
  io_.Params.IPTC_Info.Clear();
  EXPECT_EQ(FindSegment(FileSegments(Save()), 0xED), nullptr);
}

TEST_F(JpegWriter, OneBitPicturesAreWrittenAsBlackAndWhite) {
  TImBitmap& bits = bitmap_;
  ASSERT_TRUE(bits.Allocate(16, 8, im1g));
  // Each 0xF0 byte gives four set bits then four clear ones, so pixels 0–3 and 8–11 of every row
  // are white and 4–7 and 12–15 are black.
  for (int y = 0; y < 8; ++y) bits.ScanLine(y)[0] = bits.ScanLine(y)[1] = 0xF0;  // white, black
  io_.Params.JPEG_Quality = 100;
  Save();
  // Saving leaves the work buffer in its 1-bit format.
  EXPECT_EQ(bitmap_.PixelFormat(), im1g);
  const TRawPicture grey = PillowPixels(file_, "L");
  ASSERT_EQ(grey.width, 16);
  for (int x = 0; x < 16; ++x)
    EXPECT_NEAR(std::uint8_t(grey.pixels[4 * 16 + x]), (x / 4) % 2 ? 0 : 255, 8) << x;
}

// Accepts writes until the stream would pass 1000 bytes. After that each write returns 0 and
// stores nothing.
class FailingStream : public TMemoryStream {
 public:
  std::size_t Write(const void* buffer, std::size_t count) override {
    return Size() + std::int64_t(count) > 1000 ? 0 : TMemoryStream::Write(buffer, count);
  }
};

TEST_F(JpegWriter, FailuresOfTheEncoderAndTheStream) {
  // JPEG stores dimensions in 16 bits, so 70000 cannot be written.
  TImBitmap wide(70000, 1, im24RGB);  // wider than the format allows
  TImageIO io(&wide);
  // An encoder failure reaches the caller as an exception and also sets Aborting.
  EXPECT_THROW(io.SaveToFile(dir_.File("wide.jpg")), EJpegException);
  EXPECT_TRUE(io.Aborting);

  FailingStream stream;
  // A failing stream sets Aborting without throwing.
  EXPECT_NO_THROW(io_.SaveToStream(stream, 3));
  EXPECT_TRUE(io_.Aborting);

  TImBitmap empty;
  TImageIO emptyIo(&empty);
  // An empty buffer sets Aborting, and the file it leaves reads back as no bytes.
  emptyIo.SaveToFile(dir_.File("empty.jpg"));
  EXPECT_TRUE(emptyIo.Aborting);
  EXPECT_EQ(ReadFile(dir_.File("empty.jpg")), "");
}

}  // namespace
}  // namespace scalvo::test
