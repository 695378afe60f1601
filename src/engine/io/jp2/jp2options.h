// The encoder's option string: the record's JPEG 2000 fields in, library parameters out.
#pragma once

#include <openjpeg.h>

#include <string>

namespace scalvo {

class TFileParams;

// "rate=" + J2000_Rate (up to 15 significant digits, no trailing zeros, always a point as
// the decimal separator) + " prg=lrcp" (ioJ2000_Rate) or " prg=rlcp" (ioJ2000_Resolution).
std::string J2000OptionString(const TFileParams& params);

// Sets the rate and progression order of options into parameters (which the caller has
// set to the library's defaults); everything else stays as it is. The rate is the
// fraction of the uncompressed size the code stream may take:
//  - rate >= 1: reversible wavelet, no rate limit (lossless);
//  - 0 < rate < 1: irreversible wavelet at the compression ratio 1 / rate;
//  - rate <= 0 (or not a number): irreversible wavelet at the ratio 1000, the smallest
//    stream the library makes.
// A missing or unknown "prg" keeps the library's order. Returns false when a word of
// options is not understood (parameters keep what was set up to there).
bool ApplyJ2000Options(const std::string& options, opj_cparameters_t& parameters);

}  // namespace scalvo
