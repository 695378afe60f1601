// Parsing the arguments of scalvo-batch.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace scalvo {

struct CommandLine {
  bool help = false;
  bool recursive = false;
  std::vector<std::pair<std::string, std::string>> settings;  // --set NAME=VALUE, in order
  std::vector<std::string> inputs;                            // files and folders, in order
};

// Parses argv (without the program name). Returns false with a one-line message on a
// malformed argument; option names and values are checked later against the settings.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& result,
                      std::string& error);

// The text of --help, with every option the settings know.
std::string HelpText();

}  // namespace scalvo
