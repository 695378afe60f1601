// What the codec tests share: the corpus manifest, pictures as plain RGBA, and the
// independent readers (Pillow, ImageMagick) that check what we write.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/image/imbitmap.h"
#include "engine/io/imageio.h"

namespace scalvo::test {

struct ManifestRow {
  std::string file;  // relative to the corpus folder
  int width = 0, height = 0;
  std::string mode, bits, compression;
  bool readable = false;
  std::string reference;  // relative to the corpus folder; empty when there is none
  std::string disagreement, notes;
};

// Rows of the corpus manifest whose file starts with prefix ("png/").
std::vector<ManifestRow> ManifestRows(const std::string& prefix);

// A picture as 8-bit RGBA, alpha 255 where the source has none.
struct RgbaPicture {
  int width = 0, height = 0;
  bool hasAlpha = false;
  std::vector<std::uint8_t> rgba;
  std::uint8_t At(int x, int y, int channel) const {
    return rgba[(std::size_t(y) * width + x) * 4 + channel];
  }
};

// The bitmap's pixels (every format a reader delivers) with its alpha channel.
RgbaPicture ToRgba(const TImBitmap& bitmap);

// Decodes a reference picture of the corpus with our PNG reader.
RgbaPicture LoadReference(const std::string& relative);

// Decoded by an independent reader: Pillow ("pillow") or ImageMagick ("magick"), frame 0.
// An empty picture when the tool fails.
RgbaPicture ReadWithTool(const std::string& tool, const std::string& path);

// The first difference larger than tolerance between two pictures, as text, or empty when
// they agree. Alpha is compared only when compareAlpha is set; where both alphas are 0 the
// colours are not compared.
std::string Difference(const RgbaPicture& actual, const RgbaPicture& expected, int tolerance,
                       bool compareAlpha = true);

// Each independent reader named ("pillow", "magick") must see expected in the file.
void ExpectToolsSee(const std::string& path, const RgbaPicture& expected, bool compareAlpha,
                    const std::vector<std::string>& tools = {"pillow", "magick"});

// What a corpus file is compared with: its reference, as our rules for the file read it.
struct Expectation {
  RgbaPicture picture;
  int tolerance = 0;
  bool alpha = true;
};
using AdjustExpectation = std::function<void(const ManifestRow& row, bool native,
                                             const TImageIO& io, Expectation& expected)>;

// Loads every readable corpus file under prefix that has a reference, in the common and in
// the native layout, and expects the reference as adjust leaves it; include, when given,
// picks the files. Returns the number of comparisons made.
int ExpectReferencePixels(const std::string& prefix, const AdjustExpectation& adjust,
                          const std::function<bool(const ManifestRow&)>& include = nullptr);

// Every corpus file under prefix that the manifest marks unreadable must set Aborting,
// except those in readable: damage our rules read through, as other readers do.
void ExpectUnreadableFilesAbort(const std::string& prefix,
                                const std::set<std::string>& readable = {});

// A picture whose every pixel tells its place: for tests that must see pixels move.
void FillCoordinatePattern(TImBitmap& bitmap);

}  // namespace scalvo::test
