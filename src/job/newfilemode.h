// The permissions a file created plainly by this process gets.
#pragma once

#include <sys/types.h>

namespace scalvo {

// 0666 less the process's umask, for temporary files (made 0600 by mkstemp) that replace a
// new file. Read once: changing the umask to read it is not safe while other threads
// create files.
mode_t NewFileMode();

}  // namespace scalvo
