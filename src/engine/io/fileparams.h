// TFileParams: what a reader learned about a file and what a writer needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/image/imtypes.h"
#include "engine/io/ioenums.h"
#include "engine/meta/exiffields.h"
#include "engine/meta/iptc.h"
#include "engine/meta/markerlist.h"

namespace scalvo {

class TImageIO;

constexpr int kDefaultDpi = 300;

// A colour profile as raw ICC bytes; empty means none (for output: sRGB).
struct TICCProfile {
  std::vector<std::uint8_t> data;
  bool IsEmpty() const { return data.empty(); }
  void Clear() { data.clear(); }
};

// One per TImageIO. Fields are public and named format_option; the grouped setters keep
// related fields equal and are what callers should use for those fields.
class TFileParams : public TExifFields {
 public:
  // owner may be null; with an owner, SetDefaultParams takes the attached buffer's size.
  explicit TFileParams(TImageIO* owner = nullptr);

  // Every field back to its default; lists, EXIF and profiles cleared.
  void SetDefaultParams();
  // Forgets what the previous file told (metadata, text, input profile); keeps options
  // and resolution.
  void ResetInfo();
  // Drops the EXIF block: every EXIF field unset and the first EXIF segment deleted.
  void ResetEXIF();
  // Rebuilds the EXIF thumbnail from the owner's current picture: 160 pixels wide (smaller
  // pictures are enlarged), height in proportion. Without a picture nothing changes.
  void UpdateEXIFThumbnail();
  void Assign(const TFileParams& source) { *this = source; }
  // After the EXIF fields were read from a file: the resolution and orientation they
  // carry become the record's (DpiX, DpiY, TIFF_Orientation).
  void ApplyEXIFFields();

  void SetDpiX(int dpi);
  void SetDpiY(int dpi);
  void SetDpi(int dpiX, int dpiY);
  void SetEXIF_XResolution(double value);
  void SetEXIF_YResolution(double value);
  void SetEXIF_Orientation(int orientation);
  void SetTIFF_Orientation(int orientation);
  void SetImageIndex(int index);
  void SetImageCount(int count);
  void SetEnableAdjustOrientation(bool enable);
  void SetGetThumbnail(bool get);

  // IPTC records by record and dataset number. Reading gives the first match's text
  // without trailing NULs and with carriage returns as blanks; keywords (2:25) give every
  // match joined with ", ". The list forms read or replace every match.
  std::string ReadIPTCField(int record, int dataset) const;
  std::vector<std::string> ReadIPTCFieldList(int record, int dataset) const;
  // Keywords are split at commas and trimmed, one record each. Other fields: the first
  // match takes the text, an empty text deletes it, a missing one is appended.
  void WriteIPTCField(int record, int dataset, const std::string& text);
  // Every match replaced by one record per non-empty value, where the first match was.
  void WriteIPTCField(int record, int dataset, const std::vector<std::string>& values);
  void ClearIPTCField(int record, int dataset);
  // The same for the application record (2).
  std::string GetIPTC_Photoshop(int dataset) const { return ReadIPTCField(2, dataset); }
  void SetIPTC_Photoshop(int dataset, const std::string& text) { WriteIPTCField(2, dataset, text); }

  TImageIO* Owner() const { return owner_.io; }

  // General fields.
  std::string FileName;
  int FileType = 0;
  int BitsPerSample = 8;
  int SamplesPerPixel = 3;
  int Width = 0;
  int Height = 0;
  int DpiX = kDefaultDpi;
  int DpiY = kDefaultDpi;
  int ImageIndex = 0;
  int ImageCount = 0;
  bool GetThumbnail = false;
  bool EnableAdjustOrientation = false;
  int OriginalWidth = 0;
  int OriginalHeight = 0;
  bool IsNativePixelFormat = false;
  std::vector<TRGB> ColorMap;
  int ColorMapCount = 0;
  TICCProfile InputICCProfile;
  TICCProfile OutputICCProfile;
  TICCProfile DefaultICCProfile;
  TImIPTCInfoList IPTC_Info;
  std::string XMP_Info;
  TImMarkerList JPEG_MarkerList;

  // JPEG.
  TIOJPEGColorspace JPEG_ColorSpace = ioJPEG_YCbCr;
  int JPEG_Quality = 80;
  TIOJPEGDctMethod JPEG_DCTMethod = ioJPEG_ISLOW;
  TIOJPEGCromaSubsampling JPEG_CromaSubsampling = ioJPEG_HIGH;
  bool JPEG_OptimalHuffman = false;
  int JPEG_Smooth = 0;
  bool JPEG_Progressive = false;
  TIOJPEGScale JPEG_Scale = ioJPEG_FULLSIZE;
  int JPEG_Scale_Used = 1;
  // Decode at this many eighths of the stored size (1..16), in place of JPEG_Scale; 0
  // leaves the scale to JPEG_Scale. JPEG_Scale_Used is then 8.
  int JPEG_ScaleEighths = 0;
  int JPEG_WarningTot = 0;
  int JPEG_WarningCode = 0;
  bool JPEG_EnableAdjustOrientation = false;
  bool JPEG_GetExifThumbnail = false;
  // The quality (1..100) the file read was written with, from its quantization tables;
  // 100 when unknown.
  int JPEG_EstimatedQuality = 100;

  // TIFF.
  TIOTIFFCompression TIFF_Compression = ioTIFF_UNCOMPRESSED;
  int TIFF_ImageIndex = 0;
  int TIFF_SubIndex = -1;
  int TIFF_NewSubfileType = 0;
  TIOTIFFPhotometInterpret TIFF_PhotometInterpret = ioTIFF_RGB;
  int TIFF_PlanarConf = 1;
  int TIFF_XPos = 0;
  int TIFF_YPos = 0;
  int TIFF_GetTile = -1;
  std::string TIFF_DocumentName;
  std::string TIFF_ImageDescription;
  std::string TIFF_PageName;
  int TIFF_PageNumber = -1;
  int TIFF_PageCount = -1;
  int TIFF_Orientation = 1;
  bool TIFF_EnableAdjustOrientation = false;
  int TIFF_JPEGQuality = 80;
  TIOJPEGColorspace TIFF_JPEGColorSpace = ioJPEG_YCbCr;
  int TIFF_ZIPCompression = 1;
  int TIFF_StripCount = 0;
  int TIFF_ImageCount = 0;
  int TIFF_FillOrder = 1;
  TIOByteOrder TIFF_ByteOrder = ioLittleEndian;

  // JPEG 2000.
  TIOJ2000ColorSpace J2000_ColorSpace = ioJ2000_RGB;
  double J2000_Rate = 0.07;
  TIOJ2000ScalableBy J2000_ScalableBy = ioJ2000_Rate;

  // PNG.
  bool PNG_Interlaced = false;
  TColor PNG_Background = 0;  // black
  TIOPNGFilter PNG_Filter = ioPNG_FILTER_NONE;
  int PNG_Compression = 5;
  std::vector<std::string> PNG_TextKeys;
  std::vector<std::string> PNG_TextValues;

  // BMP.
  TIOBMPVersion BMP_Version = ioBMP_BM3;
  TIOBMPCompression BMP_Compression = ioBMP_UNCOMPRESSED;
  bool BMP_HandleTransparency = false;

  // GIF.
  std::string GIF_Version = "GIF89a";
  int GIF_ImageIndex = 0;
  int GIF_XPos = 0;
  int GIF_YPos = 0;
  int GIF_DelayTime = 0;
  bool GIF_FlagTranspColor = false;
  TColor GIF_TranspColor = 0;
  bool GIF_Interlaced = false;
  int GIF_WinWidth = 0;
  int GIF_WinHeight = 0;
  TColor GIF_Background = 0;
  int GIF_Ratio = 0;
  std::vector<std::string> GIF_Comments;
  TImGIFAction GIF_Action = ioGIF_DrawBackground;
  int GIF_ImageCount = 0;

 private:
  // The owner stays with its record: copying a record copies every field but this.
  struct OwnerRef {
    TImageIO* io = nullptr;
    OwnerRef() = default;
    explicit OwnerRef(TImageIO* owner) : io(owner) {}
    OwnerRef(const OwnerRef&) {}
    OwnerRef& operator=(const OwnerRef&) { return *this; }
  };
  OwnerRef owner_;
};

}  // namespace scalvo
