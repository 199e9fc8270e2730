#include "Dust/DustTone.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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
constexpr size_t speckPixelsLeast = 7;   // a disc 3 px across
constexpr double roundMost = 1.25;       // a blob's reach over a disc's of its pixels, at most
constexpr double rimReach = 2.2;      // pixels a repair reaches beyond a blob, for its blurred rim
constexpr float otherShare = 4;       // the wrong tone must outweigh dust's this many times …
constexpr float otherLeast = 0.25f;   // … and reach this much (summed excess over the pixels)

float valueAt(const DustEdges::Plane& p, double x, double y) {
  const auto ix = std::clamp<int64_t>(int64_t(std::floor(x)), 0, p.width - 1);
  const auto iy = std::clamp<int64_t>(int64_t(std::floor(y)), 0, p.height - 1);
  return p.at(ix, iy);
}

struct Pixel {
  int64_t x;
  int64_t y;
  float excess;
};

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
                     bool dustLighter, std::vector<Pixel>* dustWay = nullptr) {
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
  DustEdges::forDisc(plane, cx, cy, r, [&](int64_t x, int64_t y, float v) {
    const float above = v - high - margin, below = low - margin - v;
    if (above > 0) (dustLighter ? s.dust : s.other) += above;
    if (below > 0) (dustLighter ? s.other : s.dust) += below;
    if (dustWay && (dustLighter ? above : below) > 0)
      dustWay->push_back({x, y, dustLighter ? above : below});
    s.otherPixels += (dustLighter ? below : above) > 0;
    s.dustPixels += (dustLighter ? above : below) > 0;
  });
  // A varied ring tells only what stands out well beyond its own spread: a dot of one tone.
  const float spread = high - low;
  s.quiet = spread <= quietMost;
  s.judged = (spread <= quietMost || s.other > wideOver * spread * float(s.otherPixels)) &&
             (!atTheEnd || (s.otherPixels > 0 && s.other >= endOtherMean * float(s.otherPixels)));
  if (!s.judged) {
    s.dust = s.other = 0;
    if (dustWay) dustWay->clear();
  }
  return s;
}

}  // namespace

bool showsOtherTone(const DustEdges::Plane& plane, const std::vector<Spot>& repair,
                    bool dustLighter) {
  if (repair.empty() || plane.width <= 0 || plane.height <= 0) return false;
  const double longSide = double(std::max(plane.width, plane.height));
  Standing total;
  std::vector<size_t> unjudged;
  for (const Spot& s : repair) {
    const Standing one = standingOut(plane, s.x * double(plane.width), s.y * double(plane.height),
                                     s.r * longSide, dustLighter);
    total.dust += one.dust, total.other += one.other;
    total.judged += one.judged;
    if (!one.judged) unjudged.push_back(size_t(&s - repair.data()));
  }
  if (total.other < otherLeast || total.other <= otherShare * total.dust) return false;
  // A third of a chain must be told: a hair's few quiet spots may lie where it is lost in the
  // dark, and along a wedge of the picture the rings of its wide end lie half on it and cannot
  // tell, while those along its tip can.
  if (3 * total.judged >= repair.size()) return true;
  // An edge shows neither tone, so the spots of a chain that sit on one tell nothing either way:
  // a line of the other tone that the network followed onto an edge is judged by the rest.
  if (repair.size() < 2) return false;
  size_t onEdges = 0;
  for (const size_t i : unjudged) {
    const Spot& s = repair[i];
    onEdges += DustEdges::spotOnEdge(plane, s.x * double(plane.width), s.y * double(plane.height),
                                     s.r * longSide, true);
  }
  return 3 * total.judged >= repair.size() - onEdges;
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

std::vector<Spot> specksWithin(const DustEdges::Plane& plane, const std::vector<Spot>& repair,
                               bool dustLighter) {
  if (repair.empty() || plane.width <= 0 || plane.height <= 0) return {};
  const double longSide = double(std::max(plane.width, plane.height));
  std::vector<Pixel> pixels, one;
  for (const Spot& s : repair) {
    one.clear();
    standingOut(plane, s.x * double(plane.width), s.y * double(plane.height), s.r * longSide,
                dustLighter, &one);
    pixels.insert(pixels.end(), one.begin(), one.end());
  }
  if (pixels.empty()) return {};
  int64_t x0 = plane.width, y0 = plane.height, x1 = -1, y1 = -1;
  for (const Pixel& p : pixels)
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  const int64_t w = x1 - x0 + 1, h = y1 - y0 + 1;
  // Spots overlap: a pixel keeps the most any ring lets it stand out by.
  std::vector<float> excess(size_t(w * h), 0);
  for (const Pixel& p : pixels) {
    float& e = excess[size_t((p.y - y0) * w + p.x - x0)];
    e = std::max(e, p.excess);
  }
  std::vector<Spot> specks;
  std::vector<char> seen(excess.size(), 0);
  std::vector<int64_t> stack, blob;
  for (size_t start = 0; start < excess.size(); ++start) {
    if (seen[start] || !(excess[start] > 0)) continue;
    seen[start] = 1;
    stack.assign(1, int64_t(start));
    blob.clear();
    while (!stack.empty()) {
      const int64_t i = stack.back();
      stack.pop_back();
      blob.push_back(i);
      const int64_t x = i % w, y = i / w;
      for (int64_t ny = std::max<int64_t>(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny)
        for (int64_t nx = std::max<int64_t>(x - 1, 0); nx <= std::min(x + 1, w - 1); ++nx) {
          const int64_t n = ny * w + nx;
          if (!seen[size_t(n)] && excess[size_t(n)] > 0) seen[size_t(n)] = 1, stack.push_back(n);
        }
    }
    double sum = 0, sx = 0, sy = 0;
    for (const int64_t i : blob) {
      sum += double(excess[size_t(i)]), sx += double(i % w), sy += double(i / w);
    }
    const double n = double(blob.size());
    const double cx = sx / n, cy = sy / n;
    double extent = 0;
    for (const int64_t i : blob)
      extent = std::max(extent, std::hypot(double(i % w) - cx, double(i / w) - cy));
    // A speck is round and at least 3 px across, and stands out as much as the other tone
    // must to condemn a find; grain and the fringes of lines and dots make specks of no such
    // blob.
    if (blob.size() < speckPixelsLeast || extent > roundMost * std::sqrt(n / std::numbers::pi) ||
        sum < otherLeast)
      continue;
    Spot speck =
        makeSpot((double(x0) + cx + 0.5) / double(plane.width),
                 (double(y0) + cy + 0.5) / double(plane.height), (extent + rimReach) / longSide);
    speck.score = repair.front().score;
    specks.push_back(std::move(speck));
  }
  return specks;
}

}  // namespace DustTone
