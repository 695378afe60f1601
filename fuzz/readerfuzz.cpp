#include "readerfuzz.h"

#include "engine/image/imbitmap.h"
#include "engine/io/fileparams.h"
#include "engine/io/formattable.h"
#include "engine/io/readlimits.h"
#include "engine/stream/improgress.h"
#include "engine/stream/imstream.h"

namespace scalvo::fuzz {

namespace {

// At the default size limit a valid, highly compressed file may legitimately need more
// memory than the fuzzer's budget (a JPEG 2000 decoder holds four bytes a sample). The
// fuzzers look for parsing faults, so they read under a smaller limit; memory running out
// then means a reader spending far more than its picture is worth.
constexpr std::int64_t kFuzzMaxPixels = std::int64_t(1) << 24;

}  // namespace

void ReadWithOptions(int fileType, const std::uint8_t* data, std::size_t size) {
  static const bool limited = (SetMaxPicturePixels(kFuzzMaxPixels), true);
  (void)limited;
  if (size < 1) return;
  const std::uint8_t options = data[0];
  const TCodec* codec = FindCodec(fileType);
  if (!codec || !codec->read) return;

  TImBitmap bitmap;
  TFileParams params;
  params.SetGetThumbnail(options & 0x02);
  params.SetEnableAdjustOrientation(options & 0x04);
  params.JPEG_Scale = TIOJPEGScale(1 + ((options >> 3) & 3));
  params.SetImageIndex((options >> 5) & 3);
  params.TIFF_SubIndex = (options & 0x80) ? 0 : -1;
  bool aborting = false;
  TImProgress progress(aborting);
  TMemoryStream stream(data + 1, size - 1);
  codec->read(stream, bitmap, params, progress, options & 0x01);
  // Touch what a caller would look at, so that a reader leaving it inconsistent shows.
  if (!aborting && !bitmap.IsEmpty()) {
    volatile std::uint8_t first = *bitmap.ScanLine(0);
    volatile std::uint8_t last = *bitmap.ScanLine(bitmap.Height() - 1);
    (void)first;
    (void)last;
  }
}

}  // namespace scalvo::fuzz
