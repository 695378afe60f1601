/*
 * FileList keeps the job's rows and builds them from chosen files, folder searches and dropped
 * items. Every path that adds a file ends in AppendFile, which splits the name into folder and
 * file name, takes the orientation from EXIF when "useexiforientation" is checked, and records the
 * folder the file was found under. Folder searches go through Search and FindPictures, which
 * filters by extension, skips hidden entries and sorts by path. Adding, dropping, deleting and
 * clearing report to the host (busy state, count, buttons, panes) and to the status log; deleting
 * and clearing ask the host first.
 */
#include "job/filelist.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "engine/io/formattable.h"
#include "engine/io/imageio.h"
#include "job/host.h"
#include "job/jobsettings.h"
#include "job/statuslog.h"

namespace scalvo {

// Rows are matched against these texts by exact string equality, as the fast shrink load does, so
// a row text turns or mirrors only when it equals one of these byte for byte.
const char* const kOrientationAsIs = "As Is";
const char* const kOrientationRotate90CW = "Rotate 90\u00BA Clockwise";
const char* const kOrientationRotate90CCW = "Rotate 90\u00BA Counter-Clockwise";
const char* const kOrientationRotate180 = "Rotate 180\u00BA";
const char* const kOrientationFlipLeft = "Flip Left";
const char* const kOrientationFlipDown = "Flip Down";

namespace fs = std::filesystem;

namespace {

// Folder search masks; extensions match in any letter case (cameras write ".JPG").
bool MatchesMask(const fs::path& file) {
  // The mask list is read once, at the first call. The extension keeps its leading dot and is
  // lowercased, so ".JPG" matches only if the list holds ".jpg".
  static const std::vector<std::string> kMasks = FolderSearchExtensions();
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::find(kMasks.begin(), kMasks.end(), ext) != kMasks.end();
}

// A name that starts with '.' counts as hidden, for files and folders alike.
bool IsHidden(const fs::path& path) {
  const std::string name = path.filename().string();
  return !name.empty() && name.front() == '.';
}

std::string FolderOf(const std::string& fileName) {
  // The folder keeps its trailing "/", and a name without any "/" gets "./": "a/b.jpg" gives "a/"
  // here and "b.jpg" in NameOf.
  const std::size_t slash = fileName.find_last_of('/');
  return slash == std::string::npos ? std::string("./") : fileName.substr(0, slash + 1);
}

std::string NameOf(const std::string& fileName) {
  const std::size_t slash = fileName.find_last_of('/');
  return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

// A chosen folder is taken without trailing separators ("photos/" is "photos"), but the
// root folder stays "/".
std::string WithoutTrailingSlashes(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

FileList::FileList(THost& host, StatusLog& log, const JobSettings& settings)
    : host_(host), log_(log), settings_(settings) {}

// Only the three turning EXIF values map to a turn. The mirrored values, and any value outside
// 1..8, become "As Is", so no row gets "Flip Left" or "Flip Down" from EXIF.
std::string FileList::OrientationFromExif(int exifOrientation) {
  switch (exifOrientation) {
    case 6:
      return kOrientationRotate90CW;
    case 8:
      return kOrientationRotate90CCW;
    case 3:
      return kOrientationRotate180;
    default:
      return kOrientationAsIs;
  }
}

int FileList::ReadExifOrientation(const std::string& fileName) {
  // A private reader: the work image's own may be busy with a run.
  TImageIO io;
  io.ParamsFromFile(fileName);
  return io.Params.EXIF_Orientation;
}

std::string FileList::DetectOrientation(const std::string& fileName) const {
  // With detection off, no file is opened at all.
  if (!settings_.Checked("useexiforientation")) return kOrientationAsIs;
  return OrientationFromExif(ReadExifOrientation(fileName));
}

void FileList::AppendFile(const std::string& fileName, const std::string& actualPath) {
  FileRow row;
  row.Col_Filename = NameOf(fileName);
  row.Col_Orientation = DetectOrientation(fileName);
  row.Col_FilePath = FolderOf(fileName);
  // Files added one by one have no search root, so their actual path is their own folder.
  row.Col_ActualPath = actualPath.empty() ? row.Col_FilePath : actualPath;
  rows_.push_back(std::move(row));
}

void FileList::AddFiles(const std::vector<std::string>& fileNames) {
  const int before = Count();
  if (!fileNames.empty()) {
    host_.SetBusy(true);
    for (const std::string& name : fileNames) AppendFile(name, {});
  }
  // The "Images Added" line is logged and the busy state cleared even when no names were given (it
  // then reports 0).
  log_.InsertTop(std::to_string(Count() - before) + " Images Added");
  host_.SetBusy(false);
  UpdateCount();
}

void FileList::AddFolderTree(const std::string& root, bool includeSubfolders) {
  // The choice is stored before searching because Search reads the member, and later dropped
  // folders reuse it.
  includeSubfolders_ = includeSubfolders;
  const int before = Count();
  host_.SetBusy(true);
  log_.InsertTop("Searching for Images...");
  Search(WithoutTrailingSlashes(root));
  log_.InsertTop(std::to_string(Count() - before) + " Images Added");
  host_.SetBusy(false);
  UpdateCount();
}

std::vector<std::string> FileList::FindPictures(const std::string& root, bool includeSubfolders) {
  // A root that cannot be opened leaves ec set, so the loop never runs and the result is empty. An
  // error while advancing ends the loop but keeps the files already found.
  std::error_code ec;
  std::vector<fs::path> found;
  auto consider = [&](const fs::directory_entry& entry) {
    // Each entry has its own error code, so a file whose type cannot be read is only skipped.
    std::error_code fileEc;
    if (entry.is_regular_file(fileEc) && MatchesMask(entry.path())) found.push_back(entry.path());
  };
  if (includeSubfolders) {
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (IsHidden(it->path())) {
        // A hidden folder is neither listed nor entered: disabling the pending recursion keeps its
        // contents out of the search.
        if (it->is_directory(ec)) it.disable_recursion_pending();
        continue;
      }
      consider(*it);
    }
  } else {
    fs::directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
      if (!IsHidden(it->path())) consider(*it);
  }
  // Name order, so that numbering does not depend on how the file system stores folders.
  std::sort(found.begin(), found.end());
  return {found.begin(), found.end()};
}

void FileList::Search(const std::string& root) {
  // The actual path of every file found is the search root with one "/".
  const std::string actualPath = root.ends_with('/') ? root : root + "/";
  for (const std::string& file : FindPictures(root, includeSubfolders_))
    AddFoundFile(file, actualPath);
}

void FileList::AddFoundFile(const std::string& fileName, const std::string& actualPath) {
  AppendFile(fileName, actualPath);
  // Letting the host handle its events after every file keeps the window responsive and shows the
  // list growing.
  host_.ProcessMessages();  // the list grows visibly during a long search
}

void FileList::DropItems(const std::vector<std::string>& names) {
  const int before = Count();
  host_.SetBusy(true);
  log_.InsertTop("Searching for Images...");
  // Folders are collected first and searched after the loop, so the dropped files come before
  // anything a dropped folder adds.
  std::vector<std::string> folders;
  for (const std::string& name : names) {
    std::error_code ec;
    if (fs::is_directory(name, ec))
      folders.push_back(WithoutTrailingSlashes(name));
    else if (fs::exists(name, ec))
      AppendFile(name, {});  // dropped files are listed whatever they hold
  }
  for (const std::string& folder : folders) Search(folder);
  UpdateCount();
  host_.SetBusy(false);
  log_.InsertTop(std::to_string(Count() - before) + " Images Added");
}

void FileList::DeleteSelected(const std::vector<int>& selected) {
  if (selected.empty()) return;
  if (host_.AskYesNo("Do You Want to Delete these " + std::to_string(selected.size()) +
                     " images from this list")) {
    // Sorting from high to low and dropping duplicates means each erase leaves the indices still
    // to be erased unchanged; indices outside the list are ignored.
    std::vector<int> rows = selected;
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int row : rows)
      if (row >= 0 && row < Count()) rows_.erase(rows_.begin() + row);
  }
  // The count is shown again even when the answer is No.
  host_.SetCount(Count());
}

void FileList::ClearList() {
  if (!host_.AskYesNo("Do You Want to Clear this list?")) return;
  rows_.clear();
  host_.SetCount(0);
  host_.SetProgress(0, 0);
  host_.ClearPane(TPane::Before);
  host_.ClearPane(TPane::After);
  host_.SetPaneCaption(TPane::Before, "Before");
  host_.SetPaneCaption(TPane::After, "After");
  for (TButton b : {TButton::Start, TButton::Stop, TButton::Zip, TButton::Clear})
    host_.SetButtonEnabled(b, false);
  log_.Clear();
}

void FileList::UpdateCount() {
  host_.SetCount(Count());
  const bool any = Count() > 0;
  host_.SetButtonEnabled(TButton::Clear, any);
  host_.SetButtonEnabled(TButton::Start, any);
  host_.SetButtonEnabled(TButton::Zip, any);
  // Stop is only ever switched off here, when the list is empty; enabling it is left to others.
  if (!any) host_.SetButtonEnabled(TButton::Stop, false);
}

void FileList::MoveRow(int from, int to) {
  // The row ends at index to of the final list. From 0 to 2 in A,B,C: A is removed (B,C), then
  // inserted at 2, giving B,C,A.
  if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to) return;
  FileRow row = std::move(rows_[from]);
  rows_.erase(rows_.begin() + from);
  rows_.insert(rows_.begin() + to, std::move(row));
}

int FileList::MoveRows(const std::vector<int>& rows, int target) {
  // Flags rather than the index list itself, so duplicate or out-of-range indices move nothing
  // twice.
  std::vector<bool> moving(rows_.size(), false);
  for (int row : rows)
    if (row >= 0 && row < Count()) moving[row] = true;
  std::vector<FileRow> block, kept;
  int insertAt = 0;  // kept rows that stay above the block
  for (int i = 0; i < Count(); ++i) {
    if (moving[i]) {
      block.push_back(std::move(rows_[i]));
    } else {
      // Counts the kept rows above target. Moving {0} to target 3 in A,B,C,D keeps B,C,D, with B
      // and C above index 3, so insertAt is 2 and the list becomes B,C,A,D.
      if (i < target) ++insertAt;
      kept.push_back(std::move(rows_[i]));
    }
  }
  kept.insert(kept.begin() + insertAt, std::make_move_iterator(block.begin()),
              std::make_move_iterator(block.end()));
  rows_ = std::move(kept);
  return insertAt;
}

void FileList::SetOrientation(const std::vector<int>& rows, const std::string& text) {
  for (int i : rows) {
    if (i < 0 || i >= Count()) continue;
    FileRow& row = rows_[i];
    // "EXIF" reads the file even when auto-detection is off; any other text is stored as given,
    // without checking it against the six orientation texts.
    row.Col_Orientation =
        text == "EXIF"
            ? OrientationFromExif(ReadExifOrientation(row.Col_FilePath + row.Col_Filename))
            : text;
  }
}

void FileList::SetAllOrientation(const std::string& text) {
  std::vector<int> all(rows_.size());
  for (int i = 0; i < Count(); ++i) all[i] = i;
  SetOrientation(all, text);
}

void FileList::SetSelectedOrientation(const std::vector<int>& selected, const std::string& text) {
  SetOrientation(selected, text);
}

}  // namespace scalvo
