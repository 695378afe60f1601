// The format table: one row per file format this system knows, with its names, its
// extensions for loading, saving and folder search, and its codec. Extension lookups, the
// save dispatch, the folder search masks, the open-dialog filter and the "Image Format"
// choice are all derived from it; adding a format is filling in its row.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace scalvo {

class TImStream;
class TImBitmap;
class TFileParams;
class TImProgress;

// File type codes.
enum : int {
  ioUnknown = 0,
  ioTIFF = 1,
  ioGIF = 2,
  ioJPEG = 3,
  ioPCX = 4,
  ioBMP = 5,
  ioICO = 6,
  ioCUR = 7,
  ioPNG = 8,
  ioWMF = 9,
  ioEMF = 10,
  ioTGA = 11,
  ioPXM = 12,
  ioJP2 = 13,
  ioJ2K = 14,
  ioAVI = 15,
  ioWBMP = 16,
  ioPS = 17,
  ioPDF = 18,
  ioDCX = 19,
  ioRAW = 20,
  ioBMPRAW = 21,
  ioPSD = 24,
  ioIEV = 25,
  ioLYR = 26,
  ioALL = 27,
  ioDICOM = 28,
  ioHDP = 29,
};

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
  TReaderFunction read = nullptr;  // also the header-only reader (headerOnly = true)
  TWriterFunction write = nullptr;
  TPrepareFunction prepareWrite = nullptr;
  std::size_t readBufferSize = 65536;
  bool loadRemovesAlpha = false;  // readers that set their own alpha from the file
  // The header-only read leaves the record as the whole read does, but for the size of a
  // reduced decode and the decode's warnings: what a load tells the record is known
  // before its pixels are decoded.
  bool headerTellsRecord = false;
};

struct TImFileFormatInfo {
  int FileType = 0;
  std::string FullName;
  std::string Extensions;  // for loading: without dots, separated by ";"
  bool InternalFormat = true;
  int DialogPage = 0;
  // For saving: lower case with the dot; the first is what the "Image Format" choice
  // writes.
  std::vector<std::string> SaveExtensions;
  // The "Image Format" entry that saves this format (also its name in the open dialog);
  // empty when the choice does not offer it.
  std::string ChoiceName;
  // Place among the folder search masks and the open-dialog filter (1 first); 0 when
  // folder search does not list the format.
  int SearchPosition = 0;
  std::vector<std::string> SearchExtensions;  // lower case with the dot, in listed order
  TCodec Codec;  // null functions: this system has no reader or writer for it
};

// Every row, in lookup order.
const std::vector<TImFileFormatInfo>& FormatTable();
// First row loading the extension (a leading dot is dropped, case is ignored), or null.
const TImFileFormatInfo* FindFormatByExtension(const std::string& extension);
const TImFileFormatInfo* FindFormatByType(int fileType);
// The file type a save picks from the name's extension (any letter case); ioUnknown when
// none.
int SaveFileTypeFor(const std::string& fileName);
// The rows folder search lists, in their listed order.
std::vector<const TImFileFormatInfo*> FolderSearchFormats();
// Their extensions, in the same order.
std::vector<std::string> FolderSearchExtensions();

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
