// --shard K/N: one of N parts of a job, for N machines or containers that share it.
#pragma once

#include <string>

namespace scalvo {

struct Shard {
  int index = 1;  // K, from 1
  int count = 1;  // N
  // Whether the row (0-based index in the whole list) belongs to this part: rows K, K+N,
  // K+2N, ... counted from 1.
  bool Contains(int row) const { return row % count == index - 1; }
};

// Reads "K/N" with 1 <= K <= N. Returns false with a one-line message otherwise.
bool ParseShard(const std::string& text, Shard& shard, std::string& error);

}  // namespace scalvo
