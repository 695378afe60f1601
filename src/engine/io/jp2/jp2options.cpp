/*
 * J2000OptionString writes the record's rate and progression as space-separated key=value words,
 * and ApplyJ2000Options reads such words back one at a time into OpenJPEG compression parameters,
 * so a string that J2000OptionString produces always passes ApplyJ2000Options.
 */
#include "engine/io/jp2/jp2options.h"

#include <charconv>
#include <cmath>
#include <sstream>

#include "engine/io/fileparams.h"

namespace scalvo {

namespace {

// The cap on the compression ratio: any rate below 1/1000 is treated as 1/1000.
constexpr float kSmallestStreamRatio = 1000.0f;

// Always one quality layer sized by rate allocation; for example rate 0.1 gives ratio 10, rate
// 0.0005 gives 2000, capped to 1000, and rate 0 gives 1000.
void SetRate(double rate, opj_cparameters_t& parameters) {
  parameters.tcp_numlayers = 1;
  parameters.cp_disto_alloc = 1;
  if (rate >= 1.0) {
    parameters.irreversible = 0;
    parameters.tcp_rates[0] = 0.0f;  // no limit: every bit plane is kept
    return;
  }
  parameters.irreversible = 1;
  parameters.tcp_rates[0] =
      rate > 0.0 ? std::min(kSmallestStreamRatio, float(1.0 / rate)) : kSmallestStreamRatio;
}

}  // namespace

std::string J2000OptionString(const TFileParams& params) {
  char number[32];
  // to_chars never looks at the locale, so the separator stays a point.
  const auto result = std::to_chars(number, number + sizeof number, params.J2000_Rate,
                                    std::chars_format::general, 15);
  // For example J2000_Rate 0.5 with ioJ2000_Rate gives "rate=0.5 prg=lrcp".
  std::string options = "rate=" + std::string(number, result.ptr);
  options += params.J2000_ScalableBy == ioJ2000_Resolution ? " prg=rlcp" : " prg=lrcp";
  return options;
}

bool ApplyJ2000Options(const std::string& options, opj_cparameters_t& parameters) {
  std::istringstream words(options);
  std::string word;
  while (words >> word) {
    const std::size_t equals = word.find('=');
    // The words before this one stay applied.
    if (equals == std::string::npos) return false;
    const std::string key = word.substr(0, equals), value = word.substr(equals + 1);
    if (key == "rate") {
      double rate = 0.0;
      const auto parsed = std::from_chars(value.data(), value.data() + value.size(), rate);
      // The whole value must parse, so "0.5x" is refused; from_chars accepts "nan", which is
      // mapped to 0 (ratio 1000), and "inf", which counts as lossless.
      if (parsed.ec != std::errc() || parsed.ptr != value.data() + value.size()) return false;
      SetRate(std::isnan(rate) ? 0.0 : rate, parameters);
    } else if (key == "prg") {
      if (value == "lrcp")
        parameters.prog_order = OPJ_LRCP;
      else if (value == "rlcp")
        parameters.prog_order = OPJ_RLCP;
      else
        return false;
    } else {
      // Unknown keys are refused rather than skipped.
      return false;
    }
  }
  return true;
}

}  // namespace scalvo
