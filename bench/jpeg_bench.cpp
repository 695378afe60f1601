// Decoding and encoding a 12-megapixel photo: our codec (file to buffer and back, with
// its stream managers and row handling) against the JPEG library driven directly from
// memory, which is the floor our binding can reach.
//
// The photo is made once with ImageMagick from a corpus picture, enlarged to 4000 x 3000
// with noise so that it codes like a camera file; SCALVO_BENCH_JPEG names another one.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "engine/image/imbitmap.h"
#include "engine/io/imageio.h"

namespace {

// The same quality is used to make the photo and in both encoders, so their outputs compare.
constexpr int kQuality = 92;

std::string Photo() {
  // A given file is used as it is and is never created.
  if (const char* given = std::getenv("SCALVO_BENCH_JPEG")) return given;
  const std::string file =
      (std::filesystem::temp_directory_path() / "scalvo-bench-12mp.jpg").string();
  // The photo is kept in the temporary folder, so it is made only on the first run.
  if (!std::filesystem::exists(file)) {
    // ImageMagick's '!' forces exactly 4000 x 3000 whatever the source aspect. The seeded Gaussian
    // noise and 2x2 chroma sampling make it code like a camera file.
    const std::string command = std::string("convert '") + SCALVO_SHARED_DIR +
                                "/corpus/exif/pillow/iptc.jpg' -filter Lanczos -resize "
                                "'4000x3000!' -seed 7 -attenuate 0.4 +noise Gaussian -quality " +
                                std::to_string(kQuality) + " -sampling-factor 2x2 '" + file + "'";
    // A failure is only printed, and the benchmarks still run.
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cannot make %s\n", file.c_str());
  }
  return file;
}

std::vector<unsigned char> FileBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void OurDecode(benchmark::State& state) {
  const std::string file = Photo();
  scalvo::TImBitmap bitmap;
  scalvo::TImageIO io(&bitmap);
  for (auto _ : state) {
    // Each iteration includes reading the file from disk and reuses the same bitmap.
    io.LoadFromFile(file);
    if (io.Aborting) state.SkipWithError("load failed");
  }
  state.counters["megapixels"] = bitmap.Width() * double(bitmap.Height()) / 1e6;
}

void OurEncode(benchmark::State& state) {
  scalvo::TImBitmap bitmap;
  scalvo::TImageIO io(&bitmap);
  io.LoadFromFile(Photo());
  // LibraryEncode writes no extra markers, so clearing the list keeps the two outputs alike.
  io.Params.JPEG_MarkerList.Clear();
  io.Params.JPEG_Quality = kQuality;
  const std::string out =
      (std::filesystem::temp_directory_path() / "scalvo-bench-out.jpg").string();
  for (auto _ : state) {
    // Each iteration includes writing the file to disk.
    io.SaveToFile(out);
    if (io.Aborting) state.SkipWithError("save failed");
  }
  std::filesystem::remove(out);
}

// The library alone: memory in, one output row at a time into a plain buffer.
void LibraryDecode(benchmark::State& state) {
  const std::vector<unsigned char> bytes = FileBytes(Photo());
  std::vector<unsigned char> pixels;
  for (auto _ : state) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    // With the standard error manager, a fatal libjpeg error exits the process instead of
    // returning.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    // BGR output matches the byte order of im24RGB rows, so the library does the same conversion
    // our binding needs.
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    const std::size_t stride = std::size_t(cinfo.output_width) * 3;
    pixels.resize(stride * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = pixels.data() + stride * cinfo.output_scanline;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    // Creating and destroying the decompressor each iteration keeps its setup cost in the timing,
    // as a file load has.
    jpeg_destroy_decompress(&cinfo);
  }
}

void LibraryEncode(benchmark::State& state) {
  scalvo::TImBitmap bitmap;
  scalvo::TImageIO io(&bitmap);
  io.LoadFromFile(Photo());
  const std::size_t stride = std::size_t(bitmap.Width()) * 3;
  std::vector<unsigned char> pixels(stride * bitmap.Height());
  // The rows are copied once into a packed buffer where row y starts at stride * y, whatever
  // spacing the bitmap uses.
  for (int y = 0; y < bitmap.Height(); ++y)
    std::copy_n(bitmap.ScanLine(y), stride, pixels.data() + stride * y);
  for (auto _ : state) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates the output with malloc, which is why it is released with std::free
    // each iteration.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(bitmap.Width());
    cinfo.image_height = JDIMENSION(bitmap.Height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    // jpeg_set_defaults reads in_color_space, so the colour space must be set before it is called.
    jpeg_set_defaults(&cinfo);
    // TRUE limits the quantization tables to baseline values.
    jpeg_set_quality(&cinfo, kQuality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
      JSAMPROW row = pixels.data() + stride * cinfo.next_scanline;
      jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
  }
}

}  // namespace

BENCHMARK(OurDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LibraryDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OurEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LibraryEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
