/*
 * Parses the arguments of scalvo-batch and builds its help text, both from one flag table.
 * ParseCommandLine walks the arguments once. Plain words go to the inputs. Each option is matched
 * against CommandFlags by long or short name, takes its value after "=" or from the next argument,
 * and is recorded in the CommandLine. The NAME=VALUE of --set is only split here, not checked.
 * HelpText lays out the usage line, then each visible flag with its help wrapped to 88 columns,
 * then the UsageNotes paragraphs, the ExitStatuses, and every settings option in the order
 * JobSettings::Options gives them.
 */
#include "cli/commandline.h"

#include <string>
#include <vector>

#include "cli/suggest.h"
#include "engine/io/formattable.h"
#include "job/jobsettings.h"

namespace scalvo {

const std::vector<CommandFlag>& CommandFlags() {
  // The function-local static is built on the first call and shared by every caller after it. This
  // order is the order in which --help lists the flags and in which the names offered for an
  // unknown argument are collected. The trailing true hides the two print options.
  static const std::vector<CommandFlag> flags = {
      {"--profile", "", "FILE",
       "load the settings of a profile saved by the window's \"Save Settings Profile\" "
       "(*.diz) before any --set, so --set changes single options of it"},
      {"--set", "", "NAME=VALUE",
       "set an option by its control name (any letter case) to a value text as the window "
       "holds it (checks take true or false, colours #RRGGBB)"},
      {"--write-profile", "", "FILE",
       "save the settings given by --profile and --set as a profile the window's \"Load "
       "Settings Profile\" reads (\".diz\" is added to a name without extension); with no "
       "files given, exit without a run"},
      {"--recursive", "-r", "",
       "search folders with all their subfolders (default: the folder only)"},
      {"--files-from", "", "FILE",
       "read more files and folders from FILE, one a line (- for standard input); they "
       "follow the ones given as arguments"},
      {"--null", "-0", "",
       "the names read by --files-from are ended by NUL bytes, as find "
       "-print0 writes them"},
      {"--shard", "", "K/N",
       "process only rows K, K+N, K+2N, ... of the whole list, numbered as in the whole "
       "list, so that N runs with K = 1..N write exactly the files of one run"},
      {"--dry-run", "-n", "",
       "write nothing; list each input with the file it would write and flag inputs that "
       "would write the same file"},
      {"--quiet", "-q", "", "print nothing but errors in the arguments"},
      {"--log", "", "FILE", "append every log line and the summary to FILE"},
      {"--version", "", "", "print the program's version"},
      {"--help", "-h", "", "show this text"},
      {"--print-man", "", "", "print the manual page (roff)", true},
      {"--print-bash-completion", "", "", "print the bash completion script", true},
  };
  return flags;
}

const std::vector<std::pair<int, std::string>>& ExitStatuses() {
  // Statuses 0 and 1 describe the outcome of a run, 2 any usage error; HelpText prints them in
  // this order.
  static const std::vector<std::pair<int, std::string>> statuses = {
      {0,
       "every file of the run (with --shard: of the shard) was saved; with --dry-run, no "
       "two inputs write the same file"},
      {1, "a file failed or was skipped; with --dry-run, two inputs write the same file"},
      {2, "bad usage"},
  };
  return statuses;
}

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& result,
                      std::string& error) {
  // Set by a lone "--": every later argument is an input, even one starting with '-'.
  bool onlyInputs = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty argument, one without a leading '-', and a lone "-" are all taken as input names,
    // never as options.
    if (onlyInputs || arg.empty() || arg[0] != '-' || arg == "-") {
      result.inputs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyInputs = true;
      continue;
    }
    // "--log=FILE" is "--log FILE".
    const std::size_t eq = arg.starts_with("--") ? arg.find('=') : std::string::npos;
    const std::string name = arg.substr(0, eq);
    const CommandFlag* flag = nullptr;
    std::vector<std::string> names;
    // Every flag is compared, and names gathers the visible long names for the suggestion in the
    // error message.
    for (const CommandFlag& f : CommandFlags()) {
      // An empty shortName is skipped so that it never takes part in a match.
      if (name == f.name || (!f.shortName.empty() && name == f.shortName)) flag = &f;
      if (!f.hidden) names.push_back(f.name);
    }
    if (!flag) {
      error = "unknown argument \"" + arg + "\"" + DidYouMean(name, names) + " (see --help)";
      return false;
    }
    std::string value;
    // A flag that takes an argument uses the text after '=' when there is one. Otherwise it
    // consumes the next argument even if that starts with '-', so "--log -q" logs to a file named
    // "-q".
    if (!flag->argument.empty()) {
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        error = flag->name + " needs " + flag->argument;
        return false;
      }
    } else if (eq != std::string::npos) {
      error = flag->name + " takes no value";
      return false;
    }

    const std::string& n = flag->name;
    if (n == "--set") {
      // The split is at the first '=', so "a=b=c" gives name "a" and value "b=c". An empty value
      // is allowed; an empty name or a missing '=' is not.
      const std::size_t at = value.find('=');
      if (at == std::string::npos || at == 0) {
        error = "--set needs NAME=VALUE, got \"" + value + "\"";
        return false;
      }
      // Kept in command-line order, so that they can be applied one after another.
      result.settings.emplace_back(value.substr(0, at), value.substr(at + 1));
    } else if (n == "--profile") {
      result.profiles.push_back(value);
    } else if (n == "--write-profile") {
      // A repeated --write-profile or --log keeps only its last file, while --profile and
      // --files-from collect every occurrence.
      result.writeProfile = value;
    } else if (n == "--recursive") {
      result.recursive = true;
    } else if (n == "--files-from") {
      result.filesFrom.push_back(value);
    } else if (n == "--null") {
      result.nulSeparated = true;
    } else if (n == "--shard") {
      // ParseShard fills result.shard or sets error, and a failure ends the parse.
      if (!ParseShard(value, result.shard, error)) return false;
    } else if (n == "--dry-run") {
      result.dryRun = true;
    } else if (n == "--quiet") {
      result.quiet = true;
    } else if (n == "--log") {
      result.logFile = value;
    } else if (n == "--version") {
      result.version = true;
    } else if (n == "--help") {
      result.help = true;
    } else if (n == "--print-man") {
      result.printMan = true;
    } else if (n == "--print-bash-completion") {
      result.printBashCompletion = true;
    }
  }
  // True only means the arguments were well formed; setting names, profiles and paths are checked
  // by the caller.
  return true;
}

const char* KindText(TOptionKind kind) {
  // Spin and TrackBar both read as "number". A value outside the listed kinds falls through to the
  // empty string.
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

namespace {

// The folder search masks as a sentence lists them: "*.jpg, *.png and *.bmp".
std::string SearchMasks() {
  const std::vector<std::string> extensions = FolderSearchExtensions();
  std::string text;
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    // For {".jpg", ".png", ".bmp"}, i = 1 adds ", " and i = 2 (the last) adds " and ". A single
    // extension gets no separator, and none gives empty text.
    if (i > 0) text += i + 1 == extensions.size() ? " and " : ", ";
    text += "*" + extensions[i];
  }
  return text;
}

// text broken into lines of at most width columns at spaces, each line indented.
std::string Wrapped(const std::string& text, std::size_t indent, std::size_t width = 88) {
  std::string out, line;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t to = text.find(' ', from);
    if (to == std::string::npos) to = text.size();
    const std::string word = text.substr(from, to - from);
    // A word that would push the line past width starts a new line. With indent 6, an 80-column
    // line and a 3-letter word, 6 + 80 + 1 + 3 = 90 > 88 flushes the line. A word wider than width
    // still goes alone on its line, unbroken.
    if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
      out += std::string(indent, ' ') + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    // After the last word to equals text.size(), so from becomes size + 1 and the loop ends. Two
    // spaces in a row yield an empty word.
    from = to + 1;
  }
  if (!line.empty()) out += std::string(indent, ' ') + line + "\n";
  return out;
}

}  // namespace

std::string UsageNotes() {
  // Only the paragraph holding the mask list is wrapped at run time, since its length depends on
  // FolderSearchExtensions; the rest is already broken into lines.
  return Wrapped("Files are listed as \"Load Files\" lists them; folders are searched for " +
                     SearchMasks() +
                     " (any letter case; hidden files skipped) as \"Load Folders\" does, so "
                     "orientation detection and numbering behave as in the window.",
                 0) +
         "The output folder must be set: --set savefolder=DIR (\"[Source Folder]/\" writes next\n"
         "to each source). A save replaces an existing file only when it succeeded.\n"
         "\n"
         "Each log line is printed as it happens; a progress bar goes to standard error when it\n"
         "is a terminal. Ctrl-C, SIGTERM or SIGHUP stops after the current file; a second one\n"
         "stops at once, removing the file being written, with exit status 128 + the signal.\n";
}

std::string HelpText() {
  std::string text =
      "Usage: scalvo-batch [OPTION]... FILE_OR_FOLDER...\n"
      "\n"
      "Resizes, converts and renames pictures in a batch, exactly as the window's Start\n"
      "button does with the same settings.\n"
      "\n";
  for (const CommandFlag& flag : CommandFlags()) {
    if (flag.hidden) continue;
    // For example "  --log FILE" or "  --dry-run, -n"; the help sentence follows on lines of its
    // own, indented six.
    std::string left = "  " + flag.name + (flag.argument.empty() ? "" : " " + flag.argument) +
                       (flag.shortName.empty() ? "" : ", " + flag.shortName);
    text += left + "\n" + Wrapped(flag.help, 6);
  }
  text += "\n" + UsageNotes() + "\n" + "Exit status:\n";
  for (const auto& [status, meaning] : ExitStatuses())
    text += "  " + std::to_string(status) + Wrapped(meaning, 5).substr(3);
  text +=
      "\n"
      "Options (NAME  kind  [default]  values):\n";
  TOptionGroup group{};
  bool first = true;
  for (const TOptionInfo& o : JobSettings::Options()) {
    // A heading is printed whenever the group differs from the previous option's, so the options
    // of one group share a heading only while they are adjacent in Options(). first forces a
    // heading before the first option even when its group equals the value-initialised one.
    if (first || o.Group != group) {
      text += std::string("\n ") + GroupCaption(o.Group) + "\n";
      group = o.Group;
      first = false;
    }
    // An option with a non-empty Parent gets two further spaces of indent.
    text += "  " + std::string(o.Parent.empty() ? "" : "  ") + o.Name + "  " + KindText(o.Kind);
    // Only Spin and TrackBar show their range, e.g. " 1..100".
    if (o.Kind == TOptionKind::Spin || o.Kind == TOptionKind::TrackBar)
      text += " " + std::to_string(o.Minimum) + ".." + std::to_string(o.Maximum);
    text += "  [" + o.Default + "]  \"" + o.Caption + "\"\n";
    if (!o.Values.empty()) {
      std::string values;
      // The values become one quoted, comma-separated line: {"A", "B"} gives "A", "B" with each in
      // double quotes.
      for (const std::string& v : o.Values) values += (values.empty() ? "\"" : ", \"") + v + "\"";
      text += "      " + values + "\n";
    }
  }
  return text;
}

}  // namespace scalvo
