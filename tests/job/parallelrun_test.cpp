// Files processed side by side must look and end exactly like one file at a time.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "job/batchjob.h"
#include "job/imageholder.h"
#include "support/fakehost.h"
#include "support/testsupport.h"

namespace scalvo {
namespace {

namespace fs = std::filesystem;
using test::CorpusFile;
using test::FakeHost;
using test::TempDir;

std::vector<std::string> CorpusFilesIn(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(test::CorpusDir() / folder))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  return files;
}

// What a run showed and left behind.
struct TRunOutcome {
  std::vector<std::string> logHistory, log, messages;
  int saved = 0, failed = 0, skipped = 0;
  bool stopped = false;
  std::map<std::string, std::string> inputs, outputs;
  std::string fontcolor;
};

struct TCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> settings;
  bool intoSourceFolder;  // outputs beside their sources (later rows may load them)
  int stopAfterLoadOf;    // the row whose load raises a stop, or -1
};

// A mixed list: PNGs with and without a background chunk (what one leaves in the record
// for the next), a GIF without a resolution, JPEGs, BMPs, a damaged file, a file deleted
// after listing, two rows writing the same name and a row whose source an earlier row
// overwrites when outputs go beside the sources.
TRunOutcome RunList(const TCase& c, int jobs) {
  TempDir in, out;
  const std::vector<std::pair<std::string, std::string>> copies = {
      {"png/pngsuite/bgai4a08.png", "a1.png"},     {"png/pngsuite/basn2c08.png", "a2.png"},
      {"gif/pillow/hopper.gif", "a3.gif"},         {"jpeg/ljt/testorig.jpg", "a4.jpg"},
      {"png/pngsuite/bgyn6a16.png", "a5.png"},     {"png/pngsuite/tbbn3p08.png", "a6.png"},
      {"bmp/bmpsuite/g/pal8.bmp", "same.bmp"},     {"png/pngsuite/basn0g08.png", "same.png"},
      {"jpeg/jpegdec/progressive3.jpg", "a7.jpg"}, {"png/pngsuite/basn6a08.png", "a8.png"},
  };
  std::vector<std::string> files;
  for (const auto& [from, to] : copies) {
    fs::copy_file(CorpusFile(from), in.File(to));
    files.push_back(in.File(to));
  }
  const std::string damaged = test::ReadFile(CorpusFile("jpeg/ljt/testorig.jpg")).substr(0, 700);
  test::WriteFile(in.File("damaged.jpg"), damaged);
  files.insert(files.begin() + 3, in.File("damaged.jpg"));
  test::WriteFile(in.File("gone.png"), "listed, then deleted");
  files.insert(files.begin() + 5, in.File("gone.png"));

  FakeHost host;
  BatchJob job(host);
  job.settings.Set("savefolder", c.intoSourceFolder ? "[Source Folder]/" : out.Path().string());
  for (const auto& [name, value] : c.settings) EXPECT_TRUE(job.settings.Set(name, value)) << name;
  job.files.AddFiles(files);
  fs::remove(in.File("gone.png"));
  job.runner.jobs = jobs;
  job.runner.AfterLoad = [&](int row) {
    if (row == c.stopAfterLoadOf) job.RequestStop();
  };
  job.StartRun();

  TRunOutcome o;
  o.logHistory = host.logHistory;
  o.log = host.log;
  o.messages = host.messages;
  o.saved = job.LastRun().saved;
  o.failed = job.LastRun().failed;
  o.skipped = job.LastRun().skipped;
  o.stopped = job.LastRun().stopped;
  o.inputs = test::FileDigestsBelow(in.Path());
  o.outputs = test::FileDigestsBelow(out.Path());
  o.fontcolor = job.settings.Text("fontcolor");
  return o;
}

TEST(ParallelRun, SideBySideShowsAndWritesWhatOneAtATimeDoes) {
  // clang-format off
  const TCase cases[] = {
      {"png, 8 bits, half size", {{"imageformat", "PNG"}, {"colordepth", "8 Bits"}, {"ResizingMethod", "1/2x"}, {"showprocessedimageafterprocessing", "true"}}, false, -1},
      {"stop part-way", {{"imageformat", "PNG"}, {"showprocessedimageafterprocessing", "true"}}, false, 6},
      {"as is, beside the sources", {{"imageformat", "PNG"}, {"dpi", "As Is"}, {"showprocessedimageafterprocessing", "true"}}, true, -1},
      {"numbered jpeg, white caption", {{"imageformat", "JPEG"}, {"filenamechangeruse", "true"}, {"prefix", "n_"}, {"startnumber", "3"}, {"textalignment", "Bottom Right"}, {"textcaption", "x"}, {"fontcolor", "#FFFFFF"}}, false, -1},
      {"tiff, frame", {{"imageformat", "TIFF"}, {"ResizingMethod", "By Frame"}, {"resizewidth", "40"}, {"resizeheight", "30"}}, false, -1},
  };
  // clang-format on
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TRunOutcome one = RunList(c, 0);
    EXPECT_GT(one.saved, 0);
    EXPECT_GT(one.failed, 0);
    EXPECT_EQ(one.stopped, c.stopAfterLoadOf >= 0);
    for (int jobs : {1, 2, 4}) {
      SCOPED_TRACE("jobs " + std::to_string(jobs));
      const TRunOutcome many = RunList(c, jobs);
      EXPECT_EQ(many.logHistory, one.logHistory);
      EXPECT_EQ(many.log, one.log);
      EXPECT_EQ(many.messages, one.messages);
      EXPECT_EQ(many.saved, one.saved);
      EXPECT_EQ(many.failed, one.failed);
      EXPECT_EQ(many.skipped, one.skipped);
      EXPECT_EQ(many.stopped, one.stopped);
      EXPECT_EQ(many.inputs, one.inputs);
      EXPECT_EQ(many.outputs, one.outputs);
      EXPECT_EQ(many.fontcolor, one.fontcolor);
    }
  }
}

// Side by side, the next file's load starts from what the headers of a JPEG or PNG told
// the record, while the file itself is still decoding. Whatever a later load can see must
// therefore be the same either way, for every such file of the corpus, damaged ones too,
// decoded whole, reduced or resampled while decoding.
TEST(ParallelRun, HeadersTellTheRecordWhatTheWholeLoadLeaves) {
  std::vector<std::string> files = CorpusFilesIn("jpeg");
  for (const std::string& file : CorpusFilesIn("png")) files.push_back(file);
  TempDir dir;
  const std::string cut = dir.File("cut.jpg");
  test::WriteFile(cut, test::ReadFile(CorpusFile("jpeg/ljt/testorig.jpg")).substr(0, 2000));
  files.push_back(cut);
  files.push_back(dir.File("missing.png"));

  JobSettings fast;
  fast.Set("ResizingMethod", "Downsize By Pixels");
  fast.Set("resizewidth", "20");
  fast.Set("resizeheight", "20");
  fast.Set("SamplingMethod", "Lanczos3");
  fast.Set("fastjpegshrink", "true");
  FileRow row;
  TImageHolder earlier, whole, told, frame;
  // A record with something to carry: a background colour and a resolution of its own.
  earlier.IO().LoadFromFile(CorpusFile("png/pngsuite/bgai4a08.png"));
  earlier.Params().SetDpi(72, 96);
  earlier.IO().BackgroundColor = MakeColor(1, 2, 3);
  int toldCount = 0;
  for (const std::string& file : files) {
    for (const JobSettings* settings : std::vector<const JobSettings*>{nullptr, &fast}) {
      SCOPED_TRACE(file + (settings ? " reduced" : " whole"));
      for (TImageHolder* h : {&whole, &told}) {
        h->Params().Assign(earlier.Params());
        h->IO().BackgroundColor = earlier.IO().BackgroundColor;
      }
      // With the settings, JPEGs decode reduced and both resample while decoding.
      BatchRunner::LoadWorkImage(whole, frame, file, settings, &row, /*keepWhole=*/!settings);
      if (!BatchRunner::LoadWorkRecord(told, frame, file, settings, &row)) continue;
      ++toldCount;
      EXPECT_TRUE(told.Bitmap().IsEmpty());
      const TFileParams& a = whole.Params();
      const TFileParams& b = told.Params();
      EXPECT_EQ(whole.IO().BackgroundColor, told.IO().BackgroundColor);
      EXPECT_EQ(a.PNG_Background, b.PNG_Background);
      EXPECT_EQ(a.FileName, b.FileName);
      EXPECT_EQ(a.FileType, b.FileType);
      EXPECT_EQ(a.DpiX, b.DpiX);
      EXPECT_EQ(a.DpiY, b.DpiY);
      EXPECT_EQ(a.TIFF_Orientation, b.TIFF_Orientation);
      EXPECT_EQ(a.BitsPerSample, b.BitsPerSample);
      EXPECT_EQ(a.SamplesPerPixel, b.SamplesPerPixel);
      EXPECT_EQ(a.OriginalWidth, b.OriginalWidth);
      EXPECT_EQ(a.OriginalHeight, b.OriginalHeight);
      EXPECT_EQ(a.ImageCount, b.ImageCount);
      EXPECT_EQ(a.ColorMapCount, b.ColorMapCount);
      EXPECT_EQ(a.JPEG_ColorSpace, b.JPEG_ColorSpace);
      EXPECT_EQ(a.JPEG_Progressive, b.JPEG_Progressive);
      EXPECT_EQ(a.JPEG_Scale_Used, b.JPEG_Scale_Used);
      EXPECT_EQ(a.JPEG_ScaleEighths, b.JPEG_ScaleEighths);
      EXPECT_EQ(a.JPEG_EstimatedQuality, b.JPEG_EstimatedQuality);
      EXPECT_EQ(a.PNG_Interlaced, b.PNG_Interlaced);
      EXPECT_EQ(a.PNG_TextKeys, b.PNG_TextKeys);
      EXPECT_EQ(a.PNG_TextValues, b.PNG_TextValues);
      EXPECT_EQ(a.EXIF_Orientation, b.EXIF_Orientation);
      EXPECT_EQ(a.JPEG_MarkerList.Segments().size(), b.JPEG_MarkerList.Segments().size());
      EXPECT_EQ(a.InputICCProfile.data, b.InputICCProfile.data);
      EXPECT_EQ(a.XMP_Info, b.XMP_Info);
    }
  }
  EXPECT_GT(toldCount, 100);
}

}  // namespace
}  // namespace scalvo
