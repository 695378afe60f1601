// What a stage works with: the settings, the work and frame pictures, the row being
// processed and the host for its messages. Stages see nothing else of the job.
#pragma once

#include "job/filelist.h"
#include "job/host.h"
#include "job/imageholder.h"
#include "job/jobsettings.h"

namespace scalvo {

struct TStageContext {
  JobSettings& settings;
  TImageHolder& workpic;
  TImageHolder& borderpic;  // the canvas of the "By Frame" resize method
  int row;                  // index of the row in the file list
  const FileRow& file;      // that row, as it was when its processing began
  THost& host;
};

}  // namespace scalvo
