// Zip Originals: the listed source files packed into a ZIP archive before a run may
// overwrite them.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>

namespace scalvo {

class FileList;

// Texts of the window's save dialog.
inline constexpr const char* kZipDialogTitle = "Zip Originals In";
inline constexpr const char* kZipFilter = "*.zip (*.zip)";  // as Qt writes it
inline constexpr const char* kZipExtension = "zip";

// "photo_backup_" + mmddyyhhnn of the given local time (no extension).
std::string ProposedZipName(const std::tm& local);

// Adds every listed source file (Col_FilePath + Col_Filename) that exists to the archive,
// deflated at the strongest level. Entries are named relative to the first row's
// Col_ActualPath when the file lies under it, else by the path without its root; "." and
// ".." parts are dropped and an entry of the same name is replaced. An existing archive is
// added to. Nothing is written when the list is empty or none of its files exists.
// The archive is written to a temporary file in its folder and renamed over it when
// complete. Returns false with a one-line reason in *error on failure (the archive then as
// it was); *added gets the number of files added.
bool ZipOriginals(const FileList& files, const std::filesystem::path& archive, int* added,
                  std::string* error);

}  // namespace scalvo
