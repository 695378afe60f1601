/*
 * Helpers shared by the codec tests. They read the corpus manifest, turn bitmaps and tool output
 * into one plain 8-bit RGBA layout, and compare two such pictures. ManifestRows picks corpus files
 * by path prefix. ExpectReferencePixels and ExpectUnreadableFilesAbort walk those rows and load
 * each file with TImageIO, then either compare its ToRgba form with a reference decoded by
 * LoadReference or check Aborting. ReadWithTool runs Python with Pillow, or ImageMagick's identify
 * and convert, through the shell and parses their output into the same RGBA layout, so Difference
 * can set our pixels against theirs.
 */
#include "codeccheck.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "engine/image/colorspace.h"
#include "engine/io/imageio.h"
#include "support/testsupport.h"

namespace scalvo::test {

namespace {
// Splits on every tab and keeps empty fields, so column indices stay fixed: "a\t\tb" gives three
// fields, a line without tabs gives one, and a trailing tab adds an empty last field.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    // When no tab is left, tab is npos, so tab - start is huge and substr takes the rest of the
    // line.
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}
}  // namespace

std::vector<ManifestRow> ManifestRows(const std::string& prefix) {
  std::istringstream in(ReadFile(CorpusFile("manifest.tsv")));
  std::string line;
  std::getline(in, line);  // column names
  std::vector<ManifestRow> rows;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = SplitTabs(line);
    // Rows with fewer than 18 fields are dropped because index 17 is read below; rfind(prefix, 0)
    // == 0 means the path starts with prefix, and an empty prefix keeps every row.
    if (f.size() < 18 || f[0].rfind(prefix, 0) != 0) continue;
    ManifestRow row;
    row.file = f[0];
    // atoi gives 0 for a non-numeric field rather than failing.
    row.width = std::atoi(f[1].c_str());
    row.height = std::atoi(f[2].c_str());
    row.mode = f[3];
    row.bits = f[4];
    row.compression = f[5];
    // Only the exact text "yes" marks a file readable; any other value, including "Yes", does not.
    row.readable = f[9] == "yes";
    row.reference = f[14];
    row.disagreement = f[16];
    row.notes = f[17];
    rows.push_back(row);
  }
  return rows;
}

RgbaPicture ToRgba(const TImBitmap& bitmap) {
  RgbaPicture p;
  p.width = bitmap.Width();
  p.height = bitmap.Height();
  // Every byte starts at 255 so that alpha stays opaque when the bitmap has no alpha channel; the
  // colour bytes are overwritten pixel by pixel below.
  p.rgba.assign(std::size_t(p.width) * p.height * 4, 255);
  const TImBitmap* alpha = bitmap.AlphaChannelOpt();
  p.hasAlpha = alpha != nullptr;
  for (int y = 0; y < p.height; ++y) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    std::uint8_t* out = p.rgba.data() + std::size_t(y) * p.width * 4;
    for (int x = 0; x < p.width; ++x, out += 4) {
      TRGB c{};
      switch (bitmap.PixelFormat()) {
        case im1g: {
          // One-bit rows pack 8 pixels per byte, most significant bit first: x = 10 reads mask
          // 0x20 of byte 1.
          const std::uint8_t v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
          c = {v, v, v};
          break;
        }
        case im8p:
          c = bitmap.Palette(row[x]);
          break;
        case im8g:
          c = {row[x], row[x], row[x]};
          break;
        case im16g:
          // Only the high byte of each 16-bit sample is kept, and it sits at the odd offset, which
          // is the order FillCoordinatePattern writes.
          c = {row[2 * x + 1], row[2 * x + 1], row[2 * x + 1]};
          break;
        case im24RGB:
          c = reinterpret_cast<const TRGB*>(row)[x];
          break;
        case im48RGB:
          // Keeps the high byte of each 16-bit sample; the third sample of a pixel goes to r and
          // the first to b.
          c = {row[6 * x + 5], row[6 * x + 3], row[6 * x + 1]};
          break;
        case imCMYK:
          c = CMYKToRGB(reinterpret_cast<const TCMYK*>(row)[x]);
          break;
        case imCIELab:
          c = CIELabToRGB(reinterpret_cast<const TCIELab*>(row)[x]);
          break;
        // Formats not listed leave c at zero, so their pixels compare as black.
        default:
          break;
      }
      out[0] = c.r;
      out[1] = c.g;
      out[2] = c.b;
    }
    // Alpha comes from a separate bitmap with one byte per pixel, copied row by row into channel
    // 3.
    if (alpha) {
      const std::uint8_t* a = alpha->ScanLine(y);
      for (int x = 0; x < p.width; ++x) p.rgba[(std::size_t(y) * p.width + x) * 4 + 3] = a[x];
    }
  }
  return p;
}

RgbaPicture LoadReference(const std::string& relative) {
  TImBitmap bitmap;
  TImageIO io(&bitmap);
  io.LoadFromFile(CorpusFile(relative));
  // A failed load yields an empty picture of width 0, which callers test for.
  if (io.Aborting) return {};
  return ToRgba(bitmap);
}

RgbaPicture ReadWithTool(const std::string& tool, const std::string& path) {
  std::string out;
  if (tool == "pillow") {
    const std::string script =
        "import sys\n"
        "from PIL import Image\n"
        "im = Image.open(sys.argv[1]); im.seek(0)\n"
        "a = 'A' in im.getbands() or 'transparency' in im.info\n"
        "im = im.convert('RGBA')\n"
        "sys.stdout.buffer.write(b'%d %d %d\\n' % (im.width, im.height, a))\n"
        "sys.stdout.buffer.write(im.tobytes())\n";
    // The script writes "width height hasAlpha" on one line and then the raw RGBA bytes of frame
    // 0; stderr is discarded, and a nonzero exit gives an empty picture.
    if (RunCommand(
            "/usr/bin/python3 -c " + ShellQuote(script) + " " + ShellQuote(path) + " 2>/dev/null",
            &out) != 0)
      return {};
  } else {
    std::string size, pixels;
    // The "[0]" suffix makes ImageMagick read only the first frame.
    const std::string frame = ShellQuote(path + "[0]");
    if (RunCommand("identify -format '%w %h %A' " + frame + " 2>/dev/null", &size) != 0 ||
        RunCommand("convert " + frame + " -depth 8 rgba:- 2>/dev/null", &pixels) != 0)
      return {};
    std::istringstream in(size);
    int w = 0, h = 0;
    std::string alpha;
    in >> w >> h >> alpha;
    // The identify output is rebuilt into the same header line that the Pillow script prints, so
    // one parser below serves both tools; %A of "True" or "Blend" counts as alpha.
    out = std::to_string(w) + " " + std::to_string(h) + " " +
          (alpha == "True" || alpha == "Blend" ? "1" : "0") + "\n" + pixels;
  }
  const std::size_t newline = out.find('\n');
  if (newline == std::string::npos) return {};
  RgbaPicture p;
  int alpha = 0;
  std::istringstream(out.substr(0, newline)) >> p.width >> p.height >> alpha;
  p.hasAlpha = alpha != 0;
  p.rgba.assign(out.begin() + std::ptrdiff_t(newline) + 1, out.end());
  // The pixel bytes must come to exactly width * height * 4 (a 2x3 picture needs 24); anything
  // else, including a header that failed to parse, gives an empty picture.
  if (p.rgba.size() != std::size_t(p.width) * p.height * 4) return {};
  return p;
}

std::string Difference(const RgbaPicture& actual, const RgbaPicture& expected, int tolerance,
                       bool compareAlpha) {
  std::ostringstream text;
  // Sizes are checked before any pixel is read, because At indexes both pictures with their own
  // width.
  if (actual.width != expected.width || actual.height != expected.height) {
    text << "size " << actual.width << "x" << actual.height << " instead of " << expected.width
         << "x" << expected.height;
    return text.str();
  }
  for (int y = 0; y < actual.height; ++y)
    for (int x = 0; x < actual.width; ++x) {
      const int a = actual.At(x, y, 3), e = expected.At(x, y, 3);
      if (compareAlpha && std::abs(a - e) > tolerance) {
        text << "alpha " << a << " instead of " << e << " at " << x << "," << y;
        return text.str();
      }
      // When alpha is compared, pixels that are fully transparent in both pictures skip the colour
      // check.
      if (compareAlpha && a == 0 && e == 0) continue;
      // Stops at the first pixel, in row order, whose channel differs by more than tolerance.
      for (int c = 0; c < 3; ++c)
        if (std::abs(actual.At(x, y, c) - expected.At(x, y, c)) > tolerance) {
          text << "channel " << c << ": " << int(actual.At(x, y, c)) << " instead of "
               << int(expected.At(x, y, c)) << " at " << x << "," << y;
          return text.str();
        }
    }
  return {};
}

void ExpectToolsSee(const std::string& path, const RgbaPicture& expected, bool compareAlpha,
                    const std::vector<std::string>& tools) {
  for (const std::string& tool : tools) {
    SCOPED_TRACE(tool);
    const RgbaPicture seen = ReadWithTool(tool, path);
    // A failed tool gives width 0, and this ASSERT then returns from the function, so the
    // remaining tools are not checked.
    ASSERT_GT(seen.width, 0);
    EXPECT_EQ(Difference(seen, expected, 0, compareAlpha), "");
  }
}

int ExpectReferencePixels(const std::string& prefix, const AdjustExpectation& adjust,
                          const std::function<bool(const ManifestRow&)>& include) {
  int compared = 0;
  // The whole manifest is walked twice, first with IsNativePixelFormat off and then on, so each
  // included file counts twice toward the total.
  for (const bool native : {false, true}) {
    for (const ManifestRow& row : ManifestRows(prefix)) {
      // A null include keeps every readable row that has a reference.
      if (!row.readable || row.reference.empty() || (include && !include(row))) continue;
      SCOPED_TRACE(row.file + (native ? " (native)" : ""));
      TImBitmap bitmap;
      TImageIO io(&bitmap);
      io.Params.IsNativePixelFormat = native;
      io.LoadFromFile(CorpusFile(row.file));
      EXPECT_FALSE(io.Aborting);
      // An Expectation starts with tolerance 0 and alpha comparison on; adjust may change the
      // picture, the tolerance or the alpha flag for each file and layout.
      Expectation expected{LoadReference(row.reference)};
      EXPECT_GT(expected.picture.width, 0);
      // Without a decoded reference there is nothing to compare, so the file is not counted.
      if (expected.picture.width == 0) continue;
      adjust(row, native, io, expected);
      EXPECT_EQ(Difference(ToRgba(bitmap), expected.picture, expected.tolerance, expected.alpha),
                "");
      ++compared;
    }
  }
  return compared;
}

void ExpectUnreadableFilesAbort(const std::string& prefix, const std::set<std::string>& readable) {
  for (const ManifestRow& row : ManifestRows(prefix)) {
    if (row.readable) continue;
    SCOPED_TRACE(row.file);
    TImBitmap bitmap;
    TImageIO io(&bitmap);
    io.LoadFromFile(CorpusFile(row.file));
    // Aborting must be set exactly when the file is not listed in readable.
    EXPECT_EQ(io.Aborting, !readable.count(row.file));
  }
}

void FillCoordinatePattern(TImBitmap& bitmap) {
  for (int y = 0; y < bitmap.Height(); ++y) {
    std::uint8_t* row = bitmap.ScanLine(y);
    // Each row is zeroed first, so padding bits and formats not drawn below stay 0.
    std::memset(row, 0, std::size_t(bitmap.Rowlen()));
    for (int x = 0; x < bitmap.Width(); ++x) {
      switch (bitmap.PixelFormat()) {
        case im1g:
          // A bit is set where (x + 2y) is a multiple of 3: (0,0) and (1,1) are set, (2,0) is not.
          if ((x + 2 * y) % 3 == 0) row[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
          break;
        case im8p:
        case im8g:
          // Wraps at 256; (2,1) gives 17.
          row[x] = std::uint8_t(x * 7 + y * 3);
          break;
        case im16g: {
          // Stored low byte first; (1,0) gives 977 = 0x03D1, written as 0xD1 then 0x03.
          const int v = (x * 977 + y * 131) & 0xFFFF;
          row[2 * x] = std::uint8_t(v);
          row[2 * x + 1] = std::uint8_t(v >> 8);
          break;
        }
        case im24RGB:
          // uint8 casts wrap: x = 60 gives 300, stored as 44.
          row[3 * x] = std::uint8_t(x * 5);
          row[3 * x + 1] = std::uint8_t(y * 9);
          row[3 * x + 2] = std::uint8_t(x + y * 3);
          break;
        default:
          break;
      }
    }
  }
  // Entry i becomes (i, 255 - i, i * 7 mod 256); the first two components differ for every index,
  // so a wrong lookup shows.
  if (bitmap.PixelFormat() == im8p)
    for (int i = 0; i < 256; ++i)
      bitmap.SetPalette(i, {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 7)});
}

}  // namespace scalvo::test
