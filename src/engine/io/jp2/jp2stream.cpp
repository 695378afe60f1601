/*
 * Builds OpenJPEG streams whose callbacks read from, write to, skip in and seek in a TImStream.
 * They reach it through a heap adapter that pairs the stream with its position when the library
 * stream was made. Seeks add that base, so the library's position 0 is where the TImStream stood.
 * The library owns the adapter once it is handed over and deletes it through OnFree.
 */
#include "engine/io/jp2/jp2stream.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "engine/stream/imstream.h"

namespace scalvo {

namespace {

constexpr OPJ_SIZE_T kBufferSize = 8192;
// The size_t form of -1, which the read, write and skip callbacks return on failure or at the end.
constexpr OPJ_SIZE_T kFailed = static_cast<OPJ_SIZE_T>(-1);

// The library counts positions from where it started; our streams may start mid-file.
struct TAdapter {
  TImStream& stream;
  std::int64_t base;
};

OPJ_SIZE_T OnRead(void* buffer, OPJ_SIZE_T count, void* data) {
  auto* a = static_cast<TAdapter*>(data);
  const std::size_t got = a->stream.Read(buffer, count);
  return got == 0 ? kFailed : got;  // the library takes -1 as the end of the stream
}

OPJ_SIZE_T OnWrite(void* buffer, OPJ_SIZE_T count, void* data) {
  auto* a = static_cast<TAdapter*>(data);
  return a->stream.WriteAll(buffer, count) ? count : kFailed;
}

OPJ_OFF_T OnSkip(OPJ_OFF_T count, void* data) {
  auto* a = static_cast<TAdapter*>(data);
  const std::int64_t position = a->stream.Position();
  // Skipping is a seek relative to the current position. A failed seek reports -1 and no bytes
  // skipped.
  if (!a->stream.Seek(position + count)) return -1;
  return count;
}

OPJ_BOOL OnSeek(OPJ_OFF_T position, void* data) {
  auto* a = static_cast<TAdapter*>(data);
  // The library's positions are relative to the start, so base is added back.
  return a->stream.Seek(a->base + position) ? OPJ_TRUE : OPJ_FALSE;
}

void OnFree(void* data) {
  // Taking ownership deletes the adapter when this scope ends.
  std::unique_ptr<TAdapter> owned(static_cast<TAdapter*>(data));
}

TOpjStream MakeStream(TImStream& stream, bool input) {
  TOpjStream result(opj_stream_create(kBufferSize, input ? OPJ_TRUE : OPJ_FALSE));
  if (!result) return result;
  // The library frees the adapter with OnFree when the stream is destroyed.
  auto adapter = std::make_unique<TAdapter>(TAdapter{stream, stream.Position()});
  if (input) {
    opj_stream_set_read_function(result.get(), OnRead);
    // The declared length is what is left from the current position, and 0 if the stream reports
    // less than nothing.
    opj_stream_set_user_data_length(result.get(),
                                    OPJ_UINT64(std::max<std::int64_t>(0, stream.Remaining())));
  } else {
    opj_stream_set_write_function(result.get(), OnWrite);
  }
  opj_stream_set_skip_function(result.get(), OnSkip);
  opj_stream_set_seek_function(result.get(), OnSeek);
  // The adapter is released only here, after every call that could have returned early. A null
  // stream returns before any adapter is made.
  opj_stream_set_user_data(result.get(), adapter.release(), OnFree);
  return result;
}

}  // namespace

TOpjStream MakeInputStream(TImStream& source) {
  return MakeStream(source, true);
}

TOpjStream MakeOutputStream(TImStream& target) {
  return MakeStream(target, false);
}

}  // namespace scalvo
