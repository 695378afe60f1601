// Image rows kept in an anonymous temporary file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/image/immemory.h"
#include "engine/image/imtypes.h"

namespace scalvo {

// The rows of one image in a temporary file, top row first, fetched on demand into row
// buffers. The file has no name once created, so the system deletes it when it is closed.
// Not for concurrent use: the current row is shared state.
class TImTempFile {
 public:
  // Creates the file in folder (empty: the system's temporary folder) with room for
  // height rows of rowlen bytes. nullptr when it cannot be created or given that size.
  static std::unique_ptr<TImTempFile> Create(const std::string& folder, std::int64_t rowlen,
                                             int height);
  ~TImTempFile();
  TImTempFile(const TImTempFile&) = delete;
  TImTempFile& operator=(const TImTempFile&) = delete;

  // The row buffer of ScanLine: fetching another row releases the previous one first.
  // access says whether the row is loaded from the file now (imdRead) and written back
  // when released (imdWrite). nullptr when no row buffer can be had.
  std::uint8_t* CurrentRow(int y, TImDataAccess access);
  // A row buffer of its own that stays valid until ReleaseRow.
  std::uint8_t* HoldRow(int y, TImDataAccess access);
  // Releases a held row or the current row; any other address is ignored.
  void ReleaseRow(const std::uint8_t* row);
  // Releases the current row, writing it back if it was fetched for writing.
  void ReleaseCurrentRow();
  // Replaces the whole contents by those of source (same size), copied in 1 MiB chunks.
  // Rows still out on this file are dropped. False when the copy failed.
  bool CopyFrom(TImTempFile& source);

  std::int64_t Rowlen() const { return rowlen_; }
  int Height() const { return height_; }

 private:
  struct Row {
    int y = 0;
    TImDataAccess access = imdReadWrite;
    TImMemoryBlock buffer;
  };

  TImTempFile(int fd, std::int64_t rowlen, int height);
  void Load(Row& row);
  void Store(const Row& row);

  int fd_;
  std::int64_t rowlen_;
  int height_;
  std::optional<Row> current_;
  std::vector<Row> held_;
};

}  // namespace scalvo
