// The batch run: every listed file through the stages, saved under its output name.
#include "job/batchjob.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "engine/io/formatregistry.h"
#include "engine/io/jpeg/jpegquality.h"
#include "job/outputplan.h"
#include "job/stages/stages.h"

namespace scalvo {

namespace fs = std::filesystem;

namespace {

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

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

BatchJob::BatchJob(THost& hostRef) : host(hostRef), log(hostRef), files(hostRef, log, settings) {}

void BatchJob::StartRun() {
  if (running_) return;
  if (Trim(settings.Text("savefolder")).empty()) {
    host.ShowMessage("Please Select a Folder to Save the Processed Images in");
    host.FocusSelectFolder();
    return;
  }
  running_ = true;
  host.SetButtonEnabled(TButton::Clear, false);
  host.SetButtonEnabled(TButton::Start, false);
  host.SetButtonEnabled(TButton::Zip, false);
  host.SetButtonEnabled(TButton::Stop, true);
  host.SetBusy(true);

  RunBatch();

  // The window counts the list as it is now (rows added during the run included); a
  // filtered run counts the rows it was given.
  const int n = rowFilter ? summary_.rows : files.Count();
  host.SetProgress(n, n);
  host.ProcessMessages();
  // Not running from here on, so a host that holds buttons back during a run lets go.
  running_ = false;
  host.SetBusy(false);
  host.SetButtonEnabled(TButton::Clear, true);
  host.SetButtonEnabled(TButton::Start, true);
  host.SetButtonEnabled(TButton::Zip, true);
  host.SetButtonEnabled(TButton::Stop, false);

  std::string message =
      "Completed Processing " + std::to_string(n) + (n == 1 ? " image" : " images");
  // A run whose files failed or were skipped must not read as a full success.
  if (summary_.failed > 0 || summary_.skipped > 0)
    message += "\nSaved " + std::to_string(summary_.saved) + ", failed " +
               std::to_string(summary_.failed) + ", skipped " + std::to_string(summary_.skipped);
  host.ShowMessage(message);
}

void BatchJob::RunBatch() {
  tostop_ = false;
  summary_ = {};
  host.SetPaneCaption(TPane::Before, "Before");
  host.SetPaneCaption(TPane::After, "After");
  const int n = files.Count();  // rows added during the run are not visited
  auto visits = [this](int row) { return !rowFilter || rowFilter(row); };
  int last = -1;
  for (int i = 0; i < n; ++i)
    if (visits(i)) {
      ++summary_.rows;
      last = i;
    }
  visited_ = 0;
  host.SetProgress(0, summary_.rows);
  for (int i = 0; i <= last; ++i) {
    if (!visits(i)) {
      if (!tostop_) CarryRowState(i);
      continue;
    }
    if (tostop_) {
      host.ShowMessage("Process Stopped");
      summary_.stopped = true;
      summary_.skipped += summary_.rows - visited_;
      break;
    }
    switch (ProcessRow(i)) {
      case RowResult::Saved:
        ++summary_.saved;
        break;
      case RowResult::Failed:
        ++summary_.failed;
        break;
      case RowResult::Skipped:
        ++summary_.skipped;
        break;
    }
    ++visited_;
  }
}

BatchJob::RowResult BatchJob::ProcessRow(int i) {
  if (i >= files.Count()) return RowResult::Skipped;  // the window keeps rows during a run
  const FileRow row = files.Row(i);
  const std::string source = row.Col_FilePath + row.Col_Filename;
  host.SetProgress(visited_, summary_.rows);
  host.ProcessMessages();
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) return RowResult::Skipped;

  if (!LoadWorkImage(source)) {
    log.InsertTop("Error Loading Image");
    return RowResult::Failed;
  }
  if (workpic.IsEmpty()) return RowResult::Skipped;
  TImBitmap& picture = workpic.Bitmap();

  const int sourceDpi = workpic.Params().DpiX;
  const std::string extension = fs::path(source).extension().string();
  const int quality = extension == ".jpg" ? EstimateJpegQuality(source) : 100;

  host.SetPaneCaption(TPane::Before, "Before - " + Dimensions(picture));
  host.ShowPicture(TPane::Before, picture);
  log.InsertTop("Loading " + row.Col_Filename);
  host.ProcessMessages();

  std::string outputName = row.Col_Filename;
  try {
    outputName = BuildOutputName(*this, source, i);

    struct Stage {
      void (*apply)(BatchJob&, int row, int quality);
      const char* error;
      bool secondLine;  // effects errors go below the file's "Loading" line
    };
    static const Stage kStages[] = {
        {[](BatchJob& j, int r, int) { ApplyOrientation(j, r); }, "Error Rotating Image", false},
        {[](BatchJob& j, int, int) { ApplyResize(j); }, "Error Resizing Image", false},
        {[](BatchJob& j, int, int) { ApplyCaption(j); }, "Error Applying Text Caption", false},
        {[](BatchJob& j, int, int) { ApplyEffects(j); }, "Error Applying Image Effects", true},
        {[](BatchJob& j, int, int q) { ApplyOutputParams(j, q); },
         "Error Applying Image Properties", false},
        {[](BatchJob& j, int, int) { ApplyColorDepth(j); }, "Error Setting Color Depth", false},
    };
    for (const Stage& stage : kStages) {
      // From the effects on, operations convert pictures they cannot take as they are.
      if (stage.secondLine) workpic.Proc().AutoConvertFormat = true;
      try {
        stage.apply(*this, i, quality);
      } catch (...) {
        if (stage.secondLine)
          log.InsertSecond(stage.error);
        else
          log.InsertTop(stage.error);
        return RowResult::Failed;
      }
    }

    TFileParams& params = workpic.Params();
    params.UpdateEXIFThumbnail();
    const int dpi = settings.Text("dpi") == "As Is" ? sourceDpi : settings.Number("dpi");
    params.SetDpiX(dpi);
    params.SetDpiY(dpi);
    if (!settings.Checked("exifheader")) params.ResetEXIF();
    if (!settings.Checked("iptcheader")) params.IPTC_Info.Clear();

    if (!SaveWorkImage(ResolveOutputFolder(*this, i), outputName)) {
      log.InsertTop("Error Saving " + outputName);
      return RowResult::Failed;
    }
  } catch (...) {
    // The unguarded steps are not expected to fail; if one does, the file is abandoned
    // like a failed save.
    log.InsertTop("Error Saving " + outputName);
    return RowResult::Failed;
  }

  if (settings.Checked("showprocessedimageafterprocessing")) {
    host.SetPaneCaption(TPane::After, "After - " + Dimensions(picture));
    log.InsertTop("Saving " + outputName);
    host.ShowPicture(TPane::After, picture);
  }
  if (log.Count() > 50) log.DeleteLine(50);
  workpic.FreeImage();
  borderpic.FreeImage();
  host.ProcessMessages();
  return RowResult::Saved;
}

bool BatchJob::LoadWorkImage(const std::string& source) {
  // Every file starts from a clean picture: nothing of the previous file may be saved
  // under this file's name.
  workpic.FreeImage();
  borderpic.FreeImage();
  TImBitmap& picture = workpic.Bitmap();
  picture.EncapsulatedFromTBitmap = true;
  picture.SetLocation(imFile);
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

void BatchJob::CarryRowState(int i) {
  // Readers keep part of what earlier files told them (a PNG's background colour stays
  // for the next PNG without one), so a row's output depends on the files loaded before
  // it. Loading the rows a filter leaves out, without processing or saving them, gives
  // the rows it keeps exactly the output of a run over the whole list.
  const FileRow& row = files.Row(i);
  const std::string source = row.Col_FilePath + row.Col_Filename;
  host.ProcessMessages();
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) return;
  LoadWorkImage(source);
  workpic.FreeImage();
}

bool BatchJob::SaveWorkImage(const std::string& folder, const std::string& outputName) {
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

  // Write beside the target and replace it only when the writer succeeded, so a failed
  // save never destroys an existing file (which may be the source itself).
  std::string temp = dir + "." + outputName + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  fchmod(fd, NewFileMode());
  close(fd);
  bool saved = false;
  try {
    workpic.IO().SaveToFile(temp, fileType);
    saved = !workpic.IO().Aborting;
  } catch (...) {
    saved = false;
  }
  if (saved && std::rename(temp.c_str(), target.c_str()) == 0) {
    workpic.Params().FileName = target;
    return true;
  }
  std::remove(temp.c_str());
  return false;
}

}  // namespace scalvo
