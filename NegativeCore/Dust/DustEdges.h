// Telling dust from the edges of the picture: a find whose surroundings, just beyond its repair,
// are two flat or smoothly graded areas meeting along an edge (or at a corner), and whose own
// pixels are nothing but those two areas and the blur between them, is an edge of the picture
// rather than a speck or a hair. A thin line on a flat area (a hair, a scratch) crosses that ring
// only briefly, and a speck on an edge stands out from both sides, so both stay dust. Healing
// such an edge would smear it, so the dust passes drop these finds.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

#include "Record/Spot.h"

namespace DustEdges {

// A plane of width × height values, row-major: luminance or density, any scale of about 0…1
// per visible step; `stride` values apart (one channel of interleaved colour).
struct Plane {
  const float* values;
  int64_t width;
  int64_t height;
  int64_t stride = 1;
  float at(int64_t x, int64_t y) const { return values[(y * width + x) * stride]; }
};

// Calls visit(x, y, value) for every pixel of the plane whose centre lies within r of
// (cx, cy); returns their count.
template <class Visit>
int64_t forDisc(const Plane& plane, double cx, double cy, double r, const Visit& visit) {
  const int64_t x0 = std::max<int64_t>(int64_t(std::floor(cx - r)), 0);
  const int64_t x1 = std::min<int64_t>(int64_t(std::ceil(cx + r)), plane.width - 1);
  const int64_t y0 = std::max<int64_t>(int64_t(std::floor(cy - r)), 0);
  const int64_t y1 = std::min<int64_t>(int64_t(std::ceil(cy + r)), plane.height - 1);
  int64_t pixels = 0;
  for (int64_t y = y0; y <= y1; ++y)
    for (int64_t x = x0; x <= x1; ++x) {
      if (std::hypot(double(x) + 0.5 - cx, double(y) + 0.5 - cy) > r) continue;
      ++pixels;
      visit(x, y, plane.at(x, y));
    }
  return pixels;
}

// The ground just beyond a find's disc, as the tone and colour rules read it: three circles of
// 32 samples, the first 1.5 px beyond the disc and each next 1.5 px further out. Calls
// visit(circle, sample, x, y); a closed walk comes back to each circle's first point at its end.
constexpr int ringCircles = 3, ringPoints = 32;
template <class Visit>
void forRing(double cx, double cy, double r, bool closed, const Visit& visit) {
  for (int k = 0; k < ringCircles; ++k) {
    const double radius = r + 1.5 + 1.5 * k;
    for (int a = 0; a < ringPoints + int(closed); ++a) {
      const double phi = 2 * std::numbers::pi * a / ringPoints;
      visit(k, a, cx + radius * std::cos(phi), cy + radius * std::sin(phi));
    }
  }
}

// The straight line through points (the principal axis of their centres) and their extent
// along it.
struct Axis {
  double cx = 0, cy = 0;  // centroid
  double dx = 1, dy = 0;  // unit direction
  double from = 0, to = 0;  // extent of the spots along it
  double off = 0;           // the largest distance of a spot from it
};

Axis axisOf(const std::vector<std::array<double, 2>>& points);

// An area as its arc of the ring shows it: a plane through its samples, so that a smooth
// gradient is one area as much as a flat one is, and the range of its values along the arc.
struct Ramp {
  double x = 0, y = 0;  // the samples' centroid (pixels), where the plane takes `level`
  float level = 0;
  float dx = 0, dy = 0;  // per pixel
  float low = 0, high = 0;
  // The area's value at (px, py), within the range it shows on the ring.
  float at(double px, double py) const {
    return std::clamp(level + dx * float(px - x) + dy * float(py - y), low, high);
  }
};

// What the ring beyond one spot shows: areas (flat or smooth gradients) meeting at edges, or
// anything else.
struct Ring {
  bool areas = false;         // two to four smooth arcs, each long, neighbours far apart in level
  std::vector<float> levels;  // of the arcs, around the ring
  std::vector<Ramp> ramps;    // of the same arcs
  float noise = 0;            // robust deviation of one sample
  float closest = 0;          // the smallest difference of neighbouring arcs' levels
  bool fringed = false;       // a line beyond every area crosses it where two areas meet
  bool lineAcross = false;    // something beyond every area crosses it elsewhere
};

// The ring of samples around (cx, cy) (pixels, pixel (i, j) covering i…i + 1) from radius
// `inner` outward, beyond a repair of that radius.
Ring ringAround(const Plane& plane, double cx, double cy, double inner);

// What the ring shows when one side is a flat area and the rest texture: the flat area's level
// and noise, and the range of the texture's values.
struct TextureRing {
  bool found = false;  // one flat arc of a quarter to three quarters, the rest clearly busier
  float level = 0;
  float noise = 0;
  float low = 0;
  float high = 0;
  std::array<double, 2> towardsFlat{1, 0};  // unit direction from the centre into the flat area
  double edgeDistance = 0;  // of the edge from the centre along it (negative: behind the centre)
};
TextureRing textureRingAround(const Plane& plane, double cx, double cy, double inner);

// Whether the spot at (cx, cy) with radius r (pixels) sits on an edge: its ring shows flat
// areas and every pixel of its disc looks like one of them or like the blur between two; or,
// when `againstTexture`, its ring shows a flat area beside texture and its disc nothing beyond
// the two and no smooth patch of another level. Texture has specks' sizes and levels in it, so
// only the spots of a chain are judged against it: a single speck there stays dust. A pixel of
// one area's tone counts as that area when it joins it beyond the disc; with `islandsAreDust`,
// a round island of that tone amid another area far from its level (a speck of the far side's
// tone beside the edge) is dust, without it such an island counts as the area too.
bool spotOnEdge(const Plane& plane, double cx, double cy, double r, bool againstTexture,
                bool islandsAreDust = true);

// Whether one repair (a single spot, or the spots of one chain) is an edge: a single spot when
// it sits on one between flat areas, a chain when at least 60 % of its spots sit on one, between
// flat areas or against texture, or when it runs along the straight edge of a flat area or the
// thin rim inside one (round its corners too), judged as a whole on the plane or on any of
// `colours` (the picture's colour channels, when the pass has them). Spots are normalised to the plane (x·width, y·height; r times the long side).
bool isEdge(const Plane& plane, const std::vector<Spot>& repair,
            const std::vector<Plane>& colours = {}, bool islandsAreDust = true);

// The finds without the repairs (single spots, or the spots of one chain) that `drop` takes;
// single spots and chains keep their order. `drop` may run on several threads at once.
std::vector<Spot> withoutRepairs(const std::vector<Spot>& finds,
                                 const std::function<bool(const std::vector<Spot>&)>& drop);

// The finds without the repairs that are edges; single spots and chains keep their order.
std::vector<Spot> withoutEdges(const std::vector<Spot>& finds, const Plane& plane,
                               const std::vector<Plane>& colours = {},
                               bool islandsAreDust = true);

}  // namespace DustEdges
