#include "Dust/DustWeakPeaks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <optional>

#include "Dust/DustPlanes.h"
#include "Support/PlaneFit.h"

namespace DustWeakPeaks {

namespace {

constexpr float weakLeast = 0.1f;      // a model peak this high is worth asking the scan about
constexpr float edgeLeast = 0.01f;     // … or this high beside a straight edge, passed over
constexpr int64_t peakReach = 3;       // … when no higher probability lies this near
constexpr double coveredBeyond = 3;    // pixels beyond a find's radius that it covers
constexpr int64_t searchReach = 4;     // pixels around the peak searched for the spot's centre
constexpr std::array<double, 4> radii{1.5, 2.5, 4.0, 6.0};
constexpr double pixelDisc = 1.0;      // a disc of the middle 3 × 3 pixels
constexpr double smallExtent = 1.5;    // a spot standing out no farther keeps within them
constexpr double ringGap = 3;          // the ring: this far beyond the disc …
constexpr double ringWidth = 3.5;      // … and this wide
constexpr float overGrain = 6;         // the disc stands out by this many ring deviations
constexpr int64_t strayedMost = 1;     // ring-side pixels that may stand out by half as much
constexpr float sharpLeast = 0.44f;    // the rim's slope over the height: dust is sharper than
                                       // the picture's softened dots
constexpr float grainFloor = 0.0001f;
// A ring crossed by a straight edge: split along a line into two arcs, each this many pixels at
// least, the denser arc the ground when its grain is under half the whole ring's and the two lie
// this many of its deviations apart.
constexpr int splitDirections = 60;  // 3° apart
constexpr double splitStep = 0.5;    // pixels between the lines' offsets
constexpr size_t arcLeast = 8;
constexpr float splitGrainShare = 0.5f;
constexpr float splitApart = 8;
// The edge's profile: where it rises by this share of the step between the arcs per pixel, the
// ring shows its blur, and there the edge must run within turnMost of the splitting line, its
// two crossings turned alike within bendMost.
constexpr double rampShare = 0.25;
constexpr double turnMost = 12 * std::numbers::pi / 180;
constexpr double bendMost = 8 * std::numbers::pi / 180;
constexpr int64_t window = 18;         // pixels of density read each way around a peak
static_assert(double(measureReach) >= radii.back() + ringGap + ringWidth);

float elementAt(std::vector<float>& v, size_t k) {
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(k), v.end());
  return v[k];
}

float robustDeviation(std::vector<float> v) {
  const size_t n = v.size();
  const float q1 = elementAt(v, n / 4), q3 = elementAt(v, n * 3 / 4);
  return std::max((q3 - q1) / 1.35f, grainFloor);
}

// The ring's samples (dx, dy, value) on each side of the straight line that splits them into two
// arcs of least spread about their means, the larger first (the place judged, the ring's middle,
// lies on its side), and the line's normal; no arcs when no line leaves both arcLeast samples.
// Lines run every 3° at half-pixel offsets.
using Arc = std::vector<std::array<double, 3>>;
struct Split {
  std::array<Arc, 2> arcs;
  double nx = 1, ny = 0;  // the line's normal
};
Split arcsOf(const Arc& ring, double outer) {
  const size_t n = ring.size();
  if (n < 2 * arcLeast) return {};
  const auto bins = size_t(std::ceil(2 * outer / splitStep)) + 1;
  std::vector<double> count(bins), sum(bins), sum2(bins);
  double total = 0, total2 = 0;
  for (const auto& r : ring) total += r[2], total2 += r[2] * r[2];
  double best = std::numeric_limits<double>::infinity(), bestX = 0, bestY = 0, bestCut = 0;
  for (int k = 0; k < splitDirections; ++k) {
    const double angle = std::numbers::pi * k / splitDirections;
    const double nx = std::cos(angle), ny = std::sin(angle);
    std::fill(count.begin(), count.end(), 0.0);
    std::fill(sum.begin(), sum.end(), 0.0);
    std::fill(sum2.begin(), sum2.end(), 0.0);
    for (const auto& r : ring) {
      const auto b = std::min(size_t((nx * r[0] + ny * r[1] + outer) / splitStep), bins - 1);
      count[b] += 1, sum[b] += r[2], sum2[b] += r[2] * r[2];
    }
    double a = 0, s = 0, s2 = 0;
    for (size_t b = 0; b + 1 < bins; ++b) {
      a += count[b], s += sum[b], s2 += sum2[b];
      const double rest = double(n) - a;
      if (a < double(arcLeast) || rest < double(arcLeast)) continue;
      const double spread = (s2 - s * s / a) + ((total2 - s2) - (total - s) * (total - s) / rest);
      if (spread < best)
        best = spread, bestX = nx, bestY = ny, bestCut = double(b + 1) * splitStep - outer;
    }
  }
  if (!(best < std::numeric_limits<double>::infinity())) return {};
  Split split;
  split.nx = bestX, split.ny = bestY;
  auto& arcs = split.arcs;
  for (const auto& r : ring) arcs[bestX * r[0] + bestY * r[1] < bestCut ? 0 : 1].push_back(r);
  if (arcs[1].size() > arcs[0].size()) std::swap(arcs[0], arcs[1]);
  return split;
}

// The edge as the ring shows it: the ring's median at each offset across the splitting line
// (half a pixel apart), interpolated between offsets, so the edge's blur counts as ground.
class EdgeProfile {
 public:
  EdgeProfile(const Arc& ring, double nx, double ny, double outer)
      : nx_(nx), ny_(ny), outer_(outer) {
    const auto bins = size_t(std::ceil(2 * outer / splitStep)) + 1;
    std::vector<std::vector<float>> values(bins);
    for (const auto& r : ring)
      values[std::min(size_t(std::max((nx * r[0] + ny * r[1] + outer) / splitStep, 0.0)), bins - 1)]
          .push_back(float(r[2]));
    level_.assign(bins, std::numeric_limits<float>::quiet_NaN());
    for (size_t b = 0; b < bins; ++b)
      if (!values[b].empty()) level_[b] = elementAt(values[b], values[b].size() / 2);
    // An offset no ring pixel falls on takes its nearest neighbour's level.
    for (size_t b = 1; b < bins; ++b)
      if (std::isnan(level_[b])) level_[b] = level_[b - 1];
    for (size_t b = bins - 1; b-- > 0;)
      if (std::isnan(level_[b])) level_[b] = level_[b + 1];
  }
  // Whether the edge crosses the ring along the splitting line at both ends: the density's slope
  // summed over the ring pixels on the profile's blur, at each end apart, runs within turnMost
  // of the line's normal, and the two ends turn from it alike (a straight edge the line only
  // roughly follows) within bendMost. A crossing showing no blur counts as turned square.
  bool straight(const Arc& ring, const float* density, int64_t width, int64_t cx, int64_t cy,
                double step) const {
    std::array<double, 2> along{}, across{};
    std::array<int, 2> count{};
    for (const auto& [dx, dy, v] : ring) {
      const double rise = at(dx + 0.5 * nx_, dy + 0.5 * ny_) - at(dx - 0.5 * nx_, dy - 0.5 * ny_);
      if (!(std::abs(rise) >= rampShare * std::abs(step))) continue;
      const float* p = density + (cy + int64_t(dy)) * width + cx + int64_t(dx);
      const double gx = 0.5 * double(p[1] - p[-1]), gy = 0.5 * double(p[width] - p[-width]);
      const double sign = rise > 0 ? 1 : -1;
      const size_t end = -ny_ * dx + nx_ * dy > 0 ? 1 : 0;
      across[end] += sign * (gx * nx_ + gy * ny_);
      along[end] += sign * (-gx * ny_ + gy * nx_);
      ++count[end];
    }
    if (!count[0] || !count[1]) return false;
    const double turn0 = std::atan2(along[0], across[0]), turn1 = std::atan2(along[1], across[1]);
    return std::abs(turn0) <= turnMost && std::abs(turn1) <= turnMost &&
           std::abs(turn0 - turn1) <= bendMost;
  }
  double at(double dx, double dy) const {
    const double u = (nx_ * dx + ny_ * dy + outer_) / splitStep - 0.5;
    const double last = double(level_.size() - 1);
    const double lo = std::clamp(std::floor(u), 0.0, last);
    const double hi = std::min(lo + 1, last);
    const double f = std::clamp(u - lo, 0.0, 1.0);
    return (1 - f) * double(level_[size_t(lo)]) + f * double(level_[size_t(hi)]);
  }

 private:
  double nx_, ny_, outer_;
  std::vector<float> level_;
};

}  // namespace

Measure measure(const float* density, int64_t width, int64_t height, int64_t cx, int64_t cy,
                double radius, bool edgeGround) {
  Measure m;
  const double outer = radius + ringGap + ringWidth;
  const auto reach = int64_t(std::ceil(outer));
  if (cx - reach < 1 || cy - reach < 1 || cx + reach >= width - 1 || cy + reach >= height - 1)
    return m;
  std::vector<std::array<double, 3>> ring;
  PlaneFit plane;
  for (int64_t dy = -reach; dy <= reach; ++dy)
    for (int64_t dx = -reach; dx <= reach; ++dx) {
      const double d = std::hypot(double(dx), double(dy));
      if (d >= radius + ringGap && d <= outer) {
        ring.push_back({double(dx), double(dy), double(density[(cy + dy) * width + cx + dx])});
        plane.add(double(dx), double(dy), ring.back()[2]);
      }
    }
  std::optional<EdgeProfile> edge;
  auto excess = [&](int64_t dx, int64_t dy) {
    const double ground =
        edge ? edge->at(double(dx), double(dy)) : plane.at(double(dx), double(dy));
    return float(double(density[(cy + dy) * width + cx + dx]) - ground);
  };
  std::vector<float> values;
  for (const auto& [dx, dy, v] : ring) values.push_back(float(v - plane.at(double(dx), double(dy))));
  m.grain = robustDeviation(values);
  // A straight edge across the ring inflates its spread, and a plane through both sides misses
  // each: where the ring is two flat arcs, the arc holding most of it is the ground the place
  // lies on, level at its median, and its own grain the noise. Measured against the denser side,
  // a speck on the lighter one stands out less, never more; a speck on the lighter side beside a
  // corner or tip of a denser area (which only caps the ring) stands out of its own ground, and
  // that area, should the speck run into it, strays beyond it.
  if (const auto split = arcsOf(ring, outer); !split.arcs[0].empty()) {
    const auto& arcs = split.arcs;
    const auto valuesOf = [](const Arc& arc) {
      std::vector<float> v;
      for (const auto& a : arc) v.push_back(float(a[2]));
      return v;
    };
    std::vector<float> arcValues = valuesOf(arcs[0]), other = valuesOf(arcs[1]);
    const float level = elementAt(arcValues, arcValues.size() / 2);
    for (auto& v : arcValues) v -= level;
    const float arcGrain = robustDeviation(arcValues);
    const float otherLevel = elementAt(other, other.size() / 2);
    if (std::abs(otherLevel - level) > splitApart * arcGrain &&
        arcGrain < splitGrainShare * m.grain) {
      m.grain = arcGrain;
      // The place lies on the edge's denser side, where the network passes over a speck.
      m.besideEdge = otherLevel < level;
      m.split = true;
      plane = PlaneFit();
      plane.add(0, 0, double(level));
      if (edgeGround) {
        edge.emplace(ring, split.nx, split.ny, outer);
        // Two edges meeting (a patch's corner) or a curved one (a scene dot's rim) split a ring
        // as well, but a straight edge's profile misses them and the tip or the rim's bulge stands
        // out of it like a speck: the edge reading holds only where the edge crosses the ring
        // along the line at both ends.
        if (!edge->straight(ring, density, width, cx, cy, double(otherLevel - level)))
          return Measure();
      }
    }
  }
  const double disc = std::max(radius, 1.0) + 0.5;
  values.clear();
  for (int64_t dy = -reach; dy <= reach; ++dy)
    for (int64_t dx = -reach; dx <= reach; ++dx)
      if (std::hypot(double(dx), double(dy)) <= disc) values.push_back(excess(dx, dy));
  m.excess = elementAt(values, values.size() / 2);
  const float height75 = elementAt(values, values.size() * 3 / 4);
  if (!(m.excess > 0) || !(height75 > 0)) return m;
  // What stands out by half the excess beyond the spot strays only when it joins the spot (a
  // line or an edge running on); another thing lying in the ring is no part of it.
  const int64_t side = 2 * reach + 1;
  const auto cell = [&](int64_t dx, int64_t dy) {
    return size_t((dy + reach) * side + dx + reach);
  };
  std::vector<char> joined(size_t(side * side), 0);  // 1: stands out, 2: joins the spot
  std::vector<std::array<int64_t, 2>> stack;
  for (int64_t dy = -reach; dy <= reach; ++dy)
    for (int64_t dx = -reach; dx <= reach; ++dx) {
      if (!(excess(dx, dy) > 0.5f * m.excess)) continue;
      joined[cell(dx, dy)] = 1;
      if (std::hypot(double(dx), double(dy)) <= radius + 2.5)
        joined[cell(dx, dy)] = 2, stack.push_back({dx, dy});
    }
  while (!stack.empty()) {
    const auto [x, y] = stack.back();
    stack.pop_back();
    for (int64_t ny = std::max(y - 1, -reach); ny <= std::min(y + 1, reach); ++ny)
      for (int64_t nx = std::max(x - 1, -reach); nx <= std::min(x + 1, reach); ++nx)
        if (joined[cell(nx, ny)] == 1) joined[cell(nx, ny)] = 2, stack.push_back({nx, ny});
  }
  const auto slope = [&](int64_t dx, int64_t dy) {
    const float gx = 0.5f * (excess(dx + 1, dy) - excess(dx - 1, dy));
    const float gy = 0.5f * (excess(dx, dy + 1) - excess(dx, dy - 1));
    return std::hypot(gx, gy);
  };
  std::vector<float> slopes;
  for (int64_t dy = -reach; dy <= reach; ++dy)
    for (int64_t dx = -reach; dx <= reach; ++dx) {
      const double d = std::hypot(double(dx), double(dy));
      const float e = excess(dx, dy);
      if (joined[cell(dx, dy)] == 2) {
        if (d <= radius + 2.5) m.extent = std::max(m.extent, d);
        else if (d <= outer) ++m.strayed;
      }
      if (d <= radius + ringGap && e > 0.3f * height75 && e < 0.7f * height75)
        slopes.push_back(slope(dx, dy));
    }
  // A rim sharper than a pixel can leave no pixel halfway up it (a speck 3 px across has its
  // corners at most): read the slope on both pixels where the rim crosses half the height.
  if (slopes.size() < 3) {
    slopes.clear();
    const float half = 0.5f * height75;
    const auto limit = int64_t(std::floor(radius + ringGap));
    for (int64_t dy = -limit; dy <= limit; ++dy)
      for (int64_t dx = -limit; dx <= limit; ++dx) {
        if (std::hypot(double(dx), double(dy)) > radius + ringGap) continue;
        const bool high = excess(dx, dy) >= half;
        const bool crossed =
            (excess(dx + 1, dy) >= half) != high || (excess(dx - 1, dy) >= half) != high ||
            (excess(dx, dy + 1) >= half) != high || (excess(dx, dy - 1) >= half) != high;
        if (crossed) slopes.push_back(slope(dx, dy));
      }
  }
  if (slopes.size() >= 3) m.sharpness = elementAt(slopes, slopes.size() / 2) / height75;
  return m;
}

namespace {

// measureMost, telling as well whether any disc's ring was split by a straight edge.
Measure mostOf(const float* density, int64_t width, int64_t height, int64_t cx, int64_t cy,
               bool edgeGround, bool& split) {
  Measure chosen;
  float standing = -1;
  bool kept = false;
  for (double r : radii) {
    const Measure m = measure(density, width, height, cx, cy, r, edgeGround);
    split = split || m.split;
    if (!(m.grain > 0)) continue;
    // A disc narrower than the speck stands out more, but its ring holds the speck's own rim: a
    // disc whose ring keeps clear wins.
    const bool clear = m.strayed <= strayedMost;
    const float s = m.excess / m.grain;
    if ((clear && !kept) || (clear == kept && s > standing)) standing = s, chosen = m, kept = clear;
  }
  return chosen;
}

}  // namespace

Measure measureMost(const float* density, int64_t width, int64_t height, int64_t cx, int64_t cy,
                    bool edgeGround) {
  bool split = false;
  return mostOf(density, width, height, cx, cy, edgeGround, split);
}

bool showsSpeck(const Measure& m) {
  return m.excess >= overGrain * m.grain && m.strayed <= strayedMost && m.sharpness >= sharpLeast;
}

std::vector<Spot> find(const std::vector<float>& prob, int64_t probWidth, int64_t probHeight,
                       const LinearImage& scan, const std::vector<Spot>& finds,
                       const AcceptTest& accept) {
  const int64_t width = scan.width(), height = scan.height();
  if (probWidth <= 0 || probHeight <= 0 || prob.size() != size_t(probWidth * probHeight) ||
      width <= 2 * window || height <= 2 * window)
    return {};
  const double longSide = double(std::max(width, height));
  const double toX = double(width) / double(probWidth);
  const auto search = int64_t(std::ceil(double(searchReach) * std::max(toX, 1.0)));
  const int64_t side = 2 * (window + search) + 1;
  std::vector<float> density(size_t(side * side));
  std::vector<Spot> found;
  auto covered = [&](double x, double y, const std::vector<Spot>& spots) {
    return std::any_of(spots.begin(), spots.end(), [&](const Spot& f) {
      return std::hypot((f.x - x) * double(width), (f.y - y) * double(height)) <=
             f.r * longSide + coveredBeyond;
    });
  };
  for (int64_t py = 0; py < probHeight; ++py) {
    for (int64_t px = 0; px < probWidth; ++px) {
      const float v = prob[size_t(py * probWidth + px)];
      if (!(v >= edgeLeast)) continue;
      bool peak = true;
      for (int64_t y = std::max<int64_t>(py - peakReach, 0);
           peak && y <= std::min(py + peakReach, probHeight - 1); ++y)
        for (int64_t x = std::max<int64_t>(px - peakReach, 0);
             x <= std::min(px + peakReach, probWidth - 1); ++x) {
          const float w = prob[size_t(y * probWidth + x)];
          // Ties go to the first pixel in row order.
          if (w > v || (w == v && (y < py || (y == py && x < px)))) {
            peak = false;
            break;
          }
        }
      if (!peak) continue;
      const double nx = (double(px) + 0.5) / double(probWidth);
      const double ny = (double(py) + 0.5) / double(probHeight);
      if (covered(nx, ny, finds) || covered(nx, ny, found)) continue;
      const auto sx = int64_t(nx * double(width)), sy = int64_t(ny * double(height));
      const int64_t x0 = sx - window - search, y0 = sy - window - search;
      if (x0 < 0 || y0 < 0 || x0 + side > width || y0 + side > height) continue;
      for (int64_t y = 0; y < side; ++y)
        DustDetector::densityPlane(side, 1, scan.row(y0 + y) + 4 * x0,
                                   density.data() + y * side);
      // The spot's centre: the densest 3 × 3 mean near the peak.
      int64_t bx = sx - x0, by = sy - y0;
      float best = -1e30f;
      for (int64_t y = sy - y0 - search; y <= sy - y0 + search; ++y)
        for (int64_t x = sx - x0 - search; x <= sx - x0 + search; ++x) {
          float sum = 0;
          for (int64_t dy = -1; dy <= 1; ++dy)
            for (int64_t dx = -1; dx <= 1; ++dx) sum += density[size_t((y + dy) * side + x + dx)];
          if (sum > best) best = sum, bx = x, by = y;
        }
      // A speck 3 px across fills only the middle of the narrowest disc, whose median then reads
      // it at about 0.6 of its height: read it by its own 3 × 3 pixels, when it keeps clear of
      // the narrowest disc's ring (a small speck). Its rim lies below half of that fuller height,
      // so the repair reaches as far as the narrowest disc reads the speck.
      // The network learnt to pass over edges, a speck beside one included: a fainter peak counts
      // where the ring shows that edge. A speck no wider than its 3 × 3 pixels is a few of the
      // network's pixels, which it gives no more than a faint peak: one counts wherever the scan
      // shows it.
      struct Judged {
        Measure m;
        double extent = 0;
        bool speck = false;
        bool split = false;  // some ring read was split by a straight edge
      };
      const auto judge = [&](int64_t x, int64_t y, bool edgeGround) {
        Judged j;
        j.m = mostOf(density.data(), side, side, x, y, edgeGround, j.split);
        j.extent = j.m.extent;
        bool small = false;
        if (!showsSpeck(j.m) || v < weakLeast) {
          const Measure narrow = measure(density.data(), side, side, x, y, pixelDisc, edgeGround);
          const Measure least =
              measure(density.data(), side, side, x, y, radii.front(), edgeGround);
          j.split = j.split || narrow.split || least.split;
          if (showsSpeck(narrow) && least.strayed <= strayedMost) {
            small = narrow.extent <= smallExtent;
            if (!showsSpeck(j.m) && (v >= weakLeast || small))
              j.m = narrow, j.extent = std::max(narrow.extent, least.extent);
          }
        }
        j.speck = showsSpeck(j.m) && (v >= weakLeast || j.m.besideEdge || small) &&
                  (!edgeGround || j.m.split);
        return j;
      };
      Judged chosen = judge(bx, by, false);
      // Read against one side's level, a speck against a straight edge, across it or on its
      // thinner side takes the other side for ground or joins it through the blur: where the
      // ring shows such an edge and the speck was passed over, the edge itself is asked for the
      // ground, against the arc's grain as before.
      const bool besideEdge = chosen.split;
      if (!chosen.speck && besideEdge) chosen = judge(bx, by, true);
      // Beside an edge the densest pixels near the peak lie on its denser side, not on the speck:
      // every other place denser than its neighbours there is asked as well, the one standing
      // out most taken. Elsewhere the densest pixels are the speck's, and the search is spared.
      if (!chosen.speck && besideEdge) {
        const int64_t lo = sy - y0 - search, hi = sy - y0 + search;
        const int64_t left = sx - x0 - search, right = sx - x0 + search;
        const int64_t w = right - left + 3;
        std::vector<float> sums(size_t(w * (hi - lo + 3)));
        for (int64_t y = lo - 1; y <= hi + 1; ++y)
          for (int64_t x = left - 1; x <= right + 1; ++x) {
            float sum = 0;
            for (int64_t dy = -1; dy <= 1; ++dy)
              for (int64_t dx = -1; dx <= 1; ++dx) sum += density[size_t((y + dy) * side + x + dx)];
            sums[size_t((y - lo + 1) * w + x - left + 1)] = sum;
          }
        const auto sumAt = [&](int64_t x, int64_t y) {
          return sums[size_t((y - lo + 1) * w + x - left + 1)];
        };
        Judged best;
        int64_t bestX = bx, bestY = by;
        for (int64_t y = lo; y <= hi; ++y)
          for (int64_t x = left; x <= right; ++x) {
            if (x == bx && y == by) continue;
            const float u = sumAt(x, y);
            bool peak = true;
            for (int64_t dy = -1; peak && dy <= 1; ++dy)
              for (int64_t dx = -1; dx <= 1; ++dx) {
                const float t = sumAt(x + dx, y + dy);
                if ((dx || dy) && (t > u || (t == u && (dy < 0 || (dy == 0 && dx < 0))))) {
                  peak = false;
                  break;
                }
              }
            if (!peak) continue;
            Judged j = judge(x, y, false);
            if (!j.speck && j.split) j = judge(x, y, true);
            if (j.speck && (!best.speck || j.m.excess / j.m.grain > best.m.excess / best.m.grain))
              best = j, bestX = x, bestY = y;
          }
        if (best.speck) chosen = best, bx = bestX, by = bestY;
      }
      if (!chosen.speck) continue;
      const double extent = chosen.extent;
      const double cx = (double(x0 + bx) + 0.5) / double(width);
      const double cy = (double(y0 + by) + 0.5) / double(height);
      if (accept && !accept(cx, cy)) continue;
      Spot spot = makeSpot(cx, cy, (extent + 2.2) / longSide);
      spot.score = double(v);
      found.push_back(std::move(spot));
    }
  }
  return found;
}

namespace {

struct Place {
  double x, y, extent;
  float standing;  // the excess over the ring's grain
};

// The places the scan shows as specks within `find` (normalised to the scan), each at the
// densest 3 × 3 pixels within 3 px and judged as a weak peak is, in the scan's pixels.
std::vector<Place> placesWithin(const LinearImage& scan, const Spot& find) {
  const int64_t width = scan.width(), height = scan.height();
  const double longSide = double(std::max(width, height));
  const double fx = find.x * double(width), fy = find.y * double(height);
  const double r = find.r * longSide;
  // Near the frame's border the window stops there; each disc measures only where its ring fits.
  const int64_t margin = measureReach + 1;
  const auto x0 = std::max<int64_t>(int64_t(std::floor(fx - r)) - margin, 0);
  const auto y0 = std::max<int64_t>(int64_t(std::floor(fy - r)) - margin, 0);
  const auto x1 = std::min<int64_t>(int64_t(std::ceil(fx + r)) + margin, width - 1);
  const auto y1 = std::min<int64_t>(int64_t(std::ceil(fy + r)) + margin, height - 1);
  const int64_t w = x1 - x0 + 1, h = y1 - y0 + 1;
  const int64_t inset = 4;  // a peak's own 3 px and its 3 × 3 mean
  if (w <= 2 * inset || h <= 2 * inset) return {};
  std::vector<float> density(size_t(w * h));
  for (int64_t y = 0; y < h; ++y)
    DustDetector::densityPlane(w, 1, scan.row(y0 + y) + 4 * x0, density.data() + y * w);
  // The densest 3 × 3 means within the find, each the densest within 3 px.
  std::vector<float> sums(size_t(w * h), -std::numeric_limits<float>::infinity());
  for (int64_t y = 1; y + 1 < h; ++y)
    for (int64_t x = 1; x + 1 < w; ++x) {
      float sum = 0;
      for (int64_t dy = -1; dy <= 1; ++dy)
        for (int64_t dx = -1; dx <= 1; ++dx) sum += density[size_t((y + dy) * w + x + dx)];
      sums[size_t(y * w + x)] = sum;
    }
  std::vector<Place> found;
  for (int64_t y = inset; y < h - inset; ++y)
    for (int64_t x = inset; x < w - inset; ++x) {
      const double px = double(x0 + x) + 0.5, py = double(y0 + y) + 0.5;
      if (std::hypot(px - fx, py - fy) > r) continue;
      const float v = sums[size_t(y * w + x)];
      bool peak = true;
      for (int64_t dy = -3; peak && dy <= 3; ++dy)
        for (int64_t dx = -3; dx <= 3; ++dx) {
          const float u = sums[size_t((y + dy) * w + x + dx)];
          if (u > v || (u == v && (dy < 0 || (dy == 0 && dx < 0)))) {
            peak = false;
            break;
          }
        }
      if (!peak) continue;
      const Measure m = measureMost(density.data(), w, h, x, y);
      if (showsSpeck(m)) found.push_back({px, py, m.extent, m.excess / m.grain});
    }
  return found;
}

bool reach(const Place& a, const Place& b) {
  return std::hypot(a.x - b.x, a.y - b.y) <= a.extent + b.extent;
}

std::vector<Spot> spotsOf(const std::vector<Place>& places, const LinearImage& scan,
                          const std::optional<double>& score) {
  const int64_t width = scan.width(), height = scan.height();
  const double longSide = double(std::max(width, height));
  std::vector<Spot> specks;
  for (const Place& f : places) {
    Spot spot = makeSpot(f.x / double(width), f.y / double(height), (f.extent + 2.2) / longSide);
    spot.score = score;
    specks.push_back(std::move(spot));
  }
  return specks;
}

}  // namespace

std::vector<Spot> specksApart(const LinearImage& scan, const Spot& find) {
  const std::vector<Place> found = placesWithin(scan, find);
  // Apart: no two reach each other (a flat top's densest pixels lie anywhere on it, each
  // reaching over the whole speck).
  if (found.size() < 2) return {};
  for (size_t i = 0; i < found.size(); ++i)
    for (size_t j = i + 1; j < found.size(); ++j)
      if (reach(found[i], found[j])) return {};
  return spotsOf(found, scan, find.score);
}

std::vector<Spot> specksWithin(const LinearImage& scan, const Spot& find) {
  std::vector<Place> found = placesWithin(scan, find);
  // Places that reach each other lie on one speck (a flat top's densest pixels lie anywhere on
  // it): the one standing out most stands for it.
  std::stable_sort(found.begin(), found.end(),
                   [](const Place& a, const Place& b) { return a.standing > b.standing; });
  std::vector<Place> kept;
  for (const Place& f : found)
    if (std::none_of(kept.begin(), kept.end(), [&](const Place& k) { return reach(f, k); }))
      kept.push_back(f);
  return spotsOf(kept, scan, find.score);
}

void addTo(std::vector<Spot>& finds, const std::vector<float>& prob, int64_t probWidth,
           int64_t probHeight, const LinearImage& scan, const AcceptTest& accept) {
  auto added = find(prob, probWidth, probHeight, scan, finds, accept);
  finds.insert(finds.end(), added.begin(), added.end());
}

}  // namespace DustWeakPeaks
