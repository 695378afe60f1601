#include "job/fastjpegshrink.h"

#include <utility>

#include "engine/io/formattable.h"
#include "engine/io/imageio.h"
#include "engine/io/rowfedload.h"
#include "job/filelist.h"
#include "job/imageholder.h"
#include "job/jobsettings.h"
#include "job/optionmaps.h"
#include "job/stages/resamplerequest.h"
#include "job/stages/stagecontext.h"

namespace scalvo {

namespace {

constexpr int kFullScale = 8;

bool TurnsSideways(const std::string& orientation) {
  return orientation == kOrientationRotate90CW || orientation == kOrientationRotate90CCW;
}

bool TurnsOrMirrors(const std::string& orientation) {
  return TurnsSideways(orientation) || orientation == kOrientationRotate180 ||
         orientation == kOrientationFlipLeft || orientation == kOrientationFlipDown;
}

// The filters whose resample is the separable convolution, which can take the rows as the
// decoder delivers them.
bool ResamplesWhileDecoding(TResampleFilter filter) {
  switch (filter) {
    case rfNone:
    case rfBilinear:
    case rfBicubic:
    case rfFastLinear:
    case rfProjectBW:
    case rfProjectWB:
      return false;
    default:
      return true;
  }
}

// The stored size of a JPEG or PNG the last load decoded reduced or resampled, as it stands
// after turning sideways or not; 0 x 0 when the picture has the file's own size.
TImSize FullSizeIfReduced(const TFileParams& params, const TImBitmap& picture, bool sideways) {
  if (params.FileType != ioJPEG && params.FileType != ioPNG) return {};
  if (params.FileType == ioJPEG && params.JPEG_EnableAdjustOrientation) return {};
  TImSize full{params.OriginalWidth, params.OriginalHeight};
  if (sideways) std::swap(full.width, full.height);
  if (picture.Width() == full.width && picture.Height() == full.height) return {};
  return full;
}

// How QuarterTurn turns a picture for a row orientation that turns it (1 a quarter
// counter-clockwise, -1 clockwise, 2 a half); 0 for the others.
int QuartersFor(const std::string& orientation) {
  if (orientation == kOrientationRotate90CW) return -1;
  if (orientation == kOrientationRotate90CCW) return 1;
  if (orientation == kOrientationRotate180) return 2;
  return 0;
}

// A load turned as the orientation stage would turn the picture, which then only says so.
bool LoadTurnedForRow(int quarters, const std::string& source, int fileType,
                      TImageHolder& workpic) {
  if (!LoadTurned(workpic.IO(), source, fileType, quarters)) return false;
  workpic.TurnedOnLoad = !workpic.IO().Aborting;
  return true;
}

// The library's size for a side decoded at eighths / 8.
long long ScaledSide(int side, int eighths) {
  return (static_cast<long long>(side) * eighths + kFullScale - 1) / kFullScale;
}

}  // namespace

int CoveringEighths(int storedWidth, int storedHeight, TImSize target) {
  for (int eighths = 1; eighths < kFullScale; ++eighths)
    if (ScaledSide(storedWidth, eighths) >= 2LL * target.width &&
        ScaledSide(storedHeight, eighths) >= 2LL * target.height)
      return eighths;
  return kFullScale;
}

bool LoadSourceForRow(const JobSettings& settings, const std::string& source, const FileRow* row,
                      TImageHolder& workpic, bool keepWhole) {
  TFileParams& params = workpic.Params();
  // The record outlives the file: an earlier file's scale must not reach this one.
  params.JPEG_ScaleEighths = 0;
  if (!row) return false;
  const TImFileFormatInfo* format = FindFormatByExtension(FileExtension(source));
  if (!format || (format->FileType != ioJPEG && format->FileType != ioPNG)) return false;
  const int fileType = format->FileType;
  const TResampleFilter filter = FilterForSamplingMethod(settings.Text("SamplingMethod"));
  const bool fast = fileType == ioJPEG && settings.Checked("fastjpegshrink");
  const bool plainDecode = params.JPEG_Scale == ioJPEG_FULLSIZE && !params.IsNativePixelFormat &&
                           !params.JPEG_EnableAdjustOrientation && !params.JPEG_GetExifThumbnail;
  const bool whileDecoding = !keepWhole && ResamplesWhileDecoding(filter) &&
                             !TurnsOrMirrors(row->Col_Orientation) && plainDecode;
  const int quarters = QuartersFor(row->Col_Orientation);
  const bool turnWhileDecoding = !keepWhole && quarters != 0 && plainDecode;
  // Turned while decoding (or not at all) when resampling while decoding is out.
  auto turnedOrUsual = [&] {
    return turnWhileDecoding && LoadTurnedForRow(quarters, source, fileType, workpic);
  };
  if (!fast && !whileDecoding) return turnedOrUsual();

  // A private reader: the header must not touch what the work record carries over.
  TImageIO header;
  header.ParamsFromFileFormat(source, fileType);
  if (header.Params.FileType != fileType) return turnedOrUsual();
  const int storedWidth = header.Params.Width, storedHeight = header.Params.Height;
  if (storedWidth < 1 || storedHeight < 1) return turnedOrUsual();

  // The resize stage sees the picture after the orientation stage has turned it.
  const bool sideways = TurnsSideways(row->Col_Orientation);
  const int w = sideways ? storedHeight : storedWidth;
  const int h = sideways ? storedWidth : storedHeight;
  std::optional<TResampleRequest> request;
  try {
    request = ResampleRequestFor(settings, w, h);
  } catch (...) {
    return false;  // the resize stage reports the bad option on the whole picture
  }
  if (!request) return turnedOrUsual();
  TImSize target = request->ResultFor(w, h);
  if (sideways) std::swap(target.width, target.height);
  const int eighths = fast ? CoveringEighths(storedWidth, storedHeight, target) : kFullScale;
  if (eighths < kFullScale) params.JPEG_ScaleEighths = eighths;
  if (!whileDecoding) return turnedOrUsual();
  const TImSize decoded{int(ScaledSide(storedWidth, eighths)),
                        int(ScaledSide(storedHeight, eighths))};
  return LoadResampled(workpic.IO(), source, fileType, decoded, target, filter);
}

TImSize FullSizeOfReducedDecode(const TStageContext& ctx) {
  return FullSizeIfReduced(ctx.workpic.Params(), ctx.workpic.Bitmap(),
                           TurnsSideways(ctx.file.Col_Orientation));
}

TImSize LoadedFileSize(TImageHolder& workpic) {
  const TImSize full = FullSizeIfReduced(workpic.Params(), workpic.Bitmap(), false);
  return full.width > 0 ? full : TImSize{workpic.Bitmap().Width(), workpic.Bitmap().Height()};
}

}  // namespace scalvo
