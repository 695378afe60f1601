#include "engine/proc/boxfit.h"

#include <gtest/gtest.h>

#include <climits>

namespace scalvo {

void PrintTo(const TImSize& size, std::ostream* out) {
  *out << size.width << "x" << size.height;
}

namespace {

constexpr int M = INT_MAX;

struct FitCase {
  int w, h, bw, bh;
  TImSize fit, shrink, frame, grow;
};

// Each row runs the same picture and box through every rule, so a row where the rules
// part ways fails as soon as one is quietly made to follow another.
TEST(BoxFitTest, EveryRuleOnTheSameBoxes) {
  // clang-format off
  const FitCase cases[] = {
      {3000, 2000, 800, 800, {800, 533}, {800, 533}, {800, 533}, {3000, 2000}},  // landscape, square box
      {2000, 3000, 800, 600, {400, 600}, {400, 600}, {400, 600}, {2000, 3000}},  // portrait, landscape box
      {1600, 900, 300, 400, {300, 169}, {300, 169}, {300, 169}, {1600, 900}},    // landscape, portrait box
      {600, 800, 300, 500, {300, 400}, {300, 400}, {300, 400}, {600, 800}},      // portrait, portrait box
      {1000, 1000, 800, 600, {600, 600}, {600, 600}, {600, 600}, {1000, 1000}},
      {40, 30, 400, 400, {400, 300}, {40, 30}, {40, 30}, {533, 400}},            // only Fit and Grow enlarge
      {100, 26, 10, 2, {8, 2}, {8, 2}, {7, 2}, {100, 26}},        // the frame rounds 2.6 up before 2/3
      {1000, 1, 10, 10, {10, 1}, {10, 1}, {10, 0}, {10000, 10}},  // a 1-pixel side; the frame lets it reach 0
      {7, 5, 4, 2, {3, 2}, {3, 2}, {3, 2}, {7, 5}},
      {4, 5, 2, 100, {2, 2}, {2, 2}, {2, 2}, {80, 100}},  // 2.5 to even
      {4, 7, 2, 100, {2, 4}, {2, 4}, {2, 4}, {57, 100}},  // 3.5 to even
      {1, 1, M, M, {M, M}, {1, 1}, {1, 1}, {M, M}},
      {3, 1, M, M, {M, 715827882}, {3, 1}, {3, 1}, {M, M}},  // products past 32 bits clamp
      {1, 2, M, M, {1073741824, M}, {1, 2}, {1, 2}, {M, M}},
  };
  // clang-format on
  for (const FitCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " into " << c.bw << "x" << c.bh);
    EXPECT_EQ(FitSizeToBox(c.w, c.h, c.bw, c.bh), c.fit);
    EXPECT_EQ(ShrinkSizeToBox(c.w, c.h, c.bw, c.bh), c.shrink);
    EXPECT_EQ(ShrinkSizeToFrame(c.w, c.h, c.bw, c.bh), c.frame);
    EXPECT_EQ(GrowSizeToCover(c.w, c.h, c.bw, c.bh), c.grow);
  }
}

TEST(BoxFitTest, AnEmptyBoxShrinksToOnePixel) {
  EXPECT_EQ(ShrinkSizeToBox(50, 40, 0, 0), (TImSize{1, 1}));
  EXPECT_EQ(ShrinkSizeToBox(50, 40, -5, 100), (TImSize{1, 1}));
}

}  // namespace
}  // namespace scalvo
