// Writes the settings fuzzer's seeds: a store of the default session and one with every
// save folder history slot and a few options changed, as SaveSettingsFile writes them.
#include <filesystem>
#include <iostream>
#include <string>

#include "job/jobsettings.h"
#include "job/savefolderlist.h"
#include "job/settingsstore.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: settings_seed FOLDER\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  scalvo::JobSettings settings;
  scalvo::SaveFolderList folders;
  std::string error;
  if (!scalvo::SaveSettingsFile(folder / "default.xml", settings, folders, &error)) {
    std::cerr << error << "\n";
    return 1;
  }
  folders.Remember("/tmp/out one");
  folders.Remember("/tmp/out <two> & \"three\"");
  settings.Set("savefolder", "/tmp/out one");
  settings.Set("jpgquality", "55");
  settings.Set("ResizingMethod", "Downsize By Pixels");
  if (!scalvo::SaveSettingsFile(folder / "changed.xml", settings, folders, &error)) {
    std::cerr << error << "\n";
    return 1;
  }
  return 0;
}
