/*
 * Helpers for checking EXIF metadata from outside the project. ExiftoolTags runs the exiftool
 * command and parses its grouped, unformatted listing into a map. SameExifValue compares two such
 * values as text or as lists of numbers within a tolerance, using the local Numbers parser. A walk
 * over JPEG markers, shared by ExifPayload and ReplaceExifPayload, locates the EXIF APP1 segment
 * so tests can read or swap its payload without the project's JPEG codec.
 */
#include "support/exiftool.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "support/testsupport.h"

namespace scalvo::test {

std::map<std::string, std::string> ExiftoolTags(const std::string& file,
                                                const std::string& arguments) {
  std::string output;
  // -G1 adds the group in brackets and -s prints short tag names. Error output is discarded and
  // the exit status ignored, so an unreadable file or a missing tool yields an empty map.
  RunCommand("exiftool -a -s -G1 -n " + arguments + " " + ShellQuote(file) + " 2>/dev/null",
             &output);
  std::map<std::string, std::string> tags;
  std::istringstream lines(output);
  std::string line;
  // Lines look like "[ExifIFD]       ExposureTime                    : 0.00625".
  while (std::getline(lines, line)) {
    const std::size_t close = line.find(']');
    const std::size_t colon = line.find(" : ");
    // Lines without a bracketed group or a " : " separator, such as warnings, are skipped.
    if (line.empty() || line[0] != '[' || close == std::string::npos || colon == std::string::npos)
      continue;
    std::string name = line.substr(close + 1, colon - close - 1);
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    // The key becomes, for example, "ExifIFD:ExposureTime". emplace leaves an existing key alone,
    // so the first of the duplicate tags printed under -a wins.
    tags.emplace(line.substr(1, close - 1) + ":" + name, line.substr(colon + 3));
  }
  return tags;
}

namespace {
// Splits on whitespace and parses each word with strtod. all turns false when any word is not
// wholly a number, though that word's partial value is still pushed.
std::vector<double> Numbers(const std::string& text, bool& all) {
  std::vector<double> numbers;
  std::istringstream in(text);
  std::string word;
  all = true;
  while (in >> word) {
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    if (end == word.c_str() || *end != 0) all = false;
    numbers.push_back(v);
  }
  return numbers;
}
}  // namespace

bool SameExifValue(const std::string& a, const std::string& b) {
  if (a == b) return true;
  bool allA, allB;
  const std::vector<double> x = Numbers(a, allA), y = Numbers(b, allB);
  // Texts that differ but hold no words at all, such as "" and "  ", are not treated as equal.
  if (!allA || !allB || x.size() != y.size() || x.empty()) return false;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (std::fabs(x[i] - y[i]) > 1e-6 * std::max(std::fabs(x[i]), 1e-3)) return false;
  return true;
}

namespace {
// Offset of the first EXIF APP1 marker, or npos.
std::size_t FindExifSegment(const std::string& jpeg) {
  // Offset 2 skips the start-of-image marker. Each segment is 0xFF, a marker byte, and a
  // big-endian length that counts its own two bytes.
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && std::uint8_t(jpeg[at]) == 0xFF) {
    const std::uint8_t marker = std::uint8_t(jpeg[at + 1]);
    const std::size_t length =
        std::size_t(std::uint8_t(jpeg[at + 2])) << 8 | std::uint8_t(jpeg[at + 3]);
    // After the start-of-scan marker, compressed data follows instead of segments, so the search
    // stops there.
    if (marker == 0xDA) break;
    if (marker == 0xE1 && jpeg.compare(at + 4, 5, std::string("Exif\0", 5)) == 0) return at;
    // The next marker begins after the two marker bytes and length bytes.
    at += 2 + length;
  }
  return std::string::npos;
}
}  // namespace

std::string ExifPayload(const std::string& jpeg) {
  const std::size_t at = FindExifSegment(jpeg);
  if (at == std::string::npos) return {};
  const std::size_t length =
      std::size_t(std::uint8_t(jpeg[at + 2])) << 8 | std::uint8_t(jpeg[at + 3]);
  // The length includes its own two bytes, so a length of 16 leaves 14 payload bytes after them.
  return jpeg.substr(at + 4, length - 2);
}

std::string ReplaceExifPayload(const std::string& jpeg, const std::string& payload) {
  const std::size_t newLength = payload.size() + 2;
  // The new APP1 header carries the payload size plus the two length bytes, high byte first.
  const std::string header = {char(0xFF), char(0xE1), char(newLength >> 8), char(newLength & 0xFF)};
  const std::size_t at = FindExifSegment(jpeg);
  // Without an EXIF segment, the new one is inserted straight after the two start-of-image bytes.
  if (at == std::string::npos) return jpeg.substr(0, 2) + header + payload + jpeg.substr(2);
  const std::size_t oldLength =
      std::size_t(std::uint8_t(jpeg[at + 2])) << 8 | std::uint8_t(jpeg[at + 3]);
  // The old segment spans 2 + oldLength bytes from its marker, and everything after it is kept.
  return jpeg.substr(0, at) + header + payload + jpeg.substr(at + 2 + oldLength);
}

}  // namespace scalvo::test
