#include "engine/meta/exiffields.h"

#include <algorithm>
#include <cmath>

#include "engine/image/imbitmap.h"
#include "engine/meta/tiffdir.h"

namespace scalvo {

TOwnedBitmap::TOwnedBitmap() = default;
TOwnedBitmap::~TOwnedBitmap() = default;
TOwnedBitmap::TOwnedBitmap(TOwnedBitmap&&) noexcept = default;
TOwnedBitmap& TOwnedBitmap::operator=(TOwnedBitmap&&) noexcept = default;

TOwnedBitmap::TOwnedBitmap(const TOwnedBitmap& other) {
  *this = other;
}

TOwnedBitmap& TOwnedBitmap::operator=(const TOwnedBitmap& other) {
  if (this == &other) return *this;
  bitmap_.reset();
  if (other.bitmap_) {
    bitmap_ = std::make_unique<TImBitmap>();
    bitmap_->Assign(*other.bitmap_);
  }
  return *this;
}

bool TOwnedBitmap::IsEmpty() const {
  return !bitmap_ || bitmap_->IsEmpty();
}

void TOwnedBitmap::reset(std::unique_ptr<TImBitmap> bitmap) {
  bitmap_ = std::move(bitmap);
}

TImBitmap& TOwnedBitmap::Ensure() {
  if (!bitmap_) bitmap_ = std::make_unique<TImBitmap>();
  return *bitmap_;
}

namespace {

using F = TExifFields;

constexpr TExifSubTag kSubTags[] = {
    {33434, ttRational, &F::EXIF_ExposureTime, nullptr, -1, true},
    {33437, ttRational, &F::EXIF_FNumber, nullptr, -1, true},
    {34850, ttShort, nullptr, &F::EXIF_ExposureProgram, -1, true},
    {37122, ttRational, &F::EXIF_CompressedBitsPerPixel, nullptr, 0, true},
    {37377, ttRational, &F::EXIF_ShutterSpeedValue, nullptr, -1, true},
    {37378, ttRational, &F::EXIF_ApertureValue, nullptr, -1, true},
    {37379, ttRational, &F::EXIF_BrightnessValue, nullptr, -1000, true},
    {37380, ttRational, &F::EXIF_ExposureBiasValue, nullptr, -1000, true},
    {37381, ttRational, &F::EXIF_MaxApertureValue, nullptr, -1000, true},
    {37382, ttRational, &F::EXIF_SubjectDistance, nullptr, -1, true},
    {37383, ttShort, nullptr, &F::EXIF_MeteringMode, -1, true},
    {37384, ttShort, nullptr, &F::EXIF_LightSource, -1, true},
    {37385, ttShort, nullptr, &F::EXIF_Flash, -1, true},
    {37386, ttRational, &F::EXIF_FocalLength, nullptr, -1, true},
    {40961, ttShort, nullptr, &F::EXIF_ColorSpace, -1, true},
    {40962, ttShort, nullptr, &F::EXIF_ExifImageWidth, 0, true},
    {40963, ttShort, nullptr, &F::EXIF_ExifImageHeight, 0, true},
    {41486, ttRational, &F::EXIF_FocalPlaneXResolution, nullptr, -1, true},
    {41487, ttRational, &F::EXIF_FocalPlaneYResolution, nullptr, -1, true},
    {41488, ttShort, nullptr, &F::EXIF_FocalPlaneResolutionUnit, -1, true},
    {41493, ttRational, &F::EXIF_ExposureIndex, nullptr, -1, true},
    {41495, ttShort, nullptr, &F::EXIF_SensingMethod, -1, true},
    {41728, ttUndefined, nullptr, &F::EXIF_FileSource, -1, true},
    {41729, ttUndefined, nullptr, &F::EXIF_SceneType, -1, true},
    {41986, ttShort, nullptr, &F::EXIF_ExposureMode, -1, false},
    {41987, ttShort, nullptr, &F::EXIF_WhiteBalance, -1, false},
    {41988, ttRational, &F::EXIF_DigitalZoomRatio, nullptr, -1, false},
    {41989, ttShort, nullptr, &F::EXIF_FocalLengthIn35mmFilm, -1, false},
    {41990, ttShort, nullptr, &F::EXIF_SceneCaptureType, -1, false},
    {41991, ttShort, nullptr, &F::EXIF_GainControl, -1, false},
    {41992, ttShort, nullptr, &F::EXIF_Contrast, -1, false},
    {41993, ttShort, nullptr, &F::EXIF_Saturation, -1, false},
    {41994, ttShort, nullptr, &F::EXIF_Sharpness, -1, false},
    {41996, ttShort, nullptr, &F::EXIF_SubjectDistanceRange, -1, false},
};

constexpr TExifGPSTag kGPSTags[] = {
    {1, ttAscii, &F::EXIF_GPSLatitudeRef, {}, nullptr},
    {2,
     ttRational,
     nullptr,
     {&F::EXIF_GPSLatitudeDegrees, &F::EXIF_GPSLatitudeMinutes, &F::EXIF_GPSLatitudeSeconds},
     &F::EXIF_GPSLatitudeRef},
    {3, ttAscii, &F::EXIF_GPSLongitudeRef, {}, nullptr},
    {4,
     ttRational,
     nullptr,
     {&F::EXIF_GPSLongitudeDegrees, &F::EXIF_GPSLongitudeMinutes, &F::EXIF_GPSLongitudeSeconds},
     &F::EXIF_GPSLongitudeRef},
    {5, ttByte, &F::EXIF_GPSAltitudeRef, {}, nullptr},
    {6, ttRational, nullptr, {&F::EXIF_GPSAltitude}, nullptr},
    {7,
     ttRational,
     nullptr,
     {&F::EXIF_GPSTimeStampHour, &F::EXIF_GPSTimeStampMinute, &F::EXIF_GPSTimeStampSecond},
     &F::EXIF_GPSDateStamp},
    {8, ttAscii, &F::EXIF_GPSSatellites, {}, nullptr},
    {9, ttAscii, &F::EXIF_GPSStatus, {}, nullptr},
    {10, ttAscii, &F::EXIF_GPSMeasureMode, {}, nullptr},
    {11, ttRational, nullptr, {&F::EXIF_GPSDOP}, nullptr},
    {12, ttAscii, &F::EXIF_GPSSpeedRef, {}, nullptr},
    {13, ttRational, nullptr, {&F::EXIF_GPSSpeed}, &F::EXIF_GPSSpeedRef},
    {14, ttAscii, &F::EXIF_GPSTrackRef, {}, nullptr},
    {15, ttRational, nullptr, {&F::EXIF_GPSTrack}, &F::EXIF_GPSTrackRef},
    {16, ttAscii, &F::EXIF_GPSImgDirectionRef, {}, nullptr},
    {17, ttRational, nullptr, {&F::EXIF_GPSImgDirection}, &F::EXIF_GPSImgDirectionRef},
    {18, ttAscii, &F::EXIF_GPSMapDatum, {}, nullptr},
    {19, ttAscii, &F::EXIF_GPSDestLatitudeRef, {}, nullptr},
    {20,
     ttRational,
     nullptr,
     {&F::EXIF_GPSDestLatitudeDegrees, &F::EXIF_GPSDestLatitudeMinutes,
      &F::EXIF_GPSDestLatitudeSeconds},
     &F::EXIF_GPSDestLatitudeRef},
    {21, ttAscii, &F::EXIF_GPSDestLongitudeRef, {}, nullptr},
    {22,
     ttRational,
     nullptr,
     {&F::EXIF_GPSDestLongitudeDegrees, &F::EXIF_GPSDestLongitudeMinutes,
      &F::EXIF_GPSDestLongitudeSeconds},
     &F::EXIF_GPSDestLongitudeRef},
    {23, ttAscii, &F::EXIF_GPSDestBearingRef, {}, nullptr},
    {24, ttRational, nullptr, {&F::EXIF_GPSDestBearing}, &F::EXIF_GPSDestBearingRef},
    {25, ttAscii, &F::EXIF_GPSDestDistanceRef, {}, nullptr},
    {26, ttRational, nullptr, {&F::EXIF_GPSDestDistance}, &F::EXIF_GPSDestDistanceRef},
    {29, ttAscii, &F::EXIF_GPSDateStamp, {}, nullptr},
};

double Sexagesimal(double degrees, double minutes, double seconds, bool negative) {
  const double value = degrees + minutes / 60 + seconds / 3600;
  return negative ? -value : value;
}

void SplitSexagesimal(double value, double& degrees, double& minutes, double& seconds) {
  const double g = std::fabs(value);
  degrees = std::trunc(g);
  const double rest = (g - degrees) * 60;
  minutes = std::trunc(rest);
  seconds = (rest - minutes) * 60;
}

}  // namespace

std::span<const TExifSubTag> ExifSubTags() {
  return kSubTags;
}

std::span<const TExifGPSTag> ExifGPSTags() {
  return kGPSTags;
}

bool GPSTagHoldsValue(const TExifFields& fields, const TExifGPSTag& tag) {
  if (tag.text) return !(fields.*tag.text).empty();
  for (double TExifFields::*number : tag.numbers)
    if (number && fields.*number != 0) return true;
  return tag.reference && !(fields.*tag.reference).empty();
}

void TExifFields::SetTracked(int tag, double value) {
  for (const TExifSubTag& t : kSubTags) {
    if (t.tag != tag || !t.tracked) continue;
    if (t.number)
      this->*t.number = value;
    else
      this->*t.integer = static_cast<int>(value);
    const auto listed = std::find(EXIF_Tags.begin(), EXIF_Tags.end(), tag);
    if (value != t.unset && listed == EXIF_Tags.end())
      EXIF_Tags.push_back(tag);
    else if (value == t.unset && listed != EXIF_Tags.end())
      EXIF_Tags.erase(listed);
    return;
  }
}

bool TExifFields::HasTag(int tag) const {
  return std::find(EXIF_Tags.begin(), EXIF_Tags.end(), tag) != EXIF_Tags.end();
}

bool TExifFields::HasGPSData() const {
  if (!EXIF_GPSVersionID.empty()) return true;
  return std::any_of(std::begin(kGPSTags), std::end(kGPSTags),
                     [this](const TExifGPSTag& t) { return GPSTagHoldsValue(*this, t); });
}

double TExifFields::EXIF_GPSLatitude() const {
  return Sexagesimal(EXIF_GPSLatitudeDegrees, EXIF_GPSLatitudeMinutes, EXIF_GPSLatitudeSeconds,
                     EXIF_GPSLatitudeRef == "S");
}

double TExifFields::EXIF_GPSLongitude() const {
  return Sexagesimal(EXIF_GPSLongitudeDegrees, EXIF_GPSLongitudeMinutes, EXIF_GPSLongitudeSeconds,
                     EXIF_GPSLongitudeRef == "W");
}

void TExifFields::SetEXIF_GPSLatitude(double degrees) {
  SplitSexagesimal(degrees, EXIF_GPSLatitudeDegrees, EXIF_GPSLatitudeMinutes,
                   EXIF_GPSLatitudeSeconds);
  EXIF_GPSLatitudeRef.assign(1, degrees < 0 ? 'S' : 'N');
}

void TExifFields::SetEXIF_GPSLongitude(double degrees) {
  SplitSexagesimal(degrees, EXIF_GPSLongitudeDegrees, EXIF_GPSLongitudeMinutes,
                   EXIF_GPSLongitudeSeconds);
  EXIF_GPSLongitudeRef.assign(1, degrees < 0 ? 'W' : 'E');
}

}  // namespace scalvo
