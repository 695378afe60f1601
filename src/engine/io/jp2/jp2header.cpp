/*
 * Walks the top-level boxes of a JP2 file to find the image header box, which must be the first
 * box inside the header box, and decodes its fields big-endian. ReadJp2ImageHeader puts the stream
 * back where it started. Jp2HeaderAgrees compares those fields with the code stream header that
 * OpenJPEG read.
 */
#include "engine/io/jp2/jp2header.h"

#include "engine/stream/imstream.h"

namespace scalvo {

namespace {

// The boxes before the header box are a handful (signature, file type, perhaps a few
// others); a file that keeps us walking longer is not worth reading.
constexpr int kMaxBoxes = 64;

// Folds bytes most significant first; up to eight fit. For example {0, 0, 0, 12} gives 12.
std::uint64_t BigEndian(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

// Packs the four characters as a box header stores its type, so Type("jp2h") compares directly
// with TBox::type.
constexpr std::uint32_t Type(const char (&name)[5]) {
  return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
         std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}

struct TBox {
  std::uint32_t type = 0;
  std::int64_t content = 0, end = 0;  // absolute positions
};

// The box at the stream's position, bounded by limit; nothing when it does not fit.
std::optional<TBox> NextBox(TImStream& stream, std::int64_t limit) {
  // Room for the 4-byte length, the 4-byte type and an optional 8-byte extended length.
  std::uint8_t head[16];
  const std::int64_t start = stream.Position();
  if (!stream.ReadExact(head, 8)) return std::nullopt;
  TBox box;
  box.type = std::uint32_t(BigEndian(head + 4, 4));
  std::uint64_t length = BigEndian(head, 4);
  std::int64_t headerLength = 8;
  // A length of 1 means a 64-bit length follows, making the header 16 bytes.
  if (length == 1) {
    if (!stream.ReadExact(head + 8, 8)) return std::nullopt;
    length = BigEndian(head + 8, 8);
    headerLength = 16;
  } else if (length == 0) {
    length = std::uint64_t(limit - start);
  }
  // Lengths shorter than the header or running past limit are refused, so end never exceeds the
  // enclosing box. For example a length of 5 with an 8-byte header gives nothing.
  if (length < std::uint64_t(headerLength) || length > std::uint64_t(limit - start))
    return std::nullopt;
  box.content = start + headerLength;
  box.end = start + std::int64_t(length);
  return box;
}

std::optional<TJp2ImageHeader> FindImageHeader(TImStream& stream) {
  const std::int64_t limit = stream.Size();
  for (int i = 0; i < kMaxBoxes; ++i) {
    const auto box = NextBox(stream, limit);
    if (!box) return std::nullopt;
    if (box->type == Type("jp2h")) {
      // The stream now stands at the header box's content, so only its first box is examined.
      const auto ihdr = NextBox(stream, box->end);
      std::uint8_t b[14];
      if (!ihdr || ihdr->type != Type("ihdr") || ihdr->end - ihdr->content < 14 ||
          !stream.ReadExact(b, sizeof b))
        return std::nullopt;
      // The box stores height before width; bytes 11 to 13 are not used here.
      return TJp2ImageHeader{std::uint32_t(BigEndian(b, 4)), std::uint32_t(BigEndian(b + 4, 4)),
                             std::uint16_t(BigEndian(b + 8, 2)), b[10]};
    }
    if (!stream.Seek(box->end)) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<TJp2ImageHeader> ReadJp2ImageHeader(TImStream& stream) {
  const std::int64_t start = stream.Position();
  auto header = FindImageHeader(stream);
  if (!stream.Seek(start)) return std::nullopt;
  return header;
}

bool Jp2HeaderAgrees(const TJp2ImageHeader& header, const opj_image_t& image) {
  if (header.width != image.x1 - image.x0 || header.height != image.y1 - image.y0 ||
      header.components != image.numcomps)
    return false;
  // With 255 the per-component precisions are not checked.
  if (header.bitsPerComponent == 255) return true;
  // The low seven bits hold the precision minus one and the high bit the sign: 0x07 is 8-bit
  // unsigned, 0x8F is 16-bit signed.
  const OPJ_UINT32 precision = (header.bitsPerComponent & 0x7F) + 1u;
  const OPJ_UINT32 sign = header.bitsPerComponent >> 7;
  for (OPJ_UINT32 i = 0; i < image.numcomps; ++i)
    if (image.comps[i].prec != precision || image.comps[i].sgnd != sign) return false;
  return true;
}

}  // namespace scalvo
