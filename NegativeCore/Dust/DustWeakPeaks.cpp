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
// lies on its side); nothing when no line leaves both arcs arcLeast samples. Lines run every 3°
// at half-pixel offsets.
using Arc = std::vector<std::array<double, 3>>;
std::array<Arc, 2> arcsOf(const Arc& ring, double outer) {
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
  std::array<Arc, 2> arcs;
  for (const auto& r : ring) arcs[bestX * r[0] + bestY * r[1] < bestCut ? 0 : 1].push_back(r);
  if (arcs[1].size() > arcs[0].size()) std::swap(arcs[0], arcs[1]);
  return arcs;
}

}  // namespace

Measure measure(const float* density, int64_t width, int64_t height, int64_t cx, int64_t cy,
                double radius) {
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
  auto excess = [&](int64_t dx, int64_t dy) {
    return float(double(density[(cy + dy) * width + cx + dx]) - plane.at(double(dx), double(dy)));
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
  if (const auto arcs = arcsOf(ring, outer); !arcs[0].empty()) {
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
      plane = PlaneFit();
      plane.add(0, 0, double(level));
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

Measure measureMost(const float* density, int64_t width, int64_t height, int64_t cx, int64_t cy) {
  Measure chosen;
  float standing = -1;
  bool kept = false;
  for (double r : radii) {
    const Measure m = measure(density, width, height, cx, cy, r);
    if (!(m.grain > 0)) continue;
    // A disc narrower than the speck stands out more, but its ring holds the speck's own rim: a
    // disc whose ring keeps clear wins.
    const bool clear = m.strayed <= strayedMost;
    const float s = m.excess / m.grain;
    if ((clear && !kept) || (clear == kept && s > standing)) standing = s, chosen = m, kept = clear;
  }
  return chosen;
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
      Measure chosen = measureMost(density.data(), side, side, bx, by);
      double extent = chosen.extent;
      // A speck 3 px across fills only the middle of the narrowest disc, whose median then reads
      // it at about 0.6 of its height: read it by its own 3 × 3 pixels, when it keeps clear of
      // the narrowest disc's ring (a small speck). Its rim lies below half of that fuller height,
      // so the repair reaches as far as the narrowest disc reads the speck.
      bool small = false;
      if (!showsSpeck(chosen) || v < weakLeast) {
        const Measure narrow = measure(density.data(), side, side, bx, by, pixelDisc);
        const Measure least = measure(density.data(), side, side, bx, by, radii.front());
        if (showsSpeck(narrow) && least.strayed <= strayedMost) {
          small = narrow.extent <= smallExtent;
          if (!showsSpeck(chosen) && (v >= weakLeast || small))
            chosen = narrow, extent = std::max(narrow.extent, least.extent);
        }
      }
      // The network learnt to pass over edges, a speck beside one included: a fainter peak counts
      // where the ring shows that edge. A speck no wider than its 3 × 3 pixels is a few of the
      // network's pixels, which it gives no more than a faint peak: one counts wherever the scan
      // shows it.
      if (!showsSpeck(chosen) || (v < weakLeast && !chosen.besideEdge && !small)) continue;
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
