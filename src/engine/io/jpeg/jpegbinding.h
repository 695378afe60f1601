// The glue between the JPEG library and our streams: error manager, 64 KiB stream source
// and destination. Only the JPEG codec's own files include this.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <vector>

#include <jpeglib.h>

#include "engine/io/ioenums.h"

namespace scalvo {

class TImStream;

constexpr std::size_t kJpegStreamBlock = 65536;

// Library errors jump back to the RunGuarded call that ran the library; warnings are
// counted. Both objects using one manager must outlive every library call.
struct TJpegErrorManager {
  jpeg_error_mgr pub{};
  std::jmp_buf jump{};
  bool* aborting = nullptr;  // set on every error
  int warnings = 0;
  int lastWarning = 0;
  char message[JMSG_LENGTH_MAX]{};  // the error that ended the run, parameters as "?"
};

// Installs the manager; call before jpeg_create_compress/decompress.
jpeg_error_mgr* AttachErrorManager(TJpegErrorManager& errors, bool& aborting);

// Runs body, which calls the library. Returns false when the library raised an error:
// the jump skips the frames of body, so body must hold no objects with destructors.
template <class Body>
bool RunGuarded(TJpegErrorManager& errors, Body&& body) {
  if (setjmp(errors.jump)) return false;
  body();
  return true;
}

// Stream source: 64 KiB reads; a stream that runs dry gets an end-of-image marker, a
// warning and the abort flag (a cut file must not pass for a picture).
struct TJpegSource {
  jpeg_source_mgr pub{};
  TImStream* stream = nullptr;
  std::vector<JOCTET> buffer;
  bool* aborting = nullptr;
  bool exhausted = false;  // the buffer holds the made-up end-of-image marker
};
void AttachSource(j_decompress_ptr cinfo, TJpegSource& source, TImStream& stream, bool& aborting);
// Moves the stream back over the bytes read ahead and not used by the library.
void ReturnUnreadBytes(const TJpegSource& source);

// Stream destination: full 64 KiB blocks; a short write sets the abort flag.
struct TJpegDestination {
  jpeg_destination_mgr pub{};
  TImStream* stream = nullptr;
  std::vector<JOCTET> buffer;
  bool* aborting = nullptr;
};
void AttachDestination(j_compress_ptr cinfo, TJpegDestination& destination, TImStream& stream,
                       bool& aborting);

J_DCT_METHOD DctMethod(TIOJPEGDctMethod method);

// Caps the library's memory and the scans of a decompression: hostile files can ask for
// either without end.
void LimitResources(j_decompress_ptr cinfo, jpeg_progress_mgr& monitor);

}  // namespace scalvo
