#include "Dust/DustTone.h"

#include <algorithm>
#include <cmath>
#include <limits>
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
constexpr double hairLengthLeast = 20;    // a blob this long, in pixels, is no speck …
constexpr double hairWidthMost = 5;       // … and one no wider on average is a hair's
constexpr int64_t fringeReach = 2;        // pixels of dust's tone this near the other tone …
constexpr double besideShareMost = 0.25;  // … for more than this share of a blob: a fringe
constexpr double throughReach = 2;  // a spot whose middle lies this near a hair's pixel is on it
constexpr size_t hairSpotsLeast = 3;
constexpr double bridgeRadii = 10;       // a hair's stretches this many radii apart, at most, …
constexpr double bridgeCosLeast = 0.87;  // … each pointing within 30° of the gap, are one hair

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
                     bool dustLighter, std::vector<Pixel>* dustWay = nullptr,
                     std::vector<Pixel>* otherWay = nullptr) {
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
    if (otherWay && (dustLighter ? below : above) > 0)
      otherWay->push_back({x, y, dustLighter ? below : above});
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
    if (otherWay) otherWay->clear();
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

namespace {

// The pixels standing out of their ring the way dust does, over a repair's spots whose rings can
// tell, joined in 8-connected blobs; and those standing out the other way.
struct Blob {
  std::vector<int64_t> pixels;  // indices into the window
  double sum = 0;               // summed excess
  double cx = 0, cy = 0;        // middle, in the window
  double extent = 0;            // farthest pixel from the middle
};
struct DustWay {
  int64_t x0 = 0, y0 = 0, w = 0, h = 0;  // the window round the dust's pixels
  std::vector<Blob> blobs;
  std::vector<Pixel> others;
};

DustWay dustWayBlobs(const DustEdges::Plane& plane, const std::vector<Spot>& repair,
                     bool dustLighter) {
  const double longSide = double(std::max(plane.width, plane.height));
  DustWay d;
  std::vector<Pixel> pixels, one, other;
  for (const Spot& s : repair) {
    one.clear(), other.clear();
    standingOut(plane, s.x * double(plane.width), s.y * double(plane.height), s.r * longSide,
                dustLighter, &one, &other);
    pixels.insert(pixels.end(), one.begin(), one.end());
    d.others.insert(d.others.end(), other.begin(), other.end());
  }
  if (pixels.empty()) return d;
  int64_t x1 = -1, y1 = -1;
  d.x0 = plane.width, d.y0 = plane.height;
  for (const Pixel& p : pixels)
    d.x0 = std::min(d.x0, p.x), d.y0 = std::min(d.y0, p.y), x1 = std::max(x1, p.x),
    y1 = std::max(y1, p.y);
  const int64_t w = d.w = x1 - d.x0 + 1, h = d.h = y1 - d.y0 + 1;
  // Spots overlap: a pixel keeps the most any ring lets it stand out by.
  std::vector<float> excess(size_t(w * h), 0);
  for (const Pixel& p : pixels) {
    float& e = excess[size_t((p.y - d.y0) * w + p.x - d.x0)];
    e = std::max(e, p.excess);
  }
  std::vector<char> seen(excess.size(), 0);
  std::vector<int64_t> stack;
  for (size_t start = 0; start < excess.size(); ++start) {
    if (seen[start] || !(excess[start] > 0)) continue;
    seen[start] = 1;
    stack.assign(1, int64_t(start));
    Blob blob;
    while (!stack.empty()) {
      const int64_t i = stack.back();
      stack.pop_back();
      blob.pixels.push_back(i);
      const int64_t x = i % w, y = i / w;
      for (int64_t ny = std::max<int64_t>(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny)
        for (int64_t nx = std::max<int64_t>(x - 1, 0); nx <= std::min(x + 1, w - 1); ++nx) {
          const int64_t n = ny * w + nx;
          if (!seen[size_t(n)] && excess[size_t(n)] > 0) seen[size_t(n)] = 1, stack.push_back(n);
        }
    }
    for (const int64_t i : blob.pixels)
      blob.sum += double(excess[size_t(i)]), blob.cx += double(i % w), blob.cy += double(i / w);
    const double n = double(blob.pixels.size());
    blob.cx /= n, blob.cy /= n;
    for (const int64_t i : blob.pixels)
      blob.extent =
          std::max(blob.extent, std::hypot(double(i % w) - blob.cx, double(i / w) - blob.cy));
    d.blobs.push_back(std::move(blob));
  }
  return d;
}

}  // namespace

std::vector<Spot> specksWithin(const DustEdges::Plane& plane, const std::vector<Spot>& repair,
                               bool dustLighter) {
  if (repair.empty() || plane.width <= 0 || plane.height <= 0) return {};
  const double longSide = double(std::max(plane.width, plane.height));
  const DustWay d = dustWayBlobs(plane, repair, dustLighter);
  std::vector<Spot> specks;
  for (const Blob& blob : d.blobs) {
    const double n = double(blob.pixels.size());
    // A speck is round and at least 3 px across, and stands out as much as the other tone
    // must to condemn a find; grain and the fringes of lines and dots make specks of no such
    // blob.
    if (blob.pixels.size() < speckPixelsLeast ||
        blob.extent > roundMost * std::sqrt(n / std::numbers::pi) || blob.sum < otherLeast)
      continue;
    Spot speck = makeSpot((double(d.x0) + blob.cx + 0.5) / double(plane.width),
                          (double(d.y0) + blob.cy + 0.5) / double(plane.height),
                          (blob.extent + rimReach) / longSide);
    speck.score = repair.front().score;
    specks.push_back(std::move(speck));
  }
  return specks;
}

std::vector<Spot> hairsWithin(const DustEdges::Plane& plane, const std::vector<Spot>& repair,
                              bool dustLighter) {
  if (repair.size() < 2 || plane.width <= 0 || plane.height <= 0) return {};
  const double longSide = double(std::max(plane.width, plane.height));
  const DustWay d = dustWayBlobs(plane, repair, dustLighter);
  const int64_t x0 = d.x0, y0 = d.y0, w = d.w, h = d.h;
  // Pixels within a fringe's reach of the other tone.
  std::vector<char> besideOther(size_t(w * h), 0);
  for (const Pixel& p : d.others)
    for (int64_t y = std::max(p.y - fringeReach, y0); y <= std::min(p.y + fringeReach, y0 + h - 1);
         ++y)
      for (int64_t x = std::max(p.x - fringeReach, x0);
           x <= std::min(p.x + fringeReach, x0 + w - 1); ++x)
        besideOther[size_t((y - y0) * w + x - x0)] = 1;
  std::vector<std::vector<size_t>> stretches;  // the spots of each hair's stretch
  for (const Blob& b : d.blobs) {
    const auto& blob = b.pixels;
    const double n = double(blob.size());
    int64_t beside = 0;
    for (const int64_t i : blob) beside += besideOther[size_t(i)];
    // A hair is long and thin and meets the picture's line or dot at one place only; the light
    // fringe a hard line leaves runs beside it all along.
    if (2 * b.extent < hairLengthLeast || n > hairWidthMost * 2 * b.extent || b.sum < otherLeast ||
        double(beside) > besideShareMost * n)
      continue;
    // The network's spots the hair runs through.
    std::vector<size_t> on;
    for (size_t k = 0; k < repair.size(); ++k) {
      const double px = repair[k].x * double(plane.width) - double(x0);
      const double py = repair[k].y * double(plane.height) - double(y0);
      if (std::any_of(blob.begin(), blob.end(), [&](int64_t i) {
            return std::hypot(double(i % w) - px, double(i / w) - py) <= throughReach;
          }))
        on.push_back(k);
    }
    if (on.size() >= 2) stretches.push_back(std::move(on));
  }
  const auto at = [&](size_t k) {
    return std::pair{repair[k].x * double(plane.width), repair[k].y * double(plane.height)};
  };
  // Where the hair crosses the picture's line, the rings of its spots take in the line and cannot
  // tell: the hair's stretches either side are one hair when each points across the gap at the
  // other, and the spots on the way between them join it.
  const auto axis = [&](const std::vector<size_t>& stretch) {
    double mx = 0, my = 0;
    for (size_t k : stretch) mx += at(k).first, my += at(k).second;
    mx /= double(stretch.size()), my /= double(stretch.size());
    double xx = 0, xy = 0, yy = 0;
    for (size_t k : stretch) {
      const double dx = at(k).first - mx, dy = at(k).second - my;
      xx += dx * dx, xy += dx * dy, yy += dy * dy;
    }
    const double angle = 0.5 * std::atan2(2 * xy, xx - yy);
    return std::pair{std::cos(angle), std::sin(angle)};
  };
  bool joined = true;
  while (joined && stretches.size() > 1) {
    joined = false;
    for (size_t a = 0; a < stretches.size() && !joined; ++a)
      for (size_t b = a + 1; b < stretches.size() && !joined; ++b) {
        size_t ea = 0, eb = 0;
        double nearest = std::numeric_limits<double>::infinity();
        for (size_t i : stretches[a])
          for (size_t j : stretches[b]) {
            const double d = std::hypot(at(i).first - at(j).first, at(i).second - at(j).second);
            if (d < nearest) nearest = d, ea = i, eb = j;
          }
        const double r = repair[ea].r * longSide;
        if (nearest > bridgeRadii * r || nearest <= 0) continue;
        const double ux = (at(eb).first - at(ea).first) / nearest;
        const double uy = (at(eb).second - at(ea).second) / nearest;
        const auto [ax, ay] = axis(stretches[a]);
        const auto [bx, by] = axis(stretches[b]);
        if (std::abs(ax * ux + ay * uy) < bridgeCosLeast ||
            std::abs(bx * ux + by * uy) < bridgeCosLeast)
          continue;
        std::vector<size_t> merged = stretches[a];
        merged.insert(merged.end(), stretches[b].begin(), stretches[b].end());
        for (size_t k = 0; k < repair.size(); ++k) {
          const double dx = at(k).first - at(ea).first, dy = at(k).second - at(ea).second;
          const double along = dx * ux + dy * uy, across = std::abs(dx * uy - dy * ux);
          if (along > 0 && along < nearest && across <= r &&
              std::find(merged.begin(), merged.end(), k) == merged.end())
            merged.push_back(k);
        }
        stretches[a] = std::move(merged);
        stretches.erase(stretches.begin() + std::ptrdiff_t(b));
        joined = true;
      }
  }
  std::vector<Spot> hairs;
  for (const auto& stretch : stretches) {
    if (stretch.size() < hairSpotsLeast) continue;
    // In order along the hair: from the spot farthest from their middle, each next the nearest.
    double mx = 0, my = 0;
    for (size_t k : stretch) mx += at(k).first, my += at(k).second;
    mx /= double(stretch.size()), my /= double(stretch.size());
    std::vector<size_t> left = stretch, ordered;
    auto next = std::max_element(left.begin(), left.end(), [&](size_t i, size_t j) {
      return std::hypot(at(i).first - mx, at(i).second - my) <
             std::hypot(at(j).first - mx, at(j).second - my);
    });
    while (!left.empty()) {
      ordered.push_back(*next);
      left.erase(next);
      const auto [lx, ly] = at(ordered.back());
      next = std::min_element(left.begin(), left.end(), [&](size_t i, size_t j) {
        return std::hypot(at(i).first - lx, at(i).second - ly) <
               std::hypot(at(j).first - lx, at(j).second - ly);
      });
    }
    const Uuid group = Uuid::random();
    for (size_t k : ordered) {
      Spot spot = makeSpot(repair[k].x, repair[k].y, repair[k].r);
      spot.score = repair[k].score;
      spot.group = group;
      hairs.push_back(std::move(spot));
    }
  }
  return hairs;
}

}  // namespace DustTone
