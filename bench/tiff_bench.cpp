// Speed of the TIFF codec on a 24-megapixel RGB picture (6000 x 4000), uncompressed, LZW
// (with the horizontal predictor, as the writer stores 8-bit RGB) and Deflate, beside
// tiffcp and, when installed, `vips copy` doing the same in the same run.
//
// The tiffcp and vips figures are the processor time (user and system) of whole processes
// that read one file and write another, since the machine is shared and wall time follows
// its load: "write" cases start from an uncompressed file, "read" cases end in one. Compare
// them with our write and read (processor time) plus a plain copy (the "copy" cases).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/image/imbitmap.h"
#include "engine/io/formattable.h"
#include "engine/io/imageio.h"

namespace scalvo {
namespace {

constexpr int kWidth = 6000, kHeight = 4000;

// Smooth gradients with some texture: neither trivially compressible nor noise.
void FillPicture(TImBitmap& bitmap) {
  for (int y = 0; y < bitmap.Height(); ++y) {
    auto* row = reinterpret_cast<TRGB*>(bitmap.ScanLine(y));
    for (int x = 0; x < bitmap.Width(); ++x)
      row[x] = {std::uint8_t(x / 23), std::uint8_t(y / 17 + (x & 3)),
                std::uint8_t((x + y) / 41 + ((x * y) & 1))};
  }
}

const TImBitmap& Picture() {
  static const TImBitmap* picture = [] {
    auto* bitmap = new TImBitmap(kWidth, kHeight, im24RGB);  // lives as long as the program
    FillPicture(*bitmap);
    return bitmap;
  }();
  return *picture;
}

std::vector<std::uint8_t> Encoded(TIOTIFFCompression compression) {
  TImBitmap bitmap;
  bitmap.Assign(Picture());
  TImageIO io(&bitmap);
  io.Params.TIFF_Compression = compression;
  TMemoryStream stream;
  io.SaveToStream(stream, ioTIFF);
  return stream.TakeBytes();
}

void BM_Write(benchmark::State& state, TIOTIFFCompression compression) {
  TImBitmap bitmap;
  bitmap.Assign(Picture());
  TImageIO io(&bitmap);
  std::size_t size = 0;
  for (auto _ : state) {
    io.Params.TIFF_Compression = compression;
    TMemoryStream stream;
    io.SaveToStream(stream, ioTIFF);
    if (io.Aborting) state.SkipWithError("the picture was not written");
    size = stream.Bytes().size();
  }
  state.counters["bytes"] = double(size);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_Read(benchmark::State& state, TIOTIFFCompression compression) {
  const std::vector<std::uint8_t> bytes = Encoded(compression);
  TImBitmap bitmap;
  TImageIO io(&bitmap);
  for (auto _ : state) {
    TMemoryStream stream(bytes.data(), bytes.size());
    io.LoadFromStream(stream, ioTIFF);
    if (io.Aborting) state.SkipWithError("the picture did not load");
    benchmark::DoNotOptimize(bitmap.ScanLine(0));
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

std::filesystem::path Folder() {
  return std::filesystem::temp_directory_path() / "scalvo_tiff_bench";
}

// The picture as a file of ours with the compression given; its path.
std::string InputFile(TIOTIFFCompression compression, const char* name) {
  std::filesystem::create_directories(Folder());
  const std::string path = (Folder() / name).string();
  const std::vector<std::uint8_t> bytes = Encoded(compression);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

// A whole process on the picture stored with `from`: the command with {in} and {out}.
void BM_Tool(benchmark::State& state, TIOTIFFCompression from, std::string command) {
  if (command.starts_with("vips") && std::system("command -v vips >/dev/null 2>&1") != 0) {
    state.SkipWithError("vips is not installed");
    return;
  }
  const std::string in = InputFile(from, "in.tif"), out = (Folder() / "out.tif").string();
  for (const auto& [key, value] : {std::pair{"{in}", in}, std::pair{"{out}", out}})
    command.replace(command.find(key), std::string(key).size(), value);
  auto childSeconds = [] {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  };
  for (auto _ : state) {
    const double before = childSeconds();
    if (std::system(command.c_str()) != 0) state.SkipWithError("the tool failed");
    state.SetIterationTime(childSeconds() - before);
  }
  std::filesystem::remove_all(Folder());
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

BENCHMARK_CAPTURE(BM_Write, none, ioTIFF_UNCOMPRESSED)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write, lzw, ioTIFF_LZW)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write, deflate, ioTIFF_DEFLATE)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, none, ioTIFF_UNCOMPRESSED)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, lzw, ioTIFF_LZW)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, deflate, ioTIFF_DEFLATE)->Unit(benchmark::kMillisecond);

// clang-format off
BENCHMARK_CAPTURE(BM_Tool, tiffcp_copy, ioTIFF_UNCOMPRESSED, "tiffcp -c none {in} {out}")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Tool, tiffcp_write_lzw, ioTIFF_UNCOMPRESSED, "tiffcp -c lzw:2 {in} {out}")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Tool, tiffcp_write_deflate, ioTIFF_UNCOMPRESSED, "tiffcp -c zip {in} {out}")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Tool, tiffcp_read_lzw, ioTIFF_LZW, "tiffcp -c none {in} {out}")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Tool, tiffcp_read_deflate, ioTIFF_DEFLATE, "tiffcp -c none {in} {out}")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Tool, vips_copy, ioTIFF_UNCOMPRESSED, "vips copy {in} {out}")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Tool, vips_write_lzw, ioTIFF_UNCOMPRESSED, "vips copy {in} {out}[compression=lzw,predictor=horizontal]")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Tool, vips_write_deflate, ioTIFF_UNCOMPRESSED, "vips copy {in} {out}[compression=deflate]")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Tool, vips_read_lzw, ioTIFF_LZW, "vips copy {in} {out}")->Unit(benchmark::kMillisecond)->UseManualTime();
// clang-format on

}  // namespace
}  // namespace scalvo

BENCHMARK_MAIN();
