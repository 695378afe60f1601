// The caption's text drawing with FreeType.
#include "job/caption/textsurface.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <stdexcept>

#include "engine/image/imbitmap.h"

namespace scalvo {

namespace {

// The next code point of UTF-8 text; a malformed sequence gives U+FFFD and skips a byte.
char32_t NextCodePoint(std::string_view text, std::size_t& at) {
  // Unsigned bytes, so the shifts below see 0x80..0xFF rather than negative values.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned lead = byte(at);
  // The lead byte's high bits set the length: 0xC3 >> 5 is 6 (two bytes), 0xE2 >> 4 is 14 (three),
  // 0xF0 >> 3 is 30 (four). Continuation bytes 0x80..0xBF and leads 0xF8..0xFF match none of these
  // and give 0.
  int length = lead < 0x80         ? 1
               : (lead >> 5) == 6  ? 2
               : (lead >> 4) == 14 ? 3
               : (lead >> 3) == 30 ? 4
                                   : 0;
  // Also catches a sequence cut off by the end of the text, so nothing past text.size() is read.
  if (length == 0 || at + length > text.size()) {
    ++at;
    return 0xFFFD;
  }
  // 0x7F >> length keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four. For example, "é" (C3 A9) gives 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9.
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      // Only the lead byte is skipped, so the offending byte is read again as the start of the
      // next code point.
      ++at;
      return 0xFFFD;
    }
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  at += length;
  return code;
}

void Check(FT_Error error, const char* what) {
  if (error) throw std::runtime_error(std::string("font error: ") + what);
}

}  // namespace

void TTextSurface::LibraryDeleter::operator()(FT_LibraryRec_* library) const {
  FT_Done_FreeType(library);
}
void TTextSurface::FaceDeleter::operator()(FT_FaceRec_* face) const {
  FT_Done_Face(face);
}

TTextSurface::TTextSurface(const std::string& family, int pixelHeight, bool bold, bool italic)
    : TTextSurface(FindFontFile(family, bold, italic), pixelHeight, bold, italic) {}

TTextSurface::TTextSurface(const TFontFile& file, int pixelHeight, bool bold, bool italic) {
  if (pixelHeight < 1) throw std::runtime_error("font size below one pixel");

  // The library goes into library_ before the face is opened, so a throwing Check still releases
  // it; face_ is destroyed first because it is declared after library_.
  FT_Library library = nullptr;
  Check(FT_Init_FreeType(&library), "cannot start FreeType");
  library_.reset(library);
  FT_Face face = nullptr;
  Check(FT_New_Face(library, file.Path.c_str(), file.Index, &face), "cannot open the font");
  face_.reset(face);
  if (!FT_IS_SCALABLE(face)) throw std::runtime_error("font error: not an outline font");
  // The result is ignored: a face without a Unicode charmap keeps whatever charmap FreeType
  // selected.
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  Check(FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelHeight)), "cannot size the font");

  const FT_Size_Metrics& metrics = face->size->metrics;
  // The metrics are in 26.6 fixed point, and +63 >> 6 rounds up to whole pixels. For example, an
  // ascender of 915 (14.3 px) becomes 15.
  ascent_ = int((metrics.ascender + 63) >> 6);
  descent_ = int((-metrics.descender + 63) >> 6);
  emboldenSynthetic_ = bold && !file.Bold;
  slantSynthetic_ = italic && !file.Italic;
  // A twenty-fourth of the em, but at least one whole pixel: without anti-aliasing a
  // thinner thickening would vanish at small sizes.
  emboldenStrength_ = std::max<long>(64, ((long(pixelHeight) * 64 / 24) + 32) & ~63L);
}

TTextSurface::~TTextSurface() = default;

int TTextSurface::TextHeight() const {
  return ascent_ + descent_;
}

TTextSurface::Glyph TTextSurface::Render(char32_t code) const {
  FT_Face face = face_.get();
  // FT_LOAD_NO_BITMAP forces the outline so that the synthetic thickening and slant below can
  // apply; a code point the font lacks maps to glyph index 0.
  Check(FT_Load_Glyph(face, FT_Get_Char_Index(face, code), FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP),
        "cannot load a letter");
  FT_GlyphSlot slot = face->glyph;
  Glyph glyph;
  FT_Pos advance = slot->advance.x;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    if (emboldenSynthetic_) {
      Check(FT_Outline_EmboldenXY(&slot->outline, emboldenStrength_, emboldenStrength_),
            "cannot thicken a letter");
      // The pen moves on by the added thickness so that the next letter does not touch this one.
      advance += emboldenStrength_;
    }
    if (slantSynthetic_) {
      // About twelve degrees to the right, pivoting on the baseline.
      FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};
      FT_Outline_Transform(&slot->outline, &shear);
    }
  }
  Check(FT_Render_Glyph(slot, FT_RENDER_MODE_MONO), "cannot draw a letter");
  const FT_Bitmap& bitmap = slot->bitmap;
  glyph.left = slot->bitmap_left;
  glyph.top = slot->bitmap_top;
  glyph.width = int(bitmap.width);
  glyph.rows = int(bitmap.rows);
  // The advance is rounded to the nearest pixel: +32 >> 6.
  glyph.advance = int((advance + 32) >> 6);
  glyph.ink.assign(std::size_t(glyph.width) * glyph.rows, 0);
  for (int y = 0; y < glyph.rows; ++y) {
    const unsigned char* row = bitmap.buffer + std::ptrdiff_t(y) * bitmap.pitch;
    for (int x = 0; x < glyph.width; ++x) {
      // Mono bitmaps pack eight pixels per byte, most significant bit first; any other mode is
      // read one byte per pixel with a threshold of 128.
      const bool set = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? (row[x >> 3] >> (7 - (x & 7))) & 1
                                                               : row[x] >= 128;
      glyph.ink[std::size_t(y) * glyph.width + x] = set;
    }
  }
  return glyph;
}

std::vector<TTextSurface::Glyph> TTextSurface::Layout(std::string_view text) const {
  std::vector<Glyph> glyphs;
  for (std::size_t at = 0; at < text.size();) glyphs.push_back(Render(NextCodePoint(text, at)));
  return glyphs;
}

int TTextSurface::TextWidth(std::string_view text) const {
  int width = 0;
  for (const Glyph& glyph : Layout(text)) width += glyph.advance;
  return width;
}

void TTextSurface::TextOut(TImBitmap& target, int x, int y, std::string_view text,
                           TColor color) const {
  // An empty picture returns before the format check, so it never throws.
  if (target.IsEmpty()) return;
  if (target.PixelFormat() != im24RGB)
    throw std::runtime_error("text can only be drawn on 24-bit pictures");
  const TRGB rgb = ColorToRGB(color);
  if (!text.empty()) target.SetFull(false);
  const int baseline = y + ascent_;
  int pen = x;
  for (const Glyph& glyph : Layout(text)) {
    // bitmap_top counts upward from the baseline, hence the subtraction. For example, y = 10 and
    // ascent 15 give a baseline of 25; a glyph with top 12 starts at row 13.
    const int left = pen + glyph.left, top = baseline - glyph.top;
    const int x1 = std::max(left, 0), x2 = std::min(left + glyph.width, target.Width());
    const int y1 = std::max(top, 0), y2 = std::min(top + glyph.rows, target.Height());
    // x1 < x2 skips a glyph lying wholly outside the picture horizontally; ink columns are indexed
    // from the glyph's own left edge.
    for (int row = y1; row < y2 && x1 < x2; ++row) {
      auto* pixels = reinterpret_cast<TRGB*>(target.GetRow(row));
      const std::uint8_t* ink = glyph.ink.data() + std::size_t(row - top) * glyph.width;
      for (int col = x1; col < x2; ++col)
        if (ink[col - left]) pixels[col] = rgb;
      // Every GetRow is paired with FreeRow before the next row is fetched.
      target.FreeRow(reinterpret_cast<std::uint8_t*>(pixels));
    }
    pen += glyph.advance;
  }
}

}  // namespace scalvo
