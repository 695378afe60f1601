/*
 * Allocates pixel blocks from malloc or from anonymous mmap, padded by 128 bytes so the usable
 * start can be moved up to a 64-byte boundary. Each block is move-only; the system_ flag records
 * which allocator gave base_, so Release frees with free or munmap to match. A process-wide limit
 * set by the test hook makes Allocate refuse large requests.
 */
#include "engine/image/immemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <utility>

namespace scalvo {

namespace {
constexpr std::uint64_t kSlack = 128;
constexpr std::uintptr_t kAlignment = 64;
constexpr std::uint64_t kHeapLimit = 1048576;
// Zero means no limit; relaxed ordering suffices because only the value itself is read.
std::atomic<std::uint64_t> g_largestBlock{0};
}  // namespace

TImMemoryBlock::TImMemoryBlock(TImMemoryBlock&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)),
      length_(std::exchange(other.length_, 0)),
      system_(std::exchange(other.system_, false)),
      data_(std::exchange(other.data_, nullptr)) {}

TImMemoryBlock& TImMemoryBlock::operator=(TImMemoryBlock&& other) noexcept {
  if (this != &other) {
    // Frees this block's own memory, with its own allocator, before taking over the other's.
    Release();
    base_ = std::exchange(other.base_, nullptr);
    length_ = std::exchange(other.length_, 0);
    system_ = std::exchange(other.system_, false);
    data_ = std::exchange(other.data_, nullptr);
  }
  return *this;
}

TImMemoryBlock::~TImMemoryBlock() {
  Release();
}

void TImMemoryBlock::Release() {
  if (!base_) return;
  if (system_)
    munmap(base_, length_);
  else
    std::free(base_);
  base_ = data_ = nullptr;
  length_ = 0;
}

TImMemoryBlock TImMemoryBlock::Allocate(std::uint64_t bytes, TImMemoryAllocator allocator) {
  TImMemoryBlock block;
  const std::uint64_t limit = g_largestBlock.load(std::memory_order_relaxed);
  // The first test keeps bytes + kSlack from overflowing size_t.
  if (bytes > std::numeric_limits<std::size_t>::max() - kSlack || (limit && bytes > limit))
    return block;
  const std::size_t length = std::size_t(bytes + kSlack);
  if (allocator == immaHeap || (allocator == immaAuto && length < kHeapLimit)) {
    block.base_ = std::malloc(length);
    block.system_ = false;
  }
  // Reached after malloc failed or was never tried; immaHeap never falls back to mmap.
  if (!block.base_ && allocator != immaHeap) {
    void* mapped =
        mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped != MAP_FAILED) {
      block.base_ = mapped;
      block.system_ = true;
    }
  }
  if (!block.base_) return block;
  block.length_ = length;
  const auto address = reinterpret_cast<std::uintptr_t>(block.base_);
  // The offset is 0..63, always within the slack: a base ending in 16 moves up by 48, an aligned
  // base by (64 - 0) % 64 = 0.
  block.data_ =
      static_cast<std::uint8_t*>(block.base_) + (kAlignment - address % kAlignment) % kAlignment;
  return block;
}

void TImMemoryBlock::SetLargestBlockForTesting(std::uint64_t bytes) {
  g_largestBlock.store(bytes, std::memory_order_relaxed);
}

std::int64_t PhysicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  // sysconf reports failure as -1.
  if (pages <= 0 || pageSize <= 0) return -1;
  return std::int64_t(pages) * pageSize;
}

}  // namespace scalvo
