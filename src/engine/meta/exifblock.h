// The EXIF block: reading it into the EXIF fields and building it back from them. In a JPEG file
// the block is the payload of an APP1 segment: "Exif", 0, 0 and a TIFF structure holding directory
// 0 with its Exif and GPS sub-directories, and directory 1 with the thumbnail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace scalvo {

class TImBitmap;
struct TExifFields;
class TTiffReader;
class TTiffDirectory;
class TTiffWriter;
class TTiffDirectoryBuilder;

// The thumbnail is a JPEG stream; the JPEG codec lends these two so that metadata needs no
// codec. The decoder gives null or an empty picture when the stream cannot be decoded or
// is above maxSide pixels a side; the encoder gives an empty stream on failure.
using TExifThumbnailDecoder = std::unique_ptr<TImBitmap> (*)(const std::vector<std::uint8_t>& jpeg,
                                                             int maxSide);
using TExifThumbnailEncoder = std::vector<std::uint8_t> (*)(const TImBitmap& thumbnail);
// A thumbnail stored as strips (directory 1 without a JPEG stream) is a small TIFF picture:
// the TIFF codec lends this one, given the block's TIFF structure, with the same rules.
using TExifStripThumbnailDecoder = std::unique_ptr<TImBitmap> (*)(const std::uint8_t* tiff,
                                                                  std::size_t length, int maxSide);

// Fills the EXIF fields from an APP1 payload and sets EXIF_HasEXIFData. Returns false,
// changing nothing, when the bytes up to the first NUL do not spell "Exif" or no TIFF
// header follows. Damaged offsets and counts give the tags' unset values; a thumbnail
// that cannot be decoded (or is above 400 pixels a side, or there is no decoder for its
// kind) leaves
// EXIF_Bitmap empty.
bool ReadExifBlock(const std::uint8_t* data, std::size_t length, TExifFields& fields,
                   TExifThumbnailDecoder decode = nullptr,
                   TExifStripThumbnailDecoder decodeStrips = nullptr);

// The APP1 payload built from the fields ("Exif", 0, 0 and a little-endian TIFF
// structure), with `orientation` as the orientation tag. Only the tags of the fields are
// written, and the maker note; the thumbnail only with an encoder.
std::vector<std::uint8_t> WriteExifBlock(const TExifFields& fields, int orientation,
                                         TExifThumbnailEncoder encode = nullptr);

// The EXIF tags of a TIFF structure whose directory 0 is `main`, for readers of whole TIFF
// files: fills every EXIF field but the thumbnail.
void ReadExifTags(const TTiffReader& reader, const TTiffDirectory& main, TExifFields& fields);
// Writes the Exif and GPS sub-directories and adds the directory 0 tags (with the
// sub-directory pointers and `orientation`) to `main`, for writers of whole TIFF files.
void WriteExifTags(TTiffWriter& writer, TTiffDirectoryBuilder& main, const TExifFields& fields,
                   int orientation);

}  // namespace scalvo
