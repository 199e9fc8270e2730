#include "Dust/DustLines.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace DustLines {

namespace {

constexpr size_t leastSpots = 2;        // a chain at least this long has a direction
constexpr double straightMost = 1;      // its spots' distance from their line, in the spots' radius
                                        // (they are any pixels of a find wider than the line)
constexpr double reachBeyond = 16;      // pixels beyond the chain's end that the line must run on
constexpr double sampleStep = 2;        // pixels between the samples beyond an end
constexpr double driftMost = 1.5;       // pixels the line may sit off the chain's own line
constexpr double driftStep = 0.5;
constexpr double sideGap = 1;           // pixels beyond the line's half width where its sides lie
constexpr float contrastShare = 0.5f;   // beyond the end, this share of the chain's own contrast …
constexpr float leastContrast = 0.05f;  // … and at least this much, beyond what the ground beside
                                        // the line shows (texture has ridges of its own)
constexpr double runShare = 0.75;       // of the samples beyond each end
constexpr double brokenReach = 40;      // pixels beyond an end where another find on the line
                                        // may be the rest of a hair the network broke

float valueAt(const DustEdges::Plane& p, double x, double y) {
  const auto ix = std::clamp<int64_t>(int64_t(std::floor(x)), 0, p.width - 1);
  const auto iy = std::clamp<int64_t>(int64_t(std::floor(y)), 0, p.height - 1);
  return p.at(ix, iy);
}

bool inside(const DustEdges::Plane& p, double x, double y) {
  return x >= 0 && y >= 0 && x < double(p.width) && y < double(p.height);
}

// How far the line at (x, y), shifted across by up to the drift, stands out of its two sides
// the way dust does; the best shift's contrast.
float contrastAt(const DustEdges::Plane& plane, const DustEdges::Axis& a, double x, double y, double half,
                 double drift, bool dustLighter) {
  float best = -INFINITY;
  const double nx = -a.dy, ny = a.dx;
  for (double s = -drift; s <= drift + 1e-9; s += driftStep) {
    const double px = x + nx * s, py = y + ny * s;
    const double side = half + sideGap;
    const float centre = valueAt(plane, px, py);
    const float sides = 0.5f * (valueAt(plane, px + nx * side, py + ny * side) +
                                valueAt(plane, px - nx * side, py - ny * side));
    best = std::max(best, dustLighter ? centre - sides : sides - centre);
  }
  return best;
}

// Whether a find of another repair reaches (x, y).
bool meetsAnother(const DustEdges::Plane& plane, const std::vector<Spot>& repair,
                  const std::vector<Spot>& finds, double x, double y) {
  const double longSide = double(std::max(plane.width, plane.height));
  const Uuid own = repairID(repair.front());
  return std::any_of(finds.begin(), finds.end(), [&](const Spot& s) {
    return repairID(s) != own && std::hypot(s.x * double(plane.width) - x,
                                            s.y * double(plane.height) - y) <= s.r * longSide + 2;
  });
}

}  // namespace

bool runsOnBeyondBothEnds(const DustEdges::Plane& plane, const std::vector<Spot>& repair,
                          bool dustLighter, const std::vector<Spot>& finds) {
  if (repair.size() < leastSpots || plane.width <= 0 || plane.height <= 0) return false;
  const double longSide = double(std::max(plane.width, plane.height));
  std::vector<std::array<double, 2>> points;
  for (const Spot& s : repair)
    points.push_back({s.x * double(plane.width), s.y * double(plane.height)});
  const DustEdges::Axis a = DustEdges::axisOf(points);
  const double radius = repair.front().r * longSide;
  if (a.off > straightMost * radius) return false;
  // The chain's radius grows with the find's width: half the line's width is about the rest.
  const double half = std::max(radius - 2.5, 1.0);
  std::vector<float> own;
  for (const auto& p : points)
    own.push_back(contrastAt(plane, a, p[0], p[1], half, driftMost, dustLighter));
  std::nth_element(own.begin(), own.begin() + std::ptrdiff_t(own.size() / 2), own.end());
  const float needed = std::max(leastContrast, contrastShare * own[own.size() / 2]);
  for (const double sign : {-1.0, 1.0}) {
    const double end = sign < 0 ? a.from : a.to;
    int samples = 0, on = 0;
    for (double t = radius; t <= radius + reachBeyond; t += sampleStep) {
      const double along = end + sign * t;
      const double x = a.cx + a.dx * along, y = a.cy + a.dy * along;
      if (!inside(plane, x, y)) return false;
      ++samples;
      const double aside = 2 * (half + sideGap + driftMost);
      const float ground = std::max(
          {0.0f, contrastAt(plane, a, x - a.dy * aside, y + a.dx * aside, half, driftMost, dustLighter),
           contrastAt(plane, a, x + a.dy * aside, y - a.dx * aside, half, driftMost, dustLighter)});
      on += contrastAt(plane, a, x, y, half, driftMost, dustLighter) - ground >= needed;
    }
    if (double(on) < runShare * double(samples)) return false;
  }
  // Looked for last: the other finds are many, the lines that run on few.
  for (const double sign : {-1.0, 1.0})
    for (double t = radius; t <= radius + brokenReach; t += sampleStep) {
      const double along = (sign < 0 ? a.from : a.to) + sign * t;
      if (meetsAnother(plane, repair, finds, a.cx + a.dx * along, a.cy + a.dy * along)) return false;
    }
  return true;
}

}  // namespace DustLines
