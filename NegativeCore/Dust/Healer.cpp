// Healing of the repairs of an edit record: grouping the spots into repairs, reading a repair's
// stored values safely, and painting it in the log10 domain one colour channel at a time.
#include "Dust/Healer.h"

#include <algorithm>
#include <array>
#include <limits>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "Dust/HealerEdges.h"
#include "Dust/HealerHairLift.h"
#include "Dust/HealerMembrane.h"
#include "Dust/HealerSteps.h"
#include "Support/Median.h"
#include "Support/ParallelFor.h"
#include "Support/VectorMath.h"
#include "Tone/BoxBlur.h"

namespace Healer {

namespace {

// Boxes and lists of fewer items stay on the calling thread.
constexpr int64_t kSmallWork = 16384;

// Stored positions, radii and sources are limited to this many long sides: far beyond any use,
// yet every pixel quantity derived from them stays finite and converts to an integer safely.
constexpr double kRangeInLongSides = 4.0;

void forChunks(int64_t count, const std::function<void(int64_t, int64_t)>& body) {
  parallelForRows(count, body, kSmallWork);
}

// A repair pixel's share of its new value, d px from the centre: whole within rIn, then easing
// out over `falloff`.
float blendWeight(double d, double rIn, double falloff, double opacity) {
  const double t = d <= rIn ? 1.0 : std::max(0.0, 1.0 - (d - rIn) / falloff);
  return static_cast<float>(opacity * t * t * (3.0 - 2.0 * t));
}

bool finite(const std::optional<double>& v) { return !v || std::isfinite(*v); }

bool allFinite(const std::vector<Spot>& unit) {
  return std::all_of(unit.begin(), unit.end(), [](const Spot& s) {
    return std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.r) && finite(s.sx) &&
           finite(s.sy) && finite(s.feather) && finite(s.opacity);
  });
}

// Limits the working copy's values; values inside the range are kept exactly.
void limitRange(std::vector<Spot>& unit, double width, double height) {
  const double range = kRangeInLongSides * std::max(width, height);
  const auto limit = [](double v, double bound) { return std::clamp(v, -bound, bound); };
  for (Spot& s : unit) {
    s.x = limit(s.x, range / width);
    s.y = limit(s.y, range / height);
    s.r = limit(s.r, kRangeInLongSides);
    if (s.sx) s.sx = limit(*s.sx, range / width);
    if (s.sy) s.sy = limit(*s.sy, range / height);
  }
}

// What one repair paints, in pixels.
struct Repair {
  std::vector<Point> path;
  double rIn = 0;
  double rOut = 0;
  double falloff = 0;
  double opacity = 1;
  SpotKind kind = SpotKind::heal;
  int64_t dx = 0;
  int64_t dy = 0;
  Box box;
  // A find of the dust passes (no feather or opacity of a tool): ring pixels whose difference
  // from their source is far from the rest's (an edge in the source or beside the find) are left
  // out of the correction.
  bool steadyRing = false;
  // A chain of such finds: its pixels that look like neither side are filled from the nearer
  // side, the rest stay.
  bool fromSides = false;
};

// max(trunc(v) − 1, 0) and min(trunc(v) + 1, n − 1), limited in floating point.
int64_t lowerLimit(double v, int64_t n) {
  const double t = std::trunc(v) - 1;
  return t > 0 ? static_cast<int64_t>(std::min(t, static_cast<double>(n))) : 0;
}
int64_t upperLimit(double v, int64_t n) {
  const double t = std::trunc(v) + 1;
  return t < static_cast<double>(n - 1) ? static_cast<int64_t>(std::max(t, -1.0)) : n - 1;
}

// A whole number of pixels from a bounded value: the whole part, at least `minimum`.
int64_t wholeRadius(double v, int64_t minimum) {
  const double t = std::trunc(std::clamp(v, 0.0, 1e9));
  return std::max(static_cast<int64_t>(t), minimum);
}

// The working area of a repair around its path and radii.
void frame(Repair& r, int64_t width, int64_t height) {
  const double pad = std::max(1.7 * r.rOut, r.rIn + 3);
  const auto [minX, maxX] =
      std::minmax_element(r.path.begin(), r.path.end(), [](Point a, Point b) { return a.x < b.x; });
  const auto [minY, maxY] =
      std::minmax_element(r.path.begin(), r.path.end(), [](Point a, Point b) { return a.y < b.y; });
  r.box = {lowerLimit(minX->x - pad, width), lowerLimit(minY->y - pad, height),
           upperLimit(maxX->x + pad, width), upperLimit(maxY->y + pad, height)};
}

// The unit must be finite, limited, and hold a source in its first spot.
Repair describe(const std::vector<Spot>& unit, int64_t width, int64_t height) {
  const auto w = static_cast<double>(width);
  const auto h = static_cast<double>(height);
  const double longSide = std::max(w, h);
  Repair r;
  for (const Spot& s : unit) {
    r.path.push_back({s.x * w, s.y * h});
    r.rIn = std::max(r.rIn, std::max(s.r * longSide, 1.5));
  }
  const Spot& first = unit.front();
  r.kind = first.kind.value_or(SpotKind::heal);
  const double feather = first.feather ? std::clamp(*first.feather, 1.0, 3.0) : 1.4;
  r.rOut = r.rIn * feather;
  r.falloff = std::max(r.rOut - r.rIn, 0.5);
  r.opacity = first.opacity ? std::clamp(*first.opacity, 0.0, 1.0) : 1.0;
  r.steadyRing = !first.feather && !first.opacity;
  r.fromSides = r.steadyRing && unit.size() > 1 && r.kind != SpotKind::clone;
  r.dx = static_cast<int64_t>(std::round(*first.sx * w - r.path[0].x));
  r.dy = static_cast<int64_t>(std::round(*first.sy * h - r.path[0].y));
  frame(r, width, height);
  return r;
}

// Finds are drawn generously round the dust, and what lies between the dust and the find's rim
// is the picture itself, which no repair rebuilds as well as it stands: a dust find's repair
// narrowed to the dust's own reach, and its ring drawn in with it.
constexpr double kDustMargin = 2.0;   // repaired in full this far beyond the dust's reach
constexpr double kDustFalloff = 1.5;  // then fading out over this

std::optional<Repair> narrowed(const Repair& r, double reach, int64_t width, int64_t height) {
  if (!(reach + kDustMargin < r.rIn)) return std::nullopt;
  Repair n = r;
  n.rIn = std::max(reach + kDustMargin, 1.5);
  n.falloff = kDustFalloff;
  n.rOut = n.rIn + n.falloff;
  frame(n, width, height);
  return n;
}

// Box indices, in row-major order, of the pixels that `keep(x, y, index)` accepts (x, y in
// image pixels).
template <class Keep>
std::vector<int64_t> collect(const Box& box, const Keep& keep) {
  const int64_t bw = box.width();
  const int64_t bh = box.height();
  const int64_t chunk = bw * bh < kSmallWork ? bh : ParallelFor::rowsPerChunk(bh);
  const int64_t chunks = (bh + chunk - 1) / chunk;
  std::vector<std::vector<int64_t>> found(static_cast<size_t>(chunks));
  const auto scan = [&](int64_t c) {
    for (int64_t y = c * chunk; y < std::min(bh, (c + 1) * chunk); ++y)
      for (int64_t x = 0; x < bw; ++x)
        if (keep(box.x0 + x, box.y0 + y, y * bw + x)) found[c].push_back(y * bw + x);
  };
  if (chunks == 1) {
    scan(0);
    return std::move(found[0]);
  }
  parallelFor(chunks, scan);
  std::vector<int64_t> all;
  for (const auto& f : found) all.insert(all.end(), f.begin(), f.end());
  return all;
}

// `rounds` rounds of the row pass over all rows then the column pass over all columns, in place
// in `plane`, with `scratch` between the passes.
void blurRounds(float* plane, float* scratch, int64_t width, int64_t height, int64_t n,
                int rounds) {
  for (int i = 0; i < rounds; ++i) {
    Adjustments::boxBlurRows(plane, scratch, width, height, n);
    Adjustments::boxBlurColumns(scratch, plane, width, height, n);
  }
}

// Box planes of a repair: allocated uninitialised and first written in parallel for large
// boxes, so the page faults of a fresh buffer spread over the worker pool as well.
using Buffer = std::unique_ptr<float[]>;

Buffer newBuffer(int64_t count) {
  return std::make_unique_for_overwrite<float[]>(static_cast<size_t>(count));
}

void fillBuffer(float* plane, int64_t count, float value) {
  forChunks(count,
            [&](int64_t begin, int64_t end) { std::fill(plane + begin, plane + end, value); });
}

// Widens a per-channel range (least, most) to take in a colour.
void widen(std::pair<std::array<float, 3>, std::array<float, 3>>& range,
           const std::array<float, 3>& value) {
  for (int c = 0; c < 3; ++c)
    range.first[c] = std::min(range.first[c], value[c]),
    range.second[c] = std::max(range.second[c], value[c]);
}

// The two sides of a chain, for the pixels of its repair: the nearest segment of the path and
// its normal, the ground's colour (log10) a reach beyond the path on either side, the grain of
// that ground, and the nearest pixel across the path that looks like a side.
class SideFill {
 public:
  // The ground a reach beyond the path on one side: its colour, and whether it is textured.
  struct Side {
    std::array<float, 3> level{};
    bool textured = false;
  };

  SideFill(const float* pixels, int64_t width, int64_t height, const std::vector<Point>& path,
           double reach)
      : pixels_(pixels), width_(width), height_(height), path_(path), reach_(reach) {
    fileSegments();
    // The grain: how much the ground changes over a pixel and a half at the side references.
    std::vector<float> steps;
    const size_t stride = std::max<size_t>(path_.size() / 64, 1);
    for (size_t k = 0; k + 1 < path_.size(); k += stride) {
      const Point a = path_[k], b = path_[k + 1];
      const Point mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
      const Point n = normalOf(a, b, mid);
      for (const double side : {1.0, -1.0}) {
        const auto near = at(mid.x + side * reach_ * n.x, mid.y + side * reach_ * n.y);
        const auto far =
            at(mid.x + side * (reach_ + 1.5) * n.x, mid.y + side * (reach_ + 1.5) * n.y);
        float most = 0;
        for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(near[c] - far[c]));
        steps.push_back(most);
      }
    }
    const float grain = steps.empty() ? 0.0f : Median::ofValues<float>(steps) * 1.4826f;
    tolerance_ = std::max(kLeastTolerance, 3.0f * grain);
  }

  // The unit normal of the path nearest to (x, y).
  Point normalAt(double x, double y) const { return nearest(x, y).second; }

  // Where (x, y) lies by the path: how far along it, and how far off it along its normal (past
  // an end, off the line of the last segment), signed by side.
  struct Place {
    double along = 0;
    double off = 0;
  };
  Place placeOf(double x, double y) const {
    const Nearest n = nearestPlace(x, y);
    return {n.along, (x - n.point.x) * n.normal.x + (y - n.point.y) * n.normal.y};
  }

  // Whether the pixel centred at (x, y) already looks like the ground on one side.
  bool looksLikeSide(double x, double y) const {
    const auto [q, n] = nearest(x, y);
    const auto here = at(x, y);
    return like(here, reference(q, n, 1.0).level) || like(here, reference(q, n, -1.0).level);
  }

  // The pixel centred at (x, y) with `fill`, the ordinary output (log10, R, G, B), changed in
  // place to what it should become. A pixel beside the hair (`besideHair`) is its soft rim, which
  // can pass for the ground and still shows, so it is repainted like the hair.
  template <class BesideHair>
  void fill(double x, double y, std::array<float, 3>& fill, const BesideHair& besideHair) const {
    const auto [q, n] = nearest(x, y);
    const auto here = at(x, y);
    const Side sideA = reference(q, n, 1.0), sideB = reference(q, n, -1.0);
    if (!besideHair(x, y) && (like(here, sideA.level) || like(here, sideB.level))) {
      fill = here;
      return;
    }
    // Walk across the chain both ways to the first pixel that looks like a flat side and is
    // not beside the hair; on texture the ordinary output, which carries the source's texture,
    // stays.
    for (double step = 0.5; step <= 2 * reach_; step += 0.5)
      for (const auto& [sign, side] : {std::pair{1.0, &sideA}, std::pair{-1.0, &sideB}}) {
        if (side->textured) continue;
        const double tx = x + sign * step * n.x, ty = y + sign * step * n.y;
        const auto there = at(tx, ty);
        if (like(there, side->level) && !besideHair(tx, ty)) {
          fill = there;
          return;
        }
      }
    if (sideA.textured || sideB.textured) return;
    for (int c = 0; c < 3; ++c)
      fill[c] = std::clamp(fill[c], std::min(sideA.level[c], sideB.level[c]) - tolerance_,
                           std::max(sideA.level[c], sideB.level[c]) + tolerance_);
  }

 private:
  static constexpr float kLeastTolerance = 0.02f;

  // The pixel whose square holds (x, y), clamped to the image, as log10 R, G, B.
  std::array<float, 3> at(double x, double y) const {
    const auto px = std::clamp<int64_t>(static_cast<int64_t>(std::floor(x)), 0, width_ - 1);
    const auto py = std::clamp<int64_t>(static_cast<int64_t>(std::floor(y)), 0, height_ - 1);
    const float* p = pixels_ + (py * width_ + px) * 4;
    return {logValue(p[0]), logValue(p[1]), logValue(p[2])};
  }

  bool like(const std::array<float, 3>& a, const std::array<float, 3>& b) const {
    for (int c = 0; c < 3; ++c)
      if (!(std::abs(a[c] - b[c]) <= tolerance_)) return false;
    return true;
  }

  // The unit normal of the segment a–b, or, for a point, the direction from it to p.
  static Point normalOf(Point a, Point b, Point p) {
    double vx = b.x - a.x, vy = b.y - a.y;
    double length = std::hypot(vx, vy);
    if (length > 1e-9) return {-vy / length, vx / length};
    vx = p.x - a.x, vy = p.y - a.y;
    length = std::hypot(vx, vy);
    return length > 1e-9 ? Point{vx / length, vy / length} : Point{0, 1};
  }

  // Files every segment in the cells of a grid that its box, widened by the reach, touches; a
  // pixel of the repair (nearer the path than the reach) finds its nearest segment in its cell.
  void fileSegments() {
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    for (const Point& p : path_)
      x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    cell_ = std::max(2 * reach_, 8.0);
    originX_ = x0 - reach_, originY_ = y0 - reach_;
    columns_ = static_cast<int64_t>((x1 - x0 + 2 * reach_) / cell_) + 1;
    rows_ = static_cast<int64_t>((y1 - y0 + 2 * reach_) / cell_) + 1;
    cells_.assign(static_cast<size_t>(columns_ * rows_), {});
    const size_t segments = std::max<size_t>(path_.size(), 2) - 1;
    arcLength_.assign(path_.size() + 1, 0.0);
    for (size_t k = 0; k + 1 < path_.size(); ++k)
      arcLength_[k + 1] = arcLength_[k] + std::hypot(path_[k + 1].x - path_[k].x, path_[k + 1].y - path_[k].y);
    for (size_t k = 0; k < segments; ++k) {
      const Point a = path_[k], b = path_[std::min(k + 1, path_.size() - 1)];
      const int64_t c0 = cellColumn(std::min(a.x, b.x) - reach_), c1 = cellColumn(std::max(a.x, b.x) + reach_);
      const int64_t r0 = cellRow(std::min(a.y, b.y) - reach_), r1 = cellRow(std::max(a.y, b.y) + reach_);
      for (int64_t r = r0; r <= r1; ++r)
        for (int64_t c = c0; c <= c1; ++c) cells_[static_cast<size_t>(r * columns_ + c)].push_back(k);
    }
  }
  int64_t cellColumn(double x) const {
    return std::clamp<int64_t>(static_cast<int64_t>((x - originX_) / cell_), 0, columns_ - 1);
  }
  int64_t cellRow(double y) const {
    return std::clamp<int64_t>(static_cast<int64_t>((y - originY_) / cell_), 0, rows_ - 1);
  }

  // The nearest point of the path to (x, y), the normal there, and how far along the path it
  // lies.
  struct Nearest {
    Point point;
    Point normal;
    double along = 0;
  };
  Nearest nearestPlace(double x, double y) const {
    double best = std::numeric_limits<double>::infinity();
    Nearest result{path_.front(), {0, 1}, 0};
    for (const size_t k : cells_[static_cast<size_t>(cellRow(y) * columns_ + cellColumn(x))]) {
      const Point a = path_[k], b = path_[std::min(k + 1, path_.size() - 1)];
      const double d = segmentDistance(x, y, a, b);
      if (d >= best) continue;
      best = d;
      const double vx = b.x - a.x, vy = b.y - a.y, length2 = vx * vx + vy * vy;
      const double t =
          length2 > 0 ? std::clamp(((x - a.x) * vx + (y - a.y) * vy) / length2, 0.0, 1.0) : 0.0;
      result = {{a.x + t * vx, a.y + t * vy}, normalOf(a, b, {x, y}),
                arcLength_[k] + t * std::sqrt(length2)};
    }
    return result;
  }
  std::pair<Point, Point> nearest(double x, double y) const {
    const Nearest n = nearestPlace(x, y);
    return {n.point, n.normal};
  }

  // The ground a reach beyond the path on one side: the mean of three pixels along the path,
  // and whether they differ by more than grain (texture).
  Side reference(Point q, Point n, double side) const {
    Side result;
    std::array<float, 3> least, most;
    least.fill(std::numeric_limits<float>::infinity());
    most.fill(-std::numeric_limits<float>::infinity());
    for (const double along : {-1.5, 0.0, 1.5}) {
      const auto v = at(q.x + side * reach_ * n.x - along * n.y,
                        q.y + side * reach_ * n.y + along * n.x);
      for (int c = 0; c < 3; ++c) {
        result.level[c] += v[c] / 3;
        least[c] = std::min(least[c], v[c]);
        most[c] = std::max(most[c], v[c]);
      }
    }
    for (int c = 0; c < 3; ++c) result.textured = result.textured || most[c] - least[c] > 2 * tolerance_;
    return result;
  }

  const float* pixels_;
  int64_t width_;
  int64_t height_;
  const std::vector<Point>& path_;
  double reach_;
  float tolerance_ = kLeastTolerance;
  double originX_ = 0;
  double originY_ = 0;
  double cell_ = 8;
  int64_t columns_ = 1;
  int64_t rows_ = 1;
  std::vector<std::vector<size_t>> cells_;
  std::vector<double> arcLength_;  // along the path to each point
};

// The pixels one repair reads and paints: the box, its distance plane, the ring around the
// repair, the pixels within the outer radius, and where each box pixel takes its source.
class Patch {
 public:
  Patch(const LinearImage& image, const Repair& repair) : r_(repair), box_(repair.box) {
    width_ = image.width();
    height_ = image.height();
    bw_ = box_.width();
    bh_ = box_.height();
    count_ = bw_ * bh_;
    const double clearance = 1.1 * r_.rOut;
    ringInner_ = 1.02 * r_.rOut;
    ringOuter_ = 1.02 * r_.rOut + std::max(0.6 * r_.rIn, 3.0);
    distance_ = distancePlane(box_, r_.path, std::max({r_.rOut, ringOuter_, clearance}));
    inside_ = collect(box_, [&](int64_t, int64_t, int64_t i) { return distance_[i] < r_.rOut; });
    sourceColumn_.resize(static_cast<size_t>(bw_));
    for (int64_t x = 0; x < bw_; ++x)
      sourceColumn_[x] = std::clamp<int64_t>(box_.x0 + x + r_.dx, 0, width_ - 1);
    sourceRow_.resize(static_cast<size_t>(bh_));
    for (int64_t y = 0; y < bh_; ++y)
      sourceRow_[y] = std::clamp<int64_t>(box_.y0 + y + r_.dy, 0, height_ - 1);
  }

  bool paintsNothing() const { return inside_.empty(); }

  // The scan's values where the repair may write, three a pixel.
  std::vector<float> scanValues(const float* pixels) const {
    std::vector<float> values(inside_.size() * 3);
    forChunks(static_cast<int64_t>(inside_.size()), [&](int64_t begin, int64_t end) {
      for (int64_t k = begin; k < end; ++k)
        for (int c = 0; c < 3; ++c) values[size_t(k * 3 + c)] = *at(pixels, inside_[k], c);
    });
    return values;
  }

  // Dust only blocks light, so healing it leaves no pixel darker than the scan had it: a fill
  // that read the ground darker than a light line, dot or grain beside the dust gives those
  // pixels back. A repair that darkened its area on the whole healed something lighter than
  // its ground (a hole in the emulsion, say) and stays as healed.
  void keepNoDarker(float* pixels, const std::vector<float>& before) const {
    const auto n = static_cast<int64_t>(inside_.size());
    double net = 0;
    for (int64_t k = 0; k < n; ++k)
      for (int c = 0; c < 3; ++c)
        net += double(*at(pixels, inside_[k], c)) - double(before[size_t(k * 3 + c)]);
    if (!(net > 0)) return;
    forChunks(n, [&](int64_t begin, int64_t end) {
      for (int64_t k = begin; k < end; ++k)
        for (int c = 0; c < 3; ++c) {
          float* p = at(pixels, inside_[k], c);
          *p = std::max(*p, before[size_t(k * 3 + c)]);
        }
    });
  }

  // Where a single find by the picture's structure lets the dust's repair write: the pixels
  // that stand out darker (light dust: lighter) than the picture with every dark thing narrower
  // than the find closed over, which keeps an edge and its blur where they lie, and the disc
  // out to those joined to the middle, freely; their neighbours, the dust's soft rim, no
  // further than that closed picture; the rest not at all. Empty when the find is no such one,
  // or its middle does not stand out.
  struct DustCover {
    std::vector<char> kind;    // per repair pixel: 0 kept, 1 up to `limit`, 2 free
    std::vector<float> limit;  // linear, three a pixel
    float sign = 1;
  };

  DustCover dustCover(const float* pixels, const std::array<std::vector<float>, 3>& outputs) const {
    if (r_.path.size() != 1 || !showsStructure()) return {};
    DustCover cover;
    cover.sign = dustSign(pixels, outputs);
    const int64_t closing = std::max(kClosing, wholeRadius(r_.rIn, 0) + 1);
    const auto closed = closedPicture(pixels, cover.sign, closing);
    auto dark = darkPixels(pixels, closed, cover.sign);
    if (dark.empty()) return {};
    // A find is drawn round its dust: when its middle does not stand out, the closing took
    // the dust for the picture (dust touching a darker area joins it), and all stays repaired.
    const double middle = std::max(kMiddle * r_.rIn, 1.0);
    for (size_t k = 0; k < inside_.size(); ++k)
      if (distance_[inside_[k]] <= middle && !dark[k]) return {};
    const auto darkBy = darkness(pixels, closed, cover.sign);
    // A speck is round: the part of it by a darker area, which the closing joins to that area,
    // lies no further from the middle than the part it shows, joined to the middle. Pixels far
    // fainter than the middle join it only as its soft rim, a pixel beyond its denser part (where
    // it lies over an edge, its part on the far side stands out less): mottling or a corner's
    // blur the closing bent, touching the speck, carried its reach over the whole find, and the
    // fill moved the corner.
    const float faint = kFaint * middleDarkening(darkBy, middle);
    std::vector<char> speck(static_cast<size_t>(count_), 0);
    std::vector<int64_t> todo;
    for (size_t k = 0; k < inside_.size(); ++k) {
      if (dark[k] && darkBy[0][k] + darkBy[1][k] + darkBy[2][k] >= faint) speck[inside_[k]] = 1;
      if (distance_[inside_[k]] <= middle) todo.push_back(inside_[k]);
    }
    double reach = 0;
    const auto grow = [&] {
      while (!todo.empty()) {
        const int64_t i = todo.back();
        todo.pop_back();
        reach = std::max(reach, distance_[i]);
        const int64_t x = i % bw_, y = i / bw_;
        for (int64_t j = std::max<int64_t>(y - 1, 0); j <= std::min(y + 1, bh_ - 1); ++j)
          for (int64_t m = std::max<int64_t>(x - 1, 0); m <= std::min(x + 1, bw_ - 1); ++m)
            if (speck[j * bw_ + m] == 1) speck[j * bw_ + m] = 2, todo.push_back(j * bw_ + m);
      }
    };
    for (const int64_t i : todo) speck[i] = 2;
    grow();
    const double rim = reach + kSoftRim;
    for (size_t k = 0; k < inside_.size(); ++k) {
      if (dark[k] && speck[inside_[k]] == 0 && distance_[inside_[k]] <= rim) speck[inside_[k]] = 1;
      if (speck[inside_[k]] == 2) todo.push_back(inside_[k]);
    }
    grow();
    // A dark pixel apart from the speck, beyond its reach and far fainter than its middle, is an
    // edge's or a rim's blur the closing bent, not a second speck: it keeps its tone.
    for (size_t k = 0; k < inside_.size(); ++k)
      if (dark[k] && speck[inside_[k]] != 2 && distance_[inside_[k]] > reach &&
          darkBy[0][k] + darkBy[1][k] + darkBy[2][k] < faint)
        dark[k] = 0;
    std::vector<char> plane(static_cast<size_t>(count_), 0);
    for (size_t k = 0; k < inside_.size(); ++k) {
      if (!dark[k] && distance_[inside_[k]] > reach) continue;
      const int64_t x = inside_[k] % bw_, y = inside_[k] / bw_;
      for (int64_t j = std::max<int64_t>(y - 1, 0); j <= std::min(y + 1, bh_ - 1); ++j)
        for (int64_t i = std::max<int64_t>(x - 1, 0); i <= std::min(x + 1, bw_ - 1); ++i)
          plane[j * bw_ + i] = 1;
    }
    cover.kind.resize(inside_.size());
    cover.limit.resize(inside_.size() * 3);
    for (size_t k = 0; k < inside_.size(); ++k) {
      cover.kind[k] = dark[k] || distance_[inside_[k]] <= reach ? 2 : plane[inside_[k]];
      for (int c = 0; c < 3; ++c) cover.limit[k * 3 + c] = std::pow(10.0f, closed[c][k]);
    }
    return cover;
  }

  static constexpr double kMiddle = 0.25;  // of the find's radius, all dust
  static constexpr float kFaint = 0.25f;   // of the middle's darkening
  static constexpr double kSoftRim = 1.0;  // px beyond a speck's denser part

  // The median darkening of the find's middle (summed over the channels), all dust; 0 when the
  // middle holds no pixel.
  float middleDarkening(const std::array<std::vector<float>, 3>& darkBy, double middle) const {
    std::vector<float> values;
    for (size_t k = 0; k < inside_.size(); ++k)
      if (distance_[inside_[k]] <= middle)
        values.push_back(darkBy[0][k] + darkBy[1][k] + darkBy[2][k]);
    return values.empty() ? 0.0f : Median::ofValues<float>(values);
  }

  // The pixels the dust does not cover keep the scan's values: a fill from the sides of an edge
  // draws the edge sharp and a pixel off, where the scan still shows it as it lies.
  void keepOffDust(float* pixels, const std::vector<float>& before, const DustCover& cover) const {
    forChunks(static_cast<int64_t>(inside_.size()), [&](int64_t begin, int64_t end) {
      for (int64_t k = begin; k < end; ++k) {
        if (cover.kind[k] == 2) continue;
        for (int c = 0; c < 3; ++c) {
          float* p = at(pixels, inside_[k], c);
          const float scan = before[size_t(k * 3 + c)];
          if (cover.kind[k] == 0) {
            *p = scan;
          } else {
            const float limit = cover.limit[size_t(k * 3 + c)];
            *p = cover.sign > 0 ? std::min(*p, std::max(limit, scan))
                                : std::max(*p, std::min(limit, scan));
          }
        }
      }
    });
  }

  // Ring pixels: just outside the repair, with a source position clear of its path.
  void findRing(const float* pixels) {
    const PathNeighbourhood path(r_.path, 1.1 * r_.rOut);
    ring_ = collect(box_, [&](int64_t x, int64_t y, int64_t i) {
      const double d = distance_[i];
      if (!(ringInner_ < d && d < ringOuter_)) return false;
      return !path.within(static_cast<double>(x + r_.dx) + 0.5,
                          static_cast<double>(y + r_.dy) + 0.5);
    });
    if (r_.steadyRing) {
      if (r_.path.size() == 1) split_ = splitByEdge(pixels);
      keepSteadyRing(pixels);
    }
    maskBlur_ = newBuffer(count_);
    fillBuffer(maskBlur_.get(), count_, 0.0f);
    for (int64_t i : ring_) maskBlur_[i] = 1.0f;
    tripleBoxBlur(maskBlur_.get(), scratch(), bw_, bh_, blurRadius());
  }

  // Where a chain crosses or follows an edge of the picture: every few spots (a radius apart),
  // the ground beside the chain around that spot, split by a straight edge when it shows one;
  // each pixel of the repair within reach of such a spot goes by the nearest, unless a spot past
  // the chain's first or last edge, or at a junction of three grounds, is nearer. With the
  // source's fine grain at the repair's pixels, by channel, when there is an edge.
  struct LocalEdges {
    std::vector<StraightEdge> edges;
    std::vector<int32_t> nearest;  // per box pixel: the index of its edge, or −1
    std::array<std::vector<float>, 3> grain;  // per repair pixel
    // Per repair pixel: the source's range round it, as far as its fine part reaches (log10,
    // the most of the channels).
    std::vector<float> sourceRange;
    int edgeAt(int64_t i) const { return nearest.empty() ? -1 : nearest[size_t(i)]; }
    // The source's fine grain, where the source is plain ground for the edge's grain: by an
    // edge or a line in the source, its fine part holds their blur, which would paint a shade
    // across the ground.
    std::array<float, 3> fineGrain(int64_t k, const StraightEdge& edge) const {
      if (!(sourceRange[size_t(k)] <= kPlainSource * std::max(edge.grain, kLeastGrain))) return {};
      return {grain[0][size_t(k)], grain[1][size_t(k)], grain[2][size_t(k)]};
    }
    static constexpr float kPlainSource = 6.0f;   // grain deviations
    static constexpr float kLeastGrain = 0.005f;  // log10
  };

  // A chain of dust finds: where a hair lies across or along the edges of the picture, a
  // source moved by one offset cannot match both sides everywhere, and the ring's correction
  // spreads one area's tone into the other. So a pixel that already looks like the ground on
  // one side of the chain stays as it is, and a pixel of the hair takes the value of the nearest
  // pixel across the chain that looks like its side; only where neither side is in reach does
  // the ordinary output remain, limited to the sides' range.
  std::array<std::vector<float>, 3> fromSidesOutputs(const float* pixels) {
    std::array<std::vector<float>, 3> outputs;
    for (int channel = 0; channel < 3; ++channel)
      outputs[channel] = r_.kind == SpotKind::heal ? healOutput(pixels, channel)
                                                   : fillOutput(pixels, channel);
    const SideFill sides(pixels, width_, height_, r_.path, r_.rOut + 1.5);
    const LocalEdges local = localEdges(pixels);
    edges_ = local.edges;
    edgeOf_ = local.nearest;
    const std::vector<char> ground = groundOfSides(sides, local, pixels);
    normal_.assign(inside_.size(), Point{0, 0});
    place_.resize(inside_.size());
    forChunks(static_cast<int64_t>(inside_.size()), [&](int64_t begin, int64_t end) {
      for (int64_t k = begin; k < end; ++k) {
        const int64_t i = inside_[k];
        const Point p = centreOf(i);
        place_[k] = sides.placeOf(p.x, p.y);
        const auto beside = [&](double px, double py) { return besideHair(ground, px, py); };
        std::array<float, 3> fill;
        for (int c = 0; c < 3; ++c) fill[c] = outputs[c][k];
        if (const int e = local.edgeAt(i); e >= 0) {
          const StraightEdge& edge = local.edges[size_t(e)];
          const auto value = here(pixels, i);
          if (const auto mixed = beside(p.x, p.y) ? blurMix(edge, p, value) : std::nullopt) {
            fill = *mixed;
            std::array<float, 3> drawn;
            if (alongEdge(edge, p, pixels, ground, drawn) && runsOnDarker(edge, value, fill, drawn))
              fill = drawn;
          } else if (isUnmarkedMix(edge, value))
            fill = value;
          else if (!alongEdge(edge, p, pixels, ground, fill) || !keepsColour(edge, value, fill))
            fillBySide(edge, p, value, local.fineGrain(k, edge), beside(p.x, p.y), fill);
        } else {
          normal_[k] = sides.normalAt(p.x, p.y);
          sides.fill(p.x, p.y, fill, beside);
        }
        for (int c = 0; c < 3; ++c) outputs[c][k] = fill[c];
      }
    });
    return outputs;
  }

  // A pixel of a hair away from any edge: the picture just beyond the hair's pixels (`dust`) on
  // either side of it along `normal`, by distance, so texture runs on through the hair. Nothing
  // without both sides in the box, or across an edge.
  std::optional<std::array<float, 3>> across(const float* pixels, Point p, Point normal,
                                             const std::vector<char>& dust) const {
    std::array<std::array<float, 3>, 2> value;
    std::array<double, 2> reach{};
    std::array<bool, 2> found{};
    for (int side = 0; side < 2; ++side) {
      const double sign = side ? -1.0 : 1.0;
      for (double t = 0.5; t <= 2 * r_.rOut + 2; t += 0.5) {
        const auto x = static_cast<int64_t>(std::floor(p.x + sign * t * normal.x)) - box_.x0;
        const auto y = static_cast<int64_t>(std::floor(p.y + sign * t * normal.y)) - box_.y0;
        if (x < 0 || y < 0 || x >= bw_ || y >= bh_) break;
        if (dust[y * bw_ + x]) continue;
        value[side] = here(pixels, y * bw_ + x);
        reach[side] = t;
        found[side] = true;
        break;
      }
    }
    if (!found[0] || !found[1]) return std::nullopt;
    // Sides far apart are an edge the hair crosses.
    float apart = 0;
    for (int c = 0; c < 3; ++c) apart += std::abs(value[0][c] - value[1][c]);
    if (apart > kEdgeApart) return std::nullopt;
    std::array<float, 3> mixed;
    for (int c = 0; c < 3; ++c)
      mixed[c] = float((value[0][c] * reach[1] + value[1][c] * reach[0]) / (reach[0] + reach[1]));
    return mixed;
  }

  // The three outputs blended in.
  void blendAll(float* pixels, const std::array<std::vector<float>, 3>& outputs) const {
    for (int channel = 0; channel < 3; ++channel)
      blendPatch(pixels, width_, box_, distance_, inside_, outputs[channel], channel, r_.rOut,
                 r_.rIn, r_.falloff, r_.opacity);
  }

  // A single speck on one ground: partly transparent dust lifted off the picture under it,
  // every pixel beyond the dust and its rim kept. False when it cannot be lifted.
  bool liftOverDust(float* pixels, const std::array<std::vector<float>, 3>& outputs) const {
    if (r_.path.size() != 1 || split_ || twoGrounds_) return false;
    float sign = dustSign(pixels, outputs);
    std::vector<char> dust = speckSeen(pixels, sign);
    if (dust.empty()) {
      const auto dark = darkPixels(pixels, outputs, sign);
      if (dark.empty()) return false;
      dust.assign(static_cast<size_t>(count_), 0);
      for (size_t k = 0; k < inside_.size(); ++k) dust[inside_[k]] = dark[k];
    }
    std::array<std::vector<float>, 3> lifted;
    if (!liftDust(pixels, width_, box_, distance_, ringOuter_, inside_, std::move(dust), sign, lifted,
                  lineAcross_.has_value()))
      return false;
    for (int c = 0; c < 3; ++c)
      blendPatch(pixels, width_, box_, distance_, inside_, lifted[c], c,
                 r_.rOut, r_.rOut, r_.falloff, r_.opacity);
    return true;
  }

  // The dust's reach: the distance from the path out to which a fair share of the pixels lie
  // clearly darker (or, for light dust, lighter) than the repair would paint them; nothing when
  // none do. The outer part of the repair, mostly the picture round the dust, tells how far the
  // picture itself strays from what the repair paints.
  std::optional<double> dustReach(const float* pixels,
                                  const std::array<std::vector<float>, 3>& outputs) const {
    if (!split_ && !twoGrounds_) {
      float sign = dustSign(pixels, outputs);
      if (const auto& speck = speckSeen(pixels, sign); !speck.empty()) return reachOf(speck);
    }
    const auto dark = darkPixels(pixels, outputs, dustSign(pixels, outputs));
    if (dark.empty()) return std::nullopt;
    const auto bins = static_cast<size_t>(std::ceil(r_.rOut / kBinWidth)) + 1;
    std::vector<int> all(bins, 0), darker(bins, 0);
    for (size_t k = 0; k < inside_.size(); ++k) {
      const auto b = static_cast<size_t>(distance_[inside_[k]] / kBinWidth);
      if (b >= bins) continue;
      ++all[b];
      darker[b] += dark[k];
    }
    for (size_t b = bins; b-- > 0;)
      if (all[b] > 0 && darker[b] >= kDarkShare * all[b]) return double(b + 1) * kBinWidth;
    return std::nullopt;
  }

  // A single find's speck as the picture round it shows it (box plane), or nothing.
  // The repair's own output can stand darker than the dust over texture, and so take the dust
  // for light: the picture's other way is tried too, and `sign` follows what it shows.
  // Looked for once: the lift and the dust's reach ask for it on the same pixels.
  const std::vector<char>& speckSeen(const float* pixels, float& sign) const {
    if (!speckLooked_ && r_.path.size() == 1) {
      speckSign_ = sign;
      speck_ = speckInPicture(pixels, width_, box_, distance_, r_.rIn,
                              std::min(r_.rIn + kSpeckRing, ringOuter_), speckSign_);
    }
    speckLooked_ = true;
    if (!speck_.empty()) sign = speckSign_;
    return speck_;
  }

  // How far the pixels of `speck` (box plane) reach from the path, to their far corners.
  double reachOf(const std::vector<char>& speck) const {
    double reach = 0;
    for (size_t i = 0; i < speck.size(); ++i)
      if (speck[i]) reach = std::max(reach, distance_[i] + kPixelHalf);
    return reach;
  }

  static constexpr double kPixelHalf = 0.7;
  static constexpr double kSpeckRing = 4.0;  // the ground round a speck, beyond the find's radius

  // Dust darkens a scan; +1 where the core of the repair lies more darker than the repair would
  // paint it than lighter, −1 the other way (a scan already turned positive, say).
  // Along a chain, stretch by stretch: a chain whose stretches go both ways holds something of
  // the picture besides its hair (a line it runs on along), and dust darkens a film's scan, so a
  // fair share of it running darker is the hair.
  float dustSign(const float* pixels, const std::array<std::vector<float>, 3>& outputs) const {
    double darker = 0, lighter = 0;
    const bool chain = r_.path.size() > 1 && place_.size() == inside_.size();
    const double stretch = std::max(2 * r_.rIn, kLeastStretch);
    std::vector<std::array<double, 2>> byStretch;
    for (size_t k = 0; k < inside_.size(); ++k)
      if (distance_[inside_[k]] < kCore * r_.rIn) {
        float d = 0;
        for (int c = 0; c < 3; ++c) d += outputs[c][k] - destination(pixels, inside_[k], c);
        (d > 0 ? darker : lighter) += std::abs(d);
        if (!chain) continue;
        const auto s = static_cast<size_t>(std::max(place_[k].along, 0.0) / stretch);
        if (s >= byStretch.size()) byStretch.resize(s + 1, {0.0, 0.0});
        byStretch[s][d > 0 ? 0 : 1] += std::abs(d);
      }
    if (chain && darker < lighter) {
      size_t seen = 0, dark = 0;
      for (const auto& [down, up] : byStretch)
        if (down + up > 0) ++seen, dark += down > up;
      if (seen > 0 && double(dark) >= kDarkStretches * double(seen)) return 1.0f;
    }
    return darker >= lighter ? 1.0f : -1.0f;
  }

  static constexpr double kCore = 0.5;
  static constexpr double kDarkStretches = 0.25;  // of a chain's stretches

  // Per repair pixel, whether it lies clearly darker (`sign` −1: lighter) than `outputs`, beyond
  // how far the picture itself strays from it in the repair's outer part; empty when the outer
  // part is too small to tell.
  std::vector<char> darkPixels(const float* pixels,
                               const std::array<std::vector<float>, 3>& outputs,
                               float sign) const {
    const std::vector<float> darkness = summedDarkness(pixels, outputs, sign);
    const auto spread = outerSpread(darkness);
    if (!spread) return {};
    const auto [bias, tolerance] = *spread;
    std::vector<char> dark(inside_.size());
    for (size_t k = 0; k < inside_.size(); ++k) dark[k] = darkness[k] - bias > tolerance;
    return dark;
  }

  // Per repair pixel, how much darker (`sign` −1: lighter) it lies than `outputs`, summed over
  // the channels.
  std::vector<float> summedDarkness(const float* pixels,
                                    const std::array<std::vector<float>, 3>& outputs,
                                    float sign) const {
    std::vector<float> darkness(inside_.size());
    for (size_t k = 0; k < inside_.size(); ++k) {
      float d = 0;
      for (int c = 0; c < 3; ++c) d += outputs[c][k] - destination(pixels, inside_[k], c);
      darkness[k] = sign * d;
    }
    return darkness;
  }

  // The median and the dark tolerance (summed over the channels) of how far the picture in the
  // repair's outer part strays from `darkness`'s reference; nothing when that part is too small.
  std::optional<std::pair<float, float>> outerSpread(const std::vector<float>& darkness) const {
    std::vector<float> outer;
    for (size_t k = 0; k < inside_.size(); ++k)
      if (distance_[inside_[k]] >= kOuterPart * r_.rIn) outer.push_back(darkness[k]);
    if (outer.size() < 12) return std::nullopt;
    const float bias = Median::ofValues<float>(outer);
    for (float& d : outer) d = std::abs(d - bias);
    return std::pair{
        bias, std::max(kLeastDarkness, kDarkDeviations * 1.4826f * Median::ofValues<float>(outer))};
  }

  // The repair's pixels with every dark thing narrower than a hair's reach closed over (the
  // greatest value of a square, then the least; the other way round for light dust), by
  // channel (log10): the picture round a hair with the hair taken out, its edges where they were.
  std::array<std::vector<float>, 3> closedPicture(const float* pixels, float sign,
                                                  int64_t closing = kClosing) const {
    const bool dark = sign > 0;
    std::array<std::vector<float>, 3> closed;
    std::vector<float> plane(static_cast<size_t>(count_)), scratch(static_cast<size_t>(count_));
    // Only the pixels a few squares from the repair count (a long chain's box is mostly far
    // from it): each row from the least to the greatest column of the repair's pixels in the
    // rows near it, widened by four squares' reach.
    const int64_t margin = 4 * closing;
    std::vector<int64_t> first(static_cast<size_t>(bh_), bw_), last(static_cast<size_t>(bh_), -1);
    for (const int64_t i : inside_) {
      const int64_t x = i % bw_, y = i / bw_;
      for (int64_t j = std::max<int64_t>(y - margin, 0); j <= std::min(y + margin, bh_ - 1); ++j)
        first[j] = std::min(first[j], x - margin), last[j] = std::max(last[j], x + margin);
    }
    for (int64_t y = 0; y < bh_; ++y)
      first[y] = std::max<int64_t>(first[y], 0), last[y] = std::min(last[y], bw_ - 1);
    const auto pass = [&](const std::vector<float>& in, std::vector<float>& out, bool rows,
                          bool most) {
      forChunks(bh_, [&](int64_t begin, int64_t end) {
        for (int64_t y = begin; y < end; ++y)
          for (int64_t x = first[y]; x <= last[y]; ++x) {
            float v = in[y * bw_ + x];
            for (int64_t d = -closing; d <= closing; ++d) {
              const int64_t xx = rows ? x + d : x, yy = rows ? y : y + d;
              if (xx < 0 || yy < 0 || xx >= bw_ || yy >= bh_) continue;
              const float u = in[yy * bw_ + xx];
              v = most ? std::max(v, u) : std::min(v, u);
            }
            out[y * bw_ + x] = v;
          }
      });
    };
    for (int c = 0; c < 3; ++c) {
      for (int64_t y = 0; y < bh_; ++y)
        for (int64_t x = first[y]; x <= last[y]; ++x)
          plane[y * bw_ + x] = destination(pixels, y * bw_ + x, c);
      pass(plane, scratch, true, dark);
      pass(scratch, plane, false, dark);
      pass(plane, scratch, true, !dark);
      pass(scratch, plane, false, !dark);
      closed[c].resize(inside_.size());
      for (size_t k = 0; k < inside_.size(); ++k) closed[c][k] = plane[inside_[k]];
    }
    return closed;
  }

  static constexpr int64_t kClosing = 3;
  static constexpr float kEdgeApart = 0.3f;  // log10, summed over the channels

  // A hair's repair painted only over the hair. Where the hair lets the picture through, its
  // density is lifted off; elsewhere its dark pixels and their neighbours are filled: away
  // from an edge, the picture either side runs on across it; by an edge, the sides' output
  // stays. Every other pixel keeps its own value.
  void onlyOverDust(const float* pixels, std::array<std::vector<float>, 3>& outputs) {
    const float sign = dustSign(pixels, outputs);
    const auto closed = closedPicture(pixels, sign);
    auto dark = darkPixels(pixels, closed, sign);
    if (dark.empty()) return;
    // The picture's own dark things the hair meets.
    std::vector<char> picture(static_cast<size_t>(count_), 0);
    auto darkBy = darkness(pixels, closed, sign);
    std::vector<char> offBand;
    {
      const auto all = dark;
      offBand = keepToHair(dark, darkBy);
      for (size_t k = 0; k < inside_.size(); ++k) picture[inside_[k]] = all[k] && !dark[k];
    }
    const std::vector<char> besideHair = pictureBesideHair(pixels, dark, darkBy);
    const std::vector<char> texture = textureBeside(pixels, dark, darkBy, offBand);
    addSpecksOnHair(pixels, sign, closed, dark, darkBy);
    const std::vector<char> ownTone = pictureTones(pixels, darkBy);
    const HairLift lift = liftHairOff(pixels, sign, dark, std::move(darkBy));
    // The lift reads the hair from all its dark pixels, texture and all; only the fill leaves
    // texture beside the hair alone.
    for (size_t k = 0; k < inside_.size(); ++k) {
      const bool lifted = !lift.lifted.empty() && lift.lifted[k];
      dark[k] = dark[k] && !texture[k] && !(besideHair[k] && !lifted);
    }
    std::vector<char> dust = withNeighbours(dark);
    // Only by the chain's ends, where a corner's tip meets the hair, and away from the edges
    // found, where the side a pixel lies on decides: elsewhere dense dust can take a side's tone.
    double longest = 0;
    for (const auto& place : place_) longest = std::max(longest, place.along);
    for (size_t k = 0; k < inside_.size(); ++k)
      if (ownTone[k] && (normal_[k].x != 0 || normal_[k].y != 0) &&
          (place_[k].along < r_.rOut || place_[k].along > longest - r_.rOut) &&
          (lift.lifted.empty() || !lift.lifted[k]))
        dust[inside_[k]] = 0;
    for (size_t k = 0; k < inside_.size(); ++k)
      if ((besideHair[k] || texture[k] == kTintedWhole) && (lift.lifted.empty() || !lift.lifted[k]))
        dust[inside_[k]] = 0;
    const auto strays = liftStrays(pixels, lift, sign, dust);
    const double reach = 2 * r_.rOut + 2;
    std::vector<size_t> crossed, spanned;
    std::vector<size_t> drawnAlong;  // of `crossed`, those drawn along the structure
    std::vector<int64_t> crossedAt;
    for (size_t k = 0; k < inside_.size(); ++k) {
      const int64_t i = inside_[k];
      std::optional<std::array<float, 3>> fill;
      // A stray lifted pixel is filled across the hair, but only where its sides agree: the
      // way along a structure is the less sure guess.
      const bool filledAcross = strays[k] && (normal_[k].x != 0 || normal_[k].y != 0) &&
                                !nearAny(picture, i, kMeeting) &&
                                !alongCrossing(pixels, picture, dust, i, normal_[k]) &&
                                (fill = across(pixels, centreOf(i), normal_[k], dust));
      if (filledAcross) {
        spanned.push_back(k);
      } else if (!lift.lifted.empty() && lift.lifted[k]) {
        if (strays[k]) {
          fill = strayLifted(pixels, lift, sign, dust, k, dark[k]);
        } else {
          fill = here(pixels, i);
          for (int c = 0; c < 3; ++c) (*fill)[c] += sign * lift.density[c][k];
        }
        liftedHair_.push_back(k);
      } else if (!dust[i]) {
        fill = here(pixels, i);
      } else if (normal_[k].x != 0 || normal_[k].y != 0) {
        if ((fill = alongCrossing(pixels, picture, dust, i, normal_[k]))) {
          crossed.push_back(k);
        } else {
          if (!nearAny(picture, i, kMeeting)) fill = across(pixels, centreOf(i), normal_[k], dust);
          if (fill) {
            spanned.push_back(k);
          } else {
            crossed.push_back(k), drawnAlong.push_back(k), crossedAt.push_back(i);
          }
        }
      }
      if (!fill) continue;
      for (int c = 0; c < 3; ++c) outputs[c][k] = (*fill)[c];
    }
    if (!drawnAlong.empty()) {
      // Where the sides across the hair disagree, an edge or a line crosses it: the hair's pixel
      // is drawn along the way it runs. Only along ways that cross the hair: one running with
      // the hair (a rim beside it) would reach round its curve to the other side.
      const auto logBox = logPlanes(pixels, &crossedAt, static_cast<int64_t>(std::ceil(reach)) + 4);
      for (const size_t k : drawnAlong) {
        const auto along =
            alongStructure(logBox.get(), box_, dust, centreOf(inside_[k]), reach, {}, normal_[k]);
        if (along)
          for (int c = 0; c < 3; ++c) outputs[c][k] = (*along)[c];
      }
    }
    carryLinesThrough(pixels, sign, closed, dust, lift, spanned, crossed, outputs);
    const auto onLine = runLinesThrough(pixels, sign, dust, spanned, crossed, outputs);
    spanHair(pixels, dust, spanned, crossed, outputs);
    keepWithinPicture(pixels, sign, dust, lift, onLine, outputs);
  }

  // A blob of texture beside a hair, narrower than the closing, stands out of the closed
  // picture too and joins the hair's dark pixels where the path strays across it. The hair
  // darkens its core by its density and its soft sides touch that core; dark pixels apart from
  // the core, darkening no more than the picture's own dark things away from the hair in the
  // repair's outer part (by a half: that part catches few blobs at their darkest), are texture.
  // Not by the path's ends, where a hair thins to its tip, nor a streak along the path, a stretch
  // of the hair fainter than its core. Returns those pixels, per repair pixel.
  std::vector<char> textureBeside(const float* pixels, const std::vector<char>& dark,
                                  const std::array<std::vector<float>, 3>& darkBy,
                                  const std::vector<char>& offBand) const {
    std::vector<char> texture(inside_.size(), 0);
    if (place_.size() != inside_.size()) return texture;
    const auto level = [&](size_t k) { return darkBy[0][k] + darkBy[1][k] + darkBy[2][k]; };
    std::vector<float> darkest;
    for (size_t k = 0; k < inside_.size(); ++k)
      if (dark[k]) darkest.push_back(level(k));
    if (darkest.size() < kLeastHairPixels) return texture;
    const float hair = Median::ofValues<float>(darkest);
    std::vector<int32_t> index(static_cast<size_t>(count_), -1);
    std::vector<char> core(static_cast<size_t>(count_), 0), held(static_cast<size_t>(count_), 0);
    for (size_t k = 0; k < inside_.size(); ++k) {
      index[inside_[k]] = static_cast<int32_t>(k);
      core[inside_[k]] = dark[k] && level(k) >= kCoreShare * hair;
    }
    float picture = 0;
    size_t away = 0;
    for (size_t k = 0; k < inside_.size(); ++k) {
      const int64_t i = inside_[k];
      held[i] = dark[k] && (core[i] || nearAny(core, i, 1));
      if (distance_[i] >= kOuterPart * r_.rIn && !nearAny(core, i, kAwayFromCore))
        picture = std::max(picture, level(k)), ++away;
    }
    if (away < kLeastHairPixels) return texture;
    const auto hairDark = hairDarkening(dark, darkBy);
    float tolerance = 0;
    if (hairDark) {
      std::vector<char> clear = withNeighbours(dark);
      for (char& c : clear) c = !c;
      tolerance = tintTolerance(pixels, clear);
    }
    double longest = 0;
    for (const auto& place : place_) longest = std::max(longest, place.along);
    std::vector<char> seen(static_cast<size_t>(count_), 0);
    std::vector<int64_t> stack, members;
    for (size_t first = 0; first < inside_.size(); ++first) {
      if (!dark[first] || held[inside_[first]] || seen[inside_[first]]) continue;
      members.clear();
      stack.assign(1, inside_[first]);
      seen[inside_[first]] = 1;
      float most = 0;
      bool byEnd = false;
      while (!stack.empty()) {
        const int64_t i = stack.back();
        stack.pop_back();
        members.push_back(i);
        const auto k = static_cast<size_t>(index[i]);
        most = std::max(most, level(k));
        byEnd = byEnd || place_[k].along < r_.rOut || place_[k].along > longest - r_.rOut;
        const int64_t x = i % bw_, y = i / bw_;
        for (int64_t j = std::max<int64_t>(y - 1, 0); j <= std::min(y + 1, bh_ - 1); ++j)
          for (int64_t q = std::max<int64_t>(x - 1, 0); q <= std::min(x + 1, bw_ - 1); ++q) {
            const int64_t n = j * bw_ + q;
            if (index[n] >= 0 && dark[size_t(index[n])] && !held[n] && !seen[n])
              seen[n] = 1, stack.push_back(n);
          }
      }
      // Dust darkens the channels alike: a whole off the hair's band that darkens them in other
      // shares than the hair is no fainter stretch of it, however dark or drawn out (the tip of
      // a wedge where a line meets an edge, closed over). On the band, where the closing reaches
      // across an edge, the hair's own rim can take the edge's colour.
      std::array<float, 3> mean{};
      for (const int64_t i : members)
        for (int c = 0; c < 3; ++c)
          mean[c] += darkBy[c][size_t(index[i])] / static_cast<float>(members.size());
      const bool off = !offBand.empty() && std::all_of(members.begin(), members.end(),
                                                       [&](int64_t i) { return offBand[i] != 0; });
      const bool tinted = off && hairDark && tintedApart(mean, *hairDark) > tolerance;
      if (byEnd || (!tinted && (most > kTextureReach * picture || alongPath(members, index))))
        continue;
      for (const int64_t i : members) texture[size_t(index[i])] = tinted ? kTintedWhole : 1;
    }
    return texture;
  }

  static constexpr char kTintedWhole = 2;       // textureBeside: the picture's, rim and all
  static constexpr float kCoreShare = 0.5f;     // of the median dark pixel's darkening
  static constexpr int64_t kAwayFromCore = 2;   // px, past the hair's soft sides and rim
  static constexpr float kTextureReach = 1.5f;  // of the picture's darkest away from the hair
  static constexpr size_t kLeastHairPixels = 12;

  // Whether pixels lie in a streak along the path (a stretch of the hair fainter than its core),
  // rather than in a blob: twice as long as wide, within 30° of the path's way.
  bool alongPath(const std::vector<int64_t>& members, const std::vector<int32_t>& index) const {
    double sx = 0, sy = 0, nx = 0, ny = 0;
    for (const int64_t i : members) {
      sx += double(i % bw_), sy += double(i / bw_);
      const Point n = normal_[size_t(index[i])];
      if (n.x * nx + n.y * ny < 0)
        nx -= n.x, ny -= n.y;
      else
        nx += n.x, ny += n.y;
    }
    const double count = double(members.size());
    if (count < 2) return false;
    const double mx = sx / count, my = sy / count;
    double xx = 0, yy = 0, xy = 0;
    for (const int64_t i : members) {
      const double dx = double(i % bw_) - mx, dy = double(i / bw_) - my;
      xx += dx * dx, yy += dy * dy, xy += dx * dy;
    }
    xx /= count, yy /= count, xy /= count;
    const double mid = (xx + yy) / 2,
                 apart = std::sqrt(std::max(0.0, (xx - yy) * (xx - yy) / 4 + xy * xy));
    const double major = mid + apart, minor = std::max(mid - apart, 1.0 / 12);
    if (major < kStreakLength * kStreakLength * minor) return false;
    const double angle = 0.5 * std::atan2(2 * xy, xx - yy);
    const double norm = std::hypot(nx, ny);
    if (!(norm > 0)) return true;
    // The path runs across its normal; the streak's way against it.
    const double across = std::abs(std::cos(angle) * nx + std::sin(angle) * ny) / norm;
    return across <= std::sin(kStreakTurn);
  }

  static constexpr double kStreakLength = 2.0;                 // of its width
  static constexpr double kStreakTurn = std::numbers::pi / 6;  // off the path's way

  // A hair crossing a thin line of the picture lighter than the ground (light dust: darker)
  // leaves the line's pixels under it filled with the ground: from across the hair, which
  // reads the ground beside the line, or lifted by the hair's density where the line changes
  // what the fit sees; and where the hair stands no darker than the picture closed over it,
  // its dark pixels break off on the line and the pixels between keep the hair's density.
  // Each such pixel (the hair's, lifted or filled, and one between the hair's dust along the
  // chain) takes the picture beyond the hair along the way through it whose ends agree best,
  // when both ends lie on a thin line running on along that way (`ridgeAt`), stand lighter
  // than the fill there, and lighter than the pixel in every channel alike, as dust leaves
  // them: the line runs on through the hair. A line ending under the hair has no such way.
  void carryLinesThrough(const float* pixels, float sign,
                         const std::array<std::vector<float>, 3>& closed,
                         const std::vector<char>& dust, const HairLift& lift,
                         std::vector<size_t>& spanned, std::vector<size_t>& crossed,
                         std::array<std::vector<float>, 3>& outputs) const {
    const auto spread = outerSpread(summedDarkness(pixels, closed, sign));
    if (!spread) return;
    const float tolerance = spread->second;
    const auto dustAt = [&](double x, double y) {
      const auto bx = static_cast<int64_t>(std::floor(x)) - box_.x0;
      const auto by = static_cast<int64_t>(std::floor(y)) - box_.y0;
      return bx >= 0 && by >= 0 && bx < bw_ && by < bh_ && dust[by * bw_ + bx];
    };
    std::vector<char> blocked = dust;
    std::vector<size_t> gaps;
    for (size_t k = 0; k < inside_.size(); ++k) {
      const int64_t i = inside_[k];
      const Point n = normal_[k];
      if (n.x == 0 && n.y == 0) continue;
      if (dust[i] || (!lift.lifted.empty() && lift.lifted[k])) {
        gaps.push_back(k);
        continue;
      }
      const Point p = centreOf(i);
      bool both = true;
      for (const double sideSign : {1.0, -1.0}) {
        bool seen = false;
        for (double t = 1.0; t <= r_.rOut && !seen; t += 0.5)
          seen = dustAt(p.x - sideSign * t * n.y, p.y + sideSign * t * n.x);
        both = both && seen;
      }
      if (both) gaps.push_back(k), blocked[i] = 1;
    }
    std::vector<char> carried(inside_.size(), 0);
    const double limit = 2 * r_.rOut + 2;
    for (const size_t k : gaps) {
      const int64_t i = inside_[k];
      const Point p = centreOf(i);
      const auto own = here(pixels, i);
      const double base = std::atan2(normal_[k].y, normal_[k].x);
      std::optional<std::array<float, 3>> best;
      float bestMismatch = std::numeric_limits<float>::infinity();
      const auto onLine = [&](Point way, int64_t end, double t, std::array<float, 3>& value) {
        value = here(pixels, end);
        return ridgeAt(pixels, blocked, p.x + t * way.x, p.y + t * way.y, way.x, way.y, sign,
                       tolerance);
      };
      forWaysAcross(p, base, limit, blocked, onLine, [&](const WayEnds& way) {
        std::array<float, 3> lighter{};
        std::array<float, 2> overFill{};
        for (int c = 0; c < 3; ++c) {
          for (int side = 0; side < 2; ++side)
            overFill[side] += sign * (way.value[side][c] - outputs[c][k]);
          lighter[c] = sign * (way.mixed[c] - own[c]);
        }
        const float most = *std::max_element(lighter.begin(), lighter.end());
        const float least = *std::min_element(lighter.begin(), lighter.end());
        if (lighter[0] + lighter[1] + lighter[2] <= tolerance || least < kUntouchedAlike * most ||
            std::min(overFill[0], overFill[1]) <= tolerance)
          return;
        // The ends lie on one line: they agree as the ground beside the hair does with itself,
        // or far better than they stand out of the fill (a way 1 px off a line's middle reads
        // its soft side at one end).
        const float agree = std::max(
            {kCrossingClear, 2 * tolerance, kLineAgreement * std::min(overFill[0], overFill[1])});
        if (way.mismatch <= agree && way.mismatch < bestMismatch)
          bestMismatch = way.mismatch, best = way.mixed;
      });
      if (!best) continue;
      for (int c = 0; c < 3; ++c) outputs[c][k] = (*best)[c];
      carried[k] = 1;
    }
    std::erase_if(spanned, [&](size_t k) { return carried[k] != 0; });
    std::erase_if(crossed, [&](size_t k) { return carried[k] != 0; });
    for (size_t k = 0; k < inside_.size(); ++k)
      if (carried[k]) crossed.push_back(k);
  }

  // A thin straight line of the picture running through a chain's repair: its axis and how far
  // from it the line and its blur reach (px).
  struct LineThrough {
    Point at;
    Point way;
    double reach = 0;
    // Past the walk's own reach, how far along it a pixel may find the picture clear of the
    // dust (px): a line at a shallow slant to a hair can lie under its dust all through the repair.
    double along = 0;
  };

  // The scan's luminance (log10, summed over the channels) at a pixel of the whole scan.
  float levelAt(const float* pixels, int64_t x, int64_t y) const {
    x = std::clamp<int64_t>(x, 0, width_ - 1), y = std::clamp<int64_t>(y, 0, height_ - 1);
    const float* p = pixels + (y * width_ + x) * 4;
    return logValue(p[0]) + logValue(p[1]) + logValue(p[2]);
  }

  // Whether a way through the repair turns off the chain's own way where it crosses (the axis
  // of the path's points over the stretch from `enter` to `leave` along it) by kLeastTurn: a
  // line of the picture crossing a hair at a slant runs long under its repair, but a way along
  // the hair itself keeps to the hair's own. A hair bowed or bent across a line can keep to the
  // line's way over the stretch as a whole; its points then stray off the way by more than the
  // inner radius, which the hair's own way, zigzag and all, never does.
  bool turnsOffPath(Point origin, Point way, double enter, double leave) const {
    double n = 0, mx = 0, my = 0;
    for (const Point& p : r_.path) {
      const double a = (p.x - origin.x) * way.x + (p.y - origin.y) * way.y;
      if (a >= enter && a <= leave) n += 1, mx += p.x, my += p.y;
    }
    if (n < 3) return false;
    mx /= n, my /= n;
    double sxx = 0, sxy = 0, syy = 0;
    for (const Point& p : r_.path) {
      const double a = (p.x - origin.x) * way.x + (p.y - origin.y) * way.y;
      if (a < enter || a > leave) continue;
      const double dx = p.x - mx, dy = p.y - my;
      sxx += dx * dx, sxy += dx * dy, syy += dy * dy;
    }
    const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
    const double along = std::abs(std::cos(angle) * way.x + std::sin(angle) * way.y);
    if (along < std::cos(kLeastTurn)) return true;
    double strays = 0;
    for (const Point& p : r_.path) {
      const double a = (p.x - origin.x) * way.x + (p.y - origin.y) * way.y;
      if (a < enter || a > leave) continue;
      strays = std::max(strays, std::abs((p.x - origin.x) * way.y - (p.y - origin.y) * way.x));
    }
    return strays > r_.rIn;
  }

  // The thin straight lines of the picture that cross a chain's repair. Along each way, every
  // line of pixels just outside the repair that stands out of the picture a few pixels to either
  // side of it, the same way, where it enters the repair and where it leaves, is a candidate;
  // the strongest, each apart from those taken, are kept when the picture across them shows a
  // thin line running on past the repair. Each must pass within `passing` of the path.
  std::vector<LineThrough> linesThrough(const float* pixels, double passing) const {
    std::vector<LineThrough> lines;
    std::vector<int64_t> band;
    for (int64_t i = 0; i < count_; ++i)
      if (distance_[i] >= r_.rOut + kOutsideRepair) band.push_back(i);
    if (band.size() < kLeastBand) return lines;
    // The luminance round the box, wide enough for every flank.
    const int64_t margin = static_cast<int64_t>(std::ceil(kRidgeFlankWay)) + 2;
    const int64_t pw = bw_ + 2 * margin, ph = bh_ + 2 * margin;
    std::vector<float> plane(static_cast<size_t>(pw * ph));
    for (int64_t y = 0; y < ph; ++y)
      for (int64_t x = 0; x < pw; ++x)
        plane[size_t(y * pw + x)] = levelAt(pixels, box_.x0 + x - margin, box_.y0 + y - margin);
    const auto planeAt = [&](double x, double y) {
      const auto px =
          std::clamp<int64_t>(static_cast<int64_t>(std::floor(x)) - box_.x0 + margin, 0, pw - 1);
      const auto py =
          std::clamp<int64_t>(static_cast<int64_t>(std::floor(y)) - box_.y0 + margin, 0, ph - 1);
      return plane[size_t(py * pw + px)];
    };
    const auto repairAt = [&](double x, double y) {
      const auto bx = static_cast<int64_t>(std::floor(x)) - box_.x0;
      const auto by = static_cast<int64_t>(std::floor(y)) - box_.y0;
      if (bx < 0 || by < 0 || bx >= bw_ || by >= bh_)
        return std::numeric_limits<double>::infinity();
      return distance_[by * bw_ + bx];
    };
    // The grain: the steps between neighbouring pixels of the band.
    std::vector<float> steps;
    for (const int64_t i : band) {
      const double x = double(box_.x0 + i % bw_) + 0.5, y = double(box_.y0 + i / bw_) + 0.5;
      steps.push_back(std::abs(planeAt(x, y) - planeAt(x + 1, y)));
    }
    const float grain = Median::ofValues<float>(steps) * 1.4826f / std::numbers::sqrt2_v<float>;
    const float least = std::max(kLineDeviations * grain, kLineLeastStand);
    struct Candidate {
      Point origin;
      Point way;
      std::array<std::pair<double, double>, 2> extent;
      float score = 0;
      bool slant = false;
    };
    std::vector<Candidate> candidates;
    const Point mid{double(box_.x0) + double(bw_) / 2, double(box_.y0) + double(bh_) / 2};
    const double halfDiagonal = std::hypot(double(bw_), double(bh_)) / 2 + 1;
    const auto offsets = static_cast<size_t>(2 * halfDiagonal) + 1;
    // A line at a shallow slant to the hair runs long under its repair, where a way a degree
    // or two off it drifts off its pixels: such crossings are also looked for along finer ways.
    for (int fine = 0; fine < kLineWays * kFinerWays; ++fine) {
      const bool coarse = fine % kFinerWays == 0;
      const double angle = coarse ? std::numbers::pi * (fine / kFinerWays) / kLineWays
                                  : std::numbers::pi * fine / (kLineWays * kFinerWays);
      const Point way{std::cos(angle), std::sin(angle)}, across{-way.y, way.x};
      std::vector<std::vector<std::pair<double, float>>> byOffset(offsets);
      for (const int64_t i : band) {
        const Point c = centreOf(i);
        const double dx = c.x - mid.x, dy = c.y - mid.y;
        const double u = dx * across.x + dy * across.y, a = dx * way.x + dy * way.y;
        // Above both flanks or below both: a ground pixel beside a line has it on one flank only.
        // A flank in the repair, on the hair, tells nothing.
        const float own = planeAt(c.x, c.y);
        const Point f1{c.x + kRidgeFlankWay * across.x, c.y + kRidgeFlankWay * across.y},
            f2{c.x - kRidgeFlankWay * across.x, c.y - kRidgeFlankWay * across.y};
        const bool clear1 = !(repairAt(f1.x, f1.y) < r_.rOut),
                   clear2 = !(repairAt(f2.x, f2.y) < r_.rOut);
        if (!clear1 && !clear2) continue;
        const float one = clear1 ? own - planeAt(f1.x, f1.y) : own - planeAt(f2.x, f2.y);
        const float other = clear2 ? own - planeAt(f2.x, f2.y) : one;
        const float stand = one > 0 && other > 0   ? std::min(one, other)
                            : one < 0 && other < 0 ? std::max(one, other)
                                                   : 0.0f;
        const auto b =
            static_cast<size_t>(std::clamp(std::lround(u + halfDiagonal), 0L, long(offsets - 1)));
        byOffset[b].push_back({a, stand});
      }
      for (size_t b = 0; b < offsets; ++b) {
        if (byOffset[b].size() < 2 * kLeastSide) continue;
        const double u = double(b) - halfDiagonal;
        const Point origin{mid.x + u * across.x, mid.y + u * across.y};
        // Where the line runs through the repair, and how near the hair it passes.
        double enter = std::numeric_limits<double>::infinity(), leave = -enter, nearest = enter;
        for (double a = -halfDiagonal; a <= halfDiagonal; a += 0.5) {
          const double d = repairAt(origin.x + a * way.x, origin.y + a * way.y);
          if (d < r_.rOut) enter = std::min(enter, a), leave = std::max(leave, a);
          nearest = std::min(nearest, d);
        }
        if (!(nearest <= passing)) continue;
        const bool slant = leave - enter > kLongestCrossing * r_.rOut;
        if (slant ? !turnsOffPath(origin, way, enter, leave) : !coarse) continue;
        for (const float sign : {1.0f, -1.0f}) {
          std::array<int, 2> all{}, stands{};
          std::array<std::pair<double, double>, 2> extent{std::pair{enter, enter},
                                                          std::pair{leave, leave}};
          float sum = 0;
          for (const auto& [a, stand] : byOffset[b]) {
            const int side = a < enter ? 0 : a > leave ? 1 : -1;
            if (side < 0 || (side == 0 && a < enter - kSideReach) ||
                (side == 1 && a > leave + kSideReach))
              continue;
            ++all[size_t(side)];
            if (sign * stand > least) {
              ++stands[size_t(side)], sum += sign * stand;
              auto& e = extent[size_t(side)];
              e.first = std::min(e.first, a), e.second = std::max(e.second, a);
            }
          }
          bool fair = true;
          for (int side = 0; side < 2; ++side)
            fair = fair && stands[size_t(side)] >= int(kLeastSide) &&
                   double(stands[size_t(side)]) >= kSideShare * double(all[size_t(side)]);
          if (fair)
            candidates.push_back({origin, way, extent, sum / float(stands[0] + stands[1]), slant});
        }
      }
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& x, const Candidate& y) { return x.score > y.score; });
    for (const Candidate& c : candidates) {
      // One line of the picture makes candidates at neighbouring ways and offsets.
      bool taken = false;
      for (const LineThrough& line : lines) {
        const double turn = std::abs(c.way.x * line.way.x + c.way.y * line.way.y);
        const double off = std::abs((c.origin.x - line.at.x) * -line.way.y +
                                    (c.origin.y - line.at.y) * line.way.x);
        taken = taken || (turn > kSameLineCos && off < kSameLineOff);
      }
      if (taken || lines.size() >= kMostLines) continue;
      if (auto line = lineOf(pixels, c.origin, c.way, c.extent, least)) {
        if (c.slant) line->along = 2 * halfDiagonal;
        lines.push_back(*line);
      }
    }
    return lines;
  }

  // The line along `way` through `origin`, seen just outside the repair at `extent` (along the
  // way from `origin`) on either side, when the picture across it there shows a thin line that
  // runs on past the repair.
  std::optional<LineThrough> lineOf(const float* pixels, Point origin, Point way,
                                    const std::array<std::pair<double, double>, 2>& extent,
                                    float least) const {
    const double mx = origin.x, my = origin.y;
    // The picture across the two showings, by offset from the axis: a thin line stands out of
    // the ground a few pixels to either side.
    const auto bins = static_cast<size_t>(2 * kProfileReach / kBinWidth) + 1;
    std::vector<std::vector<float>> byOffset(bins);
    for (int s = 0; s < 2; ++s)
      for (double t = extent[size_t(s)].first; t <= extent[size_t(s)].second; t += 0.5)
        for (size_t b = 0; b < bins; ++b) {
          const double u = double(b) * kBinWidth - kProfileReach;
          const double x = mx + t * way.x - u * way.y, y = my + t * way.y + u * way.x;
          const auto bx = static_cast<int64_t>(std::floor(x)) - box_.x0;
          const auto by = static_cast<int64_t>(std::floor(y)) - box_.y0;
          if (bx >= 0 && by >= 0 && bx < bw_ && by < bh_ && distance_[by * bw_ + bx] < r_.rOut)
            continue;
          byOffset[b].push_back(levelAt(pixels, static_cast<int64_t>(std::floor(x)),
                                        static_cast<int64_t>(std::floor(y))));
        }
    std::vector<float> profile(bins, std::numeric_limits<float>::quiet_NaN());
    for (size_t b = 0; b < bins; ++b)
      if (byOffset[b].size() >= 2) profile[b] = Median::ofValues<float>(byOffset[b]);
    std::vector<float> ground;
    for (size_t b = 0; b < bins; ++b) {
      const double u = std::abs(double(b) * kBinWidth - kProfileReach);
      if (u >= kGroundFrom && !std::isnan(profile[b])) ground.push_back(profile[b]);
    }
    if (ground.size() < 4) return std::nullopt;
    const float level = Median::ofValues<float>(ground);
    // The axis where the line stands out most, and its reach: the run of offsets round it still
    // standing out by kLineTail of that, short of the ground.
    size_t peak = bins;
    float most = 0;
    for (size_t b = 0; b < bins; ++b) {
      const double u = std::abs(double(b) * kBinWidth - kProfileReach);
      if (u <= kLineStraight && !std::isnan(profile[b]) && std::abs(profile[b] - level) > most)
        most = std::abs(profile[b] - level), peak = b;
    }
    if (peak == bins || most < least) return std::nullopt;
    size_t low = peak, high = peak;
    const auto stands = [&](size_t b) {
      return !std::isnan(profile[b]) && std::abs(profile[b] - level) >= kLineTail * most &&
             (profile[b] > level) == (profile[peak] > level);
    };
    while (low > 0 && stands(low - 1)) --low;
    while (high + 1 < bins && stands(high + 1)) ++high;
    const double lowU = double(low) * kBinWidth - kProfileReach,
                 highU = double(high) * kBinWidth - kProfileReach;
    if (lowU <= -kGroundFrom || highU >= kGroundFrom) return std::nullopt;
    const double middle = (lowU + highU) / 2;
    LineThrough line;
    line.way = way;
    line.at = {mx - middle * way.y, my + middle * way.x};
    line.reach = (highU - lowU) / 2 + kBinWidth;
    // The ways are a few degrees apart, which far along the line puts a pixel's offset off by a
    // good part of a pixel: the line is drawn anew through where it stands out at each showing
    // (its samples' weighted middle across the axis).
    std::array<Point, 2> centre;
    for (int s = 0; s < 2; ++s) {
      double weight = 0, offset = 0, along = 0;
      for (double t = extent[size_t(s)].first; t <= extent[size_t(s)].second; t += 0.5)
        for (double u = lowU; u <= highU + 1e-9; u += kBinWidth / 2) {
          const double x = mx + t * way.x - u * way.y, y = my + t * way.y + u * way.x;
          const auto bx = static_cast<int64_t>(std::floor(x)) - box_.x0;
          const auto by = static_cast<int64_t>(std::floor(y)) - box_.y0;
          if (bx >= 0 && by >= 0 && bx < bw_ && by < bh_ && distance_[by * bw_ + bx] < r_.rOut)
            continue;
          const float stand = (profile[peak] > level ? 1.0f : -1.0f) *
                              (levelAt(pixels, static_cast<int64_t>(std::floor(x)),
                                       static_cast<int64_t>(std::floor(y))) -
                               level);
          if (!(stand > 0)) continue;
          weight += stand, offset += stand * u, along += stand * t;
        }
      if (!(weight > 0)) return std::nullopt;
      offset /= weight, along /= weight;
      centre[size_t(s)] = {mx + along * way.x - offset * way.y,
                           my + along * way.y + offset * way.x};
    }
    {
      double dx = centre[1].x - centre[0].x, dy = centre[1].y - centre[0].y;
      const double length = std::hypot(dx, dy);
      if (!(length > 0)) return std::nullopt;
      dx /= length, dy /= length;
      if (dx * way.x + dy * way.y < 0) dx = -dx, dy = -dy;
      // A redrawn line turned far off the way found is no straight line through both.
      if (dx * way.x + dy * way.y < kSameLineCos) return std::nullopt;
      line.way = {dx, dy};
      line.at = centre[0];
    }
    // A line of the picture runs on straight well past the repair on both sides, where a blob
    // of texture, or two lined up by chance, soon stops. Over another ground the line can stand
    // out the other way.
    const double flank = line.reach + kFlankPast;
    const auto levelNear = [&](double x, double y) {
      return levelAt(pixels, static_cast<int64_t>(std::floor(x)),
                     static_cast<int64_t>(std::floor(y)));
    };
    for (int s = 0; s < 2; ++s) {
      const bool lower = extent[size_t(s)].first < extent[size_t(1 - s)].first;
      const double start = lower ? extent[size_t(s)].second : extent[size_t(s)].first;
      const double dir = lower ? -1.0 : 1.0;
      int stands = 0, all = 0;
      for (double t = 0; t <= kRunsOn; t += 1.0, ++all) {
        const double cx = mx - middle * way.y + (start + dir * t) * way.x,
                     cy = my + middle * way.x + (start + dir * t) * way.y;
        const float left = levelNear(cx - flank * way.y, cy + flank * way.x);
        const float right = levelNear(cx + flank * way.y, cy - flank * way.x);
        for (const float sign : {1.0f, -1.0f}) {
          float ridge = -std::numeric_limits<float>::infinity();
          for (const double across : {-1.0, 0.0, 1.0})
            ridge = std::max(ridge, sign * levelNear(cx - across * way.y, cy + across * way.x));
          if (ridge - sign * left > kRunsOnShare * most &&
              ridge - sign * right > kRunsOnShare * most) {
            ++stands;
            break;
          }
        }
      }
      if (double(stands) < kRunsOnSteady * double(all)) return std::nullopt;
    }
    return line;
  }

  static constexpr double kOutsideRepair = 0.5;  // px past the repair's outline
  static constexpr size_t kLeastBand = 24;
  static constexpr float kLineDeviations = 5.0f;   // grain deviations a ridge stands out
  static constexpr float kLineLeastStand = 0.03f;  // log10, summed over the channels
  static constexpr double kRidgeFlankWay = 3.5;    // px: past a line 4 px wide and its blur
  static constexpr int kLineWays = 60;             // ways tried over half a turn
  static constexpr int kFinerWays = 3;             // for long crossings: 1°
  static constexpr size_t kLeastSide = 3;          // pixels standing out on each side
  static constexpr double kSideShare = 0.75;       // of the pixels on a side near the repair
  static constexpr double kSideReach = 6.0;        // px past the repair, along the line
  static constexpr double kLongestCrossing = 6.0;  // repair radii: a way along the hair
  static constexpr double kLeastTurn = 0.14;       // rad (8°): off the hair's way, past its bow
  static constexpr double kSameLineCos = 0.985;    // 10°
  static constexpr double kSameLineOff = 3.0;      // px
  static constexpr size_t kMostLines = 4;
  static constexpr double kLineStraight = 2.0;  // px off the axis the line's peak may lie
  static constexpr double kProfileReach = 6.0;
  static constexpr double kGroundFrom = 4.0;    // px off the axis: past a 4 px line's blur
  static constexpr float kLineTail = 0.15f;     // of the line's contrast
  static constexpr double kFlankPast = 1.5;     // px past the line's blur
  static constexpr double kRunsOn = 12.0;       // px past the repair
  static constexpr float kRunsOnShare = 0.5f;   // of the line's contrast
  static constexpr double kRunsOnSteady = 0.8;  // of the places along it

  // The picture along `line` at repair pixel i's own offset from its axis, from the first
  // place `clearAt` on each side (within `limit`) on past pixels clear of `dust`, by distance;
  // and how much darker (light dust: lighter) than each side the pixel lies, summed over the
  // channels. Clear of the dust a pixel lies between its two sides; under it, darker than both.
  // Nothing when a side shows no clear pixel.
  template <typename Clear>
  std::optional<std::pair<std::array<float, 3>, std::array<float, 2>>> alongLine(
      const float* pixels, int64_t i, const LineThrough& line, double limit, const Clear& clearAt,
      const std::vector<char>& dust, float sign) const {
    const Point p = centreOf(i);
    std::array<std::array<float, 3>, 2> value;
    std::array<double, 2> reach{};
    for (int s = 0; s < 2; ++s) {
      const double dir = s ? -1.0 : 1.0;
      double first = 0;
      for (double t = 0.5; t <= limit && first == 0; t += 0.5)
        if (clearAt(p.x + dir * t * line.way.x, p.y + dir * t * line.way.y)) first = t;
      // The clear pixels a little way on whose centres lie at this pixel's offset from the
      // axis: across a line a pixel's offset is its tone.
      const auto found = atOffset(pixels, p, {dir * line.way.x, dir * line.way.y}, first, dust);
      if (!(first > 0) || !found) return std::nullopt;
      value[size_t(s)] = found->first, reach[size_t(s)] = found->second;
    }
    std::array<float, 3> mixed;
    std::array<float, 2> below{};
    const auto own = here(pixels, i);
    for (int c = 0; c < 3; ++c) {
      mixed[c] = float((value[0][c] * reach[1] + value[1][c] * reach[0]) / (reach[0] + reach[1]));
      for (int s = 0; s < 2; ++s) below[size_t(s)] += sign * (value[size_t(s)][c] - own[c]);
    }
    return std::pair{mixed, below};
  }

  // Whether the place (x, y) lies clear of `mask`: the pixel holding it, or with `nearFour` the
  // four whose centres surround it (a hair's blur reaches past its mask).
  bool clearOf(const std::vector<char>& mask, double x, double y, bool nearFour) const {
    const double shift = nearFour ? 0.5 : 0.0;
    const auto fx = static_cast<int64_t>(std::floor(x - shift)),
               fy = static_cast<int64_t>(std::floor(y - shift));
    const int64_t span = nearFour ? 1 : 0;
    for (int64_t j = fy; j <= fy + span; ++j)
      for (int64_t q = fx; q <= fx + span; ++q) {
        const int64_t bx = q - box_.x0, by = j - box_.y0;
        if (bx >= 0 && by >= 0 && bx < bw_ && by < bh_ && mask[size_t(by * bw_ + bx)]) return false;
      }
    return true;
  }

  // Walks the repair's pixels (those of `mask` only, unless `wholeRepair`) within reach of
  // each line in turn and hands `take` each one's picture along the line, read past `mask`
  // within `limit`, and how much darker (light dust: lighter) than both sides it stands. The
  // first line that reads a pixel takes it; the pixels taken are marked.
  template <typename Take>
  std::vector<char> walkLines(const float* pixels, float sign,
                              const std::vector<LineThrough>& lines, const std::vector<char>& mask,
                              bool wholeRepair, bool nearFour, double limit,
                              const Take& take) const {
    std::vector<char> taken(inside_.size(), 0);
    const auto clearAt = [&](double x, double y) { return clearOf(mask, x, y, nearFour); };
    for (const LineThrough& line : lines)
      for (size_t k = 0; k < inside_.size(); ++k) {
        const int64_t i = inside_[k];
        if (taken[k] || (!wholeRepair && !mask[size_t(i)])) continue;
        const Point p = centreOf(i);
        const double u = (p.x - line.at.x) * -line.way.y + (p.y - line.at.y) * line.way.x;
        if (std::abs(u) > line.reach + kLineMargin) continue;
        const auto along =
            alongLine(pixels, i, line, std::max(limit, line.along), clearAt, mask, sign);
        if (!along) continue;
        const auto& [mixed, below] = *along;
        take(k, mixed, std::min(below[0], below[1]));
        taken[k] = 1;
      }
    return taken;
  }

  // The hair's pixels on a thin line of the picture that crosses the repair, and the ground
  // just beside it, take the picture along the line at their own offset from its axis, from
  // past the dust on both sides, by distance: the line runs on through the hair with its width,
  // level and blur, and the ground beside it comes from its own side. A pixel standing no
  // darker (light dust: lighter) than that is clear of the dust and keeps its value. Returns the
  // pixels that took the line.
  std::vector<char> runLinesThrough(const float* pixels, float sign, const std::vector<char>& dust,
                                    std::vector<size_t>& spanned, std::vector<size_t>& crossed,
                                    std::array<std::vector<float>, 3>& outputs) const {
    std::vector<char> onLine(inside_.size(), 0);
    const auto lines = linesThrough(pixels, r_.rIn);
    if (lines.empty()) return onLine;
    const auto drawn = walkLines(pixels, sign, lines, dust, false, true, 4 * r_.rOut + 8,
                                 [&](size_t k, const std::array<float, 3>& mixed, float darker) {
                                   const auto own = here(pixels, inside_[k]);
                                   onLine[k] = darker > kLineClear;
                                   for (int c = 0; c < 3; ++c)
                                     outputs[c][k] = darker > kLineClear ? mixed[c] : own[c];
                                 });
    std::erase_if(spanned, [&](size_t k) { return drawn[k] != 0; });
    std::erase_if(crossed, [&](size_t k) { return drawn[k] != 0; });
    for (size_t k = 0; k < inside_.size(); ++k)
      if (drawn[k]) crossed.push_back(k);
    return onLine;
  }

  // A thin straight line of the picture crossing a single find's repair, read on the scan
  // before healing: each repair pixel within the line's reach takes the picture along the line
  // at its own offset from the axis, from past the repair on both sides, by distance, when it
  // stands darker (light dust: lighter) than both by kLineClear; otherwise the scan's own value
  // (no number).
  // So the line runs on through the speck with its width, level and blur, and a fill of the
  // ground round the speck neither breaks it nor spreads its tone. Repair index and log value.
  std::vector<std::pair<size_t, std::array<float, 3>>> linesOverSpeck(const float* pixels,
                                                                      float sign) const {
    std::vector<std::pair<size_t, std::array<float, 3>>> drawn;
    if (r_.path.size() != 1) return drawn;
    // A line crossing only the repair's outer part still takes the fill of the speck's ground.
    const auto lines = linesThrough(pixels, r_.rOut);
    if (lines.empty()) return drawn;
    std::vector<char> repair(static_cast<size_t>(count_), 0);
    for (const int64_t i : inside_) repair[size_t(i)] = 1;
    walkLines(pixels, sign, lines, repair, true, false, 2 * r_.rOut + 4,
              [&](size_t k, const std::array<float, 3>& mixed, float darker) {
                // Clear of the dust: the scan's own value, marked by a value that is no number.
                constexpr float kScan = std::numeric_limits<float>::quiet_NaN();
                drawn.push_back({k, darker > kLineClear ? mixed : std::array{kScan, kScan, kScan}});
              });
    return drawn;
  }

  // Writes what `linesOverSpeck` drew, blended as the repair blends, over the scan's values.
  void paintLines(float* pixels, const std::vector<float>& before,
                  const std::vector<std::pair<size_t, std::array<float, 3>>>& drawn) const {
    for (const auto& [k, value] : drawn) {
      const double d = distance_[inside_[k]];
      const float w = blendWeight(d, r_.rIn, r_.falloff, r_.opacity);
      for (int c = 0; c < 3; ++c) {
        const float scan = before[k * 3 + size_t(c)];
        *at(pixels, inside_[k], c) =
            std::isnan(value[c]) ? scan : scan + w * (std::pow(10.0f, value[c]) - scan);
      }
    }
  }

  // The mean of the pixels clear of `dust`, along `way` from p between `from` and a few pixels
  // further, whose centres lie within a third of a pixel of p's offset across the way, and how
  // far along they lie; nothing when none does. Along a line a few degrees off a row or column,
  // the pixel centres there can all lie further off than that, between two rows: then those
  // within half a pixel of the offset, which always holds one.
  std::optional<std::pair<std::array<float, 3>, double>> atOffset(
      const float* pixels, Point p, Point way, double from, const std::vector<char>& dust) const {
    std::array<float, 3> sum{};
    double along = 0;
    int n = 0;
    std::vector<int64_t> seen;
    for (const double match : {kOffsetMatch, kOffsetNearest}) {
      for (double t = from; t <= from + kOffsetStretch; t += 0.5) {
        const auto cx = static_cast<int64_t>(std::floor(p.x + t * way.x)),
                   cy = static_cast<int64_t>(std::floor(p.y + t * way.y));
        for (int64_t y = cy - 1; y <= cy + 1; ++y)
          for (int64_t x = cx - 1; x <= cx + 1; ++x) {
            if (x < 0 || y < 0 || x >= width_ || y >= height_) continue;
            const double qx = double(x) + 0.5 - p.x, qy = double(y) + 0.5 - p.y;
            const double a = qx * way.x + qy * way.y, off = qx * -way.y + qy * way.x;
            if (std::abs(off) > match || a < from - 0.5 || a > from + kOffsetStretch) continue;
            const int64_t bx = x - box_.x0, by = y - box_.y0;
            if (bx >= 0 && by >= 0 && bx < bw_ && by < bh_ && dust[by * bw_ + bx]) continue;
            const int64_t i = y * width_ + x;
            if (std::find(seen.begin(), seen.end(), i) != seen.end()) continue;
            seen.push_back(i);
            for (int c = 0; c < 3; ++c) sum[c] += logValue(pixels[i * 4 + c]);
            along += a, ++n;
          }
      }
      if (n > 0) break;
    }
    if (n == 0) return std::nullopt;
    for (int c = 0; c < 3; ++c) sum[c] /= float(n);
    return std::pair{sum, along / n};
  }

  static constexpr double kOffsetStretch = 4.0;  // px along the line past the dust
  static constexpr double kOffsetMatch = 0.35;   // px across it
  static constexpr double kOffsetNearest = 0.5;  // px across it, when none lies within the above
  static constexpr double kLineMargin = 0.5;     // px of ground beside the line's blur
  static constexpr float kLineClear = 0.08f;     // log10, summed over the channels

  // Whether the way (dx, dy) runs on along a thin line from (x, y), where the hair leaves it:
  // of the points there and every 1.5 px on out to 7.5 px whose flanks, kRidgeFlank px to
  // either side, both lie clear of the dust, at kRidgeTold or more and at every one of them the
  // lightest (dark dust: darkest) pixel within a pixel across the way stands lighter than both
  // flanks by `tolerance`. A way a pixel off the line's middle still follows it; a flank in the
  // dust tells nothing (the line leaves the hair at a slant); a blob of texture beside the hair
  // stands out at one point, not along the way, and a light blob of gravel a few points long
  // falls back to its flanks somewhere along it, where a line keeps standing out.
  bool ridgeAt(const float* pixels, const std::vector<char>& blocked, double x, double y, double dx,
               double dy, float sign, float tolerance) const {
    // Pixels of the whole scan: a line leaving the hair at a slant reaches its flanks' clear
    // stretch out past the repair's box.
    const auto pixelAt = [&](double px, double py) -> int64_t {
      const auto ix = static_cast<int64_t>(std::floor(px)),
                 iy = static_cast<int64_t>(std::floor(py));
      if (ix < 0 || iy < 0 || ix >= width_ || iy >= height_) return -1;
      const int64_t cx = ix - box_.x0, cy = iy - box_.y0;
      if (cx >= 0 && cy >= 0 && cx < bw_ && cy < bh_ && blocked[cy * bw_ + cx]) return -1;
      return iy * width_ + ix;
    };
    const auto level = [&](int64_t i) {
      float sum = 0;
      for (int c = 0; c < 3; ++c) sum += sign * logValue(pixels[i * 4 + c]);
      return sum;
    };
    int stands = 0, falls = 0;
    for (const double further : {0.0, 1.5, 3.0, 4.5, 6.0, 7.5}) {
      const double qx = x + further * dx, qy = y + further * dy;
      if (pixelAt(qx, qy) < 0) break;
      float ridge = -std::numeric_limits<float>::infinity();
      for (const double across : {-1.0, 0.0, 1.0})
        if (const int64_t i = pixelAt(qx - across * dy, qy + across * dx); i >= 0)
          ridge = std::max(ridge, level(i));
      const int64_t left = pixelAt(qx - kRidgeFlank * dy, qy + kRidgeFlank * dx);
      const int64_t right = pixelAt(qx + kRidgeFlank * dy, qy - kRidgeFlank * dx);
      if (left < 0 || right < 0) continue;
      (ridge - level(left) > tolerance && ridge - level(right) > tolerance ? stands : falls)++;
    }
    return stands >= kRidgeTold && falls == 0;
  }

  static constexpr double kRidgeFlank = 3.5;  // pixels: past a line 4 px wide and its blur
  static constexpr int kRidgeTold = 2;        // points with both flanks clear: a line, not a blob
  static constexpr float kLineAgreement = 0.25f;  // of how far a line's ends stand out

  // Dust only darkens: a pixel of the hair or beside it healed lighter, in every channel, than
  // all the picture clear of the hair round it and than the scan had it was given a tone the
  // picture there does not hold (its sides read far along the hair where the chain's way turns,
  // a cover misjudged where the chain doubles back), and takes the lightest of those. Not a
  // pixel `onLine`: it took the line past the dust at its own offset, and where the hair lies
  // along a light line no clear pixel close by holds the line's core.
  void keepWithinPicture(const float* pixels, float sign, const std::vector<char>& dust,
                         const HairLift& lift, const std::vector<char>& onLine,
                         std::array<std::vector<float>, 3>& outputs) const {
    forChunks(static_cast<int64_t>(inside_.size()), [&](int64_t begin, int64_t end) {
      for (int64_t k = begin; k < end; ++k) {
        const int64_t i = inside_[k];
        if (onLine[size_t(k)]) continue;
        if (!dust[i] && (lift.lifted.empty() || !lift.lifted[k])) continue;
        auto range = clearRange(pixels, dust, i);
        if (!range) range = clearRange(pixels, dust, i, kUntouchedReach);
        if (!range) continue;
        // Sides across the hair far apart: an edge runs along under it, and the hair can cover
        // the pixel's own side within those pixels, leaving the far side alone clear close by.
        // Both sides bound what it hides. (Where they agree, the fill is read across the hair.)
        const auto one = clearAcross(pixels, dust, size_t(k), 1.0),
                   other = clearAcross(pixels, dust, size_t(k), -1.0);
        if (one && other) {
          float apart = 0;
          for (int c = 0; c < 3; ++c) apart += std::abs((*one)[c] - (*other)[c]);
          if (apart > kEdgeApart) widen(*range, *one), widen(*range, *other);
        }
        // Dust darkens the channels alike: a fill lighter in some channels only shows a tone of
        // the pixel's own (a colour fringe along an edge the hair hides), not dust left on it.
        std::array<float, 3> bound;
        bool past = true;
        for (int c = 0; c < 3; ++c) {
          const float own = destination(pixels, i, c);
          bound[c] = sign > 0 ? std::max(own, range->second[c] + kPictureMargin)
                              : std::min(own, range->first[c] - kPictureMargin);
          past = past && sign * (outputs[c][k] - bound[c]) > kPictureMargin;
        }
        if (!past) continue;
        for (int c = 0; c < 3; ++c)
          outputs[c][k] =
              sign > 0 ? std::min(outputs[c][k], bound[c]) : std::max(outputs[c][k], bound[c]);
      }
    });
  }

  static constexpr float kPictureMargin = 0.02f;  // log10: the grain a fill carries

  // A speck lying on the hair, wider than the closing, survives it whole and would stay as the
  // picture. Closed over again with a wider square, it is a round patch inside the repair that
  // the narrow closing kept and that darkens the channels alike, where the picture's wide dark
  // things (an area, a patch of texture) run out of the repair or carry a colour of their own.
  // Its pixels are dust, judged against the wider closing.
  void addSpecksOnHair(const float* pixels, float sign,
                       const std::array<std::vector<float>, 3>& closed, std::vector<char>& dark,
                       std::array<std::vector<float>, 3>& darkBy) const {
    const auto wide = closedPicture(pixels, sign, kSpeckClosing);
    const auto wideDark = darkPixels(pixels, wide, sign);
    if (wideDark.empty()) return;
    std::vector<int32_t> repairIndex(static_cast<size_t>(count_), -1);
    for (size_t k = 0; k < inside_.size(); ++k) repairIndex[inside_[k]] = static_cast<int32_t>(k);
    std::vector<char> candidate(static_cast<size_t>(count_), 0);
    for (size_t k = 0; k < inside_.size(); ++k) {
      if (!wideDark[k]) continue;
      float kept = 0, all = 0;
      for (int c = 0; c < 3; ++c) {
        kept += sign * (wide[c][k] - closed[c][k]);
        all += sign * (wide[c][k] - destination(pixels, inside_[k], c));
      }
      candidate[inside_[k]] = all > 0 && kept > kSpeckKept * all;
    }
    std::vector<int64_t> stack, members;
    std::vector<char> seen(static_cast<size_t>(count_), 0);
    for (const int64_t start : inside_) {
      if (!candidate[start] || seen[start]) continue;
      members.clear();
      stack.assign(1, start);
      seen[start] = 1;
      int rim = 0;
      double cx = 0, cy = 0;
      while (!stack.empty()) {
        const int64_t i = stack.back();
        stack.pop_back();
        members.push_back(i);
        const int64_t x = i % bw_, y = i / bw_;
        cx += double(x), cy += double(y);
        bool atRim = false;
        for (int64_t j = y - 1; j <= y + 1; ++j)
          for (int64_t q = x - 1; q <= x + 1; ++q) {
            if (j < 0 || q < 0 || j >= bh_ || q >= bw_ || repairIndex[j * bw_ + q] < 0) {
              atRim = true;
              continue;
            }
            if (candidate[j * bw_ + q] && !seen[j * bw_ + q])
              seen[j * bw_ + q] = 1, stack.push_back(j * bw_ + q);
          }
        rim += atRim;
        // A hair across the speck cuts it: the part beyond the hair's band is the same speck.
        for (int64_t dy = -1; dy <= 1; ++dy)
          for (int64_t dx = -1; dx <= 1; ++dx) {
            if (!dx && !dy) continue;
            for (int64_t t = 1; t <= kAcrossHair; ++t) {
              const int64_t q = x + t * dx, j = y + t * dy;
              if (j < 0 || q < 0 || j >= bh_ || q >= bw_ || repairIndex[j * bw_ + q] < 0) break;
              const int64_t next = j * bw_ + q;
              if (candidate[next]) {
                if (t > 1 && !seen[next]) seen[next] = 1, stack.push_back(next);
                break;
              }
              if (!dark[size_t(repairIndex[next])]) break;
            }
          }
      }
      const double n = double(members.size());
      if (n < kLeastSpeckPixels) continue;
      cx /= n, cy /= n;
      double reach = 0;
      std::array<double, 3> mean{};
      for (const int64_t i : members) {
        reach = std::max(reach, std::hypot(double(i % bw_) - cx, double(i / bw_) - cy));
        for (int c = 0; c < 3; ++c)
          mean[c] += sign * (wide[c][size_t(repairIndex[i])] - destination(pixels, i, c)) / n;
      }
      reach += 0.5;
      const double least = std::min({mean[0], mean[1], mean[2]});
      const double most = std::max({mean[0], mean[1], mean[2]});
      // Round, with the hair's band across it, inside the repair, grey and plainly dense.
      const double round = n + double(hairAcross(members, dark, repairIndex));
      if (round < kSpeckRoundness * std::numbers::pi * reach * reach || rim > kSpeckRim * n ||
          least < kSpeckGrey * most || least < kLeastSpeckDensity)
        continue;
      for (const int64_t i : members) {
        const auto k = size_t(repairIndex[i]);
        dark[k] = 1;
        for (int c = 0; c < 3; ++c) darkBy[c][k] = sign * (wide[c][k] - destination(pixels, i, c));
      }
    }
  }

  // The hair's dark pixels (`dark`, per repair pixel) off `members` (box indices) lying between
  // pixels of theirs along their row or their column: a hair across a speck takes its band out
  // of the patch the narrow closing keeps, and those pixels are the speck's as much as the
  // hair's. None when most of the patch lies on the hair's dark pixels already.
  size_t hairAcross(const std::vector<int64_t>& members, const std::vector<char>& dark,
                    const std::vector<int32_t>& repairIndex) const {
    constexpr int64_t kNone = std::numeric_limits<int64_t>::max();
    std::vector<std::array<int64_t, 2>> rows(static_cast<size_t>(bh_), {kNone, -1});
    std::vector<std::array<int64_t, 2>> columns(static_cast<size_t>(bw_), {kNone, -1});
    for (const int64_t i : members) {
      const int64_t x = i % bw_, y = i / bw_;
      auto& row = rows[size_t(y)];
      auto& column = columns[size_t(x)];
      row = {std::min(row[0], x), std::max(row[1], x)};
      column = {std::min(column[0], y), std::max(column[1], y)};
    }
    // A patch lying on the hair's band already is the hair's dust: the band cuts nothing out.
    size_t onHair = 0;
    for (const int64_t i : members) onHair += dark[size_t(repairIndex[i])] != 0;
    if (2 * onHair >= members.size()) return 0;
    std::vector<char> member(static_cast<size_t>(count_), 0);
    for (const int64_t i : members) member[size_t(i)] = 1;
    size_t across = 0;
    for (int64_t y = 0; y < bh_; ++y)
      for (int64_t x = 0; x < bw_; ++x) {
        const int32_t k = repairIndex[y * bw_ + x];
        if (k < 0 || !dark[size_t(k)] || member[size_t(y * bw_ + x)]) continue;
        const auto& row = rows[size_t(y)];
        const auto& column = columns[size_t(x)];
        across += (row[0] < x && x < row[1]) || (column[0] < y && y < column[1]);
      }
    return across;
  }

  static constexpr int64_t kSpeckClosing = 8;
  static constexpr int64_t kAcrossHair = 5;  // steps: the hair's band and a pixel beyond
  static constexpr float kSpeckKept = 0.5f;  // of a pixel's darkness, left by the narrow closing
  static constexpr double kLeastSpeckPixels = 20;
  static constexpr double kSpeckRoundness = 0.5;     // of the disc out to its furthest pixel
  static constexpr double kSpeckRim = 0.1;           // of its pixels, at the repair's rim
  static constexpr double kSpeckGrey = 0.6;          // the least channel's darkening, of the most's
  static constexpr double kLeastSpeckDensity = 0.1;  // log10

  // Per repair pixel: it holds the tone of a side of an edge found along the chain, and stands
  // out of the picture closed over its dark things otherwise than dust does, which darkens the
  // channels alike: the tip of a corner or a sliver of a patch narrower than the closing, which
  // the hair never covered.
  std::vector<char> pictureTones(const float* pixels,
                                 const std::array<std::vector<float>, 3>& darkBy) const {
    std::vector<char> own(inside_.size(), 0);
    if (edges_.empty()) return own;
    for (size_t k = 0; k < inside_.size(); ++k) {
      const std::array<float, 3> by{darkBy[0][k], darkBy[1][k], darkBy[2][k]};
      const float most = std::max({std::abs(by[0]), std::abs(by[1]), std::abs(by[2])});
      const float tint = std::abs(by[0] - by[1]) + std::abs(by[1] - by[2]);
      if (!(tint > std::max(kOwnTint, kOwnTintShare * most))) continue;
      const auto value = here(pixels, inside_[k]);
      for (const StraightEdge& edge : edges_)
        if (near(value, edge.level[0], edgeTolerance(edge)) ||
            near(value, edge.level[1], edgeTolerance(edge))) {
          own[k] = 1;
          break;
        }
    }
    return own;
  }

  static constexpr float kOwnTint = 0.1f;       // log10, over the two colour differences
  static constexpr float kOwnTintShare = 0.5f;  // of the most a channel stands out

  // Per repair pixel: the hair's lifted value falls outside the values of the picture round it
  // (the pixels clear of the hair within kStrayReach) by more than kStrayMargin in a channel.
  // Where the hair's cover is misjudged by a fraction of a pixel (near its end, where it bends
  // or thins) the one density taken off leaves a pixel too light or too dark.
  std::vector<char> liftStrays(const float* pixels, const HairLift& lift, float sign,
                               const std::vector<char>& dust) const {
    std::vector<char> strays(inside_.size(), 0);
    if (lift.lifted.empty()) return strays;
    for (size_t k = 0; k < inside_.size(); ++k) {
      if (!lift.lifted[k] || !dust[inside_[k]]) continue;
      float taken = 0;
      for (int c = 0; c < 3; ++c) taken = std::max(taken, std::abs(lift.density[c][k]));
      const auto range = clearRange(pixels, dust, inside_[k]);
      const auto value = here(pixels, inside_[k]);
      // A pixel the lift leaves as it was is the picture's own (texture beside the hair), unless
      // it is darker than all the picture round it in every channel alike: a speck on the hair,
      // which the lift read as pixels the hair hardly covers, however little of it stands out
      // of the closed picture (a speck wider than the closing). Amid a speck the picture lies
      // further off.
      if (taken < kLeastTaken) {
        const auto around = range ? range : clearRange(pixels, dust, inside_[k], kUntouchedReach);
        if (!around) continue;
        std::array<float, 3> by{};
        for (int c = 0; c < 3; ++c)
          by[c] = sign * ((sign > 0 ? around->first[c] : around->second[c]) - value[c]);
        // Dust darkens the channels alike; a line of the picture beside the hair has a colour.
        const float least = std::min({by[0], by[1], by[2]}), most = std::max({by[0], by[1], by[2]});
        strays[k] = least > kUntouchedStray && least >= kUntouchedAlike * most;
        continue;
      }
      const auto wide = hairRange(pixels, dust, k, range);
      if (!wide) continue;
      for (int c = 0; c < 3; ++c) {
        const float lifted = value[c] + sign * lift.density[c][k];
        if (lifted < wide->first[c] - kStrayMargin || lifted > wide->second[c] + kStrayMargin)
          strays[k] = 1;
      }
    }
    return strays;
  }

  // The least and most value by channel of the picture clear of the dust within `reach` of a
  // pixel, when enough of it is clear.
  std::optional<std::pair<std::array<float, 3>, std::array<float, 3>>> clearRange(
      const float* pixels, const std::vector<char>& dust, int64_t i,
      int64_t reach = kStrayReach) const {
    const int64_t x = i % bw_, y = i / bw_;
    std::array<float, 3> least, most;
    least.fill(std::numeric_limits<float>::infinity());
    most.fill(-std::numeric_limits<float>::infinity());
    int clear = 0;
    for (int64_t j = std::max<int64_t>(y - reach, 0); j <= std::min(y + reach, bh_ - 1); ++j)
      for (int64_t q = std::max<int64_t>(x - reach, 0); q <= std::min(x + reach, bw_ - 1); ++q) {
        if (dust[j * bw_ + q]) continue;
        const auto value = here(pixels, j * bw_ + q);
        for (int c = 0; c < 3; ++c)
          least[c] = std::min(least[c], value[c]), most[c] = std::max(most[c], value[c]);
        ++clear;
      }
    if (clear < kLeastClear) return std::nullopt;
    return std::make_pair(least, most);
  }

  // The picture round a pixel of the hair (`near`, its clear pixels close by) and the nearest
  // clear pixel on either side across the hair: a hair lying by an edge can have only the edge's
  // far side close by, while what it hides is bounded by both its sides. By an edge found beside
  // the chain, the clear pixels close by can all lie on its far side (the hair and its rim cover
  // the pixel's own), so the range also takes in the ground of the pixel's own side, and on the
  // edge's blur both sides' grounds, between which its mixes lie.
  std::optional<std::pair<std::array<float, 3>, std::array<float, 3>>> hairRange(
      const float* pixels, const std::vector<char>& dust, size_t k,
      std::optional<std::pair<std::array<float, 3>, std::array<float, 3>>> near) const {
    if (!near) return near;
    if (const int32_t e = edgeOf_.empty() ? -1 : edgeOf_[size_t(inside_[k])]; e >= 0) {
      const StraightEdge& edge = edges_[size_t(e)];
      const Point p = centreOf(inside_[k]);
      const int own = edge.sideOf(p);
      const bool onBlur = edge.offLine(p) <= std::max<double>(edge.blur, 0) + kBlurMargin;
      for (int s = 0; s < 2; ++s)
        if (s == own || onBlur) widen(*near, edge.level[size_t(s)]);
    }
    for (const double sign : {1.0, -1.0})
      if (const auto value = clearAcross(pixels, dust, k, sign)) widen(*near, *value);
    return near;
  }

  // The nearest pixel clear of the dust from the hair's pixel k along its normal (`sign` picks
  // the side), within the reach of a fill across the hair.
  std::optional<std::array<float, 3>> clearAcross(const float* pixels,
                                                  const std::vector<char>& dust, size_t k,
                                                  double sign) const {
    if (normal_[k].x == 0 && normal_[k].y == 0) return std::nullopt;
    const Point p = centreOf(inside_[k]);
    for (double t = 0.5; t <= 2 * r_.rOut + 2; t += 0.5) {
      const auto x = static_cast<int64_t>(std::floor(p.x + sign * t * normal_[k].x)) - box_.x0;
      const auto y = static_cast<int64_t>(std::floor(p.y + sign * t * normal_[k].y)) - box_.y0;
      if (x < 0 || y < 0 || x >= bw_ || y >= bh_) break;
      if (!dust[y * bw_ + x]) return here(pixels, y * bw_ + x);
    }
    return std::nullopt;
  }

  // A stray lifted pixel that cannot be filled across (by an edge the sides disagree): the hair
  // darkens its channels alike, so the share of the hair's density taken off is the one nearest
  // the lift's own that brings every channel within the picture round it, on the side the
  // channels stray to. A channel the edge leaves flat bounds it where the others cannot. A pixel
  // of the hair's rim that stands no darker than the picture closed over the hair (`dark` unset)
  // hides little of it: one left short of the picture round it lies on the darker side of an
  // edge whose own pixels near it are all taken for the hair's, and more of the hair taken off
  // would paint it the other side's tone.
  std::array<float, 3> strayLifted(const float* pixels, const HairLift& lift, float sign,
                                   const std::vector<char>& dust, size_t k, bool dark) const {
    const int64_t i = inside_[k];
    const auto value = here(pixels, i);
    std::array<float, 3> lifted;
    for (int c = 0; c < 3; ++c) lifted[c] = value[c] + sign * lift.density[c][k];
    const auto range = hairRange(pixels, dust, k, clearRange(pixels, dust, i));
    const float full = (lift.full[0] + lift.full[1] + lift.full[2]) / 3;
    if (!range || !(full > 0)) return lifted;
    const float share = (lift.density[0][k] + lift.density[1][k] + lift.density[2][k]) / 3 / full;
    // The hair darkens its channels alike, so a pixel whose cover the lift misjudged falls
    // short of the picture round it, or past it, alike in the channels that do. Channels off by
    // unlike amounts, or some short and some past, show a tone of the pixel's own (its side of
    // the edge hidden under the hair, a line): there the picture round it is no guide.
    std::array<float, 2> least{std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::infinity()};
    std::array<float, 2> most{0, 0};  // short, past
    for (int c = 0; c < 3; ++c) {
      const float below = range->first[c] - kStrayMargin - lifted[c],
                  above = lifted[c] - range->second[c] - kStrayMargin;
      const std::array<float, 2> by{sign > 0 ? below : above, sign > 0 ? above : below};
      for (int d = 0; d < 2; ++d)
        if (by[d] > kStrayMargin)
          least[d] = std::min(least[d], by[d]), most[d] = std::max(most[d], by[d]);
    }
    if (most[0] > 0 && most[1] > 0) return lifted;
    const bool more = !(most[1] > 0);
    if (more && !dark) return lifted;
    const int d = more ? 0 : 1;
    if (least[d] < kShortAlike * most[d]) return lifted;
    // The share nearest the lift's own that brings every channel within the picture round it.
    // Where none does, the picture round it is no guide (a dot or a rim by the edge).
    std::optional<float> best;
    for (int step = 0; step <= kShareSteps; ++step) {
      const float s = float(step) / kShareSteps;
      bool within = true;
      for (int c = 0; c < 3; ++c) {
        const float v = value[c] + sign * lift.full[c] * s;
        within =
            within && v >= range->first[c] - kStrayMargin && v <= range->second[c] + kStrayMargin;
      }
      if (within && (more ? s >= share : s <= share) &&
          (!best || std::abs(s - share) < std::abs(*best - share)))
        best = s;
    }
    if (best)
      for (int c = 0; c < 3; ++c) lifted[c] = value[c] + sign * lift.full[c] * *best;
    return lifted;
  }

  static constexpr int kShareSteps = 100;
  // px past the blur the ring shows, as `blurMix` reads it
  static constexpr double kBlurMargin = 0.5;
  static constexpr float kShortAlike = 0.5f;  // the least over the most a channel strays by
  static constexpr int64_t kStrayReach = 3;
  static constexpr int kLeastClear = 6;
  static constexpr float kStrayMargin = 0.01f;  // log10
  static constexpr float kLeastTaken = 0.02f;   // log10, in a channel
  static constexpr float kUntouchedStray = 0.1f;  // log10, past the picture round it, each channel
  static constexpr int64_t kUntouchedReach = 6;
  static constexpr float kUntouchedAlike = 0.6f;  // the least channel's darkening, of the most's

  // The hair's pixels whose sides agree (`spanned`) drawn in as a membrane through everything
  // round them: the picture beyond the hair, the lifted stretches and the pixels drawn along a
  // structure (`crossed`). Taken across the normal alone, neighbouring pixels of the hair each
  // take their own two pixels of grain and the ground's slope along the hair is lost, which on
  // mottling leaves a stripe.
  void spanHair(const float* pixels, const std::vector<char>& dust,
                const std::vector<size_t>& spanned, const std::vector<size_t>& crossed,
                std::array<std::vector<float>, 3>& outputs) const {
    if (spanned.empty()) return;
    std::vector<char> known(static_cast<size_t>(count_));
    for (int64_t i = 0; i < count_; ++i) known[i] = !dust[i];
    for (const size_t k : liftedHair_) known[inside_[k]] = 1;
    for (const size_t k : crossed) known[inside_[k]] = 1;
    std::vector<int64_t> open;
    for (const size_t k : spanned) open.push_back(inside_[k]);
    const Membrane membrane(bw_, bh_, std::move(open), known);
    Buffer plane = newBuffer(count_);
    for (int c = 0; c < 3; ++c) {
      // Only the solved pixels and the picture beside them are read.
      for (const int64_t i : membrane.unknown()) {
        const int64_t x = i % bw_, y = i / bw_;
        if (x > 0) plane[i - 1] = destination(pixels, i - 1, c);
        if (x + 1 < bw_) plane[i + 1] = destination(pixels, i + 1, c);
        if (y > 0) plane[i - bw_] = destination(pixels, i - bw_, c);
        if (y + 1 < bh_) plane[i + bw_] = destination(pixels, i + bw_, c);
      }
      for (const auto* set : {&liftedHair_, &crossed, &spanned})
        for (const size_t k : *set) plane[inside_[k]] = outputs[c][k];
      std::vector<float> across(spanned.size());
      for (size_t j = 0; j < spanned.size(); ++j) across[j] = outputs[c][spanned[j]];
      membrane.solve(plane.get());
      // Near a hair's end or where it passes a dot the membrane reaches the picture's other
      // tones round it, so it may only refine the value across the hair, never replace it.
      for (size_t j = 0; j < spanned.size(); ++j)
        outputs[c][spanned[j]] =
            std::clamp(plane[inside_[spanned[j]]], across[j] - kSpanReach, across[j] + kSpanReach);
    }
  }

  // log10: more than grain and a gentle slope move a pixel, less than a rim or a dot's tone.
  static constexpr float kSpanReach = 0.03f;

  // The hair lifted off the picture where it lets enough through and keeps to one density.
  HairLift liftHairOff(const float* pixels, float sign, const std::vector<char>& hair,
                       std::array<std::vector<float>, 3> darkBy) const {
    if (place_.size() != inside_.size()) return {};
    HairPixels in{{}, {}, hair, {}, std::move(darkBy)};
    in.centre.reserve(inside_.size()), in.along.reserve(inside_.size());
    for (auto& level : in.level) level.reserve(inside_.size());
    for (size_t k = 0; k < inside_.size(); ++k) {
      const auto value = here(pixels, inside_[k]);
      in.centre.push_back(centreOf(inside_[k])), in.along.push_back(place_[k].along);
      for (int c = 0; c < 3; ++c) in.level[c].push_back(sign * value[c]);
    }
    return liftHair(in);
  }

  // The lifted hair's pixels take their lifted value in full, however near the repair's rim.
  void blendLiftedHair(float* pixels, const std::array<std::vector<float>, 3>& outputs) const {
    if (liftedHair_.empty()) return;
    std::vector<int64_t> at;
    std::array<std::vector<float>, 3> lifted;
    for (const size_t k : liftedHair_) {
      at.push_back(inside_[k]);
      for (int c = 0; c < 3; ++c) lifted[c].push_back(outputs[c][k]);
    }
    for (int c = 0; c < 3; ++c)
      blendPatch(pixels, width_, box_, distance_, at, lifted[c], c, r_.rOut, r_.rOut, r_.falloff, r_.opacity);
  }

  // A chain's repair is drawn wider than its hair, and the dark things of the picture within it
  // (a line or a rim crossing the hair or running beside it, texture) are no dust: of the dark
  // pixels, only those within the hair's own band across the path are kept. Stretch by stretch
  // along the path, the band is the run of offsets from the path, near it, at which the repair's
  // pixels are mostly dark; a stretch that shows none, or one wider than the whole chain's (a
  // line crossing there), takes the whole chain's. Returns, over the box, the dark pixels that
  // lay off the band (none without a band).
  std::vector<char> keepToHair(std::vector<char>& dark,
                               const std::array<std::vector<float>, 3>& darkBy) const {
    if (place_.size() != inside_.size()) return {};
    const double span = r_.rOut + 1;
    const auto bins = static_cast<size_t>(std::ceil(2 * span / kBinWidth));
    const double stretch = std::max(2 * r_.rIn, kLeastStretch);
    double longest = 0;
    for (const auto& place : place_) longest = std::max(longest, place.along);
    const auto stretches = static_cast<size_t>(longest / stretch) + 1;
    // Per stretch, then for the whole chain: pixels and dark pixels by offset.
    std::vector<std::vector<int>> all(stretches + 1, std::vector<int>(bins, 0)), darker = all;
    const auto binOf = [&](double off) {
      return static_cast<size_t>(std::clamp((off + span) / kBinWidth, 0.0, double(bins - 1)));
    };
    for (size_t k = 0; k < inside_.size(); ++k) {
      const size_t s = static_cast<size_t>(place_[k].along / stretch), b = binOf(place_[k].off);
      for (const size_t into : {s, stretches}) ++all[into][b], darker[into][b] += dark[k];
    }
    std::vector<std::optional<std::pair<double, double>>> band(stretches + 1);
    for (size_t s = 0; s <= stretches; ++s) band[s] = hairBand(all[s], darker[s], span);
    if (!band[stretches]) return {};
    // A stretch whose dark run is wider than the hair holds the hair and texture or a line
    // beside it, and takes the whole chain's offsets; but the path can drift across the hair
    // along a chain, and where those offsets show no hair in the stretch, the hair keeps its
    // width and lies where the run is darkest.
    const double wholeWidth = band[stretches]->second - band[stretches]->first;
    const auto wide = [&](const std::optional<std::pair<double, double>>& b) {
      return b && b->second - b->first > wholeWidth + kWiderStretch;
    };
    const auto found = band;
    for (size_t s = 0; s < stretches; ++s) {
      if (!wide(band[s])) continue;
      // A hair runs on unbroken and the path drifts across it slowly: the stretches either side
      // that hold the hair alone tell where it lies here better than the whole chain does.
      double middles = 0;
      int next = 0;
      for (const size_t n : {s - 1, s + 1})
        if (n < stretches && found[n] && !wide(found[n]))
          middles += (found[n]->first + found[n]->second) / 2, ++next;
      if (next > 0) {
        const double middle = middles / next;
        const std::pair<double, double> runOn{middle - wholeWidth / 2, middle + wholeWidth / 2};
        if (darkShare(all[s], darker[s], runOn, span) >= kPastHairShare) {
          band[s] = runOn;
          continue;
        }
      }
      if (darkShare(all[s], darker[s], *band[stretches], span) < kPastHairShare)
        band[s] = darkestWithin(all[s], darker[s], *band[s], wholeWidth, span);
    }
    std::vector<char> outside(static_cast<size_t>(count_), 0);
    std::vector<int32_t> repairIndex(static_cast<size_t>(count_), -1);
    for (size_t k = 0; k < inside_.size(); ++k) repairIndex[inside_[k]] = static_cast<int32_t>(k);
    for (size_t k = 0; k < inside_.size(); ++k) {
      const size_t s = static_cast<size_t>(place_[k].along / stretch);
      // A stretch places the band; it is never narrower than the whole chain's.
      const auto& whole = *band[stretches];
      const double width = whole.second - whole.first;
      const bool own = band[s] && band[s]->second - band[s]->first <= width + kWiderStretch;
      const auto& placed = own ? *band[s] : whole;
      const double middle = (placed.first + placed.second) / 2;
      const double half = std::max(placed.second - placed.first, width) / 2;
      const double low = middle - half, high = middle + half;
      outside[inside_[k]] =
          dark[k] && (place_[k].off < low - kHairRim || place_[k].off > high + kHairRim);
    }
    leavePictureOffBand(dark, outside, repairIndex, longest, darkBy);
    return outside;
  }

  // Dark pixels off the hair's band belong to the picture only as a whole that runs out of the
  // repair's side and darkens the channels otherwise than the hair: what lies off the band where
  // the path strays from the hair (a chain's points need not keep to its middle), past an end,
  // or another hair crossing this one, is still dust.
  void leavePictureOffBand(std::vector<char>& dark, const std::vector<char>& outside,
                           const std::vector<int32_t>& repairIndex, double longest,
                           const std::array<std::vector<float>, 3>& darkBy) const {
    // How much the hair darkens each channel, from its band's dark pixels.
    std::array<float, 3> hairDark{};
    {
      std::array<std::vector<float>, 3> values;
      for (size_t k = 0; k < inside_.size(); ++k)
        if (dark[k] && !outside[inside_[k]])
          for (int c = 0; c < 3; ++c) values[c].push_back(darkBy[c][k]);
      if (values[0].empty()) return;
      for (int c = 0; c < 3; ++c) hairDark[c] = Median::ofValues<float>(values[c]);
    }
    std::vector<int64_t> stack, members;
    std::vector<char> seen(static_cast<size_t>(count_), 0);
    for (const int64_t start : inside_) {
      if (!outside[start] || seen[start]) continue;
      members.clear();
      bool leaves = false;
      stack.assign(1, start);
      seen[start] = 1;
      while (!stack.empty()) {
        const int64_t i = stack.back();
        stack.pop_back();
        members.push_back(i);
        const auto& place = place_[size_t(repairIndex[i])];
        leaves = leaves || (distance_[i] >= r_.rIn && place.along > kEndClear &&
                            place.along < longest - kEndClear);
        const int64_t x = i % bw_, y = i / bw_;
        for (int64_t j = std::max<int64_t>(y - 1, 0); j <= std::min(y + 1, bh_ - 1); ++j)
          for (int64_t q = std::max<int64_t>(x - 1, 0); q <= std::min(x + 1, bw_ - 1); ++q)
            if (outside[j * bw_ + q] && !seen[j * bw_ + q])
              seen[j * bw_ + q] = 1, stack.push_back(j * bw_ + q);
      }
      if (leaves && !likeHair(members, repairIndex, hairDark, darkBy))
        for (const int64_t i : members) dark[size_t(repairIndex[i])] = 0;
    }
    // Past the path's ends the repair reaches over whatever the hair ends on (a line, the tip of
    // a wedge where a line meets an edge), whose dark pixels fall within the band. Dust darkens
    // the channels alike however much of a pixel it covers, so a pixel there darkened with
    // another colour is the picture's, when such pixels run on out to the repair's rim: the
    // closing reaches across an edge, which tints a hair's own pixels there too.
    std::vector<char> tinted(static_cast<size_t>(count_), 0);
    stack.clear();
    for (size_t k = 0; k < inside_.size(); ++k) {
      const int64_t i = inside_[k];
      if (!dark[k] || (place_[k].along > kEndClear && place_[k].along < longest - kEndClear) ||
          !coloured(darkBy, k, hairDark))
        continue;
      tinted[i] = 1;
      if (distance_[i] >= r_.rIn) tinted[i] = 0, dark[k] = 0, stack.push_back(i);
    }
    while (!stack.empty()) {
      const int64_t i = stack.back();
      stack.pop_back();
      const int64_t x = i % bw_, y = i / bw_;
      for (int64_t j = std::max<int64_t>(y - 1, 0); j <= std::min(y + 1, bh_ - 1); ++j)
        for (int64_t q = std::max<int64_t>(x - 1, 0); q <= std::min(x + 1, bw_ - 1); ++q)
          if (tinted[j * bw_ + q]) {
            tinted[j * bw_ + q] = 0;
            dark[size_t(repairIndex[j * bw_ + q])] = 0;
            stack.push_back(j * bw_ + q);
          }
    }
  }

  // Whether repair pixel k darkens the channels in other shares than `hairDark` does, both
  // darkening enough for their colour to tell.
  static bool coloured(const std::array<std::vector<float>, 3>& darkBy, size_t k,
                       const std::array<float, 3>& hairDark) {
    return sharedOtherwise({darkBy[0][k], darkBy[1][k], darkBy[2][k]}, hairDark);
  }

  // Whether `dark` shares its darkening among the channels otherwise than `hairDark`, both
  // darkening enough for their colour to tell.
  static bool sharedOtherwise(const std::array<double, 3>& dark, const std::array<float, 3>& hairDark) {
    double size = 0, level = 0;
    for (int c = 0; c < 3; ++c) size += std::abs(hairDark[c]), level += dark[c];
    if (level < 3 * kLeastColoured || size < 3 * kLeastColoured) return false;
    double shape = 0;
    for (int c = 0; c < 3; ++c) shape += std::abs(3 * dark[c] / level - 3 * hairDark[c] / size);
    return shape > kLikeHairShape;
  }

  static constexpr double kEndClear = 0.5;  // along the path from an end, still past it

  // Per repair pixel: the hair's dark pixels that belong to a dark thing of the picture narrower
  // than the closing where it meets the hair (a corner's tip, a bar the hair crosses), which the
  // closing took for dark. Dust darkens the channels alike, so such a thing darkens them in other
  // shares than the hair does; a pixel of it that holds, within the grain, the tone the picture
  // shows clear of the hair close by (where the thing widens past the closing, or past the
  // repair) holds no dust: one under the hair is darker by the hair's density.
  std::vector<char> pictureBesideHair(const float* pixels, const std::vector<char>& dark,
                                      const std::array<std::vector<float>, 3>& darkBy) const {
    std::vector<char> own(inside_.size(), 0);
    const auto hairDark = hairDarkening(dark, darkBy);
    if (!hairDark) return own;
    // Clear: off the repair, or in it and not beside a dark pixel (the hair's soft rim).
    std::vector<char> clear = withNeighbours(dark);
    for (char& c : clear) c = !c;
    const float tolerance = tintTolerance(pixels, clear);
    std::vector<size_t> tinted;
    for (size_t k = 0; k < inside_.size(); ++k) {
      if (!dark[k] || !coloured(darkBy, k, *hairDark)) continue;
      if (tintedApart({darkBy[0][k], darkBy[1][k], darkBy[2][k]}, *hairDark) > tolerance)
        tinted.push_back(k);
    }
    // The clear pixel must be reached through the thing itself, every step in its tone: a hair's
    // pixel can match the picture across an edge or along a line's profile by chance.
    std::vector<int64_t> seen(static_cast<size_t>(count_), -1), queue;
    for (const size_t k : tinted) {
      const auto value = here(pixels, inside_[k]);
      const int64_t x = inside_[k] % bw_, y = inside_[k] / bw_;
      queue.assign(1, inside_[k]);
      seen[size_t(inside_[k])] = int64_t(k);
      for (size_t head = 0; head < queue.size() && !own[k]; ++head) {
        const int64_t px = queue[head] % bw_, py = queue[head] / bw_;
        for (int64_t j = std::max(py - 1, y - kBesideReach);
             j <= std::min({py + 1, y + kBesideReach, bh_ - 1}) && !own[k]; ++j)
          for (int64_t q = std::max(px - 1, x - kBesideReach);
               q <= std::min({px + 1, x + kBesideReach, bw_ - 1}) && !own[k]; ++q) {
            const int64_t i = j * bw_ + q;
            if (j < 0 || q < 0 || seen[size_t(i)] == int64_t(k)) continue;
            seen[size_t(i)] = int64_t(k);
            if (!near(value, here(pixels, i), tolerance)) continue;
            own[k] = clear[size_t(i)];
            queue.push_back(i);
          }
      }
    }
    return own;
  }

  // How much the hair darkens each channel: the median over its dark pixels, when they are
  // enough to tell.
  std::optional<std::array<float, 3>> hairDarkening(
      const std::vector<char>& dark, const std::array<std::vector<float>, 3>& darkBy) const {
    std::array<std::vector<float>, 3> values;
    for (size_t k = 0; k < inside_.size(); ++k)
      if (dark[k])
        for (int c = 0; c < 3; ++c) values[c].push_back(darkBy[c][k]);
    if (values[0].size() < kLeastHairPixels) return std::nullopt;
    std::array<float, 3> hairDark;
    for (int c = 0; c < 3; ++c) hairDark[c] = Median::ofValues<float>(values[c]);
    if (!(hairDark[0] + hairDark[1] + hairDark[2] > 0)) return std::nullopt;
    return hairDark;
  }

  // How far a darkening must stray from the hair's shares for its colour to tell it from the
  // hair: three grain deviations (the steps between neighbouring `clear` pixels), 0.02 at
  // least. On texture a faint rim of the hair darkens the channels in shares a blob's colour
  // sways.
  float tintTolerance(const float* pixels, const std::vector<char>& clear) const {
    float grain = 0;
    for (int c = 0; c < 3; ++c) {
      std::vector<float> steps;
      for (int64_t i = 0; i + 1 < count_; ++i)
        if (clear[i] && clear[i + 1] && (i + 1) % bw_ != 0)
          steps.push_back(std::abs(destination(pixels, i, c) - destination(pixels, i + 1, c)));
      if (!steps.empty())
        grain = std::max(grain,
                         Median::ofValues<float>(steps) * 1.4826f / std::numbers::sqrt2_v<float>);
    }
    return std::max(kBesideTolerance, kBesideGrains * grain);
  }

  // The most a channel of `dark` strays from the hair's shares at dark's own level.
  static float tintedApart(const std::array<float, 3>& dark, const std::array<float, 3>& hairDark) {
    const float level = dark[0] + dark[1] + dark[2];
    const float hairSize = hairDark[0] + hairDark[1] + hairDark[2];
    float apart = 0;
    for (int c = 0; c < 3; ++c)
      apart = std::max(apart, std::abs(dark[c] - hairDark[size_t(c)] * level / hairSize));
    return apart;
  }

  static constexpr float kBesideTolerance = 0.02f;  // log10
  static constexpr float kBesideGrains = 3.0f;
  static constexpr int64_t kBesideReach = 2 * kClosing + 2;

  // Over the box: the repair pixels marked in `marked` and their eight neighbours (the dust's
  // soft rim).
  std::vector<char> withNeighbours(const std::vector<char>& marked) const {
    std::vector<char> grown(static_cast<size_t>(count_), 0);
    for (size_t k = 0; k < inside_.size(); ++k) {
      if (!marked[k]) continue;
      const int64_t x = inside_[k] % bw_, y = inside_[k] / bw_;
      for (int64_t j = std::max<int64_t>(y - 1, 0); j <= std::min(y + 1, bh_ - 1); ++j)
        for (int64_t i = std::max<int64_t>(x - 1, 0); i <= std::min(x + 1, bw_ - 1); ++i)
          grown[j * bw_ + i] = 1;
    }
    return grown;
  }

  // Per repair pixel and channel, how much darker (`sign` −1: lighter) than `closed` it lies.
  std::array<std::vector<float>, 3> darkness(const float* pixels,
                                             const std::array<std::vector<float>, 3>& closed,
                                             float sign) const {
    std::array<std::vector<float>, 3> by;
    for (int c = 0; c < 3; ++c) {
      by[c].resize(inside_.size());
      for (size_t k = 0; k < inside_.size(); ++k)
        by[c][k] = sign * (closed[c][k] - destination(pixels, inside_[k], c));
    }
    return by;
  }

  // Whether dark pixels darken the channels as the hair does: another hair, or the same one
  // where it strays off its band, rather than a line of the picture with a colour of its own.
  static bool likeHair(const std::vector<int64_t>& members, const std::vector<int32_t>& repairIndex,
                       const std::array<float, 3>& hairDark,
                       const std::array<std::vector<float>, 3>& darkBy) {
    std::array<double, 3> mean{};
    for (const int64_t i : members)
      for (int c = 0; c < 3; ++c) mean[c] += darkBy[c][size_t(repairIndex[i])];
    double apart = 0, size = 0;
    for (int c = 0; c < 3; ++c) {
      mean[c] /= double(members.size());
      apart += std::abs(mean[c] - hairDark[c]);
      size += std::abs(hairDark[c]);
    }
    if (apart > kLikeHair * size) return false;
    // A line of the picture fainter than the hair at its soft sides can come near the hair's
    // darkening in all, yet it shares the darkening out among the channels otherwise: its
    // colour tells it apart even where its level does not.
    return !sharedOtherwise(mean, hairDark);
  }

  static constexpr double kLikeHair = 0.3;
  static constexpr double kLeastColoured = 0.1;  // log10 a channel, for the colour to tell
  static constexpr double kLikeHairShape = 0.3;  // the channels' shares of the darkening, apart

  // The bin of an offset across the path, bins of kBinWidth from −span.
  static size_t binOf(double off, double span) {
    return static_cast<size_t>(std::max(std::lround((off + span) / kBinWidth), 0L));
  }

  // The mean share of dark pixels over the bins of the offsets in `run`.
  static double darkShare(const std::vector<int>& all, const std::vector<int>& darker,
                          std::pair<double, double> run, double span) {
    const size_t first = binOf(run.first, span),
                 last = std::min(binOf(run.second, span), all.size());
    double share = 0;
    size_t n = 0;
    for (size_t b = first; b < last; ++b)
      if (all[b] > 0) share += double(darker[b]) / all[b], ++n;
    return n ? share / double(n) : 0.0;
  }

  // Of the offsets in `run`, the window `width` wide that comes within reach of the path and
  // is darkest by its bins' shares of dark pixels.
  static std::pair<double, double> darkestWithin(const std::vector<int>& all,
                                                 const std::vector<int>& darker,
                                                 std::pair<double, double> run, double width,
                                                 double span) {
    const size_t first = binOf(run.first, span),
                 last = std::min(binOf(run.second, span), all.size());
    const auto n = std::max<size_t>(static_cast<size_t>(std::lround(width / kBinWidth)), 1);
    const auto middle = [&](size_t b) { return (double(b) + 0.5) * kBinWidth - span; };
    std::optional<size_t> best;
    double most = 0;
    for (size_t b = first; b + n <= last; ++b) {
      double share = 0;
      bool near = false;
      for (size_t j = b; j < b + n; ++j) {
        if (all[j] > 0) share += double(darker[j]) / all[j];
        near = near || std::abs(middle(j)) <= kHairOffPath;
      }
      if (near && (!best || share > most)) most = share, best = b;
    }
    if (!best) return run;
    return {double(*best) * kBinWidth - span, double(*best + n) * kBinWidth - span};
  }

  // The hair's band of offsets, from the pixels and dark pixels by offset (bins of kBinWidth
  // from −span): of the runs of mostly dark bins that come within reach of the path, the one
  // holding the most dark pixels.
  static std::optional<std::pair<double, double>> hairBand(const std::vector<int>& all,
                                                           const std::vector<int>& darker,
                                                           double span) {
    const auto bins = all.size();
    const auto dark = [&](size_t b, double share) {
      return all[b] >= kLeastBinPixels && darker[b] >= share * all[b];
    };
    const auto middle = [&](size_t b) { return (double(b) + 0.5) * kBinWidth - span; };
    std::optional<std::pair<double, double>> best;
    int most = 0;
    for (size_t b = 0; b < bins;) {
      if (!dark(b, kHairShare)) {
        ++b;
        continue;
      }
      size_t low = b, high = b;
      while (low > 0 && dark(low - 1, kPastHairShare)) --low;
      while (high + 1 < bins && dark(high + 1, kPastHairShare)) ++high;
      int count = 0;
      bool near = false;
      for (size_t k = low; k <= high; ++k)
        count += darker[k], near = near || std::abs(middle(k)) <= kHairOffPath;
      if (near && count > most)
        most = count, best = std::pair{double(low) * kBinWidth - span, double(high + 1) * kBinWidth - span};
      b = high + 1;
    }
    return best;
  }

  // Whether a box pixel within `reach` (a square) of box pixel i is set.
  bool nearAny(const std::vector<char>& set, int64_t i, int64_t reach) const {
    const int64_t x = i % bw_, y = i / bw_;
    for (int64_t j = std::max<int64_t>(y - reach, 0); j <= std::min(y + reach, bh_ - 1); ++j)
      for (int64_t k = std::max<int64_t>(x - reach, 0); k <= std::min(x + reach, bw_ - 1); ++k)
        if (set[j * bw_ + k]) return true;
    return false;
  }

  // A hair's pixel between two pieces of the picture's dark things the hair meets (a line
  // crossing it, the picture's on both sides): under the hair the line runs on, however far
  // from the hair's rim, so the pixel takes the picture just beyond the hair along the way
  // through both pieces whose two ends agree best (and keep the pixel's colour), mixed by
  // distance. The zigzag of a chain's spots turns its normal, so ways well off it count too,
  // though only those within kCrossingTurn of it, so a line running beside the hair does not
  // reach round to the pixels across it. Nothing when no way finds the picture on both sides.
  std::optional<std::array<float, 3>> alongCrossing(const float* pixels,
                                                    const std::vector<char>& picture,
                                                    const std::vector<char>& dust, int64_t i,
                                                    Point normal) const {
    if (normal.x == 0 && normal.y == 0) return std::nullopt;
    const Point p = centreOf(i);
    const double base = std::atan2(normal.y, normal.x), limit = 2 * r_.rOut + 2;
    std::vector<WayEnds> ways;
    const auto own = here(pixels, i);
    const float ownLevel = own[0] + own[1] + own[2];
    float nearestLevel = std::numeric_limits<float>::infinity();
    // The first pixels past the hair along the way, for less grain, on the picture's dark things.
    const auto onPicture = [&](Point way, int64_t end, double t, std::array<float, 3>& value) {
      if (!picture[end]) return false;
      value = here(pixels, end);
      int taken = 1;
      const auto nx = static_cast<int64_t>(std::floor(p.x + (t + 1) * way.x)) - box_.x0;
      const auto ny = static_cast<int64_t>(std::floor(p.y + (t + 1) * way.y)) - box_.y0;
      if (nx >= 0 && ny >= 0 && nx < bw_ && ny < bh_ && !dust[ny * bw_ + nx]) {
        const auto next = here(pixels, ny * bw_ + nx);
        for (int c = 0; c < 3; ++c) value[c] += next[c];
        ++taken;
      }
      for (int c = 0; c < 3; ++c) value[c] /= float(taken);
      return true;
    };
    forWaysAcross(p, base, limit, dust, onPicture, [&](const WayEnds& way) {
      for (const auto& v : way.value)
        nearestLevel = std::min(nearestLevel, std::abs(v[0] + v[1] + v[2] - ownLevel) / 3);
      ways.push_back(way);
    });
    // Dust leaves the colour under it: where it lets enough through, of ways that agree about
    // as well the one of the pixel's own colour wins (the line's core, not its rim or the ground
    // beside it, for a pixel on the core).
    const bool colourLeft = nearestLevel <= kCrossingDenseDust;
    std::optional<std::array<float, 3>> best;
    float bestScore = std::numeric_limits<float>::infinity();
    for (const WayEnds& way : ways) {
      // A pixel of the hair's rim already showing the picture along a way is clear of the dust.
      float off = 0;
      for (int c = 0; c < 3; ++c) off += std::abs(way.mixed[c] - own[c]);
      if (off <= kCrossingClear && way.mismatch <= kCrossingClear) return own;
      float score = way.mismatch;
      if (colourLeft)
        score += std::abs((way.mixed[0] - way.mixed[1]) - (own[0] - own[1])) +
                 std::abs((way.mixed[1] - way.mixed[2]) - (own[1] - own[2]));
      if (score < bestScore) bestScore = score, best = way.mixed;
    }
    return best;
  }

  // A way through a pixel of the hair: the picture just past the hair at either end, how far
  // out each lies, their mix by distance and how far they differ (with the walk's cost).
  struct WayEnds {
    std::array<std::array<float, 3>, 2> value;
    std::array<double, 2> reach;
    std::array<float, 3> mixed;
    float mismatch = 0;
  };

  // Each way through p within kCrossingTurn of `base` (radians) whose first pixel `skip` leaves
  // clear, in half-pixel steps out to `limit` on both sides, `end` takes (given the way out,
  // the pixel, its distance, and filling in its value), handed to `visit`.
  template <typename End, typename Visit>
  void forWaysAcross(Point p, double base, double limit, const std::vector<char>& skip, End end,
                     Visit visit) const {
    for (int step = -kCrossingSteps; step <= kCrossingSteps; ++step) {
      const double angle = base + step * kCrossingTurn / kCrossingSteps;
      const double dx = std::cos(angle), dy = std::sin(angle);
      WayEnds way{};
      bool both = true;
      for (int side = 0; side < 2 && both; ++side) {
        const double sign = side ? -1.0 : 1.0;
        const Point out{sign * dx, sign * dy};
        both = false;
        for (double t = 0.5; t <= limit; t += 0.5) {
          const auto x = static_cast<int64_t>(std::floor(p.x + t * out.x)) - box_.x0;
          const auto y = static_cast<int64_t>(std::floor(p.y + t * out.y)) - box_.y0;
          if (x < 0 || y < 0 || x >= bw_ || y >= bh_) break;
          if (skip[y * bw_ + x]) continue;
          both = end(out, y * bw_ + x, t, way.value[size_t(side)]);
          way.reach[size_t(side)] = t;
          break;
        }
      }
      if (!both) continue;
      const auto& value = way.value;
      const auto& reach = way.reach;
      way.mismatch = kCrossingReachCost * float(reach[0] + reach[1]);
      for (int c = 0; c < 3; ++c) {
        way.mismatch += std::abs(value[0][c] - value[1][c]);
        way.mixed[c] =
            float((value[0][c] * reach[1] + value[1][c] * reach[0]) / (reach[0] + reach[1]));
      }
      visit(way);
    }
  }

  static constexpr float kCrossingClear = 0.06f;  // log10, summed over the channels
  // log10 below all around: dust passing under a quarter of the light leaves no colour to go by
  static constexpr float kCrossingDenseDust = 0.65f;

  static constexpr float kCrossingReachCost = 0.002f;  // log10 a pixel walked
  static constexpr double kCrossingTurn = 80 * 3.14159265358979 / 180;
  static constexpr int kCrossingSteps = 16;
  static constexpr int64_t kMeeting = 2;  // a hair's pixel this near the picture's dark things

  static constexpr double kLeastStretch = 8.0;
  static constexpr int kLeastBinPixels = 3;
  static constexpr double kHairShare = 0.5;
  static constexpr double kPastHairShare = 0.3;
  static constexpr double kHairOffPath = 2.0;  // the path may lie this far off the hair's middle
  static constexpr double kHairRim = 1.0;
  static constexpr double kWiderStretch = 1.0;  // pixels wider than the whole chain's band

  static constexpr double kBinWidth = 0.5;
  static constexpr float kLeastDarkness = 0.015f;  // log10, summed over the channels
  static constexpr float kDarkDeviations = 3.0f;
  static constexpr double kDarkShare = 0.25;
  static constexpr double kOuterPart = 0.7;

  // Per box pixel: 1 where the repair's pixel looks like the ground on a side of the chain (or
  // of the edge of the picture it crosses there), and beyond the repair.
  std::vector<char> groundOfSides(const SideFill& sides, const LocalEdges& local,
                                  const float* pixels) const {
    std::vector<char> ground(static_cast<size_t>(count_), 1);
    forChunks(static_cast<int64_t>(inside_.size()), [&](int64_t begin, int64_t end) {
      for (int64_t k = begin; k < end; ++k) {
        const int64_t i = inside_[k];
        const Point p = centreOf(i);
        if (const int e = local.edgeAt(i); e >= 0) {
          const StraightEdge& edge = local.edges[size_t(e)];
          ground[i] = near(here(pixels, i), edge.level[size_t(edge.sideOf(p))], edgeTolerance(edge));
        } else {
          ground[i] = sides.looksLikeSide(p.x, p.y);
        }
      }
    });
    return ground;
  }

  LocalEdges localEdges(const float* pixels) {
    std::vector<Point> spots;
    for (const Point& p : r_.path)
      if (spots.empty() || std::hypot(p.x - spots.back().x, p.y - spots.back().y) >= r_.rIn)
        spots.push_back(p);
    LocalEdges local;
    std::vector<int32_t> edgeOfSpot(spots.size(), -1);
    std::vector<char> junction(spots.size(), 0);
    for (size_t s = 0; s < spots.size(); ++s)
      if (auto edge = edgeBeside(pixels, spots[s], junction[s])) {
        edgeOfSpot[s] = static_cast<int32_t>(local.edges.size());
        local.edges.push_back(std::move(*edge));
      }
    if (local.edges.empty()) return local;
    // Each pixel by the nearest spot with an edge; spots past the first or last edge (a chain
    // running on beyond an edge's end) and spots where a third ground meets the edge claim
    // their pixels for no edge, so that no pixel there takes a ground the picture lacks.
    const auto hasEdge = [](int32_t e) { return e >= 0; };
    const auto firstEdge = static_cast<size_t>(
        std::find_if(edgeOfSpot.begin(), edgeOfSpot.end(), hasEdge) - edgeOfSpot.begin());
    const auto lastEdge = spots.size() - 1 - static_cast<size_t>(
        std::find_if(edgeOfSpot.rbegin(), edgeOfSpot.rend(), hasEdge) - edgeOfSpot.rbegin());
    std::vector<float> nearestDistance(static_cast<size_t>(count_),
                                       std::numeric_limits<float>::infinity());
    local.nearest.assign(static_cast<size_t>(count_), -1);
    const double reach = r_.rOut + r_.rIn;
    for (size_t s = 0; s < spots.size(); ++s)
      if (edgeOfSpot[s] >= 0 || junction[s] || s < firstEdge || s > lastEdge)
        forPixelsNear(spots[s], reach, [&](int64_t i, double d) {
          if (d < nearestDistance[size_t(i)])
            nearestDistance[size_t(i)] = static_cast<float>(d), local.nearest[size_t(i)] = edgeOfSpot[s];
        });
    // A spot between two edges that found none gives its pixels up to a neighbouring spot's
    // edge only when its own ground shows nothing but that edge's two sides: past a corner or
    // a junction the edge's far side is a ground these pixels never had.
    std::vector<std::array<float, 3>> values;
    std::vector<Point> at;
    std::vector<int32_t> foreign;
    for (size_t s = firstEdge + 1; s < lastEdge; ++s) {
      if (edgeOfSpot[s] >= 0 || junction[s]) continue;
      values.clear(), at.clear(), foreign.clear();
      groundBeside(pixels, spots[s], values, at);
      if (values.size() < 24) continue;
      for (size_t e = 0; e < local.edges.size(); ++e)
        if (nearNeither(local.edges[e], values) * kForeignShare > values.size())
          foreign.push_back(static_cast<int32_t>(e));
      if (foreign.empty()) continue;
      forPixelsNear(spots[s], reach, [&](int64_t i, double d) {
        const int32_t e = local.nearest[size_t(i)];
        if (e >= 0 && d < nearestDistance[size_t(i)] &&
            std::find(foreign.begin(), foreign.end(), e) != foreign.end())
          nearestDistance[size_t(i)] = static_cast<float>(d), local.nearest[size_t(i)] = -1;
      });
    }
    for (int c = 0; c < 3; ++c) {
      const float* sourcePlane = sourceLogPlane(pixels, c);
      const float* low = fineLow(sourcePlane);
      local.grain[c].resize(inside_.size());
      local.sourceRange.resize(inside_.size(), 0.0f);
      const int64_t reach = 2 * fineRadius();
      forChunks(static_cast<int64_t>(inside_.size()), [&](int64_t begin, int64_t end) {
        for (int64_t k = begin; k < end; ++k) {
          const int64_t i = inside_[k], x = i % bw_, y = i / bw_;
          local.grain[c][k] = sourcePlane[i] - low[i];
          float least = sourcePlane[i], most = least;
          for (int64_t j = std::max<int64_t>(y - reach, 0); j <= std::min(y + reach, bh_ - 1); ++j)
            for (int64_t q = std::max<int64_t>(x - reach, 0); q <= std::min(x + reach, bw_ - 1); ++q)
              least = std::min(least, sourcePlane[j * bw_ + q]),
              most = std::max(most, sourcePlane[j * bw_ + q]);
          local.sourceRange[k] = std::max(local.sourceRange[k], most - least);
        }
      });
    }
    return local;
  }

  // The ground beside the chain around one of its spots: the box pixels a little beyond the
  // repair's reach from the spot and clear of the repair. `junction` is set when a third ground
  // meets the edge there.
  std::optional<StraightEdge> edgeBeside(const float* pixels, Point spot, char& junction) const {
    std::vector<std::array<float, 3>> values;
    std::vector<Point> at;
    groundBeside(pixels, spot, values, at);
    if (values.size() < 24) return std::nullopt;
    const double outer = 1.02 * r_.rOut + std::max(r_.rIn, 4.0);
    auto edge = edgeThrough(values, at, splitTones(values));
    if (edge && !refineParting(*edge, pixels, spot, outer)) return std::nullopt;
    if (edge && offBlend(*edge, values) * kThirdGround > values.size()) {
      junction = 1;
      return std::nullopt;
    }
    return edge;
  }

  // The ring of box pixels beside the chain around a spot, clear of the repair.
  void groundBeside(const float* pixels, Point spot, std::vector<std::array<float, 3>>& values,
                    std::vector<Point>& at) const {
    const double inner = 1.02 * r_.rOut, outer = inner + std::max(r_.rIn, 4.0);
    forPixelsNear(spot, outer, [&](int64_t i, double d) {
      if (d <= inner || !(distance_[size_t(i)] > inner)) return;
      values.push_back(here(pixels, i));
      at.push_back(centreOf(i));
    });
  }

  // Ring values near neither side's level: another ground, or the blur of another edge.
  static size_t nearNeither(const StraightEdge& edge, const std::vector<std::array<float, 3>>& values) {
    const float tolerance = edgeTolerance(edge);
    return static_cast<size_t>(std::count_if(values.begin(), values.end(), [&](const auto& v) {
      return !near(v, edge.level[0], tolerance) && !near(v, edge.level[1], tolerance);
    }));
  }

  // An edge's blur takes a tenth of a ring it crosses; a quarter is a ground of its own.
  static constexpr size_t kForeignShare = 4;

  // Where a third ground meets the edge (a junction), the two sides' levels leave
  // it out; its pixels lie neither near a side nor on the blur between them.
  static constexpr size_t kThirdGround = 8;  // at most one ring pixel in this many

  // Whether a value lies on an edge: near one side, the other, or the blur between them.
  static bool onBlend(const StraightEdge& edge, const std::array<float, 3>& v) {
    const auto& a = edge.level[0];
    const auto& b = edge.level[1];
    float span = 0, t = 0;
    for (int c = 0; c < 3; ++c) span += (b[c] - a[c]) * (b[c] - a[c]), t += (v[c] - a[c]) * (b[c] - a[c]);
    t = span > 0 ? std::clamp(t / span, 0.0f, 1.0f) : 0.0f;
    const float tolerance = 2 * edgeTolerance(edge);
    for (int c = 0; c < 3; ++c)
      if (std::abs(v[c] - (a[c] + t * (b[c] - a[c]))) > tolerance) return false;
    return true;
  }

  static size_t offBlend(const StraightEdge& edge, const std::vector<std::array<float, 3>>& values) {
    return static_cast<size_t>(std::count_if(values.begin(), values.end(),
                                             [&](const auto& v) { return !onBlend(edge, v); }));
  }

  // Moves the edge to where the pixels near the spot that look plainly like one side or the
  // other (the hair's own do not) part best, so that it stays where the picture has it. False
  // when no straight line parts them cleanly (a corner, a gap between two patches).
  bool refineParting(StraightEdge& edge, const float* pixels, Point spot, double reach) const {
    std::vector<Point> at;
    std::vector<int> side;
    const float tolerance = edgeTolerance(edge);
    forPixelsNear(spot, reach, [&](int64_t i, double) {
      const auto v = here(pixels, i);
      for (int s = 0; s < 2; ++s)
        if (near(v, edge.level[size_t(s)], tolerance)) {
          at.push_back(centreOf(i));
          side.push_back(s);
          return;
        }
    });
    if (at.size() < 24) return false;
    // The ring alone can tilt the edge (a chain's end, a repair at the frame's edge leave it
    // lopsided): turns of up to 30° either way are tried too, and of those that part the pixels
    // equally well, the one with the widest gap between the sides wins.
    const double start = std::atan2(edge.across.y, edge.across.x);
    Parting best{0, std::numeric_limits<size_t>::max(), 0};
    for (int turn = 0; turn <= 20; ++turn) {
      const double angle = start + (turn % 2 ? 1 : -1) * ((turn + 1) / 2) * kTurnStep;
      const Point across{std::cos(angle), std::sin(angle)};
      const Parting parting = bestParting(across, at, side);
      if (parting.wrong < best.wrong || (parting.wrong == best.wrong && parting.gap > best.gap)) {
        best = parting;
        edge.across = across;
        edge.at = parting.at;
      }
    }
    return best.wrong * kCleanParting <= at.size();
  }

  static constexpr size_t kCleanParting = 50;  // at most one pixel in this many on the wrong side

  static constexpr double kTurnStep = 3.0 * std::numbers::pi / 180;

  // Calls visit(i, d) for the box pixels whose centre lies within `reach` of `centre`.
  template <class Visit>
  void forPixelsNear(Point centre, double reach, const Visit& visit) const {
    const auto x0 = std::max<int64_t>(static_cast<int64_t>(std::floor(centre.x - reach)), box_.x0);
    const auto x1 = std::min<int64_t>(static_cast<int64_t>(std::ceil(centre.x + reach)), box_.x1);
    const auto y0 = std::max<int64_t>(static_cast<int64_t>(std::floor(centre.y - reach)), box_.y0);
    const auto y1 = std::min<int64_t>(static_cast<int64_t>(std::ceil(centre.y + reach)), box_.y1);
    for (int64_t y = y0; y <= y1; ++y)
      for (int64_t x = x0; x <= x1; ++x) {
        const double d = std::hypot(double(x) + 0.5 - centre.x, double(y) + 0.5 - centre.y);
        if (d < reach) visit((y - box_.y0) * bw_ + (x - box_.x0), d);
      }
  }

  // A pixel on the edge itself (its blur, a rim along it): the nearest pixel along the edge, at
  // the same distance from it, that is clear of the hair, so the edge goes on as it runs.
  bool alongEdge(const StraightEdge& edge, Point p, const float* pixels,
                 const std::vector<char>& ground, std::array<float, 3>& fill) const {
    if (edge.offLine(p) > kEdgeBlur) return false;
    const Point along{-edge.across.y, edge.across.x};
    const double limit = 4 * r_.rOut;
    for (double step = 1; step <= limit; step += 1)
      for (const double sign : {1.0, -1.0}) {
        const double qx = p.x + sign * step * along.x, qy = p.y + sign * step * along.y;
        const auto x = static_cast<int64_t>(std::floor(qx)), y = static_cast<int64_t>(std::floor(qy));
        if (x < 0 || y < 0 || x >= width_ || y >= height_) continue;
        if (besideHair(ground, qx, qy)) continue;
        const float* q = pixels + (y * width_ + x) * 4;
        fill = {logValue(q[0]), logValue(q[1]), logValue(q[2])};
        return true;
      }
    return false;
  }

  static constexpr double kEdgeBlur = 2.0;  // pixels either side of an edge's line

  // A pixel of the repair by the edge: its own value when it already looks like its side's
  // ground (and is not beside the hair), else that ground with the source's fine grain.
  static void fillBySide(const StraightEdge& edge, Point p, const std::array<float, 3>& value,
                         const std::array<float, 3>& grain, bool besideHair,
                         std::array<float, 3>& fill) {
    const auto& level = edge.level[size_t(sideOf(edge, p, value))];
    if (!besideHair && near(value, level, edgeTolerance(edge))) {
      fill = value;
      return;
    }
    const float limit = 2.5f * edge.grain;
    for (int c = 0; c < 3; ++c) fill[c] = level[c] + std::clamp(grain[c], -limit, limit);
  }

  // Of the edge's two sides mixed in steps `first` to `last` (of kMixSteps), in the light or in
  // the density, the mix whose colour lies nearest `value`'s, and how far off it lies.
  static std::pair<std::array<float, 3>, float> nearestMix(const StraightEdge& edge,
                                                           const std::array<float, 3>& value,
                                                           bool inLight, int first, int last) {
    std::array<std::array<float, 3>, 2> light;
    for (int s = 0; s < 2; ++s)
      for (int c = 0; c < 3; ++c) light[size_t(s)][c] = std::pow(10.0f, edge.level[size_t(s)][c]);
    std::array<float, 3> best{};
    float bestOff = std::numeric_limits<float>::infinity();
    for (int step = first; step <= last; ++step) {
      const float t = float(step) / kMixSteps;
      std::array<float, 3> mix;
      for (int c = 0; c < 3; ++c)
        mix[c] = inLight ? logValue((1 - t) * light[0][c] + t * light[1][c])
                         : (1 - t) * edge.level[0][c] + t * edge.level[1][c];
      const float off = colourApart(mix, value);
      if (off < bestOff) bestOff = off, best = mix;
    }
    return {best, bestOff};
  }

  // A pixel on an edge's blur holds the two sides mixed in the light, and dust over it takes
  // the same share of every channel: its colour tells the mix, and so its value under the dust,
  // where the two sides differ in colour. Nothing off the blur (as wide as the ring shows it, and
  // none where the ring shows no pixel by the line: by a sharp edge a side's grain can match a
  // mix), where the colour matches no mix (a rim, a third tone), or where the pixel stands
  // lighter than the mix by more than grain.
  static std::optional<std::array<float, 3>> blurMix(const StraightEdge& edge, Point p,
                                                     const std::array<float, 3>& value) {
    if (edge.offLine(p) > std::min<double>(kEdgeBlur, edge.blur) + 0.5 || !colourTells(edge, value))
      return std::nullopt;
    const auto [best, bestOff] = nearestMix(edge, value, true, 0, kMixSteps);
    const float apart = colourApart(edge.level[0], edge.level[1]);
    if (bestOff > kMixFit * apart + 2 * edgeTolerance(edge)) return std::nullopt;
    float lighter = 0;
    for (int c = 0; c < 3; ++c) lighter += (value[c] - best[c]) / 3;
    if (lighter > edgeTolerance(edge)) return std::nullopt;
    return best;
  }

  // A rim darker than both sides runs along the edge, and the mix of the sides misses it: where
  // the edge read along it at the pixel's distance lies darker than the mix, keeps the pixel's
  // colour and is no darker than the scan here (dust only darkens), that is the picture there.
  static bool runsOnDarker(const StraightEdge& edge, const std::array<float, 3>& value,
                           const std::array<float, 3>& mix, const std::array<float, 3>& drawn) {
    const float tolerance = edgeTolerance(edge);
    float darker = 0, level = 0, darkerSide = 0;
    for (int c = 0; c < 3; ++c) {
      if (drawn[c] < value[c] - tolerance) return false;
      darker += (mix[c] - drawn[c]) / 3;
      level += drawn[c] / 3;
      darkerSide += std::min(edge.level[0][c], edge.level[1][c]) / 3;
    }
    // A side's own tone read along a line that lies a little off the edge is no rim.
    return darker > tolerance && level < darkerSide - tolerance && keepsColour(edge, value, drawn);
  }

  // A pixel holding the two sides mixed, in colour and in level, carries no dust however far
  // off the straight line it lies: the picture's edge bends away from the line (a dot's rim
  // beside a hair) and its blur lies there. Dust darkens every channel alike, so it keeps the
  // colour of a mix and only lowers its level. The blur mixes the sides in the light or in the
  // density, by how the picture was made; either will do. Only a mix well inside the blur: one
  // near a side's level may be the hair's faint rim.
  static bool isUnmarkedMix(const StraightEdge& edge, const std::array<float, 3>& value) {
    if (!colourTells(edge, value)) return false;
    const float tolerance = edgeTolerance(edge);
    const float fit = kMixFit * colourApart(edge.level[0], edge.level[1]) + 2 * tolerance;
    for (const bool inLight : {true, false}) {
      const auto [best, bestOff] = nearestMix(edge, value, inLight, 1, kMixSteps - 1);
      float level = 0, inside = 0;
      for (int c = 0; c < 3; ++c) {
        level += (value[c] - best[c]) / 3;
        inside = std::max(inside, std::min(std::abs(best[c] - edge.level[0][c]),
                                           std::abs(best[c] - edge.level[1][c])));
      }
      if (bestOff <= fit && std::abs(level) <= tolerance && inside > 2 * tolerance) return true;
    }
    return false;
  }

  static constexpr int kMixSteps = 100;
  static constexpr float kMixFit = 0.15f;  // of the two sides' difference in colour

  // Dust leaves the colour under it: under dust that lets enough light through to show it, a
  // pixel's colour (its channels' differences) tells which side of an edge it lies on where a
  // straight line misses the picture's edge as it bends (a dot's rim, where a hair ends on it).
  // Sides of one colour (grey patches) leave nothing to tell, nor does dust too dense to show it.
  static bool colourTells(const StraightEdge& edge, const std::array<float, 3>& value) {
    const auto mean = [](const std::array<float, 3>& v) { return (v[0] + v[1] + v[2]) / 3; };
    return colourApart(edge.level[0], edge.level[1]) > kSidesApart &&
           mean(value) >= std::min(mean(edge.level[0]), mean(edge.level[1])) - kDenseDust;
  }
  static float colourApart(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return std::abs((a[0] - a[1]) - (b[0] - b[1])) + std::abs((a[1] - a[2]) - (b[1] - b[2]));
  }

  // The side of the edge a pixel of the repair belongs to: the side of the straight line, unless
  // the pixel keeps the other side's colour.
  static int sideOf(const StraightEdge& edge, Point p, const std::array<float, 3>& value) {
    const int side = edge.sideOf(p);
    if (!colourTells(edge, value)) return side;
    const float own = colourApart(value, edge.level[size_t(side)]);
    const float other = colourApart(value, edge.level[size_t(1 - side)]);
    return other + kOtherColour < own ? 1 - side : side;
  }

  // Whether a value drawn along the edge for a pixel keeps the pixel's own colour, where the
  // dust over it leaves one.
  static bool keepsColour(const StraightEdge& edge, const std::array<float, 3>& value,
                          const std::array<float, 3>& drawn) {
    if (!colourTells(edge, value)) return true;
    return colourApart(value, drawn) <= kColourShare * colourApart(edge.level[0], edge.level[1]);
  }

  static constexpr float kDenseDust = 0.65f;    // log10 below both sides: a quarter of the light
  static constexpr float kOtherColour = 0.05f;  // log10, over the two colour differences
  static constexpr float kSidesApart = 0.1f;    // likewise, between the two sides
  static constexpr float kColourShare = 0.5f;   // of the two sides' difference in colour

  static float edgeTolerance(const StraightEdge& edge) { return std::max(0.02f, 3 * edge.grain); }

  static bool near(const std::array<float, 3>& a, const std::array<float, 3>& b, float tolerance) {
    for (int c = 0; c < 3; ++c)
      if (!(std::abs(a[c] - b[c]) <= tolerance)) return false;
    return true;
  }

  std::array<float, 3> here(const float* pixels, int64_t i) const {
    return {destination(pixels, i, 0), destination(pixels, i, 1), destination(pixels, i, 2)};
  }

  // Whether the pixel holding (px, py), or one of its eight neighbours, is not ground.
  bool besideHair(const std::vector<char>& ground, double px, double py) const {
    const auto x = static_cast<int64_t>(std::floor(px)) - box_.x0;
    const auto y = static_cast<int64_t>(std::floor(py)) - box_.y0;
    if (x < -1 || y < -1 || x > bw_ || y > bh_) return false;
    for (int64_t j = std::max<int64_t>(y - 1, 0); j <= std::min(y + 1, bh_ - 1); ++j)
      for (int64_t k = std::max<int64_t>(x - 1, 0); k <= std::min(x + 1, bw_ - 1); ++k)
        if (!ground[j * bw_ + k]) return true;
    return false;
  }

  // Log planes and output of one channel, then its blend.
  void paintChannel(float* pixels, int channel) {
    blendPatch(pixels, width_, box_, distance_, inside_, outputOf(pixels, channel), channel,
               r_.rOut, r_.rIn, r_.falloff, r_.opacity);
  }

  // A dust find's three outputs: from the sides of a chain, else by channel.
  std::array<std::vector<float>, 3> dustOutputs(const float* pixels) {
    if (r_.fromSides) return fromSidesOutputs(pixels);
    std::array<std::vector<float>, 3> outputs;
    for (int channel = 0; channel < 3; ++channel) outputs[channel] = outputOf(pixels, channel);
    if (r_.kind == SpotKind::heal && showsStructure()) alongStructureOutputs(pixels, outputs);
    return outputs;
  }

  // The box's pixels as log10 R, G, B, three values a box pixel; with `near` (box indices), only
  // those within `margin` of one of them, the rest unset (a long chain's box is mostly far from
  // it, and its pages are never touched).
  std::unique_ptr<float[]> logPlanes(const float* pixels, const std::vector<int64_t>* near = nullptr,
                               int64_t margin = 0) const {
    std::vector<int64_t> first(static_cast<size_t>(bh_), 0), last(static_cast<size_t>(bh_), bw_ - 1);
    if (near) {
      first.assign(static_cast<size_t>(bh_), bw_), last.assign(static_cast<size_t>(bh_), -1);
      for (const int64_t i : *near) {
        const int64_t x = i % bw_, y = i / bw_;
        for (int64_t j = std::max<int64_t>(y - margin, 0); j <= std::min(y + margin, bh_ - 1); ++j)
          first[j] = std::min(first[j], std::max<int64_t>(x - margin, 0)),
          last[j] = std::max(last[j], std::min(x + margin, bw_ - 1));
      }
    }
    std::unique_ptr<float[]> planes(new float[static_cast<size_t>(count_) * 3]);
    forChunks(bh_, [&](int64_t begin, int64_t end) {
      for (int64_t y = begin; y < end; ++y) {
        const float* row = pixels + ((box_.y0 + y) * width_ + box_.x0) * 4;
        float* out = planes.get() + y * bw_ * 3;
        for (int64_t x = first[y]; x <= last[y]; ++x)
          for (int c = 0; c < 3; ++c) out[x * 3 + c] = logValue(row[x * 4 + c]);
      }
    });
    return planes;
  }

  // Whether the ring shows two grounds, here or in the wider repair this one narrows.
  bool showsStructure() const { return split_ || twoGrounds_ || lineAcross_ || structureAround_; }
  void narrows(const Patch& wider) {
    structureAround_ = wider.showsStructure();
    if (!lineAcross_) lineAcross_ = wider.lineAcross_;
  }

  // A speck whose ring shows two grounds (an edge, a corner, a dot's rim): no source
  // moved by one offset lines its edges up with the repair's, so each pixel is drawn from the
  // picture beyond the repair along the way the structure runs through it.
  void alongStructureOutputs(const float* pixels, std::array<std::vector<float>, 3>& outputs) const {
    std::vector<char> inRepair(static_cast<size_t>(count_), 0);
    for (const int64_t i : inside_) inRepair[size_t(i)] = 1;
    const double reach = 2 * r_.rOut + 2;
    // Every pixel whose centre lies nearer the speck than rOut is in the repair, so any point
    // nearer than rOut − 1 is too.
    const RepairCore core{r_.path.front(), std::max(r_.rOut - 1, 0.0)};
    const auto logBox = logPlanes(pixels);
    std::vector<AlongChoices> choices(inside_.size());
    for (size_t k = 0; k < inside_.size(); ++k) {
      // By a thin line crossing the repair, only ways near its own: along a slant the line's
      // pixels can find the ground at both ends.
      const Point p = centreOf(inside_[k]);
      std::optional<Point> within;
      double cone = kWideCone;
      if (lineAcross_) {
        const Line& l = *lineAcross_;
        within = l.direction;
        const double off = std::abs((p.x - l.through.x) * l.direction.y - (p.y - l.through.y) * l.direction.x);
        if (off <= kNearLine) cone = kLineCone;
      }
      choices[k] =
          alongStructureChoices(logBox.get(), box_, inRepair, p, reach, core, within, cone);
    }
    // A speck holds one density: where the speck as a whole leaves the picture's colour, so do
    // its densest pixels. Judged pixel by pixel, grain puts a speck near the bar on both sides of
    // it, and the pixels judged too dense take the other side's tone along a chord of a dot.
    const bool speckLeavesColour = colourLeftUnder(dustDepth(choices));
    for (size_t k = 0; k < inside_.size(); ++k) {
      const bool colourLeft = speckLeavesColour || colourLeftUnder(choices[k].depth);
      const auto& along = colourLeft ? choices[k].byColour : choices[k].byAgreement;
      if (!along) continue;
      for (int c = 0; c < 3; ++c) outputs[c][k] = (*along)[c];
    }
  }

  // How far a speck's dust lies below the picture round it: the median depth of its pixels at
  // least half as deep as the deepest. A stray pixel deeper than the dust only raises the bar,
  // and leaves each pixel to be judged on its own.
  static float dustDepth(const std::vector<AlongChoices>& choices) {
    float deepest = 0;
    for (const AlongChoices& c : choices)
      if (c.byColour || c.byAgreement) deepest = std::max(deepest, c.depth);
    std::vector<float> core;
    for (const AlongChoices& c : choices)
      if ((c.byColour || c.byAgreement) && c.depth >= deepest / 2) core.push_back(c.depth);
    return core.empty() ? 0.0f : Median::ofValues<float>(core);
  }

  std::vector<float> outputOf(const float* pixels, int channel) {
    switch (r_.kind) {
      case SpotKind::clone:
        return cloneOutput(pixels, channel);
      case SpotKind::fill:
      case SpotKind::ai:
        return fillOutput(pixels, channel);
      case SpotKind::heal:
        break;
    }
    if (split_) return sidesOutput(pixels, channel, *split_);
    if (r_.steadyRing && r_.path.size() == 1 && !twoGrounds_) return fillOutput(pixels, channel);
    return healOutput(pixels, channel);
  }

 private:
  int64_t blurRadius() const { return wholeRadius(0.9 * r_.rIn, 2); }

  // A speck's ring showing two flat grounds that meet along a straight edge through the repair:
  // the edge, and the ring's pixels by side.
  struct EdgeSplit {
    StraightEdge edge;
    std::array<std::vector<int64_t>, 2> ring;
  };

  std::optional<EdgeSplit> splitByEdge(const float* pixels) {
    std::vector<std::array<float, 3>> values(ring_.size());
    std::vector<Point> at(ring_.size());
    for (size_t k = 0; k < ring_.size(); ++k) {
      for (int c = 0; c < 3; ++c) values[k][c] = destination(pixels, ring_[k], c);
      at[k] = centreOf(ring_[k]);
    }
    if (values.size() < 24) return std::nullopt;
    const TwoTones tones = splitTones(values);
    twoGrounds_ = twoGrounds(tones, values.size());
    if (!twoGrounds_) lineAcross_ = lineAcross(tones, values, at);
    auto edge = edgeThrough(values, at, tones);
    if (!edge || !refineParting(*edge, pixels, r_.path.front(), ringOuter_)) return std::nullopt;
    // Each side's level comes from its ring pixels that look plainly like it, not from the
    // blur of the edge between them.
    EdgeSplit split{std::move(*edge), {}};
    const float tolerance = edgeTolerance(split.edge);
    for (size_t k = 0; k < ring_.size(); ++k) {
      const auto s = size_t(split.edge.side[k]);
      if (near(values[k], split.edge.level[s], tolerance)) split.ring[s].push_back(ring_[k]);
    }
    if (split.ring[0].empty() || split.ring[1].empty()) return std::nullopt;
    return split;
  }

  // A straight line: a point on it and its direction.
  struct Line {
    Point through;
    Point direction;
  };

  // A thin line of the picture through the repair: the ring's few pixels of a tone far from
  // the ground's lie in two short arcs, where the line enters and leaves. Its direction, from
  // one arc's middle to the other's.
  std::optional<Line> lineAcross(const TwoTones& tones, const std::vector<std::array<float, 3>>& values,
                                  const std::vector<Point>& at) const {
    const size_t ones = size_t(std::count(tones.side.begin(), tones.side.end(), 1));
    const int few = ones * 2 <= values.size() ? 1 : 0;
    if (tones.fewer < kLineLeast || tones.fewer * 6 >= values.size()) return std::nullopt;
    float spread = 0;
    for (int c = 0; c < 3; ++c) {
      std::vector<float> ground;
      for (size_t k = 0; k < values.size(); ++k)
        if (tones.side[k] != few) ground.push_back(values[k][c]);
      const float middle = Median::ofValues<float>(ground);
      for (float& v : ground) v = std::abs(v - middle);
      spread = std::max(spread, 1.4826f * Median::ofValues<float>(ground));
    }
    if (!(tones.separation >= std::max(kLineApart * spread, kLineLeastApart))) return std::nullopt;
    const Point c = r_.path.front();
    std::vector<std::pair<double, Point>> angle;
    for (size_t k = 0; k < values.size(); ++k)
      if (tones.side[k] == few) angle.push_back({std::atan2(at[k].y - c.y, at[k].x - c.x), at[k]});
    std::sort(angle.begin(), angle.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<size_t> gapAfter;
    for (size_t k = 0; k < angle.size(); ++k) {
      const double next =
          k + 1 < angle.size() ? angle[k + 1].first : angle.front().first + 2 * std::numbers::pi;
      if (next - angle[k].first > kArcGap) gapAfter.push_back(k);
    }
    if (gapAfter.size() != 2) return std::nullopt;
    std::array<Point, 2> middle{};
    std::array<double, 2> count{};
    for (size_t k = 0; k < angle.size(); ++k) {
      const size_t arc = k > gapAfter[0] && k <= gapAfter[1] ? 1 : 0;
      middle[arc].x += angle[k].second.x, middle[arc].y += angle[k].second.y, ++count[arc];
    }
    const double dx = middle[1].x / count[1] - middle[0].x / count[0];
    const double dy = middle[1].y / count[1] - middle[0].y / count[0];
    const double length = std::hypot(dx, dy);
    if (!(length > 1e-6)) return std::nullopt;
    return Line{{(middle[0].x / count[0] + middle[1].x / count[1]) / 2,
                 (middle[0].y / count[0] + middle[1].y / count[1]) / 2},
                {dx / length, dy / length}};
  }

  static constexpr size_t kLineLeast = 4;         // ring pixels
  static constexpr float kLineApart = 6.0f;        // ground deviations
  static constexpr float kLineLeastApart = 0.03f;  // log10
  static constexpr double kArcGap = 0.6;           // radians
  static constexpr double kWideCone = 0.5;         // cosine: 60°
  static constexpr double kLineCone = 0.99;        // cosine: 8°
  static constexpr double kNearLine = 3.0;         // pixels

  Point centreOf(int64_t i) const {
    return {double(box_.x0 + i % bw_) + 0.5, double(box_.y0 + i / bw_) + 0.5};
  }

  // Each side's ground interpolated over its own part of the repair from its own ring pixels,
  // with the source's fine grain (held within the grounds' grain, so that an edge in the source
  // adds nothing): the edge stays where the ring shows it.
  std::vector<float> sidesOutput(const float* pixels, int channel, const EdgeSplit& split) {
    const float* sourcePlane = sourceLogPlane(pixels, channel);
    std::array<std::vector<float>, 2> level, weight;
    std::array<float, 2> med{};
    for (int s = 0; s < 2; ++s) {
      level[s].assign(static_cast<size_t>(count_), 0.0f);
      weight[s].assign(static_cast<size_t>(count_), 0.0f);
      std::vector<float> values;
      for (int64_t i : split.ring[s]) {
        level[s][i] = destination(pixels, i, channel);
        weight[s][i] = 1.0f;
        values.push_back(level[s][i]);
      }
      med[s] = Median::ofValues<float>(values);
      tripleBoxBlur(level[s].data(), scratch(), bw_, bh_, blurRadius());
      tripleBoxBlur(weight[s].data(), scratch(), bw_, bh_, blurRadius());
    }
    const float* low = fineLow(sourcePlane);
    const float limit = 2.5f * split.edge.grain;
    std::vector<float> output(inside_.size());
    for (size_t k = 0; k < inside_.size(); ++k) {
      const int64_t i = inside_[k];
      const int s = split.edge.sideOf(centreOf(i));
      const float base = weight[s][i] > 0.001f ? level[s][i] / weight[s][i] : med[s];
      output[k] = base + std::clamp(sourcePlane[i] - low[i], -limit, limit);
    }
    return output;
  }

  // Keeps the ring pixels whose difference from their source, in every channel, lies within a
  // few deviations of the ring's median difference.
  void keepSteadyRing(const float* pixels) {
    if (ring_.size() < 8) return;
    std::array<std::vector<float>, 3> differences;
    std::array<float, 3> middle{}, spread{};
    for (int c = 0; c < 3; ++c) {
      for (int64_t i : ring_)
        differences[c].push_back(destination(pixels, i, c) - source(pixels, i, c));
      std::vector<float> values = differences[c];
      middle[c] = Median::ofValues<float>(values);
      for (float& v : values) v = std::abs(v - middle[c]);
      spread[c] = std::max(kSteadyDeviations * 1.4826f * Median::ofValues<float>(values),
                           kSteadyLeast);
    }
    std::vector<int64_t> kept;
    for (size_t k = 0; k < ring_.size(); ++k) {
      bool steady = true;
      for (int c = 0; c < 3; ++c)
        steady = steady && std::abs(differences[c][k] - middle[c]) <= spread[c];
      if (steady) kept.push_back(ring_[k]);
    }
    ring_ = std::move(kept);
  }

  static constexpr float kSteadyDeviations = 4.0f;
  static constexpr float kSteadyLeast = 0.02f;  // log10: about 5 % of the value

  template <typename Value>
  Value* at(Value* pixels, int64_t i, int channel) const {
    return pixels + ((box_.y0 + i / bw_) * width_ + box_.x0 + i % bw_) * 4 + channel;
  }
  float destination(const float* pixels, int64_t i, int channel) const {
    return logValue(*at(pixels, i, channel));
  }
  float source(const float* pixels, int64_t i, int channel) const {
    return logValue(pixels[(sourceRow_[i / bw_] * width_ + sourceColumn_[i % bw_]) * 4 + channel]);
  }

  // O = S.
  std::vector<float> cloneOutput(const float* pixels, int channel) const {
    std::vector<float> output(inside_.size());
    forChunks(static_cast<int64_t>(inside_.size()), [&](int64_t begin, int64_t end) {
      for (int64_t k = begin; k < end; ++k) output[k] = source(pixels, inside_[k], channel);
    });
    return output;
  }

  // O = S plus the ring's difference D − S spread smoothly over the repair (or its median).
  std::vector<float> healOutput(const float* pixels, int channel) {
    float* delta = work();
    fillBuffer(delta, count_, 0.0f);
    std::vector<float> differences(ring_.size());
    for (size_t k = 0; k < ring_.size(); ++k) {
      const int64_t i = ring_[k];
      differences[k] = destination(pixels, i, channel) - source(pixels, i, channel);
      delta[i] = differences[k];
    }
    const float med = Median::ofValues<float>(differences);
    tripleBoxBlur(delta, scratch(), bw_, bh_, blurRadius());
    std::vector<float> output(inside_.size());
    forChunks(static_cast<int64_t>(inside_.size()), [&](int64_t begin, int64_t end) {
      for (int64_t k = begin; k < end; ++k) {
        const int64_t i = inside_[k];
        const float correction = maskBlur_[i] > 0.001 ? delta[i] / maskBlur_[i] : med;
        output[k] = source(pixels, i, channel) + correction;
      }
    });
    return output;
  }

  // O = the ring's level interpolated across the repair, plus the source's fine texture. With
  // no ring pixel there is no level to interpolate, and the source is used as it is.
  std::vector<float> fillOutput(const float* pixels, int channel) {
    const float* sourcePlane = sourceLogPlane(pixels, channel);
    std::vector<float> output(inside_.size());
    if (ring_.empty()) {
      for (size_t k = 0; k < inside_.size(); ++k) output[k] = sourcePlane[inside_[k]];
      return output;
    }
    float* level = work();
    fillBuffer(level, count_, 0.0f);
    std::vector<float> values(ring_.size());
    for (size_t k = 0; k < ring_.size(); ++k) {
      values[k] = destination(pixels, ring_[k], channel);
      level[ring_[k]] = values[k];
    }
    const float med = Median::ofValues<float>(values);
    tripleBoxBlur(level, scratch(), bw_, bh_, blurRadius());
    const float* low = fineLow(sourcePlane);
    forChunks(static_cast<int64_t>(inside_.size()), [&](int64_t begin, int64_t end) {
      for (int64_t k = begin; k < end; ++k) {
        const int64_t i = inside_[k];
        const float base = maskBlur_[i] > 0.001 ? level[i] / maskBlur_[i] : med;
        output[k] = base + (sourcePlane[i] - low[i]);
      }
    });
    return output;
  }

  // The source plane without its fine grain: two rounds of the box blur over a quarter radius.
  const float* fineLow(const float* sourcePlane) {
    if (!low_) low_ = newBuffer(count_);
    float* low = low_.get();
    forChunks(count_, [&](int64_t begin, int64_t end) {
      std::copy(sourcePlane + begin, sourcePlane + end, low + begin);
    });
    blurRounds(low, scratch(), bw_, bh_, fineRadius(), 2);
    return low;
  }
  int64_t fineRadius() const { return wholeRadius(0.25 * r_.rIn, 1); }

  // S over the whole box, with the vectorised log10.
  const float* sourceLogPlane(const float* pixels, int channel) {
    if (!sourcePlane_) sourcePlane_ = newBuffer(count_);
    float* plane = sourcePlane_.get();
    forChunks(bh_, [&](int64_t begin, int64_t end) {
      std::vector<float> raw(static_cast<size_t>(bw_));
      for (int64_t y = begin; y < end; ++y) {
        const float* row = pixels + sourceRow_[y] * width_ * 4 + channel;
        for (int64_t x = 0; x < bw_; ++x) raw[x] = row[sourceColumn_[x] * 4];
        float* out = plane + y * bw_;
        VectorMath::log10(raw.data(), out, raw.size());
        for (int64_t x = 0; x < bw_; ++x)
          if (!(raw[x] > 0.00001f)) out[x] = -5.0f;
      }
    });
    return plane;
  }

  float* work() {
    if (!work_) work_ = newBuffer(count_);
    return work_.get();
  }
  float* scratch() {
    if (!scratch_) scratch_ = newBuffer(count_);
    return scratch_.get();
  }

  const Repair& r_;
  const Box box_;
  int64_t width_ = 0;
  int64_t height_ = 0;
  int64_t bw_ = 0;
  int64_t bh_ = 0;
  double ringInner_ = 0;
  double ringOuter_ = 0;
  std::vector<double> distance_;
  std::vector<int64_t> inside_;
  std::vector<int64_t> ring_;
  int64_t count_ = 0;  // values of a box plane
  Buffer maskBlur_;
  Buffer work_;
  Buffer scratch_;
  Buffer sourcePlane_;
  Buffer low_;
  std::optional<EdgeSplit> split_;
  // Per repair pixel of a chain: the normal of the path nearest to it, or zero by an edge.
  std::vector<Point> normal_;
  // The edges found along a chain.
  std::vector<StraightEdge> edges_;
  std::vector<int32_t> edgeOf_;  // per box pixel: the index of its edge in `edges_`, or −1
  // Per repair pixel of a chain: where it lies by the path.
  std::vector<SideFill::Place> place_;
  // Repair pixels of a chain whose hair was lifted off.
  std::vector<size_t> liftedHair_;
  // The speck's ring shows two grounds, though no straight edge between them (a corner, a gap):
  // a tool's repair takes the source, which carries their shape over; a dust find's is drawn
  // along the structure. The same holds for a narrowed repair whose wider one showed them.
  bool twoGrounds_ = false;
  // The ring shows a thin line crossing the repair: drawn along it too, though lifted first.
  std::optional<Line> lineAcross_;
  bool structureAround_ = false;
  // A single find's speck as the picture shows it, once looked for, and the way it darkens.
  mutable bool speckLooked_ = false;
  mutable std::vector<char> speck_;
  mutable float speckSign_ = 1;
  std::vector<int64_t> sourceColumn_;
  std::vector<int64_t> sourceRow_;
};

}  // namespace

void tripleBoxBlur(float* plane, float* scratch, int64_t width, int64_t height, int64_t n) {
  blurRounds(plane, scratch, width, height, n, 3);
}

void blendPatch(float* pixels, int64_t imageWidth, const Box& box,
                const std::vector<double>& distance, const std::vector<int64_t>& inside,
                const std::vector<float>& output, int channel, double rOut, double rIn,
                double falloff, double opacity) {
  const int64_t bw = box.width();
  forChunks(static_cast<int64_t>(inside.size()), [&](int64_t begin, int64_t end) {
    for (int64_t k = begin; k < end; ++k) {
      const int64_t i = inside[k];
      const double d = distance[i];
      if (!(d < rOut)) continue;
      const float w = blendWeight(d, rIn, falloff, opacity);
      float& p = pixels[((box.y0 + i / bw) * imageWidth + box.x0 + i % bw) * 4 + channel];
      p = p + w * (std::pow(10.0f, output[k]) - p);
    }
  });
}

namespace {

// A single find's dust; the thin lines crossing it are drawn anew once it is healed.
using LinesDrawn = std::vector<std::pair<size_t, std::array<float, 3>>>;

void healSteady(LinearImage& image, const Repair& repair, Patch& patch, float* pixels,
                const std::vector<float>& before, LinesDrawn& lines) {
  const int64_t width = image.width(), height = image.height();
  auto outputs = patch.dustOutputs(pixels);
  if (repair.fromSides) {
    patch.onlyOverDust(pixels, outputs);
    patch.blendAll(pixels, outputs);
    patch.blendLiftedHair(pixels, outputs);
    return;
  }
  if (!before.empty()) lines = patch.linesOverSpeck(pixels, patch.dustSign(pixels, outputs));
  if (patch.liftOverDust(pixels, outputs)) return;
  const auto cover = before.empty() ? Patch::DustCover{} : patch.dustCover(pixels, outputs);
  const auto reach = patch.dustReach(pixels, outputs);
  const auto narrow = reach ? narrowed(repair, *reach, width, height) : std::nullopt;
  if (!narrow) {
    patch.blendAll(pixels, outputs);
  } else {
    Patch near(image, *narrow);
    if (near.paintsNothing()) return;
    near.findRing(image.pixels());
    near.narrows(patch);
    near.blendAll(pixels, near.dustOutputs(pixels));
  }
  if (!cover.kind.empty()) patch.keepOffDust(pixels, before, cover);
}

}  // namespace

void healGroup(LinearImage& image, std::vector<Spot> unit, const std::vector<Spot>& allSpots) {
  if (unit.empty() || !allFinite(unit)) return;
  const int64_t width = image.width();
  const int64_t height = image.height();
  limitRange(unit, static_cast<double>(width), static_cast<double>(height));
  if (unit.front().kind == SpotKind::ai)
    for (Spot& s : unit) s.kind = SpotKind::fill;
  // Opacity 0 blends nothing; the source search would be wasted.
  if (unit.front().opacity && !(*unit.front().opacity > 0)) return;

  const bool sourced =
      std::all_of(unit.begin(), unit.end(), [](const Spot& s) { return s.sx && s.sy; });
  if (!sourced) findGroupSource(width, height, image.pixels(), unit, allSpots);

  const Repair repair = describe(unit, width, height);
  if (repair.box.empty()) return;
  Patch patch(image, repair);
  if (patch.paintsNothing()) return;
  if (repair.kind != SpotKind::clone) patch.findRing(image.pixels());
  float* pixels = image.mutablePixels();
  if (!repair.steadyRing || repair.kind == SpotKind::clone) {
    for (int channel = 0; channel < 3; ++channel) patch.paintChannel(pixels, channel);
    return;
  }
  const bool dust = repair.kind == SpotKind::heal;
  const auto before = dust ? patch.scanValues(pixels) : std::vector<float>{};
  LinesDrawn lines;
  healSteady(image, repair, patch, pixels, before, lines);
  if (dust) patch.keepNoDarker(pixels, before);
  if (!lines.empty()) patch.paintLines(pixels, before, lines);
}

void apply(LinearImage& image, const std::vector<Spot>& spots) {
  if (spots.empty()) return;
  std::unordered_map<Uuid, std::vector<size_t>> groups;
  for (size_t i = 0; i < spots.size(); ++i)
    if (spots[i].group) groups[*spots[i].group].push_back(i);

  std::unordered_set<Uuid> handled;
  for (const Spot& spot : spots) {
    if (!handled.insert(spot.group.value_or(spot.id)).second) continue;
    std::vector<Spot> unit;
    if (spot.group) {
      for (size_t i : groups[*spot.group]) unit.push_back(spots[i]);
    } else {
      unit.push_back(spot);
    }
    healGroup(image, std::move(unit), spots);
  }
}

}  // namespace Healer
