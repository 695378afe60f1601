// SaveFolderList: the remembered folders offered by the save-folder box.
#pragma once

#include <string>
#include <vector>

namespace scalvo {

class SaveFolderList {
 public:
  // The two entries that always lead the list: no folder, and the source folder token.
  static constexpr const char* kNoFolder = "";
  static constexpr const char* kSourceFolder = "[Source Folder]/";
  // Folders remembered after the two fixed entries; the oldest goes first.
  static constexpr int kMaxRemembered = 6;

  SaveFolderList() { Clear(); }

  const std::vector<std::string>& Items() const { return items_; }

  // A folder chosen with "Select Folder": appended unless already listed (names keep their
  // letter case), dropping the oldest remembered folder past the limit.
  void Remember(const std::string& folder);
  // Back to the two fixed entries.
  void Clear();

 private:
  std::vector<std::string> items_;
};

}  // namespace scalvo
