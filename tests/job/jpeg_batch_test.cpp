// JPEG files through the batch run: the quality setting 100 keeps a ".jpg" source's own
// quality.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/io/jpeg/jpegquality.h"
#include "job/batchjob.h"
#include "support/fakehost.h"
#include "support/testsupport.h"

namespace scalvo::test {
namespace {

TEST(JpegBatch, QualitySetting100KeepsTheQualityOfJpgSources) {
  TempDir dir;
  const std::string lower = dir.File("photo.jpg"), upper = dir.File("shot.JPG");
  ASSERT_EQ(RunCommand("convert " + ShellQuote(CorpusFile("exif/pillow/iptc.jpg")) +
                       " -quality 60 " + ShellQuote(lower)),
            0);
  std::filesystem::copy_file(lower, upper);
  ASSERT_EQ(EstimateJpegQuality(upper), 60);

  FakeHost host;
  BatchJob job(host);
  ASSERT_TRUE(job.settings.Set("savefolder", dir.File("out")));
  ASSERT_TRUE(job.settings.Set("jpgquality", "100"));
  job.files.AddFiles({lower, upper});
  job.StartRun();
  ASSERT_EQ(job.LastRun().saved, 2);

  // Only the exact extension ".jpg" is estimated; other sources count as 100.
  for (const auto& [name, quality] : {std::pair{"photo.jpg", 60}, std::pair{"shot.JPG", 100}}) {
    std::string magick;
    RunCommand("identify -format %Q " + ShellQuote(dir.File("out/") + name), &magick);
    EXPECT_EQ(magick, std::to_string(quality)) << name;
  }
}

// A grey source must not make the next, colour, source grey: the stored colour space is
// each file's own.
TEST(JpegBatch, AColourPictureAfterAGreyJpegStaysColour) {
  TempDir dir;
  const std::string grey = dir.File("a.jpg"), colour = dir.File("b.png");
  std::filesystem::copy_file(CorpusFile("jpeg/pillow/hopper_gray.jpg"), grey);
  ASSERT_EQ(RunCommand("convert -size 16x8 gradient:red-blue " + ShellQuote(colour)), 0);

  FakeHost host;
  BatchJob job(host);
  ASSERT_TRUE(job.settings.Set("savefolder", dir.File("out")));
  ASSERT_TRUE(job.settings.Set("imageformat", "JPEG"));
  job.files.AddFiles({grey, colour});
  job.StartRun();
  ASSERT_EQ(job.LastRun().saved, 2);
  for (const auto& [name, space] : {std::pair{"a.jpg", "Gray"}, std::pair{"b.jpg", "sRGB"}}) {
    std::string magick;
    RunCommand("identify -format %[colorspace] " + ShellQuote(dir.File("out/") + name), &magick);
    EXPECT_EQ(magick, space) << name;
  }
}

}  // namespace
}  // namespace scalvo::test
