/*
 * Gives the JPEG tests reference data and measurements outside the engine's own codec.
 * PillowPixels runs one Python interpreter over all the files and parses its output, a "width
 * height channels" line followed by raw bytes for each file in turn. RgbOf and FillBitmap copy
 * between a 24-bit buffer, whose pixels are stored blue first, and packed RGB rows. Compare and
 * Psnr score two packed pictures byte by byte, and FileSegments splits JPEG bytes into the marker
 * segments in front of the first scan.
 */
#include "io/jpegtesthelpers.h"

#include <cmath>
#include <cstring>

#include "engine/image/imbitmap.h"
#include "support/testsupport.h"

namespace scalvo::test {

namespace {
// Writes each picture as "width height channels\n" and its bytes, in argument order.
constexpr const char* kPillowDump = R"(
import sys
from PIL import Image
mode = sys.argv[1]
for name in sys.argv[2:]:
    try:
        im = Image.open(name)
        im.load()
        im = im.convert(mode)
        data = im.tobytes()
        sys.stdout.buffer.write(b'%d %d %d\n' % (im.width, im.height, len(im.getbands())))
        sys.stdout.buffer.write(data)
    except Exception:
        sys.stdout.buffer.write(b'0 0 0\n')
)";
}  // namespace

std::vector<TRawPicture> PillowPixels(const std::vector<std::string>& files,
                                      const std::string& mode) {
  std::string command = "/usr/bin/python3 -c ";
  command.append(ShellQuote(kPillowDump)).append(" ").append(mode);
  for (const std::string& file : files) command.append(" ").append(ShellQuote(file));
  std::string output;
  // The whole output is read at once and parsed below, so the script's pictures must come back in
  // argument order.
  RunCommand(command, &output);
  std::vector<TRawPicture> pictures;
  std::size_t pos = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    TRawPicture picture;
    const std::size_t eol = output.find('\n', pos);
    // If the output runs out or a header line cannot be parsed, the rest is padded with empty
    // pictures, so the result always has one entry per file and callers can index it in step with
    // their list.
    if (eol == std::string::npos || std::sscanf(output.c_str() + pos, "%d %d %d", &picture.width,
                                                &picture.height, &picture.channels) != 3) {
      pictures.resize(files.size());
      return pictures;
    }
    // A file Pillow could not open reports "0 0 0", so its size is zero and the next header
    // follows straight after its line.
    const std::size_t size = std::size_t(picture.width) * picture.height * picture.channels;
    // substr clamps at the end of the output, so a short dump gives a short pixels string instead
    // of reading past it.
    picture.pixels = output.substr(eol + 1, size);
    pos = eol + 1 + size;
    pictures.push_back(std::move(picture));
  }
  return pictures;
}

TRawPicture PillowPixels(const std::string& file, const std::string& mode) {
  // front() always has an element, because the list overload returns exactly one picture per file.
  return PillowPixels(std::vector<std::string>{file}, mode).front();
}

// Only valid for 24-bit buffers. Each pixel is stored blue, green, red, so the three bytes are
// swapped into RGB order.
TRawPicture RgbOf(const TImBitmap& bitmap) {
  TRawPicture picture{bitmap.Width(), bitmap.Height(), 3, {}};
  picture.pixels.resize(std::size_t(picture.width) * picture.height * 3);
  char* out = picture.pixels.data();
  for (int y = 0; y < picture.height; ++y) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < picture.width; ++x, out += 3) {
      out[0] = char(row[x * 3 + 2]);
      out[1] = char(row[x * 3 + 1]);
      out[2] = char(row[x * 3]);
    }
  }
  return picture;
}

void FillBitmap(TImBitmap& bitmap, const TRawPicture& picture) {
  // Reallocates the buffer to the picture's size, then reverses the swap done by RgbOf.
  bitmap.Allocate(picture.width, picture.height, im24RGB);
  const char* in = picture.pixels.data();
  for (int y = 0; y < picture.height; ++y) {
    std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < picture.width; ++x, in += 3) {
      row[x * 3] = std::uint8_t(in[2]);
      row[x * 3 + 1] = std::uint8_t(in[1]);
      row[x * 3 + 2] = std::uint8_t(in[0]);
    }
  }
}

TRawPicture CorpusPhoto() {
  return PillowPixels(CorpusFile("exif/pillow/iptc.jpg"));
}

TDifference Compare(const TRawPicture& a, const TRawPicture& b) {
  // Pictures that differ in size or channel count, or that are empty, report 255 for both the
  // maximum and the mean, so any tolerance check fails.
  if (a.width != b.width || a.height != b.height || a.channels != b.channels ||
      a.pixels.size() != b.pixels.size() || a.pixels.empty())
    return {255, 255};
  TDifference difference;
  double sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    const int d = std::abs(int(std::uint8_t(a.pixels[i])) - int(std::uint8_t(b.pixels[i])));
    difference.max = std::max(difference.max, d);
    sum += d;
  }
  difference.mean = sum / double(a.pixels.size());
  return difference;
}

double Psnr(const TRawPicture& a, const TRawPicture& b) {
  // Only the byte counts are compared, so pictures of different shapes but the same byte count are
  // still scored.
  if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return 0;
  double squares = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    const double d = double(std::uint8_t(a.pixels[i])) - double(std::uint8_t(b.pixels[i]));
    squares += d * d;
  }
  const double mse = squares / double(a.pixels.size());
  // A zero error would divide by zero, so identical pictures give 99. An error of 1 gives 10 ×
  // log10(65025), about 48.1 dB.
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

std::vector<TFileSegment> FileSegments(const std::string& bytes) {
  std::vector<TFileSegment> segments;
  const auto at = [&](std::size_t i) { return std::uint8_t(bytes[i]); };
  std::size_t pos = 2;  // after the start of image
  // Each segment is FF, a code and a big-endian length. The length counts its own two bytes, so a
  // length of 16 carries 14 payload bytes.
  while (pos + 4 <= bytes.size() && at(pos) == 0xFF) {
    const std::uint8_t code = at(pos + 1);
    const std::size_t length = std::size_t(at(pos + 2)) << 8 | at(pos + 3);
    // A length below 2, or one that runs past the end of the bytes, ends the walk and keeps the
    // segments found so far.
    if (length < 2 || pos + 2 + length > bytes.size()) break;
    segments.push_back({code, bytes.substr(pos + 4, length - 2)});
    // After the scan header comes entropy-coded data, not segments, so the walk stops there.
    if (code == 0xDA) break;
    pos += 2 + length;
  }
  return segments;
}

std::vector<int> SegmentCodes(const std::string& bytes) {
  std::vector<int> codes;
  for (const TFileSegment& segment : FileSegments(bytes)) codes.push_back(segment.code);
  return codes;
}

}  // namespace scalvo::test
