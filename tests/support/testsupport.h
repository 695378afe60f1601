// Helpers shared by the test programs: temporary folders, corpus paths, small pictures.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace scalvo::test {

// A fresh folder removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // path / name as text.
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The shared picture corpus and a file inside it.
std::filesystem::path CorpusDir();
std::string CorpusFile(const std::string& relative);

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

// Every file below a folder, by path relative to it, with its size and a digest of its
// bytes (readable in a failure message, unlike the bytes); empty when there is no folder.
std::map<std::string, std::string> FileDigestsBelow(const std::filesystem::path& folder);

// Runs a shell command; returns its exit status and fills output with its standard output.
int RunCommand(const std::string& command, std::string* output = nullptr);
// Quotes a string for the shell.
std::string ShellQuote(const std::string& text);

}  // namespace scalvo::test
