// Option enumerations of the file parameters record. Values are fixed.
#pragma once

#include <cstdint>

namespace scalvo {

// Every enumeration here is stored in one byte (std::uint8_t), so no value can go above 255.
enum TIOJPEGColorspace : std::uint8_t {
  ioJPEG_RGB = 0,
  ioJPEG_GRAYLEV = 1,
  ioJPEG_YCbCr = 2,
  ioJPEG_CMYK = 3,
  ioJPEG_YCbCrK = 4,
};
enum TIOJPEGDctMethod : std::uint8_t { ioJPEG_ISLOW = 0, ioJPEG_IFAST = 1, ioJPEG_FLOAT = 2 };
// The numbering does not follow the amount of subsampling: ioJPEG_NONE is 2, after ioJPEG_HIGH.
enum TIOJPEGCromaSubsampling : std::uint8_t { ioJPEG_MEDIUM = 0, ioJPEG_HIGH = 1, ioJPEG_NONE = 2 };
enum TIOJPEGScale : std::uint8_t {
  ioJPEG_AUTOCALC = 0,
  ioJPEG_FULLSIZE = 1,
  ioJPEG_HALF = 2,
  ioJPEG_QUARTER = 3,
  ioJPEG_EIGHTH = 4,
};

enum TIOTIFFCompression : std::uint8_t {
  ioTIFF_UNCOMPRESSED = 0,
  ioTIFF_CCITT1D = 1,
  ioTIFF_G3FAX1D = 2,
  ioTIFF_G3FAX2D = 3,
  ioTIFF_G4FAX = 4,
  ioTIFF_LZW = 5,
  ioTIFF_OLDJPEG = 6,
  ioTIFF_JPEG = 7,
  ioTIFF_PACKBITS = 8,
  ioTIFF_ZIP = 9,
  ioTIFF_DEFLATE = 10,
  // The last value, past every named compression.
  ioTIFF_UNKNOWN = 11,
};
enum TIOTIFFPhotometInterpret : std::uint8_t {
  ioTIFF_WHITEISZERO = 0,
  ioTIFF_BLACKISZERO = 1,
  ioTIFF_RGB = 2,
  ioTIFF_RGBPALETTE = 3,
  ioTIFF_TRANSPMASK = 4,
  ioTIFF_CMYK = 5,
  ioTIFF_YCBCR = 6,
  ioTIFF_CIELAB = 7,
};
enum TIOByteOrder : std::uint8_t { ioBigEndian = 0, ioLittleEndian = 1 };

// The jp2codec.h writers write a single grey component for ioJ2000_GRAYLEV.
enum TIOJ2000ColorSpace : std::uint8_t { ioJ2000_GRAYLEV = 0, ioJ2000_RGB = 1, ioJ2000_YCbCr = 2 };
// J2000OptionString maps ioJ2000_Resolution to the rlcp progression order and every other value,
// ioJ2000_Rate included, to lrcp.
enum TIOJ2000ScalableBy : std::uint8_t { ioJ2000_Rate = 0, ioJ2000_Resolution = 1 };

// This is the record's own numbering, not the filter type bytes PNG stores (there Up is 2 and
// Paeth 4), so these values cannot go into a PNG row unchanged.
enum TIOPNGFilter : std::uint8_t {
  ioPNG_FILTER_NONE = 0,
  ioPNG_FILTER_SUB = 1,
  ioPNG_FILTER_PAETH = 2,
  ioPNG_FILTER_UP = 3,
  ioPNG_FILTER_AVG = 4,
  ioPNG_FILTER_ALL = 5,
};

enum TIOBMPVersion : std::uint8_t {
  ioBMP_BM = 0,
  ioBMP_BM3 = 1,
  ioBMP_BMOS2V1 = 2,
  ioBMP_BMOS2V2 = 3,
};
enum TIOBMPCompression : std::uint8_t { ioBMP_UNCOMPRESSED = 0, ioBMP_RLE = 1 };

enum TImGIFAction : std::uint8_t {
  ioGIF_None = 0,
  ioGIF_DontRemove = 1,
  ioGIF_DrawBackground = 2,
  ioGIF_RestorePrev = 3,
};

}  // namespace scalvo
