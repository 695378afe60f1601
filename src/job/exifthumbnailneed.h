// Whether a saved file will carry the EXIF thumbnail, so that the run builds it only then.
#pragma once

#include <string>

namespace scalvo {

class JobSettings;
class TFileParams;

// True when saving under outputName writes an EXIF block with its thumbnail: the writer
// the name picks is the JPEG one (the only writer that stores the thumbnail), "Retain
// EXIF Header" is checked and the record holds EXIF data. Call after the stages, before
// the EXIF block may be dropped.
bool ExifThumbnailWillBeWritten(const JobSettings& settings, const TFileParams& params,
                                const std::string& outputName);

}  // namespace scalvo
