#include "engine/io/jp2/jp2library.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/stream/improgress.h"

namespace scalvo {

namespace {

// Looked up at each message: messages are rare, and a test may change the variable.
bool DebugMessages() {
  const char* value = std::getenv("SCALVO_CODEC_DEBUG");
  return value && *value && std::strcmp(value, "0") != 0;
}

void Print(const char* kind, const char* message) {
  // The library's messages end with their own newline.
  if (DebugMessages()) std::fprintf(stderr, "JPEG 2000: %s: %s", kind, message ? message : "");
}

void OnError(const char* message, void* data) {
  static_cast<TImProgress*>(data)->Aborting = true;
  Print("error", message);
}
void OnWarning(const char* message, void*) {
  Print("warning", message);
}
void OnInfo(const char* message, void*) {
  Print("info", message);
}

}  // namespace

void RouteCodecMessages(opj_codec_t* codec, TImProgress& progress) {
  opj_set_error_handler(codec, OnError, &progress);
  opj_set_warning_handler(codec, OnWarning, &progress);
  opj_set_info_handler(codec, OnInfo, &progress);
}

}  // namespace scalvo
