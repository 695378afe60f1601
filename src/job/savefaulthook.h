// Test hook of the save step: with the environment variable SCALVO_TEST_FAIL_SAVE set to
// "PERCENT:SEED", about PERCENT in a hundred saves fail at a random byte of their output
// stream, chosen by a generator seeded with SEED, so that a soak test can prove that no
// failure loses a file. Unset (or not of that form), it does nothing.
#pragma once

#include <cstdint>

namespace scalvo::savefaulthook {

// For the save about to begin: the byte at which its output must fail, or -1 for a save
// left alone. The variable is read at the first call.
std::int64_t NextFailureByte();

}  // namespace scalvo::savefaulthook
