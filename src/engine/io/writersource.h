// How the palette writers (PNG, BMP, GIF) bring a picture to a layout they can store.
#pragma once

#include "engine/image/imbitmap.h"

namespace scalvo {

// source itself when it already has the format, otherwise a converted copy held in temp.
// The result is empty (or of another format) when the conversion is not available.
const TImBitmap& InFormat(const TImBitmap& source, TImPixelFormat format, TImBitmap& temp);

// A 1-bit picture of source in temp. A picture of exactly two distinct colours keeps its
// two colours apart: the darker one (lower grey level; the first met on a tie) gives clear
// bits, the other set bits, and both are returned in colors (darker first) with true.
// Any other picture is converted by the buffer's own conversion (its dither method), and
// the result is false. An im1g source is copied as it is (false).
bool MakeBilevel(const TImBitmap& source, TImBitmap& temp, TRGB colors[2]);

// True when the picture holds only greys, so a writer can store grey levels rather than a
// palette: every pixel of an im24RGB picture, every palette slot of an im8p one, always
// for the other formats (the grey ones, as the writers call it).
bool IsGreyPicture(const TImBitmap& picture);

// Index of the palette entry nearest to color (sum of absolute differences; the first on
// ties), or 0 for an empty palette.
int NearestPaletteIndex(const TRGB* palette, int count, TRGB color);

}  // namespace scalvo
