// The EXIF block: reading it into the EXIF fields of the file parameters record and
// building it back from them. In a JPEG file the block is the payload of an APP1 segment:
// "Exif", 0, 0 and a TIFF structure holding directory 0 with its Exif and GPS
// sub-directories, and directory 1 with the thumbnail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace scalvo {

class TFileParams;
class TTiffReader;
class TTiffDirectory;
class TTiffWriter;
class TTiffDirectoryBuilder;

// Fills the record's EXIF fields from an APP1 payload and sets EXIF_HasEXIFData. Returns
// false, changing nothing, when the bytes up to the first NUL do not spell "Exif" or no
// TIFF header follows. Damaged offsets and counts give the tags' unset values; a
// thumbnail that cannot be decoded (or is above 400 pixels a side) leaves EXIF_Bitmap empty.
bool ReadExifBlock(const std::uint8_t* data, std::size_t length, TFileParams& params);

// The APP1 payload built from the record ("Exif", 0, 0 and a little-endian TIFF
// structure). Only the tags of the record's fields are written, and the maker note.
std::vector<std::uint8_t> WriteExifBlock(const TFileParams& params);

// The EXIF tags of a TIFF structure whose directory 0 is `main`, for readers of whole TIFF
// files: fills every EXIF field but the thumbnail.
void ReadExifTags(const TTiffReader& reader, const TTiffDirectory& main, TFileParams& params);
// Writes the Exif and GPS sub-directories and adds the directory 0 tags (with the
// sub-directory pointers) to `main`, for writers of whole TIFF files.
void WriteExifTags(TTiffWriter& writer, TTiffDirectoryBuilder& main, const TFileParams& params);

}  // namespace scalvo
