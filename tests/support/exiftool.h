// Reading what the independent exiftool finds in a file, and cutting EXIF segments out of
// JPEG bytes without this project's JPEG codec.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace scalvo::test {

// "Group:Tag" -> value as exiftool prints it with -n (numbers unformatted), for the
// tags its arguments select (for example "-EXIF:all"). Duplicate tags keep the first.
std::map<std::string, std::string> ExiftoolTags(const std::string& file,
                                                const std::string& arguments);

// True when two exiftool values agree: equal text, or the same count of numbers each
// within a relative 1e-6.
bool SameExifValue(const std::string& a, const std::string& b);

// The payload of the first APP1 segment of JPEG bytes that starts with "Exif" and a NUL;
// empty when there is none.
std::string ExifPayload(const std::string& jpeg);
// The JPEG bytes with that segment's payload replaced, or with a new segment after the
// start of image when there is none.
std::string ReplaceExifPayload(const std::string& jpeg, const std::string& payload);

}  // namespace scalvo::test
