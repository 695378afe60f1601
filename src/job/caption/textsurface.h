// TTextSurface: the caption's drawing surface. One font, text measured and drawn in
// monochrome, so every pixel of a letter is exactly the text colour.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/image/imtypes.h"
#include "job/caption/fontlookup.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace scalvo {

class TImBitmap;

class TTextSurface {
 public:
  // Opens the installed font that best matches family (see FindFontFile) at a character
  // height of pixelHeight pixels: the font's em square is scaled to pixelHeight pixels,
  // the height its designers size letters by, so capitals and descenders fit in it and
  // the line (TextHeight) is a little taller. Bold and italic use the family's own bold
  // and italic faces; a family without them gets thickened or slanted letters instead.
  // Throws std::runtime_error when pixelHeight is below 1 or no font can be opened.
  TTextSurface(const std::string& family, int pixelHeight, bool bold, bool italic);
  // The same with the font file given: bold and italic that the file's face does not have
  // (file.Bold, file.Italic) are synthesised.
  TTextSurface(const TFontFile& file, int pixelHeight, bool bold, bool italic);
  ~TTextSurface();
  TTextSurface(const TTextSurface&) = delete;
  TTextSurface& operator=(const TTextSurface&) = delete;

  // The height of a line of text in pixels (the font's ascent plus descent), the same
  // for every text.
  int TextHeight() const;
  // The width of text (UTF-8) in pixels: the sum of its letters' advances.
  int TextWidth(std::string_view text) const;
  // Draws text (UTF-8) in color with the top-left corner of its line at (x, y) on an
  // im24RGB picture. Only the letters' own pixels change (no background box); whatever
  // falls outside the picture is clipped. Throws std::runtime_error for a picture of
  // another pixel format.
  void TextOut(TImBitmap& target, int x, int y, std::string_view text, TColor color) const;

 private:
  struct Glyph {
    int left = 0, top = 0;  // of the ink, from the pen position on the baseline (up > 0)
    int width = 0, rows = 0;
    int advance = 0;
    std::vector<std::uint8_t> ink;  // width x rows, 1 where the letter is
  };
  Glyph Render(char32_t code) const;
  std::vector<Glyph> Layout(std::string_view text) const;

  struct LibraryDeleter {
    void operator()(FT_LibraryRec_* library) const;
  };
  struct FaceDeleter {
    void operator()(FT_FaceRec_* face) const;
  };
  std::unique_ptr<FT_LibraryRec_, LibraryDeleter> library_;
  std::unique_ptr<FT_FaceRec_, FaceDeleter> face_;  // released before the library
  bool emboldenSynthetic_ = false;
  bool slantSynthetic_ = false;
  long emboldenStrength_ = 0;  // 26.6 pixels
  int ascent_ = 0;
  int descent_ = 0;
};

}  // namespace scalvo
