/*
 * Each change is made to the line deque first and then reported to the host with the same index,
 * so the host's copy matches.
 */
#include "job/statuslog.h"

#include "job/host.h"

namespace scalvo {

void StatusLog::Insert(int index, const std::string& line) {
  lines_.insert(lines_.begin() + index, line);
  host_.LogInserted(index, line);
}

void StatusLog::DeleteLine(int index) {
  // An out-of-range index changes nothing and is not reported.
  if (index < 0 || index >= Count()) return;
  lines_.erase(lines_.begin() + index);
  host_.LogRemoved(index);
}

void StatusLog::Clear() {
  lines_.clear();
  host_.LogCleared();
}

}  // namespace scalvo
