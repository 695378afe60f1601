// The facsimile codings of bilevel TIFF strips: round trips through every mode, strips that
// independent tools wrote, our strips read back by libtiff, and damaged streams.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>

#include "codeccheck.h"
#include "engine/io/tiff/tiffccitt.h"
#include "support/testsupport.h"

namespace scalvo::test {
namespace {

// Packed rows as the codec sees them: 1 is a pixel coded black.
struct Bilevel {
  // stride is bytes per row: enough bytes for width bits plus extraBytes of padding, so rows may
  // carry bytes the codec must skip.
  int width = 0, height = 0;
  std::size_t stride = 0;
  std::vector<std::uint8_t> bits;

  // Example: width 13 with one extra byte gives (13 + 7) / 8 + 1 = 3 bytes per row.
  Bilevel(int w, int h, std::size_t extraBytes = 0)
      : width(w),
        height(h),
        stride((std::size_t(w) + 7) / 8 + extraBytes),
        bits(stride * std::size_t(h)) {}
  // Pixels are packed most significant bit first: x = 10 lies in byte 1 under mask 0x80 >> 2 =
  // 0x20.
  bool Get(int x, int y) const { return bits[std::size_t(y) * stride + x / 8] & (0x80 >> x % 8); }
  void Set(int x, int y, bool black) {
    std::uint8_t& b = bits[std::size_t(y) * stride + x / 8];
    b = black ? b | (0x80 >> x % 8) : b & ~(0x80 >> x % 8);
  }
  // Only pixels inside the width flip; padding bits and extra bytes keep what they held.
  void Invert() {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) Set(x, y, !Get(x, y));
  }
};

// Equal over the pixels; what lies after the last pixel of a row does not count.
::testing::AssertionResult SamePixels(const Bilevel& actual, const Bilevel& expected) {
  if (actual.width != expected.width || actual.height != expected.height)
    return ::testing::AssertionFailure()
           << "size " << actual.width << "x" << actual.height << " instead of " << expected.width
           << "x" << expected.height;
  // Pixel by pixel through Get, so padding, which may hold random junk, never takes part.
  for (int y = 0; y < actual.height; ++y)
    for (int x = 0; x < actual.width; ++x)
      if (actual.Get(x, y) != expected.Get(x, y))
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << " differs";
  return ::testing::AssertionSuccess();
}

// Print-like content: strokes of glyph size in lines of text, a rule, a solid band, a patch of
// single-pixel checks and slanted edges (every vertical offset), and runs longer than the
// longest make-up code where the page is wide enough.
Bilevel TextLikePage(int width, int height, unsigned seed, std::size_t extraBytes = 0) {
  Bilevel page(width, height, extraBytes);
  std::mt19937 random(seed);
  // Junk after the last pixel of every row: the coder must not look at it.
  for (std::size_t i = 0; i < page.bits.size(); ++i) page.bits[i] = std::uint8_t(random());
  // Clearing only the pixels leaves the random junk in the padding bits and extra bytes of each
  // row.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) page.Set(x, y, false);
  // Half-open rectangle from x0, y0 to x1, y1, clipped to the page so shapes near the edge are cut
  // rather than written out of range.
  auto fill = [&](int x0, int y0, int x1, int y1) {
    for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) page.Set(x, y, true);
  };
  // A text line every 14 rows from row 2; strokes 1 to 5 pixels wide and 2 to 9 rows tall, with
  // gaps of 2 to 10 pixels between them.
  for (int line = 2; line + 9 < height; line += 14)
    for (int x = 3; x + 6 < width; x += 2 + int(random() % 9)) {
      const int w = 1 + int(random() % 5), top = line + int(random() % 3);
      fill(x, top, x + w, top + 2 + int(random() % 8));
    }
  if (height > 20) fill(0, 20, width, 21);
  if (height > 40) fill(width / 3, 36, width, 40);
  // A 24 by 24 patch of alternating pixels from the middle column: runs of length 1 in every row.
  for (int y = 0; y < std::min(height, 24); ++y)
    for (int x = width / 2; x < std::min(width, width / 2 + 24); ++x) page.Set(x, y, (x + y) % 2);
  // Both edges move from row to row by amounts that change with y, so consecutive rows line up
  // with varying offsets.
  for (int y = 0; y < height; ++y) {
    fill(width / 4 + y * 3 % 40, y, width / 4 + 40 + y % 7, y + 1);
    fill(width / 4 - (y * (1 + y % 3)) % 30, y, width / 4 - 10, y + 1);
  }
  // Row 44 holds a black run of 2650 − 30 = 2620 pixels; row 48 has 3 black pixels and then white
  // to a width above 2700, so both colours need runs longer than 2560.
  if (width > 2700 && height > 50) {
    fill(30, 44, 2650, 46);  // a black run beyond 2560
    fill(0, 48, 3, 49);      // then a white run beyond 2560
  }
  return page;
}

Bilevel Uniform(int width, int height, bool black) {
  Bilevel page(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) page.Set(x, y, black);
  return page;
}

Bilevel Checks(int width, int height) {
  Bilevel page(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) page.Set(x, y, (x + y) % 2);
  return page;
}

Bilevel Noise(int width, int height, unsigned seed) {
  Bilevel page(width, height);
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) page.Set(x, y, random() % 3 == 0);
  return page;
}

struct Coding {
  const char* name;
  TCcittMode mode;
  std::uint32_t options;
  // kFactor is passed as the encoder's last argument; the cases vary it only together with
  // kCcittTwoDimensional.
  int kFactor;
};
const Coding kCodings[] = {
    {"modified Huffman", TCcittMode::ModifiedHuffman, 0, 4},
    {"T.4 1-D", TCcittMode::T4, 0, 4},
    {"T.4 1-D fill", TCcittMode::T4, kCcittFillBits, 4},
    {"T.4 2-D", TCcittMode::T4, kCcittTwoDimensional, 4},
    {"T.4 2-D K=2 fill", TCcittMode::T4, kCcittTwoDimensional | kCcittFillBits, 2},
    {"T.4 2-D K=1", TCcittMode::T4, kCcittTwoDimensional, 1},
    {"T.6", TCcittMode::T6, 0, 4},
};

// out starts zeroed at the packed stride; *ok reports whether the decoder accepted the stream.
Bilevel Decoded(const std::vector<std::uint8_t>& data, int width, int height, TCcittMode mode,
                std::uint32_t options, bool reverse, bool* ok) {
  Bilevel out(width, height);
  *ok = DecodeCcitt(data, width, height, mode, options, reverse, out.bits.data(), out.stride);
  return out;
}

TEST(TiffCcitt, EveryCodingRoundTripsEveryKindOfRow) {
  std::vector<std::pair<std::string, Bilevel>> pages;
  // Widths 1, 7, 8 and 13 sit around byte boundaries; 2900 lets TextLikePage add runs longer than
  // 2560.
  for (const int width : {1, 7, 8, 13, 301, 2900}) {
    const std::string w = " w" + std::to_string(width);
    pages.emplace_back("white" + w, Uniform(width, 9, false));
    pages.emplace_back("black" + w, Uniform(width, 9, true));
    pages.emplace_back("checks" + w, Checks(width, 9));
    pages.emplace_back("noise" + w, Noise(width, 17, unsigned(width)));
    // Text pages carry one extra byte of junk per row, so stride and width disagree.
    pages.emplace_back("text" + w, TextLikePage(width, 60, unsigned(width), 1));
  }
  // Every coding runs with both bit orders over every page; reverse is passed to encoder and
  // decoder alike.
  for (const Coding& coding : kCodings)
    for (const bool reverse : {false, true})
      for (const auto& [name, page] : pages) {
        SCOPED_TRACE(std::string(coding.name) + (reverse ? " reversed " : " ") + name);
        const std::vector<std::uint8_t> data =
            EncodeCcitt(page.bits.data(), page.stride, page.width, page.height, coding.mode,
                        coding.options, reverse, coding.kFactor);
        bool ok = false;
        const Bilevel back =
            Decoded(data, page.width, page.height, coding.mode, coding.options, reverse, &ok);
        // ASSERT stops at the first combination that fails, leaving its trace as the report.
        ASSERT_TRUE(ok);
        ASSERT_TRUE(SamePixels(back, page));
      }
}

// ---- Files of independent tools

// The tags of one directory that the strips need, as Pillow reads them.
struct StripLayout {
  // Defaults stand when Pillow cannot be run; fillOrder 1 is the most-significant-bit-first order.
  int width = 0, height = 0, compression = 0, photometric = 0, fillOrder = 1, rowsPerStrip = 0;
  std::uint32_t t4 = 0, t6 = 0;
  std::vector<std::pair<std::size_t, std::size_t>> strips;  // offset, byte count
};

StripLayout ReadLayout(const std::string& path, int page) {
  // The script prints one line of eight header values, read back in StripLayout's field order with
  // the same defaults for tags the file lacks, then one offset-and-count line per strip.
  const std::string script =
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1]); im.seek(int(sys.argv[2])); t = im.tag_v2\n"
      "print(im.width, im.height, t.get(259, 1), t.get(262, 0), t.get(266, 1),\n"
      "      t.get(278, im.height), t.get(292, 0), t.get(293, 0))\n"
      "for o, c in zip(t[273], t[279]): print(o, c)\n";
  std::string out;
  StripLayout layout;
  // A failed run returns the empty layout, whose width of 0 makes DecodeStrips fail and the corpus
  // test's width check fire.
  if (RunCommand("/usr/bin/python3 -c " + ShellQuote(script) + " " + ShellQuote(path) + " " +
                     std::to_string(page) + " 2>/dev/null",
                 &out) != 0)
    return layout;
  std::istringstream in(out);
  long long rowsPerStrip = 0;  // often 2^32 - 1 for "all rows"
  in >> layout.width >> layout.height >> layout.compression >> layout.photometric >>
      layout.fillOrder >> rowsPerStrip >> layout.t4 >> layout.t6;
  // Clamped to the height: 2^32 − 1 for a 47-row picture becomes 47.
  layout.rowsPerStrip = int(std::min<long long>(rowsPerStrip, layout.height));
  std::size_t offset = 0, count = 0;
  while (in >> offset >> count) layout.strips.emplace_back(offset, count);
  return layout;
}

TCcittMode ModeOf(const StripLayout& layout) {
  // Compression 2 and 3 pick modified Huffman and T.4; 4 and any other value pick T.6.
  return layout.compression == 2   ? TCcittMode::ModifiedHuffman
         : layout.compression == 3 ? TCcittMode::T4
                                   : TCcittMode::T6;
}
std::uint32_t OptionsOf(const StripLayout& layout) {
  // The T.6 options tag applies to compression 4 only; the others take the T.4 options, which stay
  // 0 when the file has none.
  return layout.compression == 4 ? layout.t6 : layout.t4;
}

// Decodes every strip of a directory with our decoder; the pixels as the file stores them.
Bilevel DecodeStrips(const std::string& path, const StripLayout& layout, bool* ok) {
  const std::string file = ReadFile(path);
  Bilevel raster(layout.width, layout.height);
  *ok = layout.width > 0 && layout.rowsPerStrip > 0 && !layout.strips.empty();
  for (std::size_t s = 0; *ok && s < layout.strips.size(); ++s) {
    // Strip s starts at row s × rowsPerStrip; the last may be shorter: 83 rows in strips of 7 make
    // 12 strips, the last of 83 − 77 = 6 rows.
    const int first = int(s) * layout.rowsPerStrip;
    const int rows = std::min(layout.rowsPerStrip, layout.height - first);
    const auto [offset, count] = layout.strips[s];
    // rows <= 0 means more strips than rows; a strip reaching past the end of the file fails too.
    if (rows <= 0 || offset + count > file.size()) {
      *ok = false;
      break;
    }
    *ok = DecodeCcitt({reinterpret_cast<const std::uint8_t*>(file.data()) + offset, count},
                      layout.width, rows, ModeOf(layout), OptionsOf(layout), layout.fillOrder == 2,
                      raster.bits.data() + std::size_t(first) * raster.stride, raster.stride);
  }
  // The raster is returned even when ok is false, holding whatever the strips before the fault
  // decoded.
  return raster;
}

// Black where a picture shows black, in the file's raster sense for its photometric.
Bilevel RasterOf(const RgbaPicture& picture, int photometric) {
  Bilevel raster(picture.width, picture.height);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      raster.Set(x, y, (picture.At(x, y, 0) < 128) == (photometric == 0));
  return raster;
}

// A little-endian bilevel TIFF around the strips given, WhiteIsZero.
std::string MinimalTiff(int width, int height, int compression, std::uint32_t options,
                        int fillOrder, int rowsPerStrip,
                        const std::vector<std::vector<std::uint8_t>>& strips) {
  // Byte order mark "II", the number 42 and a zero directory offset that is patched once the
  // directory's place is known.
  std::string file("II*\0\0\0\0\0", 8);
  auto put16 = [&](std::uint32_t v) { file.append({char(v), char(v >> 8)}); };
  auto put32 = [&](std::uint32_t v) {
    file.append({char(v), char(v >> 8), char(v >> 16), char(v >> 24)});
  };
  std::vector<std::uint32_t> offsets, counts;
  for (const auto& strip : strips) {
    offsets.push_back(std::uint32_t(file.size()));
    counts.push_back(std::uint32_t(strip.size()));
    file.append(strip.begin(), strip.end());
    // Each strip starts on an even offset, as TIFF wants offsets word-aligned.
    if (file.size() % 2) file.push_back(0);
  }
  // A single value sits in the entry itself; several are written out as a list and the entry holds
  // its offset. One strip therefore stores its offset directly.
  auto array = [&](const std::vector<std::uint32_t>& values) {
    if (values.size() == 1) return values[0];
    const auto at = std::uint32_t(file.size());
    for (std::uint32_t v : values) put32(v);
    return at;
  };
  const std::uint32_t offsetsAt = array(offsets), countsAt = array(counts);
  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t count, value;
  };
  // Type 3 is a 16-bit and type 4 a 32-bit value; entries go in ascending tag order, which the T.4
  // or T.6 options appended after 279 keep.
  std::vector<Entry> entries = {{256, 4, 1, std::uint32_t(width)},
                                {257, 4, 1, std::uint32_t(height)},
                                {258, 3, 1, 1},
                                {259, 3, 1, std::uint32_t(compression)},
                                {262, 3, 1, 0},
                                {266, 3, 1, std::uint32_t(fillOrder)},
                                {273, 4, std::uint32_t(strips.size()), offsetsAt},
                                {277, 3, 1, 1},
                                {278, 4, 1, std::uint32_t(rowsPerStrip)},
                                {279, 4, std::uint32_t(strips.size()), countsAt}};
  if (compression == 3) entries.push_back({292, 4, 1, options});
  if (compression == 4) entries.push_back({293, 4, 1, options});
  // The directory follows the strips and lists: an entry count, 12 bytes per entry, then a zero
  // offset meaning no further directory.
  const auto directory = std::uint32_t(file.size());
  put16(std::uint32_t(entries.size()));
  for (const Entry& e : entries) {
    put16(e.tag);
    put16(e.type);
    put32(e.count);
    put32(e.value);
  }
  put32(0);
  // Patches bytes 4 to 7 of the header with the directory offset, little-endian.
  for (int i = 0; i < 4; ++i) file[4 + i] = char(directory >> 8 * i);
  return file;
}

std::string Pbm(const Bilevel& page) {
  std::string pbm = "P4\n" + std::to_string(page.width) + " " + std::to_string(page.height) + "\n";
  // P4 rows are whole bytes with no padding, so the extra bytes of a wider stride are left out.
  const std::size_t rowBytes = (std::size_t(page.width) + 7) / 8;
  for (int y = 0; y < page.height; ++y)
    pbm.append(reinterpret_cast<const char*>(page.bits.data()) + y * page.stride, rowBytes);
  return pbm;
}

// A copy at the packed stride with zero padding bits, so its bytes are exactly the rows the PBM
// and the uncompressed strip hold.
Bilevel Packed(const Bilevel& page) {
  Bilevel packed(page.width, page.height);
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) packed.Set(x, y, page.Get(x, y));
  return packed;
}

// Each tool's strips decode to the page, and our coder writes the same bytes from it.
TEST(TiffCcitt, StripsOfIndependentToolsDecodeAndMatchOurs) {
  TempDir dir;
  // 2709 is wider than 2700, so the long runs of TextLikePage are in the page.
  const Bilevel page = Packed(TextLikePage(2709, 83, 7));
  WriteFile(dir.File("page.pbm"), Pbm(page));
  // An uncompressed single strip (compression 1) that the tiffcp commands recode.
  WriteFile(dir.File("page.tif"),
            MinimalTiff(page.width, page.height, 1, 0, 1, page.height, {page.bits}));
  const std::string in = ShellQuote(dir.File("page.tif")), pbm = ShellQuote(dir.File("page.pbm"));
  auto pillow = [&](const std::string& compression) {
    return "/usr/bin/python3 -c 'import sys; from PIL import Image; "
           "Image.open(sys.argv[1]).save(sys.argv[2], compression=sys.argv[3])' " +
           pbm + " OUT " + compression;
  };
  const std::pair<const char*, std::string> kTools[] = {
      {"tiffcp g3", "tiffcp -c g3 " + in + " OUT"},
      {"tiffcp g3 fill, strips of 7", "tiffcp -c g3:1d:fill -r 7 " + in + " OUT"},
      {"tiffcp g3 2-D", "tiffcp -c g3:2d " + in + " OUT"},
      {"tiffcp g3 2-D fill, lsb first", "tiffcp -f lsb2msb -c g3:2d:fill " + in + " OUT"},
      {"tiffcp g4, strips of 16", "tiffcp -c g4 -r 16 " + in + " OUT"},
      {"tiffcp g4 lsb first", "tiffcp -f lsb2msb -c g4 " + in + " OUT"},
      {"ImageMagick Group4", "convert " + pbm + " -compress Group4 OUT"},
      {"ImageMagick Fax", "convert " + pbm + " -compress Fax OUT"},
      {"Pillow modified Huffman", pillow("tiff_ccitt")},
      {"Pillow group3", pillow("group3")},
      {"Pillow group4", pillow("group4")},
  };
  std::set<int> compressions;
  for (const auto& [name, command] : kTools) {
    SCOPED_TRACE(name);
    const std::string out = dir.File("out.tif");
    std::string cmd = command;
    // OUT in each command is replaced by the quoted output path.
    cmd.replace(cmd.find("OUT"), 3, ShellQuote(out));
    ASSERT_EQ(RunCommand(cmd + " 2>&1"), 0) << cmd;
    const StripLayout layout = ReadLayout(out, 0);
    compressions.insert(layout.compression);
    bool ok = false;
    Bilevel raster = DecodeStrips(out, layout, &ok);
    EXPECT_TRUE(ok);
    // A tool may store the page as BlackIsZero; inverting brings the raster back to the page's
    // sense.
    if (layout.photometric == 1) raster.Invert();
    EXPECT_TRUE(SamePixels(raster, page));
    // The codings leave a coder no choice but K; libtiff takes 2 below 150 lines per inch.
    const std::string file = ReadFile(out);
    Bilevel stored = page;
    if (layout.photometric == 1) stored.Invert();
    for (std::size_t s = 0; s < layout.strips.size(); ++s) {
      const int first = int(s) * layout.rowsPerStrip;
      // K is 2 for every strip, the value the tools take; strips decoded above are now re-encoded
      // and must match byte for byte.
      const std::vector<std::uint8_t> ours =
          EncodeCcitt(stored.bits.data() + first * stored.stride, stored.stride, stored.width,
                      std::min(layout.rowsPerStrip, layout.height - first), ModeOf(layout),
                      OptionsOf(layout), layout.fillOrder == 2, 2);
      EXPECT_EQ(std::string(ours.begin(), ours.end()),
                file.substr(layout.strips[s].first, layout.strips[s].second))
          << "strip " << s;
    }
  }
  // Between them the tools must have produced all three codings: modified Huffman, T.4 and T.6.
  EXPECT_EQ(compressions, (std::set<int>{2, 3, 4}));
}

TEST(TiffCcitt, CorpusStripsDecodeToTheirReferences) {
  int compared = 0;
  for (const ManifestRow& row : ManifestRows("tiff/")) {
    // rfind at position 0 tests for the prefix, so only rows whose compression starts with "CCITT"
    // count.
    if (row.compression.rfind("CCITT", 0) != 0) continue;
    SCOPED_TRACE(row.file);
    const StripLayout layout = ReadLayout(CorpusFile(row.file), 0);
    ASSERT_GT(layout.width, 0);
    bool ok = false;
    const Bilevel raster = DecodeStrips(CorpusFile(row.file), layout, &ok);
    // A file the manifest marks unreadable must fail in our decoder as well.
    if (!row.readable) {
      EXPECT_FALSE(ok);
      continue;
    }
    EXPECT_TRUE(ok);
    // Rows without a stored reference are compared with what Pillow decodes.
    const RgbaPicture expected = row.reference.empty()
                                     ? ReadWithTool("pillow", CorpusFile(row.file))
                                     : LoadReference(row.reference);
    EXPECT_TRUE(SamePixels(raster, RasterOf(expected, layout.photometric)));
    ++compared;
  }
  // The count fixes how many corpus rows took part, so a manifest that loses rows fails here.
  EXPECT_EQ(compared, 17);
}

// ---- Our strips read by libtiff

TEST(TiffCcitt, LibtiffReadsWhatWeWrite) {
  TempDir dir;
  // Two extra bytes of junk per row, so the encoder must take the stride into account.
  const Bilevel page = TextLikePage(2711, 70, 3, 2);
  struct Case {
    const char* name;
    int compression;
    TCcittMode mode;
    std::uint32_t options;
    int fillOrder, rowsPerStrip;
  };
  const Case kCases[] = {
      {"modified Huffman", 2, TCcittMode::ModifiedHuffman, 0, 1, 70},
      {"G3 1-D, strips of 16", 3, TCcittMode::T4, 0, 1, 16},
      {"G3 1-D fill", 3, TCcittMode::T4, kCcittFillBits, 1, 70},
      {"G3 2-D, lsb first", 3, TCcittMode::T4, kCcittTwoDimensional, 2, 70},
      {"G3 2-D fill, strips of 9", 3, TCcittMode::T4, kCcittTwoDimensional | kCcittFillBits, 1, 9},
      {"G4", 4, TCcittMode::T6, 0, 1, 70},
      {"G4 lsb first, strips of 33", 4, TCcittMode::T6, 0, 2, 33},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<std::uint8_t>> strips;
    // Strips of rowsPerStrip rows: 70 rows in strips of 16 make 5 strips, the last of 6 rows.
    for (int first = 0; first < page.height; first += c.rowsPerStrip)
      strips.push_back(EncodeCcitt(page.bits.data() + first * page.stride, page.stride, page.width,
                                   std::min(c.rowsPerStrip, page.height - first), c.mode, c.options,
                                   c.fillOrder == 2));
    const std::string path = dir.File("ours.tif"), rgba = dir.File("rgba.tif");
    WriteFile(path, MinimalTiff(page.width, page.height, c.compression, c.options, c.fillOrder,
                                c.rowsPerStrip, strips));
    std::string complaints;
    // 2>&1 before >/dev/null sends libtiff's complaints into the captured output and discards the
    // listing itself.
    RunCommand("tiffinfo -D " + ShellQuote(path) + " 2>&1 >/dev/null", &complaints);
    EXPECT_EQ(complaints, "");
    ASSERT_EQ(RunCommand("tiff2rgba " + ShellQuote(path) + " " + ShellQuote(rgba) + " 2>&1"), 0);
    // tiff2rgba copies the FillOrder tag, which Pillow refuses on 8-bit samples.
    EXPECT_TRUE(SamePixels(RasterOf(ReadWithTool("magick", rgba), 0), page));
    EXPECT_TRUE(SamePixels(RasterOf(ReadWithTool("pillow", path), 0), page));
  }
}

// ---- Damaged streams

// Bits written as text ("001 0001000"), most significant first, zeros to the byte.
std::vector<std::uint8_t> BitString(const std::string& text) {
  std::vector<std::uint8_t> bytes;
  int count = 0;
  for (char c : text) {
    // Spaces and any other characters are skipped, so groups can be separated for reading.
    if (c != '0' && c != '1') continue;
    if (count % 8 == 0) bytes.push_back(0);
    // Example: "001 0001000" is 10 bits and gives the bytes 0x22 and 0x00, the last padded with
    // zeros.
    if (c == '1') bytes.back() |= 0x80 >> count % 8;
    ++count;
  }
  return bytes;
}

TEST(TiffCcitt, DamagedStreamsFailWithinTheirBuffers) {
  std::vector<std::uint8_t> eols;
  // 6000 bytes that repeat one 3-byte group; the decoder must give up within the buffer rather
  // than go on reading codes.
  for (int i = 0; i < 2000; ++i) eols.insert(eols.end(), {0x00, 0x10, 0x01});
  struct Case {
    const char* name;
    TCcittMode mode;
    std::uint32_t options;
    int width;
    std::vector<std::uint8_t> data;
  };
  const Case kCases[] = {
      {"no data", TCcittMode::T6, 0, 10, {}},
      {"white run past the row", TCcittMode::ModifiedHuffman, 0, 10,
       BitString("0001000 0000110111")},
      {"black run past the row", TCcittMode::T4, 0, 10, BitString("000000000001 0111 0000100 11")},
      {"make-up past the row", TCcittMode::T6, 0, 100, BitString("001 10010")},
      {"second run past the row", TCcittMode::T6, 0, 10, BitString("001 1011 0000100")},
      {"vertical left of the row", TCcittMode::T6, 0, 10, BitString("001 0111 11 1 0000010")},
      {"vertical not right of a0", TCcittMode::T6, 0, 10, BitString("001 0111 11 1 1 000010")},
      {"vertical past the row", TCcittMode::T6, 0, 10, BitString("011")},
      {"code not in the tables", TCcittMode::ModifiedHuffman, 0, 10, BitString("00000000 0000")},
      {"EOL inside a 2-D row", TCcittMode::T6, 0, 10, BitString("000000000001")},
      {"uncompressed mode", TCcittMode::T6, kCcittUncompressed, 10, BitString("0000001111 1")},
      {"2-D row without EOL", TCcittMode::T4, kCcittTwoDimensional, 10, BitString("1")},
      {"endless EOLs, 1-D", TCcittMode::T4, 0, 10, eols},
      {"endless EOLs, 2-D", TCcittMode::T4, kCcittTwoDimensional, 10, eols},
      {"endless EOLs, modified Huffman", TCcittMode::ModifiedHuffman, 0, 10, eols},
      {"all zeros", TCcittMode::T4, kCcittFillBits, 10, std::vector<std::uint8_t>(5000)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Three rows prefilled with 0xA5, so a row the decoder never touched still shows set bits.
    Bilevel out(c.width, 3);
    std::fill(out.bits.begin(), out.bits.end(), 0xA5);
    EXPECT_FALSE(
        DecodeCcitt(c.data, c.width, 3, c.mode, c.options, false, out.bits.data(), out.stride));
    // The rows from the fault on are cleared.
    for (int x = 0; x < c.width; ++x) EXPECT_FALSE(out.Get(x, 2));
  }
}

TEST(TiffCcitt, RefusesBadArguments) {
  const std::vector<std::uint8_t> data = BitString("1 1 1");
  std::vector<std::uint8_t> out(4);
  // Width 0; width 17 needs 3 bytes per row but the stride is 2; a null output for a row of 8
  // pixels.
  EXPECT_FALSE(DecodeCcitt(data, 0, 1, TCcittMode::T6, 0, false, out.data(), 4));
  EXPECT_FALSE(DecodeCcitt(data, 17, 1, TCcittMode::T6, 0, false, out.data(), 2));
  EXPECT_FALSE(DecodeCcitt(data, 8, 1, TCcittMode::T6, 0, false, nullptr, 1));
  // With no rows to decode, a null output is accepted.
  EXPECT_TRUE(DecodeCcitt(data, 8, 0, TCcittMode::T6, 0, false, nullptr, 1));
  // 9 pixels need 2 bytes but the stride is 1, so the encoder returns nothing; with zero rows
  // there is nothing to encode.
  EXPECT_TRUE(EncodeCcitt(out.data(), 1, 9, 1, TCcittMode::T6, 0, false).empty());
  EXPECT_TRUE(EncodeCcitt(out.data(), 1, 8, 0, TCcittMode::T6, 0, false).empty());
}

TEST(TiffCcitt, TruncatedAndScrambledStreamsNeverReachBeyondTheirBuffers) {
  const Bilevel page = TextLikePage(301, 40, 11);
  std::mt19937 random(5);
  for (const Coding& coding : kCodings) {
    SCOPED_TRACE(coding.name);
    const std::vector<std::uint8_t> data =
        EncodeCcitt(page.bits.data(), page.stride, page.width, page.height, coding.mode,
                    coding.options, false, coding.kFactor);
    Bilevel out(page.width, page.height);
    // Fewer bytes than the rows need (the last four may be end codes and fill).
    for (std::size_t size = 0; size + 4 < data.size(); size += 1 + size / 8) {
      std::vector<std::uint8_t> cut(data.begin(), data.begin() + std::ptrdiff_t(size));
      EXPECT_FALSE(DecodeCcitt(cut, page.width, page.height, coding.mode, coding.options, false,
                               out.bits.data(), out.stride))
          << size;
    }
    // Flipped bits and random bytes: any result, no fault.
    for (int round = 0; round < 200; ++round) {
      std::vector<std::uint8_t> scrambled = data;
      // One to five flipped bits per round; every tenth round the whole buffer is replaced by
      // random bytes.
      for (int i = 0; i < 1 + round % 5; ++i)
        scrambled[random() % scrambled.size()] ^= std::uint8_t(1 << random() % 8);
      if (round % 10 == 0)
        for (auto& b : scrambled) b = std::uint8_t(random());
      // The result is not checked: any answer is allowed as long as the decoder stays within data
      // and out.
      DecodeCcitt(scrambled, page.width, page.height, coding.mode, coding.options, false,
                  out.bits.data(), out.stride);
    }
  }
}

}  // namespace
}  // namespace scalvo::test
