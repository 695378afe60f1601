// Where a reader that keeps no picture buffer delivers its rows.
#pragma once

#include <cstdint>
#include <functional>

namespace scalvo {

// begin learns the decoded size, and whether an alpha channel comes with the rows, before
// any row (false stops the read and sets Aborting); row then gets each 24-bit row (blue,
// green, red) in order with its alpha row (null without), valid during the call.
// buffer, when set, may name where the next 24-bit row is to be decoded (null: anywhere),
// sparing the sink a copy; row then gets that address.
struct TDecodeRowSink {
  std::function<bool(int width, int height, bool alpha)> begin;
  std::function<void(const std::uint8_t* row, const std::uint8_t* alpha)> row;
  std::function<std::uint8_t*()> buffer;
};

}  // namespace scalvo
