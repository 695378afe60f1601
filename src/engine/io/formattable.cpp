/*
 * Defines the single table of format rows and derives every lookup from it: by load extension, by
 * type code, by save extension, the folder-search list and the codec of a type. Each derived
 * function scans FormatTable in row order, so the first matching row decides. Codecs can be
 * shadowed at run time: TScopedCodecOverride pushes a codec onto a static list in its constructor
 * and removes it in its destructor. FindCodec checks that list, newest first, before falling back
 * to the table row.
 */
#include "engine/io/formattable.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "engine/io/bmp/bmpcodec.h"
#include "engine/io/gif/gifcodec.h"
#include "engine/io/imageio.h"
#include "engine/io/jp2/jp2codec.h"
#include "engine/io/jpeg/jpegcodec.h"
#include "engine/io/png/pngcodec.h"
#include "engine/io/tiff/tiffcodec.h"

namespace scalvo {

// Built once as a function-local static, so row pointers from the lookups stay valid for the run;
// each Codec.fileType repeats its row's FileType, and FindCodec and the overrides match on that
// field.
const std::vector<TImFileFormatInfo>& FormatTable() {
  // Lookup order: the first row holding an extension wins. The HD Photo row needs a
  // platform imaging component that does not exist here, so it only names a save target.
  // Rows name only the columns they fill; the others keep their defaults.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
  // clang-format off
  static const std::vector<TImFileFormatInfo> table = {
      {.FileType = ioTIFF, .FullName = "TIFF Bitmap", .Extensions = "TIF;TIFF;FAX;G3N;G3F;XIF",
       .SaveExtensions = {".tif", ".tiff", ".fax", ".g3f", ".g3n"}, .ChoiceName = "TIFF",
       .SearchPosition = 3, .SearchExtensions = {".tiff", ".tif"},
       .Codec = {.fileType = ioTIFF, .read = ReadTIFF, .write = WriteTIFF, .readBufferSize = 8192,
                 .loadRemovesAlpha = true}},
      {.FileType = ioGIF, .FullName = "CompuServe Bitmap", .Extensions = "GIF",
       .SaveExtensions = {".gif"}, .ChoiceName = "GIF",
       .Codec = {.fileType = ioGIF, .read = ReadGIF, .write = WriteGIF, .loadRemovesAlpha = true}},
      {.FileType = ioJPEG, .FullName = "JPEG Bitmap", .Extensions = "JPG;JPEG;JPE;JIF",
       .SaveExtensions = {".jpg", ".jpeg", ".jpe", ".jif"}, .ChoiceName = "JPEG",
       .SearchPosition = 1, .SearchExtensions = {".jpg", ".jpeg", ".jpe"},
       .Codec = {.fileType = ioJPEG, .read = ReadJpeg, .write = WriteJpeg,
                 .prepareWrite = PrepareJpegWrite, .loadRemovesAlpha = true,
                 .headerTellsRecord = true}},
      {.FileType = ioPCX, .FullName = "PaintBrush", .Extensions = "PCX", .SaveExtensions = {".pcx"}},
      {.FileType = ioBMP, .FullName = "Windows Bitmap", .Extensions = "BMP;DIB;RLE",
       .SaveExtensions = {".bmp", ".dib", ".rle"}, .ChoiceName = "BMP",
       .SearchPosition = 4, .SearchExtensions = {".bmp"},
       .Codec = {.fileType = ioBMP, .read = ReadBMP, .write = WriteBMP, .loadRemovesAlpha = true}},
      {.FileType = ioBMPRAW, .FullName = "Raw Bitmap"},
      {.FileType = ioICO, .FullName = "Windows Icon", .Extensions = "ICO", .SaveExtensions = {".ico"}},
      {.FileType = ioCUR, .FullName = "Windows Cursor", .Extensions = "CUR"},
      {.FileType = ioPNG, .FullName = "Portable Network Graphics", .Extensions = "PNG",
       .SaveExtensions = {".png"}, .ChoiceName = "PNG",
       .SearchPosition = 2, .SearchExtensions = {".png"},
       .Codec = {.fileType = ioPNG, .read = ReadPNG, .write = WritePNG, .loadRemovesAlpha = true,
                 .headerTellsRecord = true}},
      {.FileType = ioDICOM, .FullName = "DICOM Bitmap", .Extensions = "DCM;DIC;DICOM;V2"},
      {.FileType = ioWMF, .FullName = "Windows Metafile", .Extensions = "WMF"},
      {.FileType = ioEMF, .FullName = "Enhanced Windows Metafile", .Extensions = "EMF"},
      {.FileType = ioTGA, .FullName = "Targa Bitmap", .Extensions = "TGA;TARGA;VDA;ICB;VST;PIX",
       .SaveExtensions = {".tga", ".targa", ".vda", ".icb", ".vst", ".win"}},
      {.FileType = ioPXM, .FullName = "Portable Pixmap, GrayMap, BitMap", .Extensions = "PXM;PPM;PGM;PBM",
       .SaveExtensions = {".pxm", ".pbm", ".pgm", ".ppm"}},
      {.FileType = ioWBMP, .FullName = "Wireless Bitmap", .Extensions = "WBMP", .SaveExtensions = {".wbmp"}},
      {.FileType = ioJP2, .FullName = "JPEG2000", .Extensions = "JP2",
       .SaveExtensions = {".jp2"}, .ChoiceName = "JPEG 2000",
       .Codec = {.fileType = ioJP2, .read = ReadJ2000, .write = WriteJP2,
                 .prepareWrite = PrepareJ2000Write, .loadRemovesAlpha = true}},
      {.FileType = ioJ2K, .FullName = "JPEG2000 Code Stream", .Extensions = "J2K;JPC;J2C",
       .SaveExtensions = {".j2k", ".jpc", ".j2c"},
       .Codec = {.fileType = ioJ2K, .read = ReadJ2000, .write = WriteJ2K,
                 .prepareWrite = PrepareJ2000Write, .loadRemovesAlpha = true}},
      {.FileType = ioPS, .FullName = "PostScript Level 2", .Extensions = "PS;EPS", .SaveExtensions = {".ps", ".eps"}},
      {.FileType = ioPDF, .FullName = "Adobe PDF", .Extensions = "PDF", .SaveExtensions = {".pdf"}},
      {.FileType = ioDCX, .FullName = "Multipage PCX", .Extensions = "DCX", .SaveExtensions = {".dcx"}},
      {.FileType = ioRAW, .FullName = "Camera RAW",
       .Extensions = "CRW;CR2;NEF;RAW;PEF;RAF;X3F;BAY;ORF;SRF;MRW;DCR;SR2"},
      {.FileType = ioPSD, .FullName = "Photoshop PSD", .Extensions = "PSD", .SaveExtensions = {".psd"}},
      {.FileType = ioIEV, .FullName = "Vectorial objects", .Extensions = "IEV"},
      {.FileType = ioLYR, .FullName = "Layers", .Extensions = "LYR"},
      {.FileType = ioALL, .FullName = "Layers and objects", .Extensions = "ALL"},
      {.FileType = ioHDP, .FullName = "HD Photo", .SaveExtensions = {".hdp", ".wdp"}},
  };
  // clang-format on
#pragma GCC diagnostic pop
  return table;
}

namespace {
bool EqualNoCase(std::string_view a, std::string_view b) {
  // Characters pass through unsigned char because std::tolower needs a value representable as
  // unsigned char.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}
}  // namespace

const TImFileFormatInfo* FindFormatByExtension(const std::string& extension) {
  std::string_view ext = extension;
  // ".TIF" becomes "TIF" and, ignoring case, matches the TIFF row; an empty string or a lone dot
  // gives null.
  if (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
  if (ext.empty()) return nullptr;
  for (const TImFileFormatInfo& info : FormatTable()) {
    std::string_view list = info.Extensions;
    // Rows with empty Extensions, such as the raw bitmap and HD Photo rows, are skipped, so HD
    // Photo is found only by type or by save extension.
    while (!list.empty()) {
      const std::size_t semi = list.find(';');
      if (EqualNoCase(list.substr(0, semi), ext)) return &info;
      if (semi == std::string_view::npos) break;
      list.remove_prefix(semi + 1);
    }
  }
  return nullptr;
}

const TImFileFormatInfo* FindFormatByType(int fileType) {
  // Every row here has a distinct type, so the first match is the only one.
  for (const TImFileFormatInfo& info : FormatTable())
    if (info.FileType == fileType) return &info;
  return nullptr;
}

int SaveFileTypeFor(const std::string& fileName) {
  const std::string ext = FileExtension(fileName);
  // Unlike the load lookup, this compares the SaveExtensions entries exactly against what
  // FileExtension returns, in row order; ".hdp" gives ioHDP even though that row has no codec.
  if (ext.empty()) return ioUnknown;
  for (const TImFileFormatInfo& info : FormatTable())
    for (const std::string& e : info.SaveExtensions)
      if (e == ext) return info.FileType;
  return ioUnknown;
}

std::vector<const TImFileFormatInfo*> FolderSearchFormats() {
  std::vector<const TImFileFormatInfo*> rows;
  for (const TImFileFormatInfo& info : FormatTable())
    if (info.SearchPosition > 0) rows.push_back(&info);
  // stable_sort keeps table order among equal positions; with the positions set above, the order
  // is JPEG, PNG, TIFF, BMP.
  std::stable_sort(rows.begin(), rows.end(),
                   [](auto* a, auto* b) { return a->SearchPosition < b->SearchPosition; });
  return rows;
}

std::vector<std::string> FolderSearchExtensions() {
  std::vector<std::string> extensions;
  // Concatenates each row's SearchExtensions, giving ".jpg", ".jpeg", ".jpe", ".png", ".tiff",
  // ".tif", ".bmp" with the current table.
  for (const TImFileFormatInfo* row : FolderSearchFormats())
    extensions.insert(extensions.end(), row->SearchExtensions.begin(), row->SearchExtensions.end());
  return extensions;
}

namespace {
// Shared by every override and by FindCodec, with the newest override last; a pointer FindCodec
// returns into it can be invalidated by a later push_back or erase.
std::vector<TCodec>& Overrides() {
  static std::vector<TCodec> overrides;
  return overrides;
}
}  // namespace

const TCodec* FindCodec(int fileType) {
  // The newest override for the type wins, so nested overrides of one type shadow each other in
  // stack order.
  for (auto it = Overrides().rbegin(); it != Overrides().rend(); ++it)
    if (it->fileType == fileType) return &*it;
  const TImFileFormatInfo* row = FindFormatByType(fileType);
  // A row with neither reader nor writer, such as PCX, counts as having no codec; a row with only
  // one of them is still returned, so callers check the function they need.
  if (!row || (!row->Codec.read && !row->Codec.write)) return nullptr;
  return &row->Codec;
}

TScopedCodecOverride::TScopedCodecOverride(const TCodec& codec) : codec_(codec) {
  // Keeps its own copy so the destructor knows which type to remove.
  Overrides().push_back(codec);
}

TScopedCodecOverride::~TScopedCodecOverride() {
  auto& overrides = Overrides();
  // Removes the newest override of this type, which is this object's entry when overrides are
  // destroyed in reverse order of creation.
  for (auto it = overrides.rbegin(); it != overrides.rend(); ++it)
    if (it->fileType == codec_.fileType) {
      // std::next(it).base() is the forward iterator to the element it points at, the form erase
      // accepts.
      overrides.erase(std::next(it).base());
      break;
    }
}

}  // namespace scalvo
