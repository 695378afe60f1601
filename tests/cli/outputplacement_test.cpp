// Where scalvo-batch puts its outputs, what it names them, what depth they are stored
// at, and that a source written over in place is replaced only by a finished file.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "support/testsupport.h"

namespace scalvo {
namespace {

namespace fs = std::filesystem;
using test::RunCommand;
using test::ShellQuote;

// A small tree of real pictures: a.png at the top, b.bmp one level down, c.jpg two down.
class OutputPlacementTest : public ::testing::Test {
 protected:
  OutputPlacementTest() {
    Copy("png/pngsuite/basn2c08.png", "a.png");
    Copy("bmp/bmpsuite/g/rgb24.bmp", "sub/b.bmp");
    Copy("jpeg/pillow/hopper.jpg", "sub/deeper/c.jpg");
  }

  void Copy(const std::string& corpus, const std::string& relative) {
    const fs::path target = tree.Path() / relative;
    fs::create_directories(target.parent_path());
    fs::copy_file(test::CorpusFile(corpus), target);
    fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
  }

  // Runs over the whole tree with the settings; returns the exit status.
  int Run(const std::vector<std::string>& settings, std::string* log = nullptr) {
    std::string command = std::string(SCALVO_BATCH) + " --recursive";
    for (const std::string& s : settings) command += " --set " + ShellQuote(s);
    return RunCommand(command + " " + ShellQuote(tree.Path().string()) + " 2>&1", log);
  }

  // Every file below a folder, relative to it.
  static std::set<std::string> FilesBelow(const fs::path& folder) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), folder).string());
    return files;
  }

  test::TempDir tree;
  test::TempDir out;
};

TEST_F(OutputPlacementTest, FoldersFollowTheSaveTextAndRetainFolderStructure) {
  struct Case {
    std::string saveFolder;
    bool retain;
    std::set<std::string> created;  // below the tree, or below out when not in the tree
  };
  const std::string outFolder = out.Path().string();
  const Case cases[] = {
      {outFolder, false, {"a.png", "b.bmp", "c.jpg"}},
      {outFolder, true, {"a.png", "sub/b.bmp", "sub/deeper/c.jpg"}},
      {"[Source Folder]/small", false, {"small/a.png", "small/b.bmp", "small/c.jpg"}},
      {"[Source Folder]/small", true, {"small/a.png", "sub/small/b.bmp", "sub/deeper/small/c.jpg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saveFolder + (c.retain ? " retained" : ""));
    const auto before = FilesBelow(tree.Path());
    std::string log;
    ASSERT_EQ(Run({"savefolder=" + c.saveFolder,
                   std::string("retainfolderstructure=") + (c.retain ? "true" : "false")},
                  &log),
              0)
        << log;
    const bool inTree = c.saveFolder.starts_with("[Source Folder]");
    std::set<std::string> created = FilesBelow(inTree ? tree.Path() : out.Path());
    if (inTree)
      for (const std::string& f : before) created.erase(f);
    EXPECT_EQ(created, c.created);
    for (const std::string& f : created) fs::remove(inTree ? tree.Path() / f : out.Path() / f);
  }
}

TEST_F(OutputPlacementTest, NumbersFollowTheRowIndexEvenPastAFailedFile) {
  test::WriteFile(tree.File("sub/broken.png"), "not a picture");
  std::string log;
  EXPECT_EQ(Run({"savefolder=" + out.Path().string(), "filenamechangeruse=true", "prefix=img_",
                 "startnumber=7", "NumberOfDigits=3", "imageformat=PNG"},
                &log),
            1);
  // Rows in name order: a.png, sub/b.bmp, sub/broken.png (fails), sub/deeper/c.jpg.
  EXPECT_EQ(FilesBelow(out.Path()),
            (std::set<std::string>{"img_007.png", "img_008.png", "img_010.png"}))
      << log;
  EXPECT_NE(log.find("Error Loading Image"), std::string::npos);
}

// What independent readers say of a file: Pillow's mode, the depth stored in the file's
// header, and the number of distinct colours.
std::string Describe(const std::string& file) {
  static const char* const kScript = R"(
import sys, struct
from PIL import Image
path = sys.argv[1]
data = open(path, 'rb').read()
if path.endswith('.png'):
    depth = data[24]
elif path.endswith('.bmp'):
    depth = struct.unpack('<H', data[28:30])[0]
else:
    depth = (data[10] & 7) + 1
im = Image.open(path)
print(im.mode, depth, len(im.convert('RGB').getcolors(1 << 24)))
)";
  std::string out;
  RunCommand("/usr/bin/python3 -c " + ShellQuote(kScript) + " " + ShellQuote(file), &out);
  return out;
}

TEST_F(OutputPlacementTest, ColourDepthsAreStoredAsIndependentReadersSee) {
  struct Case {
    const char* depth;
    const char* format;
    const char* extension;
    std::string mode;
    int storedBits;
    std::size_t maxColours;
  };
  const Case cases[] = {
      {"1 Bit", "PNG", "png", "1", 1, 2},    {"4 Bits", "PNG", "png", "P", 8, 16},
      {"8 Bits", "PNG", "png", "P", 8, 256}, {"24 Bits", "PNG", "png", "RGB", 8, 1 << 24},
      {"1 Bit", "BMP", "bmp", "1", 1, 2},    {"4 Bits", "BMP", "bmp", "P", 4, 16},
      {"8 Bits", "BMP", "bmp", "P", 8, 256}, {"24 Bits", "BMP", "bmp", "RGB", 24, 1 << 24},
      {"1 Bit", "GIF", "gif", "P", 1, 2},    {"4 Bits", "GIF", "gif", "P", 4, 16},
      {"8 Bits", "GIF", "gif", "P", 8, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.depth);
    test::TempDir folder;
    std::string log;
    ASSERT_EQ(Run({"savefolder=" + folder.Path().string(), std::string("imageformat=") + c.format,
                   std::string("colordepth=") + c.depth},
                  &log),
              0)
        << log;
    // The JPEG photo has thousands of colours, so every reduction really has work to do.
    // PNG stores 4-bit palettes in 8 bits; the colours are still at most 16.
    const std::string described = Describe(folder.File(std::string("c.") + c.extension));
    std::istringstream fields(described);
    std::string mode;
    int bits = 0;
    std::size_t colours = 0;
    fields >> mode >> bits >> colours;
    EXPECT_EQ(mode, c.mode) << described;
    EXPECT_EQ(bits, c.storedBits) << described;
    EXPECT_LE(colours, c.maxColours) << described;
    EXPECT_GE(colours, 2u) << described;
    if (std::string(c.format) == "GIF") {
      // giflib refuses a file whose background index lies outside its colour table.
      EXPECT_EQ(RunCommand("gif2rgb -o /dev/null " + ShellQuote(folder.File("c.gif")) +
                           " >/dev/null 2>&1"),
                0);
    }
  }
}

TEST_F(OutputPlacementTest, SourcesWrittenOverInPlaceAreReplacedOnlyByFinishedFiles) {
  // A file-size limit makes the big picture's save fail half-way, as a full disk would;
  // the small one still fits.
  Copy("jpeg/jpegdec/rgb.jpg", "big.jpg");
  const std::string bigBefore = test::ReadFile(tree.File("big.jpg"));
  const std::string smallBefore = test::ReadFile(tree.File("a.png"));
  std::string log;
  const int status = RunCommand(
      "trap '' XFSZ; ulimit -f 16; " + std::string(SCALVO_BATCH) +
          " --set savefolder='[Source Folder]/' --set ResizingMethod='By Percentage'"
          " --set percentage=200 " +
          ShellQuote(tree.File("big.jpg")) + " " + ShellQuote(tree.File("a.png")) + " 2>&1",
      &log);
  EXPECT_EQ(status, 1) << log;
  EXPECT_NE(log.find("Error Saving big.jpg"), std::string::npos) << log;
  EXPECT_EQ(test::ReadFile(tree.File("big.jpg")), bigBefore);
  EXPECT_NE(test::ReadFile(tree.File("a.png")), smallBefore);
  // Nothing half-written is left beside the sources.
  const auto files = FilesBelow(tree.Path());
  EXPECT_EQ(files, (std::set<std::string>{"a.png", "big.jpg", "sub/b.bmp", "sub/deeper/c.jpg"}));
}

}  // namespace
}  // namespace scalvo
