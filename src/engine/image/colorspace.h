// Single-colour conversions between 24-bit RGB and the CMYK and CIELab pixel layouts.
#pragma once

#include "engine/image/imtypes.h"

namespace scalvo {

// CMYK bytes hold inverted inks (255 = no ink): K = max(R, G, B), C = R * 255 / K and so
// on; black is C = M = Y = 255, K = 0. Back: R = C * K / 255 and so on.
TCMYK RGBToCMYK(TRGB color);
TRGB CMYKToRGB(TCMYK color);

// sRGB (D65) to CIELab: L scaled to 0..255 for 0..100, a and b as signed bytes.
TCIELab RGBToCIELab(TRGB color);
TRGB CIELabToRGB(TCIELab color);

}  // namespace scalvo
