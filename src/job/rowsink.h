// TRowSink: where what the user sees of one row goes: straight to the host and the status
// log, or into a record that a run of several files at once releases in row order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/image/imbitmap.h"
#include "job/host.h"
#include "job/statuslog.h"

namespace scalvo {

class TRowSink {
 public:
  virtual ~TRowSink() = default;
  virtual void Progress(int position, int maximum) = 0;
  virtual void ProcessMessages() = 0;
  virtual void PaneCaption(TPane pane, const std::string& caption) = 0;
  virtual void Picture(TPane pane, const TImBitmap& picture) = 0;
  virtual void LogTop(const std::string& line) = 0;
  // Just below the newest line.
  virtual void LogSecond(const std::string& line) = 0;
  // Once per saved file: the 51st line goes when the log holds more than 50.
  virtual void TrimLog() = 0;
};

// Passes every call on at once.
class TDirectRowSink : public TRowSink {
 public:
  TDirectRowSink(THost& host, StatusLog& log) : host_(host), log_(log) {}
  void Progress(int position, int maximum) override { host_.SetProgress(position, maximum); }
  void ProcessMessages() override { host_.ProcessMessages(); }
  void PaneCaption(TPane pane, const std::string& caption) override {
    host_.SetPaneCaption(pane, caption);
  }
  void Picture(TPane pane, const TImBitmap& picture) override { host_.ShowPicture(pane, picture); }
  void LogTop(const std::string& line) override { log_.InsertTop(line); }
  void LogSecond(const std::string& line) override { log_.InsertSecond(line); }
  void TrimLog() override {
    if (log_.Count() > 50) log_.DeleteLine(50);
  }

 private:
  THost& host_;
  StatusLog& log_;
};

// Keeps the calls, with a copy of each picture when the host shows pictures, until
// ReplayTo passes them on in the order they came.
class TRowRecord : public TRowSink {
 public:
  explicit TRowRecord(bool keepPictures = true) : keepPictures_(keepPictures) {}
  void Progress(int position, int maximum) override;
  void ProcessMessages() override;
  void PaneCaption(TPane pane, const std::string& caption) override;
  void Picture(TPane pane, const TImBitmap& picture) override;
  void LogTop(const std::string& line) override;
  void LogSecond(const std::string& line) override;
  void TrimLog() override;

  void ReplayTo(TRowSink& sink) const;
  // Forgets every call and releases the pictures.
  void Clear() { calls_.clear(); }

 private:
  enum class Kind { Progress, ProcessMessages, PaneCaption, Picture, LogTop, LogSecond, TrimLog };
  struct Call {
    Kind kind;
    int a = 0, b = 0;  // progress position and maximum, or the pane
    std::string text;
    std::shared_ptr<TImBitmap> picture;
  };
  bool keepPictures_;
  std::vector<Call> calls_;
};

}  // namespace scalvo
