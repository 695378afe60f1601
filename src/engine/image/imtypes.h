// Basic types shared by every part of the imaging engine.
#pragma once

#include <cstdint>

namespace scalvo {

// Pixel formats, stored in one byte. The values are part of saved state.
enum TImPixelFormat : std::uint8_t {
  imnull = 0,    // no image
  im1g = 1,      // 1 bit, 1 = white, leftmost pixel in the most significant bit
  im8p = 2,      // 8-bit palette index
  im8g = 3,      // 8-bit grey
  im16g = 4,     // 16-bit little-endian grey
  im24RGB = 5,   // blue, green, red bytes (TRGB)
  im32f = 6,     // 32-bit float grey 0.0 .. 1.0
  imCMYK = 7,    // C, M, Y, K bytes, each inverted (255 = no ink)
  im48RGB = 8,   // red, green, blue 16-bit words (TRGB48)
  imCIELab = 9,  // L unsigned, a and b signed bytes
  im32RGB = 10,  // blue, green, red, alpha bytes (TRGBA)
};

// Where the rows of an image live.
enum TImLocation : std::uint8_t { imMemory = 0, imFile = 1, imTBitmap = 2 };

enum TImDitherMethod : std::uint8_t { imOrdered = 0, imThreshold = 1 };

enum TImBitmapOrigin : std::uint8_t { imboBOTTOMLEFT = 0, imboTOPLEFT = 1 };

enum TImMemoryAllocator : std::uint8_t { immaAuto = 0, immaHeap = 1, immaSystem = 2 };

// Access modes of rows held in a temporary file (a set of flags).
enum TImDataAccess : std::uint8_t { imdRead = 1, imdWrite = 2, imdReadWrite = 3 };

#pragma pack(push, 1)
struct TRGB {
  std::uint8_t b, g, r;
  friend bool operator==(const TRGB&, const TRGB&) = default;
};
struct TRGBA {
  std::uint8_t b, g, r, a;
  friend bool operator==(const TRGBA&, const TRGBA&) = default;
};
struct TCMYK {
  std::uint8_t c, m, y, k;
  friend bool operator==(const TCMYK&, const TCMYK&) = default;
};
struct TRGB48 {
  std::uint16_t r, g, b;
  friend bool operator==(const TRGB48&, const TRGB48&) = default;
};
struct TCIELab {
  std::uint8_t l;
  std::int8_t a, b;
  friend bool operator==(const TCIELab&, const TCIELab&) = default;
};
#pragma pack(pop)
static_assert(sizeof(TRGB) == 3 && sizeof(TRGBA) == 4 && sizeof(TRGB48) == 6);

// A colour value 00BBGGRR: red in the lowest byte.
using TColor = std::uint32_t;

constexpr TColor MakeColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}
constexpr std::uint8_t ColorRed(TColor c) {
  return c & 0xFF;
}
constexpr std::uint8_t ColorGreen(TColor c) {
  return (c >> 8) & 0xFF;
}
constexpr std::uint8_t ColorBlue(TColor c) {
  return (c >> 16) & 0xFF;
}
constexpr TRGB ColorToRGB(TColor c) {
  return {ColorBlue(c), ColorGreen(c), ColorRed(c)};
}
constexpr TColor RGBToColor(TRGB c) {
  return MakeColor(c.r, c.g, c.b);
}

// Grey level with the weights used throughout the system (red 21, green 71, blue 8).
constexpr int GreyLevel(int r, int g, int b) {
  return (r * 21 + g * 71 + b * 8) / 100;
}

}  // namespace scalvo
