// The text caption and the image effects.
#include "app/batchjob.h"
#include "app/stages.h"

namespace scalvo {

void ApplyCaption(BatchJob& job) {}

void ApplyEffects(BatchJob& job) {}

}  // namespace scalvo
