// The settings store and settings profiles: every persisted option of the session, and the
// save-folder history, as one small XML file. The user's store and the "*.diz" profiles
// share the layout, so a profile is a store kept under a name of the user's choice.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace scalvo {

class BatchJob;
class JobSettings;
class SaveFolderList;

// Texts the window shows around profiles.
inline constexpr const char* kProfileLoadedFrom = "Profile Loaded from ";  // + name without folder
inline constexpr const char* kProfileSavedTo = "Profile Saved to ";        // + name without folder
inline constexpr const char* kLoadProfileTitle = "Load Settings Profile";
inline constexpr const char* kSaveProfileTitle = "Save Settings Profile";
inline constexpr const char* kProfileFilter = "Settings Profile File (*.diz)";  // as Qt writes it
inline constexpr const char* kProfileProposedName = "settings.diz";
inline constexpr const char* kProfileExtension = "diz";
// The store's file name inside the user's "Drumwell" folder.
inline constexpr const char* kUserStoreName = "norvalescalvo.xml";

// The persisted keys ("backgroundcolor.Value", ..., "useexiforientation.Checked") in the
// order they are written: control name, then the property kept.
const std::vector<std::string>& PersistedKeys();

// The user's store: $XDG_CONFIG_HOME (else ~/.config) + "/Drumwell/norvalescalvo.xml".
std::filesystem::path UserStorePath();

// Writes every persisted key of the session (settings and save-folder history) as XML to a
// temporary file in the same folder, renamed over file when complete, so a failed write
// never replaces a good file. Returns false with a one-line reason in *error on failure.
bool SaveSettingsFile(const std::filesystem::path& file, const BatchJob& job, std::string* error);
bool SaveSettingsFile(const std::filesystem::path& file, const JobSettings& settings,
                      const SaveFolderList& folders, std::string* error);
// SaveSettingsFile to UserStorePath(), creating its folder first.
bool SaveUserStore(const BatchJob& job, std::string* error);

// Reads a store or profile written by SaveSettingsFile: each key present sets its option,
// missing keys keep theirs, and values an option refuses are skipped. Returns false with a
// one-line reason in *error, the session unchanged, when the file cannot be read or is not
// such a store (damaged, truncated, not XML, another root).
bool LoadSettingsFile(const std::filesystem::path& file, BatchJob& job, std::string* error);
bool LoadSettingsFile(const std::filesystem::path& file, JobSettings& settings,
                      SaveFolderList& folders, std::string* error);
// The same reader on bytes in memory; any bytes are safe to pass.
bool LoadSettingsXml(std::string_view xml, BatchJob& job, std::string* error);
bool LoadSettingsXml(std::string_view xml, JobSettings& settings, SaveFolderList& folders,
                     std::string* error);

// path with "." + extension added when its name has no extension (a name typed in the
// profile dialogs without one).
std::filesystem::path WithDefaultExtension(const std::filesystem::path& path,
                                           std::string_view extension);

}  // namespace scalvo
