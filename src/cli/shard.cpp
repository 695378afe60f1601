/*
 * Reads --shard K/N. Both sides must be whole decimal numbers with 1 <= K <= N; a missing slash,
 * extra text such as "2/3/4", or K outside 1..N fails with one error line and leaves shard
 * untouched.
 */
#include "cli/shard.h"

#include <charconv>

namespace scalvo {

namespace {

bool ParseWhole(std::string_view text, int& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool ParseShard(const std::string& text, Shard& shard, std::string& error) {
  const std::size_t slash = text.find('/');
  int k = 0, n = 0;
  if (slash == std::string::npos || !ParseWhole(std::string_view(text).substr(0, slash), k) ||
      !ParseWhole(std::string_view(text).substr(slash + 1), n) || n < 1 || k < 1 || k > n) {
    error = "--shard needs K/N with 1 <= K <= N, got \"" + text + "\"";
    return false;
  }
  shard = {k, n};
  return true;
}

}  // namespace scalvo
