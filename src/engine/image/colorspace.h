// Colour of one pixel in the ink and perceptual layouts of the buffer.
#pragma once

#include "engine/image/imtypes.h"

namespace scalvo {

// Inverted inks (255 = no ink): K = max(R, G, B), C = R * 255 / K, M = G * 255 / K,
// Y = B * 255 / K; black is C = M = Y = 255, K = 0.
TCMYK RGBToCMYK(TRGB color);
// Back: R = C * K / 255, G = M * K / 255, B = Y * K / 255.
TRGB CMYKToRGB(TCMYK color);

// sRGB to CIE L*a*b* under the D65 white: L scaled from 0..100 to 0..255, a and b rounded
// and clamped to -128..127. White gives 255, 0, 0.
TCIELab RGBToCIELab(TRGB color);
// Back to sRGB, components rounded and clamped to 0..255.
TRGB CIELabToRGB(TCIELab color);

}  // namespace scalvo
