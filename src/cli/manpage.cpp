/*
 * Builds the scalvo-batch manual page as one roff string from the program's own tables: usage
 * notes, command flags, the settings of JobSettings::Options() and the exit statuses. Every piece
 * of table text, and the version, passes through Roff before fixed markup such as .TP or \fB is
 * put around it. ManPage appends the sections in man-page order, and the helpers keep no state.
 */
#include "cli/manpage.h"

#include <sstream>

#include "cli/commandline.h"
#include "job/jobsettings.h"

namespace scalvo {

namespace {

// Text made safe for roff: a backslash is printed, a hyphen stays a hyphen (so that
// options copied from the page work), and a line cannot start a request.
std::string Roff(const std::string& text) {
  // lineStart is true before the first byte and after each newline. A dot or apostrophe there
  // would begin a request, so the zero-width \& goes before it: ".x" becomes "\&.x".
  std::string out;
  bool lineStart = true;
  for (char c : text) {
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    // "--set" comes out as "\-\-set"; all other bytes, newlines too, pass unchanged.
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
    lineStart = c == '\n';
  }
  return out;
}

std::string Bold(const std::string& text) {
  // The closing \fR returns to roman, so the font change ends with the text.
  return "\\fB" + Roff(text) + "\\fR";
}

std::string Italic(const std::string& text) {
  return "\\fI" + Roff(text) + "\\fR";
}

// The notes' paragraphs, each joined to one line.
std::string Paragraphs(const std::string& notes) {
  // An empty line ends a paragraph, and other lines join with one space. flush skips an empty
  // paragraph, so runs of blank lines add nothing and empty notes give "".
  std::string out, line;
  std::istringstream in(notes);
  std::string paragraph;
  auto flush = [&] {
    if (!paragraph.empty()) out += ".PP\n" + Roff(paragraph) + "\n";
    paragraph.clear();
  };
  while (std::getline(in, line)) {
    if (line.empty())
      flush();
    else
      paragraph += (paragraph.empty() ? "" : " ") + line;
  }
  flush();
  return out;
}

std::string Quoted(const std::vector<std::string>& values) {
  std::string list;
  // {"a", "b"} gives "a", "b" with its quotes, and an empty list gives "". Nothing is escaped
  // here; the caller applies Roff to the result.
  for (const std::string& v : values) list += (list.empty() ? "\"" : ", \"") + v + "\"";
  return list;
}

}  // namespace

std::string ManPage(const std::string& version) {
  std::string page =
      ".TH SCALVO\\-BATCH 1 \"\" \"scalvo " + Roff(version) + "\" \"User Commands\"\n";
  page += ".SH NAME\nscalvo\\-batch \\- resize, convert and rename pictures in a batch\n";
  page += ".SH SYNOPSIS\n.B scalvo\\-batch\n[" + Italic("OPTION") + "]... " +
          Italic("FILE_OR_FOLDER") + "...\n";
  page += ".SH DESCRIPTION\n" + Bold("scalvo-batch") +
          " runs a job without a window: it resizes, converts and renames the listed pictures "
          "exactly as the Start button of " +
          Bold("scalvo") + "(1) does with the same settings.\n";
  page += Paragraphs(UsageNotes());

  page += ".SH OPTIONS\n";
  for (const CommandFlag& flag : CommandFlags()) {
    // Hidden flags stay off the page. A shown flag lists its long name, then its argument if it
    // has one, then its short name.
    if (flag.hidden) continue;
    page += ".TP\n" + Bold(flag.name);
    if (!flag.argument.empty()) page += " " + Italic(flag.argument);
    if (!flag.shortName.empty()) page += ", " + Bold(flag.shortName);
    page += "\n" + Roff(flag.help) + "\n";
  }

  page += ".SH SETTINGS\nEach setting is given as " + Bold("--set") + " " + Italic("NAME") + "=" +
          Italic("VALUE") +
          "; names and listed values match in any letter case. The default is in brackets.\n";
  TOptionGroup group{};
  // first forces a heading before the first option even if its group equals the value-initialised
  // one. Later headings start on each change of group, so one group's options must be adjacent in
  // Options() to share a heading.
  bool first = true;
  for (const TOptionInfo& o : JobSettings::Options()) {
    if (first || o.Group != group) {
      page += ".SS " + Roff(GroupCaption(o.Group)) + "\n";
      group = o.Group;
      first = false;
    }
    page += ".TP\n" + Bold(o.Name) + " " + Italic(KindText(o.Kind));
    if (o.Kind == TOptionKind::Spin || o.Kind == TOptionKind::TrackBar)
      page += " " + std::to_string(o.Minimum) + ".." + std::to_string(o.Maximum);
    page += " [" + Roff(o.Default) + "]\n\"" + Roff(o.Caption) + "\"";
    if (!o.Parent.empty()) page += ", shown under " + Bold(o.Parent);
    page += "\n";
    if (!o.Values.empty()) page += ".br\nValues: " + Roff(Quoted(o.Values)) + "\n";
  }

  page += ".SH EXIT STATUS\n";
  for (const auto& [status, meaning] : ExitStatuses())
    page += ".TP\n" + Bold(std::to_string(status)) + "\n" + Roff(meaning) + "\n";

  // Between .nf and .fi the lines keep their breaks, and Roff turns each line-ending backslash
  // into \e so that it prints.
  page += ".SH EXAMPLES\nFit camera photos into 1600 by 1200 as JPEG into out:\n.PP\n.nf\n" +
          Roff(
              "scalvo-batch --set resizingmethod=\"Downsize By Pixels\" --set resizewidth=1600 \\\n"
              "  --set resizeheight=1200 --set imageformat=JPEG --set savefolder=out photos/\n") +
          ".fi\n.PP\nConvert the pictures changed since the last run, with names that may hold "
          "spaces or newlines:\n.PP\n.nf\n" +
          Roff(
              "find photos -newer last-run -name '*.png' -print0 |\n"
              "  scalvo-batch --files-from - -0 --set imageformat=JPEG --set savefolder=out\n") +
          ".fi\n.PP\nSplit one job over three machines that see the same folder; together "
          "they write the files of one run:\n.PP\n.nf\n" +
          Roff("scalvo-batch --shard 2/3 --recursive --set savefolder=out photos/\n") + ".fi\n";
  page +=
      ".PP\nRun with the settings of a profile saved in the window, writing elsewhere; then "
      "keep those settings with a higher JPEG quality as a new profile for the window:\n"
      ".PP\n.nf\n" +
      Roff(
          "scalvo-batch --profile web.diz --set savefolder=out photos/\n"
          "scalvo-batch --profile web.diz --set jpgquality=90 --write-profile print.diz\n") +
      ".fi\n";
  page += ".SH SEE ALSO\n" + Bold("scalvo") + "(1)\n";
  return page;
}

}  // namespace scalvo
