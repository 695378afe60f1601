// Output options of every format and the colour depth.
#include "app/batchjob.h"
#include "app/stages.h"

namespace scalvo {

void ApplyOutputParams(BatchJob& job, int sourceQuality) {}

void ApplyColorDepth(BatchJob& job) {}

}  // namespace scalvo
