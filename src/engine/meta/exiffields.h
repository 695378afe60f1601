// The EXIF fields of the file parameters record, with their unset values.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/meta/makernote.h"

namespace scalvo {

class TImBitmap;

// The highest resolution, in dots per inch, taken from a file; beyond it a value is damage
// and would overflow the pixels-per-metre fields writers store.
constexpr double kMaxResolution = 1'000'000;

// A resolution read from a file, or fallback when it is no sane one.
inline double SaneResolution(double dpi, double fallback) {
  return dpi > 0 && dpi <= kMaxResolution ? dpi : fallback;
}

// An optional picture held by value: copying the holder copies the pixels, so records
// that carry one stay plainly copyable.
class TOwnedBitmap {
 public:
  TOwnedBitmap();
  ~TOwnedBitmap();
  TOwnedBitmap(const TOwnedBitmap& other);
  TOwnedBitmap& operator=(const TOwnedBitmap& other);
  TOwnedBitmap(TOwnedBitmap&&) noexcept;
  TOwnedBitmap& operator=(TOwnedBitmap&&) noexcept;

  TImBitmap* get() const { return bitmap_.get(); }
  TImBitmap* operator->() const { return bitmap_.get(); }
  TImBitmap& operator*() const { return *bitmap_; }
  explicit operator bool() const { return bitmap_ != nullptr; }
  // True when there is no picture or it is empty.
  bool IsEmpty() const;
  void reset(std::unique_ptr<TImBitmap> bitmap = nullptr);
  // The held picture, created empty when there is none.
  TImBitmap& Ensure();

 private:
  std::unique_ptr<TImBitmap> bitmap_;
};

// Every field starts at its unset value; ResetEXIF restores them. Strings are bytes,
// wide strings UTF-16. Fields of the Exif sub-directory whose presence is tracked are set
// through their setters, which keep EXIF_Tags in step: a tag is listed while its field
// differs from the unset value, and only listed tags are written.
struct TExifFields {
  bool EXIF_HasEXIFData = false;  // the block is written only when set
  std::vector<int> EXIF_Tags;     // presence list of the tracked Exif sub-directory tags
  TOwnedBitmap EXIF_Bitmap;       // thumbnail; none when empty

  // Directory 0.
  std::string EXIF_ImageDescription;
  std::string EXIF_Make;
  std::string EXIF_Model;
  int EXIF_Orientation = 0;  // 0: no block read
  double EXIF_XResolution = 0;
  double EXIF_YResolution = 0;
  int EXIF_ResolutionUnit = 0;  // as read; always written as 2 (inches)
  std::string EXIF_Software;
  std::string EXIF_Artist;
  std::string EXIF_DateTime;
  std::array<double, 2> EXIF_WhitePoint{-1, -1};
  std::array<double, 6> EXIF_PrimaryChromaticities{-1, -1, -1, -1, -1, -1};
  std::array<double, 3> EXIF_YCbCrCoefficients{-1, -1, -1};
  int EXIF_YCbCrPositioning = -1;
  std::array<double, 6> EXIF_ReferenceBlackWhite{-1, -1, -1, -1, -1, -1};
  std::string EXIF_Copyright;
  int EXIF_XPRating = -1;
  std::u16string EXIF_XPTitle;
  std::u16string EXIF_XPComment;
  std::u16string EXIF_XPAuthor;
  std::u16string EXIF_XPKeywords;
  std::u16string EXIF_XPSubject;

  // Exif sub-directory.
  double EXIF_ExposureTime = -1;
  double EXIF_FNumber = -1;
  int EXIF_ExposureProgram = -1;
  std::array<int, 2> EXIF_ISOSpeedRatings{0, 0};
  std::string EXIF_ExifVersion;
  std::string EXIF_DateTimeOriginal;
  std::string EXIF_DateTimeDigitized;
  double EXIF_CompressedBitsPerPixel = 0;
  double EXIF_ShutterSpeedValue = -1;
  double EXIF_ApertureValue = -1;
  double EXIF_BrightnessValue = -1000;
  double EXIF_ExposureBiasValue = -1000;
  double EXIF_MaxApertureValue = -1000;
  double EXIF_SubjectDistance = -1;
  int EXIF_MeteringMode = -1;
  int EXIF_LightSource = -1;
  int EXIF_Flash = -1;
  double EXIF_FocalLength = -1;
  TImTagsHandler EXIF_MakerNote;
  std::u16string EXIF_UserComment;
  std::string EXIF_UserCommentCode;  // 8 bytes when set
  std::string EXIF_SubsecTime;
  std::string EXIF_SubsecTimeOriginal;
  std::string EXIF_SubsecTimeDigitized;
  std::string EXIF_FlashPixVersion;
  int EXIF_ColorSpace = -1;
  int EXIF_ExifImageWidth = 0;
  int EXIF_ExifImageHeight = 0;
  std::string EXIF_RelatedSoundFile;
  double EXIF_FocalPlaneXResolution = -1;
  double EXIF_FocalPlaneYResolution = -1;
  int EXIF_FocalPlaneResolutionUnit = -1;
  double EXIF_ExposureIndex = -1;
  int EXIF_SensingMethod = -1;
  int EXIF_FileSource = -1;
  int EXIF_SceneType = -1;
  int EXIF_ExposureMode = -1;
  int EXIF_WhiteBalance = -1;
  double EXIF_DigitalZoomRatio = -1;
  int EXIF_FocalLengthIn35mmFilm = -1;
  int EXIF_SceneCaptureType = -1;
  int EXIF_GainControl = -1;
  int EXIF_Contrast = -1;
  int EXIF_Saturation = -1;
  int EXIF_Sharpness = -1;
  int EXIF_SubjectDistanceRange = -1;
  std::string EXIF_ImageUniqueID;

  // GPS directory; unset strings are empty, unset numbers 0.
  std::string EXIF_GPSVersionID;  // dotted, such as 2.2.0.0
  std::string EXIF_GPSLatitudeRef;
  double EXIF_GPSLatitudeDegrees = 0;
  double EXIF_GPSLatitudeMinutes = 0;
  double EXIF_GPSLatitudeSeconds = 0;
  std::string EXIF_GPSLongitudeRef;
  double EXIF_GPSLongitudeDegrees = 0;
  double EXIF_GPSLongitudeMinutes = 0;
  double EXIF_GPSLongitudeSeconds = 0;
  std::string EXIF_GPSAltitudeRef;  // decimal text of the byte
  double EXIF_GPSAltitude = 0;
  double EXIF_GPSTimeStampHour = 0;
  double EXIF_GPSTimeStampMinute = 0;
  double EXIF_GPSTimeStampSecond = 0;
  std::string EXIF_GPSSatellites;
  std::string EXIF_GPSStatus;
  std::string EXIF_GPSMeasureMode;
  double EXIF_GPSDOP = 0;
  std::string EXIF_GPSSpeedRef;
  double EXIF_GPSSpeed = 0;
  std::string EXIF_GPSTrackRef;
  double EXIF_GPSTrack = 0;
  std::string EXIF_GPSImgDirectionRef;
  double EXIF_GPSImgDirection = 0;
  std::string EXIF_GPSMapDatum;
  std::string EXIF_GPSDestLatitudeRef;
  double EXIF_GPSDestLatitudeDegrees = 0;
  double EXIF_GPSDestLatitudeMinutes = 0;
  double EXIF_GPSDestLatitudeSeconds = 0;
  std::string EXIF_GPSDestLongitudeRef;
  double EXIF_GPSDestLongitudeDegrees = 0;
  double EXIF_GPSDestLongitudeMinutes = 0;
  double EXIF_GPSDestLongitudeSeconds = 0;
  std::string EXIF_GPSDestBearingRef;
  double EXIF_GPSDestBearing = 0;
  std::string EXIF_GPSDestDistanceRef;
  double EXIF_GPSDestDistance = 0;
  std::string EXIF_GPSDateStamp;

  // Latitude and longitude in signed degrees (south and west negative); setting one
  // splits it into degrees, minutes and seconds and sets its reference.
  double EXIF_GPSLatitude() const;
  double EXIF_GPSLongitude() const;
  void SetEXIF_GPSLatitude(double degrees);
  void SetEXIF_GPSLongitude(double degrees);

  // Presence-tracking setters of the Exif sub-directory.
  void SetEXIF_ExposureTime(double v) { SetTracked(33434, v); }
  void SetEXIF_FNumber(double v) { SetTracked(33437, v); }
  void SetEXIF_ExposureProgram(int v) { SetTracked(34850, v); }
  void SetEXIF_CompressedBitsPerPixel(double v) { SetTracked(37122, v); }
  void SetEXIF_ShutterSpeedValue(double v) { SetTracked(37377, v); }
  void SetEXIF_ApertureValue(double v) { SetTracked(37378, v); }
  void SetEXIF_BrightnessValue(double v) { SetTracked(37379, v); }
  void SetEXIF_ExposureBiasValue(double v) { SetTracked(37380, v); }
  void SetEXIF_MaxApertureValue(double v) { SetTracked(37381, v); }
  void SetEXIF_SubjectDistance(double v) { SetTracked(37382, v); }
  void SetEXIF_MeteringMode(int v) { SetTracked(37383, v); }
  void SetEXIF_LightSource(int v) { SetTracked(37384, v); }
  void SetEXIF_Flash(int v) { SetTracked(37385, v); }
  void SetEXIF_FocalLength(double v) { SetTracked(37386, v); }
  void SetEXIF_ColorSpace(int v) { SetTracked(40961, v); }
  void SetEXIF_ExifImageWidth(int v) { SetTracked(40962, v); }
  void SetEXIF_ExifImageHeight(int v) { SetTracked(40963, v); }
  void SetEXIF_FocalPlaneXResolution(double v) { SetTracked(41486, v); }
  void SetEXIF_FocalPlaneYResolution(double v) { SetTracked(41487, v); }
  void SetEXIF_FocalPlaneResolutionUnit(int v) { SetTracked(41488, v); }
  void SetEXIF_ExposureIndex(double v) { SetTracked(41493, v); }
  void SetEXIF_SensingMethod(int v) { SetTracked(41495, v); }
  void SetEXIF_FileSource(int v) { SetTracked(41728, v); }
  void SetEXIF_SceneType(int v) { SetTracked(41729, v); }

  // Sets the field of a tracked tag (see ExifSubTags) and lists or unlists the tag.
  void SetTracked(int tag, double value);
  bool HasTag(int tag) const;
  // True when any GPS field holds a value.
  bool HasGPSData() const;
};

// The single-valued numeric tags of the Exif sub-directory: RATIONAL fields (`number`)
// or SHORT/UNDEFINED fields (`integer`). Tracked tags are written when listed in
// EXIF_Tags, the others when they differ from their unset value.
struct TExifSubTag {
  std::uint16_t tag;
  std::uint16_t type;
  double TExifFields::*number;
  int TExifFields::*integer;
  double unset;
  bool tracked;
};
std::span<const TExifSubTag> ExifSubTags();

// The tags of the GPS directory but the version (tag 0): ASCII text, the altitude
// reference as a BYTE holding the text's number, or 1 or 3 RATIONAL numbers. A tag is
// written when it holds a value; for numbers that is any of them not 0, or their
// reference text (the hemisphere, the unit, the date of a time) not being empty. The
// altitude's reference is only its sign, so it does not make a zero altitude a value.
struct TExifGPSTag {
  std::uint16_t tag;
  std::uint16_t type;
  std::string TExifFields::*text;
  std::array<double TExifFields::*, 3> numbers;
  std::string TExifFields::*reference;
};
std::span<const TExifGPSTag> ExifGPSTags();
// True when a GPS tag of the table holds a value worth writing.
bool GPSTagHoldsValue(const TExifFields& fields, const TExifGPSTag& tag);

}  // namespace scalvo
