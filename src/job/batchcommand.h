// The scalvo-batch command line that repeats a job: its settings and its list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace scalvo {

class FileList;
class JobSettings;

// text between single quotes, each quote written as '\'' so that a shell takes every
// byte (spaces, newlines, $, `, quotes) literally.
std::string ShellQuoted(std::string_view text);

struct BatchCommand {
  std::string text;  // one shell command line, every argument but the program name quoted
  // Rows the command cannot repeat as they stand: an orientation set by hand, or a file
  // found below a searched folder whose search no longer finds the same rows while the
  // output folder depends on where it was found.
  std::vector<int> inexactRows;
};

// The command that runs the list with the settings as scalvo-batch: every option that
// differs from its default as --set, then the rows' files in list order (a searched
// folder in place of its rows where the output folder needs the search's root).
BatchCommand BuildBatchCommand(const JobSettings& settings, const FileList& files);

}  // namespace scalvo
