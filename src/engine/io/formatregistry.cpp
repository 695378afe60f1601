/*
 * Holds a fixed list of format rows and answers lookups by extension or by type code, both
 * scanning the rows in order so the first match wins.
 */
#include "engine/io/formatregistry.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace scalvo {

// Built on first call as a function-local static and returned by reference, so row pointers handed
// out by the lookups stay valid for the rest of the run.
const std::vector<TImFileFormatInfo>& FileFormatRegistry() {
  // The HD Photo row needs a platform imaging component that does not exist here, so it
  // is not registered.
  static const std::vector<TImFileFormatInfo> registry = {
      {ioTIFF, "TIFF Bitmap", "TIF;TIFF;FAX;G3N;G3F;XIF"},
      {ioGIF, "CompuServe Bitmap", "GIF"},
      {ioJPEG, "JPEG Bitmap", "JPG;JPEG;JPE;JIF"},
      {ioPCX, "PaintBrush", "PCX"},
      {ioBMP, "Windows Bitmap", "BMP;DIB;RLE"},
      {ioBMPRAW, "Raw Bitmap", ""},
      {ioICO, "Windows Icon", "ICO"},
      {ioCUR, "Windows Cursor", "CUR"},
      {ioPNG, "Portable Network Graphics", "PNG"},
      {ioDICOM, "DICOM Bitmap", "DCM;DIC;DICOM;V2"},
      {ioWMF, "Windows Metafile", "WMF"},
      {ioEMF, "Enhanced Windows Metafile", "EMF"},
      {ioTGA, "Targa Bitmap", "TGA;TARGA;VDA;ICB;VST;PIX"},
      {ioPXM, "Portable Pixmap, GrayMap, BitMap", "PXM;PPM;PGM;PBM"},
      {ioWBMP, "Wireless Bitmap", "WBMP"},
      {ioJP2, "JPEG2000", "JP2"},
      {ioJ2K, "JPEG2000 Code Stream", "J2K;JPC;J2C"},
      {ioPS, "PostScript Level 2", "PS;EPS"},
      {ioPDF, "Adobe PDF", "PDF"},
      {ioDCX, "Multipage PCX", "DCX"},
      {ioRAW, "Camera RAW", "CRW;CR2;NEF;RAW;PEF;RAF;X3F;BAY;ORF;SRF;MRW;DCR;SR2"},
      {ioPSD, "Photoshop PSD", "PSD"},
      {ioIEV, "Vectorial objects", "IEV"},
      {ioLYR, "Layers", "LYR"},
      {ioALL, "Layers and objects", "ALL"},
  };
  return registry;
}

namespace {
bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // Characters pass through unsigned char because std::tolower needs a value
           // representable as unsigned char.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}
}  // namespace

const TImFileFormatInfo* FindFormatByExtension(const std::string& extension) {
  std::string_view ext = extension;
  // ".jpg" and "JPG" both look up "JPG"; an empty string or a lone dot gives null.
  if (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
  if (ext.empty()) return nullptr;
  for (const TImFileFormatInfo& info : FileFormatRegistry()) {
    std::string_view list = info.Extensions;
    // Walks the ';'-separated list piece by piece; a row with an empty list, such as the raw
    // bitmap row, never matches.
    while (!list.empty()) {
      const std::size_t semi = list.find(';');
      // substr with npos takes the rest of the list, so the last piece is compared before the loop
      // breaks.
      if (EqualNoCase(list.substr(0, semi), ext)) return &info;
      if (semi == std::string_view::npos) break;
      list.remove_prefix(semi + 1);
    }
  }
  return nullptr;
}

const TImFileFormatInfo* FindFormatByType(int fileType) {
  // First row with the code; null for codes that have no row, such as ioAVI or ioHDP.
  for (const TImFileFormatInfo& info : FileFormatRegistry())
    if (info.FileType == fileType) return &info;
  return nullptr;
}

}  // namespace scalvo
