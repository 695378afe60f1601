// --set NAME=VALUE: an option given on the command line, in the letter case of a shell user.
#pragma once

#include <string>

namespace scalvo {

class JobSettings;

// Sets the option whose control name matches name in any letter case. A choice or check
// value may be typed in any letter case too and is stored as the option lists it. On an
// unknown name or a value the option does not take, returns false and leaves the settings
// alone; error then holds one line naming the nearest valid names or values.
bool ApplySetting(JobSettings& settings, const std::string& name, const std::string& value,
                  std::string& error);

}  // namespace scalvo
