/*
 * JobSettings holds one text value per option, in the order of a fixed option table that is built
 * once on first use. Each value starts as its option's default. Reading by name goes through a
 * linear search of that table: IndexOf throws for an unknown name, while Find returns null. Set
 * checks a text against its option's kind before storing it, and calls OnChanged only when the
 * stored text really changes. Numbers are parsed as decimal or "$"-prefixed hexadecimal, and
 * colours as #RRGGBB turned into a TColor that holds red in its lowest byte.
 */
#include "job/jobsettings.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace scalvo {

namespace {

using K = TOptionKind;
using G = TOptionGroup;

// The bounds are inclusive, and a negative step counts down: Numbers(95, 5, -5) gives "95", "90",
// ... "5".
std::vector<std::string> Numbers(int from, int to, int step) {
  std::vector<std::string> values;
  for (int n = from; step > 0 ? n <= to : n >= to; n += step) values.push_back(std::to_string(n));
  return values;
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TOptionInfo Choice(std::string name, std::string caption, G group, std::string def,
                   std::vector<std::string> values, std::string parent = {}) {
  // The braces follow TOptionInfo's member order: name, caption, kind, group, default, values,
  // minimum, maximum, step, parent. Reordering the members would silently shuffle these fields.
  return {std::move(name),
          std::move(caption),
          K::Choice,
          group,
          std::move(def),
          std::move(values),
          0,
          0,
          1,
          std::move(parent)};
}

TOptionInfo Row(std::string name, std::string caption, K kind, G group, std::string def,
                std::string parent = {}) {
  // Rows that are not choices get no value list and a 0..0 range with step 1; Set checks the range
  // only for Spin and TrackBar.
  return {std::move(name),  std::move(caption), kind, group, std::move(def), {}, 0, 0, 1,
          std::move(parent)};
}

TOptionInfo Ranged(std::string name, std::string caption, K kind, G group, int def, int min,
                   int max, int step, std::string parent = {}) {
  // The default is kept as text, like every stored value.
  return {
      std::move(name),  std::move(caption), kind, group, std::to_string(def), {}, min, max, step,
      std::move(parent)};
}

std::vector<TOptionInfo> BuildOptions() {
  const G img = G::ImageSettings, names = G::FilenameChanger, fx = G::ImageEffects,
          text = G::TextCaption, save = G::SavingOptions;
  // The table's order is the index order of the stored values. Names are matched case-sensitively,
  // exactly as written ("ResizingMethod", "Suffix"). A parent names another option's Name:
  // "percentage", for one, sits under "ResizingMethod".
  return {
      // Image Settings.
      Choice("imageformat", "Image Format", img, "As Is",
             {"As Is", "JPEG", "PNG", "BMP", "GIF", "TIFF", "JPEG 2000"}),
      Choice("ResizingMethod", "Resizing Method", img, "As Is",
             {"As Is", "Downsize By Pixels", "Upsize By Pixels", "By Percentage", "By Cropping",
              "By Frame", "1/4x", "1/3x", "1/2x", "2/3x", "3/4x", "1 1/2x", "2x", ""}),
      Choice("percentage", "Percentage (%)", img, "100",
             Join({"200", "150", "125", "100"}, Numbers(95, 5, -5)), "ResizingMethod"),
      Row("resizewidth", "Width", K::WholeNumber, img, "0", "ResizingMethod"),
      Row("resizeheight", "Height", K::WholeNumber, img, "0", "ResizingMethod"),
      Row("CropX", "Crop X Axis", K::WholeNumber, img, "0", "ResizingMethod"),
      Row("CropY", "Crop Y Axis", K::WholeNumber, img, "0", "ResizingMethod"),
      Row("keepratioaspect", "Keep Dimension Ratio Aspect", K::Check, img, "false",
          "ResizingMethod"),
      Row("swapportrait", "Swap Dimensions if Portrait Image", K::Check, img, "false",
          "ResizingMethod"),
      Row("framecolor", "Frame Color", K::Colour, img, "#000000", "ResizingMethod"),
      Choice("SamplingMethod", "Resampling Method", img, "Lanczos3",
             {"None", "Lanczos3", "Bell", "Triangle", "Hermite", "BSpline", "Mitchell", "BiLinear",
              "Bicubic", "Linear", "FastLinear", "ProjectBW", "ProjectWB"}),
      Row("fastjpegshrink", "Fast JPEG Shrink", K::Check, img, "false"),
      Choice("colordepth", "Color Depth", img, "24 Bits", {"1 Bit", "4 Bits", "8 Bits", "24 Bits"}),
      Choice("ColorSpace", "Color Space", img, "As Is",
             {"As Is", "RGB", "YCbCr", "CMYK", "YCbCrK", "Gray Level"}),
      Ranged("jpgquality", "JPEG/PNG Quality (%)", K::Spin, img, 75, 0, 100, 5),
      Ranged("jpegsmoothing", "JPEG Smoothing (%)", K::Spin, img, 0, 0, 20, 1),
      Row("jpeghuffman", "JPEG Huffman Compression", K::Check, img, "true"),
      Row("jpegprogressive", "Progressive JPEG", K::Check, img, "true"),
      Choice("tiffcompression", "TIFF Compression", img, "Packbits",
             {"Uncompressed", "Packbits", "LZW", "JPEG", "G3", "G4", "Huffman"}),
      Row("exifheader", "Retain EXIF Header", K::Check, img, "true"),
      Row("iptcheader", "Retain IPTC Header", K::Check, img, "true"),
      Choice("dpi", "Dots Per Inch (DPI)", img, "As Is",
             {"As Is", "400", "300", "200", "150", "100", "96", "72"}),
      Row("backgroundcoloruse", "Set Background Color (From PNG/GIF)", K::Check, img, "false"),
      Row("backgroundcolor", "Background Color", K::Colour, img, "#FFCCBB", "backgroundcoloruse"),
      // Filename Changer.
      Row("filenamechangeruse", "Enable Filename Changer", K::Check, names, "false"),
      Row("prefix", "Prefix", K::FreeText, names, ""),
      Row("Suffix", "Suffix", K::FreeText, names, ""),
      Row("startnumber", "Start Number", K::WholeNumber, names, "1"),
      Row("NumberOfDigits", "Number of Digits", K::WholeNumber, names, "4"),
      Row("addprefixandsuffixonly", "Add Prefix and Suffix Only", K::Check, names, "false"),
      // Image Effects.
      Row("sharpen", "Sharpen", K::Check, fx, "false"),
      Row("sharpenmore", "Sharpen More", K::Check, fx, "false", "sharpen"),
      Row("blur", "Blur", K::Check, fx, "false"),
      Row("blurmore", "Blur More", K::Check, fx, "false", "blur"),
      Row("oldphoto", "Old Photo", K::Check, fx, "false"),
      Row("emboss", "Emboss", K::Check, fx, "false"),
      Row("negative", "Negative", K::Check, fx, "false"),
      Row("sepia", "Sepia", K::Check, fx, "false"),
      Ranged("sepiacontrast", "Sepia Saturation", K::TrackBar, fx, 54, 0, 99, 1, "sepia"),
      Row("grayscale", "Grayscale", K::Check, fx, "false"),
      Row("equalize", "Equalize", K::Check, fx, "false"),
      Row("dropshadow", "Drop Shadow", K::Check, fx, "false"),
      Row("redeyeremoval", "Red Eye Removal", K::Check, fx, "false"),
      Row("roundcorners", "Round Corners", K::Check, fx, "false"),
      Choice("roundcornerssize", "Round Corners Size", fx, "0",
             Join(Numbers(0, 10, 1), Numbers(15, 200, 5)), "roundcorners"),
      // Text Caption Properties.
      Row("textcaption", "Text Caption", K::FreeText, text, ""),
      Row("fontname", "Font Type", K::FontName, text, "Arial"),
      Row("fontbold", "Bold", K::Check, text, "false", "fontname"),
      Row("fontitalic", "Italic", K::Check, text, "false", "fontname"),
      Row("fontcolor", "Font Color", K::Colour, text, "#000000"),
      Choice("fontsize", "Font Size", text, "14",
             {"6",  "7",  "8",  "9",  "10", "12", "14", "15", "16", "17", "18",
              "19", "20", "24", "30", "36", "48", "60", "72", "80", "90", "100"}),
      Choice("textalignment", "Text Alignment", text, "None",
             {"None", "Top Left", "Top Middle", "Top Right", "Center Left", "Center Middle",
              "Center Right", "Bottom Left", "Bottom Middle", "Bottom Right"}),
      Row("textdropshadow", "Drop Shadow", K::Check, text, "false"),
      // Saving Options.
      Row("savefolder", "Save Images In", K::FolderBox, save, ""),
      Row("retainfolderstructure", "Retain Folder Structure", K::Check, save, "false"),
      Row("useexiforientation", "AutoDetect Orientation via EXIF", K::Check, save, "true"),
      Row("enablechangepreview", "Enable Change Preview", K::Check, save, "false"),
      Row("showprocessedimageafterprocessing", "Show Processed Images after Processing", K::Check,
          save, "false"),
  };
}

// Text, Checked, Number and StrictNumber all go through here, so an unknown name throws
// std::out_of_range instead of returning an empty value.
std::size_t IndexOf(std::string_view name) {
  const auto& options = JobSettings::Options();
  for (std::size_t i = 0; i < options.size(); ++i)
    if (options[i].Name == name) return i;
  throw std::out_of_range("unknown option " + std::string(name));
}

// Parses the whole text as a decimal or "$"-prefixed hexadecimal 32-bit number.
bool ParseInt(std::string_view text, int& value) {
  int base = 10;
  bool negative = false;
  // The sign is taken first and the "$" after it, so "-$10" is -16, while "$-10" fails.
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (!text.empty() && text.front() == '$') {
    base = 16;
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  long long magnitude = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  // The whole text must be consumed, so spaces or trailing characters fail. A negative magnitude
  // means std::from_chars read a second minus sign ("--5"), which is refused.
  if (ec != std::errc() || end != text.data() + text.size() || magnitude < 0) return false;
  const long long signedValue = negative ? -magnitude : magnitude;
  // Unsigned hexadecimal up to eight digits wraps into int, so "$80000000" is INT32_MIN. A
  // negative hexadecimal text takes the signed range check below.
  if (base == 16 && !negative && magnitude <= 0xFFFFFFFFLL) {
    value = static_cast<int>(static_cast<std::uint32_t>(magnitude));  // "$FFFFFFFF" is -1
    return true;
  }
  // Decimal texts must fit in 32 bits: "2147483648" fails, while "-2147483648" passes.
  if (signedValue < INT32_MIN || signedValue > INT32_MAX) return false;
  value = static_cast<int>(signedValue);
  return true;
}

bool IsWebColor(std::string_view text) {
  // Exactly "#" and six hexadecimal digits, in either letter case; "#FFF" and "FFCCBB" are
  // refused.
  return text.size() == 7 && text[0] == '#' &&
         std::all_of(text.begin() + 1, text.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Describes what an option accepts, for Set's error message; kinds without a check are reported as
// "any text".
std::string Allowed(const TOptionInfo& o) {
  switch (o.Kind) {
    case K::Choice: {
      std::string list;
      for (const std::string& v : o.Values) list += (list.empty() ? "\"" : ", \"") + v + "\"";
      return "one of " + list;
    }
    case K::Spin:
    case K::TrackBar:
      return "a whole number from " + std::to_string(o.Minimum) + " to " +
             std::to_string(o.Maximum);
    case K::Check:
      return "true or false";
    case K::Colour:
      return "a colour #RRGGBB";
    default:
      return "any text";
  }
}

}  // namespace

const char* GroupCaption(TOptionGroup group) {
  switch (group) {
    case TOptionGroup::ImageSettings:
      return "Image Settings";
    case TOptionGroup::FilenameChanger:
      return "Filename Changer";
    case TOptionGroup::ImageEffects:
      return "Image Effects";
    case TOptionGroup::TextCaption:
      return "Text Caption Properties";
    case TOptionGroup::SavingOptions:
      return "Saving Options";
  }
  // Reached only for a value outside the enum's five groups.
  return "";
}

const std::vector<TOptionInfo>& JobSettings::Options() {
  // A function-local static: the table is built on the first call and shared from then on.
  static const std::vector<TOptionInfo> options = BuildOptions();
  return options;
}

const TOptionInfo* JobSettings::Find(std::string_view name) {
  for (const TOptionInfo& option : Options())
    if (option.Name == name) return &option;
  // Unlike IndexOf, an unknown name here gives null and throws nothing.
  return nullptr;
}

JobSettings::JobSettings() {
  ResetToDefaults();
}

void JobSettings::ResetToDefaults() {
  // The values are rebuilt from the table, so they always line up index by index with Options().
  // OnChanged is not called.
  values_.clear();
  for (const TOptionInfo& option : Options()) values_.push_back(option.Default);
}

const std::string& JobSettings::Text(std::string_view name) const {
  return values_[IndexOf(name)];
}

bool JobSettings::Checked(std::string_view name) const {
  // Only the exact text "true" counts; "True" or "1" read as unchecked.
  return Text(name) == "true";
}

int JobSettings::Number(std::string_view name) const {
  // A text that does not parse reads as 0; StrictNumber throws EConvertError instead.
  return LenientInt(Text(name));
}

int JobSettings::StrictNumber(std::string_view name) const {
  return StrictInt(Text(name));
}

bool JobSettings::Set(std::string_view name, const std::string& value, std::string* error) {
  // Kinds that are not listed below (WholeNumber, FreeText, FontName, FolderBox) take any text
  // unchecked.
  const TOptionInfo* option = Find(name);
  auto fail = [&](const std::string& message) {
    if (error) *error = message;
    return false;
  };
  if (!option) return fail("unknown option \"" + std::string(name) + "\"");
  bool ok = true;
  switch (option->Kind) {
    case K::Choice:
      ok = std::find(option->Values.begin(), option->Values.end(), value) != option->Values.end();
      break;
    case K::Spin:
    case K::TrackBar: {
      int n = 0;
      ok = ParseInt(value, n) && n >= option->Minimum && n <= option->Maximum;
      break;
    }
    case K::Check:
      ok = value == "true" || value == "false";
      break;
    case K::Colour:
      ok = IsWebColor(value);
      break;
    default:
      break;
  }
  // On failure nothing is stored, and the message is written only when the caller passed somewhere
  // to put it.
  if (!ok)
    return fail("option " + option->Name + " (\"" + option->Caption + "\") cannot be \"" + value +
                "\": it takes " + Allowed(*option));
  // The option was found above, so this lookup cannot throw.
  std::string& slot = values_[IndexOf(name)];
  // Storing the same text again returns success without calling OnChanged.
  if (slot == value) return true;
  slot = value;
  if (OnChanged) OnChanged(option->Name);
  return true;
}

void JobSettings::SetChecked(std::string_view name, bool checked) {
  // The result is dropped: for a Check option "true" and "false" always pass.
  Set(name, checked ? "true" : "false");
}

int LenientInt(std::string_view text) {
  int value = 0;
  return ParseInt(text, value) ? value : 0;
}

int StrictInt(std::string_view text) {
  int value = 0;
  if (!ParseInt(text, value))
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return value;
}

TColor ParseWebColor(std::string_view text) {
  if (!IsWebColor(text)) throw EConvertError("'" + std::string(text) + "' is not a colour #RRGGBB");
  // The pairs are reversed into "00BBGGRR" hexadecimal, with red in the lowest byte: "#FFCCBB"
  // becomes "00BBCCFF", which is 0xBBCCFF, and "#FFFFFF" is 0xFFFFFF, the holder's white.
  const std::string hex = "00" + std::string(text.substr(5, 2)) + std::string(text.substr(3, 2)) +
                          std::string(text.substr(1, 2));
  return static_cast<TColor>(std::strtoul(hex.c_str(), nullptr, 16));
}

}  // namespace scalvo
