/*
 * Finds an "8BIM" image resource by searching the raw bytes for its signature and big-endian id,
 * then skipping the resource name to reach the size field.
 */
#include "engine/meta/photoshop.h"

#include <algorithm>

#include "engine/stream/byteorder.h"

namespace scalvo {

std::optional<TPhotoshopResource> FindPhotoshopResource(const std::uint8_t* bytes,
                                                        std::size_t length, std::uint16_t id) {
  if (!bytes) return std::nullopt;
  const std::uint8_t signature[] = {'8', 'B', 'I', 'M', std::uint8_t(id >> 8), std::uint8_t(id)};
  const std::uint8_t* end = bytes + length;
  const std::uint8_t* found = std::search(bytes, end, std::begin(signature), std::end(signature));
  if (found == end) return std::nullopt;
  std::size_t pos = std::size_t(found - bytes) + sizeof signature;
  if (pos >= length) return std::nullopt;
  // The name is a Pascal string (length byte first) padded to an even length.
  pos += (std::size_t(bytes[pos]) + 2) & ~std::size_t(1);
  // The 4-byte big-endian size must fit, and the data offset points just past it.
  if (pos > length || length - pos < 4) return std::nullopt;
  return TPhotoshopResource{pos + 4, ReadBE32(bytes + pos)};
}

}  // namespace scalvo
