// Recognising a picture format by its content.
#pragma once

#include <string>

namespace scalvo {

class TImStream;

// The file type whose signature the stream holds at its current position, or 0. The
// position is restored; nothing throws.
int DetectStreamFormat(TImStream& stream);

// The file type of a file by content, reconciled with its extension. With verify, a
// content type that disagrees with the extension's format gives 0. Missing files give 0.
int DetectFileFormat(const std::string& fileName, bool verify);

}  // namespace scalvo
