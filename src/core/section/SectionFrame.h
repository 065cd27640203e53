// The frame a section is drawn in: the distance and elevation range of its borings, the world rectangle the pictures
// fit to the drawing area, the tick steps of the axes, and the vertical exaggeration of the pictures. The section
// graph (on screen, PNG, SVG, PDF) and the DXF drawing share it, so they frame a section alike.
#pragma once

#include <vector>

namespace dvboring {
class CCrossBoring;
}

/// The world rectangle of the graph's frame.
struct SectionExtent {
  double dMin = 0, dMax = 100, eMin = 0, eMax = 10;
};

namespace dvboring {

/// The frame from the borings: distance 0 .. the length rounded up to a metre; elevation from the lowest bottom
/// (rounded down to a metre, then to a multiple of 5) to the top (rounded up to a metre, plus 1, rounded up to a
/// multiple of 5).
SectionExtent SectionExtentOf(const CCrossBoring& borings);

/// The fitted world rectangle: the extent widened by 15 % of its width left and right, 18 % of its height above
/// and 2 % below. left/right in distance, top/bottom in elevation (top > bottom).
struct SectionWorld {
  double left, right, top, bottom;
};
SectionWorld FittedWorldOf(const SectionExtent& e);

/// A tick step of 1, 2 or 5 times a power of ten that gives about `count` steps over `range`.
double NiceStep(double range, double count);
/// The minor tick step under a major one: a quarter of a step of 2 times a power of ten, else a fifth.
double MinorStep(double major);
/// Whether value is a multiple of step (within rounding).
bool MultipleOf(double value, double step);

/// The most ticks any axis draws: a range that would need more (an extreme value, a tiny range) gets none.
inline constexpr int kMaxTicks = 2000;
/// The multiples k * step from the first at or above from (from / step less quotientTolerance, rounded up) up to
/// to + tolerance, in order. None when there would be more than kMaxTicks, or step, from or to is not a finite
/// number (step above 0): every axis of the graph, the DXF and the 3D view loops over these, so none can spin.
std::vector<double> TickValues(double from, double to, double step, double quotientTolerance = 0.0,
                               double tolerance = 0.0);

/// The height-to-width proportion of the graph area of the section pictures (the PNG and SVG pages of 1600 x 1000
/// pixels less title, legend and axis margin, and the A4 landscape PDF alike, near enough).
inline constexpr double kPictureAspect = 2.0 / 3.0;
/// The vertical exaggeration the section pictures draw with: the fitted world on a graph area of kPictureAspect,
/// rounded to the nearest 1, 2 or 5 times a power of ten; at least 1.
double PictureExaggeration(const SectionExtent& e);

}  // namespace dvboring
