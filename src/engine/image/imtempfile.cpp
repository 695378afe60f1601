/*
 * Keeps an image's rows in an unnamed temporary file and copies them in and out of heap row
 * buffers by offset y * rowlen. CurrentRow reuses one shared buffer, writing the previous row back
 * before loading the next, while HoldRow gives each caller a buffer of its own. The access flags
 * decide whether a row is read from the file when fetched and written back when released. CopyFrom
 * first flushes every row out on the source so the file holds its latest contents.
 */
#include "engine/image/imtempfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <random>

namespace scalvo {

namespace {

constexpr std::int64_t kChunk = 1048576;
constexpr int kNameAttempts = 1000;

std::string SystemTempFolder() {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  // Falls back to /tmp when the standard library cannot name a temporary folder.
  return ec ? std::string("/tmp") : folder.string();
}

std::string RandomName() {
  thread_local std::mt19937 engine{std::random_device{}()};
  std::uniform_int_distribution<std::uint32_t> below(0, 2147483646);
  char name[32];
  std::snprintf(name, sizeof name, "IMG-%08X.tmp", below(engine));
  return name;
}

// Reserves the blocks at once where the file system can, so that a full disk shows up
// now and not as lost rows later.
bool SetFileSize(int fd, std::int64_t size) {
  if (fallocate(fd, 0, 0, off_t(size)) == 0) return true;
  // Any other error, such as a full disk, fails; without fallocate support ftruncate sets the size
  // without reserving blocks.
  if (errno != EOPNOTSUPP && errno != ENOSYS) return false;
  return ftruncate(fd, off_t(size)) == 0;
}

// Runs pread or pwrite to the end, through interruptions and short counts.
template <typename Transfer, typename Byte>
bool TransferAll(Transfer transfer, int fd, Byte* data, std::int64_t count, std::int64_t offset) {
  while (count > 0) {
    const ssize_t n = transfer(fd, data, std::size_t(count), off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    // A zero count also fails, so the loop cannot spin at end of file.
    if (n <= 0) return false;
    data += n;
    count -= n;
    offset += n;
  }
  return true;
}

bool ReadAll(int fd, std::uint8_t* data, std::int64_t count, std::int64_t offset) {
  return TransferAll(pread, fd, data, count, offset);
}

bool WriteAll(int fd, const std::uint8_t* data, std::int64_t count, std::int64_t offset) {
  return TransferAll(pwrite, fd, data, count, offset);
}

}  // namespace

std::unique_ptr<TImTempFile> TImTempFile::Create(const std::string& folder, std::int64_t rowlen,
                                                 int height) try {
  if (rowlen <= 0 || height <= 0) return nullptr;
  const std::string dir = folder.empty() ? SystemTempFolder() : folder;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string path = dir + "/" + RandomName();
    // O_EXCL turns an existing name into EEXIST, so a fresh name is tried, up to 1000 times.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    // Unlinked at once: the open descriptor keeps the data until close.
    unlink(path.c_str());
    if (!SetFileSize(fd, rowlen * height)) {
      close(fd);
      return nullptr;
    }
    auto file = std::unique_ptr<TImTempFile>(new (std::nothrow) TImTempFile(fd, rowlen, height));
    // The descriptor is closed here when the object cannot be built.
    if (!file) close(fd);
    return file;
  }
  return nullptr;
} catch (const std::exception&) {
  return nullptr;
}

TImTempFile::TImTempFile(int fd, std::int64_t rowlen, int height)
    : fd_(fd), rowlen_(rowlen), height_(height) {}

TImTempFile::~TImTempFile() {
  close(fd_);
}

void TImTempFile::Load(Row& row) {
  // A row not loaded, or one the file could not give, reads as zeros rather than as
  // whatever the heap held.
  if (!(row.access & imdRead) || !ReadAll(fd_, row.buffer.Data(), rowlen_, row.y * rowlen_))
    std::memset(row.buffer.Data(), 0, std::size_t(rowlen_));
}

void TImTempFile::Store(const Row& row) {
  // Write errors are not reported to the caller.
  if (row.access & imdWrite) WriteAll(fd_, row.buffer.Data(), rowlen_, row.y * rowlen_);
}

std::uint8_t* TImTempFile::CurrentRow(int y, TImDataAccess access) {
  if (y < 0 || y >= height_) return nullptr;
  if (current_ && current_->y == y) {
    // The same row fetched again is not reloaded, so earlier changes stay; a write request adds
    // imdWrite to the flags.
    current_->access = TImDataAccess(current_->access | (access & imdWrite));
    return current_->buffer.Data();
  }
  if (current_) {
    // The buffer is reused: the old row must reach the file before the new one is read into it.
    Store(*current_);
  } else {
    current_.emplace(Row{});
    current_->buffer = TImMemoryBlock::Allocate(std::uint64_t(rowlen_), immaHeap);
    if (!current_->buffer) {
      // Dropping the empty row lets the next call retry the allocation.
      current_.reset();
      return nullptr;
    }
  }
  current_->y = y;
  current_->access = access;
  Load(*current_);
  return current_->buffer.Data();
}

std::uint8_t* TImTempFile::HoldRow(int y, TImDataAccess access) try {
  if (y < 0 || y >= height_) return nullptr;
  // The current row may hold changes the file has not seen yet.
  if (current_ && current_->y == y) Store(*current_);
  Row row;
  row.y = y;
  row.access = access;
  row.buffer = TImMemoryBlock::Allocate(std::uint64_t(rowlen_), immaHeap);
  if (!row.buffer) return nullptr;
  Load(row);
  // The vector moves the block objects, but the memory they point to stays put, so the returned
  // address stays valid.
  held_.push_back(std::move(row));
  return held_.back().buffer.Data();
} catch (const std::bad_alloc&) {
  return nullptr;
}

void TImTempFile::ReleaseRow(const std::uint8_t* address) {
  if (!address) return;
  if (current_ && current_->buffer.Data() == address) {
    ReleaseCurrentRow();
    return;
  }
  const auto found = std::find_if(held_.begin(), held_.end(), [address](const Row& row) {
    return row.buffer.Data() == address;
  });
  if (found == held_.end()) return;
  Store(*found);
  // The current row must not later write its older copy over this one.
  if (current_ && current_->y == found->y && (found->access & imdWrite))
    ReadAll(fd_, current_->buffer.Data(), rowlen_, current_->y * rowlen_);
  held_.erase(found);
}

void TImTempFile::ReleaseCurrentRow() {
  if (!current_) return;
  Store(*current_);
  current_.reset();
}

bool TImTempFile::CopyFrom(TImTempFile& source) {
  // Only total sizes are compared, so a different row length with the same total passes.
  if (&source == this || source.rowlen_ * source.height_ != rowlen_ * height_) return false;
  source.ReleaseCurrentRow();
  for (const Row& row : source.held_) source.Store(row);
  // This file's own rows are dropped without being written back.
  current_.reset();
  held_.clear();
  TImMemoryBlock chunk = TImMemoryBlock::Allocate(kChunk, immaHeap);
  if (!chunk) return false;
  const std::int64_t total = rowlen_ * height_;
  // A total of 2.5 MiB is copied as 1 MiB, 1 MiB and 0.5 MiB.
  for (std::int64_t offset = 0; offset < total; offset += kChunk) {
    const std::int64_t count = std::min(kChunk, total - offset);
    if (!ReadAll(source.fd_, chunk.Data(), count, offset) ||
        !WriteAll(fd_, chunk.Data(), count, offset))
      return false;
  }
  return true;
}

}  // namespace scalvo
