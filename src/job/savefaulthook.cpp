#include "job/savefaulthook.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>

namespace scalvo::savefaulthook {

namespace {

struct Hook {
  bool on = false;
  unsigned percent = 0;
  std::mt19937_64 random;

  Hook() {
    const char* text = std::getenv("SCALVO_TEST_FAIL_SAVE");
    unsigned long long seed = 0;
    if (!text || std::sscanf(text, "%u:%llu", &percent, &seed) != 2 || percent > 100) return;
    on = true;
    random.seed(seed);
  }
};

}  // namespace

std::int64_t NextFailureByte() {
  static Hook hook;
  static std::mutex mutex;
  if (!hook.on) return -1;
  std::lock_guard<std::mutex> lock(mutex);
  if (std::uniform_int_distribution<unsigned>(0, 99)(hook.random) >= hook.percent) return -1;
  // Spread over the sizes of real files, from the first header bytes to a megabyte; a
  // file shorter than the byte chosen fails at its end.
  const int bits = std::uniform_int_distribution<int>(0, 20)(hook.random);
  return std::uniform_int_distribution<std::int64_t>(0, (std::int64_t(1) << bits) - 1)(hook.random);
}

}  // namespace scalvo::savefaulthook
