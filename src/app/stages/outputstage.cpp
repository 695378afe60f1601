// Output options of every format and the colour depth.
#include "app/batchjob.h"
#include "app/stages.h"

namespace scalvo {

void ApplyOutputParams(BatchJob& job, int sourceQuality) {
  // The setting 100 keeps a JPEG source's own quality.
  const int quality = job.settings.Number("jpgquality");
  job.workpic.Params().JPEG_Quality = quality == 100 ? sourceQuality : quality;
}

void ApplyColorDepth(BatchJob& job) {}

}  // namespace scalvo
