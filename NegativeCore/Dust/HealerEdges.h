// Two flat grounds meeting along a straight edge, as the healer finds them on the pixels around
// a dust find: the ring's values split into two tones, and the straight line that parts them.
// Values are log10 R, G, B; positions are pixel centres.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

#include "Dust/HealerSteps.h"

namespace Healer {

// Two tones of a speck's ring: its values (log10 R, G, B) split around two centres, each
// value going to the nearer, the centres moved to the means of their values a few times.
struct TwoTones {
  std::vector<int> side;  // 0 or 1 per value
  std::array<std::array<float, 3>, 2> centre{};
  float spread = 0;      // the larger of the two sides' robust deviations, in any channel
  float separation = 0;  // the centres' largest difference in any channel
  size_t fewer = 0;      // values of the smaller side
};

TwoTones splitTones(const std::vector<std::array<float, 3>>& values);

// Two tones far apart for their grain, each a fair share of the values.
bool twoGrounds(const TwoTones& tones, size_t count);

// Where along `across` a line parts the pixels of side 1 from those of side 0 best (side 1
// beyond it), how many it leaves on the wrong side, and the gap it lies in.
struct Parting {
  double at = 0;
  size_t wrong = 0;
  double gap = 0;
};

Parting bestParting(Point across, const std::vector<Point>& at, const std::vector<int>& side);

// Two flat grounds meeting along a straight edge, seen on the pixels of a ring around a repair:
// which side of the edge each pixel lies on (`across` > `at`), and each side's colour and grain.
struct StraightEdge {
  Point across;     // unit normal of the edge
  double at = 0;    // where the edge lies along it
  std::array<std::array<float, 3>, 2> level{};
  float grain = 0;  // the sides' robust deviation (log10)
  // How far from the line the ring still holds the two sides mixed (pixels); below 0 where the
  // ring shows no pixel by the line.
  float blur = -1;
  std::vector<int> side;  // per ring pixel
  int sideOf(Point p) const { return p.x * across.x + p.y * across.y > at ? 1 : 0; }
  double offLine(Point p) const { return std::abs(p.x * across.x + p.y * across.y - at); }
};

// The ring's values (log10 R, G, B) at their pixel centres, with their two tones. Nothing unless
// they show two tones far apart for their grain, each a fair share of the ring, with a step
// between them rather than a ramp, and a straight line parting nearly all of one from the other.
// The line runs across the line between the two sides' mean positions (a circle cut by a
// straight edge is mirrored about that line), where it parts them best.
std::optional<StraightEdge> edgeThrough(const std::vector<std::array<float, 3>>& values,
                                        const std::vector<Point>& at, const TwoTones& tones);

// A disc wholly inside a repair, which the walks from a pixel within it skip; radius 0 for none.
struct RepairCore {
  Point centre{0, 0};
  double radius = 0;
};

// A pixel of a repair from the picture on either side of it: along each of a fan of directions,
// the first pixels beyond the repair (`inRepair` of box indices) each way, within `reach`; of the
// directions that find both, the one whose two sides agree best (an edge, a line or a rim
// crossing the repair runs along it), the two mixed by distance (log10 R, G, B). Dust leaves
// the colour under it, so of structures that agree about as well, the one of the pixel's own
// colour wins; where none of its colour reaches across the repair (inside the curve of a dot, at
// a corner's tip), the nearest pixels of its colour on one side alone may serve. Under dust too
// dense to leave the colour, only the sides' agreement counts. Nothing when no direction finds a
// side within reach. `logBox` holds the box's pixels as log10 R, G, B, three values a pixel.
// With `within` (a unit vector), only directions whose cosine to it is at least `cone` (60°),
// either way.
std::optional<std::array<float, 3>> alongStructure(const float* logBox, const Box& box,
                                                   const std::vector<char>& inRepair, Point p,
                                                   double reach, RepairCore core = {},
                                                   std::optional<Point> within = std::nullopt,
                                                   double cone = 0.5);

// The picture along the structure through a pixel, chosen as `alongStructure` chooses it with
// the pixel's colour to help and without it, and how far the pixel lies from the nearest picture
// beyond the repair (log10, the mean of the channels): dust that dense leaves little colour.
struct AlongChoices {
  std::optional<std::array<float, 3>> byColour;
  std::optional<std::array<float, 3>> byAgreement;
  float depth = 0;
};

AlongChoices alongStructureChoices(const float* logBox, const Box& box,
                                   const std::vector<char>& inRepair, Point p, double reach,
                                   RepairCore core = {}, std::optional<Point> within = std::nullopt,
                                   double cone = 0.5);

// Whether dust that lies `depth` below the picture (log10) leaves the picture's colour.
bool colourLeftUnder(float depth);

}  // namespace Healer
