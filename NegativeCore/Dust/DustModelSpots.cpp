// From the model's probability map to repair spots: components, their shape, chains for hairs,
// and the ranked, capped list.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

#include "Dust/DustModel.h"
#include "Support/Uuid.h"

namespace DustModel {

namespace {

struct Thresholds {
  float threshold;   // probabilities above it belong to a component
  float peakMin;     // a component's highest probability must reach this
  double minSize;    // pixels
  float scoreRange;  // maps peak − threshold onto 0…1
};

Thresholds thresholdsFor(double sensitivity) {
  Thresholds t;
  t.threshold = static_cast<float>(std::clamp(0.75 - 0.5 * sensitivity, 0.2, 0.85));
  t.peakMin = std::min(std::max(t.threshold + 0.1f, float(0.95 - 0.3 * sensitivity)), 0.97f);
  t.minSize = std::max(std::round(24 - 24 * sensitivity), 4.0);
  t.scoreRange = 0.97f - t.threshold;
  return t;
}

struct Component {
  std::vector<int64_t> pixels;  // in pop order
  float peak = 0;
};

// The 8-connected component grown from seed with a last-in-first-out stack; labels it.
Component grow(const std::vector<float>& prob, std::vector<int32_t>& labels, int64_t width,
               int64_t height, int64_t seed, int32_t label, float threshold,
               std::vector<int64_t>& stack) {
  Component component;
  labels[seed] = label;
  stack.assign(1, seed);
  while (!stack.empty()) {
    const int64_t i = stack.back();
    stack.pop_back();
    component.pixels.push_back(i);
    component.peak = std::max(component.peak, prob[i]);
    const int64_t x = i % width;
    const int64_t y = i / width;
    for (int64_t ny = std::max<int64_t>(y - 1, 0); ny <= std::min(y + 1, height - 1); ++ny) {
      for (int64_t nx = std::max<int64_t>(x - 1, 0); nx <= std::min(x + 1, width - 1); ++nx) {
        const int64_t n = ny * width + nx;
        if (labels[n] == 0 && prob[n] > threshold) {
          labels[n] = label;
          stack.push_back(n);
        }
      }
    }
  }
  return component;
}

struct Group {
  std::vector<Spot> spots;
  float rank;
};

// A found spot: a new repair carrying the model's score.
Spot scoredSpot(double x, double y, double r, double score) {
  Spot spot = makeSpot(x, y, r);
  spot.score = score;
  return spot;
}

// Geodesic distances inside a component from one of its pixels (steps of 1 and √2), on the
// component's bounding box; pixels outside it stay at infinity.
struct Box {
  int64_t x0, y0, w, h;
  std::vector<int32_t> index;  // per box pixel: the component pixel's index, or −1
};

Box boxOf(const Component& c, int64_t width) {
  int64_t x0 = std::numeric_limits<int64_t>::max(), y0 = x0, x1 = -1, y1 = -1;
  for (int64_t i : c.pixels) {
    x0 = std::min(x0, i % width), x1 = std::max(x1, i % width);
    y0 = std::min(y0, i / width), y1 = std::max(y1, i / width);
  }
  Box box{x0, y0, x1 - x0 + 1, y1 - y0 + 1, {}};
  box.index.assign(size_t(box.w * box.h), -1);
  for (size_t k = 0; k < c.pixels.size(); ++k)
    box.index[size_t((c.pixels[k] / width - y0) * box.w + c.pixels[k] % width - x0)] = int32_t(k);
  return box;
}

std::vector<double> geodesic(const Component& c, const Box& box, int64_t width, size_t from) {
  std::vector<double> d(c.pixels.size(), std::numeric_limits<double>::infinity());
  using Entry = std::pair<double, size_t>;
  std::vector<Entry> heap{{0.0, from}};
  d[from] = 0;
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), std::greater<>());
    const auto [dist, k] = heap.back();
    heap.pop_back();
    if (dist > d[k]) continue;
    const int64_t x = c.pixels[k] % width - box.x0, y = c.pixels[k] / width - box.y0;
    for (int64_t ny = std::max<int64_t>(y - 1, 0); ny <= std::min(y + 1, box.h - 1); ++ny)
      for (int64_t nx = std::max<int64_t>(x - 1, 0); nx <= std::min(x + 1, box.w - 1); ++nx) {
        const int32_t n = box.index[size_t(ny * box.w + nx)];
        if (n < 0) continue;
        const double next = dist + ((nx != x && ny != y) ? std::numbers::sqrt2 : 1.0);
        if (next < d[size_t(n)]) {
          d[size_t(n)] = next;
          heap.emplace_back(next, size_t(n));
          std::push_heap(heap.begin(), heap.end(), std::greater<>());
        }
      }
  }
  return d;
}

// Chain points of an elongated component, each on its middle across: the component is measured
// along its length from one end (the pixel farthest along it from the pixel farthest from the
// centroid), and at steps of at least the spacing from that end to the other, the pixels about
// that far along form a slice across it whose mean is the point; a slice falling apart (a fork)
// gives a point per piece, unless a larger piece's point lies within the spacing. The ends' points
// sit at the component's ends. Ordered from the point farthest from the centroid, each next the
// nearest remaining one (the first on ties).
std::vector<std::pair<double, double>> chainPoints(const Component& c, int64_t width, double cx,
                                                   double cy, double spacing) {
  const Box box = boxOf(c, width);
  size_t outer = 0;
  double farthest = -1;
  for (size_t k = 0; k < c.pixels.size(); ++k) {
    const double d = std::hypot(c.pixels[k] % width - cx, c.pixels[k] / width - cy);
    if (d > farthest) farthest = d, outer = k;
  }
  const std::vector<double> fromOuter = geodesic(c, box, width, outer);
  const size_t end = size_t(std::max_element(fromOuter.begin(), fromOuter.end()) - fromOuter.begin());
  const std::vector<double> along = geodesic(c, box, width, end);
  const double length = *std::max_element(along.begin(), along.end());
  const auto steps = std::max<int64_t>(int64_t(std::floor(length / spacing)), 1);
  constexpr double half = 0.75;  // half a slice's thickness
  std::vector<std::pair<double, double>> points;
  std::vector<int32_t> piece(c.pixels.size(), -1);
  std::vector<size_t> stack;
  for (int64_t j = 0; j <= steps; ++j) {
    const double t = length * double(j) / double(steps);
    auto inSlice = [&](size_t k) {
      if (j == 0) return along[k] <= 2 * half;
      if (j == steps) return along[k] >= length - 2 * half;
      return std::abs(along[k] - t) <= half;
    };
    // The slice's 8-connected pieces, largest first.
    struct Piece {
      double sx = 0, sy = 0;
      int64_t n = 0;
    };
    std::vector<Piece> pieces;
    for (size_t k = 0; k < c.pixels.size(); ++k) {
      if (piece[k] == int32_t(j) || !inSlice(k)) continue;
      Piece p;
      piece[k] = int32_t(j);
      stack.assign(1, k);
      while (!stack.empty()) {
        const size_t m = stack.back();
        stack.pop_back();
        const int64_t x = c.pixels[m] % width, y = c.pixels[m] / width;
        p.sx += double(x), p.sy += double(y), ++p.n;
        for (int64_t ny = std::max<int64_t>(y - 1, box.y0); ny <= std::min(y + 1, box.y0 + box.h - 1); ++ny)
          for (int64_t nx = std::max<int64_t>(x - 1, box.x0); nx <= std::min(x + 1, box.x0 + box.w - 1); ++nx) {
            const int32_t n = box.index[size_t((ny - box.y0) * box.w + nx - box.x0)];
            if (n < 0 || piece[size_t(n)] == int32_t(j) || !inSlice(size_t(n))) continue;
            piece[size_t(n)] = int32_t(j);
            stack.push_back(size_t(n));
          }
      }
      pieces.push_back(p);
    }
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const Piece& a, const Piece& b) { return a.n > b.n; });
    const size_t first = points.size();
    for (const Piece& p : pieces) {
      const double x = p.sx / double(p.n), y = p.sy / double(p.n);
      const bool clear = std::none_of(points.begin() + std::ptrdiff_t(first), points.end(),
                                      [&](const auto& q) {
                                        return std::hypot(q.first - x, q.second - y) < spacing;
                                      });
      if (clear) points.emplace_back(x, y);
    }
  }
  size_t start = 0;
  farthest = -1;
  for (size_t k = 0; k < points.size(); ++k) {
    const double d = std::hypot(points[k].first - cx, points[k].second - cy);
    if (d > farthest) farthest = d, start = k;
  }
  std::vector<std::pair<double, double>> ordered{points[start]};
  std::vector<bool> taken(points.size(), false);
  taken[start] = true;
  for (size_t n = 1; n < points.size(); ++n) {
    const auto& last = ordered.back();
    size_t best = 0;
    double nearest = std::numeric_limits<double>::infinity();
    for (size_t k = 0; k < points.size(); ++k) {
      if (taken[k]) continue;
      const double d = std::hypot(points[k].first - last.first, points[k].second - last.second);
      if (d < nearest) nearest = d, best = k;
    }
    taken[best] = true;
    ordered.push_back(points[best]);
  }
  return ordered;
}

// The spots of one kept component: one spot when compact, a chain otherwise.
std::vector<Spot> spotsOf(const Component& c, int64_t width, int64_t height, double cx, double cy,
                          double score) {
  const double n = double(c.pixels.size());
  const double longSide = double(std::max(width, height));
  double extent = 0;
  for (int64_t i : c.pixels) extent = std::max(extent, std::hypot(i % width - cx, i / width - cy));
  if (extent <= 2.2 * std::sqrt(n / std::numbers::pi) || extent < 6) {
    return {scoredSpot((cx + 0.5) / width, (cy + 0.5) / height, (extent + 2.2) / longSide, score)};
  }
  const double radius = std::max(n / std::max(2 * extent, 1.0) * 0.5 + 2.5, 4.0);
  const Uuid group = Uuid::random();
  std::vector<Spot> chain;
  for (const auto& [px, py] : chainPoints(c, width, cx, cy, 1.3 * radius)) {
    Spot spot = scoredSpot((px + 0.5) / width, (py + 0.5) / height, radius / longSide, score);
    spot.group = group;
    chain.push_back(std::move(spot));
  }
  return chain;
}

// Whole groups by rank, highest first (equal ranks in scan order), while they fit under the cap.
std::vector<Spot> capped(std::vector<Group> groups, int64_t maxSpots) {
  std::stable_sort(groups.begin(), groups.end(),
                   [](const Group& a, const Group& b) { return a.rank > b.rank; });
  std::vector<Spot> spots;
  for (auto& group : groups) {
    const auto size = static_cast<int64_t>(group.spots.size());
    // A group larger than the cap can never fit; passing it over keeps the smaller finds
    // instead of reporting no dust at all.
    if (size > maxSpots) continue;
    if (static_cast<int64_t>(spots.size()) + size > maxSpots) break;
    std::move(group.spots.begin(), group.spots.end(), std::back_inserter(spots));
  }
  return spots;
}

}  // namespace

std::vector<Spot> spotsFromProbability(const std::vector<float>& prob, int64_t width,
                                       int64_t height, int64_t maxSpots, const AcceptTest& accept,
                                       double sensitivity) {
  if (width <= 0 || height <= 0 || prob.size() != static_cast<size_t>(width * height)) return {};
  const Thresholds t = thresholdsFor(sensitivity);
  const float range = t.scoreRange < 0.01f ? 0.01f : t.scoreRange;
  std::vector<int32_t> labels(prob.size(), 0);
  std::vector<int64_t> stack;
  std::vector<Group> groups;
  int32_t next = 0;
  for (int64_t seed = 0; seed < width * height; ++seed) {
    if (labels[seed] != 0 || !(prob[seed] > t.threshold)) continue;
    const Component c = grow(prob, labels, width, height, seed, ++next, t.threshold, stack);
    const double n = double(c.pixels.size());
    if (n < t.minSize || !(c.peak >= t.peakMin)) continue;
    double sx = 0, sy = 0;
    for (int64_t i : c.pixels) sx += double(i % width), sy += double(i / width);
    const double cx = sx / n;
    const double cy = sy / n;
    if (accept && !accept((cx + 0.5) / width, (cy + 0.5) / height)) continue;
    const double score = std::clamp((c.peak - t.threshold) / range, 0.0f, 1.0f);
    const float rank = c.peak * std::sqrt(float(c.pixels.size()));
    groups.push_back({spotsOf(c, width, height, cx, cy, score), rank});
  }
  return capped(std::move(groups), maxSpots);
}

}  // namespace DustModel
