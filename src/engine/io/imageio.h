// TImageIO: loads and saves the attached image buffer, choosing the codec by extension
// or by content, and reports failure through Aborting.
#pragma once

#include <functional>
#include <string>

#include "engine/io/fileparams.h"
#include "engine/stream/imstream.h"

namespace scalvo {

class TImBitmap;

class TImageIO {
 public:
  explicit TImageIO(TImBitmap* attached = nullptr);
  TImageIO(const TImageIO&) = delete;
  TImageIO& operator=(const TImageIO&) = delete;

  TImBitmap* AttachedBitmap() const { return bitmap_; }
  void SetAttachedBitmap(TImBitmap* bitmap) { bitmap_ = bitmap; }

  // Replaces the buffer with the picture in the file. fileType > 0 forces the format,
  // otherwise the extension decides. Failure sets Aborting; a file that cannot be
  // opened throws EImageIOError.
  void LoadFromFile(const std::string& fileName, int fileType = -1);
  void LoadFromFileFormat(const std::string& fileName, int fileType);
  // Leaves in Params what LoadFromFile would, as far as the file's headers tell, without
  // decoding pixels; the attached picture is left alone. Exact for the formats whose codec
  // says headerTellsRecord (LoadTellsRecordFromHeader).
  void LoadHeaderFromFile(const std::string& fileName);
  static bool LoadTellsRecordFromHeader(const std::string& fileName);
  // Recognises the file by content; falls back to the extension.
  void LoadFromFileAuto(const std::string& fileName);
  // Reads a picture of the given format from the stream's current position.
  void LoadFromStream(TImStream& stream, int fileType);

  // Writes the buffer; fileType > 0 forces the format, otherwise the extension decides.
  // An empty name does nothing; no writer sets Aborting. A file that cannot be created
  // throws EImageIOError; encoder library failures throw as well.
  void SaveToFile(const std::string& fileName, int fileType = -1);
  void SaveToStream(TImStream& stream, int fileType);

  // Fills Params from the file's header and metadata without decoding pixels. Never
  // throws; an unrecognised or mismatching file leaves FileType 0.
  void ParamsFromFile(const std::string& fileName);
  void ParamsFromFileFormat(const std::string& fileName, int fileType);

  TFileParams Params;
  bool Aborting = false;
  bool StreamHeaders = false;
  bool AutoAdjustDPI = false;
  // Background colour of the holder (PNG and GIF readers may read and set it).
  TColor BackgroundColor = 0xFFFFFF;
  std::function<void(TImageIO& sender, int percent)> OnProgress;
  std::function<void(TImageIO& sender)> OnFinishWork;

 private:
  void LoadWithCodec(const std::string& fileName, int fileType, bool headerOnly);
  void SaveWithCodec(const std::string& fileName, int fileType);
  void Finish();

  TImBitmap* bitmap_ = nullptr;
};

// The lowercased extension of a file name with its dot (".jpg"); empty without one.
std::string FileExtension(const std::string& fileName);

}  // namespace scalvo
