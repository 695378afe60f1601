// The JPEG codec: reader, writer and its preparation step, as the codec catalogue and
// the TIFF codec call them.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>

#include "engine/io/decoderowsink.h"

namespace scalvo {

class TImStream;
class TImBitmap;
class TFileParams;
class TImProgress;

// An error the JPEG library reported while encoding; the message is the library's text
// with "?" for its parameters.
class EJpegException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decodes the JPEG at the stream's current position (a 12-byte "JFIF" stream header is
// skipped) into a 24-bit buffer, or with IsNativePixelFormat into 8-bit grey or CMYK,
// and fills the record: size, resolution, colour space, segments and the metadata in
// them. With headerOnly the pixels are left alone. Never throws: failure, damaged or
// cut-short data set progress.Aborting, and the rows decoded so far stay.
void ReadJpeg(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress,
              bool headerOnly);

// ReadJpeg without a buffer: the 24-bit rows go to the sink as they are decoded, so the
// picture is never stored whole. The record is filled as ReadJpeg fills it; the EXIF
// orientation is never applied and JPEG_GetExifThumbnail is not looked at.
void ReadJpegRows(TImStream& stream, TFileParams& params, TImProgress& progress,
                  const TDecodeRowSink& sink);

// Before the file is created: brings the buffer to 24-bit RGB unless it is 24-bit or
// 1-bit (the caller's buffer changes) and rebuilds the Photoshop, IPTC, EXIF and XMP
// segments of the record's segment list.
void PrepareJpegWrite(TImBitmap& bitmap, TFileParams& params);

// Encodes the buffer with the record's JPEG options and segments. An empty buffer or a
// failing stream sets progress.Aborting; an error of the library sets it and throws
// EJpegException. What was written stays in the stream.
void WriteJpeg(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress);

}  // namespace scalvo
