/*
 * Compares two picture files by running an inline Pillow and NumPy script through python3, passing
 * the paths and the orientation flag as arguments. The script prints -1 itself when the array
 * shapes differ. Empty output, for example from a missing interpreter or module with error output
 * discarded, becomes -2.
 */
#include "support/pillow.h"

#include "support/testsupport.h"

namespace scalvo::test {

double PillowMeanDifference(const std::string& picture, const std::string& reference,
                            bool uprightReference) {
  static const char* const kScript =
      "import sys\n"
      "from PIL import Image, ImageOps\n"
      "import numpy as np\n"
      "a = Image.open(sys.argv[1]).convert('RGB')\n"
      "b = Image.open(sys.argv[2])\n"
      "b = (ImageOps.exif_transpose(b) if sys.argv[3] == '1' else b).convert('RGB')\n"
      "x, y = np.asarray(a).astype(int), np.asarray(b).astype(int)\n"
      "print(abs(x - y).mean() if x.shape == y.shape else -1)\n";
  std::string output;
  RunCommand("/usr/bin/python3 -c " + ShellQuote(kScript) + " " + ShellQuote(picture) + " " +
                 ShellQuote(reference) + (uprightReference ? " 1" : " 0") + " 2>/dev/null",
             &output);
  return output.empty() ? -2 : std::stod(output);
}

}  // namespace scalvo::test
