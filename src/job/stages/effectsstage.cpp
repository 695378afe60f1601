// The text caption and the image effects.
#include "job/stages/stages.h"

namespace scalvo {

// The caption drawing and the effects filters are not part of the engine yet: their
// options are kept in the settings but leave the picture as it is.
void ApplyCaption(TStageContext&) {}

void ApplyEffects(TStageContext&) {}

}  // namespace scalvo
