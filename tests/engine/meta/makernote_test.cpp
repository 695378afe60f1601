#include "engine/meta/makernote.h"

#include <gtest/gtest.h>

#include <string_view>

#include "engine/meta/exifblock.h"
#include "engine/meta/exiffields.h"
#include "engine/meta/tiffdir.h"
#include "handtiff.h"
#include "support/exiftool.h"
#include "support/testsupport.h"

namespace scalvo {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::string_view_literals;

Bytes B(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

TEST(MakerNote, LayoutIsTheFirstSignatureTheNoteStartsWith) {
  struct Case {
    std::string_view note;
    std::size_t signatureLength;
    TImEXIFMakerNoteBase base;
    TImEXIFMakerNoteHeaderType header;
    TImEXIFMakerNoteByteOrder order;
  };
  const Case cases[] = {
      {"\x12\x00\x01\x00"sv, 0, immnAbsolute, immnNONE, imboFromEXIF},  // no signature
      {"SONY DSC \0\0\0\x05\0"sv, 12, immnAbsolute, immnNONE, imboFromEXIF},
      {"Nikon\0\x02\x10\0\0MM\0*"sv, 10, immnTIFFHeader, immnTIFF, imboFromTIFFHeader},
      {"Nikon\0\x01\0\x03\0"sv, 8, immnAbsolute, immnNONE, imboFromEXIF},
      {"QVC\0\0\0\0\x02"sv, 6, immnAbsolute, immnNONE, imboBigEndian},
      {"FUJIFILM\x0c\0\0\0"sv, 8, immnTIFFHeader, immnIFDOFFSET, imboLittleEndian},
      {"LEICA\0\0\0\x01\0"sv, 8, immnTIFFHeader, immnNONE, imboFromEXIF},
      {"Panasonic\0\0\0"sv, 12, immnAbsolute, immnNONE, imboFromEXIF},
      {"Nikon\0\x02\x00\0\0II"sv, 0, immnAbsolute, immnNONE, imboFromEXIF},  // unknown version
  };
  for (const Case& c : cases) {
    const Bytes note = B(c.note);
    const TImEXIFMakerNoteDeviceInfo info = MakerNoteLayout(note.data(), note.size());
    EXPECT_EQ(info.signature.size(), c.signatureLength) << c.note;
    EXPECT_EQ(info.base, c.base) << c.note;
    EXPECT_EQ(info.headerType, c.header) << c.note;
    EXPECT_EQ(info.byteOrder, c.order) << c.note;
  }
}

// A big-endian EXIF block whose maker note (no signature, absolute offsets) follows the
// block's byte order: three entries, two of them with values after the directory.
Bytes BigEndianCanonBlock() {
  test::HandTiff t(true);
  t.U16(2).Entry(271, ttAscii, 6, 38).Entry(34665, ttLong, 1, 44).U32(0);
  t.Text(std::string("Canon\0", 6));
  t.U16(1).Entry(37500, ttUndefined, 58, 62).U32(0);
  t.U16(3)
      .Entry(0x0001, ttShort, 4, 104)
      .Entry(0x0006, ttAscii, 8, 112)
      .Entry(0x000c, ttLong, 1, 123456789)
      .U32(0);
  t.U16(1).U16(2).U16(3).U16(4);
  t.Text(std::string("IMG:EOS\0", 8));
  return test::Join(B("Exif\0\0"sv), t.Data());
}

// The rewritten block is little-endian, so a note that follows the block's byte order must
// be turned into little-endian too, or every reader decodes it wrongly.
TEST(MakerNote, NoteOfABigEndianBlockIsWrittenLittleEndian) {
  const Bytes source = BigEndianCanonBlock();
  TExifFields p;
  ASSERT_TRUE(ReadExifBlock(source.data(), source.size(), p));
  const TImTagsHandler& note = p.EXIF_MakerNote;
  ASSERT_TRUE(note.Parsed());
  EXPECT_TRUE(note.BigEndian());
  EXPECT_FALSE(note.WrittenBigEndian());

  const std::vector<std::uint8_t> written = WriteExifBlock(p, p.EXIF_Orientation);
  TExifFields again;
  ASSERT_TRUE(ReadExifBlock(written.data(), written.size(), again));
  const TImTagsHandler& copy = again.EXIF_MakerNote;
  ASSERT_TRUE(copy.Parsed());
  EXPECT_FALSE(copy.BigEndian());
  ASSERT_EQ(copy.Entries().size(), 3u);
  EXPECT_EQ(copy.Entries()[0].value, (Bytes{1, 0, 2, 0, 3, 0, 4, 0}));
  EXPECT_EQ(copy.Entries()[1].value, B("IMG:EOS\0"sv));
  EXPECT_EQ(copy.Entries()[2].value, (Bytes{0x15, 0xCD, 0x5B, 0x07}));

  // exiftool decodes the same fields from both files.
  test::TempDir dir;
  const std::string jpeg = test::ReadFile(test::CorpusFile("jpeg/pillow/hopper.jpg"));
  const auto asFile = [&](const std::string& name, const std::vector<std::uint8_t>& block) {
    test::WriteFile(dir.File(name),
                    test::ReplaceExifPayload(jpeg, std::string(block.begin(), block.end())));
    return test::ExiftoolTags(dir.File(name), "-MakerNotes:all");
  };
  const auto before = asFile("source.jpg", source);
  const auto after = asFile("copy.jpg", written);
  EXPECT_EQ(before.at("Canon:SerialNumber"), "123456789");
  EXPECT_EQ(before.at("Canon:CanonImageType"), "IMG:EOS");
  EXPECT_EQ(after, before);
}

TEST(MakerNote, ValuesOutsideTheNoteAreDroppedAndOversizedDirectoriesKeptRaw) {
  // Entry 1's value lies past the note's end; entry 2's is inline.
  Bytes note;
  {
    test::HandTiff n(false);
    n.Data().clear();
    n.U16(2).Entry(1, ttLong, 4, 1000).Entry(2, ttShort, 2, 0x00070006).U32(0);
    note = n.Data();
  }
  TImTagsHandler handler;
  handler.Read(note.data(), note.size(), 100, false);
  ASSERT_TRUE(handler.Parsed());
  EXPECT_EQ(handler.Entries()[0].count, 0u);
  const Bytes rebuilt = handler.Build(200);
  EXPECT_EQ(rebuilt.size(), note.size());
  TImTagsHandler again;
  again.Read(rebuilt.data(), rebuilt.size(), 200, false);
  EXPECT_EQ(again.Entries()[0].count, 0u);
  EXPECT_EQ(again.Entries()[1].value, (Bytes{6, 0, 7, 0}));

  // 300 entries: more than a note may hold; kept and written as the bytes it came as.
  Bytes big(2 + 300 * 12 + 4, 0);
  big[0] = 0x2C;
  big[1] = 0x01;
  TImTagsHandler raw;
  raw.Read(big.data(), big.size(), 100, false);
  EXPECT_FALSE(raw.Parsed());
  EXPECT_EQ(raw.Build(500), big);

  // A note that would grow beyond 65000 bytes is not written at all.
  // One UNDEFINED entry of 65552 bytes at offset 18.
  Bytes huge = {1, 0, 1, 0, ttUndefined, 0, 0x10, 0x00, 0x01, 0x00, 18, 0, 0, 0, 0, 0, 0, 0};
  huge.resize(18 + 0x10010, 0x55);
  TImTagsHandler tooBig;
  tooBig.Read(huge.data(), huge.size(), 0, false);
  ASSERT_TRUE(tooBig.Parsed());
  EXPECT_TRUE(tooBig.Build(0).empty());
}

TEST(MakerNote, NotesWithTheirOwnHeaderKeepTheirBytesAndOrder) {
  // A big-endian note with its own TIFF header inside a little-endian block: offsets count
  // from that header, so the note is copied as it is, sub-directories included.
  test::HandTiff n(true);
  n.U16(2).Entry(1, ttUndefined, 4, 0x30323130).Entry(0x11, ttLong, 1, 38).U32(0);
  n.U16(1).Entry(0x201, ttLong, 1, 77).U32(0);  // a preview sub-directory no entry lists
  const Bytes note = test::Join(B("Nikon\0\x02\x10\0\0"sv), n.Data());
  TImTagsHandler handler;
  handler.Read(note.data(), note.size(), 500, false);
  ASSERT_TRUE(handler.Parsed());
  EXPECT_TRUE(handler.BigEndian());
  EXPECT_TRUE(handler.WrittenBigEndian());
  EXPECT_EQ(handler.Build(900), note);
}

}  // namespace
}  // namespace scalvo
