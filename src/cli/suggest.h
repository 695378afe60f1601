// Nearest valid words for a mistyped one, for "did you mean ..." hints.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace scalvo {

// Letter case folded for ASCII letters only; other bytes stay as they are.
std::string FoldCase(std::string_view text);

// The candidates closest to word by edit distance, letter case ignored (a candidate that
// starts with word counts as one edit away): those at the smallest distance, at most
// three, in the candidates' order. Empty when none is close enough to be a likely typo.
std::vector<std::string> NearestWords(std::string_view word,
                                      const std::vector<std::string>& candidates);

// " (did you mean "a" or "b"?)" for the nearest candidates, or "" when there are none.
std::string DidYouMean(std::string_view word, const std::vector<std::string>& candidates);

}  // namespace scalvo
