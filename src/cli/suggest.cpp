/*
 * Finds the words a mistyped one most likely meant. NearestWords folds both sides to ASCII lower
 * case, measures Levenshtein distance with EditDistance and keeps the closest candidates.
 * DidYouMean wraps them into a hint for the end of an error line.
 */
#include "cli/suggest.h"

#include <algorithm>
#include <numeric>

namespace scalvo {

namespace {

std::size_t EditDistance(std::string_view a, std::string_view b) {
  // Only two rows of the distance table are kept. previous starts as 0..|b|, the cost of building
  // each prefix of b from nothing, and after the last swap it holds the final row: "colr" against
  // "color" gives 1.
  std::vector<std::size_t> previous(b.size() + 1), current(b.size() + 1);
  std::iota(previous.begin(), previous.end(), 0);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j)
      current[j] = std::min(
          {previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    std::swap(previous, current);
  }
  return previous[b.size()];
}

}  // namespace

std::string FoldCase(std::string_view text) {
  std::string folded(text);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

std::vector<std::string> NearestWords(std::string_view word,
                                      const std::vector<std::string>& candidates) {
  const std::string folded = FoldCase(word);
  // A third of the word may be wrong, but at least two edits are allowed on short words.
  const std::size_t limit = std::max<std::size_t>(2, folded.size() / 3);
  std::size_t best = limit + 1;
  std::vector<std::string> nearest;
  for (const std::string& candidate : candidates) {
    const std::string other = FoldCase(candidate);
    std::size_t distance = EditDistance(folded, other);
    // A typed prefix of at least three letters counts as one edit, as with "resize" for
    // "resizewidth".
    if (folded.size() >= 3 && other.starts_with(folded))
      distance = std::min<std::size_t>(distance, 1);
    if (distance > best || other.empty()) continue;
    if (distance < best) nearest.clear();
    best = distance;
    // A spelling listed twice is kept only once.
    if (std::find(nearest.begin(), nearest.end(), candidate) == nearest.end())
      nearest.push_back(candidate);
  }
  if (nearest.size() > 3) nearest.resize(3);
  return nearest;
}

std::string DidYouMean(std::string_view word, const std::vector<std::string>& candidates) {
  const std::vector<std::string> nearest = NearestWords(word, candidates);
  if (nearest.empty()) return {};
  std::string text = " (did you mean ";
  for (std::size_t i = 0; i < nearest.size(); ++i) {
    // Two words give "a" or "b"; three give "a", "b" or "c".
    if (i > 0) text += i + 1 == nearest.size() ? " or " : ", ";
    text += "\"" + nearest[i] + "\"";
  }
  return text + "?)";
}

}  // namespace scalvo
