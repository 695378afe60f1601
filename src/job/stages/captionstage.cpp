// The text caption: drawn on a layer of its own above the picture, then merged down.
#include <array>
#include <string_view>

#include "job/caption/textsurface.h"
#include "job/stages/stages.h"

namespace scalvo {

namespace {

// Strips spaces, tabs and line breaks from both ends; a text made only of those becomes an empty
// string.
std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

enum class Across { Left, Middle, Right };
enum class Down { Top, Center, Bottom };

struct Placement {
  std::string_view entry;
  Across across;
  Down down;
};

// These are the alignment entries that draw a caption. Any other entry, "None" included, matches
// nothing and skips the stage.
constexpr std::array<Placement, 9> kPlacements{{
    {"Top Left", Across::Left, Down::Top},
    {"Top Middle", Across::Middle, Down::Top},
    {"Top Right", Across::Right, Down::Top},
    {"Center Left", Across::Left, Down::Center},
    {"Center Middle", Across::Middle, Down::Center},
    {"Center Right", Across::Right, Down::Center},
    {"Bottom Left", Across::Left, Down::Bottom},
    {"Bottom Middle", Across::Middle, Down::Bottom},
    {"Bottom Right", Across::Right, Down::Bottom},
}};

const Placement* FindPlacement(const std::string& entry) {
  for (const Placement& p : kPlacements)
    if (p.entry == entry) return &p;
  return nullptr;
}

// Whatever leaves the stage early, the holder goes back to its single picture layer.
class TLayerScope {
 public:
  explicit TLayerScope(TImageHolder& holder) : holder_(holder) { holder_.LayersAdd(); }
  ~TLayerScope() { holder_.LayersClear(); }
  TLayerScope(const TLayerScope&) = delete;
  TLayerScope& operator=(const TLayerScope&) = delete;

 private:
  TImageHolder& holder_;
};

}  // namespace

void ApplyCaption(JobSettings& settings, TImageHolder& workpic) {
  const Placement* placement = FindPlacement(settings.Text("textalignment"));
  if (!placement) return;  // "None"
  const std::string text = Trim(settings.Text("textcaption"));
  const int width = workpic.Bitmap().Width();
  const int height = workpic.Bitmap().Height();

  // From here on, the added caption layer is removed on every way out, a throwing call included.
  TLayerScope layer(workpic);
  // White is the key colour of the layer: white letters would vanish with it. Judged by
  // the colour, not the text, so that "#ffffff" is caught as well.
  TColor color = ParseWebColor(settings.Text("fontcolor"));
  // The setting itself is changed, so the nudged colour also holds for later files, and the colour
  // is parsed again from the new text.
  if (color == MakeColor(255, 255, 255)) {
    settings.Set("fontcolor", "#FFFFFE");
    color = ParseWebColor(settings.Text("fontcolor"));
  }
  const TTextSurface surface(settings.Text("fontname"), settings.Number("fontsize"),
                             settings.Checked("fontbold"), settings.Checked("fontitalic"));
  const int th = surface.TextHeight();
  const int tw = surface.TextWidth(text);

  const bool shadow = settings.Checked("textdropshadow");
  // The margin is used only for right alignment, leaving 17 pixels for the shadow when there is
  // one and 2 otherwise.
  const int margin = shadow ? 17 : 2;
  int x = 1, y = 1;
  // For example, with width 800 and text width 200, middle gives x 300, and right with a shadow
  // gives 800 - 200 - 17 = 583. Left and top stay at 1, and bottom puts the text one pixel above
  // the lower edge.
  if (placement->across == Across::Middle) x = (width - tw) / 2;
  if (placement->across == Across::Right) x = width - tw - margin;
  if (placement->down == Down::Center) y = (height - th) / 2;
  if (placement->down == Down::Bottom) y = height - th - 1;

  TImBitmap& canvas = workpic.Bitmap();
  // Drawing needs 24-bit RGB, so any other format is converted first.
  if (canvas.PixelFormat() != im24RGB) canvas.SetPixelFormat(im24RGB);
  surface.TextOut(canvas, x, y, text, color);

  TImageProc& proc = workpic.Proc();
  const TRGB white{255, 255, 255};
  // White becomes transparent, so only the letters and the shadow show over the picture when the
  // layers merge.
  proc.SetTransparentColors(white, white, 0);
  if (shadow) proc.AddSoftShadow(5.0, 4, 4, false, MakeColor(0, 0, 0), 100);
  workpic.LayersMergeAll();
}

// This is the stage-table form: it takes the settings and the work picture from the context and
// uses none of its other fields.
void ApplyCaption(TStageContext& ctx) {
  ApplyCaption(ctx.settings, ctx.workpic);
}

}  // namespace scalvo
