/*
 * Reader and writer functions for the tests' own picture format, installed over the ".pcx" row for
 * as long as a FakeCodec object lives. The constructor points the file-level g_behaviour at the
 * object's flags, and the destructor clears that pointer. The writer consults those flags to throw
 * or to stop halfway. The reader signals every failure by setting progress.Aborting rather than
 * throwing. The static WriteFile produces input files in the same layout without going through the
 * codec at all.
 */
#include "support/fakecodec.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "engine/image/imbitmap.h"
#include "engine/io/fileparams.h"
#include "engine/io/formattable.h"
#include "engine/stream/improgress.h"
#include "engine/stream/imstream.h"
#include "support/testsupport.h"

namespace scalvo::test {

namespace {

// Only one FakeCodec should exist at a time, because a second one would repoint this and the first
// one's destructor would clear it.
FakeCodecBehaviour* g_behaviour = nullptr;

void ReadFake(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress,
              bool headerOnly) {
  std::uint8_t header[8];
  // A short read or a wrong magic word aborts before any size is reported.
  if (!stream.ReadExact(header, 8) || std::memcmp(header, "FAKE", 4) != 0) {
    progress.Aborting = true;
    return;
  }
  // Little-endian 16 bits: bytes 0x2C, 0x01 give 300.
  const int width = header[4] | header[5] << 8;
  const int height = header[6] | header[7] << 8;
  params.Width = width;
  params.Height = height;
  // Different resolutions on the two axes show which one the run carries.
  params.DpiX = 300;
  params.DpiY = 150;
  // A header-only read stops after filling in the size and resolution, without allocating pixels.
  if (headerOnly) return;
  if (!bitmap.Allocate(width, height, im24RGB)) {
    progress.Aborting = true;
    return;
  }
  for (int y = 0; y < height; ++y)
    if (!stream.ReadExact(bitmap.ScanLine(y), std::size_t(width) * 3)) {
      progress.Aborting = true;
      return;
    }
}

void WriteFake(TImStream& stream, TImBitmap& bitmap, TFileParams&, TImProgress& progress) {
  // The throw happens before any byte is written.
  if (g_behaviour && g_behaviour->writerThrows) throw std::runtime_error("encoder failed");
  const std::uint8_t header[8] = {'F',
                                  'A',
                                  'K',
                                  'E',
                                  std::uint8_t(bitmap.Width()),
                                  std::uint8_t(bitmap.Width() >> 8),
                                  std::uint8_t(bitmap.Height()),
                                  std::uint8_t(bitmap.Height() >> 8)};
  stream.WriteAll(header, 8);
  for (int y = 0; y < bitmap.Height(); ++y) {
    // Stops before row Height/2, so a five-row picture leaves the header and rows 0 and 1.
    if (g_behaviour && g_behaviour->writerFailsHalfway && y == bitmap.Height() / 2) {
      progress.Aborting = true;
      return;
    }
    stream.WriteAll(bitmap.ScanLine(y), std::size_t(bitmap.Width()) * 3);
  }
}

}  // namespace

FakeCodec::FakeCodec() : override_({ioPCX, &ReadFake, &WriteFake, nullptr, 4096, false}) {
  g_behaviour = &behaviour;
}

FakeCodec::~FakeCodec() {
  g_behaviour = nullptr;
}

void FakeCodec::WriteFile(const std::string& path, int width, int height, TColor color) {
  std::string bytes = "FAKE";
  bytes += char(width & 0xFF);
  bytes += char(width >> 8);
  bytes += char(height & 0xFF);
  bytes += char(height >> 8);
  // Bytes go blue, green, red, which is the in-memory im24RGB order that ReadFake copies
  // unchanged.
  for (int i = 0; i < width * height; ++i) {
    bytes += char(ColorBlue(color));
    bytes += char(ColorGreen(color));
    bytes += char(ColorRed(color));
  }
  test::WriteFile(path, bytes);
}

}  // namespace scalvo::test
