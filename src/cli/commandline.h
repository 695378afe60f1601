// Parsing the arguments of scalvo-batch.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cli/shard.h"
#include "job/jobsettings.h"

namespace scalvo {

struct CommandLine {
  bool help = false;
  bool version = false;
  bool recursive = false;
  bool dryRun = false;
  bool quiet = false;
  bool nulSeparated = false;  // -0: the --files-from list is NUL-separated
  bool printMan = false;
  bool printBashCompletion = false;
  std::vector<std::pair<std::string, std::string>> settings;  // --set NAME=VALUE, in order
  std::vector<std::string> profiles;                          // --profile, in order
  std::string writeProfile;                                   // --write-profile, empty for none
  std::vector<std::string> inputs;                            // files and folders, in order
  std::vector<std::string> filesFrom;                         // --files-from, in order
  std::string logFile;                                        // --log, empty for none
  Shard shard;
};

// One command-line option; the parser, --help, the man page and the completion script
// all read this table.
struct CommandFlag {
  std::string name;       // "--dry-run"
  std::string shortName;  // "-n", or empty
  std::string argument;   // "FILE" for an option that takes one, or empty
  std::string help;       // one sentence
  bool hidden = false;    // build-time options left out of --help and the man page
};
const std::vector<CommandFlag>& CommandFlags();

// The exit statuses of scalvo-batch and what each means.
const std::vector<std::pair<int, std::string>>& ExitStatuses();

// What an option of the given kind takes, as --help and the man page say it.
const char* KindText(TOptionKind kind);

// Parses argv (without the program name). Returns false with a one-line message on a
// malformed argument; option names and values are checked later against the settings.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& result,
                      std::string& error);

// The paragraphs on how inputs are listed and how a run reports, for --help and the man
// page; paragraphs are separated by an empty line.
std::string UsageNotes();

// The text of --help, with every option the settings know.
std::string HelpText();

}  // namespace scalvo
