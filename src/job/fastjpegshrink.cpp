#include "job/fastjpegshrink.h"

#include <utility>

#include "engine/io/formattable.h"
#include "engine/io/imageio.h"
#include "job/filelist.h"
#include "job/imageholder.h"
#include "job/jobsettings.h"
#include "job/stages/resamplerequest.h"
#include "job/stages/stagecontext.h"

namespace scalvo {

namespace {

constexpr int kFullScale = 8;

bool TurnsSideways(const std::string& orientation) {
  return orientation == kOrientationRotate90CW || orientation == kOrientationRotate90CCW;
}

bool DecodedReduced(const TFileParams& params) {
  return params.FileType == ioJPEG && params.JPEG_ScaleEighths >= 1 &&
         params.JPEG_ScaleEighths < kFullScale;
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

void PlanJpegDecodeScale(const JobSettings& settings, const std::string& source, const FileRow* row,
                         TFileParams& params) {
  // The record outlives the file: an earlier file's scale must not reach this one.
  params.JPEG_ScaleEighths = 0;
  if (!row || !settings.Checked("fastjpegshrink")) return;
  const TImFileFormatInfo* format = FindFormatByExtension(FileExtension(source));
  if (!format || format->FileType != ioJPEG) return;

  // A private reader: the header must not touch what the work record carries over.
  TImageIO header;
  header.ParamsFromFileFormat(source, ioJPEG);
  if (header.Params.FileType != ioJPEG) return;
  const int storedWidth = header.Params.Width, storedHeight = header.Params.Height;
  if (storedWidth < 1 || storedHeight < 1) return;

  // The resize stage sees the picture after the orientation stage has turned it.
  const bool sideways = TurnsSideways(row->Col_Orientation);
  const int w = sideways ? storedHeight : storedWidth;
  const int h = sideways ? storedWidth : storedHeight;
  std::optional<TResampleRequest> request;
  try {
    request = ResampleRequestFor(settings, w, h);
  } catch (...) {
    return;  // the resize stage reports the bad option on the whole picture
  }
  if (!request) return;
  TImSize target = request->ResultFor(w, h);
  if (sideways) std::swap(target.width, target.height);
  const int eighths = CoveringEighths(storedWidth, storedHeight, target);
  if (eighths < kFullScale) params.JPEG_ScaleEighths = eighths;
}

TImSize FullSizeOfReducedDecode(const TStageContext& ctx) {
  const TFileParams& params = ctx.workpic.Params();
  if (!DecodedReduced(params)) return {};
  if (TurnsSideways(ctx.file.Col_Orientation)) return {params.OriginalHeight, params.OriginalWidth};
  return {params.OriginalWidth, params.OriginalHeight};
}

TImSize LoadedFileSize(TImageHolder& workpic) {
  const TFileParams& params = workpic.Params();
  if (DecodedReduced(params)) return {params.OriginalWidth, params.OriginalHeight};
  return {workpic.Bitmap().Width(), workpic.Bitmap().Height()};
}

}  // namespace scalvo
