// The before pane's selection turned into crop settings of the picture it shows.
#pragma once

namespace scalvo {

class JobSettings;

struct TCropRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const TCropRect&) const = default;
};

// The rectangle from (x1, y1) to (x2, y2) (x2, y2 exclusive) selected on a copy of
// copyWidth x copyHeight, in the pixels of the picture of pictureWidth x pictureHeight the
// copy was scaled from, clamped to that picture. Corners are taken in either order; the
// rectangle grows outward to whole picture pixels. An empty copy or picture gives an
// empty rectangle.
TCropRect SelectionToPicture(int x1, int y1, int x2, int y2, int copyWidth, int copyHeight,
                             int pictureWidth, int pictureHeight);

// Makes the run cut out rect: "Resizing Method" "By Cropping" with the rectangle in
// "Crop X Axis", "Crop Y Axis", "Width" and "Height".
void SetCropSettings(JobSettings& settings, const TCropRect& rect);

}  // namespace scalvo
