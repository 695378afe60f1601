// Image resources of a Photoshop block ("8BIM" resources, as a JPEG APP13 holds them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace scalvo {

constexpr std::uint16_t kResolutionResource = 0x03ED;
constexpr std::uint16_t kIptcResource = 0x0404;

struct TPhotoshopResource {
  std::size_t offset = 0;  // of the resource data in the block
  std::size_t size = 0;    // as declared; may run past the block's end
};

// The first resource with the id, found by its signature and id anywhere in the bytes;
// none when its header does not fit in them.
std::optional<TPhotoshopResource> FindPhotoshopResource(const std::uint8_t* bytes,
                                                        std::size_t length, std::uint16_t id);

}  // namespace scalvo
