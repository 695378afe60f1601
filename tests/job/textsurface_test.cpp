// The caption's fonts and text drawing.
#include "job/caption/textsurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "engine/image/imbitmap.h"
#include "engine/proc/testimages.h"
#include "job/caption/fontlookup.h"

namespace scalvo {
namespace {

using test::PixelValue;

// The background every test picture is filled with.
constexpr TColor kWhite = 0xFFFFFF;

// Bounding box and count of every pixel that differs from the background. The extreme starting
// values let the first such pixel set all four sides; with no ink, left stays above right.
struct Ink {
  int count = 0;
  int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;  // inclusive
  bool onlyColour = true;  // every pixel that is not the background is the colour
};

Ink FindInk(const TImBitmap& image, TColor background, TColor colour) {
  Ink ink;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      // PixelValue gives B, G, R from the lowest byte: the reverse of a colour value.
      const std::uint64_t v = PixelValue(image, x, y);
      // Rebuilding a TColor lets pixels be compared directly with kWhite and values from
      // MakeColor.
      const TColor pixel = MakeColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
      if (pixel == background) continue;
      ++ink.count;
      ink.onlyColour = ink.onlyColour && pixel == colour;
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
    }
  return ink;
}

// A 24-bit picture in kWhite, which FindInk treats as empty.
std::unique_ptr<TImBitmap> WhitePicture(int width, int height) {
  auto picture = std::make_unique<TImBitmap>(width, height, im24RGB);
  picture->Fill(kWhite);
  return picture;
}

TEST(FontLookup, CommonNamesResolveToTheLiberationFaces) {
  const struct {
    const char* family;
    bool bold, italic;
    const char* file;
  } cases[] = {
      {"Arial", false, false, "LiberationSans-Regular"},
      {"Arial", true, false, "LiberationSans-Bold"},
      {"Arial", false, true, "LiberationSans-Italic"},
      {"Arial", true, true, "LiberationSans-BoldItalic"},
      {"Times New Roman", false, false, "LiberationSerif-Regular"},
      {"Courier New", false, false, "LiberationMono-Regular"},
  };
  for (const auto& c : cases) {
    const TFontFile found = FindFontFile(c.family, c.bold, c.italic);
    // A substring match, so the font's folder and extension don't matter.
    EXPECT_NE(found.Path.find(c.file), std::string::npos) << c.family << " -> " << found.Path;
    // Each style is a separate file here, so the file found must carry the requested style itself.
    EXPECT_EQ(found.Bold, c.bold) << c.file;
    EXPECT_EQ(found.Italic, c.italic) << c.file;
  }
  // A family nobody has still gives a font to draw with.
  EXPECT_FALSE(FindFontFile("No Such Family 4711", false, false).Path.empty());
}

TEST(FontLookup, InstalledFamiliesAreSortedAndUnique) {
  const std::vector<std::string> families = InstalledFontFamilies();
  EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
  // In a sorted list, equal neighbours would be the only possible duplicates.
  EXPECT_EQ(std::adjacent_find(families.begin(), families.end()), families.end());
  EXPECT_NE(std::find(families.begin(), families.end(), "Liberation Sans"), families.end());
}

TEST(TextSurface, TheEmSquareIsTheCharacterHeight) {
  const TTextSurface surface("Arial", 100, false, false);
  // Liberation Sans: ascent 0.905 em, descent 0.212 em, capitals 0.688 em.
  EXPECT_GE(surface.TextHeight(), 111);
  EXPECT_LE(surface.TextHeight(), 114);
  auto picture = WhitePicture(200, 150);
  surface.TextOut(*picture, 10, 5, "H", 0);
  const Ink ink = FindInk(*picture, kWhite, 0);
  // Capital height 0.688 × 100 is about 69 pixels.
  EXPECT_NEAR(ink.bottom - ink.top + 1, 69, 1);
  // The capital stands on the baseline, ascent pixels below the top of the line.
  EXPECT_NEAR(ink.bottom + 1, 5 + 91, 1);
}

TEST(TextSurface, LettersAreSolidColourInsideTheirLine) {
  // Covers a tiny, a medium and a large size.
  for (const int size : {6, 14, 36}) {
    const TTextSurface surface("Arial", size, false, false);
    auto picture = WhitePicture(300, 100);
    const TColor red = MakeColor(200, 10, 20);
    const int tw = surface.TextWidth("Hello");
    surface.TextOut(*picture, 20, 30, "Hello", red);
    const Ink ink = FindInk(*picture, kWhite, red);
    EXPECT_GT(ink.count, 0) << size;
    // Every inked pixel is exactly red, so no pixel is blended with the background.
    EXPECT_TRUE(ink.onlyColour) << size;
    EXPECT_GE(ink.left, 20) << size;
    EXPECT_LT(ink.right, 20 + tw) << size;
    EXPECT_GE(ink.top, 30) << size;
    // All ink lies inside the TextWidth × TextHeight box placed at 20,30.
    EXPECT_LT(ink.bottom, 30 + surface.TextHeight()) << size;
  }
}

TEST(TextSurface, TextOverEveryEdgeIsClipped) {
  const TTextSurface surface("Arial", 40, false, false);
  const std::string text = "Wide clipped caption";
  const int tw = surface.TextWidth(text), th = surface.TextHeight();
  // Drawn whole on a large picture, then shifted over each edge of a small one.
  auto whole = WhitePicture(tw + 20, th + 20);
  surface.TextOut(*whole, 10, 10, text, 0);
  const struct {
    int x, y;
  } places[] = {{-tw / 2, 0}, {60 - tw / 2, 0}, {0, -th / 2}, {0, 30 - th / 2}, {-50, -20}};
  for (const auto& p : places) {
    auto picture = WhitePicture(60, 30);
    surface.TextOut(*picture, p.x, p.y, text, 0);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 60; ++x) {
        // whole was drawn at 10,10, so small-picture pixel x maps to x - p.x + 10 there. With p.x
        // = -50, x = 0 maps to 60.
        const int wx = x - p.x + 10, wy = y - p.y + 10;
        const bool inside = wx >= 0 && wy >= 0 && wx < whole->Width() && wy < whole->Height();
        // Pixels beyond whole's bounds must stay white.
        const std::uint64_t expected = inside ? PixelValue(*whole, wx, wy) : 0xFFFFFF;
        // ASSERT stops the test at the first wrong pixel instead of reporting thousands.
        ASSERT_EQ(PixelValue(*picture, x, y), expected)
            << p.x << "," << p.y << " at " << x << "," << y;
      }
  }
}

TEST(TextSurface, BoldIsHeavierThanRegular) {
  const TTextSurface regular("Arial", 30, false, false);
  const TTextSurface bold("Arial", 30, true, false);
  EXPECT_GT(bold.TextWidth("Hello"), regular.TextWidth("Hello"));
  auto a = WhitePicture(200, 60), b = WhitePicture(200, 60);
  regular.TextOut(*a, 0, 0, "Hello", 0);
  bold.TextOut(*b, 0, 0, "Hello", 0);
  // Integer arithmetic: bold needs more than 25% more ink than regular.
  EXPECT_GT(FindInk(*b, kWhite, 0).count, FindInk(*a, kWhite, 0).count * 5 / 4);
}

TEST(TextSurface, MissingStylesAreSynthesised) {
  // The regular face asked for bold and italic has to thicken and slant its letters.
  const TFontFile file = FindFontFile("Arial", false, false);
  ASSERT_FALSE(file.Bold || file.Italic);
  // All three surfaces share one regular file, so bold and italic cannot come from their own
  // files.
  const TTextSurface regular(file, 30, false, false);
  const TTextSurface bold(file, 30, true, false);
  const TTextSurface italic(file, 30, false, true);
  auto a = WhitePicture(200, 60), b = WhitePicture(200, 60), c = WhitePicture(200, 60);
  regular.TextOut(*a, 10, 0, "Il", 0);
  bold.TextOut(*b, 10, 0, "Il", 0);
  italic.TextOut(*c, 10, 0, "Il", 0);
  const Ink plain = FindInk(*a, kWhite, 0), thick = FindInk(*b, kWhite, 0),
            slanted = FindInk(*c, kWhite, 0);
  EXPECT_GT(thick.count, plain.count * 5 / 4);
  EXPECT_GT(bold.TextWidth("Il"), regular.TextWidth("Il"));
  EXPECT_TRUE(thick.onlyColour && slanted.onlyColour);
  // Upright strokes lean: the slanted letters reach further right at the top.
  EXPECT_GT(slanted.right - slanted.left, plain.right - plain.left);
  // Slanting moves pixels rather than adding them, so the ink count stays within 10%.
  EXPECT_NEAR(slanted.count, plain.count, plain.count / 10);
}

TEST(TextSurface, RejectsWhatItCannotDraw) {
  // Size 0 is refused when the surface is built.
  EXPECT_THROW(TTextSurface("Arial", 0, false, false), std::runtime_error);
  const TTextSurface surface("Arial", 12, false, false);
  TImBitmap grey(20, 20, im8g);
  // An 8-bit grey picture is refused.
  EXPECT_THROW(surface.TextOut(grey, 0, 0, "x", 0), std::runtime_error);
  // Empty text measures zero rather than throwing.
  EXPECT_EQ(surface.TextWidth(""), 0);
}

}  // namespace
}  // namespace scalvo
