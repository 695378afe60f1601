/*
 * Runs the library's command-line decoder on a file, writing a temporary PNG, and reads that PNG
 * back through Pillow as the reference picture.
 */
#include "jp2testhelpers.h"

#include "support/testsupport.h"

namespace scalvo::test {

RgbaPicture DecodeWithOpj(const std::string& path) {
  TempDir dir;
  const std::string png = dir.File("decoded.png");
  if (RunCommand("opj_decompress -upsample -i " + ShellQuote(path) + " -o " + ShellQuote(png) +
                 " >/dev/null 2>&1") != 0)
    return {};
  return ReadWithTool("pillow", png);
}

}  // namespace scalvo::test
