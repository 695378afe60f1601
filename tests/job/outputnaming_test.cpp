/*
 * Table tests of BuildOutputName and ResolveOutputFolder. Each case builds a fresh StageJob,
 * applies its settings and context fields, then calls the function once.
 */
#include <gtest/gtest.h>

#include "job/stages/stages.h"
#include "stagejob.h"
#include "support/fakehost.h"

namespace scalvo {
namespace {

struct NamingCase {
  const char* source;
  int row;
  std::vector<std::pair<const char*, const char*>> settings;
  const char* expected;
};

TEST(OutputNaming, BuildOutputName) {
  // Numbering adds row and start number, padded to four digits unless NumberOfDigits says
  // otherwise. For example, row 11 from 1 gives "0012". Longer numbers are not cut, so row 120
  // from 3 gives "123" with 2 digits. "many" and "ten" read as 0, "$10" as 16, and -5 is padded as
  // text to "00-5".
  const std::vector<NamingCase> cases = {
      {"/p/photo.JPG", 0, {}, "photo.JPG"},
      {"/p/photo.JPG", 0, {{"imageformat", "JPEG"}}, "photo.jpg"},
      {"/p/photo.jpg", 0, {{"imageformat", "JPEG 2000"}}, "photo.jp2"},
      {"/p/a.b.png", 0, {{"imageformat", "TIFF"}}, "a.b.tif"},
      // The stem ends where the extension text first occurs.
      {"/p/x.jpg.jpg", 0, {}, "x.jpg"},
      {"/p/photo.jpg",
       11,
       {{"filenamechangeruse", "true"}, {"prefix", "x_"}, {"startnumber", "1"}},
       "x_0012.jpg"},
      {"/p/photo.jpg",
       120,
       {{"filenamechangeruse", "true"}, {"startnumber", "3"}, {"NumberOfDigits", "2"}},
       "123.jpg"},
      {"/p/photo.jpg",
       4,
       {{"filenamechangeruse", "true"}, {"NumberOfDigits", "0"}, {"Suffix", "_s"}},
       "5_s.jpg"},
      {"/p/photo.jpg", 4, {{"filenamechangeruse", "true"}, {"NumberOfDigits", "many"}}, "5.jpg"},
      {"/p/photo.jpg",
       0,
       {{"filenamechangeruse", "true"}, {"startnumber", "-5"}, {"NumberOfDigits", "4"}},
       "00-5.jpg"},
      {"/p/photo.jpg", 0, {{"filenamechangeruse", "true"}, {"startnumber", "$10"}}, "0016.jpg"},
      {"/p/photo.jpg", 0, {{"filenamechangeruse", "true"}, {"startnumber", "ten"}}, "0000.jpg"},
      {"/p/photo.jpg",
       7,
       {{"filenamechangeruse", "true"},
        {"addprefixandsuffixonly", "true"},
        {"prefix", "web_"},
        {"Suffix", "_small"},
        {"imageformat", "PNG"}},
       "web_photo_small.png"},
  };
  for (const NamingCase& c : cases) {
    test::FakeHost host;
    test::StageJob job(host);
    // A setting the table rejects stops that case before the name is built.
    for (const auto& [name, value] : c.settings) ASSERT_TRUE(job.settings.Set(name, value)) << name;
    job.ctx.row = c.row;
    EXPECT_EQ(BuildOutputName(job.ctx, c.source), c.expected) << c.source << " row " << c.row;
  }
}

struct FolderCase {
  const char* saveFolder;
  bool retain;
  const char* filePath;
  const char* actualPath;
  const char* expected;
};

TEST(OutputNaming, ResolveOutputFolder) {
  // "[Source Folder]" stands for the actual path, or for the file path when the structure is
  // retained. A fixed folder with retaining gets the file path's part below the actual path
  // appended, such as "B/". A relative folder gets a trailing slash, as "out" shows.
  const FolderCase cases[] = {
      // Found by a search of /A in /A/B/.
      {"[Source Folder]/", false, "/A/B/", "/A/", "/A/"},
      {"[Source Folder]/", true, "/A/B/", "/A/", "/A/B/"},
      {"[Source Folder]/small", false, "/A/B/", "/A/", "/A/small"},
      {"[Source Folder]", true, "/A/B/", "/A/", "/A/B/"},
      {"/out", true, "/A/B/", "/A/", "/out/B/"},
      {"/out/", true, "/A/B/C/", "/A/", "/out/B/C/"},
      {"/out", false, "/A/B/", "/A/", "/out/"},
      // Added by itself: its actual path is its own folder.
      {"/out", true, "/A/B/", "/A/B/", "/out/"},
      {"out", false, "/A/", "/A/", "out/"},
  };
  for (const FolderCase& c : cases) {
    test::FakeHost host;
    test::StageJob job(host);
    job.settings.Set("savefolder", c.saveFolder);
    job.settings.SetChecked("retainfolderstructure", c.retain);
    // The third and fourth fields are the file's folder and the folder it was found from.
    job.file = {"x.jpg", "As Is", c.filePath, c.actualPath};
    EXPECT_EQ(ResolveOutputFolder(job.ctx), c.expected) << c.saveFolder << " " << c.filePath;
  }
}

}  // namespace
}  // namespace scalvo
