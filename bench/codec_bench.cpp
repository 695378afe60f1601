// Speed of the PNG, BMP and GIF codecs on a photo-sized picture held in memory.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/image/imbitmap.h"
#include "engine/io/formattable.h"
#include "engine/io/gif/giflzw.h"
#include "engine/io/imageio.h"

namespace scalvo {
namespace {

// The picture is 1600 x 1200, about 1.9 megapixels per iteration.
constexpr int kWidth = 1600, kHeight = 1200;

// Smooth gradients with some texture: neither trivially compressible nor noise.
void FillPicture(TImBitmap& bitmap) {
  for (int y = 0; y < bitmap.Height(); ++y) {
    // Each row is read as TRIGB-sized pixels, three per x, filled from x / 7, y / 5 plus a 0..3
    // ripple, and (x + y) / 11.
    auto* row = reinterpret_cast<TRGB*>(bitmap.ScanLine(y));
    for (int x = 0; x < bitmap.Width(); ++x)
      row[x] = {std::uint8_t(x / 7), std::uint8_t(y / 5 + (x & 3)), std::uint8_t((x + y) / 11)};
  }
}

// Makes the coded bytes once for a read benchmark, with 3 samples of 8 bits per pixel.
std::vector<std::uint8_t> Encoded(int fileType, int samplesPerPixel, int bitsPerSample) {
  TImBitmap bitmap(kWidth, kHeight, im24RGB);
  FillPicture(bitmap);
  TImageIO io(&bitmap);
  io.Params.SamplesPerPixel = samplesPerPixel;
  io.Params.BitsPerSample = bitsPerSample;
  TMemoryStream stream;
  io.SaveToStream(stream, fileType);
  return stream.TakeBytes();
}

void BM_Write(benchmark::State& state, int fileType) {
  TImBitmap bitmap(kWidth, kHeight, im24RGB);
  FillPicture(bitmap);
  TImageIO io(&bitmap);
  for (auto _ : state) {
    // A new stream each iteration includes the buffer's growth in the timing.
    TMemoryStream stream;
    io.SaveToStream(stream, fileType);
    benchmark::DoNotOptimize(stream.Bytes().data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_Read(benchmark::State& state, int fileType) {
  const std::vector<std::uint8_t> bytes = Encoded(fileType, 3, 8);
  TImBitmap bitmap;
  TImageIO io(&bitmap);
  for (auto _ : state) {
    // A new stream over the same bytes each iteration, so each load reads the whole file from the
    // start.
    TMemoryStream stream(bytes.data(), bytes.size());
    io.LoadFromStream(stream, fileType);
    if (io.Aborting) state.SkipWithError("the picture did not load");
    benchmark::DoNotOptimize(bitmap.ScanLine(0));
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_GifLzw(benchmark::State& state) {
  // Values repeat in runs of 9 and range over 0..62. For example, i = 10 gives 10 / 9 % 61 + 10 %
  // 3 = 1 + 1 = 2.
  std::vector<std::uint8_t> indexes(std::size_t(kWidth) * kHeight);
  for (std::size_t i = 0; i < indexes.size(); ++i)
    indexes[i] = std::uint8_t((i / 9) % 61 + (i % 3));
  TMemoryStream encoded;
  EncodeGifLzw(encoded, indexes.data(), kWidth, kHeight, 8, false);
  // Argument 0 times encoding and 1 times decoding.
  const bool decode = state.range(0);
  std::vector<std::uint8_t> data, out(indexes.size());
  // The first byte before the sub-blocks (GIF's code size byte) is skipped. The sub-blocks are
  // unpacked once, so decoding times only LZW.
  TMemoryStream in(encoded.Bytes().data() + 1, encoded.Bytes().size() - 1);
  ReadGifSubBlocks(in, &data);
  for (auto _ : state) {
    if (decode) {
      DecodeGifLzw(data.data(), data.size(), 8, kWidth, kHeight, false, out.data());
    } else {
      TMemoryStream stream;
      EncodeGifLzw(stream, indexes.data(), kWidth, kHeight, 8, false);
    }
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

BENCHMARK_CAPTURE(BM_Write, png, int(ioPNG))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write, bmp, int(ioBMP))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, png, int(ioPNG))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, bmp, int(ioBMP))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifLzw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace scalvo

BENCHMARK_MAIN();
