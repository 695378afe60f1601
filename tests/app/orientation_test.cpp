// Row orientations: taken from the files' EXIF orientation when rows are added or on
// request, and applied to the pictures by the run.
#include <gtest/gtest.h>

#include "app/batchjob.h"
#include "support/fakehost.h"
#include "support/testsupport.h"

namespace scalvo::test {
namespace {

// This is the corpus picture whose EXIF orientation is the given value, from 2 to 8.
std::string Sample(int orientation) {
  return CorpusFile("exif/pillow/hopper_orientation_" + std::to_string(orientation) + ".jpg");
}

// kNoExif has no EXIF block, and kUpright has orientation 1.
const std::string kNoExif = CorpusFile("jpeg/pillow/hopper.jpg");
const std::string kUpright = CorpusFile("exif/exifsamples/jpg/orientation/landscape_1.jpg");

// The texts come back in list order, so they line up index by index with kFromExif.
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

// The nine files are orientation 1, then 2 through 8, then one without EXIF. Index i of kFromExif
// belongs to the i-th file.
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

  // With "useexiforientation" off, every new row is "As Is", whatever its file holds.
  BatchJob off(host);
  off.settings.SetChecked("useexiforientation", false);
  off.files.AddFiles(SampleFiles());
  EXPECT_EQ(Orientations(off), std::vector<std::string>(kFromExif.size(), "As Is"));
}

TEST(RowOrientation, SetAllAndSetSelected) {
  FakeHost host;
  BatchJob job(host);
  job.settings.SetChecked("useexiforientation", false);
  // Running this on an empty list must do nothing and must not fail.
  job.files.SetAllOrientation("Flip Down");  // an empty list: nothing to do
  job.files.AddFiles(SampleFiles());

  job.files.SetAllOrientation("Flip Left");
  EXPECT_EQ(Orientations(job), std::vector<std::string>(kFromExif.size(), "Flip Left"));
  // "EXIF" is not stored as text; each row gets the orientation read from its own file.
  job.files.SetAllOrientation("EXIF");
  EXPECT_EQ(Orientations(job), kFromExif);

  job.files.SetAllOrientation("As Is");
  // Row 5 is orientation 6 and turns clockwise. Row 7 is orientation 8 and turns
  // counter-clockwise. Row 8 has no EXIF and stays "As Is".
  job.files.SetSelectedOrientation({5, 7, 8}, "EXIF");
  job.files.SetSelectedOrientation({0}, "Flip Down");
  std::vector<std::string> expected(kFromExif.size(), "As Is");
  expected[0] = "Flip Down";
  expected[5] = "Rotate 90\u00BA Clockwise";
  expected[7] = "Rotate 90\u00BA Counter-Clockwise";
  EXPECT_EQ(Orientations(job), expected);
}

}  // namespace
}  // namespace scalvo::test
