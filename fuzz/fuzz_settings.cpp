// The settings store and profile reader on any bytes: a damaged or hostile profile must
// be refused or read, never crash or hang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "job/jobsettings.h"
#include "job/savefolderlist.h"
#include "job/settingsstore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  scalvo::JobSettings settings;
  scalvo::SaveFolderList folders;
  std::string error;
  scalvo::LoadSettingsXml(std::string_view(reinterpret_cast<const char*>(data), size), settings,
                          folders, &error);
  return 0;
}
