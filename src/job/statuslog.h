// StatusLog: the run's log, newest line first, mirrored to the host.
#pragma once

#include <deque>
#include <string>

namespace scalvo {

class THost;

class StatusLog {
 public:
  explicit StatusLog(THost& host) : host_(host) {}

  void InsertTop(const std::string& line) { Insert(0, line); }
  // Just below the newest line (where an effects error goes, under its "Loading" line).
  void InsertSecond(const std::string& line) { Insert(lines_.empty() ? 0 : 1, line); }
  void DeleteLine(int index);
  void Clear();

  int Count() const { return static_cast<int>(lines_.size()); }
  const std::string& Line(int index) const { return lines_[index]; }
  const std::deque<std::string>& Lines() const { return lines_; }

 private:
  void Insert(int index, const std::string& line);

  THost& host_;
  std::deque<std::string> lines_;
};

}  // namespace scalvo
