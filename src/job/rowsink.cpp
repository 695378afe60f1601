/*
 * Stores each TRowSink call as a Call in calls_, in arrival order, and ReplayTo forwards them to
 * another sink in that same order. Pictures are deep-copied through Assign into shared bitmaps, so
 * the caller may change its own picture after the call. With keepPictures_ off, picture calls are
 * dropped and never replayed.
 */
#include "job/rowsink.h"

namespace scalvo {

void TRowRecord::Progress(int position, int maximum) {
  calls_.push_back({Kind::Progress, position, maximum, {}, {}});
}

void TRowRecord::ProcessMessages() {
  calls_.push_back({Kind::ProcessMessages, 0, 0, {}, {}});
}

void TRowRecord::PaneCaption(TPane pane, const std::string& caption) {
  // The pane travels in field a as an int and is cast back to TPane in ReplayTo.
  calls_.push_back({Kind::PaneCaption, int(pane), 0, caption, {}});
}

void TRowRecord::Picture(TPane pane, const TImBitmap& picture) {
  if (!keepPictures_) return;
  auto copy = std::make_shared<TImBitmap>();
  copy->Assign(picture);
  calls_.push_back({Kind::Picture, int(pane), 0, {}, std::move(copy)});
}

void TRowRecord::LogTop(const std::string& line) {
  calls_.push_back({Kind::LogTop, 0, 0, line, {}});
}

void TRowRecord::LogSecond(const std::string& line) {
  calls_.push_back({Kind::LogSecond, 0, 0, line, {}});
}

void TRowRecord::TrimLog() {
  calls_.push_back({Kind::TrimLog, 0, 0, {}, {}});
}

void TRowRecord::ReplayTo(TRowSink& sink) const {
  for (const Call& call : calls_) {
    switch (call.kind) {
      case Kind::Progress:
        sink.Progress(call.a, call.b);
        break;
      case Kind::ProcessMessages:
        sink.ProcessMessages();
        break;
      case Kind::PaneCaption:
        sink.PaneCaption(TPane(call.a), call.text);
        break;
      case Kind::Picture:
        // The pointer is never null here, because Picture entries are only pushed together with a
        // fresh copy.
        sink.Picture(TPane(call.a), *call.picture);
        break;
      case Kind::LogTop:
        sink.LogTop(call.text);
        break;
      case Kind::LogSecond:
        sink.LogSecond(call.text);
        break;
      case Kind::TrimLog:
        sink.TrimLog();
        break;
    }
  }
}

}  // namespace scalvo
