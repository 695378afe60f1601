#include "job/ziporiginals.h"

#include <zip.h>

#include <fstream>
#include <memory>

#include "job/filelist.h"

namespace scalvo {

namespace fs = std::filesystem;

namespace {

struct ArchiveDiscarder {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveDiscarder>;

bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// The path's named parts joined by "/", without its root and without "." and ".." parts,
// so no entry can point outside the folder it is unpacked into.
std::string EntryFromParts(const fs::path& path) {
  std::string name;
  for (const fs::path& part : path.relative_path()) {
    const std::string text = part.string();
    if (text.empty() || text == "." || text == "..") continue;
    name += (name.empty() ? "" : "/") + text;
  }
  return name;
}

// The entry name of source: relative to base when it lies under it, else its own parts.
std::string EntryName(const fs::path& source, const fs::path& base) {
  if (!base.empty()) {
    const fs::path relative = source.lexically_normal().lexically_relative(base.lexically_normal());
    if (!relative.empty() && *relative.begin() != "..") {
      const std::string name = EntryFromParts(relative);
      if (!name.empty()) return name;
    }
  }
  return EntryFromParts(source);
}

}  // namespace

std::string ProposedZipName(const std::tm& local) {
  char stamp[32];
  if (std::strftime(stamp, sizeof stamp, "%m%d%y%H%M", &local) == 0) stamp[0] = '\0';
  return std::string("photo_backup_") + stamp;
}

bool ZipOriginals(const FileList& files, const fs::path& archive, int* added, std::string* error) {
  if (added) *added = 0;
  if (files.Count() == 0) return true;
  const fs::path base = files.Row(0).Col_ActualPath;

  Archive zip;
  int count = 0;
  for (const FileRow& row : files.Rows()) {
    const fs::path source = row.Col_FilePath + row.Col_Filename;
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) continue;
    // libzip reads the sources only when the archive is written; an unreadable one found
    // then would fail the whole archive with a vaguer message.
    if (!std::ifstream(source, std::ios::binary))
      return Fail(error, "cannot read " + source.string());
    if (!zip) {
      // Opened only once a file is found, so an all-missing list leaves no trace.
      int code = 0;
      zip.reset(zip_open(archive.c_str(), ZIP_CREATE, &code));
      if (!zip) {
        zip_error_t reason;
        zip_error_init_with_code(&reason, code);
        const std::string message =
            "cannot open " + archive.string() + ": " + zip_error_strerror(&reason);
        zip_error_fini(&reason);
        return Fail(error, message);
      }
    }
    const std::string name = EntryName(source, base);
    zip_source_t* data = zip_source_file(zip.get(), source.c_str(), 0, -1);
    if (!data) return Fail(error, "cannot add " + source.string() + ": " + zip_strerror(zip.get()));
    const zip_int64_t index = zip_file_add(zip.get(), name.c_str(), data, ZIP_FL_OVERWRITE);
    if (index < 0) {
      zip_source_free(data);
      return Fail(error, "cannot add " + source.string() + ": " + zip_strerror(zip.get()));
    }
    if (zip_set_file_compression(zip.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9) !=
        0)
      return Fail(error, "cannot compress " + source.string() + ": " + zip_strerror(zip.get()));
    ++count;
  }
  if (!zip) return true;
  // libzip writes the whole archive to a temporary file beside it and renames that over
  // the archive only when complete; on failure the old archive stays as it was.
  if (zip_close(zip.get()) != 0)
    return Fail(error, "cannot write " + archive.string() + ": " + zip_strerror(zip.get()));
  zip.release();
  if (added) *added = count;
  return true;
}

}  // namespace scalvo
