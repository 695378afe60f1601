// The batch run: every listed file through the stages, saved under its output name.
#include "job/batchrunner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "engine/io/formattable.h"
#include "engine/stream/writefault.h"
#include "job/outputplan.h"
#include "job/pendingsave.h"
#include "job/savefaulthook.h"
#include "job/stages/stages.h"

namespace scalvo {

namespace fs = std::filesystem;

namespace {

std::string Dimensions(const TImBitmap& bitmap) {
  std::string text = "(";
  text += std::to_string(bitmap.Width());
  text += " x ";
  text += std::to_string(bitmap.Height());
  return text + ")";
}

// The mode a plainly created file would get, for the temporary file that replaces it.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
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

RunSummary BatchRunner::Run(const std::function<bool(int row)>& visits) {
  tostop_ = false;
  RunSummary summary;
  host_.SetPaneCaption(TPane::Before, "Before");
  host_.SetPaneCaption(TPane::After, "After");
  const int n = files_.Count();  // rows added during the run are not visited
  auto visited = [&](int row) { return !visits || visits(row); };
  int last = -1;
  for (int i = 0; i < n; ++i)
    if (visited(i)) {
      ++summary.rows;
      last = i;
    }
  host_.SetProgress(0, summary.rows);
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
    switch (ProcessRow(i, reached, summary.rows)) {
      case RowResult::Saved:
        ++summary.saved;
        break;
      case RowResult::Failed:
        ++summary.failed;
        break;
      case RowResult::Skipped:
        ++summary.skipped;
        break;
    }
    ++reached;
  }
  return summary;
}

bool BatchRunner::LoadWorkImage(const std::string& source) {
  // Every file starts from a clean picture: nothing of the previous file may be saved
  // under this file's name.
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
  try {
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
  LoadWorkImage(source);
  workpic.FreeImage();
}

BatchRunner::RowResult BatchRunner::ProcessRow(int i, int visited, int rows) {
  if (i >= files_.Count()) return RowResult::Skipped;  // the window keeps rows during a run
  // A copy: the window may change the list while this row is processed.
  const FileRow row = files_.Row(i);
  const std::string source = row.Col_FilePath + row.Col_Filename;
  host_.SetProgress(visited, rows);
  host_.ProcessMessages();
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) return RowResult::Skipped;

  if (!LoadWorkImage(source)) {
    log_.InsertTop("Error Loading Image");
    return RowResult::Failed;
  }
  if (workpic.IsEmpty()) return RowResult::Skipped;
  TImBitmap& picture = workpic.Bitmap();

  const int sourceDpi = workpic.Params().DpiX;

  host_.SetPaneCaption(TPane::Before, "Before - " + Dimensions(picture));
  host_.ShowPicture(TPane::Before, picture);
  log_.InsertTop("Loading " + row.Col_Filename);
  host_.ProcessMessages();

  std::string outputName = row.Col_Filename;
  try {
    TStageContext ctx{settings_, workpic, borderpic, i, row, host_};
    outputName = BuildOutputName(ctx, source);
    for (const TStage& stage : Stages()) {
      // From the effects on, operations convert pictures they cannot take as they are.
      if (stage.secondLine) workpic.Proc().AutoConvertFormat = true;
      try {
        if (BeforeStage) BeforeStage(stage);
        stage.apply(ctx);
      } catch (...) {
        if (stage.secondLine)
          log_.InsertSecond(stage.error);
        else
          log_.InsertTop(stage.error);
        return RowResult::Failed;
      }
    }

    TFileParams& params = workpic.Params();
    params.UpdateEXIFThumbnail();
    const int dpi = settings_.Text("dpi") == "As Is" ? sourceDpi : settings_.Number("dpi");
    params.SetDpiX(dpi);
    params.SetDpiY(dpi);
    if (!settings_.Checked("exifheader")) params.ResetEXIF();
    if (!settings_.Checked("iptcheader")) params.IPTC_Info.Clear();

    if (!SaveWorkImage(ResolveOutputFolder(ctx), outputName)) {
      log_.InsertTop("Error Saving " + outputName);
      return RowResult::Failed;
    }
  } catch (...) {
    // The unguarded steps are not expected to fail; if one does, the file is abandoned
    // like a failed save.
    log_.InsertTop("Error Saving " + outputName);
    return RowResult::Failed;
  }

  if (settings_.Checked("showprocessedimageafterprocessing")) {
    host_.SetPaneCaption(TPane::After, "After - " + Dimensions(picture));
    log_.InsertTop("Saving " + outputName);
    host_.ShowPicture(TPane::After, picture);
  }
  if (log_.Count() > 50) log_.DeleteLine(50);
  workpic.FreeImage();
  borderpic.FreeImage();
  host_.ProcessMessages();
  return RowResult::Saved;
}

bool BatchRunner::SaveWorkImage(const std::string& folder, const std::string& outputName) {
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
