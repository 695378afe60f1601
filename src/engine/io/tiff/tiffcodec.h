// The TIFF codec: reader and writer as the codec catalogue calls them.
#pragma once

namespace scalvo {

class TImStream;
class TImBitmap;
class TFileParams;
class TImProgress;

// Reads the directory TIFF_ImageIndex (or its sub-directory TIFF_SubIndex) of the TIFF
// structure at the stream's current position into the buffer, and fills the record: size,
// resolution, layout, names, EXIF, IPTC, XMP and ICC. With headerOnly the pixels are left
// alone. With GetThumbnail set (the EXIF thumbnail) pictures above 400 pixels a side are
// refused. Never throws: a bad header, a missing directory, sizes the file cannot hold and
// damaged data set progress.Aborting; the rows decoded so far stay.
void ReadTIFF(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress,
              bool headerOnly);

// Writes the buffer as a single-image little-endian TIFF. The layout is decided from the
// record's BitsPerSample, SamplesPerPixel, TIFF_PhotometInterpret and TIFF_Compression,
// which are updated to what was written. An empty buffer or a failing stream sets
// progress.Aborting; what was written stays in the stream.
void WriteTIFF(TImStream& stream, TImBitmap& bitmap, TFileParams& params, TImProgress& progress);

}  // namespace scalvo
