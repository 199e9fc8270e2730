#include "Dust/DustDots.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace DustDots {

namespace {

constexpr double middle = 3;             // the find's middle, whose level a patch keeps
constexpr float leastTolerance = 0.03f;  // a pixel within this of that level keeps it …
constexpr float deviationsOff = 4;       // … or within this many of the middle's deviations
constexpr float mostTolerance = 0.15f;   // a middle more varied than this is no patch
constexpr double flatLeast = 12;         // a patch flat this far out is wider than a speck's core
constexpr double denserLeast = 15;       // … and one denser than its ground all round, as dust
                                         // is, wider than the largest speck (28 px across)
constexpr double farthest = 48;          // a patch running on past this is the ground
constexpr float strayMost = 0.05f;       // a share of the patch's pixels off its level, at most
constexpr size_t bandFrom = 2, bandTo = 5;  // the band beyond the patch's edge, past its blur
constexpr float offLeast = 0.05f;           // a band pixel this far off the level (or twice the
                                            // tolerance) lies off the patch …
constexpr float offShare = 0.75f;           // … and this share of the band must
constexpr int recentrings = 4;              // looks from the patch's own centre, at most
constexpr size_t rimInside = 2;             // rings inside the edge that may hold its rim
constexpr float rimLow = 0.3f, rimHigh = 0.7f;  // a rim pixel's share of the step
constexpr size_t rimLeast = 8;                  // fewer rim pixels: sharper than any blur …
constexpr float sharpest = 1;                   // … this sharp
constexpr size_t grainFrom = 6, grainTo = 11;   // rings beyond the edge whose grain is read
constexpr float softShare = 0.9f;  // a rim rising by less than this share of dust's is soft
constexpr size_t speckLeast = 3;   // joined pixels of the middle standing out denser: a speck

using Scan = std::array<DustEdges::Plane, 3>;

// The mean density of the three channels, as one logarithm of their product.
float levelAt(const Scan& scan, int64_t x, int64_t y) {
  float product = 1;
  for (const auto& p : scan) product *= std::max(p.at(x, y), 1e-6f);
  return -std::log10(product) / 3;
}

float median(std::vector<float> v) {
  if (v.empty()) return 0;
  const auto k = std::ptrdiff_t(v.size() / 2);
  std::nth_element(v.begin(), v.begin() + k, v.end());
  return v[size_t(k)];
}

struct Patch {
  bool flat = false;  // the middle is even and keeps its level out to `edge`, short of `farthest`
  size_t edge = 0;    // the first whole distance whose pixels leave the level by their median
  double cx = 0, cy = 0;  // the centre of the pixels at the level within the edge
  float stray = 0;        // share of the patch's pixels, short of the edge's blur, off the level
  float away = 0;         // share of the band beyond the edge's blur off the level …
  float lighter = 0;      // … and lighter than it (less dense), as dust leaves its ground
  float sharpness = 0;    // the rim's median slope over the step to the band, per scan pixel
  float dustSlope = 0;    // … and that of a rim as sharp as the grain beside it
  bool holdsSpeck = false;  // the middle holds a spot denser than the level, as dust on it
};

// Whether `pixels` hold speckLeast or more that join, 8-connected.
template <typename Pixel>
bool joined(const std::vector<Pixel>& pixels) {
  std::vector<char> seen(pixels.size(), 0);
  for (size_t start = 0; start < pixels.size(); ++start) {
    if (seen[start]) continue;
    seen[start] = 1;
    std::vector<size_t> stack{start};
    size_t count = 0;
    while (!stack.empty()) {
      const Pixel& p = pixels[stack.back()];
      stack.pop_back();
      ++count;
      for (size_t j = 0; j < pixels.size(); ++j)
        if (!seen[j] && std::abs(pixels[j].x - p.x) <= 1 && std::abs(pixels[j].y - p.y) <= 1)
          seen[j] = 1, stack.push_back(j);
    }
    if (count >= speckLeast) return true;
  }
  return false;
}

// The slope, per pixel over its step, that central differences read across the middle of a
// straight edge the scan blurs as much as grain whose neighbours correlate by `rho`: grain lies
// in the film and dust on it, so the scan blurs both alike, while the picture's own edges were
// blurred by the camera's lens before. A Gaussian blur of σ pixels correlates white grain's
// neighbours by exp(-1 / 4σ²), and each pixel adds its own width as a box.
float dustSlope(double rho) {
  const double sigma2 = rho > 0 && rho < 1 ? -1 / (4 * std::log(rho)) : rho >= 1 ? 1e6 : 0;
  const double spread = std::sqrt(sigma2 + 1.0 / 12);
  return float(0.5 * std::erf(1 / (spread * std::sqrt(2.0))));
}

Patch measure(const Scan& scan, double cx, double cy, double unit) {
  const DustEdges::Plane& first = scan[0];
  const size_t rings = size_t(farthest) + bandTo + 1;
  const double reach = double(rings) * unit;
  const int64_t x0 = std::max<int64_t>(int64_t(std::floor(cx - reach)), 0);
  const int64_t x1 = std::min<int64_t>(int64_t(std::ceil(cx + reach)), first.width - 1);
  const int64_t y0 = std::max<int64_t>(int64_t(std::floor(cy - reach)), 0);
  const int64_t y1 = std::min<int64_t>(int64_t(std::ceil(cy + reach)), first.height - 1);
  // The pixels' levels by their distance from the middle, in whole units.
  struct Pixel {
    float level;
    int64_t x, y;
  };
  std::vector<std::vector<Pixel>> byDistance(rings);
  const double limit = double(rings) * double(rings);
  for (int64_t y = y0; y <= y1; ++y)
    for (int64_t x = x0; x <= x1; ++x) {
      const double dx = (double(x) + 0.5 - cx) / unit, dy = (double(y) + 0.5 - cy) / unit;
      const double d2 = dx * dx + dy * dy;
      if (d2 < limit) byDistance[size_t(std::sqrt(d2))].push_back({0, x, y});
    }
  // Levels are read ring by ring as the walk reaches them: most finds leave the level a few
  // rings out, and no ring past the edge's band is needed.
  size_t read = 0;
  const auto readTo = [&](size_t to) {
    for (; read < std::min(to, rings); ++read)
      for (Pixel& p : byDistance[read]) p.level = levelAt(scan, p.x, p.y);
  };
  const auto levels = [&](size_t from, size_t to) {
    readTo(to);
    std::vector<float> v;
    for (size_t k = from; k < to; ++k)
      for (const Pixel& p : byDistance[k]) v.push_back(p.level);
    return v;
  };
  Patch patch;
  const std::vector<float> inner = levels(0, size_t(middle));
  if (inner.empty()) return patch;
  const float level = median(inner);
  std::vector<float> deviations;
  for (float v : inner) deviations.push_back(std::abs(v - level));
  const float tolerance = std::max(leastTolerance, deviationsOff * median(deviations));
  if (tolerance > mostTolerance) return patch;
  size_t edge = size_t(middle);
  while (edge < size_t(farthest) && !byDistance[edge].empty() &&
         std::abs(median(levels(edge, edge + 1)) - level) <= tolerance)
    ++edge;
  patch.edge = edge;
  if (edge >= size_t(farthest)) return patch;
  patch.flat = true;
  // A speck smaller than the middle leaves its level at the dot's, but stands out of it denser,
  // well beyond the grain: that is dust on the patch, not the patch.
  const float off = std::max(offLeast, 2 * tolerance);
  std::vector<Pixel> denser;
  for (size_t k = 0; k < size_t(middle); ++k)
    for (const Pixel& p : byDistance[k])
      if (p.level > level + off) denser.push_back(p);
  patch.holdsSpeck = joined(denser);
  double sx = 0, sy = 0, n = 0;
  for (size_t k = 0; k < edge; ++k)
    for (const Pixel& p : byDistance[k])
      if (std::abs(p.level - level) <= tolerance)
        sx += double(p.x) + 0.5, sy += double(p.y) + 0.5, n += 1;
  patch.cx = n > 0 ? sx / n : cx, patch.cy = n > 0 ? sy / n : cy;
  size_t inside = 0, stray = 0;
  for (size_t k = 0; k + 1 < edge; ++k)
    for (const Pixel& p : byDistance[k])
      inside += 1, stray += std::abs(p.level - level) > tolerance;
  size_t band = 0, away = 0, lighter = 0;
  readTo(edge + bandTo);
  std::vector<float> bandLevels;
  for (size_t k = edge + bandFrom; k < edge + bandTo; ++k)
    for (const Pixel& p : byDistance[k]) {
      band += 1, away += std::abs(p.level - level) > off, lighter += p.level < level - off;
      bandLevels.push_back(p.level);
    }
  patch.stray = inside > 0 ? float(stray) / float(inside) : 1;
  patch.away = band > 0 ? float(away) / float(band) : 0;
  patch.lighter = band > 0 ? float(lighter) / float(band) : 0;
  // Only a patch that dust could be, by its size and its lighter ground, needs its rim read.
  if (double(edge) >= flatLeast && double(edge) < denserLeast && patch.lighter >= offShare) {
    const auto at = [&](int64_t x, int64_t y) {
      return levelAt(scan, std::clamp<int64_t>(x, 0, first.width - 1),
                     std::clamp<int64_t>(y, 0, first.height - 1));
    };
    // The rim: its pixels a third of the way or more from both the patch's level and the band's.
    const float ground = median(bandLevels), step = level - ground;
    std::vector<float> slopes;
    for (size_t k = edge > rimInside ? edge - rimInside : 0; k < edge + bandFrom; ++k)
      for (const Pixel& p : byDistance[k]) {
        const float share = (p.level - ground) / step;
        if (!(share >= rimLow && share <= rimHigh)) continue;
        const float gx = 0.5f * (at(p.x + 1, p.y) - at(p.x - 1, p.y));
        const float gy = 0.5f * (at(p.x, p.y + 1) - at(p.x, p.y - 1));
        slopes.push_back(std::hypot(gx, gy) / std::abs(step));
      }
    patch.sharpness = slopes.size() >= rimLeast ? median(slopes) : sharpest;
    // The grain's correlation between neighbours, clear of the rim's blur, gives the scan's own.
    std::vector<std::array<float, 3>> pairs;
    for (size_t k = edge + grainFrom; k < std::min(edge + grainTo, rings); ++k)
      for (const Pixel& p : byDistance[k])
        pairs.push_back({at(p.x, p.y), at(p.x + 1, p.y), at(p.x, p.y + 1)});
    double mean = 0;
    for (const auto& q : pairs) mean += q[0];
    mean /= double(std::max<size_t>(pairs.size(), 1));
    double variance = 0, covariance = 0;
    for (const auto& q : pairs) {
      const double v = q[0] - mean;
      variance += v * v, covariance += v * (q[1] + q[2] - 2 * mean) / 2;
    }
    patch.dustSlope = dustSlope(variance > 0 ? covariance / variance : 1);
  }
  return patch;
}

}  // namespace

bool onFlatPatch(const Scan& scan, const std::vector<Spot>& repair, double unit) {
  const DustEdges::Plane& first = scan[0];
  if (repair.size() != 1 || first.width <= 0 || first.height <= 0) return false;
  const Spot& s = repair.front();
  unit = std::max(unit, 1.0);
  Patch patch = measure(scan, s.x * double(first.width), s.y * double(first.height), unit);
  // A find smaller than any dot whose middle holds a denser spot saw dust on the patch: a speck
  // too small to fill the middle leaves the middle's level at the patch's.
  const double radius = s.r * double(std::max(first.width, first.height)) / unit;
  if (patch.holdsSpeck && radius < flatLeast) return false;
  // The network's find may sit off the dot's centre: the patch is judged again from its own,
  // which each look places better.
  for (int look = 0; look < recentrings && patch.flat && double(patch.edge) >= flatLeast / 2;
       ++look) {
    const Patch again = measure(scan, patch.cx, patch.cy, unit);
    const bool settled = std::hypot(again.cx - patch.cx, again.cy - patch.cy) < 0.5 * unit;
    patch = again;
    if (settled) break;
  }
  // Dust only adds density: a patch its ground lies lighter than all round could be a speck
  // as large as any, and must be wider still, unless its rim is softer than the scan blurs dust.
  const bool soft = patch.sharpness < softShare * patch.dustSlope;

  const double least = patch.lighter >= offShare && !soft ? denserLeast : flatLeast;
  return patch.flat && double(patch.edge) >= least && patch.stray <= strayMost &&
         patch.away >= offShare;
}

}  // namespace DustDots
