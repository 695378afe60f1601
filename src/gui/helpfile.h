// Where the user guide "scalvohelp.pdf" is: next to the program (a build or a copied
// program folder), else in the installed documentation folder.
#pragma once

#include <QString>

namespace scalvo {

inline constexpr const char* kHelpFileName = "scalvohelp.pdf";

// The first of those places that holds the file; empty when neither does.
QString HelpFilePath();

}  // namespace scalvo
