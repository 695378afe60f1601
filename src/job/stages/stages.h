// The stages of one file's road through a run, in the order the run calls them. Each
// works on the job's work image in place and reports failure only by throwing.
#pragma once

#include <string>

namespace scalvo {

class BatchJob;
class JobSettings;
class TImageHolder;
class THost;

// The output file name (without folder) for the row's source path.
std::string BuildOutputName(BatchJob& job, const std::string& sourcePath, int row);
// n as decimal text padded with zeros to "Number of Digits".
std::string PadNumber(const BatchJob& job, int n);
void ApplyOrientation(BatchJob& job, int row);
void ApplyResize(BatchJob& job);
void ApplyCaption(BatchJob& job);
// Writes the "Text Caption" onto the holder's picture as the "Text Caption Properties"
// say; "None" leaves the picture untouched. The picture ends up im24RGB without alpha
// (transparent parts white). A pure white "Font Color" is changed to "#FFFFFE" in
// settings. Throws on failure; the holder then still has exactly one layer.
void ApplyCaption(JobSettings& settings, TImageHolder& workpic);
void ApplyEffects(BatchJob& job);
// The checked "Image Effects" in their fixed order and strengths, on workpic's processing
// object (whose AutoConvertFormat the caller has switched on); lets host process pending
// messages after the slower groups.
void ApplyEffects(JobSettings& settings, TImageHolder& workpic, THost& host);
// sourceQuality: the estimated JPEG quality of the source (100 when unknown).
void ApplyOutputParams(BatchJob& job, int sourceQuality);
void ApplyColorDepth(BatchJob& job);
// The folder the row's output goes to (without a guaranteed trailing "/").
std::string ResolveOutputFolder(BatchJob& job, int row);

}  // namespace scalvo
