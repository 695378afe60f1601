// The change preview of one row: its file loaded as a run loads it and, when asked, put
// through the run's stages, without saving anything.
#pragma once

#include <functional>
#include <string>

namespace scalvo {

class BatchRunner;
class FileList;
class JobSettings;
class THost;
class TImBitmap;

struct TPreviewSteps {
  // Shown the loaded picture, before any stage.
  std::function<void(const TImBitmap&)> showLoaded;
  // When set, the stages run and it is shown the processed picture.
  std::function<void(const TImBitmap&)> showProcessed;
};

// Loads row's file into runner's work image and hands it to the steps. Returns the run's
// fixed line for the step that failed ("Error Loading Image", a stage's line), or an
// empty string. The work image is released afterwards in every case; the resolution and
// metadata steps of a run are not applied and nothing is written.
std::string PreviewRow(BatchRunner& runner, JobSettings& settings, const FileList& files, int row,
                       THost& host, const TPreviewSteps& steps);

}  // namespace scalvo
