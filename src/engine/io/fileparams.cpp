/*
 * Implements the TFileParams record: resetting it to defaults, forgetting file metadata,
 * rebuilding the EXIF thumbnail from the owner's picture, and the grouped setters that keep fields
 * of different formats equal. Resolution and orientation are stored twice: as DpiX, DpiY and
 * TIFF_Orientation, and as EXIF fields. Each setter writes both sides. The owning TImageIO, when
 * there is one, supplies the attached bitmap for sizes and thumbnails.
 */
#include "engine/io/fileparams.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "engine/image/imbitmap.h"
#include "engine/io/imageio.h"
#include "engine/proc/imageproc.h"

namespace scalvo {

// The owner may still be under construction here: it applies the defaults itself.
TFileParams::TFileParams(TImageIO* owner) : owner_(owner) {}

void TFileParams::SetDefaultParams() {
  // Resolution and size are saved before the reset because a record without an owner keeps its
  // previous ones.
  const int dpiX = DpiX, dpiY = DpiY, width = Width, height = Height;
  *this = TFileParams();  // the owner is not copied, so it stays
  IPTC_Info.Clear();
  if (Owner()) {
    // With an owner, the resolution returns to 300 dpi and the size follows the attached buffer,
    // or 0 by 0 when there is none.
    DpiX = DpiY = kDefaultDpi;
    const TImBitmap* bitmap = Owner()->AttachedBitmap();
    Width = bitmap ? bitmap->Width() : 0;
    Height = bitmap ? bitmap->Height() : 0;
  } else {
    DpiX = dpiX;
    DpiY = dpiY;
    Width = width;
    Height = height;
  }
}

void TFileParams::ResetInfo() {
  IPTC_Info.Clear();
  JPEG_MarkerList.Clear();
  GIF_Comments.clear();
  PNG_TextKeys.clear();
  PNG_TextValues.clear();
  TIFF_DocumentName.clear();
  TIFF_ImageDescription.clear();
  TIFF_PageName.clear();
  XMP_Info.clear();
  JPEG_EstimatedQuality = 100;
  ResetEXIF();
  InputICCProfile.Clear();
}

void TFileParams::ResetEXIF() {
  // Only the TExifFields part of the record is reset; the other fields are untouched.
  static_cast<TExifFields&>(*this) = TExifFields();
  // Without this the JPEG writer would copy the source's block back unchanged.
  const auto& segments = JPEG_MarkerList.Segments();
  const auto exif = std::find_if(segments.begin(), segments.end(), IsExifSegment);
  if (exif != segments.end()) JPEG_MarkerList.DeleteMarker(int(exif - segments.begin()));
}

void TFileParams::UpdateEXIFThumbnail() {
  TImBitmap* picture = Owner() ? Owner()->AttachedBitmap() : nullptr;
  if (!picture || picture->IsEmpty()) return;
  constexpr int kThumbnailWidth = 160;
  // A tall, narrow picture would otherwise get a thumbnail of megapixels.
  constexpr int kMaxThumbnailHeight = 640;
  int width = kThumbnailWidth;
  // Example: 4000 x 3000 gives 3000 * 160 / 4000 = 120. A 100 x 2000 picture would give 3200, so
  // it becomes 32 x 640 instead.
  std::int64_t height = std::int64_t(picture->Height()) * kThumbnailWidth / picture->Width();
  if (height > kMaxThumbnailHeight) {
    width = int(std::int64_t(picture->Width()) * kMaxThumbnailHeight / picture->Height());
    height = kMaxThumbnailHeight;
  }
  auto thumbnail = std::make_unique<TImBitmap>();
  // The max(1, ...) keeps a very wide picture at least one pixel high; 10000 x 1 would otherwise
  // get height 0 from the formula.
  TImageProc(picture).ResampleTo(*thumbnail, std::max(1, width), std::max<int>(1, int(height)),
                                 rfTriangle, false);
  EXIF_Bitmap.reset(std::move(thumbnail));
}

void TFileParams::ApplyEXIFFields() {
  // Passing each field back through its setter copies it to DpiX, DpiY and TIFF_Orientation.
  SetEXIF_Orientation(EXIF_Orientation);
  SetEXIF_XResolution(EXIF_XResolution);
  SetEXIF_YResolution(EXIF_YResolution);
}

void TFileParams::SetDpiX(int dpi) {
  DpiX = dpi;
  EXIF_XResolution = dpi;
}

void TFileParams::SetDpiY(int dpi) {
  DpiY = dpi;
  EXIF_YResolution = dpi;
}

void TFileParams::SetDpi(int dpiX, int dpiY) {
  SetDpiX(dpiX);
  SetDpiY(dpiY);
}

namespace {

// The whole dots per inch of a resolution; none (0) for one that no int holds sanely.
int DpiOf(double resolution) {
  // The cast truncates toward zero: 299.9 gives 299.
  return std::fabs(resolution) <= kMaxResolution ? static_cast<int>(resolution) : 0;
}

}  // namespace

void TFileParams::SetEXIF_XResolution(double value) {
  EXIF_XResolution = value;
  DpiX = DpiOf(value);
}

void TFileParams::SetEXIF_YResolution(double value) {
  EXIF_YResolution = value;
  DpiY = DpiOf(value);
}

void TFileParams::SetEXIF_Orientation(int orientation) {
  EXIF_Orientation = orientation;
  TIFF_Orientation = orientation;
}

void TFileParams::SetTIFF_Orientation(int orientation) {
  SetEXIF_Orientation(orientation);
}

void TFileParams::SetImageIndex(int index) {
  ImageIndex = TIFF_ImageIndex = GIF_ImageIndex = index;
}

void TFileParams::SetImageCount(int count) {
  ImageCount = TIFF_ImageCount = GIF_ImageCount = count;
}

void TFileParams::SetEnableAdjustOrientation(bool enable) {
  EnableAdjustOrientation = TIFF_EnableAdjustOrientation = JPEG_EnableAdjustOrientation = enable;
}

void TFileParams::SetGetThumbnail(bool get) {
  GetThumbnail = JPEG_GetExifThumbnail = get;
}

}  // namespace scalvo
