// Speed of the facsimile codings on an A4 page at 300 dpi (2480 x 3508) of text-like
// content, beside tiffcp coding the same page in the same run.
//
// The tiffcp figures are wall time of whole processes: "tiffcp_copy" (uncompressed in,
// uncompressed out) is their cost without any coding, to subtract from the others.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/io/tiff/tiffccitt.h"

namespace scalvo {
namespace {

// These are the page size in pixels. kStride is the bytes in one packed row: (2480 + 7) / 8 = 310.
constexpr int kWidth = 2480, kHeight = 3508;
constexpr std::size_t kStride = (kWidth + 7) / 8;

// Lines of glyph-sized shapes (stems, bars, rings, slants) inside page margins: about the
// mix of runs and edges of a printed letter.
std::vector<std::uint8_t> TextPage() {
  std::vector<std::uint8_t> page(kStride * kHeight);
  // Bits are packed high bit first, so pixel 0 is 0x80 of byte 0. Points off the page are dropped,
  // which lets shapes near the margins clip instead of writing outside the buffer.
  auto set = [&](int x, int y) {
    if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) page[y * kStride + x / 8] |= 0x80 >> x % 8;
  };
  auto box = [&](int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) set(x, y);
  };
  // The fixed seed draws the same page on every run, so sizes and times compare between runs.
  std::mt19937 random(2480);
  // Text lines are 50 pixels apart, starting 200 down and stopping once a line would come within
  // 200 of the bottom.
  for (int line = 200; line + 40 < kHeight - 200; line += 50) {
    int x = 180 + int(random() % 40);
    while (x < kWidth - 220) {
      if (random() % 6 == 0) {  // a space between words
        x += 25;
        continue;
      }
      // Glyphs are 14 to 23 wide and 22, 26 or 30 tall. They all sit on the baseline line + 30.
      const int w = 14 + int(random() % 10), h = 22 + int(random() % 3) * 4;
      const int top = line + 30 - h;
      // There are four shapes: two stems joined by a bar, a ring three pixels thick stretched 1.2
      // times in height, a 4-pixel stroke slanting right by w over h rows, and a centred stem
      // under a top bar.
      switch (random() % 4) {
        case 0:
          box(x, top, x + 4, line + 30);
          box(x + w - 4, top + 8, x + w, line + 30);
          box(x, top + 8, x + w, top + 11);
          break;
        case 1:
          for (int a = 0; a < 360; ++a)
            for (int t = 0; t < 3; ++t) {
              const double r = w / 2.0 - t, c = a * 3.14159265 / 180;
              set(x + w / 2 + int(std::lround(r * std::cos(c))),
                  line + 30 - w / 2 + int(std::lround(r * std::sin(c) * 1.2)));
            }
          break;
        case 2:
          for (int y = top; y < line + 30; ++y)
            box(x + (y - top) * w / h, y, x + (y - top) * w / h + 4, y + 1);
          break;
        default:
          box(x + w / 2 - 2, top, x + w / 2 + 2, line + 30);
          box(x, top, x + w, top + 3);
          break;
      }
      // The pen moves past the glyph plus a 4-pixel gap. A space skips 25 pixels instead.
      x += w + 4;
    }
  }
  box(180, 120, kWidth - 180, 124);  // a rule under the letterhead
  return page;
}

// The page is built once on first use and shared by every benchmark, so drawing it is never timed.
const std::vector<std::uint8_t>& Page() {
  static const std::vector<std::uint8_t> page = TextPage();
  return page;
}

struct Coding {
  TCcittMode mode;
  std::uint32_t options;
};
constexpr Coding kG4{TCcittMode::T6, 0};
constexpr Coding kG3TwoD{TCcittMode::T4, kCcittTwoDimensional};

std::vector<std::uint8_t> Encode(Coding coding) {
  return EncodeCcitt(Page().data(), kStride, kWidth, kHeight, coding.mode, coding.options, false);
}

void BM_Encode(benchmark::State& state, Coding coding) {
  std::size_t size = 0;
  for (auto _ : state) {
    const std::vector<std::uint8_t> data = Encode(coding);
    size = data.size();
    benchmark::DoNotOptimize(data.data());
  }
  // bytes records the coded size from the last iteration. The items count is pixels, so the rate
  // reads as pixels per second.
  state.counters["bytes"] = double(size);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_Decode(benchmark::State& state, Coding coding) {
  // The page is encoded once before the loop, so only decoding is timed.
  const std::vector<std::uint8_t> data = Encode(coding);
  std::vector<std::uint8_t> out(Page().size());
  for (auto _ : state) {
    if (!DecodeCcitt(data, kWidth, kHeight, coding.mode, coding.options, false, out.data(),
                     kStride))
      state.SkipWithError("the page did not decode");
    benchmark::DoNotOptimize(out.data());
  }
  // The last decode is compared byte for byte with the page, so a wrong decoder cannot report a
  // speed.
  if (out != Page()) state.SkipWithError("the page decoded wrong");
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// A one-strip little-endian bilevel TIFF (WhiteIsZero) around data.
void WriteTiff(const std::string& path, int compression, std::uint32_t t4Options,
               const std::vector<std::uint8_t>& data) {
  // The header is little-endian "II", 42, then a 4-byte directory offset that is patched at the
  // end. The strip data follows at offset 8, which the 273 entry gives.
  std::string file("II*\0\0\0\0\0", 8);
  auto put16 = [&](std::uint32_t v) { file.append({char(v), char(v >> 8)}); };
  auto put32 = [&](std::uint32_t v) {
    file.append({char(v), char(v >> 8), char(v >> 16), char(v >> 24)});
  };
  file.append(data.begin(), data.end());
  // The directory must start on an even offset, so odd data gets one padding byte.
  if (file.size() % 2) file.push_back(0);
  const auto directory = std::uint32_t(file.size());
  // Each row is tag, type, count, value. Type 3 values are written through put32 too: with count 1
  // and little-endian order they land in the low two bytes of the 4-byte value field.
  const std::uint32_t entries[][4] = {{256, 4, 1, kWidth},
                                      {257, 4, 1, kHeight},
                                      {258, 3, 1, 1},
                                      {259, 3, 1, std::uint32_t(compression)},
                                      {262, 3, 1, 0},
                                      {273, 4, 1, 8},
                                      {277, 3, 1, 1},
                                      {278, 4, 1, kHeight},
                                      {279, 4, 1, std::uint32_t(data.size())},
                                      {292, 4, 1, t4Options}};
  // The last row carries t4Options and is written only for compression 3.
  const int count = compression == 3 ? 10 : 9;
  put16(count);
  for (int i = 0; i < count; ++i) {
    put16(entries[i][0]);
    put16(entries[i][1]);
    put32(entries[i][2]);
    put32(entries[i][3]);
  }
  // A next-directory offset of 0 ends the chain.
  put32(0);
  for (int i = 0; i < 4; ++i) file[4 + i] = char(directory >> 8 * i);
  std::ofstream(path, std::ios::binary).write(file.data(), std::streamsize(file.size()));
}

// tiffcp with the arguments given, from the page stored with the compression given.
void BM_Tiffcp(benchmark::State& state, int compression, const char* arguments) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "scalvo_ccitt_bench";
  std::filesystem::create_directories(dir);
  const std::string in = (dir / "in.tif").string(), out = (dir / "out.tif").string();
  // The input file is raw for the encode and copy cases and our own coding for the decode cases.
  // The tiffcp decode figures therefore also check that libtiff reads our output.
  if (compression == 1) WriteTiff(in, 1, 0, Page());
  if (compression == 3) WriteTiff(in, 3, kCcittTwoDimensional, Encode(kG3TwoD));
  if (compression == 4) WriteTiff(in, 4, 0, Encode(kG4));
  const std::string command = std::string("tiffcp ") + arguments + " " + in + " " + out;
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("tiffcp failed");
  std::filesystem::remove_all(dir);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

BENCHMARK_CAPTURE(BM_Encode, g4, kG4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, g3_2d, kG3TwoD)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, g4, kG4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, g3_2d, kG3TwoD)->Unit(benchmark::kMillisecond);
// This copy case is the baseline: process start and file input and output with no coding.
BENCHMARK_CAPTURE(BM_Tiffcp, copy, 1, "-c none")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Tiffcp, encode_g4, 1, "-c g4")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Tiffcp, encode_g3_2d, 1, "-c g3:2d")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Tiffcp, decode_g4, 4, "-c none")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Tiffcp, decode_g3_2d, 3, "-c none")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace scalvo

BENCHMARK_MAIN();
