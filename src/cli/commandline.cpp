#include "cli/commandline.h"

#include <string>
#include <vector>

#include "engine/io/formattable.h"
#include "job/jobsettings.h"

namespace scalvo {

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& result,
                      std::string& error) {
  bool onlyInputs = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (onlyInputs || arg.empty() || arg[0] != '-' || arg == "-") {
      result.inputs.push_back(arg);
    } else if (arg == "--") {
      onlyInputs = true;
    } else if (arg == "--help" || arg == "-h") {
      result.help = true;
    } else if (arg == "--recursive" || arg == "-r") {
      result.recursive = true;
    } else if (arg == "--set" || arg.starts_with("--set=")) {
      std::string assignment;
      if (arg == "--set") {
        if (i + 1 >= args.size()) {
          error = "--set needs NAME=VALUE";
          return false;
        }
        assignment = args[++i];
      } else {
        assignment = arg.substr(6);
      }
      const std::size_t eq = assignment.find('=');
      if (eq == std::string::npos || eq == 0) {
        error = "--set needs NAME=VALUE, got \"" + assignment + "\"";
        return false;
      }
      result.settings.emplace_back(assignment.substr(0, eq), assignment.substr(eq + 1));
    } else {
      error = "unknown argument \"" + arg + "\" (see --help)";
      return false;
    }
  }
  return true;
}

namespace {
const char* KindText(TOptionKind kind) {
  switch (kind) {
    case TOptionKind::Choice:
      return "choice";
    case TOptionKind::WholeNumber:
      return "whole number";
    case TOptionKind::Spin:
      return "number";
    case TOptionKind::TrackBar:
      return "number";
    case TOptionKind::Check:
      return "true|false";
    case TOptionKind::Colour:
      return "#RRGGBB";
    case TOptionKind::FontName:
      return "font name";
    case TOptionKind::FreeText:
      return "text";
    case TOptionKind::FolderBox:
      return "folder";
  }
  return "";
}

// The folder search masks as a sentence lists them: "*.jpg, *.png and *.bmp".
std::string SearchMasks() {
  const std::vector<std::string> extensions = FolderSearchExtensions();
  std::string text;
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    if (i > 0) text += i + 1 == extensions.size() ? " and " : ", ";
    text += "*" + extensions[i];
  }
  return text;
}

// Breaks the text into lines of at most `width` characters at blanks, each ending in a
// newline.
std::string Wrapped(const std::string& text, std::size_t width) {
  std::string result, line;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      result += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  return line.empty() ? result : result + line + "\n";
}

}  // namespace

std::string HelpText() {
  std::string text =
      "Usage: scalvo-batch [--set NAME=VALUE]... [--recursive] FILE_OR_FOLDER...\n"
      "\n"
      "Resizes, converts and renames pictures in a batch, exactly as the window's Start\n"
      "button does with the same settings.\n"
      "\n"
      "  --set NAME=VALUE  set an option by its control name to a value text as the window\n"
      "                    holds it (checks take true or false, colours #RRGGBB)\n"
      "  --recursive, -r   search folders with all their subfolders (default: the folder only)\n"
      "  --help, -h        show this text\n"
      "\n" +
      Wrapped("Files are listed as \"Load Files\" lists them; folders are searched for " +
                  SearchMasks() +
                  " (any letter case; hidden files skipped) as \"Load Folders\" does, so "
                  "orientation detection and numbering behave as in the window.",
              84) +
      "The output folder must be set: --set savefolder=DIR (\"[Source Folder]/\" writes next\n"
      "to each source). A save replaces an existing file only when it succeeded.\n"
      "\n"
      "Each log line is printed as it happens; a progress bar goes to standard error when it\n"
      "is a terminal. Ctrl-C stops after the current file.\n"
      "\n"
      "Exit status: 0 when every listed file was saved, 1 when any failed or was skipped,\n"
      "2 on bad usage.\n"
      "\n"
      "Options (NAME  kind  [default]  values):\n";
  TOptionGroup group{};
  bool first = true;
  for (const TOptionInfo& o : JobSettings::Options()) {
    if (first || o.Group != group) {
      text += std::string("\n ") + GroupCaption(o.Group) + "\n";
      group = o.Group;
      first = false;
    }
    text += "  " + std::string(o.Parent.empty() ? "" : "  ") + o.Name + "  " + KindText(o.Kind);
    if (o.Kind == TOptionKind::Spin || o.Kind == TOptionKind::TrackBar)
      text += " " + std::to_string(o.Minimum) + ".." + std::to_string(o.Maximum);
    text += "  [" + o.Default + "]  \"" + o.Caption + "\"\n";
    if (!o.Values.empty()) {
      std::string values;
      for (const std::string& v : o.Values) values += (values.empty() ? "\"" : ", \"") + v + "\"";
      text += "      " + values + "\n";
    }
  }
  return text;
}

}  // namespace scalvo
