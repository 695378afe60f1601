// Row orientations: taken from the files' EXIF orientation when rows are added or on
// request, and applied to the pictures by the run.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/image/imbitmap.h"
#include "engine/io/imageio.h"
#include "job/batchjob.h"
#include "support/fakehost.h"
#include "support/pillow.h"
#include "support/testsupport.h"

namespace scalvo::test {
namespace {

std::string Sample(int orientation) {
  return CorpusFile("exif/pillow/hopper_orientation_" + std::to_string(orientation) + ".jpg");
}

const std::string kNoExif = CorpusFile("jpeg/pillow/hopper.jpg");
const std::string kUpright = CorpusFile("exif/exifsamples/jpg/orientation/landscape_1.jpg");

std::vector<std::string> Orientations(const BatchJob& job) {
  std::vector<std::string> texts;
  for (const FileRow& row : job.files.Rows()) texts.push_back(row.Col_Orientation);
  return texts;
}

// Orientations 6, 8 and 3 turn; the mirrored ones (2, 4, 5, 7), 1 and files without a
// block stay as they are.
const std::vector<std::string> kFromExif = {"As Is",
                                            "As Is",
                                            "Rotate 180\u00BA",
                                            "As Is",
                                            "As Is",
                                            "Rotate 90\u00BA Clockwise",
                                            "As Is",
                                            "Rotate 90\u00BA Counter-Clockwise",
                                            "As Is"};

std::vector<std::string> SampleFiles() {
  std::vector<std::string> files = {kUpright};
  for (int o = 2; o <= 8; ++o) files.push_back(Sample(o));
  files.push_back(kNoExif);
  return files;
}

TEST(RowOrientation, NewRowsTakeTheExifOrientationOnlyWithAutoDetection) {
  FakeHost host;
  BatchJob job(host);
  job.settings.SetChecked("useexiforientation", true);
  job.files.AddFiles(SampleFiles());
  EXPECT_EQ(Orientations(job), kFromExif);

  BatchJob off(host);
  off.settings.SetChecked("useexiforientation", false);
  off.files.AddFiles(SampleFiles());
  EXPECT_EQ(Orientations(off), std::vector<std::string>(kFromExif.size(), "As Is"));
}

TEST(RowOrientation, SetAllAndSetSelected) {
  FakeHost host;
  BatchJob job(host);
  job.settings.SetChecked("useexiforientation", false);
  job.files.SetAllOrientation("Flip Down");  // an empty list: nothing to do
  job.files.AddFiles(SampleFiles());

  job.files.SetAllOrientation("Flip Left");
  EXPECT_EQ(Orientations(job), std::vector<std::string>(kFromExif.size(), "Flip Left"));
  job.files.SetAllOrientation("EXIF");
  EXPECT_EQ(Orientations(job), kFromExif);

  job.files.SetAllOrientation("As Is");
  job.files.SetSelectedOrientation({5, 7, 8}, "EXIF");
  job.files.SetSelectedOrientation({0}, "Flip Down");
  std::vector<std::string> expected(kFromExif.size(), "As Is");
  expected[0] = "Flip Down";
  expected[5] = "Rotate 90\u00BA Clockwise";
  expected[7] = "Rotate 90\u00BA Counter-Clockwise";
  EXPECT_EQ(Orientations(job), expected);
}

// A run over the given files into dir/out with every setting at its default but these.
RunSummary RunJob(const std::vector<std::string>& files, const std::string& out, bool autoDetect,
                  const std::string& orientation = "") {
  FakeHost host;
  host.answers = {true, true, true};
  BatchJob job(host);
  job.settings.SetChecked("useexiforientation", autoDetect);
  EXPECT_TRUE(job.settings.Set("savefolder", out));
  EXPECT_TRUE(job.settings.Set("jpgquality", "95"));
  job.files.AddFiles(files);
  if (!orientation.empty()) job.files.SetAllOrientation(orientation);
  job.StartRun();
  return job.LastRun();
}

int ExifOrientation(const std::string& file) {
  std::string text;
  RunCommand("exiftool -s3 -n -IFD0:Orientation " + ShellQuote(file), &text);
  return text.empty() ? 0 : std::stoi(text);
}

std::string Landscape(int orientation) {
  return CorpusFile("exif/exifsamples/jpg/orientation/landscape_" + std::to_string(orientation) +
                    ".jpg");
}

// One more JPEG encoding changes a picture by a few levels; a wrongly turned one differs by
// tens.
constexpr double kJpegTolerance = 3;

TEST(OrientationRun, TurnedSamplesComeOutUprightAndMirroredOnesAsTheyAre) {
  TempDir dir;
  std::vector<std::string> files;
  for (int o = 1; o <= 8; ++o) files.push_back(Landscape(o));
  ASSERT_EQ(RunJob(files, dir.File("out"), true).saved, 8);
  const std::string upright = dir.File("out/landscape_1.jpg");
  for (int o = 2; o <= 8; ++o) {
    SCOPED_TRACE(o);
    const std::string output = dir.File("out/landscape_" + std::to_string(o) + ".jpg");
    const bool turned = o == 3 || o == 6 || o == 8;
    // Against the source as an independent reader turns it (or leaves it), and against
    // the upright sample after the same run: the samples were edited apart and differ by
    // about 15 levels when both are upright, 50 and more otherwise.
    const double difference = PillowMeanDifference(output, Landscape(o), turned);
    EXPECT_GE(difference, 0);
    EXPECT_LT(difference, kJpegTolerance);
    if (turned) {
      EXPECT_GE(PillowMeanDifference(output, upright), 0);
      EXPECT_LT(PillowMeanDifference(output, upright), 20);
    }
    EXPECT_EQ(ExifOrientation(output), turned ? 1 : o);
  }
}

TEST(OrientationRun, RowTextsDecideAndTurnedPicturesSayUpright) {
  struct Case {
    const char* name;
    std::string source;
    bool autoDetect;
    std::string orientation;   // empty: as added
    std::string expectedLike;  // the picture the output must look like
    int expectedTag;           // 0: no EXIF orientation at all
  };
  TempDir dir;
  const std::string mirrored = dir.File("mirrored.jpg");
  ASSERT_EQ(RunCommand("convert " + ShellQuote(kNoExif) + " -flop " + ShellQuote(mirrored)), 0);
  const Case cases[] = {
      {"orientation 6 without auto-detection", Landscape(6), false, "", Landscape(6), 6},
      {"a flip on a file without EXIF data", kNoExif, true, "Flip Left", mirrored, 1},
      {"as is without EXIF data", kNoExif, true, "", kNoExif, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir.File("out" + std::to_string(n++));
    ASSERT_EQ(RunJob({c.source}, out, c.autoDetect, c.orientation).saved, 1);
    const std::string output = out + "/" + std::filesystem::path(c.source).filename().string();
    EXPECT_GE(PillowMeanDifference(output, c.expectedLike), 0);
    EXPECT_LT(PillowMeanDifference(output, c.expectedLike), kJpegTolerance);
    EXPECT_EQ(ExifOrientation(output), c.expectedTag);
  }
}

// Camera files through a run with EXIF kept: the thumbnail is rebuilt from the processed
// picture, a valid JPEG 160 pixels wide.
TEST(OrientationRun, SavedThumbnailsAreRebuiltAt160PixelsWide) {
  TempDir dir;
  const std::vector<std::string> files = {
      CorpusFile("exif/exifsamples/jpg/Canon_40D.jpg"),
      CorpusFile("exif/exifsamples/jpg/Fujifilm_FinePix6900ZOOM.jpg"),
      CorpusFile("exif/exifsamples/jpg/gps/DSCN0010.jpg"), Landscape(6)};
  ASSERT_EQ(RunJob(files, dir.File("out"), true).saved, 4);
  for (const std::string& file : files) {
    const std::string name = std::filesystem::path(file).filename().string();
    SCOPED_TRACE(name);
    const std::string thumbnail = dir.File(name + ".thumb.jpg");
    ASSERT_EQ(RunCommand("exiftool -b -ThumbnailImage " + ShellQuote(dir.File("out/" + name)) +
                         " 2>/dev/null > " + ShellQuote(thumbnail)),
              0);
    std::string size;
    ASSERT_EQ(RunCommand("identify -format '%m %w %h' " + ShellQuote(thumbnail), &size), 0);
    TImBitmap picture;
    TImageIO(&picture).LoadFromFile(dir.File("out/" + name));
    EXPECT_EQ(size, "JPEG 160 " + std::to_string(picture.Height() * 160 / picture.Width()));
  }
}

}  // namespace
}  // namespace scalvo::test
