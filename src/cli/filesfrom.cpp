/*
 * Reads input names from a stream, a file or standard input, splitting them at newlines or NUL
 * bytes and dropping empty names. Because the file is opened in binary mode, a trailing carriage
 * return stays part of a name.
 */
#include "cli/filesfrom.h"

#include <fstream>
#include <iostream>

namespace scalvo {

void ReadFileNames(std::istream& in, bool nulSeparated, std::vector<std::string>& names) {
  const char separator = nulSeparated ? '\0' : '\n';
  for (std::string name; std::getline(in, name, separator);)
    if (!name.empty()) names.push_back(name);
}

bool ReadFileNamesFrom(const std::string& path, bool nulSeparated, std::vector<std::string>& names,
                       std::string& error) {
  if (path == "-") {
    ReadFileNames(std::cin, nulSeparated, names);
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the list of files " + path;
    return false;
  }
  ReadFileNames(in, nulSeparated, names);
  // Only bad() counts as a failure. After the last name getline sets eof and fail, which is the
  // normal end of the list.
  if (in.bad()) {
    error = "cannot read the list of files " + path;
    return false;
  }
  return true;
}

}  // namespace scalvo
