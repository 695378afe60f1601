/*
 * Tests the settings table and the conversions that read it: option metadata and defaults, Set
 * with checks and change reports, lenient and strict whole-number reads, web colours, and the maps
 * from choice entries to engine values. Most checks use the static lookups Find and Options or
 * free functions; only the first two tests build a JobSettings.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/io/formattable.h"
#include "job/jobsettings.h"
#include "job/optionmaps.h"

namespace scalvo {
namespace {

TEST(JobSettings, OptionsCarryTheirDefaultsAndValueLists) {
  JobSettings s;
  EXPECT_EQ(JobSettings::Find("percentage")->Values.size(), 23u);
  EXPECT_EQ(JobSettings::Find("percentage")->Values.back(), "5");
  EXPECT_EQ(JobSettings::Find("roundcornerssize")->Values.size(), 49u);
  EXPECT_EQ(JobSettings::Find("ResizingMethod")->Values.back(), "");
  EXPECT_EQ(JobSettings::Find("sharpenmore")->Parent, "sharpen");
  EXPECT_EQ(s.Text("SamplingMethod"), "Lanczos3");
  EXPECT_EQ(s.Number("jpgquality"), 75);
  EXPECT_EQ(s.Number("sepiacontrast"), 54);
  EXPECT_TRUE(s.Checked("exifheader"));
  EXPECT_FALSE(s.Checked("keepratioaspect"));
  EXPECT_EQ(s.Text("backgroundcolor"), "#FFCCBB");
  // Every choice option's default must be one of its own values.
  for (const TOptionInfo& o : JobSettings::Options())
    if (o.Kind == TOptionKind::Choice) {
      EXPECT_NE(std::find(o.Values.begin(), o.Values.end(), o.Default), o.Values.end()) << o.Name;
    }
}

TEST(JobSettings, SetChecksValuesAndReportsChanges) {
  JobSettings s;
  std::vector<std::string> changed;
  // The listener is called only for accepted values; the rejected calls below leave no entry.
  s.OnChanged = [&](const std::string& name) { changed.push_back(name); };
  std::string error;
  EXPECT_TRUE(s.Set("ResizingMethod", ""));                // the empty last entry is a real choice
  // The error text quotes the valid entries, for example "Downsize By Pixels".
  EXPECT_FALSE(s.Set("ResizingMethod", "as is", &error));  // choices compare with case
  EXPECT_NE(error.find("\"Downsize By Pixels\""), std::string::npos);
  EXPECT_FALSE(s.Set("jpgquality", "101"));
  EXPECT_FALSE(s.Set("framecolor", "#12345"));
  EXPECT_FALSE(s.Set("blur", "yes"));
  EXPECT_FALSE(s.Set("nosuch", "1", &error));
  EXPECT_NE(error.find("nosuch"), std::string::npos);
  // Free-text options accept any text: Number reads it as 0, while StrictNumber throws.
  EXPECT_TRUE(s.Set("resizewidth", "wide"));  // free text; read leniently later
  EXPECT_EQ(s.Number("resizewidth"), 0);
  EXPECT_THROW(s.StrictNumber("resizewidth"), EConvertError);
  EXPECT_EQ(changed, (std::vector<std::string>{"ResizingMethod", "resizewidth"}));
}

TEST(JobSettings, WholeNumberReads) {
  struct Case {
    const char* text;
    int value;
    bool strictOk;
  };
  // LenientInt gives 0 wherever StrictInt throws. Both accept a leading "+" and "$" hex in either
  // letter case. They reject spaces, units, decimals, a bare "$" and values past the int range.
  const Case cases[] = {
      {"1600", 1600, true}, {"-20", -20, true}, {"$FF", 255, true},        {"$ff", 255, true},
      {"+7", 7, true},      {"", 0, false},     {"12px", 0, false},        {" 12", 0, false},
      {"1.5", 0, false},    {"$", 0, false},    {"99999999999", 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LenientInt(c.text), c.value) << c.text;
    if (c.strictOk)
      EXPECT_EQ(StrictInt(c.text), c.value) << c.text;
    else
      EXPECT_THROW(StrictInt(c.text), EConvertError) << c.text;
  }
}

TEST(JobSettings, WebColoursAndMappings) {
  // The colour is stored with red in the low byte: "#FFCCBB" gives 0x00BBCCFF.
  EXPECT_EQ(ParseWebColor("#FFCCBB"), 0x00BBCCFFu);
  EXPECT_EQ(ParseWebColor("#000000"), 0u);
  EXPECT_EQ(ParseWebColor("#0a0B0c"), 0x000C0B0Au);
  // A leading "#" and exactly six hex digits are required.
  for (const char* bad : {"FFCCBB", "#FFCCB", "#GGCCBB", "#FFCCBB0"})
    EXPECT_THROW(ParseWebColor(bad), EConvertError) << bad;

  EXPECT_EQ(FilterForSamplingMethod("BiLinear"), rfBilinear);
  EXPECT_EQ(FilterForSamplingMethod("ProjectWB"), rfProjectWB);
  EXPECT_EQ(ColorDepthForEntry("4 Bits").colors, 16);
  EXPECT_EQ(ColorDepthForEntry("24 Bits").samplesPerPixel, 3);
  EXPECT_EQ(TiffCompressionForEntry("Huffman"), ioTIFF_CCITT1D);
  EXPECT_EQ(OutputExtension("JPEG 2000", ".JPG"), ".jp2");
  EXPECT_EQ(OutputExtension("As Is", ".JPG"), ".JPG");
}

// Every entry a choice offers reaches the engine as its own value: none falls through to
// a default, and no two entries mean the same.
TEST(JobSettings, EveryChoiceMapsToAnEngineValue) {
  // A missing name records a failure and returns an empty list, so the loop over it runs zero
  // times.
  const auto values = [](const std::string& name) {
    for (const TOptionInfo& o : JobSettings::Options())
      if (o.Name == name) return o.Values;
    ADD_FAILURE() << name;
    return std::vector<std::string>{};
  };
  std::set<int> filters;
  for (const std::string& entry : values("SamplingMethod")) {
    const TResampleFilter filter = FilterForSamplingMethod(entry);
    // Only "None" may map to rfNone, and the set insert fails on any filter two entries share.
    EXPECT_EQ(filter == rfNone, entry == "None") << entry;
    EXPECT_TRUE(filters.insert(filter).second) << entry;
  }
  std::set<int> depths;
  for (const std::string& entry : values("colordepth")) {
    const TColorDepth depth = ColorDepthForEntry(entry);
    // Depths are keyed by total bits per pixel, for example 24 Bits as 3 * 8 = 24.
    EXPECT_TRUE(depths.insert(depth.samplesPerPixel * depth.bitsPerSample).second) << entry;
  }
  std::set<int> compressions;
  for (const std::string& entry : values("tiffcompression")) {
    const auto compression = TiffCompressionForEntry(entry);
    ASSERT_TRUE(compression.has_value()) << entry;
    EXPECT_TRUE(compressions.insert(*compression).second) << entry;
  }
  std::set<int> formats;
  for (const std::string& entry : values("imageformat")) {
    const std::string extension = OutputExtension(entry, ".source");
    if (entry == "As Is") {
      EXPECT_EQ(extension, ".source");
      continue;
    }
    // Each extension must be known to SaveFileTypeFor and lead to a file type no other entry uses.
    const int fileType = SaveFileTypeFor("out" + extension);
    EXPECT_NE(fileType, ioUnknown) << entry;
    EXPECT_TRUE(formats.insert(fileType).second) << entry;
  }
}

}  // namespace
}  // namespace scalvo
