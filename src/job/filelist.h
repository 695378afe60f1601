// FileList: the job's input, one row per picture file, in processing and numbering order.
#pragma once

#include <string>
#include <vector>

namespace scalvo {

class THost;
class StatusLog;
class JobSettings;

struct FileRow {
  std::string Col_Filename;     // the file's name without folder
  std::string Col_Orientation;  // one of the six orientation texts
  std::string Col_FilePath;     // the file's folder, ending with "/"
  std::string Col_ActualPath;   // the folder it was found under, ending with "/"
};

// The six orientation texts of a row. The character after "90" and "180" is U+00BA.
extern const char* const kOrientationAsIs;
extern const char* const kOrientationRotate90CW;
extern const char* const kOrientationRotate90CCW;
extern const char* const kOrientationRotate180;
extern const char* const kOrientationFlipLeft;
extern const char* const kOrientationFlipDown;

class FileList {
 public:
  FileList(THost& host, StatusLog& log, const JobSettings& settings);

  int Count() const { return static_cast<int>(rows_.size()); }
  const FileRow& Row(int index) const { return rows_[index]; }
  FileRow& Row(int index) { return rows_[index]; }
  const std::vector<FileRow>& Rows() const { return rows_; }

  // Appends a row as it stands (no file is read); the list's owner fills its texts.
  void AddRow(FileRow row) { rows_.push_back(std::move(row)); }
  // Adds the chosen files in the given order ("Load Files" after its dialog).
  void AddFiles(const std::vector<std::string>& fileNames);
  // Searches a folder for pictures ("Load Folders" after its dialog and question); the
  // subfolder choice stays in force for later searches, dropped folders included.
  void AddFolderTree(const std::string& root, bool includeSubfolders);
  // Adds dropped files (not checked against the masks) and searches dropped folders.
  void DropItems(const std::vector<std::string>& names);
  // Asks, then deletes the given rows.
  void DeleteSelected(const std::vector<int>& rows);
  // Asks, then empties the list, the panes and the log.
  void ClearList();
  // Shows the count and sets the buttons that depend on it.
  void UpdateCount();
  // Moves a row (dragging in the grid).
  void MoveRow(int from, int to);
  // Moves several rows as a block, in their list order, to just before the row that is at
  // index target now (target == Count() for the end). Returns the block's first new index.
  int MoveRows(const std::vector<int>& rows, int target);

  // Sets the orientation of every row, or of the given rows; the text "EXIF" reads each
  // file's EXIF orientation instead.
  void SetAllOrientation(const std::string& text);
  void SetSelectedOrientation(const std::vector<int>& rows, const std::string& text);

  // Orientation text of a new row: from the file's EXIF orientation when auto-detection
  // is on, else "As Is".
  std::string DetectOrientation(const std::string& fileName) const;
  // The row text for an EXIF orientation (6, 8 and 3 turn; everything else is "As Is").
  static std::string OrientationFromExif(int exifOrientation);
  // The picture files a folder search of root finds, in the order it lists them (root as
  // the search takes it: without trailing separators). Reads the folders only.
  static std::vector<std::string> FindPictures(const std::string& root, bool includeSubfolders);

 private:
  static int ReadExifOrientation(const std::string& fileName);
  void AppendFile(const std::string& fileName, const std::string& actualPath);
  void Search(const std::string& root);
  void AddFoundFile(const std::string& fileName, const std::string& actualPath);
  void SetOrientation(const std::vector<int>& rows, const std::string& text);

  THost& host_;
  StatusLog& log_;
  const JobSettings& settings_;
  std::vector<FileRow> rows_;
  bool includeSubfolders_ = true;
};

}  // namespace scalvo
