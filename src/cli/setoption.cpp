#include "cli/setoption.h"

#include "cli/suggest.h"
#include "job/jobsettings.h"

namespace scalvo {

namespace {

// The entry of values that matches text in any letter case, or text itself. The lists
// hold no two entries that differ only in case, so the match is never ambiguous.
std::string ListedSpelling(const std::string& text, const std::vector<std::string>& values) {
  const std::string folded = FoldCase(text);
  for (const std::string& value : values)
    if (FoldCase(value) == folded) return value;
  return text;
}

}  // namespace

bool ApplySetting(JobSettings& settings, const std::string& name, const std::string& value,
                  std::string& error) {
  const TOptionInfo* option = nullptr;
  std::vector<std::string> names;
  for (const TOptionInfo& o : JobSettings::Options()) {
    names.push_back(o.Name);
    if (FoldCase(o.Name) == FoldCase(name)) option = &o;
  }
  if (!option) {
    error = "unknown option \"" + name + "\"" + DidYouMean(name, names);
    return false;
  }
  std::string spelled = value;
  if (option->Kind == TOptionKind::Choice) spelled = ListedSpelling(value, option->Values);
  if (option->Kind == TOptionKind::Check) spelled = ListedSpelling(value, {"true", "false"});
  if (settings.Set(option->Name, spelled, &error)) return true;
  if (option->Kind == TOptionKind::Choice) error += DidYouMean(value, option->Values);
  return false;
}

}  // namespace scalvo
