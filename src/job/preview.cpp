/*
 * Loads one row's file into the runner's work and border pictures and shows it. When a processed
 * view is asked for, it then runs each stage of BatchRunner::Stages on a shared context, and the
 * first stage that throws ends the preview with that stage's error line.
 */
#include "job/preview.h"

#include "job/batchrunner.h"
#include "job/filelist.h"

namespace scalvo {

namespace {

// Frees the work pictures on every way out, a throwing show step included.
struct ReleaseWorkPictures {
  BatchRunner& runner;
  ~ReleaseWorkPictures() {
    runner.workpic.FreeImage();
    runner.borderpic.FreeImage();
  }
};

}  // namespace

std::string PreviewRow(BatchRunner& runner, JobSettings& settings, const FileList& files, int row,
                       THost& host, const TPreviewSteps& steps) {
  // An out-of-range row, negative or past the last, returns an empty string before anything is
  // loaded.
  if (row < 0 || row >= files.Count()) return {};
  const FileRow file = files.Row(row);
  ReleaseWorkPictures release{runner};
  if (!BatchRunner::LoadWorkImage(runner.workpic, runner.borderpic,
                                  file.Col_FilePath + file.Col_Filename) ||
      runner.workpic.IsEmpty())
    return "Error Loading Image";
  if (steps.showLoaded) steps.showLoaded(runner.workpic.Bitmap());
  if (!steps.showProcessed) return {};

  TStageContext ctx{settings, runner.workpic, runner.borderpic, row, file, host};
  for (const TStage& stage : BatchRunner::Stages()) {
    // Once a secondLine stage has come, automatic format conversion stays on for it and every
    // later stage.
    if (stage.secondLine) runner.workpic.Proc().AutoConvertFormat = true;
    try {
      stage.apply(ctx);
    } catch (...) {
      return stage.error;
    }
  }
  steps.showProcessed(runner.workpic.Bitmap());
  return {};
}

}  // namespace scalvo
