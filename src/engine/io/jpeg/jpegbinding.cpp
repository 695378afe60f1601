/*
 * Connects libjpeg to TImStream and to a caller's abort flag. The error manager stores a message
 * without parameters and longjmps back to RunGuarded. The source reads 64 KiB blocks and puts in
 * an end-of-image marker when the stream runs dry. The destination writes 64 KiB blocks, and a
 * progress monitor stops decompressions that have too many scans. The managers share the caller's
 * bool, which is set on errors, failed writes, cut input and damaging warnings. They must be
 * installed through the Attach functions before the library runs.
 */
#include "engine/io/jpeg/jpegbinding.h"

#include <jerror.h>
#include <algorithm>
#include <cctype>
#include <cstring>

#include "engine/stream/imstream.h"

namespace scalvo {

namespace {
// A progressive file needs about ten scans; thousands only burn time.
constexpr int kMaxScans = 1000;
// Far above what a 100-megapixel progressive file needs for its coefficients.
constexpr long kMaxLibraryMemory = 2048L << 20;

TJpegErrorManager& ErrorsOf(j_common_ptr cinfo) {
  // The cast holds because cinfo->err points at pub, the first member, as AttachErrorManager sets
  // it.
  return *reinterpret_cast<TJpegErrorManager*>(cinfo->err);
}

[[noreturn]] void Fail(j_common_ptr cinfo) {
  TJpegErrorManager& errors = ErrorsOf(cinfo);
  *errors.aborting = true;
  // Returns to the setjmp in RunGuarded with 1, so RunGuarded reports false without unwinding the
  // library's frames.
  std::longjmp(errors.jump, 1);
}

// The library's text for its message code, each printf conversion replaced by "?".
void StoreMessageWithoutParameters(TJpegErrorManager& errors) {
  const jpeg_error_mgr& err = errors.pub;
  const char* text = nullptr;
  // Codes of 0 or past the library's table get the fixed text below.
  if (err.msg_code > 0 && err.msg_code <= err.last_jpeg_message)
    text = err.jpeg_message_table[err.msg_code];
  if (!text) text = "Unknown JPEG library error";
  std::size_t out = 0;
  // out + 1 stops one byte short so the terminator always fits; longer texts are cut.
  for (const char* p = text; *p && out + 1 < sizeof errors.message; ++p) {
    if (*p != '%') {
      errors.message[out++] = *p;
      continue;
    }
    // Flags, width, precision and the l modifier are passed over. For example "%3ld" becomes a
    // single "?".
    while (p[1] && (std::isdigit(static_cast<unsigned char>(p[1])) || std::strchr("-+ #.l", p[1])))
      ++p;
    // A text that ends inside a conversion stops there, with no "?".
    if (!p[1]) break;
    ++p;  // the conversion letter
    errors.message[out++] = '?';
  }
  errors.message[out] = '\0';
}

void ErrorExit(j_common_ptr cinfo) {
  StoreMessageWithoutParameters(ErrorsOf(cinfo));
  Fail(cinfo);
}

void EmitMessage(j_common_ptr cinfo, int level) {
  // The library uses negative levels for warnings and 0 or more for trace messages, which are
  // dropped.
  if (level >= 0) return;  // trace output
  TJpegErrorManager& errors = ErrorsOf(cinfo);
  ++errors.warnings;
  errors.lastWarning = errors.pub.msg_code;
  // Entropy data that runs into a marker other than a restart leaves the rest of a
  // sequential picture blank: the file is damaged, and decoding on would only make up
  // rows (billions of them for a few bytes with a forged size). At a restart marker the
  // decoder picks up again; a progressive file has all its scans read by then, and what
  // is missing there only lowers the detail.
  if (errors.pub.msg_code == JWRN_HIT_MARKER && cinfo->is_decompressor) {
    const auto* decompressor = reinterpret_cast<j_decompress_ptr>(cinfo);
    const int marker = decompressor->unread_marker;
    if (!decompressor->progressive_mode && (marker < JPEG_RST0 || marker > JPEG_RST0 + 7))
      *errors.aborting = true;
  }
}

void OutputMessage(j_common_ptr) {}  // nothing goes to the console

TJpegSource& SourceOf(j_decompress_ptr cinfo) {
  return *reinterpret_cast<TJpegSource*>(cinfo->src);
}

void InitSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr cinfo) {
  TJpegSource& source = SourceOf(cinfo);
  std::size_t n = source.stream->Read(source.buffer.data(), source.buffer.size());
  if (n == 0) {
    *source.aborting = true;
    WARNMS(cinfo, JWRN_JPEG_EOF);
    // The made-up marker lets the library end the picture normally, while the abort flag and the
    // warning still mark the file as cut.
    source.buffer[0] = 0xFF;
    source.buffer[1] = JPEG_EOI;
    n = 2;
    // Marks the buffer so ReturnUnreadBytes will not seek back over bytes that never came from the
    // stream.
    source.exhausted = true;
  }
  source.pub.next_input_byte = source.buffer.data();
  source.pub.bytes_in_buffer = n;
  // Always TRUE, since the source never suspends.
  return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  TJpegSource& source = SourceOf(cinfo);
  // A skip within the buffer only moves the buffer pointer.
  if (std::size_t(count) <= source.pub.bytes_in_buffer) {
    source.pub.next_input_byte += count;
    source.pub.bytes_in_buffer -= std::size_t(count);
    return;
  }
  // Past the buffer, the rest is sought over in the stream, stopping at its end. With an empty
  // buffer the next read calls FillInput.
  const std::int64_t beyond = count - std::int64_t(source.pub.bytes_in_buffer);
  source.pub.bytes_in_buffer = 0;
  TImStream& stream = *source.stream;
  stream.Seek(std::min(stream.Position() + beyond, stream.Size()));
}

void TermSource(j_decompress_ptr) {}

TJpegDestination& DestinationOf(j_compress_ptr cinfo) {
  return *reinterpret_cast<TJpegDestination*>(cinfo->dest);
}

void ResetDestination(TJpegDestination& destination) {
  destination.pub.next_output_byte = destination.buffer.data();
  destination.pub.free_in_buffer = destination.buffer.size();
}

void InitDestination(j_compress_ptr cinfo) {
  ResetDestination(DestinationOf(cinfo));
}

boolean EmptyOutput(j_compress_ptr cinfo) {
  TJpegDestination& destination = DestinationOf(cinfo);
  // The library calls this only when the buffer is full, so the whole block is written.
  if (!destination.stream->WriteAll(destination.buffer.data(), destination.buffer.size()))
    *destination.aborting = true;
  ResetDestination(destination);
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  TJpegDestination& destination = DestinationOf(cinfo);
  // At the end only the used part of the last block is written.
  const std::size_t used = destination.buffer.size() - destination.pub.free_in_buffer;
  if (used && !destination.stream->WriteAll(destination.buffer.data(), used))
    *destination.aborting = true;
}

void MonitorScans(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  // Only decompressions are checked. The 1001st scan raises the error.
  if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number <= kMaxScans) return;
  std::strcpy(ErrorsOf(cinfo).message, "Too many scans in a progressive JPEG file");
  Fail(cinfo);
}
}  // namespace

jpeg_error_mgr* AttachErrorManager(TJpegErrorManager& errors, bool& aborting) {
  // The library's defaults are filled in first, and then three handlers are replaced.
  jpeg_std_error(&errors.pub);
  errors.pub.error_exit = ErrorExit;
  errors.pub.emit_message = EmitMessage;
  errors.pub.output_message = OutputMessage;
  errors.aborting = &aborting;
  return &errors.pub;
}

void AttachSource(j_decompress_ptr cinfo, TJpegSource& source, TImStream& stream, bool& aborting) {
  source.stream = &stream;
  source.aborting = &aborting;
  source.buffer.resize(kJpegStreamBlock);
  source.pub.init_source = InitSource;
  source.pub.fill_input_buffer = FillInput;
  source.pub.skip_input_data = SkipInput;
  // The library's own restart resynchronisation is kept.
  source.pub.resync_to_restart = jpeg_resync_to_restart;
  source.pub.term_source = TermSource;
  cinfo->src = &source.pub;
}

void ReturnUnreadBytes(const TJpegSource& source) {
  if (source.exhausted || !source.stream) return;
  // The library may stop before using all the bytes read ahead, so the stream moves back by what
  // is left in the buffer. The next reader then starts right after the JPEG data.
  source.stream->Seek(source.stream->Position() - std::int64_t(source.pub.bytes_in_buffer));
}

void AttachDestination(j_compress_ptr cinfo, TJpegDestination& destination, TImStream& stream,
                       bool& aborting) {
  destination.stream = &stream;
  destination.aborting = &aborting;
  destination.buffer.resize(kJpegStreamBlock);
  destination.pub.init_destination = InitDestination;
  destination.pub.empty_output_buffer = EmptyOutput;
  destination.pub.term_destination = TermDestination;
  cinfo->dest = &destination.pub;
}

// Any other value, slow integer included, gives the accurate integer method.
J_DCT_METHOD DctMethod(TIOJPEGDctMethod method) {
  switch (method) {
    case ioJPEG_IFAST:
      return JDCT_IFAST;
    case ioJPEG_FLOAT:
      return JDCT_FLOAT;
    default:
      return JDCT_ISLOW;
  }
}

void LimitResources(j_decompress_ptr cinfo, jpeg_progress_mgr& monitor) {
  // 2 GiB is the most the library may take for its own storage.
  cinfo->mem->max_memory_to_use = kMaxLibraryMemory;
  // Fields other than the callback start at 0.
  monitor = {};
  monitor.progress_monitor = MonitorScans;
  cinfo->progress = &monitor;
}

}  // namespace scalvo
