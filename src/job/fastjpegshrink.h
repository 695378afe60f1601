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

// Sets the decode scale of the next load into params: reduced when "Fast JPEG Shrink" is
// checked, source is read as a JPEG (by its extension, as the load picks the reader), the
// resize method is a plain resample and its target, worked out from the file's header and
// the row's orientation, is small enough; whole otherwise, and always whole without a
// row. Call before every load into the record's picture.
void PlanJpegDecodeScale(const JobSettings& settings, const std::string& source, const FileRow* row,
                         TFileParams& params);

// The full size of a picture the last load decoded reduced, turned as the row's
// orientation turns it; 0 x 0 when the picture was decoded whole.
TImSize FullSizeOfReducedDecode(const TStageContext& ctx);

// The size of the file just loaded into workpic, as stored: its picture's own size, or
// the full size of a picture decoded reduced.
TImSize LoadedFileSize(TImageHolder& workpic);

}  // namespace scalvo
