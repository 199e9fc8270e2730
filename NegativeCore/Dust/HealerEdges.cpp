// Finding the two grounds around a dust find and the straight edge between them.
#include "Dust/HealerEdges.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>

#include "Support/Median.h"
#include "Support/PlaneFit.h"

namespace Healer {

namespace {

constexpr float kSidesApart = 6.0f;
constexpr float kSidesLeast = 0.03f;  // log10: about 7 %
constexpr float kOneGround = kSidesLeast / 2;

// The robust deviation of values from the plane fitted to them by least squares over their
// positions: small on a smooth gradient, large across a step.
float planeDeviation(const std::vector<Point>& at, const std::vector<float>& values) {
  PlaneFit plane;
  for (size_t k = 0; k < values.size(); ++k) plane.add(at[k].x, at[k].y, values[k]);
  std::vector<float> residuals(values.size());
  for (size_t k = 0; k < values.size(); ++k)
    residuals[k] = static_cast<float>(std::abs(values[k] - plane.at(at[k].x, at[k].y)));
  return 1.4826f * Median::ofValues<float>(residuals);
}

}  // namespace

TwoTones splitTones(const std::vector<std::array<float, 3>>& values) {
  TwoTones t;
  t.side.assign(values.size(), 0);
  const auto sum = [](const std::array<float, 3>& v) { return v[0] + v[1] + v[2]; };
  const auto [low, high] = std::minmax_element(
      values.begin(), values.end(), [&](const auto& a, const auto& b) { return sum(a) < sum(b); });
  t.centre = {*low, *high};
  const auto distance2 = [](const std::array<float, 3>& a, const std::array<float, 3>& b) {
    float d = 0;
    for (int c = 0; c < 3; ++c) d += (a[c] - b[c]) * (a[c] - b[c]);
    return d;
  };
  std::vector<float> channel;
  for (int round = 0; round < 5; ++round) {
    bool moved = round == 0;
    for (size_t k = 0; k < values.size(); ++k) {
      const int side = distance2(values[k], t.centre[1]) < distance2(values[k], t.centre[0]);
      moved = moved || side != t.side[k];
      t.side[k] = side;
    }
    if (!moved) break;
    std::array<std::array<double, 3>, 2> sum{};
    std::array<double, 2> count{};
    for (size_t k = 0; k < values.size(); ++k) {
      ++count[size_t(t.side[k])];
      for (int c = 0; c < 3; ++c) sum[size_t(t.side[k])][c] += values[k][c];
    }
    for (int s = 0; s < 2; ++s)
      for (int c = 0; c < 3; ++c)
        if (count[s] > 0) t.centre[s][c] = static_cast<float>(sum[s][c] / count[s]);
  }
  const auto ones = static_cast<size_t>(std::count(t.side.begin(), t.side.end(), 1));
  t.fewer = std::min(ones, values.size() - ones);
  for (int c = 0; c < 3; ++c)
    t.separation = std::max(t.separation, std::abs(t.centre[1][c] - t.centre[0][c]));
  // Tones this close are one ground (the rest would take most of the time on flat ground).
  if (t.separation < kOneGround) return t;
  t.separation = 0;
  // The final centres are the sides' medians, which the blur between them does not pull.
  for (int s = 0; s < 2; ++s)
    for (int c = 0; c < 3; ++c) {
      channel.clear();
      for (size_t k = 0; k < values.size(); ++k)
        if (t.side[k] == s) channel.push_back(values[k][c]);
      if (!channel.empty()) t.centre[s][c] = Median::ofValues<float>(channel);
    }
  for (int c = 0; c < 3; ++c) {
    t.separation = std::max(t.separation, std::abs(t.centre[1][c] - t.centre[0][c]));
    for (int s = 0; s < 2; ++s) {
      channel.clear();
      for (size_t k = 0; k < values.size(); ++k)
        if (t.side[k] == s) channel.push_back(std::abs(values[k][c] - t.centre[s][c]));
      if (!channel.empty())
        t.spread = std::max(t.spread, 1.4826f * Median::ofValues<float>(channel));
    }
  }
  return t;
}

bool twoGrounds(const TwoTones& tones, size_t count) {
  return tones.separation >= std::max(kSidesApart * tones.spread, kSidesLeast) &&
         tones.fewer * 6 >= count;
}

Parting bestParting(Point across, const std::vector<Point>& at, const std::vector<int>& side) {
  std::vector<std::pair<double, int>> along(at.size());
  for (size_t k = 0; k < at.size(); ++k)
    along[k] = {at[k].x * across.x + at[k].y * across.y, side[k]};
  std::sort(along.begin(), along.end());
  // Parted after the first j: side 1 before it and side 0 after it are the wrong ones.
  size_t wrong = static_cast<size_t>(std::count(side.begin(), side.end(), 0));
  size_t least = wrong, best = 0;
  for (size_t j = 0; j < along.size(); ++j) {
    wrong = along[j].second ? wrong + 1 : wrong - 1;
    if (wrong < least) least = wrong, best = j + 1;
  }
  if (along.empty()) return {};
  if (best == 0) return {along.front().first - 0.5, least, 0.0};
  if (best == along.size()) return {along.back().first + 0.5, least, 0.0};
  return {(along[best - 1].first + along[best].first) / 2, least,
          along[best].first - along[best - 1].first};
}

constexpr double kBlurSeen = 2.0;  // pixels from the line where the ring shows the blur

std::optional<StraightEdge> edgeThrough(const std::vector<std::array<float, 3>>& values,
                                        const std::vector<Point>& at, const TwoTones& tones) {
  if (values.size() < 24 || !twoGrounds(tones, values.size())) return std::nullopt;
  for (int c = 0; c < 3; ++c) {
    std::vector<float> channel(values.size());
    for (size_t k = 0; k < values.size(); ++k) channel[k] = values[k][c];
    if (std::abs(tones.centre[1][c] - tones.centre[0][c]) >= tones.separation / 2 &&
        planeDeviation(at, channel) < 2 * tones.spread)
      return std::nullopt;
  }
  std::array<Point, 2> mean{};
  std::array<double, 2> count{};
  for (size_t k = 0; k < at.size(); ++k) {
    const int s = tones.side[k];
    mean[s].x += at[k].x, mean[s].y += at[k].y, ++count[s];
  }
  for (int s = 0; s < 2; ++s) mean[s].x /= count[s], mean[s].y /= count[s];
  const double length = std::hypot(mean[1].x - mean[0].x, mean[1].y - mean[0].y);
  if (!(length > 1e-6)) return std::nullopt;
  StraightEdge edge;
  edge.across = {(mean[1].x - mean[0].x) / length, (mean[1].y - mean[0].y) / length};
  const Parting parting = bestParting(edge.across, at, tones.side);
  if (parting.wrong * 10 > values.size()) return std::nullopt;
  edge.at = parting.at;
  edge.level = tones.centre;
  edge.grain = tones.spread;
  edge.side = tones.side;
  // The blur's width, from the ring's pixels by the line: how far from it they still hold the two
  // sides mixed (a share of the far side, read along the two tones' difference). Unknown where
  // the repair covers the line wherever the ring would cross it.
  std::array<float, 3> step;
  float squared = 0;
  for (int c = 0; c < 3; ++c)
    step[c] = edge.level[1][c] - edge.level[0][c], squared += step[c] * step[c];
  bool crossed = false;
  float reach = 0;
  for (size_t k = 0; k < values.size() && squared > 0; ++k) {
    const auto off = static_cast<float>(edge.offLine(at[k]));
    if (off > kBlurSeen) continue;
    crossed = true;
    float share = 0;
    for (int c = 0; c < 3; ++c) share += (values[k][c] - edge.level[0][c]) * step[c];
    share /= squared;
    if (share > 0.1f && share < 0.9f) reach = std::max(reach, off);
  }
  edge.blur = crossed ? reach : -1;
  return edge;
}

namespace {

constexpr int kDirections = 24;  // over half a turn
constexpr double kWalkStep = 0.5;
// Of directions that agree about as well, the shorter reach wins: per pixel walked, log10.
constexpr float kReachCost = 0.002f;
constexpr int kSamplesBeyond = 3;
constexpr float kColourWeight = 1.0f;
constexpr float kOneSided = 0.05f;  // what taking one side alone costs, as a mismatch (log10)
constexpr float kDenseDust = 0.65f;  // log10 below all around: under a quarter of the light

struct Fan {
  std::array<Point, kDirections> direction;
  Fan() {
    for (int k = 0; k < kDirections; ++k) {
      const double angle = std::numbers::pi * k / kDirections;
      direction[size_t(k)] = {std::cos(angle), std::sin(angle)};
    }
  }
};

}  // namespace

AlongChoices alongStructureChoices(const float* logBox, const Box& box,
                                   const std::vector<char>& inRepair, Point p, double reach,
                                   RepairCore core, std::optional<Point> within, double cone) {
  static const Fan fan;
  const int64_t bw = box.width();
  // The picture just beyond the repair from p along `d` (the mean of the first few pixels past
  // it along the same line, for less grain), and how far it begins; nothing when the walk leaves
  // the box or the reach first.
  const auto beyond = [&](Point d, std::array<float, 3>& value, double& t) {
    const auto pixelAt = [&](double along, int64_t& x, int64_t& y) {
      x = static_cast<int64_t>(std::floor(p.x + along * d.x));
      y = static_cast<int64_t>(std::floor(p.y + along * d.y));
      return x >= box.x0 && y >= box.y0 && x <= box.x1 && y <= box.y1;
    };
    int64_t x = 0, y = 0;
    // Where the line leaves the core, when p lies in it.
    const double wx = p.x - core.centre.x, wy = p.y - core.centre.y;
    const double b = wx * d.x + wy * d.y, c = wx * wx + wy * wy - core.radius * core.radius;
    const double start = c < 0 ? std::floor((-b + std::sqrt(b * b - c)) / kWalkStep) * kWalkStep : 0;
    for (t = std::max(start, kWalkStep); t <= reach; t += kWalkStep) {
      if (!pixelAt(t, x, y)) return false;
      if (inRepair[size_t((y - box.y0) * bw + (x - box.x0))]) continue;
      value = {0, 0, 0};
      int taken = 0;
      for (int k = 0; k < kSamplesBeyond && pixelAt(t + k, x, y); ++k, ++taken) {
        const float* q = logBox + ((y - box.y0) * bw + (x - box.x0)) * 3;
        for (int c = 0; c < 3; ++c) value[c] += q[c];
      }
      for (int c = 0; c < 3; ++c) value[c] /= static_cast<float>(taken);
      return true;
    }
    return false;
  };
  // Dust takes the same share of the light in every channel, so the pixel under it keeps its
  // colour (its channels' log ratios): of two structures that agree as well, the one of its
  // colour is the one it belongs to (a pixel just outside a round dot or a corner sees the dot's
  // tone on either side along some chord of it).
  std::array<float, 3> here{};
  {
    const auto x = std::clamp<int64_t>(static_cast<int64_t>(std::floor(p.x)), box.x0, box.x1);
    const auto y = std::clamp<int64_t>(static_cast<int64_t>(std::floor(p.y)), box.y0, box.y1);
    const float* q = logBox + ((y - box.y0) * bw + (x - box.x0)) * 3;
    here = {q[0], q[1], q[2]};
  }
  struct Ends {
    std::array<float, 3> a{}, b{};
    double ta = 0, tb = 0;
    bool foundA = false, foundB = false;
  };
  std::array<Ends, kDirections> ends;
  // Dust so dense that the pixel lies far below everything around it leaves little of the
  // picture's colour: then the colour neither chooses nor lets one side serve alone.
  float nearestLevel = std::numeric_limits<float>::infinity();
  for (int k = 0; k < kDirections; ++k) {
    const Point d = fan.direction[size_t(k)];
    Ends& e = ends[size_t(k)];
    if (within && std::abs(d.x * within->x + d.y * within->y) < cone) continue;
    e.foundA = beyond(d, e.a, e.ta), e.foundB = beyond({-d.x, -d.y}, e.b, e.tb);
    for (const auto& [v, found] : {std::pair{e.a, e.foundA}, std::pair{e.b, e.foundB}})
      if (found)
        nearestLevel = std::min(
            nearestLevel, std::abs(v[0] + v[1] + v[2] - here[0] - here[1] - here[2]) / 3);
  }
  AlongChoices choices;
  choices.depth = nearestLevel;
  const auto colourApart = [&](const std::array<float, 3>& v) {
    return std::abs((v[0] - v[1]) - (here[0] - here[1])) +
           std::abs((v[1] - v[2]) - (here[1] - here[2]));
  };
  float byColour = std::numeric_limits<float>::infinity();
  float byAgreement = std::numeric_limits<float>::infinity();
  const auto consider = [](std::optional<std::array<float, 3>>& best, float& bestScore,
                           const std::array<float, 3>& found, float score) {
    if (score >= bestScore) return;
    bestScore = score;
    best = found;
  };
  for (const Ends& e : ends) {
    // One side alone, where the pixel's structure does not reach across the repair (inside
    // the curve of a dot, at a corner's tip).
    for (const auto& [value, t, found] :
         {std::tuple{e.a, e.ta, e.foundA}, std::tuple{e.b, e.tb, e.foundB}})
      if (found)
        consider(choices.byColour, byColour, value,
                 kOneSided + kColourWeight * colourApart(value) + kReachCost * 2 * float(t));
    if (!e.foundA || !e.foundB) continue;
    float mismatch = 0;
    for (int c = 0; c < 3; ++c) mismatch += std::abs(e.a[c] - e.b[c]);
    std::array<float, 3> found;
    for (int c = 0; c < 3; ++c)
      found[c] = static_cast<float>((e.a[c] * e.tb + e.b[c] * e.ta) / (e.ta + e.tb));
    const float score = mismatch + kReachCost * static_cast<float>(e.ta + e.tb);
    consider(choices.byColour, byColour, found, score + kColourWeight * colourApart(found));
    consider(choices.byAgreement, byAgreement, found, score);
  }
  return choices;
}

bool colourLeftUnder(float depth) { return depth <= kDenseDust; }

std::optional<std::array<float, 3>> alongStructure(const float* logBox, const Box& box,
                                                   const std::vector<char>& inRepair, Point p,
                                                   double reach, RepairCore core,
                                                   std::optional<Point> within, double cone) {
  const AlongChoices choices =
      alongStructureChoices(logBox, box, inRepair, p, reach, core, within, cone);
  return colourLeftUnder(choices.depth) ? choices.byColour : choices.byAgreement;
}

}  // namespace Healer
