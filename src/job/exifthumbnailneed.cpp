#include "job/exifthumbnailneed.h"

#include "engine/io/fileparams.h"
#include "engine/io/formattable.h"
#include "job/jobsettings.h"

namespace scalvo {

bool ExifThumbnailWillBeWritten(const JobSettings& settings, const TFileParams& params,
                                const std::string& outputName) {
  // The TIFF writer stores the EXIF tags in the file's own directories, without directory
  // 1; PNG, BMP, GIF and JPEG 2000 files get no EXIF block at all.
  return SaveFileTypeFor(outputName) == ioJPEG && settings.Checked("exifheader") &&
         params.EXIF_HasEXIFData;
}

}  // namespace scalvo
