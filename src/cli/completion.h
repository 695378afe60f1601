// The bash completion script of scalvo-batch, made from the option tables.
#pragma once

#include <string>

namespace scalvo {

// A script for bash's programmable completion: command-line options, the control names
// after --set (any letter case) and their listed values, file names everywhere else.
std::string BashCompletion();

}  // namespace scalvo
