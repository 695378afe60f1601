// Byte streams for the codecs: a buffered file stream and a memory stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace scalvo {

// Raised when a file cannot be opened or created; the only I/O error that leaves
// TImageIO as an exception besides encoder failures.
class EImageIOError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised by a writer when its encoder library refuses the picture or the options.
class EInvalidGraphic : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TImStream {
 public:
  virtual ~TImStream() = default;
  // Reads up to count bytes; returns how many were read (fewer only at the end).
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  // Writes count bytes; returns how many were written (fewer only on a device error).
  virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
  // Moves to an absolute position; false when it is outside 0 .. Size() for reading.
  virtual bool Seek(std::int64_t position) = 0;
  virtual std::int64_t Position() const = 0;
  virtual std::int64_t Size() const = 0;

  // Reads exactly count bytes; false (and the position past what was read) otherwise.
  bool ReadExact(void* buffer, std::size_t count) { return Read(buffer, count) == count; }
  bool WriteAll(const void* buffer, std::size_t count) { return Write(buffer, count) == count; }
  std::int64_t Remaining() const { return Size() - Position(); }
};

// A file read or written through its own buffer.
class TFileStream : public TImStream {
 public:
  enum class Mode { Read, Create };
  // Opens for reading or creates (replacing) the file. Throws EImageIOError on failure.
  TFileStream(const std::string& path, Mode mode, std::size_t bufferSize = 65536);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  bool Seek(std::int64_t position) override;
  std::int64_t Position() const override;
  std::int64_t Size() const override;
  // Writes buffered bytes out; false when the device refused them.
  bool Flush();

 private:
  std::FILE* file_ = nullptr;
  std::vector<char> buffer_;
  std::int64_t size_ = 0;
  bool writing_ = false;
  bool failed_ = false;
  std::int64_t written_ = 0;  // bytes handed to Write
  std::int64_t failAt_ = -1;  // the test hook of writefault.h; -1 when off
};

// A growable byte buffer, or a read-only view of bytes owned elsewhere.
class TMemoryStream : public TImStream {
 public:
  TMemoryStream() = default;
  TMemoryStream(const void* data, std::size_t size);  // read-only view, not copied

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  bool Seek(std::int64_t position) override;
  std::int64_t Position() const override { return position_; }
  std::int64_t Size() const override;

  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  std::vector<std::uint8_t> TakeBytes() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
  const std::uint8_t* view_ = nullptr;
  std::size_t viewSize_ = 0;
  std::int64_t position_ = 0;
};

}  // namespace scalvo
