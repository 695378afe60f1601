// The batch run: every listed file through the stages, saved under its output name.
#include "job/batchrunner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "engine/io/formattable.h"
#include "engine/stream/writefault.h"
#include "job/exifthumbnailneed.h"
#include "job/fastjpegshrink.h"
#include "job/newfilemode.h"
#include "job/outputplan.h"
#include "job/parallelrows.h"
#include "job/pendingsave.h"
#include "job/savefaulthook.h"
#include "job/stages/stages.h"

namespace scalvo {

namespace fs = std::filesystem;

namespace {

std::string Dimensions(TImSize size) {
  std::string text = "(";
  text += std::to_string(size.width);
  text += " x ";
  text += std::to_string(size.height);
  return text + ")";
}

std::string Dimensions(const TImBitmap& bitmap) {
  return Dimensions(TImSize{bitmap.Width(), bitmap.Height()});
}

}  // namespace

const std::vector<TStage>& BatchRunner::Stages() {
  static const std::vector<TStage> stages = {
      {ApplyOrientation, "Error Rotating Image", false},
      {ApplyResize, "Error Resizing Image", false},
      {ApplyCaption, "Error Applying Text Caption", false},
      {ApplyEffects, "Error Applying Image Effects", true},
      {ApplyOutputParams, "Error Applying Image Properties", false},
      {ApplyColorDepth, "Error Setting Color Depth", false},
  };
  return stages;
}

BatchRunner::BatchRunner(THost& host, JobSettings& settings, FileList& files, StatusLog& log)
    : host_(host), settings_(settings), files_(files), log_(log) {}

BatchRunner::~BatchRunner() = default;

int BatchRunner::BeginRows(const std::function<bool(int row)>& visited, RunSummary& summary) {
  tostop_ = false;
  host_.SetPaneCaption(TPane::Before, "Before");
  host_.SetPaneCaption(TPane::After, "After");
  const int n = files_.Count();  // rows added during the run are not visited
  int last = -1;
  for (int i = 0; i < n; ++i)
    if (visited(i)) {
      ++summary.rows;
      last = i;
    }
  host_.SetProgress(0, summary.rows);
  return last;
}

void BatchRunner::Begin(const std::function<bool(int row)>& visits) {
  parallel_.reset();
  auto visited = [&](int row) { return !visits || visits(row); };
  RunSummary summary;
  const int last = BeginRows(visited, summary);
  parallel_ = std::make_unique<TParallelRun>(*this, last, visited, summary);
}

bool BatchRunner::Release(std::chrono::milliseconds wait) {
  return !parallel_ || parallel_->Release(wait);
}

RunSummary BatchRunner::End() {
  RunSummary summary = parallel_ ? parallel_->Summary() : RunSummary{};
  parallel_.reset();
  return summary;
}

RunSummary BatchRunner::Run(const std::function<bool(int row)>& visits) {
  if (jobs > 0) {
    Begin(visits);
    while (!Release(std::chrono::milliseconds(20))) host_.ProcessMessages();
    return End();
  }
  RunSummary summary;
  auto visited = [&](int row) { return !visits || visits(row); };
  const int last = BeginRows(visited, summary);
  TDirectRowSink sink(host_, log_);
  TRowWork work{settings_, workpic, borderpic, host_, sink, {}, {}};
  work.load = [this](int row, const std::string& source) {
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) return LoadResult::Missing;
    const FileRow file = files_.Row(row);
    const bool loaded =
        LoadWorkImage(workpic, borderpic, source, &settings_, &file, host_.ShowsPictures());
    if (AfterLoad) AfterLoad(row);
    return loaded ? LoadResult::Loaded : LoadResult::Failed;
  };
  int reached = 0;
  for (int i = 0; i <= last; ++i) {
    if (!visited(i)) {
      if (!tostop_) CarryRowState(i);
      continue;
    }
    if (tostop_) {
      host_.ShowMessage("Process Stopped");
      summary.stopped = true;
      summary.skipped += summary.rows - reached;
      break;
    }
    // A copy: the window may change the list while this row is processed.
    const FileRow row = i < files_.Count() ? files_.Row(i) : FileRow{};
    const RowResult result = i < files_.Count() ? ProcessRow(i, row, reached, summary.rows, work)
                                                : RowResult::Skipped;  // the window keeps rows
    switch (result) {
      case RowResult::Saved:
        ++summary.saved;
        break;
      case RowResult::Failed:
        ++summary.failed;
        break;
      case RowResult::Skipped:
      case RowResult::NotStarted:
        ++summary.skipped;
        break;
    }
    ++reached;
  }
  return summary;
}

namespace {

// Every file starts from a clean picture and from the record the last file left, less
// what must not pass from one file to the next.
void PrepareLoad(TImageHolder& workpic, TImageHolder& borderpic) {
  // Nothing of the previous file may be saved under this file's name.
  workpic.FreeImage();
  borderpic.FreeImage();
  TImBitmap& picture = workpic.Bitmap();
  picture.EncapsulatedFromTBitmap = true;
  picture.SetLocation(imFile);
  // The stored colour spaces are the loaded file's. A reader with none to tell (PNG, BMP,
  // GIF) would otherwise leave an earlier grey file's on this one, and a colour picture
  // would be saved grey.
  const TFileParams defaults;
  workpic.Params().JPEG_ColorSpace = defaults.JPEG_ColorSpace;
  workpic.Params().J2000_ColorSpace = defaults.J2000_ColorSpace;
  workpic.Params().JPEG_ScaleEighths = 0;
}

}  // namespace

bool BatchRunner::LoadWorkRecord(TImageHolder& workpic, TImageHolder& borderpic,
                                 const std::string& source, const JobSettings* settings,
                                 const FileRow* row) {
  if (!TImageIO::LoadTellsRecordFromHeader(source)) return false;
  PrepareLoad(workpic, borderpic);
  try {
    // Kept whole: only the scale a reduced decode would take is set, nothing is decoded.
    if (settings) LoadSourceForRow(*settings, source, row, workpic, /*keepWhole=*/true);
    workpic.IO().LoadHeaderFromFile(source);
  } catch (...) {
    // The file could not be opened: the load fails the same way before reading.
  }
  return true;
}

bool BatchRunner::LoadWorkImage(TImageHolder& workpic, TImageHolder& borderpic,
                                const std::string& source, const JobSettings* settings,
                                const FileRow* row, bool keepWhole) {
  PrepareLoad(workpic, borderpic);
  try {
    if (!settings || !LoadSourceForRow(*settings, source, row, workpic, keepWhole))
      workpic.IO().LoadFromFile(source, -1);
  } catch (...) {
    return false;
  }
  if (workpic.IO().Aborting) {
    workpic.FreeImage();
    return false;
  }
  return true;
}

void BatchRunner::CarryRowState(int i) {
  // The record keeps part of what earlier files told it (a PNG's background colour stays
  // for the next PNG without one), so a row's output depends on the files loaded before
  // it. Loading the rows a filter leaves out, without processing or saving them, gives
  // the rows it keeps exactly the output of a run over the whole list.
  const FileRow& row = files_.Row(i);
  const std::string source = row.Col_FilePath + row.Col_Filename;
  host_.ProcessMessages();
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) return;
  // Only the record matters here: a JPEG's or PNG's headers tell it without a decode.
  if (!LoadWorkRecord(workpic, borderpic, source)) LoadWorkImage(workpic, borderpic, source);
  if (AfterLoad) AfterLoad(i);
  workpic.FreeImage();
}

BatchRunner::RowResult BatchRunner::ProcessRow(int i, const FileRow& row, int visited, int rows,
                                               TRowWork& work) {
  TRowSink& sink = work.sink;
  TImageHolder& workpic = work.workpic;
  const std::string source = row.Col_FilePath + row.Col_Filename;
  sink.Progress(visited, rows);
  sink.ProcessMessages();
  switch (work.load(i, source)) {
    case LoadResult::NotStarted:
      return RowResult::NotStarted;
    case LoadResult::Missing:
      return RowResult::Skipped;
    case LoadResult::Failed:
      sink.LogTop("Error Loading Image");
      return RowResult::Failed;
    case LoadResult::Loaded:
      break;
  }
  if (workpic.IsEmpty()) return RowResult::Skipped;
  TImBitmap& picture = workpic.Bitmap();

  const int sourceDpi = workpic.Params().DpiX;

  sink.PaneCaption(TPane::Before, "Before - " + Dimensions(LoadedFileSize(workpic)));
  sink.Picture(TPane::Before, picture);
  sink.LogTop("Loading " + row.Col_Filename);
  sink.ProcessMessages();

  const JobSettings& settings = work.settings;
  std::string outputName = row.Col_Filename;
  try {
    TStageContext ctx{work.settings, workpic, work.borderpic, i, row, work.stageHost};
    outputName = BuildOutputName(ctx, source);
    for (const TStage& stage : Stages()) {
      // From the effects on, operations convert pictures they cannot take as they are.
      if (stage.secondLine) workpic.Proc().AutoConvertFormat = true;
      try {
        if (BeforeStage) BeforeStage(stage);
        stage.apply(ctx);
      } catch (...) {
        if (stage.secondLine)
          sink.LogSecond(stage.error);
        else
          sink.LogTop(stage.error);
        return RowResult::Failed;
      }
    }

    TFileParams& params = workpic.Params();
    if (ExifThumbnailWillBeWritten(settings, params, outputName)) params.UpdateEXIFThumbnail();
    const int dpi = settings.Text("dpi") == "As Is" ? sourceDpi : settings.Number("dpi");
    params.SetDpiX(dpi);
    params.SetDpiY(dpi);
    if (!settings.Checked("exifheader")) params.ResetEXIF();
    if (!settings.Checked("iptcheader")) params.IPTC_Info.Clear();

    if (!SaveWorkImage(workpic, ResolveOutputFolder(ctx), outputName, work.beforeCommit)) {
      sink.LogTop("Error Saving " + outputName);
      return RowResult::Failed;
    }
  } catch (...) {
    // The unguarded steps are not expected to fail; if one does, the file is abandoned
    // like a failed save.
    sink.LogTop("Error Saving " + outputName);
    return RowResult::Failed;
  }

  if (settings.Checked("showprocessedimageafterprocessing")) {
    sink.PaneCaption(TPane::After, "After - " + Dimensions(picture));
    sink.LogTop("Saving " + outputName);
    sink.Picture(TPane::After, picture);
  }
  sink.TrimLog();
  workpic.FreeImage();
  work.borderpic.FreeImage();
  sink.ProcessMessages();
  return RowResult::Saved;
}

bool BatchRunner::SaveWorkImage(TImageHolder& workpic, const std::string& folder,
                                const std::string& outputName,
                                const std::function<void()>& beforeCommit) {
  // A separator in the name (from a prefix or suffix) would put the file elsewhere.
  if (outputName.empty() || outputName.find('/') != std::string::npos) return false;
  const int fileType = SaveFileTypeFor(outputName);
  if (fileType == ioUnknown) return false;
  std::error_code ec;
  if (!folder.empty()) {
    fs::create_directories(folder, ec);
    if (ec) return false;
  }
  const std::string target = JoinOutputPath(folder, outputName);
  const std::string dir = target.substr(0, target.size() - outputName.size());
  // An existing target is treated as writing over it would treat it: a file we may not
  // write stays as it is, and its replacement keeps its permissions.
  struct stat existing {};
  const bool exists = stat(target.c_str(), &existing) == 0;
  if (exists && access(target.c_str(), W_OK) != 0) return false;

  // Write beside the target and replace it only when the writer succeeded, so a failed
  // save never destroys an existing file (which may be the source itself).
  std::string temp = dir + "." + outputName + ".XXXXXX";
  {
    // A second stop signal removes the file; it must never see it unregistered.
    pendingsave::StopSignalsHeld held;
    const int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    pendingsave::Begin(temp);
    fchmod(fd, exists ? existing.st_mode & 0777 : NewFileMode());
    close(fd);
  }
  bool saved = false;
  const std::int64_t failAt = savefaulthook::NextFailureByte();
  if (failAt >= 0)
    std::fprintf(stderr, "Test hook: the save of %s fails at byte %lld\n", outputName.c_str(),
                 static_cast<long long>(failAt));
  try {
    writefault::Armed fault(failAt);
    workpic.IO().SaveToFile(temp, fileType);
    saved = !workpic.IO().Aborting;
  } catch (...) {
    saved = false;
  }
  // Rows that write the same target replace it in row order.
  if (saved && beforeCommit) beforeCommit();
  pendingsave::StopSignalsHeld held;
  pendingsave::End();
  if (saved && std::rename(temp.c_str(), target.c_str()) == 0) {
    workpic.Params().FileName = target;
    return true;
  }
  std::remove(temp.c_str());
  return false;
}

}  // namespace scalvo
