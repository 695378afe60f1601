// Resizing by the chosen method.
#include "app/batchjob.h"
#include "app/stages.h"

namespace scalvo {

void ApplyResize(BatchJob& job) {
  // Resizing needs the resampler of the processing object; until it exists every picture
  // keeps its size.
}

}  // namespace scalvo
