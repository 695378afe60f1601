// Damage in a PNG's ancillary chunks costs that chunk only; damage in a critical chunk
// costs the file. The fixtures are a corpus PNG with one chunk added or bent.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "codeccheck.h"
#include "engine/image/imbitmap.h"
#include "engine/io/formattable.h"
#include "engine/io/imageio.h"
#include "engine/stream/byteorder.h"
#include "support/testsupport.h"

namespace scalvo::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A palette file: it has a PLTE chunk to bend as well.
constexpr const char* kBase = "png/pngsuite/basn3p08.png";

// BaseBytes reads the corpus file again on every call, so each fixture that With or WithBadCrc
// builds starts from unmodified bytes and no case sees another's change.
Bytes BaseBytes() {
  const std::string s = ReadFile(CorpusFile(kBase));
  return Bytes(s.begin(), s.end());
}

// One chunk as Chunks splits it: only type and data are kept, because Assemble recomputes the
// length and the CRC; badCrc asks Assemble to store a CRC that fails the check.
struct Chunk {
  std::string type;
  Bytes data;
  bool badCrc = false;
};

// The file's chunks, after the 8-byte signature.
std::vector<Chunk> Chunks(const Bytes& png) {
  std::vector<Chunk> chunks;
  // Each chunk is a 4-byte length, a 4-byte type, its data and a 4-byte CRC, hence the 12 on top
  // of length; the loop stops once fewer than 12 bytes remain. Example: a header chunk with 13
  // data bytes at offset 8 moves at to 33.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = ReadBE32(&png[at]);
    // The stored CRC is not read, so a file rebuilt by Assemble always carries fresh CRCs unless
    // badCrc is set.
    chunks.push_back({std::string(png.begin() + at + 4, png.begin() + at + 8),
                      Bytes(png.begin() + at + 8, png.begin() + at + 8 + length)});
    at += 12 + length;
  }
  return chunks;
}

Bytes Assemble(const std::vector<Chunk>& chunks) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const Chunk& c : chunks) {
    Put32(png, std::uint32_t(c.data.size()), true);
    // The CRC covers the type and the data but not the length field, so its start is remembered
    // before the type is appended.
    const std::size_t typeAt = png.size();
    png.insert(png.end(), c.type.begin(), c.type.end());
    png.insert(png.end(), c.data.begin(), c.data.end());
    // A crc32 that starts from 0 is zlib's plain CRC-32, the checksum that PNG chunks carry.
    std::uint32_t crc = std::uint32_t(crc32(0, &png[typeAt], uInt(png.size() - typeAt)));
    // Flipping the lowest bit leaves the chunk intact and makes only its checksum wrong.
    if (c.badCrc) crc ^= 1;
    Put32(png, crc, true);
  }
  return png;
}

// The base file with extra inserted before its first chunk of type before.
Bytes With(const Chunk& extra, const std::string& before) {
  std::vector<Chunk> chunks = Chunks(BaseBytes());
  // Only the first chunk of type before gets extra in front of it; the loop breaks at once because
  // insert invalidates it. With no such chunk the file is just reassembled unchanged.
  for (auto it = chunks.begin(); it != chunks.end(); ++it)
    if (it->type == before) {
      chunks.insert(it, extra);
      break;
    }
  return Assemble(chunks);
}

// The base file with the CRC of its first chunk of type broken.
Bytes WithBadCrc(const std::string& type) {
  std::vector<Chunk> chunks = Chunks(BaseBytes());
  // Only the first chunk of that type is marked; with no such chunk the file stays valid.
  for (Chunk& c : chunks)
    if (c.type == type) {
      c.badCrc = true;
      break;
    }
  return Assemble(chunks);
}

// The bytes of s with no terminator; text chunks need their separators added by the caller.
Bytes Text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

Bytes Compressed(const std::string& s) {
  // compressBound gives zlib's worst-case output size; the buffer is cut back to the size compress
  // reports.
  Bytes out(compressBound(uLong(s.size())));
  uLongf size = uLongf(out.size());
  compress(out.data(), &size, reinterpret_cast<const Bytef*>(s.data()), uLong(s.size()));
  out.resize(size);
  return out;
}

struct Read {
  bool aborting;
  RgbaPicture picture;
  std::vector<std::string> textKeys;
};

Read ReadPng(const Bytes& bytes) {
  TImBitmap bitmap;
  TImageIO io(&bitmap);
  TMemoryStream stream(bytes.data(), bytes.size());
  io.LoadFromStream(stream, ioPNG);
  // The picture is converted only when the read did not abort, so an aborted read yields an empty
  // picture rather than whatever the bitmap holds.
  return {io.Aborting, io.Aborting ? RgbaPicture{} : ToRgba(bitmap), io.Params.PNG_TextKeys};
}

TEST(PngAncillary, DamagedAncillaryChunksAreDroppedAndThePictureRead) {
  // The undamaged file's pixels are the reference that every damaged case must reproduce exactly.
  const Read original = ReadPng(BaseBytes());
  ASSERT_FALSE(original.aborting);
  Bytes badDeflate = Text("Profile");
  badDeflate.insert(badDeflate.end(), {0, 0, 0x78, 0x9C, 0xDE, 0xAD, 0xBE, 0xEF});
  Bytes zText = Text("Comment");
  zText.insert(zText.end(), {0, 0, 0x78, 0x9C, 1, 2, 3});
  Bytes iText = Text("Title");
  iText.insert(iText.end(), {0, 1, 0});  // compressed, then cut before language and text
  Bytes unknownMethod = Text("Profile");
  unknownMethod.push_back(0);
  // The second byte after the keyword is 1 instead of 0, while the data that follows is a valid
  // zlib stream, so only the method byte is at fault.
  unknownMethod.push_back(1);
  const Bytes goodProfileData = Compressed("not a profile");
  unknownMethod.insert(unknownMethod.end(), goodProfileData.begin(), goodProfileData.end());
  struct Case {
    const char* name;
    Bytes png;
  };
  const Case cases[] = {
      {"iCCP with damaged compressed data", With({"iCCP", badDeflate}, "PLTE")},
      {"iCCP with an unknown compression method", With({"iCCP", unknownMethod}, "PLTE")},
      {"iCCP whose data is no profile", With({"iCCP",
                                              [&] {
                                                // Same layout as unknownMethod but with method 0, so
                                                // the data inflates and only its content fails to be
                                                // a profile.
                                                Bytes b = Text("Profile");
                                                b.insert(b.end(), {0, 0});
                                                b.insert(b.end(), goodProfileData.begin(),
                                                         goodProfileData.end());
                                                return b;
                                              }()},
                                             "PLTE")},
      {"tEXt with a bad CRC", With({"tEXt", Text(std::string("Title\0Hello", 11)), true}, "IDAT")},
      {"zTXt with damaged compressed data", With({"zTXt", zText}, "IDAT")},
      {"iTXt cut short", With({"iTXt", iText}, "IDAT")},
      {"bKGD index beyond the palette", With({"bKGD", {255}}, "IDAT")},
      {"bKGD of the wrong length", With({"bKGD", {1, 2, 3}}, "IDAT")},
      {"pHYs with a bad CRC", With({"pHYs", Bytes(9, 1), true}, "IDAT")},
      {"tRNS longer than the palette", With({"tRNS", Bytes(300, 7)}, "IDAT")},
      {"tEXt after the image with a bad CRC",
       With({"tEXt", Text(std::string("Title\0Hello", 11)), true}, "IEND")},
  };
  // Every case must read, give the original pixels and contribute no text key, so a damaged text
  // chunk is dropped whole rather than kept in part.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read read = ReadPng(c.png);
    ASSERT_FALSE(read.aborting);
    EXPECT_EQ(Difference(read.picture, original.picture, 0, true), "");
    EXPECT_TRUE(read.textKeys.empty());
  }
}

TEST(PngAncillary, DamagedCriticalChunksFailTheRead) {
  const std::pair<const char*, Bytes> cases[] = {
      {"IHDR with a bad CRC", WithBadCrc("IHDR")},
      {"PLTE with a bad CRC", WithBadCrc("PLTE")},
      {"IDAT with a bad CRC", WithBadCrc("IDAT")},
      {"unknown critical chunk", With({"CRIT", Bytes(4, 0)}, "IDAT")},
  };
  for (const auto& [name, png] : cases) EXPECT_TRUE(ReadPng(png).aborting) << name;
}

// A good text chunk next to a damaged one survives.
TEST(PngAncillary, GoodChunksBesideADamagedOneAreKept) {
  Bytes broken = Text("Broken");
  broken.insert(broken.end(), {0, 0, 0x78, 0x9C, 1});
  std::vector<Chunk> chunks = Chunks(With({"tEXt", Text(std::string("Author\0Me", 9))}, "IDAT"));
  // The damaged zTXt goes directly after the first chunk, far from the good tEXt before IDAT, and
  // its key must not appear next to "Author".
  chunks.insert(chunks.begin() + 1, {"zTXt", broken});
  const Read read = ReadPng(Assemble(chunks));
  ASSERT_FALSE(read.aborting);
  EXPECT_EQ(read.textKeys, std::vector<std::string>{"Author"});
}

// Independent readers agree that the picture is there.
TEST(PngAncillary, ImageMagickReadsTheDamagedProfileFileAsWeDo) {
  // The same file that png_corpus_test lists as readable despite its damaged profile.
  const std::string path = CorpusFile("png/pillow/unknown_compression_method.png");
  TImBitmap bitmap;
  TImageIO io(&bitmap);
  io.LoadFromFile(path);
  ASSERT_FALSE(io.Aborting);
  EXPECT_EQ(Difference(ToRgba(bitmap), ReadWithTool("magick", path), 0, true), "");
}

}  // namespace
}  // namespace scalvo::test
