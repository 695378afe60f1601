// The image effects, in their fixed order and strengths.
#include "job/stages/stages.h"

namespace scalvo {

// Each checked effect works on the result of the ones before it, so with both "blur" and
// "blurmore" checked the picture is blurred twice, first at 4.0 and then at 8.0.
void ApplyEffects(JobSettings& settings, TImageHolder& workpic, THost& host) {
  TImageProc& proc = workpic.Proc();
  if (settings.Checked("blur")) proc.Blur(4.0);
  if (settings.Checked("blurmore")) proc.Blur(8.0);
  if (settings.Checked("sharpen")) proc.Sharpen(10, 4);
  if (settings.Checked("sharpenmore")) proc.Sharpen(20, 8);
  if (settings.Checked("negative")) proc.Negative();
  if (settings.Checked("sepia")) proc.Colorize(40, settings.Number("sepiacontrast"), 1.1);
  if (settings.Checked("oldphoto")) {
    // The picture is brought to 24-bit first, so the intensity and HSV changes that follow work on
    // 24-bit pixels.
    proc.ConvertTo24Bit();
    proc.IntensityRGBAll(1, 40, 30);
    proc.HSVvar(0, 0, -10);
    host.ProcessMessages();
  }
  if (settings.Checked("emboss")) {
    static const double kEmboss[] = {-2, -1, 0, -1, 1, 1, 0, 1, 2};
    proc.Convolve(kEmboss, 3, 3, 1.0);
    proc.ApplyFilterPreset(3);
  }
  if (settings.Checked("grayscale")) {
    proc.ConvertToGray();
    // The JPEG and JPEG 2000 colour spaces are also set to gray, so those writers store gray
    // levels.
    workpic.Params().JPEG_ColorSpace = ioJPEG_GRAYLEV;
    workpic.Params().J2000_ColorSpace = ioJ2000_GRAYLEV;
  }
  host.ProcessMessages();
  if (settings.Checked("equalize")) proc.HistAutoEqualize();
  if (settings.Checked("redeyeremoval")) proc.RemoveRedEyes();
  host.ProcessMessages();
  // The picture grows by 33 pixels each way to hold the shadow.
  if (settings.Checked("dropshadow")) proc.AddSoftShadow(5.0, 4, 4, true, 0, 100);
  // Rounding runs after the drop shadow, so the corners are cut from the enlarged picture.
  if (settings.Checked("roundcorners")) {
    const int size = settings.Number("roundcornerssize");
    proc.RoundImage(size, size);
  }
}

void ApplyEffects(TStageContext& ctx) {
  ApplyEffects(ctx.settings, ctx.workpic, ctx.host);
}

}  // namespace scalvo
