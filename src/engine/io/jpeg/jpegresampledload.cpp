/*
 * Decodes a JPEG file row by row into a resampler, so the bitmap attached to `io` ends up holding
 * the picture at the target size. The header callback checks the real size and creates the
 * resampler, and the row callback feeds it. Once the rows are read, the resampler writes into a
 * freshly allocated 24-bit bitmap. A false return means this path did not apply; a failure while
 * reading shows up in io.Aborting instead.
 */
#include "engine/io/jpeg/jpegresampledload.h"

#include <memory>

#include "engine/image/imbitmap.h"
#include "engine/io/formattable.h"
#include "engine/io/imageio.h"
#include "engine/io/jpeg/jpegcodec.h"
#include "engine/proc/resample/resampling.h"
#include "engine/stream/improgress.h"
#include "engine/stream/imstream.h"

namespace scalvo {

bool LoadJpegResampled(TImageIO& io, const std::string& fileName, TImSize decoded, TImSize target,
                       TResampleFilter filter) {
  TImBitmap* picture = io.AttachedBitmap();
  const TCodec* codec = FindCodec(ioJPEG);
  // Returns false with io untouched when there is no attached bitmap or no JPEG codec, or when the
  // sizes are equal and there is nothing to resample.
  if (!picture || !codec || decoded == target) return false;
  // If opening the file throws, Aborting is left set and the load reads as failed; it is cleared
  // only once the stream exists.
  io.Aborting = true;
  io.Params.ResetInfo();
  TFileStream stream(fileName, TFileStream::Mode::Read, codec->readBufferSize);
  io.Aborting = false;
  TImProgress progress(io.Aborting, [&io](int percent) {
    if (io.OnProgress) io.OnProgress(io, percent);
  });
  std::unique_ptr<TRowFedResample> resampler;
  bool otherSize = false;
  // A size other than `decoded` stops reading, and the function then returns false without
  // finishing the record; otherwise whether the resampler was set up decides whether rows are
  // read.
  const TJpegRowSink sink{[&](int width, int height) {
                            if (TImSize{width, height} != decoded) {
                              otherSize = true;
                              return false;
                            }
                            resampler = std::make_unique<TRowFedResample>(
                                width, height, target.width, target.height, filter);
                            return resampler->Ok();
                          },
                          [&](const std::uint8_t* row) { resampler->AddRow(row); }};
  ReadJpegRows(stream, io.Params, progress, sink);
  if (otherSize) return false;
  // A failed allocation or resampling marks the load aborted, but the record is still finished and
  // true returned.
  if (!io.Aborting && (!picture->Allocate(target.width, target.height, im24RGB) ||
                       !resampler->Finish(*picture, progress)))
    io.Aborting = true;
  // Values below 2 count as unset; e.g. a density of 1 becomes kDefaultDpi.
  if (io.Params.DpiX < 2) io.Params.DpiX = kDefaultDpi;
  if (io.Params.DpiY < 2) io.Params.DpiY = kDefaultDpi;
  io.Params.FileName = fileName;
  io.Params.FileType = ioJPEG;
  if (io.OnProgress) io.OnProgress(io, 100);
  if (io.OnFinishWork) io.OnFinishWork(io);
  return true;
}

}  // namespace scalvo
