// The catalogue of codecs this system has: one row per file type with a reader and/or
// a writer. Dispatch in TImageIO goes through it and nothing else.
#pragma once

#include <cstddef>

namespace scalvo {

class TImStream;
class TImBitmap;
class TFileParams;
class TImProgress;

// Reads a picture (or with headerOnly only its header and metadata) from the stream's
// current position. Failure sets progress.Aborting; readers never throw.
using TReaderFunction = void (*)(TImStream& stream, TImBitmap& bitmap, TFileParams& params,
                                 TImProgress& progress, bool headerOnly);
// Writes the picture. Failure sets progress.Aborting; encoder library errors may throw.
using TWriterFunction = void (*)(TImStream& stream, TImBitmap& bitmap, TFileParams& params,
                                 TImProgress& progress);
// Runs before the file is created (for example to convert the buffer).
using TPrepareFunction = void (*)(TImBitmap& bitmap, TFileParams& params);

struct TCodec {
  int fileType = 0;
  TReaderFunction read = nullptr;
  TWriterFunction write = nullptr;
  TPrepareFunction prepareWrite = nullptr;
  std::size_t readBufferSize = 65536;
  bool loadRemovesAlpha = false;  // readers that set their own alpha from the file
};

// The codec of a file type, or null when this system has none.
const TCodec* FindCodec(int fileType);

// Puts a codec in place of a file type's row until destroyed. Lets tests drive the
// load and save skeletons and the batch run with readers and writers that misbehave on
// purpose.
class TScopedCodecOverride {
 public:
  explicit TScopedCodecOverride(const TCodec& codec);
  ~TScopedCodecOverride();
  TScopedCodecOverride(const TScopedCodecOverride&) = delete;
  TScopedCodecOverride& operator=(const TScopedCodecOverride&) = delete;

 private:
  TCodec codec_;
};

}  // namespace scalvo
