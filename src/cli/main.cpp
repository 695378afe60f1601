// scalvo-batch: the batch run without a window.
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commandline.h"
#include "cli/consolehost.h"
#include "job/batchjob.h"

namespace {

void OnInterrupt(int) {
  scalvo::ConsoleHost::interrupted = true;
}

int Usage(const std::string& message) {
  std::cerr << "scalvo-batch: " << message << std::endl;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace scalvo;
  CommandLine cmd;
  std::string error;
  if (!ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), cmd, error))
    return Usage(error);
  if (cmd.help) {
    std::cout << HelpText();
    return 0;
  }

  ConsoleHost host;
  BatchJob job(host);
  for (const auto& [name, value] : cmd.settings)
    if (!job.settings.Set(name, value, &error)) return Usage(error);
  if (cmd.inputs.empty()) return Usage("no files or folders given (see --help)");
  if (job.settings.Text("savefolder").find_first_not_of(" \t") == std::string::npos)
    return Usage("no output folder: set one with --set savefolder=DIR");
  for (const std::string& input : cmd.inputs) {
    std::error_code ec;
    if (!std::filesystem::exists(input, ec)) return Usage("no such file or folder: " + input);
  }

  // Consecutive file arguments are one "Load Files" choice; each folder is one search.
  std::vector<std::string> files;
  auto flushFiles = [&] {
    if (!files.empty()) job.files.AddFiles(files);
    files.clear();
  };
  for (const std::string& input : cmd.inputs) {
    std::error_code ec;
    if (std::filesystem::is_directory(input, ec)) {
      flushFiles();
      job.files.AddFolderTree(input, cmd.recursive);
    } else {
      files.push_back(input);
    }
  }
  flushFiles();

  host.onInterrupt = [&job] { job.RequestStop(); };
  std::signal(SIGINT, OnInterrupt);
  job.StartRun();
  return job.LastRun().AllSaved() ? 0 : 1;
}
