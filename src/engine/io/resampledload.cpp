/*
 * Loads a JPEG or PNG file into an I/O object's picture at a new size by passing each decoded row
 * straight to a row-fed resampler. A second resampler is used for the alpha channel when the file
 * has one. The sink's first callback checks the decoded size and builds the resamplers, and its
 * second hands over each row. After the read, the resamplers write into the freshly allocated
 * target picture and its alpha channel. The parameters and callbacks are then finished as an
 * ordinary load finishes them.
 */
#include "engine/io/resampledload.h"

#include <memory>

#include "engine/image/imbitmap.h"
#include "engine/io/formattable.h"
#include "engine/io/imageio.h"
#include "engine/io/jpeg/jpegcodec.h"
#include "engine/io/png/pngcodec.h"
#include "engine/proc/resample/resampling.h"
#include "engine/stream/improgress.h"
#include "engine/stream/imstream.h"

namespace scalvo {

bool LoadResampled(TImageIO& io, const std::string& fileName, int fileType, TImSize decoded,
                   TImSize target, TResampleFilter filter) {
  TImBitmap* picture = io.AttachedBitmap();
  const TCodec* codec = FindCodec(fileType);
  // These early returns leave io untouched.
  if (!picture || !codec || decoded == target) return false;
  if (fileType != ioJPEG && fileType != ioPNG) return false;
  // Aborting stays set while the stream opens, so a throw there leaves the load marked failed.
  io.Aborting = true;
  io.Params.ResetInfo();
  TFileStream stream(fileName, TFileStream::Mode::Read, codec->readBufferSize);
  io.Aborting = false;
  // Progress shares io.Aborting, so the reader and the resampler can both stop the load through
  // it.
  TImProgress progress(io.Aborting, [&io](int percent) {
    if (io.OnProgress) io.OnProgress(io, percent);
  });
  std::unique_ptr<TRowFedResample> resampler, alphaResampler;
  bool otherSize = false;
  // Returning false from this callback stops the read. otherSize tells a size mismatch apart from
  // a resampler that failed to build.
  const TDecodeRowSink sink{[&](int width, int height, bool alpha) {
                              if (TImSize{width, height} != decoded) {
                                otherSize = true;
                                return false;
                              }
                              resampler = std::make_unique<TRowFedResample>(
                                  width, height, target.width, target.height, filter);
                              // The alpha channel goes through the filter on its own, as a resample
                              // does it.
                              if (alpha)
                                alphaResampler = std::make_unique<TRowFedResample>(
                                    width, height, target.width, target.height, filter, 1);
                              return resampler->Ok() && (!alphaResampler || alphaResampler->Ok());
                            },
                            [&](const std::uint8_t* row, const std::uint8_t* alpha) {
                              resampler->AddRow(row);
                              if (alphaResampler && alpha) alphaResampler->AddRow(alpha);
                            }};
  bool rowsTaken = true;
  if (fileType == ioJPEG)
    ReadJpegRows(stream, io.Params, progress, sink);
  else
    rowsTaken = ReadPngRows(stream, io.Params, progress, sink);
  // False here means nothing was loaded, so the caller falls back to the usual load.
  if (otherSize || !rowsTaken) return false;
  // The target is allocated only after every row has been fed in.
  if (!io.Aborting && (!picture->Allocate(target.width, target.height, im24RGB) ||
                       !resampler->Finish(*picture, progress)))
    io.Aborting = true;
  if (!io.Aborting && alphaResampler) {
    TImBitmap& alpha = picture->AlphaChannel();
    bool unused = false;
    // The alpha pass reports to a throwaway flag, so progress comes only from the colour pass.
    TImProgress silent(unused);
    if (alpha.IsEmpty() || !alphaResampler->Finish(alpha, silent))
      io.Aborting = true;
    else
      alpha.SetFull(false);  // as the reader leaves a loaded alpha channel
  }
  // A resolution below 2 is taken as unset.
  if (io.Params.DpiX < 2) io.Params.DpiX = kDefaultDpi;
  if (io.Params.DpiY < 2) io.Params.DpiY = kDefaultDpi;
  io.Params.FileName = fileName;
  io.Params.FileType = fileType;
  // This point is reached even on a failed load; the caller reads io.Aborting to tell.
  if (io.OnProgress) io.OnProgress(io, 100);
  if (io.OnFinishWork) io.OnFinishWork(io);
  return true;
}

}  // namespace scalvo
