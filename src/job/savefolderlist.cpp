/*
 * Keeps the two fixed entries in front and the remembered folders after them, in the order they
 * were first chosen.
 */
#include "job/savefolderlist.h"

#include <algorithm>

namespace scalvo {

void SaveFolderList::Remember(const std::string& folder) {
  if (std::find(items_.begin(), items_.end(), folder) == items_.end()) items_.push_back(folder);
  constexpr std::size_t kFixed = 2;
  // With six remembered folders, a seventh makes nine items, so index 2, the oldest remembered
  // folder, is erased.
  if (items_.size() > kFixed + kMaxRemembered) items_.erase(items_.begin() + kFixed);
}

void SaveFolderList::Clear() {
  items_ = {kNoFolder, kSourceFolder};
}

}  // namespace scalvo
