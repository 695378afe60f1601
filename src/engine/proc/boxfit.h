// Every rule that fits a picture's size to a box, side by side so that a change to one is
// made with the others in view. They are not one rule: Resample scales both sides by one
// factor, while the resize stage's methods clamp one side at a time with their own
// rounding, and their outputs are expected to stay as they are, so each keeps its own
// arithmetic. All round halves to the even neighbour.
#pragma once

namespace scalvo {

struct TImSize {
  int width = 0, height = 0;
  friend bool operator==(const TImSize&, const TImSize&) = default;
};

// The picture width x height (both at least 1) fitted into a boxWidth x boxHeight box
// (both at least 1) with one scale: the box's width over the picture's when the picture is
// relatively wider (ratios compared in extended precision), otherwise, ties included, the
// box's height over the picture's. Enlarging is allowed; a side never drops below 1.
TImSize FitSizeToBox(int width, int height, int boxWidth, int boxHeight);

// The size a resample of a srcWidth x srcHeight picture to newWidth x newHeight gives:
// 0 keeps that side; -1 scales it in proportion to the other (the width from the height
// as given, the height from the width just computed); other negatives count by their
// absolute value (both sides negative: both do); a side below 1 becomes 1. With
// maintainAspectRatio and both sides positive, the result is FitSizeToBox of the source
// into that box. An empty source gives 0 x 0.
TImSize ResampleSize(int srcWidth, int srcHeight, int newWidth, int newHeight,
                     bool maintainAspectRatio);

// "Downsize By Pixels": never enlarges. While a side is over the box it is set to the
// box's and the other follows from the picture's own ratio, never below 1 (at most eight
// rounds; one or two settle it). Box sides below 1 count as 1.
TImSize ShrinkSizeToBox(int width, int height, int boxWidth, int boxHeight);

// "By Frame": never enlarges. A width over the frame's becomes it, the height scaled by
// frameWidth / width; then a height over the frame's becomes it, the width scaled by
// frameHeight over the height just rounded, so the first rounding carries into the
// second. A side may round to 0 (Resample then keeps the picture's own). Frame sides are
// at least 1.
TImSize ShrinkSizeToFrame(int width, int height, int frameWidth, int frameHeight);

// "Upsize By Pixels": never shrinks. A picture narrower than the box gets the box's width,
// the height following; a height still short of the box then becomes the box's, the width
// following. The result covers the box rather than fitting inside it.
TImSize GrowSizeToCover(int width, int height, int boxWidth, int boxHeight);

}  // namespace scalvo
