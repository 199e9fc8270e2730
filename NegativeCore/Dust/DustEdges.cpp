#include "Dust/DustEdges.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>

#include "Support/ParallelFor.h"

namespace DustEdges {

namespace {

constexpr int angles = 32;         // samples around the ring
constexpr int depth = 3;           // radii per angle: 1, 2.5 and 4 pixels beyond the repair
constexpr int shortestArc = 6;     // an area must fill this many angles (over a fifth) in one arc
constexpr float leastStep = 0.02f;   // levels closer than this are one area
constexpr float stepOverNoise = 6;   // … and so are levels within this many noise deviations
constexpr float jumpOverNoise = 5;   // a step between neighbouring angles that starts a new arc …
constexpr float jumpShare = 0.1f;    // … as a share of the ring's range
constexpr float levelNoise = 3.5f;   // a pixel within this many deviations looks like a level …
constexpr float levelShare = 0.15f;  // … or within this share of the step
constexpr int blurReach = 4;         // the blur between the areas: a pixel with both in reach
constexpr int fringeReach = 2;       // a fringe along an edge: a pixel with two areas this near
constexpr double widestLine = 9;     // pixels: no hair or scratch crosses the ring this wide
constexpr float chainShare = 0.6f;   // of a chain's spots on edges make it an edge
constexpr size_t chainSamples = 24;  // spots of a chain looked at, at most
constexpr int flatQuarter = angles / 4;  // a flat area beside texture fills at least a quarter …
constexpr int flatMost = 3 * angles / 4;  // … and leaves texture at least a quarter
constexpr int strayFlat = 4;         // a second flat run this long: a line crossing the flat side
constexpr float flatStep = 3;        // steps within a flat arc, in the quietest steps' size
constexpr float textureOverNoise = 8;  // texture's spread over the flat area's noise
constexpr int leastTurns = 3;        // texture's ups and downs along its arc
constexpr double edgeBlur = 2;       // pixels beyond the edge that may still be its blur
constexpr int64_t blobLeast = 8;     // smooth pixels of another level that make a speck
constexpr size_t chainLeast = 3;     // spots of a chain judged along a straight edge as a whole
constexpr double straightLeast = 2.5;   // pixels: its spots' distance from their line, at most …
constexpr double straightShare = 0.03;  // … or this share of half its length
constexpr double bandNear = 1.5;        // pixels beyond the repair: a side's band …
constexpr double bandFar = 5.5;         // … to here
constexpr float flatSpread = 2;    // a flat side's quartiles apart, in its noise (1.35 for noise
                                   // alone); a corner at the chain's end takes no more than a tail
constexpr float flatDrift = 1;     // its level from offset to offset, in its noise
constexpr double backToFlat = 2;   // distance from the flat level, in its noise, of the flat area
constexpr int64_t stepWidth = 3;   // pixels beyond the fringe where the other side …
constexpr double stepLeast = 4;    // … lies at least this far from the flat level, in its noise
constexpr int64_t grainLag = 3;    // pixels: beyond the grain's own reach, samples independent
constexpr double fringeWidth = 4;  // pixels beyond the edge that may be its blur and fringe
constexpr double leanMost = 2;     // pixels the line through a chain's spots may lean
constexpr double rimWidth = 1.5;   // pixels: a disc's pixels this close to its rim are on it
constexpr double widestEdge = 7;   // pixels: an edge's blur and fringe together, at most
constexpr double leastTurn = std::numbers::pi / 9;  // a corner turns a chain this much at least
constexpr double zigzag = 1.2;  // spots this far from their line, in their radius, still follow it
constexpr double tipRing = 2;   // … and this far, ringing an area's tip
constexpr int64_t wedgeBand = 8;      // pixels beyond the repair that a wedge's width is read over
constexpr int64_t wedgeEdgeBand = 3;  // … of which the outermost give the ground
constexpr int64_t wedgeSpan = 3;      // positions either way the ground is read over
constexpr int64_t wedgeCore = 2;      // pixels from the chain's line where its core may lie
constexpr double wedgeShortest = 12;  // pixels: a chain this long or more may be a wedge …
constexpr float wedgeContrast = 0.05f;  // … standing out from its ground this much
constexpr double wedgeGrowth = 2.5;     // pixels its width grows along the chain, at least …
constexpr double wedgeScatter = 1;      // … within this deviation of a straight growth …
constexpr double wedgeShare = 0.25;     // … or this share of the growth (a ragged edge),
constexpr double wedgeThirdStep = 1;    // … each third wider than the one before by this …
constexpr double wedgeSteady = 1.0 / 3;  // … and by this share of the other third's step
constexpr float wedgeFoot = 0.1f;        // a line's samples summed down to this share of its peak
constexpr double wedgeFineGrowth = 0.8;  // pixels its summed width grows, at least …
constexpr double wedgeFineThirdStep = 0.25;  // … each third by this …
constexpr double wedgeFineScatter = 0.3;     // … within this deviation of a straight growth
constexpr double rimShortest = 16;           // pixels: a run this long or more may follow a rim …
constexpr int64_t rimBlock = 8;  // … placed along it by the median of this many positions …
constexpr double rimWander = 1;  // … within this deviation of a straight line (a hair bows) …
constexpr double rimWanderMost = 2;  // … and this far at most,
constexpr int64_t rimWidest = 3;     // pixels: the line's width at half its height, at most
constexpr float rimOverNoise = 6;    // its height beyond both sides, in the flat side's noise
constexpr int64_t rimBand = 6;       // pixels of each side read beyond the line's blur
constexpr float rimBusier = 2;     // a textured side's noise along the line, in the flat side's …
constexpr float rimDrift = 0.25f;  // … and its level from offset to offset, in its range
constexpr float rimSmooth = 2;  // a smooth side's samples off its plane, in the flat side's noise
constexpr double rimBin = 2;    // pixels along a rim crossing a single find, per width read …
constexpr double rimBulge = 1.5;  // … each within this of the median width (a speck on it is wider)
constexpr double rimOneArea = 0.9;                 // share of either side's samples in one area
constexpr double rimTurn = std::numbers::pi / 18;  // its line off the edge's, at most

// Bilinear value at (x, y), pixel (i, j) covering i…i + 1; clamped to the plane.
float sample(const Plane& p, double x, double y) {
  const double fx = std::clamp(x - 0.5, 0.0, double(p.width - 1));
  const double fy = std::clamp(y - 0.5, 0.0, double(p.height - 1));
  const auto x0 = int64_t(fx), y0 = int64_t(fy);
  const int64_t x1 = std::min(x0 + 1, p.width - 1), y1 = std::min(y0 + 1, p.height - 1);
  const auto ax = float(fx - double(x0)), ay = float(fy - double(y0));
  const float top = p.at(x0, y0) + ax * (p.at(x1, y0) - p.at(x0, y0));
  const float bottom = p.at(x0, y1) + ax * (p.at(x1, y1) - p.at(x0, y1));
  return top + ay * (bottom - top);
}

float median(std::vector<float>& v) {
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// The ring's samples (`depth` per angle, 1, 2.5 and 4 pixels beyond `inner`), their mean per
// angle, and the steps between the means of neighbouring angles.
struct RingSamples {
  std::array<std::array<float, depth>, angles> values{};
  std::array<float, angles> means{};
  std::vector<float> steps;
};

RingSamples ringSamples(const Plane& plane, double cx, double cy, double inner) {
  RingSamples ring;
  for (int a = 0; a < angles; ++a) {
    const double phi = 2 * std::numbers::pi * a / angles;
    const double c = std::cos(phi), s = std::sin(phi);
    float total = 0;
    for (int k = 0; k < depth; ++k) {
      const double radius = inner + 1 + 1.5 * k;
      ring.values[a][k] = sample(plane, cx + radius * c, cy + radius * s);
      total += ring.values[a][k];
    }
    ring.means[a] = total / depth;
  }
  ring.steps.resize(angles);
  for (int a = 0; a < angles; ++a)
    ring.steps[a] = std::abs(ring.means[a] - ring.means[(a + angles - 1) % angles]);
  return ring;
}

// The plane through an arc's samples, least squares, and the range of its angles' means. The
// plane stays level unless it meets every angle's mean within the tolerance: the tail of an
// edge's blur at the arc's end is no gradient.
Ramp rampOf(const RingSamples& ring, double cx, double cy, double inner, const std::vector<int>& at,
            float tolerance) {
  Ramp ramp;
  ramp.low = INFINITY, ramp.high = -INFINITY;
  const auto position = [&](int a, int k) {
    const double phi = 2 * std::numbers::pi * a / angles, radius = inner + 1 + 1.5 * k;
    return std::array<double, 2>{cx + radius * std::cos(phi), cy + radius * std::sin(phi)};
  };
  double n = 0, sv = 0;
  for (int a : at) {
    ramp.low = std::min(ramp.low, ring.means[size_t(a)]);
    ramp.high = std::max(ramp.high, ring.means[size_t(a)]);
    for (int k = 0; k < depth; ++k) {
      const auto p = position(a, k);
      ramp.x += p[0], ramp.y += p[1], sv += ring.values[size_t(a)][size_t(k)], n += 1;
    }
  }
  ramp.x /= n, ramp.y /= n, ramp.level = float(sv / n);
  double sxx = 0, sxy = 0, syy = 0, sxv = 0, syv = 0;
  for (int a : at)
    for (int k = 0; k < depth; ++k) {
      const auto p = position(a, k);
      const double dx = p[0] - ramp.x, dy = p[1] - ramp.y,
                   dv = ring.values[size_t(a)][size_t(k)] - ramp.level;
      sxx += dx * dx, sxy += dx * dy, syy += dy * dy, sxv += dx * dv, syv += dy * dv;
    }
  // A short arc pins the plane down along itself only: it then stays level.
  const double det = sxx * syy - sxy * sxy;
  if (det <= 1e-6 * (sxx + syy) * (sxx + syy)) return ramp;
  ramp.dx = float((syy * sxv - sxy * syv) / det);
  ramp.dy = float((sxx * syv - sxy * sxv) / det);
  for (int a : at) {
    double predicted = 0;
    for (int k = 0; k < depth; ++k) {
      const auto p = position(a, k);
      predicted += (ramp.level + ramp.dx * (p[0] - ramp.x) + ramp.dy * (p[1] - ramp.y)) / depth;
    }
    if (std::abs(double(ring.means[size_t(a)]) - predicted) > double(tolerance)) {
      ramp.dx = ramp.dy = 0;
      break;
    }
  }
  return ramp;
}

// Whether the disc's pixels show nothing beyond the flat area's level and the texture's range.
bool insideMatchesTexture(const Plane& plane, double cx, double cy, double r,
                          const TextureRing& ring) {
  const float tolerance = std::max(levelNoise * ring.noise, levelShare * (ring.high - ring.low));
  const float lowest = std::min(ring.level, ring.low) - tolerance;
  const float highest = std::max(ring.level, ring.high) + tolerance;
  // On the flat side of the edge a pixel must look like the flat area; elsewhere like the
  // flat area or the texture.
  const float flatTolerance = levelNoise * ring.noise;
  const float smooth = std::max(levelNoise * ring.noise, leastStep);
  int64_t beyond = 0, blob = 0;
  const int64_t pixels = forDisc(plane, cx, cy, r, [&](int64_t x, int64_t y, float v) {
    const double along = (double(x) + 0.5 - cx) * ring.towardsFlat[0] +
                         (double(y) + 0.5 - cy) * ring.towardsFlat[1];
    const bool flat = std::abs(v - ring.level) <= flatTolerance;
    if (along > ring.edgeDistance + edgeBlur)
      beyond += !flat;
    else
      beyond += v < lowest || v > highest;
    // A pixel unlike the flat area amid neighbours as smooth as the flat area: inside a blob.
    if (!flat) {
      float least = v, most = v;
      for (int64_t dy = -1; dy <= 1; ++dy)
        for (int64_t dx = -1; dx <= 1; ++dx) {
          const float n = plane.at(std::clamp<int64_t>(x + dx, 0, plane.width - 1),
                                   std::clamp<int64_t>(y + dy, 0, plane.height - 1));
          least = std::min(least, n), most = std::max(most, n);
        }
      blob += most - least <= smooth;
    }
  });
  if (pixels == 0 || beyond > std::max<int64_t>(2, pixels / 100)) return false;
  // Texture is busy from pixel to pixel; a smooth patch of another level is a speck.
  return blob < std::max<int64_t>(blobLeast, pixels / 20);
}

// What a chain shows across its line, on one plane: offsets −reach … reach (pixels, along the
// normal) against positions along the chain, one pixel apart.
struct Across {
  int64_t reach = 0;
  int64_t length = 0;
  std::vector<float> values;  // [offset + reach][position]
  float at(int64_t offset, int64_t position) const {
    return values[size_t((offset + reach) * length + position)];
  }
};

// One side of a chain's line: its band of samples just beyond the repair.
struct Side {
  float level = 0;
  float noise = 0;  // of one sample, from samples a few pixels apart along the band
  float low = 0;    // 1st and 99th percentiles
  float high = 0;
  bool flat = false;  // its samples spread no more than noise, at every offset alike
  float drift = 0;    // its level's range from offset to offset
};

Side sideOf(const Across& across, int64_t from, int64_t to) {
  std::vector<float> all, steps, offsetLevels;
  for (int64_t e = from; e <= to; ++e) {
    std::vector<float> row;
    for (int64_t t = 0; t < across.length; ++t) {
      row.push_back(across.at(e, t));
      if (t >= grainLag) steps.push_back(std::abs(across.at(e, t) - across.at(e, t - grainLag)));
    }
    all.insert(all.end(), row.begin(), row.end());
    offsetLevels.push_back(median(row));
  }
  Side side;
  side.level = median(all);
  side.noise = std::max(1.4826f * median(steps) / std::numbers::sqrt2_v<float>, leastStep / 20);
  std::sort(all.begin(), all.end());
  side.low = all[all.size() / 100];
  side.high = all[all.size() - 1 - all.size() / 100];
  const float q1 = all[all.size() / 4], q3 = all[all.size() - 1 - all.size() / 4];
  const auto [least, most] = std::minmax_element(offsetLevels.begin(), offsetLevels.end());
  side.drift = *most - *least;
  side.flat = q3 - q1 <= flatSpread * side.noise && side.drift <= flatDrift * side.noise;
  return side;
}

// Whether a chain runs along the straight edge of a flat area on one plane: one side of its line
// flat (on this plane), the other not like it from the edge on (another level, texture, smooth
// mottling or a gradient), and the repair's pixels flat on the flat side of the edge, within the
// other side's range beyond it, and anything on the edge itself (its blur and fringe).
bool chainAlongFlatEdge(const Plane& plane, const std::array<double, 2>& middle,
                        const std::array<double, 2>& along, double halfLength, double bend,
                        double radius, const std::vector<std::array<double, 2>>& centres) {
  const std::array<double, 2> normal{-along[1], along[0]};
  Across across;
  across.reach = int64_t(std::ceil(radius)) + int64_t(bandFar) + 1;
  across.length = 2 * int64_t(std::ceil(halfLength)) + 1;
  across.values.resize(size_t((2 * across.reach + 1) * across.length));
  for (int64_t e = -across.reach; e <= across.reach; ++e)
    for (int64_t t = 0; t < across.length; ++t) {
      const double a = double(t) - double(across.length / 2);
      across.values[size_t((e + across.reach) * across.length + t)] =
          sample(plane, middle[0] + a * along[0] + double(e) * normal[0],
                 middle[1] + a * along[1] + double(e) * normal[1]);
    }
  const int64_t near = int64_t(std::ceil(radius + bandNear)), far = across.reach - 1;
  for (const int sign : {1, -1}) {
    const Side flat = sign > 0 ? sideOf(across, near, far) : sideOf(across, -far, -near);
    if (!flat.flat) continue;
    // From the flat side inwards, the edge is where the distance from the flat level (the
    // median along the chain, so that it holds along most of it, not where something else
    // crosses) first leaves the flat area's noise; beyond it the other side must never come
    // back to it.
    std::vector<float> distances(size_t(across.length));
    const auto distance = [&](int64_t e) {
      for (int64_t t = 0; t < across.length; ++t)
        distances[size_t(t)] = std::abs(across.at(sign * e, t) - flat.level);
      return double(median(distances)) / flat.noise;
    };
    int64_t edge = far;
    while (edge > -far && distance(edge - 1) <= backToFlat) --edge;
    if (double(edge) > radius + 1 || double(edge) < -radius - 1) continue;
    // A step, not a ramp: just beyond the fringe the other side lies well off the flat level.
    double step = 0;
    for (int64_t k = 1; k <= stepWidth; ++k)
      step += distance(edge - int64_t(fringeWidth) - k) / double(stepWidth);
    if (step < stepLeast) continue;
    bool returns = false;
    for (int64_t e = edge - 1 - int64_t(fringeWidth); e >= -far && !returns; --e)
      returns = distance(e) <= backToFlat;
    if (returns) continue;
    const Side other = sign > 0 ? sideOf(across, -far, -near) : sideOf(across, near, far);
    // The repair's pixels, by their offset towards the flat side.
    const double limit = radius * radius;
    // The bands are interpolated between up to four pixels, which halves their noise.
    const float flatTolerance = 2 * levelNoise * flat.noise;
    const float otherTolerance = std::max(flatTolerance, levelShare * (other.high - other.low));
    // The edge itself (its blur and fringe) runs from the flat area's last offset to where the
    // other side's values begin along most of the chain, at least `fringeWidth` and at most a
    // few pixels wide.
    const auto likeOther = [&](int64_t e) {
      for (int64_t t = 0; t < across.length; ++t) distances[size_t(t)] = across.at(sign * e, t);
      const float level = median(distances);
      return level >= other.low - otherTolerance && level <= other.high + otherTolerance;
    };
    int64_t otherFrom = -far;
    while (otherFrom + 1 < edge - int64_t(fringeWidth) && likeOther(otherFrom + 1)) ++otherFrom;
    if (double(edge - otherFrom) > widestEdge) continue;
    int64_t pixels = 0, unexplained = 0;
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const auto& c : centres)
      x0 = std::min(x0, c[0]), x1 = std::max(x1, c[0]), y0 = std::min(y0, c[1]),
      y1 = std::max(y1, c[1]);
    for (int64_t y = std::max<int64_t>(int64_t(y0 - radius), 0);
         y <= std::min<int64_t>(int64_t(y1 + radius), plane.height - 1); ++y)
      for (int64_t x = std::max<int64_t>(int64_t(x0 - radius), 0);
           x <= std::min<int64_t>(int64_t(x1 + radius), plane.width - 1); ++x) {
        const double px = double(x) + 0.5, py = double(y) + 0.5;
        if (std::none_of(centres.begin(), centres.end(), [&](const auto& c) {
              return (px - c[0]) * (px - c[0]) + (py - c[1]) * (py - c[1]) <= limit;
            }))
          continue;
        // Beyond the chain's ends the edge may turn (a corner): only its length is judged.
        if (std::abs((px - middle[0]) * along[0] + (py - middle[1]) * along[1]) > halfLength)
          continue;
        ++pixels;
        const double offset =
            double(sign) * ((px - middle[0]) * normal[0] + (py - middle[1]) * normal[1]);
        const float v = plane.at(x, y);
        // The line through the spots may lean against the edge a little as they stray from it.
        const double lean = std::min(bend, leanMost);
        if (offset >= double(edge) + 1 + lean)
          unexplained += std::abs(v - flat.level) > flatTolerance;
        else if (offset <= double(otherFrom) + 0.5 - lean)
          unexplained += v < other.low - otherTolerance || v > other.high + otherTolerance;
      }
    if (pixels > 0 && unexplained <= std::max<int64_t>(2, pixels / 100)) return true;
  }
  return false;
}

// Whether the spots lie on one straight line: within a few pixels of it, or a small share of
// its length.
bool straight(const Axis& a) {
  return a.off <= std::max(straightLeast, straightShare * std::max(-a.from, a.to));
}

// Whether spots of a radius follow one straight line: straight, or zigzagging along it within
// about their radius, as they do along a line or an edge a few pixels wide.
bool nearlyStraight(const Axis& a, double radius) {
  return straight(a) || a.off <= zigzag * radius;
}

// The spots without those at the ends that leave the line through the rest, up to a tenth of
// them: a chain that runs along an edge up to a corner often takes a spot or two around it.
std::vector<std::array<double, 2>> withoutTurnedEnds(std::vector<std::array<double, 2>> centres,
                                                     double radius) {
  for (size_t k = 0, most = centres.size() / 10; k < most; ++k) {
    const Axis a = axisOf(centres);
    if (straight(a)) break;
    const auto offLine = [&](const std::array<double, 2>& p) {
      return std::abs(-(p[0] - a.cx) * a.dy + (p[1] - a.cy) * a.dx);
    };
    const auto worst = std::max_element(centres.begin(), centres.end(), [&](const auto& p,
                                                                            const auto& q) {
      return offLine(p) < offLine(q);
    });
    const double along = ((*worst)[0] - a.cx) * a.dx + ((*worst)[1] - a.cy) * a.dy;
    if (along > a.from + 2 * radius && along < a.to - 2 * radius) break;
    centres.erase(worst);
  }
  return centres;
}

// What the plane shows across an axis, from its first spot to its last.
Across acrossAxis(const Plane& plane, const Axis& axis, int64_t reach) {
  const std::array<double, 2> normal{-axis.dy, axis.dx};
  const auto from = int64_t(std::floor(axis.from)), to = int64_t(std::ceil(axis.to));
  Across across;
  across.reach = reach;
  across.length = to - from + 1;
  across.values.resize(size_t((2 * reach + 1) * across.length));
  for (int64_t e = -reach; e <= reach; ++e)
    for (int64_t t = 0; t < across.length; ++t)
      across.values[size_t((e + reach) * across.length + t)] =
          sample(plane, axis.cx + double(from + t) * axis.dx + double(e) * normal[0],
                 axis.cy + double(from + t) * axis.dy + double(e) * normal[1]);
  return across;
}

// How a line's width changes along a chain: the growth of a straight fit from end to end, the
// widths' deviation from it, and the steps between the median widths of its thirds, in the
// direction of the growth.
struct Growth {
  double growth = 0, scatter = 0, first = 0, second = 0;
  // Grown steadily, not only by the fit: each third of the chain wider than the one before, by
  // the median, past knots and a ragged edge. A scratch thinning towards its end, or a hair
  // running into an area of its tone, widens or narrows in one place only.
  bool wedge(double least, double thirdStep) const {
    return std::abs(growth) >= least &&
           scatter <= std::max(wedgeScatter, wedgeShare * std::abs(growth)) &&
           std::min(first, second) >= std::max(thirdStep, wedgeSteady * std::max(first, second));
  }
};

Growth growthOf(const std::vector<double>& widths) {
  const auto length = int64_t(widths.size());
  double n = 0, st = 0, sw = 0, stt = 0, stw = 0;
  for (int64_t t = 0; t < length; ++t) {
    const double at = double(t), w = widths[size_t(t)];
    n += 1, st += at, sw += w, stt += at * at, stw += at * w;
  }
  const double slope = (n * stw - st * sw) / (n * stt - st * st);
  const double intercept = (sw - slope * st) / n;
  Growth g;
  for (int64_t t = 0; t < length; ++t) {
    const double d = widths[size_t(t)] - intercept - slope * double(t);
    g.scatter += d * d;
  }
  g.scatter = std::sqrt(g.scatter / n);
  g.growth = slope * double(length - 1);
  const auto thirdWidth = [&](int64_t third) {
    std::vector<float> part;
    for (int64_t t = third * length / 3; t < (third + 1) * length / 3; ++t)
      part.push_back(float(widths[size_t(t)]));
    return double(median(part));
  };
  g.first = (thirdWidth(1) - thirdWidth(0)) * (g.growth > 0 ? 1 : -1);
  g.second = (thirdWidth(2) - thirdWidth(1)) * (g.growth > 0 ? 1 : -1);
  return g;
}

// Whether a straight chain follows the sharp tip of an area, two of its straight edges meeting
// at a narrow angle: a line of one tone across the chain whose width grows steadily from one end
// of the chain to the other, where a hair or a scratch keeps its width. With `ringing`, the
// chain's spots lie around the tip, which must then end in a point within the chain.
bool chainAlongWedge(const Plane& plane, const Axis& axis, double radius, bool ringing = false) {
  const int64_t reach = int64_t(std::ceil(radius)) + wedgeBand;
  const Across across = acrossAxis(plane, axis, reach);
  const int64_t length = across.length;
  if (double(length) < wedgeShortest) return false;
  // The ground at each position: the outermost samples on both sides, over a few positions.
  std::vector<float> ground(static_cast<size_t>(length)), band;
  for (int64_t t = 0; t < length; ++t) {
    band.clear();
    for (int64_t u = std::max<int64_t>(t - wedgeSpan, 0); u <= std::min(t + wedgeSpan, length - 1);
         ++u)
      for (int64_t e = reach - wedgeEdgeBand + 1; e <= reach; ++e)
        band.push_back(across.at(e, u)), band.push_back(across.at(-e, u));
    ground[size_t(t)] = median(band);
  }
  // The line's tone: its core's value farthest from the ground, along the chain.
  std::vector<float> cores(static_cast<size_t>(length));
  for (int64_t t = 0; t < length; ++t) {
    float core = 0;
    for (int64_t e = -wedgeCore; e <= wedgeCore; ++e) {
      const float d = across.at(e, t) - ground[size_t(t)];
      if (std::abs(d) > std::abs(core)) core = d;
    }
    cores[size_t(t)] = core;
  }
  const float contrast = median(cores);
  if (std::abs(contrast) < wedgeContrast) return false;
  // The width across at each position: the run of samples past halfway to the line's tone, and
  // finer, the line's samples summed over its own peak there (a blurred line keeps its sum).
  std::vector<double> widths, fine;
  for (int64_t t = 0; t < length; ++t) {
    const auto height = [&](int64_t e) { return (across.at(e, t) - ground[size_t(t)]) / contrast; };
    int64_t centre = -wedgeCore - 1;
    float peak = 0;
    for (int64_t e = -wedgeCore; e <= wedgeCore; ++e) {
      if (height(e) >= 0.5f && (centre < -wedgeCore || std::abs(e) < std::abs(centre))) centre = e;
      peak = std::max(peak, height(e));
    }
    int64_t width = 0;
    double sum = 0;
    if (centre >= -wedgeCore) {
      int64_t lo = centre, hi = centre;
      while (lo > -reach && height(lo - 1) >= 0.5f) --lo;
      while (hi < reach && height(hi + 1) >= 0.5f) ++hi;
      width = hi - lo + 1;
      for (int64_t e = centre; e >= -reach && height(e) >= wedgeFoot * peak; --e) sum += height(e);
      for (int64_t e = centre + 1; e <= reach && height(e) >= wedgeFoot * peak; ++e)
        sum += height(e);
    }
    widths.push_back(double(width));
    fine.push_back(width > 0 ? sum / double(peak) : 0);
  }
  // Whether the line widens steadily over positions [from, to), by whole pixels or, for a
  // narrow sliver's tip, `finer`.
  const auto widens = [&](int64_t from, int64_t to, bool finer) {
    if (double(to - from) < wedgeShortest) return false;
    const std::vector<double> w(widths.begin() + from, widths.begin() + to);
    const std::vector<double> f(fine.begin() + from, fine.begin() + to);
    // Positions where the line leaves the chain's line (a bowed hair).
    const auto missing = std::count(w.begin(), w.end(), 0.0);
    if (missing * 10 > to - from) return false;
    const Growth coarse = growthOf(w), exact = growthOf(f);
    return coarse.wedge(wedgeGrowth, wedgeThirdStep) ||
           (finer && exact.wedge(wedgeFineGrowth, wedgeFineThirdStep) &&
            exact.scatter <= wedgeFineScatter);
  };
  int64_t begin = 0, end = length;
  while (begin < end && widths[size_t(begin)] == 0) ++begin;
  while (end > begin && widths[size_t(end - 1)] == 0) --end;
  const double widest = *std::max_element(widths.begin(), widths.end());
  if (ringing) {
    // Spots round a tip: the line ends inside the chain at its narrow end, in a point the blur
    // widens, not at a width it keeps (the chain's line leaving an area along its edge).
    if (begin == end) return false;
    const bool tipFirst = widths[size_t(begin)] <= widths[size_t(end - 1)];
    const double tip = widths[size_t(tipFirst ? begin : end - 1)];
    if ((tipFirst ? begin == 0 : end == length) || 2 * tip > widest) return false;
  }
  if (widens(0, length, true)) return true;
  // The network often runs a few spots on past the tip, where there is no line to measure: the
  // area's side of the chain is judged from the tip, its width growing away from it by whole
  // pixels. A hair that ends there keeps its width up to its end, and a line that stops at a width
  // of more than it grows by is an area the chain's line leaves, not its tip.
  const auto fromTip = [&](int64_t from, int64_t to, bool rising) {
    if (!widens(from, to, false)) return false;
    const Growth g = growthOf({widths.begin() + from, widths.begin() + to});
    return (g.growth > 0) == rising && std::abs(g.growth) >= widths[size_t(rising ? from : to - 1)];
  };
  if ((begin > 0 && end == length && fromTip(begin, length, true)) ||
      (end < length && begin == 0 && fromTip(0, end, false)))
    return true;
  // A small area's tip taken in whole, its wide end too: the line widens from the tip past any
  // hair's width and falls away only where the area ends, and never leaves the chain between the
  // tip and that end. Judged from the widest place nearest each end to that end, without the
  // positions past the tip, where the line ends; what lies beyond the widest place is only the
  // area's wide end, shorter than the run up to it. Wider than a hair, it widens by whole pixels.
  if (std::count(widths.begin() + begin, widths.begin() + end, 0.0) * 10 > end - begin)
    return false;
  if (widest < widestLine) {
    // A sliver narrower than a hair, taken in whole from tip to tip: its summed width rises
    // steadily from each end to its widest place, and each tip is a point the blur widens, not
    // a line of its own width (the sliver at least doubles it). A hair keeps its width, and one
    // thinning towards its ends does so over its last pixels only.
    const auto peak =
        int64_t(std::max_element(fine.begin() + begin, fine.begin() + end) - fine.begin());
    const auto pointed = [&](int64_t from, int64_t to, int64_t tip) {
      const std::vector<double> f(fine.begin() + from, fine.begin() + to);
      return std::abs(growthOf(f).growth) >= fine[size_t(tip)];
    };
    return widens(begin, peak + 1, true) && widens(peak, end, true) &&
           pointed(begin, peak + 1, begin) && pointed(peak, end, end - 1);
  }
  const auto firstWidest =
      int64_t(std::find(widths.begin(), widths.end(), widest) - widths.begin());
  const auto lastWidest =
      length - 1 - int64_t(std::find(widths.rbegin(), widths.rend(), widest) - widths.rbegin());
  return (2 * firstWidest + 1 > begin + end && widens(begin, firstWidest + 1, false)) ||
         (2 * lastWidest < begin + end && widens(lastWidest, end, false));
}

// One side of a chain's line as a plane over offset and position, least squares, and the robust
// deviation of its samples from it: a level or a smooth gradient, along the line or across it.
struct Tilt {
  double level = 0, perOffset = 0, perPosition = 0;
  double offset = 0, position = 0;  // where the plane takes `level`
  float deviation = 0;
  float at(int64_t e, int64_t t) const {
    return float(level + perOffset * (double(e) - offset) + perPosition * (double(t) - position));
  }
};

Tilt tiltOf(const Across& across, int64_t from, int64_t to) {
  Tilt tilt;
  double n = 0;
  for (int64_t e = from; e <= to; ++e)
    for (int64_t t = 0; t < across.length; ++t)
      tilt.offset += double(e), tilt.position += double(t), tilt.level += across.at(e, t), n += 1;
  tilt.offset /= n, tilt.position /= n, tilt.level /= n;
  double see = 0, stt = 0, sev = 0, stv = 0;
  for (int64_t e = from; e <= to; ++e)
    for (int64_t t = 0; t < across.length; ++t) {
      const double de = double(e) - tilt.offset, dt = double(t) - tilt.position,
                   dv = across.at(e, t) - tilt.level;
      see += de * de, stt += dt * dt, sev += de * dv, stv += dt * dv;
    }
  // Offsets and positions on a grid are uncorrelated about their means.
  tilt.perOffset = see > 0 ? sev / see : 0;
  tilt.perPosition = stt > 0 ? stv / stt : 0;
  std::vector<float> residuals;
  for (int64_t e = from; e <= to; ++e)
    for (int64_t t = 0; t < across.length; ++t)
      residuals.push_back(std::abs(across.at(e, t) - tilt.at(e, t)));
  tilt.deviation = 1.4826f * median(residuals);
  return tilt;
}

// Whether a straight chain follows a thin line of a third tone along the edge of a flat area (a
// rim that a scan's sharpening or the picture's outline draws inside a patch), the two sides
// close in level: the line stands out beyond both sides in one direction, lies straight where a
// hair bows, and has the flat area on one side right up to it and, on the other, another level, a
// gradient running off the flat level, or texture as even across its band as along it. A hair on
// one flat area has that area on both sides, and one beside an edge has a band of the flat tone
// between itself and the edge.
bool chainAlongRim(const Plane& plane, const Axis& axis, double radius) {
  if (axis.to - axis.from < rimShortest) return false;
  const int64_t core = int64_t(std::ceil(radius));
  const int64_t reach = 2 * core + rimWidest + rimBand;
  const Across across = acrossAxis(plane, axis, reach);
  const int64_t length = across.length;
  std::vector<float> column;
  const auto profile = [&](const Across& a, int64_t e, int64_t t0, int64_t t1) {
    column.clear();
    for (int64_t t = t0; t < t1; ++t) column.push_back(a.at(e, t));
    return median(column);
  };
  for (const float sign : {1.0f, -1.0f}) {
    // The line in each block of positions: the offset standing out most in this direction.
    double n = 0, st = 0, so = 0, stt = 0, sto = 0;
    std::vector<std::array<double, 2>> placed;
    for (int64_t t0 = 0; t0 + rimBlock <= length; t0 += rimBlock) {
      int64_t best = 0;
      float most = -INFINITY;
      for (int64_t e = -core; e <= core; ++e) {
        const float v = sign * profile(across, e, t0, t0 + rimBlock);
        if (v > most) most = v, best = e;
      }
      const double t = double(t0) + double(rimBlock - 1) / 2, o = double(best);
      placed.push_back({t, o});
      n += 1, st += t, so += o, stt += t * t, sto += t * o;
    }
    if (placed.size() < 2) return false;
    const double slope = (n * sto - st * so) / (n * stt - st * st);
    const double intercept = (so - slope * st) / n;
    double wander = 0, wanderMost = 0;
    for (const auto& [t, o] : placed) {
      const double d = std::abs(o - intercept - slope * t);
      wander += d * d / n, wanderMost = std::max(wanderMost, d);
    }
    const auto shiftAt = [&](int64_t t) {
      return int64_t(std::lround(intercept + slope * double(t)));
    };
    if (std::sqrt(wander) > rimWander || wanderMost > rimWanderMost ||
        std::max(std::abs(shiftAt(0)), std::abs(shiftAt(length - 1))) > core + 1)
      continue;
    // The samples with the line straightened onto offset 0.
    Across aligned;
    aligned.reach = reach - core - 1;
    aligned.length = length;
    aligned.values.resize(size_t((2 * aligned.reach + 1) * length));
    for (int64_t t = 0; t < length; ++t) {
      const int64_t shift = shiftAt(t);
      for (int64_t e = -aligned.reach; e <= aligned.reach; ++e)
        aligned.values[size_t((e + aligned.reach) * length + t)] = across.at(e + shift, t);
    }
    const int64_t near = rimWidest, far = rimWidest + rimBand - 1;
    const Side sides[2] = {sideOf(aligned, -far, -near), sideOf(aligned, near, far)};
    const Tilt tilts[2] = {tiltOf(aligned, -far, -near), tiltOf(aligned, near, far)};
    std::vector<float> distances(static_cast<size_t>(length));
    for (int k = 0; k < 2; ++k) {
      const Side& flat = sides[k];
      const Side& other = sides[1 - k];
      if (!flat.flat) continue;
      // Smooth, the other side may be a gradient that meets the flat level here and there.
      const Tilt& tilt = tilts[1 - k];
      const bool smooth = tilt.deviation <= rimSmooth * flat.noise;
      const auto otherAt = [&](int64_t e, int64_t t) {
        return smooth ? tilt.at(e, t) : other.level;
      };
      // The median distance of offset e from the flat level, or from the other side's.
      const auto away = [&](int64_t e, bool fromOther, float sense) {
        for (int64_t t = 0; t < length; ++t)
          distances[size_t(t)] =
              sense * (aligned.at(e, t) - (fromOther ? otherAt(e, t) : flat.level));
        return median(distances);
      };
      const auto apart = [&](int64_t e, bool fromOther) {
        for (int64_t t = 0; t < length; ++t)
          distances[size_t(t)] =
              std::abs(aligned.at(e, t) - (fromOther ? otherAt(e, t) : flat.level));
        return median(distances);
      };
      float offFlat = 0;
      for (int64_t e = near; e <= far; ++e) {
        const int64_t at = k == 0 ? e : -e;
        for (int64_t t = 0; t < length; ++t)
          distances[size_t(t)] = std::abs(otherAt(at, t) - flat.level);
        offFlat += median(distances) / float(far - near + 1);
      }
      const bool otherLevel = std::abs(other.level - flat.level) >= stepLeast * flat.noise ||
                              (smooth && offFlat >= stepLeast * flat.noise);
      const bool textured = !other.flat && other.noise >= rimBusier * flat.noise &&
                            other.high - other.low >= textureOverNoise * flat.noise &&
                            other.drift <= rimDrift * (other.high - other.low);
      if (!otherLevel && !textured) continue;
      const auto beyondBoth = [&](int64_t e) {
        return std::min(away(e, false, sign), away(e, true, sign));
      };
      const float height = beyondBoth(0);
      if (height < std::max(rimOverNoise * flat.noise, leastStep)) continue;
      int64_t lo = 0, hi = 0;
      while (lo > -near && beyondBoth(lo - 1) >= height / 2) --lo;
      while (hi < near && beyondBoth(hi + 1) >= height / 2) ++hi;
      if (hi - lo + 1 > rimWidest) continue;
      // Each side's look from just beyond the line's blur outwards: the flat level on one, the
      // other level or texture on the other, with no band of the flat tone between.
      const int64_t toFlat = k == 0 ? -1 : 1;
      bool keeps = true;
      for (int64_t e = (toFlat < 0 ? lo : hi) + 2 * toFlat; std::abs(e) <= far && keeps;
           e += toFlat)
        keeps = std::abs(profile(aligned, e, 0, length) - flat.level) <= backToFlat * flat.noise;
      // Texture must reach the line's blur; past its first busy offset, one offset running quiet
      // along a short chain is the texture's chance, two together a band of another tone.
      const int64_t otherFirst = (toFlat < 0 ? hi : lo) - 2 * toFlat;
      bool quiet = false;
      for (int64_t e = otherFirst; std::abs(e) <= far && keeps; e -= toFlat) {
        if (otherLevel) {
          keeps = apart(e, true) < apart(e, false);
          continue;
        }
        const bool busy = sideOf(aligned, e, e).noise >= rimBusier * flat.noise;
        keeps = busy || (e != otherFirst && !quiet);
        quiet = !busy;
      }
      if (keeps) return true;
    }
  }
  return false;
}

// Whether straight spots run along the straight edge of a flat area or, zigzagging as they do
// along a line a few pixels wide, up the tip of a wedge, on the plane a pass judges or any colour
// of the picture (but for a turn at their ends). A hair bowed within its radius beside an edge
// stays dust.
bool straightOnFlatEdge(const std::vector<Plane>& planes,
                        std::vector<std::array<double, 2>> centres, double radius) {
  centres = withoutTurnedEnds(std::move(centres), radius);
  const Axis axis = axisOf(centres);
  const double mx = axis.cx, my = axis.cy;
  const std::array<double, 2> along{axis.dx, axis.dy};
  const double halfLength = std::max(-axis.from, axis.to), bend = axis.off;
  if (halfLength < radius) return false;
  // Spots ringing an area's narrow tip lie on both its sides, spread across their line by the
  // area's width: the wedge's own test tells them, since a hair bowed as far leaves the line.
  if (!nearlyStraight(axis, radius))
    return axis.off <= tipRing * radius &&
           std::any_of(planes.begin(), planes.end(), [&](const Plane& plane) {
             return chainAlongWedge(plane, axis, radius, true);
           });
  return std::any_of(planes.begin(), planes.end(), [&](const Plane& plane) {
    return (straight(axis) &&
            chainAlongFlatEdge(plane, {mx, my}, along, halfLength, bend, radius, centres)) ||
           chainAlongWedge(plane, axis, radius) || chainAlongRim(plane, axis, radius);
  });
}

// Whether a chain follows the rim of an area round several corners: its spots in order fall
// into straight runs, and the runs along a rim on the plane a pass judges or any colour of the
// picture (each without its spots at the corners) hold most of the chain's spots. The chain's
// order may jump; the rim's own test keeps a hair on one area, bowed or not, dust.
bool aroundRimmedOutline(const std::vector<Plane>& planes,
                         const std::vector<std::array<double, 2>>& centres, double radius) {
  const auto axisFrom = [&](size_t from, size_t to) {
    return axisOf({centres.begin() + std::ptrdiff_t(from), centres.begin() + std::ptrdiff_t(to)});
  };
  size_t along = 0;
  for (size_t i = 0; i + chainLeast <= centres.size();) {
    size_t end = i + chainLeast;
    if (!nearlyStraight(axisFrom(i, end), radius)) {
      ++i;
      continue;
    }
    while (end < centres.size() && nearlyStraight(axisFrom(i, end + 1), radius)) ++end;
    if (end - i >= chainLeast + 2) {
      const Axis axis = axisFrom(i + 1, end - 1);
      const bool rim = std::any_of(planes.begin(), planes.end(), [&](const Plane& plane) {
        return chainAlongRim(plane, axis, radius);
      });
      along += rim ? end - i : 0;
    }
    i = end;
  }
  return double(along) >= chainShare * double(centres.size());
}

// A chain along the straight edge of a flat area, on the plane a pass judges or any colour of
// the picture: its spots on a straight line (but for a turn at its ends), judged as a whole; or,
// following the edge round a corner, two straight runs of spots, each along an edge.
bool chainOnFlatEdge(const std::vector<Plane>& planes, const std::vector<Spot>& chain) {
  if (chain.size() < chainLeast || planes.empty()) return false;
  const Plane& first = planes.front();
  const double longSide = double(std::max(first.width, first.height));
  std::vector<std::array<double, 2>> centres;
  double radius = 0;
  for (const Spot& s : chain) {
    centres.push_back({s.x * double(first.width), s.y * double(first.height)});
    radius = std::max(radius, s.r * longSide);
  }
  if (straightOnFlatEdge(planes, centres, radius)) return true;
  // The corner: where the two runs on either side lie closest to their own lines. Each run is
  // judged without its spot at the corner, whose disc takes in the other edge.
  size_t corner = 0;
  double best = INFINITY;
  for (size_t k = chainLeast + 1; k + chainLeast + 1 <= centres.size(); ++k) {
    const Axis a = axisOf({centres.begin(), centres.begin() + std::ptrdiff_t(k)});
    const Axis b = axisOf({centres.begin() + std::ptrdiff_t(k), centres.end()});
    if (!nearlyStraight(a, radius) || !nearlyStraight(b, radius)) continue;
    // Two runs barely turned are one line bowed a little: a hair's, whose short runs can each
    // pass for an edge.
    if (std::abs(a.dx * b.dx + a.dy * b.dy) > std::cos(leastTurn)) continue;
    if (std::max(a.off, b.off) < best) best = std::max(a.off, b.off), corner = k;
  }
  if (corner > 0 &&
      straightOnFlatEdge(planes, {centres.begin(), centres.begin() + std::ptrdiff_t(corner - 1)},
                         radius) &&
      straightOnFlatEdge(planes, {centres.begin() + std::ptrdiff_t(corner + 1), centres.end()},
                         radius))
    return true;
  return aroundRimmedOutline(planes, centres, radius);
}

// The areas of the pixels in and around a disc as far as they join the ring: a pixel at an
// area's level counts as that area only when it connects, through pixels of that area, to the
// area beyond the disc where the ring reads it, or when its piece is no speck. A speck of the far
// side's tone lying beside the edge is an island of that tone amid the other side and so stays
// dust; the two sides of an edge run out to the ring.
class JoinedAreas {
 public:
  // `areaOf(x, y)` is the area a pixel's value looks like, or -1; `levels` the areas' levels.
  // Without `islandsAreDust` every piece of an area's tone counts as that area.
  template <class AreaOf>
  JoinedAreas(const Plane& plane, double cx, double cy, double r, const std::vector<float>& levels,
              bool islandsAreDust, const AreaOf& areaOf)
      : x0_(std::max<int64_t>(int64_t(std::floor(cx - r)) - joinMargin, 0)),
        y0_(std::max<int64_t>(int64_t(std::floor(cy - r)) - joinMargin, 0)),
        width_(std::min<int64_t>(int64_t(std::ceil(cx + r)) + joinMargin, plane.width - 1) - x0_ +
               1),
        height_(std::min<int64_t>(int64_t(std::ceil(cy + r)) + joinMargin, plane.height - 1) - y0_ +
                1),
        looks_(size_t(width_ * height_)),
        joined_(size_t(width_ * height_), -1) {
    for (int64_t y = 0; y < height_; ++y)
      for (int64_t x = 0; x < width_; ++x)
        looks_[size_t(y * width_ + x)] = int8_t(areaOf(x0_ + x, y0_ + y));
    // Pieces of one tone: the pixels amid their tone, 8-connected, each with the pixels of its
    // tone beside it; what is left, 8-connected. A speck joined to a side only by its blur (a
    // neck a pixel wide) is then a piece of its own. Those reaching out to the ring join their
    // area.
    struct Piece {
      int8_t area;
      bool outer = false;
      double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
    };
    std::vector<Piece> pieces;
    std::vector<int32_t> pieceOf(looks_.size(), -1);
    std::vector<char> amidItsTone(looks_.size(), 0);
    const auto forNeighbours = [&](int64_t x, int64_t y, const auto& visit) {
      for (int64_t ny = std::max<int64_t>(y - 1, 0); ny <= std::min(y + 1, height_ - 1); ++ny)
        for (int64_t nx = std::max<int64_t>(x - 1, 0); nx <= std::min(x + 1, width_ - 1); ++nx)
          visit(size_t(ny * width_ + nx));
    };
    for (int64_t y = 0; y < height_; ++y)
      for (int64_t x = 0; x < width_; ++x) {
        const size_t i = size_t(y * width_ + x);
        bool amid = looks_[i] >= 0;
        forNeighbours(x, y, [&](size_t n) { amid = amid && looks_[n] == looks_[i]; });
        amidItsTone[i] = amid;
      }
    std::vector<int64_t> queue;
    // Gives `id` to every unlabelled pixel 8-connected to `seed` through pixels `joins` lets in.
    const auto fill = [&](size_t seed, std::vector<int32_t>& label, int32_t id, const auto& joins) {
      label[seed] = id;
      queue.assign(1, int64_t(seed));
      for (size_t head = 0; head < queue.size(); ++head)
        forNeighbours(queue[head] % width_, queue[head] / width_, [&](size_t n) {
          if (label[n] >= 0 || !joins(n)) return;
          label[n] = id;
          queue.push_back(int64_t(n));
        });
    };
    const auto flood = [&](size_t seed, bool amongCores) {
      fill(seed, pieceOf, int32_t(pieces.size()), [&](size_t n) {
        return looks_[n] == looks_[seed] && bool(amidItsTone[n]) == amongCores;
      });
      pieces.push_back(Piece{looks_[seed]});
    };
    for (size_t i = 0; i < looks_.size(); ++i)
      if (amidItsTone[i] && pieceOf[i] < 0) flood(i, true);
    for (int64_t y = 0; y < height_; ++y)
      for (int64_t x = 0; x < width_; ++x) {
        const size_t i = size_t(y * width_ + x);
        if (looks_[i] < 0 || amidItsTone[i]) continue;
        forNeighbours(x, y, [&](size_t n) {
          if (pieceOf[i] < 0 && amidItsTone[n] && looks_[n] == looks_[i]) pieceOf[i] = pieceOf[n];
        });
      }
    for (size_t i = 0; i < looks_.size(); ++i)
      if (looks_[i] >= 0 && pieceOf[i] < 0) flood(i, false);
    for (int64_t y = 0; y < height_; ++y)
      for (int64_t x = 0; x < width_; ++x) {
        const int32_t p = pieceOf[size_t(y * width_ + x)];
        if (p < 0) continue;
        Piece& piece = pieces[size_t(p)];
        const auto px = double(x), py = double(y);
        piece.n += 1, piece.sx += px, piece.sy += py;
        piece.sxx += px * px, piece.sxy += px * py, piece.syy += py * py;
        piece.outer = piece.outer ||
                      std::hypot(double(x0_ + x) + 0.5 - cx, double(y0_ + y) + 0.5 - cy) >= r + 1;
      }
    for (size_t i = 0; i < looks_.size(); ++i)
      if (pieceOf[i] >= 0 && pieces[size_t(pieceOf[i])].outer) joined_[i] = looks_[i];
    // An island is a speck when it is a few pixels or more, round rather than a bar (a glyph of
    // edge print, a line), and stands amid an area far from its own level: pieces of two areas
    // close in level break each other up in the grain. Its tone must show beyond the disc as one
    // side only: where it also comes and goes in the other (mottling around both levels), an
    // island of it is that texture.
    // Showings of a tone beyond the disc are told apart by the pixels of that tone, 8-connected
    // however thin: where the window cuts across an edge's blur, one side's sliver at its border
    // can lose the pixels amid its tone that tie it to that side, yet it is still that side.
    std::vector<int32_t> regionOf(looks_.size(), -1);
    int32_t regions = 0;
    for (size_t i = 0; i < looks_.size(); ++i) {
      if (looks_[i] < 0 || regionOf[i] >= 0) continue;
      fill(i, regionOf, regions++, [&](size_t n) { return looks_[n] == looks_[i]; });
    }
    std::vector<int32_t> regionOfPiece(pieces.size(), -1);
    for (size_t i = 0; i < looks_.size(); ++i)
      if (pieceOf[i] >= 0) regionOfPiece[size_t(pieceOf[i])] = regionOf[i];
    std::array<int, 8> outerPieces{};
    std::vector<char> counted(size_t(regions), 0);
    for (size_t k = 0; k < pieces.size(); ++k) {
      const Piece& p = pieces[k];
      if (!p.outer || p.n < 2 || counted[size_t(regionOfPiece[k])]) continue;
      counted[size_t(regionOfPiece[k])] = 1;
      ++outerPieces[size_t(p.area) % 8];
    }
    const auto [lowest, highest] = std::minmax_element(levels.begin(), levels.end());
    const float farApart = islandStep * (*highest - *lowest);
    std::vector<std::array<int64_t, 8>> around(pieces.size(), std::array<int64_t, 8>{});
    for (int64_t y = 0; y < height_; ++y)
      for (int64_t x = 0; x < width_; ++x) {
        const int32_t p = pieceOf[size_t(y * width_ + x)];
        if (p < 0 || pieces[size_t(p)].outer) continue;
        // The speck's blurred rim lies between the levels: the area around it is a step beyond.
        for (int64_t ny = std::max<int64_t>(y - 2, 0); ny <= std::min(y + 2, height_ - 1); ++ny)
          for (int64_t nx = std::max<int64_t>(x - 2, 0); nx <= std::min(x + 2, width_ - 1); ++nx) {
            const int8_t j = joined_[size_t(ny * width_ + nx)];
            if (j >= 0) ++around[size_t(p)][size_t(j) % 8];
          }
      }
    for (size_t i = 0; i < looks_.size(); ++i) {
      if (pieceOf[i] < 0 || joined_[i] >= 0) continue;
      const Piece& p = pieces[size_t(pieceOf[i])];
      const auto& counts = around[size_t(pieceOf[i])];
      const auto amid = size_t(std::max_element(counts.begin(), counts.end()) - counts.begin());
      const double mx = p.sx / p.n, my = p.sy / p.n;
      const double vxx = p.sxx / p.n - mx * mx, vyy = p.syy / p.n - my * my,
                   vxy = p.sxy / p.n - mx * my;
      const double spread = std::sqrt((vxx - vyy) * (vxx - vyy) + 4 * vxy * vxy);
      const double longest = (vxx + vyy + spread) / 2, shortest = (vxx + vyy - spread) / 2;
      const bool speck = p.n >= islandLeast && longest <= islandElongation * islandElongation *
                                                               std::max(shortest, 1.0 / 12) &&
                         counts[amid] > 0 && amid < levels.size() &&
                         outerPieces[size_t(p.area) % 8] == 1 &&
                         std::abs(levels[size_t(p.area)] - levels[amid]) >= farApart;
      if (!speck || !islandsAreDust) joined_[i] = p.area;
    }
  }
  // The area pixel (x, y) joins, or -1; pixels beyond the window are clamped to its border.
  int at(int64_t x, int64_t y) const { return joined_[index(x, y)]; }
  // Whether pixel (x, y) looks like an area it does not join: an island of that tone.
  bool island(int64_t x, int64_t y) const {
    const size_t i = index(x, y);
    return looks_[i] >= 0 && joined_[i] < 0;
  }

 private:
  size_t index(int64_t x, int64_t y) const {
    return size_t(std::clamp<int64_t>(y - y0_, 0, height_ - 1) * width_ +
                  std::clamp<int64_t>(x - x0_, 0, width_ - 1));
  }

  static constexpr int64_t joinMargin = blurReach + 1;  // the ring's reach, and the blur's
  static constexpr double islandLeast = 3;        // pixels of an island that may be a speck
  static constexpr double islandElongation = 2.5;  // its length over its width, at most
  static constexpr float islandStep = 0.5f;  // its level from the area around it, in the ring's range
  int64_t x0_, y0_, width_, height_;
  std::vector<int8_t> looks_;   // the area each pixel's value looks like, or -1
  std::vector<int8_t> joined_;  // … when it joins that area beyond the disc
};

}  // namespace

Axis axisOf(const std::vector<std::array<double, 2>>& points) {
  Axis a;
  const double n = double(points.size());
  for (const auto& p : points) a.cx += p[0] / n, a.cy += p[1] / n;
  double sxx = 0, syy = 0, sxy = 0;
  for (const auto& p : points) {
    const double x = p[0] - a.cx, y = p[1] - a.cy;
    sxx += x * x, syy += y * y, sxy += x * y;
  }
  const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
  a.dx = std::cos(angle), a.dy = std::sin(angle);
  a.from = INFINITY, a.to = -INFINITY;
  for (const auto& p : points) {
    const double x = p[0] - a.cx, y = p[1] - a.cy;
    const double along = x * a.dx + y * a.dy;
    a.from = std::min(a.from, along), a.to = std::max(a.to, along);
    a.off = std::max(a.off, std::abs(-x * a.dy + y * a.dx));
  }
  return a;
}

Ring ringAround(const Plane& plane, double cx, double cy, double inner) {
  const RingSamples samples = ringSamples(plane, cx, cy, inner);
  const auto& means = samples.means;
  const auto& steps = samples.steps;
  // Noise from the steps between neighbouring angles, most of which lie inside flat arcs.
  std::vector<float> sorted = steps;
  const float meanNoise = 1.4826f * median(sorted) / std::numbers::sqrt2_v<float>;
  Ring ring;
  ring.noise = meanNoise * std::sqrt(float(depth));
  // Arcs: runs of angles joined by small steps. A jump is a step above the noise and above a
  // tenth of the ring's whole range, so the tails of a blurred edge stay with their area.
  const auto [least, most] = std::minmax_element(means.begin(), means.end());
  const float jump =
      std::max({jumpOverNoise * meanNoise, jumpShare * (*most - *least), leastStep / 4});
  int start = -1;
  for (int a = 0; a < angles && start < 0; ++a)
    if (steps[a] > jump) start = a;
  if (start < 0) return ring;  // one flat area all round
  struct Arc {
    float level;
    std::vector<float> members;  // the angles' means, in any order
    std::vector<int> at;         // and their angles, in the same order
    int length() const { return int(members.size()); }
  };
  std::vector<Arc> arcs;
  std::vector<float> members;
  std::vector<int> at;
  for (int k = 0; k <= angles; ++k) {
    const int a = (start + k) % angles;
    if (k == angles || (k > 0 && steps[a] > jump)) {
      arcs.push_back({median(members), members, at});
      members.clear();
      at.clear();
    }
    if (k < angles) members.push_back(means[a]), at.push_back(a);
  }
  // Neighbouring arcs of one level are one area: the blocks of edge print, or an area whose
  // values drift, broken by a step that is not between two areas.
  const float sameLevel = std::max(leastStep, stepOverNoise * ring.noise);
  for (bool merged = true; merged && arcs.size() > 1;) {
    merged = false;
    for (size_t i = 0; i < arcs.size() && arcs.size() > 1; ++i) {
      const size_t next = (i + 1) % arcs.size();
      if (std::abs(arcs[i].level - arcs[next].level) >= sameLevel) continue;
      arcs[i].members.insert(arcs[i].members.end(), arcs[next].members.begin(),
                             arcs[next].members.end());
      arcs[i].at.insert(arcs[i].at.end(), arcs[next].at.begin(), arcs[next].at.end());
      arcs[i].level = median(arcs[i].members);
      arcs.erase(arcs.begin() + std::ptrdiff_t(next));
      merged = true;
      break;
    }
  }
  if (arcs.size() < 2) return ring;
  // An area fills a fifth of the ring, or is wider along it than a hair or a scratch is thick.
  const double angleWidth = 2 * std::numbers::pi * (inner + 2.5) / angles;
  const auto isLong = [&](const Arc& arc) {
    return arc.length() >= shortestArc || double(arc.length()) * angleWidth >= widestLine;
  };
  // Short arcs between long ones are the blur of an edge when their levels lie between those
  // of the long arcs around them. A short arc beyond every area is something crossing the ring
  // (a line, the corner of a hole): the find stays dust if the disc shows it too. One at the
  // level of another area (a line crossing an edge, of the tone of one side) is no edge.
  const int count = int(arcs.size());
  std::vector<int> longArcs;
  for (int i = 0; i < count; ++i)
    if (isLong(arcs[i])) longArcs.push_back(i);
  if (longArcs.size() < 2 || longArcs.size() > 4) return ring;
  int covered = 0;
  float areaLeast = INFINITY, areaMost = -INFINITY;
  for (int i : longArcs) {
    covered += arcs[i].length();
    areaLeast = std::min(areaLeast, arcs[i].level), areaMost = std::max(areaMost, arcs[i].level);
  }
  if (covered < angles / 2) return ring;
  ring.closest = INFINITY;
  for (size_t j = 0; j < longArcs.size(); ++j) {
    const int from = longArcs[j], to = longArcs[(j + 1) % longArcs.size()];
    const float a = arcs[from].level, b = arcs[to].level;
    const float lo = std::min(a, b), hi = std::max(a, b);
    int beyond = 0;
    for (int i = (from + 1) % count; i != to; i = (i + 1) % count) {
      const float level = arcs[i].level;
      if (level >= lo - 2 * ring.noise && level <= hi + 2 * ring.noise) continue;
      if (level < areaLeast - 2 * ring.noise || level > areaMost + 2 * ring.noise) {
        ++beyond;
        continue;
      }
      return ring;
    }
    // An edge's fringe crosses the ring once where two areas meet; anything more beyond every
    // area is a line crossing the ring.
    ring.lineAcross = ring.lineAcross || beyond > 1 || (beyond == 1 && hi - lo < sameLevel);
    ring.fringed = ring.fringed || (beyond == 1 && hi - lo >= sameLevel);
    ring.closest = std::min(ring.closest, hi - lo);
    ring.levels.push_back(arcs[from].level);
    ring.ramps.push_back(rampOf(samples, cx, cy, inner, arcs[from].at, levelNoise * ring.noise));
  }
  ring.areas = ring.closest >= std::max(leastStep, stepOverNoise * ring.noise);
  return ring;
}

TextureRing textureRingAround(const Plane& plane, double cx, double cy, double inner) {
  const RingSamples ringValues = ringSamples(plane, cx, cy, inner);
  const auto& samples = ringValues.values;
  const auto& means = ringValues.means;
  const auto& steps = ringValues.steps;
  // The flat area's steps are the quietest quarter of all; texture's are many times larger.
  std::vector<float> sorted = steps;
  std::nth_element(sorted.begin(), sorted.begin() + angles / 4, sorted.end());
  const float quiet = std::max(sorted[angles / 4], leastStep / 20);
  const float limit = flatStep * quiet;
  // Runs of quiet steps around the ring (angle a is joined to a − 1 when steps[a] is quiet).
  std::vector<std::pair<int, int>> runs;  // first angle, length
  int start = -1;
  for (int a = 0; a < angles && start < 0; ++a)
    if (steps[a] > limit) start = a;
  TextureRing ring;
  if (start < 0) return ring;  // flat all round
  int first = start, length = 1;
  for (int k = 1; k <= angles; ++k) {
    const int a = (start + k) % angles;
    if (k < angles && steps[a] <= limit) {
      ++length;
      continue;
    }
    runs.push_back({first, length});
    first = a;
    length = 1;
  }
  std::sort(runs.begin(), runs.end(),
            [](const auto& x, const auto& y) { return x.second > y.second; });
  if (runs[0].second < flatQuarter || runs[0].second > flatMost) return ring;
  if (runs.size() > 1 && runs[1].second >= strayFlat) return ring;
  std::vector<float> flat, rough;
  std::vector<bool> inFlat(angles, false);
  for (int k = 0; k < runs[0].second; ++k) inFlat[size_t((runs[0].first + k) % angles)] = true;
  float roughLeast = INFINITY, roughMost = -INFINITY;
  for (int a = 0; a < angles; ++a) {
    for (int k = 0; k < depth; ++k) (inFlat[size_t(a)] ? flat : rough).push_back(samples[a][k]);
    if (!inFlat[size_t(a)])
      roughLeast = std::min(roughLeast, means[a]), roughMost = std::max(roughMost, means[a]);
  }
  // The rest must go up and down again and again: a second area, or the blur of an edge, seen
  // over a part of the ring rises or falls only once or twice.
  const float significant = std::max(limit, jumpShare * (roughMost - roughLeast));
  int turns = 0, direction = 0;
  for (int k = runs[0].second; k < angles; ++k) {
    const int a = (runs[0].first + k) % angles;
    const float step = means[a] - means[(a + angles - 1) % angles];
    if (std::abs(step) <= significant) continue;
    const int now = step > 0 ? 1 : -1;
    turns += direction != 0 && now != direction;
    direction = now;
  }
  if (turns < leastTurns) return ring;
  ring.level = median(flat);
  std::vector<float> deviations;
  for (float v : flat) deviations.push_back(std::abs(v - ring.level));
  ring.noise = std::max(1.4826f * median(deviations), leastStep / 20);
  const auto [low, high] = std::minmax_element(rough.begin(), rough.end());
  ring.low = *low;
  ring.high = *high;
  ring.found = ring.high - ring.low >= std::max(leastStep, textureOverNoise * ring.noise);
  // Where the flat area lies: towards the middle of its arc, beyond a straight edge that would
  // leave it that share of the ring.
  const double middle = 2 * std::numbers::pi * (runs[0].first + (runs[0].second - 1) / 2.0) / angles;
  ring.towardsFlat = {std::cos(middle), std::sin(middle)};
  ring.edgeDistance = (inner + 2.5) * std::cos(std::numbers::pi * runs[0].second / angles);
  return ring;
}

// Whether the pixels beyond every area in a disc are one rim crossing it: a straight band from
// rim to rim of the disc, unbroken and of one width along it (within a pixel and a half of its
// median, read over 2 px at a time), no wider than an edge's blur and fringe, running along the
// edge the ring shows between two areas (within 10°), with one area all along either side of it. A
// rim is drawn along the whole edge; a speck on it or beside it makes it wider in one place, one
// lying across it breaks it, and a line crossing the edge has both areas on one side.
template <class AreaAt>
bool rimAcrossDisc(const std::vector<std::array<double, 2>>& band, double cx, double cy, double r,
                   const Ring& ring, const AreaAt& areaAt) {
  if (band.size() < 3 || ring.ramps.size() != 2) return false;
  const Axis axis = axisOf(band);
  // Along the edge: the two areas' arcs of the ring lie either side of it, their centroids on
  // its normal through the centre.
  const double nx = ring.ramps[1].x - ring.ramps[0].x, ny = ring.ramps[1].y - ring.ramps[0].y;
  if (std::abs(nx * axis.dx + ny * axis.dy) > std::sin(rimTurn) * std::hypot(nx, ny)) return false;
  // From rim to rim: the band's ends lie at the disc's rim.
  const auto endDistance = [&](double along) {
    return std::hypot(axis.cx + along * axis.dx - cx, axis.cy + along * axis.dy - cy);
  };
  if (endDistance(axis.from) < r - rimWidth - 1 || endDistance(axis.to) < r - rimWidth - 1)
    return false;
  const size_t bins = size_t(std::floor((axis.to - axis.from) / rimBin)) + 1;
  std::vector<double> low(bins, INFINITY), high(bins, -INFINITY);
  for (const auto& p : band) {
    const double x = p[0] - axis.cx, y = p[1] - axis.cy;
    const size_t bin =
        std::min(bins - 1, size_t(std::floor((x * axis.dx + y * axis.dy - axis.from) / rimBin)));
    const double off = -x * axis.dy + y * axis.dx;
    low[bin] = std::min(low[bin], off), high[bin] = std::max(high[bin], off);
  }
  // The end bins hold the band's ends cut by the disc at a slant; only the rest are judged.
  if (bins < 4) return false;
  std::vector<double> widths, middles;
  for (size_t b = 1; b + 1 < bins; ++b) {
    if (low[b] > high[b]) return false;  // broken
    widths.push_back(high[b] - low[b] + 1);
    middles.push_back(0.5 * (low[b] + high[b]));
  }
  std::vector<double> sorted = widths;
  std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2),
                   sorted.end());
  const double width = sorted[sorted.size() / 2];
  if (width > widestEdge) return false;
  for (size_t k = 0; k < widths.size(); ++k)
    if (widths[k] > width + rimBulge || std::abs(middles[k]) > 0.5 * rimBulge + rimWander)
      return false;
  // It runs between the two areas: one area all along each side (a line crossing the edge has
  // both on one side), read at the first pixel of an area beyond its own blur.
  std::array<std::map<int, int>, 2> seen;
  int positions = 0;
  for (double t = axis.from; t <= axis.to; t += 1, ++positions)
    for (int side = 0; side < 2; ++side)
      for (double o = 0.5 * width + edgeBlur; o <= 0.5 * width + edgeBlur + blurReach; o += 1) {
        const double off = side ? o : -o;
        const int area = areaAt(int64_t(std::floor(axis.cx + t * axis.dx - off * axis.dy)),
                                int64_t(std::floor(axis.cy + t * axis.dy + off * axis.dx)));
        if (area < 0) continue;
        ++seen[size_t(side)][area];
        break;
      }
  std::array<int, 2> majority{-1, -1};
  for (size_t side = 0; side < 2; ++side) {
    int total = 0, most = 0;
    for (const auto& [area, count] : seen[side]) {
      total += count;
      if (count > most) most = count, majority[side] = area;
    }
    if (2 * total < positions || double(most) < rimOneArea * double(total)) return false;
  }
  return majority[0] != majority[1];
}

bool spotOnEdge(const Plane& plane, double cx, double cy, double r, bool againstTexture,
                bool islandsAreDust) {
  // Texture can fall into arcs that read as areas; the find is then judged against both.
  const auto onTextureEdge = [&] {
    if (!againstTexture) return false;
    const TextureRing texture = textureRingAround(plane, cx, cy, r);
    return texture.found && insideMatchesTexture(plane, cx, cy, r, texture);
  };
  const Ring ring = ringAround(plane, cx, cy, r);
  if (!ring.areas) return onTextureEdge();
  const float tolerance = std::max(levelNoise * ring.noise, levelShare * ring.closest);
  const auto [lowest, highest] = std::minmax_element(ring.levels.begin(), ring.levels.end());
  const auto at = [&](int64_t x, int64_t y) {
    return plane.at(std::clamp<int64_t>(x, 0, plane.width - 1),
                    std::clamp<int64_t>(y, 0, plane.height - 1));
  };
  // The area the value of pixel (x, y) looks like (the nearest area's level, or its value
  // there along its gradient, within the tolerance), or none.
  const auto areaOf = [&](int64_t x, int64_t y, float v) {
    int area = -1;
    float nearest = tolerance;
    for (size_t k = 0; k < ring.ramps.size(); ++k) {
      const float d = std::min(std::abs(v - ring.levels[k]),
                               std::abs(v - ring.ramps[k].at(double(x) + 0.5, double(y) + 0.5)));
      if (d <= nearest) nearest = d, area = int(k);
    }
    return area;
  };
  const JoinedAreas joined(plane, cx, cy, r, ring.levels, islandsAreDust,
                           [&](int64_t x, int64_t y) { return areaOf(x, y, plane.at(x, y)); });
  const auto likeAnArea = [&](int64_t x, int64_t y) { return joined.at(x, y) >= 0; };
  // A thin line right where two areas meet, of any level: the fringe a scanner's sharpening or
  // the film's development leaves along a hard edge, which the ring shows where the areas meet.
  // Every pixel of it touches an area or the blur between two side-on and has two areas within
  // reach; the core of a speck touches neither.
  const auto withinAreas = [&](float v) {
    return v >= *lowest - tolerance && v <= *highest + tolerance;
  };
  const auto onFringe = [&](int64_t x, int64_t y) {
    if (!withinAreas(at(x - 1, y)) && !withinAreas(at(x + 1, y)) && !withinAreas(at(x, y - 1)) &&
        !withinAreas(at(x, y + 1)))
      return false;
    int first = -1;
    for (int64_t dy = -fringeReach; dy <= fringeReach; ++dy)
      for (int64_t dx = -fringeReach; dx <= fringeReach; ++dx) {
        const int area = joined.at(x + dx, y + dy);
        if (area < 0) continue;
        if (first >= 0 && area != first) return true;
        first = area;
      }
    return false;
  };
  int64_t unexplained = 0, unexplainedBeyond = 0;
  std::vector<std::array<double, 2>> fringe;  // pixels explained by a fringe, if there is one
  std::vector<std::array<double, 2>> beyond;  // pixels beyond every area
  const auto unlessFringe = [&](int64_t x, int64_t y) {
    if (onFringe(x, y))
      fringe.push_back({double(x) + 0.5, double(y) + 0.5});
    else
      ++unexplained;
  };
  const int64_t pixels = forDisc(plane, cx, cy, r, [&](int64_t x, int64_t y, float v) {
    if (likeAnArea(x, y)) return;
    if (joined.island(x, y)) {  // one side's tone cut off from that side: a speck
      ++unexplained;
      return;
    }
    if (v < *lowest || v > *highest) {  // beyond every area: a speck, or the edge's fringe
      beyond.push_back({double(x) + 0.5, double(y) + 0.5});
      const int64_t before = unexplained;
      unlessFringe(x, y);
      unexplainedBeyond += unexplained - before;
      return;
    }
    // Between areas: the blur of an edge only with a darker and a lighter area within reach.
    bool below = false, above = false;
    for (int64_t dy = -blurReach; dy <= blurReach; ++dy)
      for (int64_t dx = -blurReach; dx <= blurReach; ++dx) {
        const float n = at(x + dx, y + dy);
        if (!likeAnArea(x + dx, y + dy)) continue;
        below = below || n < v;
        above = above || n > v;
      }
    if (!(below && above)) unlessFringe(x, y);
  });
  // The ring shows the fringe where the areas meet, or the disc shows it running from rim to
  // rim (the ring's angles can miss a line a pixel wide); a speck's pixels stay inside.
  const auto crossesDisc = [&] {
    double widest = 0;
    for (const auto& p : fringe) {
      if (std::hypot(p[0] - cx, p[1] - cy) < r - rimWidth) continue;
      for (const auto& q : fringe)
        if (std::hypot(q[0] - cx, q[1] - cy) >= r - rimWidth)
          widest = std::max(widest, std::hypot(p[0] - q[0], p[1] - q[1]));
    }
    return widest >= r;
  };
  if (ring.lineAcross || !(ring.fringed || crossesDisc())) unexplained += int64_t(fringe.size());
  // A rim wider than a fringe, drawn just inside one area's edge, where the ring shows it.
  else if (ring.fringed && rimAcrossDisc(beyond, cx, cy, r, ring,
                                         [&](int64_t x, int64_t y) { return joined.at(x, y); }))
    unexplained -= unexplainedBeyond;
  return unexplained <= std::max<int64_t>(2, pixels / 100) || onTextureEdge();
}

bool isEdge(const Plane& plane, const std::vector<Spot>& repair, const std::vector<Plane>& colours,
            bool islandsAreDust) {
  if (repair.empty() || plane.width <= 0 || plane.height <= 0) return false;
  if (repair.size() >= chainLeast) {
    std::vector<Plane> planes{plane};
    planes.insert(planes.end(), colours.begin(), colours.end());
    if (chainOnFlatEdge(planes, repair)) return true;
  }
  const double longSide = double(std::max(plane.width, plane.height));
  const size_t step = (repair.size() + chainSamples - 1) / chainSamples;
  size_t looked = 0, onEdge = 0;
  for (size_t i = 0; i < repair.size(); i += step, ++looked) {
    const Spot& s = repair[i];
    onEdge += spotOnEdge(plane, s.x * double(plane.width), s.y * double(plane.height),
                         s.r * longSide, repair.size() > 1, islandsAreDust);
  }
  return double(onEdge) >= chainShare * double(looked);
}

std::vector<Spot> withoutRepairs(const std::vector<Spot>& finds,
                                 const std::function<bool(const std::vector<Spot>&)>& drop) {
  // Repairs in order of their first spot: a single spot alone, a chain's spots together.
  std::vector<std::vector<Spot>> repairs;
  std::vector<size_t> repairOf(finds.size());
  std::map<Uuid, size_t> chains;
  for (size_t i = 0; i < finds.size(); ++i) {
    const Spot& s = finds[i];
    size_t k = repairs.size();
    if (s.group) k = chains.emplace(*s.group, repairs.size()).first->second;
    if (k == repairs.size()) repairs.emplace_back();
    repairs[k].push_back(s);
    repairOf[i] = k;
  }
  std::vector<char> dropped(repairs.size(), 0);
  parallelFor(int64_t(repairs.size()),
              [&](int64_t k) { dropped[size_t(k)] = drop(repairs[size_t(k)]) ? 1 : 0; });
  std::vector<Spot> kept;
  for (size_t i = 0; i < finds.size(); ++i)
    if (!dropped[repairOf[i]]) kept.push_back(finds[i]);
  return kept;
}

std::vector<Spot> withoutEdges(const std::vector<Spot>& finds, const Plane& plane,
                               const std::vector<Plane>& colours, bool islandsAreDust) {
  return withoutRepairs(finds, [&](const std::vector<Spot>& repair) {
    return isEdge(plane, repair, colours, islandsAreDust);
  });
}

}  // namespace DustEdges
