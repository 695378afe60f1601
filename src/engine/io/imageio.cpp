/*
 * Loads and saves pictures through the codec table. Each entry point settles a file type (given,
 * taken from the extension or detected from the content), finds its codec, opens a stream and
 * calls the codec's read or write. The call gets Params and a progress object built on Aborting.
 * In the codec paths Aborting is set before the stream opens and cleared only after it opens, so a
 * failed open leaves it set. Finish then reports 100 percent and calls the finish callback.
 * Header-only reads go into a scratch bitmap, so the attached picture is left unchanged.
 */
#include "engine/io/imageio.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "engine/image/imbitmap.h"
#include "engine/io/formatdetect.h"
#include "engine/io/formattable.h"
#include "engine/stream/improgress.h"

namespace scalvo {

// Returns the extension with its dot, in lower case: "/a/B.GIF" gives ".gif". It is empty when
// there is no dot or the last dot lies in a directory name; only '/' counts as a separator.
std::string FileExtension(const std::string& fileName) {
  const std::size_t slash = fileName.find_last_of('/');
  const std::size_t dot = fileName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = fileName.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

namespace {
// Only the first 8 characters are compared, ignoring case.
bool IsUrl(const std::string& name) {
  std::string lower = name.substr(0, 8);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (std::string_view scheme : {"http://", "https://", "ftp://"})
    if (lower.starts_with(scheme)) return true;
  return false;
}
}  // namespace

TImageIO::TImageIO(TImBitmap* attached) : Params(this), bitmap_(attached) {
  Params.SetDefaultParams();
}

// The 100 percent report and the finish callback run after failures too.
void TImageIO::Finish() {
  if (OnProgress) OnProgress(*this, 100);
  if (OnFinishWork) OnFinishWork(*this);
}

void TImageIO::LoadFromFile(const std::string& fileName, int fileType) {
  if (!bitmap_) return;
  const std::string ext = FileExtension(fileName);
  // Empty names, web addresses and video files are not pictures this system loads.
  if (fileName.empty() || IsUrl(fileName) || ext == ".avi") {
    Aborting = true;
    Finish();
    return;
  }
  // A positive fileType skips the extension lookup.
  if (fileType > 0) {
    LoadFromFileFormat(fileName, fileType);
    return;
  }
  const TImFileFormatInfo* row = FindFormatByExtension(ext);
  if (!row) {
    Aborting = true;
    Finish();
    return;
  }
  LoadFromFileFormat(fileName, row->FileType);
}

void TImageIO::LoadFromFileFormat(const std::string& fileName, int fileType) {
  if (!bitmap_) return;
  if (FindCodec(fileType) && FindCodec(fileType)->read) {
    LoadWithCodec(fileName, fileType, false);
    return;
  }
  // A format without a reader here is handled like an external row without a callback.
  Params.FileName.clear();
  Params.FileType = ioUnknown;
  Params.ResetInfo();
  Aborting = true;
  Finish();
}

void TImageIO::LoadHeaderFromFile(const std::string& fileName) {
  const TImFileFormatInfo* row = FindFormatByExtension(FileExtension(fileName));
  // Header reads choose the format by extension only, never by content.
  if (!bitmap_ || !row || !row->Codec.read || IsUrl(fileName)) {
    LoadFromFile(fileName, -1);  // fails without reading, as the load would
    return;
  }
  LoadWithCodec(fileName, row->FileType, true);
}

bool TImageIO::LoadTellsRecordFromHeader(const std::string& fileName) {
  const TImFileFormatInfo* row = FindFormatByExtension(FileExtension(fileName));
  // True only for a readable format whose codec sets headerTellsRecord, and never for web
  // addresses.
  return row && row->Codec.read && row->Codec.headerTellsRecord && !IsUrl(fileName);
}

void TImageIO::LoadWithCodec(const std::string& fileName, int fileType, bool headerOnly) {
  // Both callers check that a reader exists before calling this.
  const TCodec& codec = *FindCodec(fileType);
  Aborting = true;
  Params.ResetInfo();
  std::unique_ptr<TFileStream> stream;
  try {
    // A failed open runs Finish with Aborting still set, then rethrows to the caller.
    stream = std::make_unique<TFileStream>(fileName, TFileStream::Mode::Read, codec.readBufferSize);
  } catch (...) {
    Finish();
    throw;
  }
  Aborting = false;
  TImBitmap scratch;
  TImBitmap& target = headerOnly ? scratch : *bitmap_;
  // Codecs that ask for it have the old alpha channel removed before reading.
  if (codec.loadRemovesAlpha) target.RemoveAlphaChannel();
  // progress is built on Aborting, which is where readers report failure.
  TImProgress progress(Aborting, [this](int percent) {
    if (OnProgress) OnProgress(*this, percent);
  });
  try {
    codec.read(*stream, target, Params, progress, headerOnly);
  } catch (...) {
    Aborting = true;  // readers report failure through the flag, never by throwing
  }
  // A DPI below 2 counts as missing and becomes kDefaultDpi, even after a failed read.
  if (Params.DpiX < 2) Params.DpiX = kDefaultDpi;
  if (Params.DpiY < 2) Params.DpiY = kDefaultDpi;
  Params.FileName = fileName;
  Params.FileType = fileType;
  Finish();
}

void TImageIO::LoadFromFileAuto(const std::string& fileName) {
  // When detection finds no type, the extension path decides, and it may fail there.
  const int fileType = DetectFileFormat(fileName, false);
  if (fileType > 0)
    LoadFromFileFormat(fileName, fileType);
  else
    LoadFromFile(fileName, -1);
}

void TImageIO::LoadFromStream(TImStream& stream, int fileType) {
  // Failure is assumed until a reading codec and a bitmap are confirmed.
  Aborting = true;
  const TCodec* codec = FindCodec(fileType);
  if (!bitmap_ || !codec || !codec->read) {
    Finish();
    return;
  }
  Params.ResetInfo();
  Aborting = false;
  if (codec->loadRemovesAlpha) bitmap_->RemoveAlphaChannel();
  TImProgress progress(Aborting, [this](int percent) {
    if (OnProgress) OnProgress(*this, percent);
  });
  try {
    codec->read(stream, *bitmap_, Params, progress, false);
  } catch (...) {
    Aborting = true;
  }
  if (Params.DpiX < 2) Params.DpiX = kDefaultDpi;
  if (Params.DpiY < 2) Params.DpiY = kDefaultDpi;
  // Stream loads record no file name.
  Params.FileName.clear();
  Params.FileType = fileType;
  Finish();
}

void TImageIO::SaveToFile(const std::string& fileName, int fileType) {
  // An empty name returns without touching Aborting or calling Finish.
  if (fileName.empty()) return;
  const int type = fileType > 0 ? fileType : SaveFileTypeFor(fileName);
  const TCodec* codec = FindCodec(type);
  if (!codec || !codec->write) {
    Aborting = true;  // no writer: nothing is written and nothing is raised
    return;
  }
  SaveWithCodec(fileName, type);
}

void TImageIO::SaveWithCodec(const std::string& fileName, int fileType) {
  const TCodec& codec = *FindCodec(fileType);
  Aborting = true;
  if (!bitmap_) {
    Finish();
    return;
  }
  // prepareWrite may adjust the bitmap or Params before the file is created.
  if (codec.prepareWrite) codec.prepareWrite(*bitmap_, Params);
  std::unique_ptr<TFileStream> stream;
  try {
    stream = std::make_unique<TFileStream>(fileName, TFileStream::Mode::Create);
  } catch (...) {
    Finish();
    throw;
  }
  Aborting = false;
  TImProgress progress(Aborting, [this](int percent) {
    if (OnProgress) OnProgress(*this, percent);
  });
  try {
    codec.write(*stream, *bitmap_, Params, progress);
  } catch (...) {
    // Unlike the load paths, an exception from a writer is passed on after Aborting is set and
    // Finish has run.
    Aborting = true;
    Finish();
    throw;
  }
  if (!stream->Flush()) Aborting = true;  // a full disk must not pass for a saved file
  Params.FileName = fileName;
  Params.FileType = fileType;
  Finish();
}

void TImageIO::SaveToStream(TImStream& stream, int fileType) {
  const TCodec* codec = FindCodec(fileType);
  Aborting = true;
  if (!bitmap_ || !codec || !codec->write) {
    Finish();
    return;
  }
  if (codec->prepareWrite) codec->prepareWrite(*bitmap_, Params);
  Aborting = false;
  TImProgress progress(Aborting, [this](int percent) {
    if (OnProgress) OnProgress(*this, percent);
  });
  try {
    codec->write(stream, *bitmap_, Params, progress);
  } catch (...) {
    Aborting = true;
    Finish();
    throw;
  }
  // A stream save leaves Params.FileName as it was.
  Params.FileType = fileType;
  Finish();
}

void TImageIO::ParamsFromFile(const std::string& fileName) {
  ParamsFromFileFormat(fileName, DetectFileFormat(fileName, true));
}

void TImageIO::ParamsFromFileFormat(const std::string& fileName, int fileType) {
  // The type is recorded first and becomes ioUnknown on any failure.
  Params.FileType = fileType;
  try {
    Params.ResetInfo();
    const TCodec* codec = FindCodec(fileType);
    // For ioUnknown nothing is read; only the info is reset.
    if (fileType != ioUnknown) {
      if (!codec || !codec->read) {
        Params.FileType = ioUnknown;
      } else {
        // Header reads here use a fixed 8192-byte buffer rather than the codec's readBufferSize.
        TFileStream stream(fileName, TFileStream::Mode::Read, 8192);
        Aborting = false;
        TImProgress progress(Aborting);
        // Header-only reads must leave the attached picture alone.
        TImBitmap scratch;
        codec->read(stream, scratch, Params, progress, true);
        if (Aborting) Params.FileType = ioUnknown;
      }
    }
  } catch (...) {
    Params.FileType = ioUnknown;
  }
  Params.FileName = fileName;
  // Finish runs whether or not the read succeeded.
  Finish();
}

}  // namespace scalvo
