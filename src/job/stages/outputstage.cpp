// Output options of every format and the colour depth.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/io/formattable.h"
#include "job/optionmaps.h"
#include "job/stages/stages.h"

namespace scalvo {

void ApplyOutputParams(TStageContext& ctx) {
  const JobSettings& s = ctx.settings;
  TFileParams& p = ctx.workpic.Params();
  const int quality = s.Number("jpgquality");
  // Only a source named as this system names its JPEG output (".jpg", in that case) keeps
  // its quality.
  const bool jpegSource = std::filesystem::path(ctx.file.Col_Filename).extension() ==
                          FindFormatByType(ioJPEG)->SaveExtensions.front();
  const int sourceQuality = jpegSource ? p.JPEG_EstimatedQuality : 100;

  if (s.Checked("grayscale") || s.Text("ColorSpace") == "Gray Level") {
    p.JPEG_ColorSpace = ioJPEG_GRAYLEV;
    p.J2000_ColorSpace = ioJ2000_GRAYLEV;
  }
  // 100 means "keep": a JPEG source is written again at the quality it was written with.
  p.JPEG_Quality = quality == 100 ? sourceQuality : quality;
  p.JPEG_Progressive = s.Checked("jpegprogressive");
  p.JPEG_OptimalHuffman = s.Checked("jpeghuffman");
  p.JPEG_Smooth = s.Number("jpegsmoothing");
  p.J2000_Rate = quality / 100.0;
  p.PNG_Interlaced = true;
  // Halves round to even. Qualities 95 and 100 would give level 10, which zlib refuses
  // (every top-quality PNG would fail), so the level stops at 9.
  p.PNG_Compression = std::min(9, static_cast<int>(std::nearbyint(quality / 10.0)));
  if (const auto compression = TiffCompressionForEntry(s.Text("tiffcompression")))
    p.TIFF_Compression = *compression;
  p.TIFF_JPEGQuality = quality;
  if (s.Checked("backgroundcoloruse")) {
    p.GIF_FlagTranspColor = true;
    p.GIF_TranspColor = p.PNG_Background = ParseWebColor(s.Text("backgroundcolor"));
  } else {
    p.GIF_FlagTranspColor = false;
  }
  p.BMP_Compression = ioBMP_RLE;
}

void ApplyColorDepth(TStageContext& ctx) {
  const TColorDepth depth = ColorDepthForEntry(ctx.settings.Text("colordepth"));
  TFileParams& p = ctx.workpic.Params();
  // The writers take the stored depth from these, so they are set before the conversion.
  p.SamplesPerPixel = depth.samplesPerPixel;
  p.BitsPerSample = depth.bitsPerSample;
  if (depth.colors > 0)
    ctx.workpic.Proc().ConvertTo(depth.colors, imOrdered);
  else
    ctx.workpic.Proc().ConvertTo24Bit();
}

}  // namespace scalvo
