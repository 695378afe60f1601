// --files-from FILE: the list of inputs read from a file or a pipe.
#pragma once

#include <istream>
#include <string>
#include <vector>

namespace scalvo {

// Reads one name per line, or names ended by NUL bytes when nulSeparated (as find -print0
// writes them, so a name may hold a newline). Names are taken byte for byte; empty ones
// are skipped. Appends them to names in order.
void ReadFileNames(std::istream& in, bool nulSeparated, std::vector<std::string>& names);

// The same from a file, or from standard input when path is "-". Returns false with a
// one-line message when the file cannot be read.
bool ReadFileNamesFrom(const std::string& path, bool nulSeparated, std::vector<std::string>& names,
                       std::string& error);

}  // namespace scalvo
