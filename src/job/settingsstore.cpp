#include "job/settingsstore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>
#include <unordered_map>

#include "job/batchjob.h"
#include "job/jobsettings.h"
#include "job/newfilemode.h"
#include "job/savefolderlist.h"

namespace scalvo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRootSection = "NorvaleScalvo5";
constexpr const char* kSaverSection = "iscalvo5";
constexpr const char* kItemElement = "Item";
// A store holds a few kilobytes; anything far beyond is not one, and reading it whole
// (a device or a huge file picked by mistake) must not exhaust memory.
constexpr std::uintmax_t kMaxStoreBytes = 1 << 20;

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "$%08X", value);
  return text;
}

bool ReadInt(const char* text, int& value) {
  try {
    value = StrictInt(text);
    return true;
  } catch (const EConvertError&) {
    return false;
  }
}

std::string WebColor(TColor color) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", color & 0xFF, (color >> 8) & 0xFF,
                (color >> 16) & 0xFF);
  return text;
}

// The option's entry index, -1 when its text is not listed.
int IndexIn(const std::vector<std::string>& list, const std::string& text) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i] == text) return static_cast<int>(i);
  return -1;
}

struct Key {
  std::string control;
  std::string property;
};

Key Split(const std::string& key) {
  const std::size_t dot = key.find('.');
  return {key.substr(0, dot), key.substr(dot + 1)};
}

bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// Writes bytes to a hidden temporary file beside file and renames it over file.
bool WriteReplacing(const fs::path& file, const std::string& bytes, std::string* error) {
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  std::string temp = folder.string() + "/." + file.filename().string() + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return Fail(error, "cannot write " + file.string() + ": " + std::strerror(errno));
  fchmod(fd, NewFileMode());
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  // The data must be on disk before the name points at it, or a crash could leave an
  // empty store in place of the old one.
  ok = ok && fsync(fd) == 0;
  const int savedErrno = errno;
  ok = close(fd) == 0 && ok;
  if (ok && std::rename(temp.c_str(), file.c_str()) == 0) return true;
  const std::string reason = std::strerror(ok ? errno : savedErrno);
  std::remove(temp.c_str());
  return Fail(error, "cannot write " + file.string() + ": " + reason);
}

}  // namespace

const std::vector<std::string>& PersistedKeys() {
  // clang-format off
  static const std::vector<std::string> keys = {
      "backgroundcolor.Value", "CropX.Value", "CropY.Value",
      "fontcolor.Value", "fontname.Value", "resizeheight.Value",
      "resizewidth.Value", "retainfolderstructure.Checked", "savefolder.Text",
      "textcaption.Value", "jpegsmoothing.Value", "prefix.Value",
      "startnumber.Value", "Suffix.Value", "NumberOfDigits.Value",
      "enablechangepreview.Checked", "showprocessedimageafterprocessing.Checked", "savefolder.ItemIndex",
      "savefolder.Items", "blur.State", "backgroundcoloruse.State",
      "blurmore.State", "dropshadow.State", "emboss.State",
      "equalize.State", "exifheader.State", "filenamechangeruse.State",
      "grayscale.State", "iptcheader.State", "jpeghuffman.State",
      "jpegprogressive.State", "keepratioaspect.State", "negative.State",
      "redeyeremoval.State", "roundcorners.State", "sepia.State",
      "sharpen.State", "sharpenmore.State", "swapportrait.State",
      "oldphoto.State", "framecolor.Value", "dpi.ItemIndex",
      "imageformat.ItemIndex", "colordepth.ItemIndex", "percentage.ItemIndex",
      "ResizingMethod.ItemIndex", "roundcornerssize.ItemIndex", "SamplingMethod.ItemIndex",
      "backgroundcolor.Color", "fontcolor.Color", "fontname.ItemIndex",
      "fontsize.ItemIndex", "framecolor.Color", "sepiacontrast.Value",
      "tiffcompression.ItemIndex", "ColorSpace.ItemIndex", "jpgquality.Value",
      "textalignment.ItemIndex", "fontbold.State", "fontitalic.State",
      "textdropshadow.State", "useexiforientation.Checked",
      // Not among the keys the window inherited, but without it a profile would not
      // reproduce a run with "Add Prefix and Suffix Only".
      "addprefixandsuffixonly.State",
  };
  // clang-format on
  return keys;
}

fs::path UserStorePath() {
  // Relative values are invalid by the XDG rules and are ignored.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  fs::path base;
  if (config && *config && fs::path(config).is_absolute()) {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    base = fs::path(home && *home ? home : ".") / ".config";
  }
  return base / "Drumwell" / kUserStoreName;
}

bool SaveSettingsFile(const fs::path& file, const JobSettings& settings,
                      const SaveFolderList& folders, std::string* error) {
  pugi::xml_document doc;
  pugi::xml_node section = doc.append_child(kRootSection).append_child(kSaverSection);
  for (const std::string& key : PersistedKeys()) {
    const auto [control, property] = Split(key);
    pugi::xml_node node = section.append_child(key.c_str());
    const TOptionInfo* option = JobSettings::Find(control);
    const std::string& text = settings.Text(control);
    if (property == "Value" || property == "Text") {
      node.text().set(text.c_str());
    } else if (property == "Checked" || property == "State") {
      node.text().set(Hex(settings.Checked(control) ? 1 : 0).c_str());
    } else if (property == "Color") {
      node.text().set(Hex(ParseWebColor(text)).c_str());
    } else if (property == "Items") {
      for (const std::string& item : folders.Items())
        node.append_child(kItemElement).text().set(item.c_str());
    } else if (property == "ItemIndex") {
      const std::vector<std::string>& list =
          option->Kind == TOptionKind::FolderBox ? folders.Items() : option->Values;
      node.text().set(Hex(static_cast<std::uint32_t>(IndexIn(list, text))).c_str());
    }
  }
  std::ostringstream out;
  // Control characters other than tab and line breaks cannot stand in XML 1.0 at all, so
  // they are left out rather than making the whole file unreadable to other tools.
  doc.save(out, "  ",
           pugi::format_indent | pugi::format_no_declaration | pugi::format_skip_control_chars,
           pugi::encoding_utf8);
  // A reader turns a raw carriage return into a line feed; as a reference it survives.
  // Every one in the body comes from a value: the layout breaks lines with "\n".
  std::string bytes =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
      "<!-- Norvale Scalvo 5 Settings -->\n";
  for (const char c : out.str()) {
    if (c == '\r')
      bytes += "&#13;";
    else
      bytes += c;
  }
  return WriteReplacing(file, bytes, error);
}

bool SaveSettingsFile(const fs::path& file, const BatchJob& job, std::string* error) {
  return SaveSettingsFile(file, job.settings, job.savefolders, error);
}

bool SaveUserStore(const BatchJob& job, std::string* error) {
  const fs::path file = UserStorePath();
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return Fail(error, "cannot create " + file.parent_path().string() + ": " + ec.message());
  return SaveSettingsFile(file, job, error);
}

bool LoadSettingsXml(std::string_view xml, JobSettings& settings, SaveFolderList& folders,
                     std::string* error) {
  if (xml.size() > kMaxStoreBytes)
    return Fail(error,
                "not a settings file: larger than " + std::to_string(kMaxStoreBytes) + " bytes");
  pugi::xml_document doc;
  // A value of blanks only is a value, not layout.
  const pugi::xml_parse_result parsed =
      doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
  if (!parsed)
    return Fail(error, std::string("not a settings file: ") + parsed.description() + " at byte " +
                           std::to_string(parsed.offset));
  const pugi::xml_node root = doc.document_element();
  if (std::strcmp(root.name(), kRootSection) != 0)
    return Fail(error, std::string("not a settings file: its root is <") + root.name() +
                           ">, not <" + kRootSection + ">");
  const pugi::xml_node section = root.child(kSaverSection);
  if (!section)
    return Fail(error, std::string("not a settings file: no <") + kSaverSection + "> section");

  // The first element of each key counts; one pass keeps a long file linear.
  std::unordered_map<std::string_view, pugi::xml_node> present;
  for (const std::string& key : PersistedKeys()) present.emplace(key, pugi::xml_node());
  for (pugi::xml_node node = section.first_child(); node; node = node.next_sibling()) {
    const auto slot = present.find(node.name());
    if (slot != present.end() && !slot->second) slot->second = node;
  }

  // From here on nothing fails: a value the option refuses is skipped.
  for (const std::string& key : PersistedKeys()) {
    const pugi::xml_node node = present[key];
    if (!node) continue;
    const auto [control, property] = Split(key);
    const TOptionInfo* option = JobSettings::Find(control);
    const char* text = node.child_value();
    int number = 0;
    if (property == "Value" || property == "Text") {
      settings.Set(control, text);
    } else if (property == "Checked" || property == "State") {
      if (ReadInt(text, number) && (number == 0 || number == 1))
        settings.SetChecked(control, number == 1);
    } else if (property == "Color") {
      // The text is what the row shows; the colour only stands in when the text is missing.
      if (!present[control + ".Value"] && ReadInt(text, number))
        settings.Set(control, WebColor(static_cast<TColor>(number)));
    } else if (property == "Items") {
      folders.Clear();
      for (pugi::xml_node item = node.child(kItemElement); item;
           item = item.next_sibling(kItemElement)) {
        const std::string folder = item.child_value();
        if (folder != SaveFolderList::kNoFolder && folder != SaveFolderList::kSourceFolder)
          folders.Remember(folder);
      }
    } else if (property == "ItemIndex" && option->Kind != TOptionKind::FolderBox) {
      if (ReadInt(text, number) && number >= 0 &&
          static_cast<std::size_t>(number) < option->Values.size())
        settings.Set(control, option->Values[number]);
    }
  }
  // The save folder's index points into the list just read; its text, when kept, wins.
  if (const pugi::xml_node node = present["savefolder.ItemIndex"];
      node && !present["savefolder.Text"]) {
    int number = 0;
    if (ReadInt(node.child_value(), number) && number >= 0 &&
        static_cast<std::size_t>(number) < folders.Items().size())
      settings.Set("savefolder", folders.Items()[number]);
  }
  return true;
}

bool LoadSettingsXml(std::string_view xml, BatchJob& job, std::string* error) {
  return LoadSettingsXml(xml, job.settings, job.savefolders, error);
}

bool LoadSettingsFile(const fs::path& file, JobSettings& settings, SaveFolderList& folders,
                      std::string* error) {
  std::error_code ec;
  // A pipe or device would block or never end; only a plain file can be a store.
  if (!fs::is_regular_file(file, ec)) {
    const bool exists = fs::exists(file, ec);
    return Fail(error, "cannot read " + file.string() +
                           (exists ? ": not a regular file" : ": no such file"));
  }
  std::ifstream in(file, std::ios::binary);
  std::string bytes(kMaxStoreBytes + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad() || (!in && !in.eof()))
    return Fail(error, "cannot read " + file.string() + ": " + std::strerror(errno));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  std::string reason;
  if (LoadSettingsXml(bytes, settings, folders, &reason)) return true;
  return Fail(error, file.string() + ": " + reason);
}

bool LoadSettingsFile(const fs::path& file, BatchJob& job, std::string* error) {
  return LoadSettingsFile(file, job.settings, job.savefolders, error);
}

fs::path WithDefaultExtension(const fs::path& path, std::string_view extension) {
  if (path.has_extension() || !path.has_filename()) return path;
  fs::path result = path;
  result += ".";
  result += extension;
  return result;
}

}  // namespace scalvo
