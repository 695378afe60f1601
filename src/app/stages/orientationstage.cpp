// Turning or mirroring each file as its row says.
#include "app/batchjob.h"
#include "app/stages.h"

namespace scalvo {

void ApplyOrientation(BatchJob& job, int row) {
  // Turning needs the geometry operations of the processing object; until they exist
  // every picture is taken as it is.
}

}  // namespace scalvo
