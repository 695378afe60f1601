// Pixel memory: aligned blocks from the general heap or from the operating system.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/image/imtypes.h"

namespace scalvo {

// One block of pixel memory, released with the allocator that gave it.
class TImMemoryBlock {
 public:
  TImMemoryBlock() = default;
  TImMemoryBlock(TImMemoryBlock&& other) noexcept;
  TImMemoryBlock& operator=(TImMemoryBlock&& other) noexcept;
  ~TImMemoryBlock();

  // A block of bytes + 128 bytes whose usable start is aligned up to 64. immaHeap takes
  // the general heap, immaSystem the operating system (zero-filled), immaAuto the heap
  // below 1 MiB and otherwise, or when the heap refuses, the system. Empty on failure.
  static TImMemoryBlock Allocate(std::uint64_t bytes, TImMemoryAllocator allocator);

  std::uint8_t* Data() const { return data_; }
  explicit operator bool() const { return data_ != nullptr; }
  bool FromSystem() const { return system_; }

  // Test hook, process-wide: blocks larger than this many bytes are refused (0: no limit).
  // Lets tests reach the fallbacks that real machines only meet when memory runs short.
  static void SetLargestBlockForTesting(std::uint64_t bytes);

 private:
  void Release();

  void* base_ = nullptr;
  std::size_t length_ = 0;
  bool system_ = false;
  std::uint8_t* data_ = nullptr;
};

// Total physical memory of the machine in bytes, or -1 when it cannot be learned.
std::int64_t PhysicalMemoryBytes();

}  // namespace scalvo
