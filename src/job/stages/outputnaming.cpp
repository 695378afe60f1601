// Output file names and folders.
#include <string>

#include "job/optionmaps.h"
#include "job/stages/stages.h"

namespace scalvo {

namespace {
// Every occurrence of this text in "savefolder" is replaced by the row's folder.
const std::string kSourceFolderToken = "[Source Folder]";

// Empty text returns "/", so an empty "savefolder" without the token resolves to "/".
std::string WithTrailingSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string WithoutDoubledSlashes(std::string path) {
  // Each pass erases one slash and searches again from the start, so "a///b" takes two passes to
  // become "a/b".
  for (std::size_t at; (at = path.find("//")) != std::string::npos;) path.erase(at, 1);
  return path;
}
}  // namespace

std::string PadNumber(const JobSettings& settings, int n) {
  std::string text = std::to_string(n);
  const int digits = settings.Number("NumberOfDigits");
  // For example, n = 7 with 3 digits gives "007"; 0 digits or a number already that long stays
  // unpadded.
  if (digits > 0 && static_cast<int>(text.size()) < digits)
    text.insert(0, std::size_t(digits) - text.size(), '0');
  return text;
}

std::string BuildOutputName(const TStageContext& ctx, const std::string& sourcePath) {
  const std::size_t slash = sourcePath.find_last_of('/');
  const std::string name = slash == std::string::npos ? sourcePath : sourcePath.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
  // The stem ends where the extension text first occurs, as the naming rules have it.
  const std::string stem = name.substr(0, name.find(extension));
  const std::string outputExtension = OutputExtension(ctx.settings.Text("imageformat"), extension);

  const JobSettings& s = ctx.settings;
  if (!s.Checked("filenamechangeruse")) return stem + outputExtension;
  if (s.Checked("addprefixandsuffixonly"))
    return s.Text("prefix") + stem + s.Text("Suffix") + outputExtension;
  // Row 2 with "startnumber" 1 is numbered 3 before padding.
  return s.Text("prefix") + PadNumber(s, ctx.row + s.Number("startnumber")) + s.Text("Suffix") +
         outputExtension;
}

std::string ResolveOutputFolder(const TStageContext& ctx) {
  const std::string& text = ctx.settings.Text("savefolder");
  const FileRow& file = ctx.file;
  const bool retain = ctx.settings.Checked("retainfolderstructure");

  if (text.find(kSourceFolderToken) != std::string::npos) {
    const std::string& folder = retain ? file.Col_FilePath : file.Col_ActualPath;
    std::string result;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(kSourceFolderToken, from)) != std::string::npos;) {
      result += text.substr(from, at - from) + folder;
      from = at + kSourceFolderToken.size();
      // The folder ends with "/" and the token is usually followed by one: keep one.
      if (!folder.empty() && folder.back() == '/' && from < text.size() && text[from] == '/')
        ++from;
    }
    return result + text.substr(from);
  }

  const std::string base = WithTrailingSlash(text);
  if (!retain) return base;
  // The relative part is Col_FilePath with as many leading characters cut as Col_ActualPath has.
  // For "/pics/" and "/pics/trip/" it is "trip/", giving base + "trip/"; only this part is cleared
  // of doubled slashes.
  const std::size_t k = file.Col_ActualPath.size();
  const std::string rel = k < file.Col_FilePath.size() ? file.Col_FilePath.substr(k) : "";
  if (rel.empty()) return base;
  return base + WithoutDoubledSlashes(WithTrailingSlash(rel));
}

}  // namespace scalvo
