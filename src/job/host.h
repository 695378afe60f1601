// THost: what the job core asks of whoever drives it (the window, the command line, tests).
#pragma once

#include <string>

namespace scalvo {

class TImBitmap;

enum class TPane { Before, After };

// Buttons whose enabling the job core decides.
enum class TButton { Clear, Start, Stop, Zip, SelectFolder };

class THost {
 public:
  virtual ~THost() = default;

  // The status log changed: a line was inserted at index (0 = newest), removed, or all
  // lines were cleared.
  virtual void LogInserted(int /*index*/, const std::string& /*line*/) {}
  virtual void LogRemoved(int /*index*/) {}
  virtual void LogCleared() {}

  // A plain message box.
  virtual void ShowMessage(const std::string& text) = 0;
  // A Yes/No confirmation; true for Yes.
  virtual bool AskYesNo(const std::string& question) = 0;
  // Lets the user interface handle its pending events (the run is on its thread).
  virtual void ProcessMessages() {}

  virtual void SetBusy(bool /*busy*/) {}
  virtual void SetProgress(int /*position*/, int /*maximum*/) {}
  virtual void SetCount(int /*rows*/) {}
  virtual void SetButtonEnabled(TButton /*button*/, bool /*enabled*/) {}
  virtual void FocusSelectFolder() {}

  virtual void SetPaneCaption(TPane /*pane*/, const std::string& /*caption*/) {}
  virtual void ShowPicture(TPane /*pane*/, const TImBitmap& /*picture*/) {}
  // False when ShowPicture shows nothing, so that nobody keeps pictures for it.
  virtual bool ShowsPictures() const { return true; }
  virtual void ClearPane(TPane /*pane*/) {}
};

}  // namespace scalvo
