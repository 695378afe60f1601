// The manual page of scalvo-batch, made from the same tables as --help.
#pragma once

#include <string>

namespace scalvo {

// The page in roff (man macros), section 1; version goes into its footer.
std::string ManPage(const std::string& version);

}  // namespace scalvo
