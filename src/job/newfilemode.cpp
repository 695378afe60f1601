#include "job/newfilemode.h"

#include <sys/stat.h>

#include <fstream>
#include <string>

namespace scalvo {

namespace {

mode_t ReadUmask() {
  // Linux shows the umask without changing it; older kernels leave only umask() itself.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Umask:", 0) == 0)
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

mode_t NewFileMode() {
  static const mode_t mode = 0666 & ~ReadUmask();
  return mode;
}

}  // namespace scalvo
