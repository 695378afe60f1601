// Resample and ResampleTo: the size rule (boxfit.cpp), then the dispatcher that picks the
// family by filter and pixel format. The alpha channel goes through the 8-bit families.
#include "engine/image/imbitmap.h"
#include "engine/proc/boxfit.h"
#include "engine/proc/imageproc.h"
#include "engine/proc/resample/resampling.h"

namespace scalvo {

namespace {

// The two projections are the filters that give im1g results.
bool IsProjection(TResampleFilter f) {
  return f == rfProjectBW || f == rfProjectWB;
}

// Everything but rfNone and the 1-bit sources. Returns false when nothing could be
// written (conversion or storage failed).
bool GeneralPath(const TImBitmap& src, TImBitmap& dst, TResampleFilter filter,
                 const TImBitmap* srcAlpha, TImProgress& progress) {
  const TImPixelFormat format = src.PixelFormat();
  // The area path serves only these four formats; other formats fall back to rfTriangle
  // convolution.
  if (filter == rfBilinear || filter == rfBicubic) {
    if (format == im24RGB || format == im8g || format == im48RGB || format == im16g)
      return AreaResample(src, srcAlpha, dst, filter == rfBicubic);
    filter = rfTriangle;
  }
  const bool linear = filter == rfFastLinear;
  // im8g stays im8g: fast linear and both projections go through FastLinearResample, and every
  // other filter goes through convolution.
  if (format == im8g)
    return linear || IsProjection(filter) ? FastLinearResample(src, dst)
                                          : ConvolveResample(src, dst, filter, progress);

  TImBitmap converted;
  const TImBitmap* colour = &src;
  // Other formats are resampled from an im24RGB copy; the path fails if the conversion leaves a
  // different format or nothing.
  if (format != im24RGB) {
    converted.MinFileSize = src.MinFileSize;
    converted.AssignImage(src);
    converted.SetPixelFormat(im24RGB);
    if (converted.PixelFormat() != im24RGB || converted.IsEmpty()) return false;
    colour = &converted;
  }
  const TImPixelFormat result = IsProjection(filter) ? im1g : im24RGB;
  // dst keeps its size and is reallocated only when its format differs, for example im8p allocated
  // by ResampleTo becoming im24RGB.
  if (dst.PixelFormat() != result && !dst.Allocate(dst.Width(), dst.Height(), result)) return false;
  if (linear) return FastLinearResample(*colour, dst);
  if (IsProjection(filter)) {
    ProjectResample(*colour, dst, filter == rfProjectBW);
    // ProjectResample returns no status, so it always counts as success.
    return true;
  }
  return ConvolveResample(*colour, dst, filter, progress);
}

bool Dispatch(const TImBitmap& src, TImBitmap& dst, TResampleFilter filter, TImProgress& progress) {
  // With an equal size, the source is copied as it is; success means the copy is not empty.
  if (src.Width() == dst.Width() && src.Height() == dst.Height()) {
    dst.Assign(src);
    return !dst.IsEmpty();
  }
  bool ok = true;
  if (filter == rfNone) {
    // rfNone point-samples in any format, and no status is checked.
    PointSample(src, dst);
  } else if (src.PixelFormat() == im1g) {
    if (IsProjection(filter)) {
      ProjectResample(src, dst, filter == rfProjectBW);
    } else {
      // Non-projection filters render 1-bit sources into an im24RGB target.
      ok = dst.Allocate(dst.Width(), dst.Height(), im24RGB) &&
           BitsToGreyResample(src, dst, filter, progress);
    }
  } else {
    ok = GeneralPath(src, dst, filter, src.AlphaChannelOpt(), progress);
  }
  if (!ok) return false;

  const TImBitmap* alpha = src.AlphaChannelOpt();
  // The alpha channel is resampled only when it matches the picture's size and is not empty.
  if (alpha && alpha->Width() == src.Width() && alpha->Height() == src.Height() &&
      !alpha->IsEmpty()) {
    TImBitmap& target = dst.AlphaChannel();
    // If the target channel cannot be had, the whole result fails.
    if (target.IsEmpty()) return false;
    bool unused = false;
    // The alpha pass gets its own flag and no OnProgress callback, so percent is not reported a
    // second time.
    TImProgress silent(unused);
    if (filter == rfNone)
      PointSample(*alpha, target);
    else if (!GeneralPath(*alpha, target, filter, nullptr, silent))
      return false;
    // The Full flag of the source channel is carried over to the new one.
    target.SetFull(alpha->Full());
  }
  return true;
}

}  // namespace

void TImageProc::ResampleTo(TImBitmap& target, int newWidth, int newHeight, TResampleFilter filter,
                            bool maintainAspectRatio) {
  // Writing into the attached image is refused, since that image is also the source.
  if (!image_ || image_->IsEmpty() || &target == image_) return;
  const TImSize size =
      ResampleSize(image_->Width(), image_->Height(), newWidth, newHeight, maintainAspectRatio);
  // The target is first allocated in the source format so that Dispatch can read the wanted size
  // from it; GeneralPath changes the format later where needed.
  if (!target.Allocate(size.width, size.height, image_->PixelFormat())) return;
  bool aborting = false;
  TImProgress progress(aborting, OnProgress);
  // On failure the target is freed, so callers see an empty bitmap.
  if (!Dispatch(*image_, target, filter, progress)) target.FreeImage(true);
}

void TImageProc::Resample(int newWidth, int newHeight, TResampleFilter filter,
                          bool maintainAspectRatio) {
  if (!image_ || image_->IsEmpty()) return;
  if (newWidth == image_->Width() && newHeight == image_->Height()) return;
  // The result is built apart and swapped in only when it is not empty.
  TImBitmap result;
  result.MinFileSize = image_->MinFileSize;
  ResampleTo(result, newWidth, newHeight, filter, maintainAspectRatio);
  if (result.IsEmpty()) return;  // keep the picture rather than lose it
  result.SwitchTo(*image_);
}

}  // namespace scalvo
