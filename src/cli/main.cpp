// scalvo-batch: the batch run without a window.
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commandline.h"
#include "cli/completion.h"
#include "cli/consolehost.h"
#include "cli/dryrun.h"
#include "cli/filesfrom.h"
#include "cli/manpage.h"
#include "cli/setoption.h"
#include "job/batchjob.h"
#include "job/pendingsave.h"
#include "job/settingsstore.h"

namespace {

volatile std::sig_atomic_t stopSignals = 0;

// The first stop signal lets the current file finish; a second one ends the run at once,
// taking the half-written file with it.
void OnStopSignal(int signal) {
  const bool first = stopSignals == 0;
  stopSignals = 1;
  if (first) {
    scalvo::ConsoleHost::interrupted = true;
    return;
  }
  scalvo::pendingsave::RemoveFromSignalHandler();
  _exit(128 + signal);
}

void CatchStopSignals() {
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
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
  if (cmd.version) {
    std::cout << "scalvo-batch " SCALVO_VERSION << std::endl;
    return 0;
  }
  if (cmd.printMan) {
    std::cout << ManPage(SCALVO_VERSION);
    return 0;
  }
  if (cmd.printBashCompletion) {
    std::cout << BashCompletion();
    return 0;
  }

  // Checked before anything is read or written, so that a typo costs nothing.
  JobSettings settings;
  SaveFolderList savefolders;
  for (const std::string& profile : cmd.profiles)
    if (!LoadSettingsFile(profile, settings, savefolders, &error))
      return Usage("cannot load the profile: " + error);
  for (const auto& [name, value] : cmd.settings)
    if (!ApplySetting(settings, name, value, error)) return Usage(error);
  for (const std::string& list : cmd.filesFrom)
    if (!ReadFileNamesFrom(list, cmd.nulSeparated, cmd.inputs, error)) return Usage(error);
  if (!cmd.writeProfile.empty() && cmd.inputs.empty()) {
    // Only a profile to write: none of the checks a run needs apply.
    const std::string file = WithDefaultExtension(cmd.writeProfile, kProfileExtension).string();
    if (!SaveSettingsFile(file, settings, savefolders, &error)) return Usage(error);
    return 0;
  }
  if (cmd.inputs.empty()) return Usage("no files or folders given (see --help)");
  if (settings.Text("savefolder").find_first_not_of(" \t") == std::string::npos)
    return Usage("no output folder: set one with --set savefolder=DIR");
  for (const std::string& input : cmd.inputs) {
    std::error_code ec;
    if (!std::filesystem::exists(input, ec)) return Usage("no such file or folder: " + input);
  }
  // Written once the run's arguments are known to be good, so a typo writes nothing.
  if (!cmd.writeProfile.empty() &&
      !SaveSettingsFile(WithDefaultExtension(cmd.writeProfile, kProfileExtension), settings,
                        savefolders, &error))
    return Usage(error);
  std::ofstream log;
  if (!cmd.logFile.empty()) {
    log.open(cmd.logFile, std::ios::app);
    if (!log) return Usage("cannot write the log file " + cmd.logFile);
  }

  ConsoleHost host(cmd.quiet, log.is_open() ? &log : nullptr);
  BatchJob job(host);
  job.settings = settings;
  job.savefolders = savefolders;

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

  if (cmd.shard.count > 1)
    job.rowFilter = [shard = cmd.shard](int row) { return shard.Contains(row); };
  if (cmd.dryRun) return PrintDryRun(job);
  if (cmd.shard.count > 1) {
    int rows = 0;
    for (int i = 0; i < job.files.Count(); ++i) rows += cmd.shard.Contains(i);
    // Logs of several shards read apart.
    host.ShowMessage("Shard " + std::to_string(cmd.shard.index) + "/" +
                     std::to_string(cmd.shard.count) + ": " + std::to_string(rows) + " of " +
                     std::to_string(job.files.Count()) + " images");
  }

  host.onInterrupt = [&job] { job.RequestStop(); };
  CatchStopSignals();
  job.StartRun();
  return job.LastRun().AllSaved() ? 0 : 1;
}
