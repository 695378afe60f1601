// Stop signals sent to a running scalvo-batch: finished files stay complete and no hidden
// temporary file is left in the output folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

#include "engine/image/imbitmap.h"
#include "engine/io/formattable.h"
#include "engine/io/imageio.h"
#include "support/testsupport.h"

// The process environment is passed to posix_spawn so that the child inherits it.
extern char** environ;

namespace scalvo {
namespace {

namespace fs = std::filesystem;

// The stop tests expect fewer finished outputs than this number of inputs.
constexpr int kFiles = 4;
constexpr int kOutputSide = 4000;  // large enough that each save takes a while

// Noise, so that the enlarged outputs compress slowly.
void WriteInputs(const test::TempDir& in) {
  // 200 x 200 pixels of noise; the fixed seed makes the inputs the same on every run.
  TImBitmap picture(200, 200, im24RGB);
  std::minstd_rand random(7);
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width() * 3; ++x) picture.ScanLine(y)[x] = std::uint8_t(random());
  TImageIO io(&picture);
  for (int i = 0; i < kFiles; ++i) {
    io.SaveToFile(in.File("p" + std::to_string(i) + ".png"), ioPNG);
    // Aborting being set would mean the input could not be written.
    ASSERT_FALSE(io.Aborting);
  }
}

// The binary is spawned directly rather than through a shell, so pid is scalvo-batch itself and
// the signals reach it; both output streams go to /dev/null.
pid_t StartBatch(const test::TempDir& in, const test::TempDir& out) {
  const std::string side = std::to_string(kOutputSide);
  std::vector<std::string> args = {SCALVO_BATCH,      "--quiet",
                                   "--set",           "savefolder=" + out.Path().string(),
                                   "--set",           "ResizingMethod=Upsize By Pixels",
                                   "--set",           "resizewidth=" + side,
                                   "--set",           "resizeheight=" + side,
                                   in.Path().string()};
  std::vector<char*> argv;
  // argv points into the strings of args, which stay alive until the spawn is done.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // Callers check that pid is greater than 0 before sending any signal.
  EXPECT_EQ(posix_spawn(&pid, SCALVO_BATCH, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

struct Outputs {
  int finished = 0, hidden = 0;
};

Outputs Count(const test::TempDir& out) {
  Outputs o;
  for (const auto& entry : fs::directory_iterator(out.Path()))
    ++(entry.path().filename().string()[0] == '.' ? o.hidden : o.finished);
  return o;
}

// Waits until the output folder holds what `ready` asks for; false after a minute.
template <typename Ready>
bool WaitFor(const test::TempDir& out, Ready ready) {
  // 6000 polls 10 ms apart make up the one-minute limit.
  for (int i = 0; i < 6000; ++i) {
    if (ready(Count(out))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

int ExitStatus(pid_t pid) {
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  // The process must end by exiting on its own, not by being killed by the signal.
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  return WEXITSTATUS(status);
}

// Every entry must be visible, must decode, and must have the enlarged width.
void ExpectCompleteOutputs(const test::TempDir& out) {
  for (const auto& entry : fs::directory_iterator(out.Path())) {
    SCOPED_TRACE(entry.path().string());
    EXPECT_NE(entry.path().filename().string()[0], '.');
    TImBitmap picture;
    TImageIO io(&picture);
    io.LoadFromFile(entry.path().string());
    EXPECT_FALSE(io.Aborting);
    EXPECT_EQ(picture.Width(), kOutputSide);
  }
}

TEST(StopSignals, OneSignalStopsAfterTheCurrentFile) {
  test::TempDir in;
  WriteInputs(in);
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    test::TempDir out;
    const pid_t pid = StartBatch(in, out);
    ASSERT_GT(pid, 0);  // kill() with 0 or -1 would reach far more than the child
    // Waiting for a hidden file means a save is under way, so the signal arrives in the middle of
    // it.
    ASSERT_TRUE(WaitFor(out, [](Outputs o) { return o.hidden > 0; }));
    kill(pid, signal);
    EXPECT_EQ(ExitStatus(pid), 1);  // files were skipped
    const Outputs o = Count(out);
    EXPECT_EQ(o.hidden, 0);
    EXPECT_GE(o.finished, 1);  // the file being saved was finished
    EXPECT_LT(o.finished, kFiles);
    ExpectCompleteOutputs(out);
  }
}

TEST(StopSignals, SecondSignalRemovesTheFileBeingWrittenAndExits) {
  test::TempDir in, out;
  WriteInputs(in);
  const pid_t pid = StartBatch(in, out);
  ASSERT_GT(pid, 0);
  // One finished file and one being written are both needed, so that the kept file and the removed
  // one can each be checked.
  ASSERT_TRUE(WaitFor(out, [](Outputs o) { return o.finished > 0 && o.hidden > 0; }));
  kill(pid, SIGTERM);
  // The short pause lets the first signal be handled before the second arrives.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  kill(pid, SIGINT);
  // 128 plus the signal number is the shell convention for death by signal, here returned as an
  // ordinary exit status.
  EXPECT_EQ(ExitStatus(pid), 128 + SIGINT);
  const Outputs o = Count(out);
  EXPECT_EQ(o.hidden, 0);
  EXPECT_GE(o.finished, 1);
  EXPECT_LT(o.finished, kFiles);
  ExpectCompleteOutputs(out);
}

}  // namespace
}  // namespace scalvo
