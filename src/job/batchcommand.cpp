#include "job/batchcommand.h"

#include <algorithm>

#include "job/filelist.h"
#include "job/jobsettings.h"

namespace scalvo {

namespace {

// Whether output folders depend on the folder a row was found under.
bool UsesActualPath(const JobSettings& settings) {
  return settings.Checked("retainfolderstructure") ||
         settings.Text("savefolder").find("[Source Folder]") != std::string::npos;
}

std::string PathOf(const FileRow& row) {
  return row.Col_FilePath + row.Col_Filename;
}

// The search root as a command-line argument: "photos/" is given as "photos".
std::string RootOf(const FileRow& row) {
  std::string root = row.Col_ActualPath;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

}  // namespace

std::string ShellQuoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

BatchCommand BuildBatchCommand(const JobSettings& settings, const FileList& files) {
  BatchCommand command;
  command.text = "scalvo-batch";
  for (const TOptionInfo& option : JobSettings::Options()) {
    const std::string& value = settings.Text(option.Name);
    if (value != option.Default) command.text += " --set " + ShellQuoted(option.Name + "=" + value);
  }

  // Rows become arguments; a run of rows that one recursive search of their root still
  // finds, in the same order, becomes that root when the output folder depends on it.
  std::vector<std::string> inputs;
  bool recursive = false;
  const std::vector<FileRow>& rows = files.Rows();
  const bool needRoots = UsesActualPath(settings);
  for (std::size_t i = 0; i < rows.size();) {
    const FileRow& row = rows[i];
    if (!needRoots || row.Col_ActualPath == row.Col_FilePath) {
      inputs.push_back(PathOf(row));
      ++i;
      continue;
    }
    // The search's rows are the run around i that shares its actual path. Rows of it
    // before i lie at the root (a deeper one would have started the run), each already
    // listed as a file.
    std::size_t first = i, last = i;
    while (first > 0 && rows[first - 1].Col_ActualPath == row.Col_ActualPath) --first;
    while (last + 1 < rows.size() && rows[last + 1].Col_ActualPath == row.Col_ActualPath) ++last;
    const std::vector<std::string> found = FileList::FindPictures(RootOf(row), true);
    bool same = found.size() == last - first + 1;
    for (std::size_t k = 0; same && k < found.size(); ++k)
      same = found[k] == PathOf(rows[first + k]);
    if (same) {
      inputs.resize(inputs.size() - (i - first));  // the top-level rows already listed
      inputs.push_back(RootOf(row));
      recursive = true;
    } else {
      for (std::size_t k = i; k <= last; ++k) {
        inputs.push_back(PathOf(rows[k]));
        if (rows[k].Col_ActualPath != rows[k].Col_FilePath)
          command.inexactRows.push_back(static_cast<int>(k));
      }
    }
    i = last + 1;
  }

  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].Col_Orientation != files.DetectOrientation(PathOf(rows[i])))
      command.inexactRows.push_back(static_cast<int>(i));
  std::sort(command.inexactRows.begin(), command.inexactRows.end());
  command.inexactRows.erase(std::unique(command.inexactRows.begin(), command.inexactRows.end()),
                            command.inexactRows.end());

  if (recursive) command.text += " --recursive";
  bool dashed = false;
  for (const std::string& input : inputs) dashed = dashed || input.starts_with('-');
  if (dashed) command.text += " --";
  for (const std::string& input : inputs) command.text += " " + ShellQuoted(input);
  return command;
}

}  // namespace scalvo
