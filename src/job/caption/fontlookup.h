// Installed fonts through fontconfig: the file behind a family name, and the families
// the window offers.
#pragma once

#include <string>
#include <vector>

namespace scalvo {

// A font file chosen for a family and style.
struct TFontFile {
  std::string Path;
  int Index = 0;        // face index inside the file (collections hold several)
  bool Bold = false;    // the face found is bold by its weight
  bool Italic = false;  // the face found is italic or oblique
};

// The installed font that best matches family with the style asked for, by fontconfig's
// rules: aliases map common names to their metric-compatible stand-ins ("Arial" to
// Liberation Sans), and an unknown family falls back to the default sans-serif font.
// Bold and Italic of the result tell whether the face really has that style, so that the
// caller can synthesise what is missing. Throws std::runtime_error when no font at all
// can be found.
TFontFile FindFontFile(const std::string& family, bool bold, bool italic);

// The family names of every installed font, sorted and without duplicates (the first
// name a font gives for its family). Empty when fontconfig knows no fonts.
std::vector<std::string> InstalledFontFamilies();

}  // namespace scalvo
