// OpenJPEG streams over our byte streams.
#pragma once

#include "engine/io/jp2/jp2library.h"

namespace scalvo {

class TImStream;

// A library input stream reading source from its current position to its end, through
// an 8 KiB buffer. source must outlive the returned stream. Null when the library cannot
// make one.
TOpjStream MakeInputStream(TImStream& source);

// A library output stream writing to target from its current position on, through an 8 KiB
// buffer; the library may seek back within what it wrote. target must outlive the stream.
TOpjStream MakeOutputStream(TImStream& target);

}  // namespace scalvo
