// JobSettings: every option of the job, keyed by its control name, read at the moment a
// stage needs it. The window's controls edit this object; the command line and the tests
// set it directly.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/image/imtypes.h"

namespace scalvo {

// Raised by the strict reads and by ParseWebColor on text of the wrong form.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TOptionKind {
  Choice,       // one of Values, compared case-sensitively
  WholeNumber,  // free text read as a whole number
  Spin,         // whole number within Minimum..Maximum, Step
  TrackBar,     // whole number within Minimum..Maximum
  Check,        // "true" or "false"
  Colour,       // "#RRGGBB"
  FontName,     // an installed font
  FreeText,
  FolderBox,  // editable text with a list of remembered folders
};

enum class TOptionGroup {
  ImageSettings,
  FilenameChanger,
  ImageEffects,
  TextCaption,
  SavingOptions
};

// The caption the window shows above a group's rows.
const char* GroupCaption(TOptionGroup group);

struct TOptionInfo {
  std::string Name;     // the control name, the key everywhere
  std::string Caption;  // the row's caption in the window
  TOptionKind Kind;
  TOptionGroup Group;
  std::string Default;              // as value text
  std::vector<std::string> Values;  // choices
  int Minimum = 0;
  int Maximum = 0;
  int Step = 1;
  std::string Parent;  // a child row names the row it is shown under
};

class JobSettings {
 public:
  JobSettings();  // every option at its default

  // Every option in window order (groups, then rows as shown).
  static const std::vector<TOptionInfo>& Options();
  static const TOptionInfo* Find(std::string_view name);

  // The current value text; checks read "true"/"false". Unknown names throw
  // std::out_of_range (a programming error, not user input).
  const std::string& Text(std::string_view name) const;
  bool Checked(std::string_view name) const;
  // Spin and track bar: the number. Other kinds: the lenient read of the text.
  int Number(std::string_view name) const;
  // The strict read of the text; throws EConvertError on text that is not a whole number.
  int StrictNumber(std::string_view name) const;

  // Sets a value as the window would hold it. Returns false and leaves the value alone
  // when the name is unknown or the text is not allowed for the option; error then holds
  // a one-line message naming the option and what it accepts.
  bool Set(std::string_view name, const std::string& value, std::string* error = nullptr);
  void SetChecked(std::string_view name, bool checked);
  void ResetToDefaults();

  // Called after every change with the option's name (the window refreshes its control).
  std::function<void(const std::string& name)> OnChanged;

 private:
  std::vector<std::string> values_;  // parallel to Options()
};

// Lenient read: decimal, or hexadecimal after a leading "$"; 0 for anything else.
int LenientInt(std::string_view text);
// Strict read: the same forms; throws EConvertError otherwise.
int StrictInt(std::string_view text);
// "#RRGGBB" to a colour 00BBGGRR; throws EConvertError on any other form.
TColor ParseWebColor(std::string_view text);

}  // namespace scalvo
