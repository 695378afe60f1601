// The registry of file formats: type codes, names and extensions, in lookup order.
#pragma once

#include <string>
#include <vector>

namespace scalvo {

// File type codes.
enum : int {
  ioUnknown = 0,
  ioTIFF = 1,
  ioGIF = 2,
  ioJPEG = 3,
  ioPCX = 4,
  ioBMP = 5,
  ioICO = 6,
  ioCUR = 7,
  ioPNG = 8,
  ioWMF = 9,
  ioEMF = 10,
  ioTGA = 11,
  ioPXM = 12,
  ioJP2 = 13,
  ioJ2K = 14,
  ioAVI = 15,
  ioWBMP = 16,
  ioPS = 17,
  ioPDF = 18,
  ioDCX = 19,
  ioRAW = 20,
  ioBMPRAW = 21,
  ioPSD = 24,
  ioIEV = 25,
  ioLYR = 26,
  ioALL = 27,
  ioDICOM = 28,
  ioHDP = 29,
};

struct TImFileFormatInfo {
  int FileType = 0;
  std::string FullName;
  std::string Extensions;  // without dots, separated by ";"
  bool InternalFormat = true;
  int DialogPage = 0;
};

// The registry, built once, in lookup order.
const std::vector<TImFileFormatInfo>& FileFormatRegistry();
// First row holding the extension (a leading dot is dropped, case is ignored), or null.
const TImFileFormatInfo* FindFormatByExtension(const std::string& extension);
const TImFileFormatInfo* FindFormatByType(int fileType);

}  // namespace scalvo
