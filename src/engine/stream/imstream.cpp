/*
 * Implements the two streams. The file stream wraps stdio with a buffer of its own, and the
 * writefault hook can cut its writes short. The memory stream either owns a growing vector or
 * reads a borrowed view. A short write or an armed hook marks the file stream failed, and Flush
 * returns that state.
 */
#include "engine/stream/imstream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/stream/writefault.h"

namespace scalvo {

TFileStream::TFileStream(const std::string& path, Mode mode, std::size_t bufferSize)
    : buffer_(std::max<std::size_t>(bufferSize, 512)), writing_(mode == Mode::Create) {
  file_ = std::fopen(path.c_str(), writing_ ? "wb" : "rb");
  if (!file_) {
    throw EImageIOError((writing_ ? "Cannot create file " : "Cannot open file ") + path + ": " +
                        std::strerror(errno));
  }
  // The buffer is at least 512 bytes and is a member, so it outlives file_, which the destructor
  // body closes before the members are destroyed.
  std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
  if (writing_) failAt_ = writefault::ArmedByte();
  if (!writing_) {
    // The size of a file opened for reading is found once by seeking to its end; if that seek
    // fails it stays 0, and Seek then refuses any position above 0.
    if (fseeko(file_, 0, SEEK_END) == 0) size_ = ftello(file_);
    fseeko(file_, 0, SEEK_SET);
  }
}

TFileStream::~TFileStream() {
  if (file_) std::fclose(file_);
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
  if (count == 0) return 0;
  return std::fread(buffer, 1, count, file_);
}

std::size_t TFileStream::Write(const void* buffer, std::size_t count) {
  if (count == 0) return 0;
  std::size_t allowed = count;
  // With the hook armed at byte 100 and 90 bytes already written, a 20-byte write passes 10 bytes
  // and the stream is marked failed.
  if (failAt_ >= 0 && written_ + std::int64_t(count) > failAt_)
    allowed = std::size_t(std::max<std::int64_t>(failAt_ - written_, 0));
  const std::size_t written = allowed ? std::fwrite(buffer, 1, allowed, file_) : 0;
  written_ += std::int64_t(written);
  if (written != count) failed_ = true;
  size_ = std::max<std::int64_t>(size_, ftello(file_));
  return written;
}

bool TFileStream::Seek(std::int64_t position) {
  if (position < 0 || (!writing_ && position > size_)) return false;
  return fseeko(file_, position, SEEK_SET) == 0;
}

std::int64_t TFileStream::Position() const {
  return ftello(file_);
}

std::int64_t TFileStream::Size() const {
  return size_;
}

bool TFileStream::Flush() {
  if (std::fflush(file_) != 0) failed_ = true;
  if (failAt_ >= 0) failed_ = true;
  return !failed_;
}

TMemoryStream::TMemoryStream(const void* data, std::size_t size)
    : view_(static_cast<const std::uint8_t*>(data)), viewSize_(size) {}

std::int64_t TMemoryStream::Size() const {
  return view_ ? std::int64_t(viewSize_) : std::int64_t(bytes_.size());
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
  const std::uint8_t* data = view_ ? view_ : bytes_.data();
  const std::int64_t available = std::max<std::int64_t>(0, Size() - position_);
  const std::size_t n = std::min<std::size_t>(count, std::size_t(available));
  if (n) std::memcpy(buffer, data + position_, n);
  position_ += std::int64_t(n);
  return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
  if (view_) return 0;  // a view is read-only
  const std::size_t end = std::size_t(position_) + count;
  // Writing past the end grows the vector, zero-filling any gap left by an earlier Seek beyond it.
  if (end > bytes_.size()) bytes_.resize(end);
  if (count) std::memcpy(bytes_.data() + position_, buffer, count);
  position_ = std::int64_t(end);
  return count;
}

bool TMemoryStream::Seek(std::int64_t position) {
  if (position < 0) return false;
  if (view_ && position > Size()) return false;
  position_ = position;
  return true;
}

}  // namespace scalvo
