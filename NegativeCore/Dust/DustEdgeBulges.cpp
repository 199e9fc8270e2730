#include "Dust/DustEdgeBulges.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace DustEdgeBulges {

namespace {

constexpr double ringFrom = 1;        // pixels beyond the disc where the ring starts …
constexpr double ringTo = 5;          // … and ends
constexpr double blurWidth = 1.5;     // pixels: the step's ramp
constexpr int directions = 120;       // of the step's line, 3° apart
constexpr double offsetStep = 0.25;   // pixels
constexpr float leastHeight = 0.05f;  // the step's height, at least (the plane's scale)
constexpr double misfitMost = 0.005;  // in the step's height squared: grain and a little bow
constexpr double beyond = 0.5;        // share of the step's height a blob pixel stands beyond it
constexpr int64_t blobLeast = 3;      // pixels: a speck 2 px across at least …
constexpr int64_t blobMost = 20;      // … and 5 px across at most

struct Sample {
  double x, y;  // from the centre
  float u;      // the value, 0 at the low level and 1 at the high
};

double stepAt(double t) { return std::clamp(t / blurWidth + 0.5, 0.0, 1.0); }

}  // namespace

Bulge bulgeAcross(const DustEdges::Plane& plane, double cx, double cy, double r, bool lighter) {
  Bulge bulge;
  const double outer = r + ringTo;
  if (cx - outer < 0 || cy - outer < 0 || cx + outer >= double(plane.width) ||
      cy + outer >= double(plane.height))
    return bulge;
  std::vector<float> ringValues;
  std::vector<std::array<double, 2>> ringAt, discAt;
  std::vector<float> discValues;
  DustEdges::forDisc(plane, cx, cy, outer, [&](int64_t x, int64_t y, float v) {
    const double dx = double(x) + 0.5 - cx, dy = double(y) + 0.5 - cy;
    const double d = std::hypot(dx, dy);
    if (d <= r) {
      discAt.push_back({dx, dy});
      discValues.push_back(v);
    } else if (d >= r + ringFrom) {
      ringAt.push_back({dx, dy});
      ringValues.push_back(v);
    }
  });
  if (ringValues.size() < 16 || discValues.empty()) return bulge;
  std::vector<float> sorted = ringValues;
  std::sort(sorted.begin(), sorted.end());
  const float low = sorted[sorted.size() / 10], high = sorted[sorted.size() * 9 / 10];
  if (high - low < leastHeight) return bulge;
  const auto share = [&](float v) { return (v - low) / (high - low); };
  std::vector<Sample> ring;
  for (size_t i = 0; i < ringValues.size(); ++i)
    ring.push_back({ringAt[i][0], ringAt[i][1], share(ringValues[i])});
  double best = std::numeric_limits<double>::infinity(), bestAngle = 0, bestOffset = 0;
  for (int k = 0; k < directions; ++k) {
    const double angle = 2 * std::numbers::pi * k / directions;
    const double nx = std::cos(angle), ny = std::sin(angle);
    for (double offset = -outer; offset <= outer; offset += offsetStep) {
      double sum = 0;
      for (const Sample& s : ring) {
        const double e = double(s.u) - stepAt(nx * s.x + ny * s.y - offset);
        sum += e * e;
        if (sum >= best * double(ring.size())) break;
      }
      const double misfit = sum / double(ring.size());
      if (misfit < best) best = misfit, bestAngle = angle, bestOffset = offset;
    }
  }
  bulge.misfit = best;
  bulge.straightEdge = best <= misfitMost;
  // The disc's pixels beyond the step, the dust's way, on a grid to join them up.
  const auto side = int64_t(std::ceil(r)) * 2 + 3;
  const auto half = side / 2;
  std::vector<char> marked(size_t(side * side), 0);
  const double nx = std::cos(bestAngle), ny = std::sin(bestAngle);
  for (size_t i = 0; i < discValues.size(); ++i) {
    const double e =
        double(share(discValues[i])) - stepAt(nx * discAt[i][0] + ny * discAt[i][1] - bestOffset);
    if (lighter ? e <= beyond : e >= -beyond) continue;
    ++bulge.pixels;
    const auto gx = int64_t(std::floor(discAt[i][0] + cx)) - int64_t(std::floor(cx)) + half;
    const auto gy = int64_t(std::floor(discAt[i][1] + cy)) - int64_t(std::floor(cy)) + half;
    if (gx >= 0 && gy >= 0 && gx < side && gy < side) marked[size_t(gy * side + gx)] = 1;
  }
  if (bulge.pixels == 0) return bulge;
  // One blob: a flood from the first marked pixel reaches them all.
  std::vector<int64_t> stack;
  for (int64_t i = 0; i < side * side && stack.empty(); ++i)
    if (marked[size_t(i)]) stack.push_back(i), marked[size_t(i)] = 2;
  int64_t reached = 0;
  while (!stack.empty()) {
    const int64_t i = stack.back();
    stack.pop_back();
    ++reached;
    const int64_t x = i % side, y = i / side;
    for (int64_t dy = -1; dy <= 1; ++dy)
      for (int64_t dx = -1; dx <= 1; ++dx) {
        const int64_t qx = x + dx, qy = y + dy;
        if (qx < 0 || qy < 0 || qx >= side || qy >= side) continue;
        char& m = marked[size_t(qy * side + qx)];
        if (m == 1) m = 2, stack.push_back(qy * side + qx);
      }
  }
  bulge.oneBlob = reached == bulge.pixels;
  return bulge;
}

bool holdsSpeck(const DustEdges::Plane& plane, double cx, double cy, double r, bool lighter) {
  const Bulge b = bulgeAcross(plane, cx, cy, r, lighter);
  return b.straightEdge && b.oneBlob && b.pixels >= blobLeast && b.pixels <= blobMost;
}

}  // namespace DustEdgeBulges
