// Pictures of the tool buttons: white line drawings on the blue tool bar.
#pragma once

#include <QIcon>

namespace scalvo {

enum class ToolIcon {
  LoadFiles,
  LoadFolders,
  ClearList,
  Start,
  Stop,
  Zip,
  LoadProfile,
  SaveProfile,
  Help,
  About,
  Exit
};

QIcon MakeToolIcon(ToolIcon icon);

}  // namespace scalvo
