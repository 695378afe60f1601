// The metadata the JPEG codec carries in the record's segment list: IPTC, EXIF, XMP,
// ICC profile and the Photoshop resolution.
#pragma once

namespace scalvo {

class TFileParams;

// After the segments were collected: fills the ICC profile, IPTC records, EXIF fields,
// XMP packet and, when the JFIF header gave none, the resolution.
void ReadSegmentMetadata(TFileParams& params);

// Before a save: writes the resolution into the Photoshop resolution resource and
// rebuilds the IPTC, EXIF and XMP segments from the record.
void RebuildSegments(TFileParams& params);

// Replaces the APP2 segments with the input ICC profile in chunks, when it is a valid
// profile that fits in 255 of them.
void EmbedIccProfile(TFileParams& params);

}  // namespace scalvo
