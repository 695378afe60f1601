// The stages of one file's road through a run, in the order the run calls them. Each
// works on the context's work picture in place and reports failure only by throwing.
#pragma once

#include <string>

#include "job/stages/stagecontext.h"

namespace scalvo {

class JobSettings;
class TImageHolder;
class THost;

// The output file name (without folder) for the row's source path.
std::string BuildOutputName(const TStageContext& ctx, const std::string& sourcePath);
// n as decimal text padded with zeros to "Number of Digits".
std::string PadNumber(const JobSettings& settings, int n);
void ApplyOrientation(TStageContext& ctx);
void ApplyResize(TStageContext& ctx);
void ApplyCaption(TStageContext& ctx);
// Writes the "Text Caption" onto the holder's picture as the "Text Caption Properties"
// say; "None" leaves the picture untouched. The picture ends up im24RGB without alpha
// (transparent parts white). A pure white "Font Color" is changed to "#FFFFFE" in
// settings. Throws on failure; the holder then still has exactly one layer.
void ApplyCaption(JobSettings& settings, TImageHolder& workpic);
void ApplyEffects(TStageContext& ctx);
// The checked "Image Effects" in their fixed order and strengths, on workpic's processing
// object (whose AutoConvertFormat the caller has switched on); lets host process pending
// messages after the slower groups.
void ApplyEffects(JobSettings& settings, TImageHolder& workpic, THost& host);
// A quality setting of 100 keeps a JPEG source's own quality (known by the source's
// extension, estimated when it was read).
void ApplyOutputParams(TStageContext& ctx);
void ApplyColorDepth(TStageContext& ctx);
// The folder the row's output goes to (without a guaranteed trailing "/").
std::string ResolveOutputFolder(const TStageContext& ctx);

}  // namespace scalvo
