// What a stage sees, on its own: settings, the two pictures and one file row, without a
// session or a run.
#pragma once

#include "job/stages/stagecontext.h"

namespace scalvo::test {

struct StageJob {
  explicit StageJob(THost& host) : ctx{settings, workpic, borderpic, 0, file, host} {}
  JobSettings settings;
  TImageHolder workpic;
  TImageHolder borderpic;
  FileRow file;
  TStageContext ctx;
};

}  // namespace scalvo::test
