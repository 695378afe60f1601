// Field access to the IPTC records of the file parameters record.
#include <algorithm>

#include "engine/io/fileparams.h"

namespace scalvo {

namespace {
// Record 2, dataset 25 is the one pair read and written as a comma-separated list; every other
// pair is treated as a single value.
constexpr int kKeywordsRecord = 2;
constexpr int kKeywordsDataset = 25;

bool IsKeywords(int record, int dataset) {
  return record == kKeywordsRecord && dataset == kKeywordsDataset;
}

// Strips trailing NUL bytes and turns each carriage return into a space, so stored strings read
// back as plain text.
std::string Cleaned(std::string text) {
  while (!text.empty() && text.back() == '\0') text.pop_back();
  std::replace(text.begin(), text.end(), '\r', ' ');
  return text;
}

std::string Trimmed(const std::string& text) {
  constexpr const char* kBlanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string::npos) return {};
  // The length runs from the first to the last non-blank character inclusive; text made only of
  // blanks gives an empty string.
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}
}  // namespace

// Every item matching both numbers, in stored order, each cleaned; empty when none match.
std::vector<std::string> TFileParams::ReadIPTCFieldList(int record, int dataset) const {
  std::vector<std::string> values;
  for (int i = 0; i < IPTC_Info.GetCount(); ++i)
    if (IPTC_Info.GetRecordNumber(i) == record && IPTC_Info.GetDataSet(i) == dataset)
      values.push_back(Cleaned(IPTC_Info.GetStrings(i)));
  return values;
}

std::string TFileParams::ReadIPTCField(int record, int dataset) const {
  const std::vector<std::string> values = ReadIPTCFieldList(record, dataset);
  if (values.empty()) return {};
  // Other pairs yield only the first matching item; keywords are joined with ", ", so items "a"
  // and "b" read back as "a, b".
  if (!IsKeywords(record, dataset)) return values.front();
  std::string joined;
  for (const std::string& value : values) joined += (joined.empty() ? "" : ", ") + value;
  return joined;
}

void TFileParams::WriteIPTCField(int record, int dataset, const std::string& text) {
  if (IsKeywords(record, dataset)) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Splits on every comma and trims each piece: "a, b,,c" gives "a", "b", "", "c", and the list
    // overload then drops the empty piece, storing three items.
    for (;;) {
      const std::size_t comma = text.find(',', start);
      parts.push_back(Trimmed(text.substr(start, comma - start)));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    WriteIPTCField(record, dataset, parts);
    return;
  }
  // A single-value pair touches only the item IndexOf finds: empty text deletes it, new text is
  // added only when non-empty, and equal text leaves it untouched.
  const int index = IPTC_Info.IndexOf(record, dataset);
  if (index < 0) {
    if (!text.empty()) IPTC_Info.AddStringItem(record, dataset, text);
  } else if (text.empty()) {
    IPTC_Info.DeleteItem(index);
  } else if (IPTC_Info.GetStrings(index) != text) {
    IPTC_Info.SetStrings(index, text);
  }
}

void TFileParams::WriteIPTCField(int record, int dataset, const std::vector<std::string>& values) {
  std::vector<std::string> wanted;
  for (const std::string& value : values)
    if (!value.empty()) wanted.push_back(value);
  std::vector<std::string> current;
  for (int i = 0; i < IPTC_Info.GetCount(); ++i)
    if (IPTC_Info.GetRecordNumber(i) == record && IPTC_Info.GetDataSet(i) == dataset)
      current.push_back(IPTC_Info.GetStrings(i));
  // Rewriting what is there must not count as a change: a change rebuilds the whole
  // Photoshop segment of a JPEG save.
  if (current == wanted) return;
  // New items go where the item IndexOf finds stood, or at the end when there is none, so the
  // field keeps its place in the list.
  int at = IPTC_Info.IndexOf(record, dataset);
  if (at < 0) at = IPTC_Info.GetCount();
  ClearIPTCField(record, dataset);
  for (const std::string& value : wanted) IPTC_Info.InsertStringItem(at++, record, value, dataset);
}

void TFileParams::ClearIPTCField(int record, int dataset) {
  // Walks backwards so a deletion never shifts an index still to be visited.
  for (int i = IPTC_Info.GetCount() - 1; i >= 0; --i)
    if (IPTC_Info.GetRecordNumber(i) == record && IPTC_Info.GetDataSet(i) == dataset)
      IPTC_Info.DeleteItem(i);
}

}  // namespace scalvo
