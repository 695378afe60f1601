/*
 * Keeps a fixed table of codecs by file type, plus a list of temporary overrides. FindCodec
 * searches the overrides first, newest first, and only then the table. A TScopedCodecOverride
 * pushes its codec when constructed and removes one override of the same file type when destroyed.
 */
#include "engine/io/codecs.h"

#include <vector>

#include "engine/io/bmp/bmpcodec.h"
#include "engine/io/formatregistry.h"
#include "engine/io/gif/gifcodec.h"
#include "engine/io/jp2/jp2codec.h"
#include "engine/io/jpeg/jpegcodec.h"
#include "engine/io/png/pngcodec.h"

namespace scalvo {

namespace {
// One row per format with a codec. A format named by the registry without a row here
// fails cleanly on load and save.
const std::vector<TCodec>& Codecs() {
  // Built once on first use; JP2 and J2K both read through ReadJ2000 and differ only in writer.
  static const std::vector<TCodec> codecs = {
      {.fileType = ioGIF, .read = ReadGIF, .write = WriteGIF, .loadRemovesAlpha = true},
      {.fileType = ioJPEG,
       .read = ReadJpeg,
       .write = WriteJpeg,
       .prepareWrite = PrepareJpegWrite,
       .readBufferSize = 65536,
       .loadRemovesAlpha = true},
      {.fileType = ioBMP, .read = ReadBMP, .write = WriteBMP, .loadRemovesAlpha = true},
      {.fileType = ioPNG, .read = ReadPNG, .write = WritePNG, .loadRemovesAlpha = true},
      {.fileType = ioJP2,
       .read = ReadJ2000,
       .write = WriteJP2,
       .prepareWrite = PrepareJ2000Write,
       .loadRemovesAlpha = true},
      {.fileType = ioJ2K,
       .read = ReadJ2000,
       .write = WriteJ2K,
       .prepareWrite = PrepareJ2000Write,
       .loadRemovesAlpha = true},
  };
  return codecs;
}

std::vector<TCodec>& Overrides() {
  static std::vector<TCodec> overrides;
  return overrides;
}

}  // namespace

const TCodec* FindCodec(int fileType) {
  // The newest override for a type wins, so nested overrides of one type shadow each other.
  for (auto it = Overrides().rbegin(); it != Overrides().rend(); ++it)
    if (it->fileType == fileType) return &*it;
  for (const TCodec& codec : Codecs())
    if (codec.fileType == fileType) return &codec;
  return nullptr;
}

TScopedCodecOverride::TScopedCodecOverride(const TCodec& codec) : codec_(codec) {
  Overrides().push_back(codec);
}

TScopedCodecOverride::~TScopedCodecOverride() {
  auto& overrides = Overrides();
  for (auto it = overrides.rbegin(); it != overrides.rend(); ++it)
    if (it->fileType == codec_.fileType) {
      // std::next(it).base() is the forward iterator to the element it names; the newest override
      // of this file type is the one removed.
      overrides.erase(std::next(it).base());
      break;
    }
}

}  // namespace scalvo
