// The IPTC buffer parser (with or without the Photoshop resource header), and the buffer
// written back from the records read.
#include <cstddef>
#include <cstdint>

#include "engine/meta/iptc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  scalvo::TImIPTCInfoList list;
  if (!list.LoadFromStandardBuffer(data, size)) return 0;
  for (const bool withHeader : {false, true}) {
    const auto bytes = list.SaveToStandardBuffer(withHeader);
    scalvo::TImIPTCInfoList again;
    again.LoadFromStandardBuffer(bytes.data(), bytes.size());
  }
  return 0;
}
