// "Fast JPEG Shrink": a JPEG that the resize stage will shrink to well under half its size
// is decoded by the JPEG library's DCT scaling to the smallest eighth of its size that
// still covers twice the target on both sides, and then resampled as usual to the exact
// target. Only the plain resample methods ("Downsize By Pixels", "Upsize By Pixels", "By
// Percentage", "1/4x" .. "3/4x") take this road: "By Cropping" and "By Frame" place
// pixels by the picture's full size, so their sources are always decoded whole.
#pragma once

#include <string>

#include "engine/proc/boxfit.h"

namespace scalvo {

class JobSettings;
class TFileParams;
class TImageHolder;
struct FileRow;
struct TStageContext;

// Eighths of the stored size (1..8) to decode a storedWidth x storedHeight JPEG at: the
// fewest whose decoded size (the library rounds up) is at least twice target on both
// sides; 8 when no fewer are.
int CoveringEighths(int storedWidth, int storedHeight, TImSize target);

// Loads a row's JPEG or PNG source into workpic the short way where it can, and otherwise
// plans the usual load. Call before every load into workpic, with the row to be processed
// (null for a load that is not processed: the usual load, at full size).
// - With "Fast JPEG Shrink" checked, a plain resample method and a target, worked out from
//   the file's header and the row's orientation, small enough: a JPEG's decode scale is
//   set to the fewest eighths covering twice the target (JPEG_ScaleEighths).
// - With `keepWhole` false (no pane shows the loaded picture), a plain decode, and
//   - a plain resample method with a convolution filter, for a row that is neither turned
//     nor mirrored: the decoded rows (of a JPEG, or of a PNG that is not interlaced or
//     bilevel) go straight into the resampler, so the picture is never held at its decoded
//     size, and the picture loaded is the resize stage's result (that stage then has
//     nothing left to do);
//   - otherwise, for a row turned 90 degrees either way or 180: the rows (of a JPEG, or of
//     such a PNG without alpha) are turned as they come, so the picture is held once, and
//     workpic.TurnedOnLoad tells the orientation stage.
//   Returns true then, with the load's outcome in workpic.IO().Aborting; false when the
//   caller is to load the file the usual way.
bool LoadSourceForRow(const JobSettings& settings, const std::string& source, const FileRow* row,
                      TImageHolder& workpic, bool keepWhole = false);

// The full size of a JPEG or PNG the last load decoded reduced or resampled, turned as the
// row's orientation turns it; 0 x 0 when the picture has the file's own size.
TImSize FullSizeOfReducedDecode(const TStageContext& ctx);

// The size of the file just loaded into workpic, as stored: its picture's own size, or
// the full size of a JPEG or PNG decoded reduced or resampled.
TImSize LoadedFileSize(TImageHolder& workpic);

}  // namespace scalvo
