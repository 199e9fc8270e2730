#include "Dust/DustTone.h"

#include <algorithm>
#include <cmath>

namespace DustTone {

namespace {

constexpr float leastMargin = 0.015f; // beyond the ring's range by at least this, a pixel stands out
constexpr float marginOverNoise = 3;  // … or by this many of the ring's grain deviations
constexpr float quietMost = 0.06f;   // a ring spread wider than this (texture, a steep gradient) …
                                      // … cannot tell which way a pixel stands out: no judgement
constexpr float wideOver = 1.5f;     // … unless the other tone stands out by this many spreads
constexpr float headroomLeast = 0.05f;  // a ring this near the end dust runs towards (black on a
                                        // slide's print) leaves dust nothing to show …
constexpr float endOtherMean = 0.05f;   // … so there a find is judged only when its other tone
                                        // stands out by this much on average, beyond the grain
constexpr int64_t dotPixelsLeast = 760;  // a disc of 31 px across: larger than any speck
constexpr float otherShare = 4;       // the wrong tone must outweigh dust's this many times …
constexpr float otherLeast = 0.25f;   // … and reach this much (summed excess over the pixels)

float valueAt(const DustEdges::Plane& p, double x, double y) {
  const auto ix = std::clamp<int64_t>(int64_t(std::floor(x)), 0, p.width - 1);
  const auto iy = std::clamp<int64_t>(int64_t(std::floor(y)), 0, p.height - 1);
  return p.at(ix, iy);
}

struct Standing {
  float dust = 0;   // summed excess of pixels standing out the way dust does
  float other = 0;  // … and the other way
  size_t judged = 0;  // spots whose ring was quiet enough to tell
  int64_t dustPixels = 0;  // pixels standing out the way dust does
  int64_t otherPixels = 0;  // … and the other way
  bool quiet = false;      // the ring is flat
};

// How far the disc's pixels stand out of the range (20th to 80th percentile) of the ring just
// beyond it, either way, where the ring can tell. On an edge the disc holds nothing beyond its
// two sides; a speck stands out of both.
Standing standingOut(const DustEdges::Plane& plane, double cx, double cy, double r,
                     bool dustLighter) {
  std::vector<float> ring;
  ring.reserve(DustEdges::ringPoints * DustEdges::ringCircles);
  std::vector<float> steps;
  float previous = 0;
  DustEdges::forRing(cx, cy, r, true, [&](int, int a, double x, double y) {
    const float v = valueAt(plane, x, y);
    if (a > 0) steps.push_back(std::abs(v - previous));
    if (a < DustEdges::ringPoints) ring.push_back(v);
    previous = v;
  });
  std::sort(ring.begin(), ring.end());
  const float low = ring[ring.size() / 5], high = ring[ring.size() * 4 / 5];
  // Neighbouring samples differ by the grain (times √2) on a smooth ground; edges are few steps.
  std::nth_element(steps.begin(), steps.begin() + std::ptrdiff_t(steps.size() / 2), steps.end());
  const float grain = steps[steps.size() / 2];
  const float margin = std::max(leastMargin, marginOverNoise * grain);
  Standing s;
  const float headroom = dustLighter ? 1 - high : low;
  const bool atTheEnd = headroom < headroomLeast;
  DustEdges::forDisc(plane, cx, cy, r, [&](int64_t, int64_t, float v) {
    const float above = v - high - margin, below = low - margin - v;
    if (above > 0) (dustLighter ? s.dust : s.other) += above;
    if (below > 0) (dustLighter ? s.other : s.dust) += below;
    s.otherPixels += (dustLighter ? below : above) > 0;
    s.dustPixels += (dustLighter ? above : below) > 0;
  });
  // A varied ring tells only what stands out well beyond its own spread: a dot of one tone.
  const float spread = high - low;
  s.quiet = spread <= quietMost;
  s.judged = (spread <= quietMost || s.other > wideOver * spread * float(s.otherPixels)) &&
             (!atTheEnd || (s.otherPixels > 0 && s.other >= endOtherMean * float(s.otherPixels)));
  if (!s.judged) s.dust = s.other = 0;
  return s;
}

}  // namespace

bool showsOtherTone(const DustEdges::Plane& plane, const std::vector<Spot>& repair,
                    bool dustLighter) {
  if (repair.empty() || plane.width <= 0 || plane.height <= 0) return false;
  const double longSide = double(std::max(plane.width, plane.height));
  Standing total;
  for (const Spot& s : repair) {
    const Standing one = standingOut(plane, s.x * double(plane.width), s.y * double(plane.height),
                                     s.r * longSide, dustLighter);
    total.dust += one.dust, total.other += one.other;
    total.judged += one.judged;
  }
  // A third of a chain must be told: a hair's few quiet spots may lie where it is lost in the
  // dark, and along a wedge of the picture the rings of its wide end lie half on it and cannot
  // tell, while those along its tip can.
  return 3 * total.judged >= repair.size() && total.other >= otherLeast &&
         total.other > otherShare * total.dust;
}

bool largerThanDust(const DustEdges::Plane& plane, const std::vector<Spot>& repair,
                    bool dustLighter) {
  if (repair.size() != 1 || plane.width <= 0 || plane.height <= 0) return false;
  const double longSide = double(std::max(plane.width, plane.height));
  const Spot& s = repair.front();
  // The network often sees only the middle of a dot: its ring then lies on the dot's own rim and
  // tells nothing. Wider rings reach the ground beyond, until one can tell.
  for (const double widen : {1.0, 1.25, 1.5}) {
    const Standing one = standingOut(plane, s.x * double(plane.width), s.y * double(plane.height),
                                     widen * s.r * longSide, dustLighter);
    // More pixels standing out either way than the largest speck holds: no speck is that large.
    // The find's own ring may be varied (a dot on texture); a wider disc takes in what lies
    // around the find, so it counts only once its ring is flat.
    const bool counted = widen == 1.0 || one.quiet;
    if (counted && std::max(one.dustPixels, one.otherPixels) >= dotPixelsLeast) return true;
    if (!one.judged) continue;
    // Once clear of the rim: the other tone alone, with nothing of dust's, is the picture's.
    return widen > 1 && one.quiet && one.dust < otherLeast && one.other >= otherLeast &&
           one.other > otherShare * one.dust;
  }
  return false;
}

}  // namespace DustTone
