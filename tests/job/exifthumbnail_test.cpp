// The run builds the EXIF thumbnail only for files that will carry it.
#include <gtest/gtest.h>

#include "engine/io/fileparams.h"
#include "job/batchjob.h"
#include "job/exifthumbnailneed.h"
#include "support/fakehost.h"
#include "support/testsupport.h"

namespace scalvo::test {
namespace {

TEST(ExifThumbnailNeed, OnlyJpegFilesThatKeepExifDataCarryIt) {
  struct Case {
    const char* output;
    bool keepExif, hasExif, carries;
  };
  // clang-format off
  const Case cases[] = {
      {"a.jpg",  true,  true,  true},
      {"a.JPEG", true,  true,  true},
      {"a.jpe",  true,  true,  true},
      {"a.jpg",  false, true,  false},
      {"a.jpg",  true,  false, false},
      {"a.tif",  true,  true,  false},  // EXIF tags, but no directory 1
      {"a.png",  true,  true,  false},
      {"a.jp2",  true,  true,  false},
  };
  // clang-format on
  for (const Case& c : cases) {
    JobSettings settings;
    ASSERT_TRUE(settings.Set("exifheader", c.keepExif ? "true" : "false"));
    TFileParams params;
    params.EXIF_HasEXIFData = c.hasExif;
    EXPECT_EQ(ExifThumbnailWillBeWritten(settings, params, c.output), c.carries) << c.output;
  }
}

// The thumbnail a JPEG carries is still the one of the processed picture.
TEST(ExifThumbnailNeed, AJpegKeepingExifGetsTheThumbnailOfTheResult) {
  TempDir dir;
  FakeHost host;
  BatchJob job(host);
  ASSERT_TRUE(job.settings.Set("savefolder", dir.File("out")));
  ASSERT_TRUE(job.settings.Set("ResizingMethod", "By Cropping"));
  ASSERT_TRUE(job.settings.Set("resizewidth", "200"));
  ASSERT_TRUE(job.settings.Set("resizeheight", "100"));
  job.files.AddFiles({CorpusFile("exif/pillow/flower.jpg")});
  job.StartRun();
  ASSERT_EQ(job.LastRun().saved, 1);

  const std::string thumbnail = dir.File("thumb.jpg");
  ASSERT_EQ(RunCommand("exiftool -b -ThumbnailImage " + ShellQuote(dir.File("out/flower.jpg")) +
                       " > " + ShellQuote(thumbnail)),
            0);
  std::string found;
  ASSERT_EQ(RunCommand("identify -format '%w %h' " + ShellQuote(thumbnail), &found), 0);
  // Of the 200 x 100 crop, not of the 480 x 360 source.
  EXPECT_EQ(found, "160 80");
}

}  // namespace
}  // namespace scalvo::test
