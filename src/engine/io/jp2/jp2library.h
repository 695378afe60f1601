// OpenJPEG objects owned the C++ way, and where the library's messages go.
//
// The library's errors set the progress object's Aborting flag; its errors, warnings and
// information messages stay off the terminal unless the environment variable
// SCALVO_CODEC_DEBUG is set (to anything but "0"), in which case they go to standard
// error with a "JPEG 2000: " prefix.
#pragma once

#include <openjpeg.h>

#include <memory>

namespace scalvo {

class TImProgress;

struct TOpjCodecDeleter {
  void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct TOpjStreamDeleter {
  void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct TOpjImageDeleter {
  void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};
struct TOpjCodestreamInfoDeleter {
  void operator()(opj_codestream_info_v2_t* info) const { opj_destroy_cstr_info(&info); }
};

using TOpjCodec = std::unique_ptr<opj_codec_t, TOpjCodecDeleter>;
using TOpjStream = std::unique_ptr<opj_stream_t, TOpjStreamDeleter>;
using TOpjImage = std::unique_ptr<opj_image_t, TOpjImageDeleter>;
using TOpjCodestreamInfo = std::unique_ptr<opj_codestream_info_v2_t, TOpjCodestreamInfoDeleter>;

// Installs the message handlers on codec: errors set progress.Aborting (progress must
// outlive the codec's use).
void RouteCodecMessages(opj_codec_t* codec, TImProgress& progress);

}  // namespace scalvo
