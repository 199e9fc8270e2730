#include "Dust/DustHairTips.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <span>

#include "Color/LuminanceWeights.h"
#include "Dust/DustShape.h"
#include "Support/Median.h"

namespace DustHairTips {

namespace {

constexpr double sampleStep = 0.5;  // pixels between samples across
constexpr double sideGap = 1.5;     // the sides begin this far beyond the hair's half width …
constexpr double sideWidth = 4;     // … and are this wide
constexpr int64_t sideLeast = 3;    // samples a side needs inside the scan
constexpr float edgeLeast = 0.03f;  // a side's far half this much denser holds an edge
constexpr int stations = 10;        // one-pixel stations inside the chain that measure its hair
constexpr float clearLeast = 6;     // the hair stands this many grain deviations over its sides …
constexpr float densityLeast = 0.03f;  // … and at least this much
constexpr float neutralShare = 0.5f;   // each channel's density over the sides, of the largest
constexpr float holdShare = 0.7f;  // followed while it keeps 70 % of its density over both sides …
constexpr float holdGrain = 3;     // … and three grain deviations
constexpr float denserMost = 1.4f;   // … and no more than 1.4 times it: a hair keeps its density
constexpr float darkerMost = 2.5f;   // something this much denser than the hair is not it
constexpr int missesMost = 1;        // one-pixel gaps (grain, a crossing) stepped over
constexpr float levelShare = 0.25f;  // sides within this share of the ridge lie level …
constexpr int64_t levelLeast = 3;    // … and this many such stations give the hair's density
constexpr int stepMissesMost = 6;    // pixels stepped over where an edge of the picture runs under
constexpr float stepShare = 0.5f;    // … its sides apart by half the hair's density or more
constexpr int64_t followMost = 200;  // pixels followed at most from an end
constexpr double fitReach = 3;       // radii from an end whose points set its way
constexpr int64_t turnBack = 6;      // pixels back along the trace that set its direction
constexpr double blindMost = 2.5;    // radii of another find the way may run on inside
constexpr int64_t turnSpan = 10;     // pixels over which the way may turn …
constexpr double turnCos = 0.866;    // … by no more than 30°
constexpr double frameReach = 8;     // pixels of a last straight run to the frame's edge
constexpr size_t endSpots = 4;       // last spots of a chain, one of which is its end
constexpr double spacing = 1.3;      // new spots' spacing, in radii, as the model's chains

// How the scan shows a hair across one place: its density over the two sides and its width.
struct Ridge {
  float over = 0;      // the core's density over the higher of the two sides (0 unmeasured)
  float under = 0;     // … over the lower side
  float width = 0;     // pixels standing out by half of `over` around the core, contiguously
  float centre = 0;    // pixels along the normal from the place to the core
  bool whole = false;  // every sample lay inside the scan
};

struct Point {
  double x, y;
};

struct Disc {
  double x, y, r;
};

constexpr int luminance = -1;

// Density (−log10 of the luminance, or of channel 0–2, 5 where it is nothing) at a continuous
// place, bilinear between pixel centres; NaN outside the scan's centres.
float densityAt(const LinearImage& scan, double x, double y, int channel) {
  const double fx = x - 0.5, fy = y - 0.5;
  if (!(fx >= 0 && fy >= 0 && fx <= double(scan.width() - 1) && fy <= double(scan.height() - 1)))
    return std::numeric_limits<float>::quiet_NaN();
  const int64_t x0 = std::min(int64_t(fx), std::max<int64_t>(scan.width() - 2, 0));
  const int64_t y0 = std::min(int64_t(fy), std::max<int64_t>(scan.height() - 2, 0));
  const int64_t x1 = std::min(x0 + 1, scan.width() - 1), y1 = std::min(y0 + 1, scan.height() - 1);
  auto at = [&](int64_t px, int64_t py) {
    const float* p = scan.row(py) + 4 * px;
    const float v =
        channel == luminance ? LuminanceWeights::luminanceOf(p[0], p[1], p[2]) : p[channel];
    return std::isfinite(v) && v > 0.00001f ? -std::log10(v) : 5.0f;
  };
  const auto ax = float(fx - double(x0)), ay = float(fy - double(y0));
  const float top = at(x0, y0) * (1 - ax) + at(x1, y0) * ax;
  const float bottom = at(x0, y1) * (1 - ax) + at(x1, y1) * ax;
  return top * (1 - ay) + bottom * ay;
}

// The library's median, but NaN for no samples so that every test on it fails.
float medianOf(std::vector<float> v) {
  if (v.empty()) return std::numeric_limits<float>::quiet_NaN();
  return Median::ofValues(std::span<float>(v));
}

// The robust deviation of the samples of both sides about their own medians.
float sideGrain(const std::vector<float>& left, float l, const std::vector<float>& right, float r) {
  std::vector<float> d;
  for (float v : left) d.push_back(std::abs(v - l));
  for (float v : right) d.push_back(std::abs(v - r));
  return medianOf(d) * 1.4826f;
}

// The density (of luminance, or of one channel) across (x, y) along the unit normal (nx, ny), for a
// hair about `halfWidth` px either side of its middle, its core looked for within `search` px;
// `grain`, when given, receives the sides' grain.
Ridge measure(const LinearImage& scan, double x, double y, double nx, double ny, double halfWidth,
              double search, float* grain, int channel = luminance) {
  Ridge ridge;
  const double reach = search + halfWidth + sideGap + sideWidth;
  const auto half = int64_t(std::ceil(reach / sampleStep));
  std::vector<float> p(size_t(2 * half + 1));
  ridge.whole = true;
  for (int64_t i = -half; i <= half; ++i) {
    const double o = double(i) * sampleStep;
    p[size_t(i + half)] = densityAt(scan, x + o * nx, y + o * ny, channel);
    ridge.whole = ridge.whole && !std::isnan(p[size_t(i + half)]);
  }
  const auto within = int64_t(std::round(search / sampleStep));
  int64_t c = 0;
  float best = -std::numeric_limits<float>::infinity();
  for (int64_t i = -within; i <= within; ++i) {
    const float v = p[size_t(i + half)];
    if (v > best || (v == best && std::abs(i) < std::abs(c))) best = v, c = i;
  }
  if (!std::isfinite(best)) return ridge;
  const float core =
      (p[size_t(c - 1 + half)] + p[size_t(c + half)] + p[size_t(c + 1 + half)]) / 3.0f;
  std::vector<float> left, right;
  const auto from = int64_t(std::round((halfWidth + sideGap) / sampleStep));
  const auto to = int64_t(std::round((halfWidth + sideGap + sideWidth) / sampleStep));
  for (int64_t k = from; k <= to; ++k) {
    if (c - k >= -half && !std::isnan(p[size_t(c - k + half)]))
      left.push_back(p[size_t(c - k + half)]);
    if (c + k <= half && !std::isnan(p[size_t(c + k + half)]))
      right.push_back(p[size_t(c + k + half)]);
  }
  if (int64_t(left.size()) < sideLeast || int64_t(right.size()) < sideLeast || std::isnan(core))
    return ridge;
  // A denser area beyond the hair's own ground within a side's band raises the band's median over
  // that ground, and the hair no longer stands over it: its nearer half is the ground then.
  auto ownGround = [&](const std::vector<float>& side) {
    const auto half = std::ptrdiff_t((side.size() + 1) / 2);
    const float nearer = medianOf(std::vector<float>(side.begin(), side.begin() + half));
    const float farther = medianOf(std::vector<float>(side.begin() + half, side.end()));
    return farther - nearer > std::max(edgeLeast, 0.5f * (core - nearer)) ? nearer : medianOf(side);
  };
  const float l = ownGround(left), r = ownGround(right);
  ridge.over = core - std::max(l, r);
  ridge.under = core - std::min(l, r);
  ridge.centre = float(double(c) * sampleStep);
  if (grain) *grain = sideGrain(left, l, right, r);
  const float level = std::max(l, r) + 0.5f * ridge.over;
  int64_t a = c, b = c;
  while (a - 1 >= -half && p[size_t(a - 1 + half)] >= level) --a;
  while (b + 1 <= half && p[size_t(b + 1 + half)] >= level) ++b;
  ridge.width = float(double(b - a + 1) * sampleStep);
  return ridge;
}

Point normalised(Point d) {
  const double n = std::hypot(d.x, d.y);
  return n > 0 ? Point{d.x / n, d.y / n} : Point{1, 0};
}

double lengthOf(const std::vector<Point>& path) {
  double sum = 0;
  for (size_t k = 1; k < path.size(); ++k)
    sum += std::hypot(path[k].x - path[k - 1].x, path[k].y - path[k - 1].y);
  return sum;
}

// The places past the last point of `path` (a chain's spots, in pixels) where the scan's hair
// runs on, in order outwards: nothing when its end does not show a clear hair. Inside another
// find's repair (`others`: a speck on the hair) the way runs straight on unmeasured.
std::vector<Point> followEnd(const LinearImage& scan, std::vector<Point> path, double radius,
                             const std::vector<Disc>& others) {
  const double length = lengthOf(path);
  if (length < 2) return {};
  // The model can list a spot back from the chain's end last: the end is the one of its last
  // spots farthest from the other end.
  if (path.size() > 2) {
    auto fromStart = [&](const Point& p) {
      return std::hypot(p.x - path.front().x, p.y - path.front().y);
    };
    size_t tip = path.size() - 1;
    for (size_t k = path.size() - std::min<size_t>(endSpots, path.size() - 1); k < path.size(); ++k)
      if (fromStart(path[k]) > fromStart(path[tip])) tip = k;
    std::rotate(path.begin() + std::ptrdiff_t(tip), path.begin() + std::ptrdiff_t(tip) + 1,
                path.end());
  }
  // The hair's way at the end: the line fitted through the points within three radii of it, as
  // a chain's points can zigzag across the hair.
  const Point end = path.back();
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, n = 0;
  Point far = end;
  for (const Point& p : path) {
    if (std::hypot(p.x - end.x, p.y - end.y) > fitReach * radius) continue;
    sx += p.x, sy += p.y, sxx += p.x * p.x, syy += p.y * p.y, sxy += p.x * p.y, ++n;
    if (std::hypot(p.x - end.x, p.y - end.y) > std::hypot(far.x - end.x, far.y - end.y)) far = p;
  }
  if (n < 2) far = path[path.size() - 2];
  Point u = normalised({end.x - far.x, end.y - far.y});
  if (n >= 2) {
    const double cxx = sxx / n - sx * sx / (n * n), cyy = syy / n - sy * sy / (n * n);
    const double cxy = sxy / n - sx * sy / (n * n);
    const double angle = DustDetector::Moments{cxx, cyy, cxy}.orientation();
    Point axis{std::cos(angle), std::sin(angle)};
    if (axis.x * u.x + axis.y * u.y < 0) axis = {-axis.x, -axis.y};
    u = axis;
  }
  const Point normal{-u.y, u.x};
  // The end, moved across onto the hair's middle.
  Point c = end;
  if (const Ridge r = measure(scan, end.x, end.y, normal.x, normal.y, 1.0, 2.5, nullptr);
      r.whole && r.over > 0)
    c = {end.x + normal.x * double(r.centre), end.y + normal.y * double(r.centre)};
  const double inside = std::min(length, double(stations) + 1);
  // The hair as its last stations inside the chain show it: width first, then density and grain
  // with the sides beyond that width. Half the stations must see it.
  std::vector<float> widths, overs, grains, level;
  std::vector<int> seen;  // the stations that saw it in luminance
  auto measureStations = [&](double halfWidth, int channel) {
    widths.clear(), overs.clear(), grains.clear(), level.clear();
    std::vector<int> at;
    for (int s = 1; double(s) < inside; ++s) {
      if (channel != luminance && std::find(seen.begin(), seen.end(), s) == seen.end()) continue;
      float grain = 0;
      const Ridge r = measure(scan, c.x - double(s) * u.x, c.y - double(s) * u.y, normal.x,
                              normal.y, halfWidth, 2.5, &grain, channel);
      if (!r.whole || (channel == luminance && !(r.over > 0))) continue;
      widths.push_back(r.width), overs.push_back(r.over), grains.push_back(grain);
      if (r.under - r.over <= levelShare * r.over) level.push_back(r.over);
      at.push_back(s);
    }
    if (channel == luminance) seen = std::move(at);
    return double(overs.size()) * 2 >= inside - 1;
  };
  if (!measureStations(1.0, luminance) ||
      !measureStations(std::max(0.5, 0.5 * double(medianOf(widths))), luminance))
    return {};
  // Its density from the stations whose sides lie level: where an edge of the picture runs under
  // the chain's end, the ridge over the denser side reads short of the hair.
  const float hair = medianOf(int64_t(level.size()) >= levelLeast ? level : overs),
              grain = medianOf(grains), width = medianOf(widths);
  if (!(hair >= clearLeast * grain && hair >= densityLeast) || width > 2 * radius) return {};
  const double halfWidth = std::max(0.5, 0.5 * double(width));
  // Dust darkens every channel alike; a line of the picture the chain lies on has its own colour.
  // Judged where the hair showed: a chain ending across an edge has stations beyond it.
  std::array<float, 3> byChannel{};
  for (int channel = 0; channel < 3; ++channel) {
    measureStations(halfWidth, channel);
    byChannel[size_t(channel)] = medianOf(overs);
  }
  const auto [least, most] = std::minmax_element(byChannel.begin(), byChannel.end());
  if (!(*least >= neutralShare * *most)) return {};
  const float hold = std::max(holdShare * hair, holdGrain * grain);
  // On texture the two sides stand apart and the ridge over the higher one reads short of the
  // hair: while they lie within half its density of each other (no edge of the picture), it is
  // read over their mean. Across an edge the lower side lies far below, and the ridge over the
  // higher side alone tells the hair.
  auto holds = [&](const Ridge& r) {
    const bool level = r.under - r.over < stepShare * hair;
    const float read = level ? 0.5f * (r.over + r.under) : r.over;
    return r.whole && read >= hold && r.over <= denserMost * hair &&
           (!level || r.under <= darkerMost * hair) && r.width <= 2 * width + 2;
  };

  std::vector<Point> trace;
  std::vector<Point> ways;  // the way at each point of the trace
  int misses = 0, stepMisses = 0, plainAfterStep = 0;
  bool stepSeen = false;
  bool frame = false, lost = false;
  // Pixels run on unmeasured, and the largest radius of the finds they crossed: a speck on the
  // hair is crossed within its width, while a way running on inside another chain follows that
  // chain, not this hair.
  double blind = 0, blindRadius = 0;
  for (int64_t step = 0; step < followMost; ++step) {
    const Point q{c.x + u.x, c.y + u.y};
    const auto in = std::find_if(others.begin(), others.end(), [&](const Disc& d) {
      return std::hypot(q.x - d.x, q.y - d.y) < d.r;
    });
    if (in != others.end()) {
      blindRadius = std::max(blindRadius, in->r);
      if (++blind > blindMost * blindRadius + 2) break;
      c = q, lost = true;
      continue;
    }
    blind = 0, blindRadius = 0;
    // The core is looked for within a pixel of the way, wider once the way ran on unmeasured.
    const Ridge r = measure(scan, q.x, q.y, -u.y, u.x, halfWidth, lost ? 2.5 : 1.0, nullptr);
    if (!r.whole) {
      frame = true;
      break;
    }
    if (holds(r)) {
      c = {q.x - u.y * double(r.centre), q.y + u.x * double(r.centre)};
      trace.push_back(c);
      misses = 0, stepMisses = 0, plainAfterStep = 0, stepSeen = false, lost = false;
      if (int64_t(trace.size()) > turnBack) {
        const Point back = trace[trace.size() - 1 - size_t(turnBack)];
        u = normalised({c.x - back.x, c.y - back.y});
      }
      ways.push_back(u);
      // A hair bends gently; a way that turns sharply has left it for something crossing it (a
      // line of the picture, another hair), and the trace goes back to where the turn began.
      if (int64_t(ways.size()) > turnSpan) {
        const Point before = ways[ways.size() - 1 - size_t(turnSpan)];
        if (u.x * before.x + u.y * before.y < turnCos) {
          trace.resize(trace.size() - size_t(turnSpan));
          break;
        }
      }
    } else {
      // Where the hair crosses an edge of the picture its sides lie on two levels, and across
      // the step the ridge cannot be told from the ground: the hair is looked for beyond it.
      const bool step = r.whole && r.under - r.over >= stepShare * hair;
      ++misses;
      stepMisses = step ? stepMisses + 1 : 0;
      plainAfterStep = step ? 0 : plainAfterStep + int(stepSeen);
      stepSeen = stepSeen || step;
      // Past the step the hair's blur can still meet the edge's for a pixel before the ridge
      // holds again.
      const bool pastStep =
          stepSeen && plainAfterStep <= missesMost && misses <= stepMissesMost + missesMost + 1;
      if (misses > missesMost && !(step && stepMisses <= stepMissesMost) && !pastStep) break;
      c = q, lost = true;
    }
  }
  // Out to the frame's edge when the hair held to where the scan could no longer be measured.
  if (frame && misses == 0) {
    double t = std::numeric_limits<double>::infinity();
    const double w = double(scan.width()), h = double(scan.height());
    if (u.x > 0) t = std::min(t, (w - 0.5 - c.x) / u.x);
    if (u.x < 0) t = std::min(t, (0.5 - c.x) / u.x);
    if (u.y > 0) t = std::min(t, (h - 0.5 - c.y) / u.y);
    if (u.y < 0) t = std::min(t, (0.5 - c.y) / u.y);
    if (t > 0.5 && t <= frameReach + halfWidth + sideGap + sideWidth) {
      const Point from = c;
      for (double s = 1; s < t; ++s) trace.push_back({from.x + s * u.x, from.y + s * u.y});
      trace.push_back({from.x + t * u.x, from.y + t * u.y});
    }
  }
  // A trace that ran on through the chain's own spots (its order jumping back along the hair)
  // adds only what lies beyond the last of them it passed.
  size_t from = 0;
  Point start = path.back();  // the spot the kept trace leaves
  for (size_t k = 0; k < trace.size(); ++k)
    for (const Point& p : path)
      if (std::hypot(trace[k].x - p.x, trace[k].y - p.y) < radius) {
        from = k + 1, start = p;
        break;
      }
  trace.erase(trace.begin(), trace.begin() + std::ptrdiff_t(from));
  // Spots at the chain's spacing along the trace, and one at its tip.
  std::vector<Point> added;
  Point last = start;
  double run = 0;
  for (size_t k = 0; k < trace.size(); ++k) {
    const Point prev = k == 0 ? start : trace[k - 1];
    const double stepLength = std::hypot(trace[k].x - prev.x, trace[k].y - prev.y);
    // A gap stepped over (a miss) would leave the spots too far apart.
    if (k > 0 && run > 0 && run + stepLength > spacing * radius + 1)
      added.push_back(prev), last = prev, run = 0;
    run += stepLength;
    if (run >= spacing * radius) added.push_back(trace[k]), last = trace[k], run = 0;
  }
  if (!trace.empty() && std::hypot(trace.back().x - last.x, trace.back().y - last.y) >= 1)
    added.push_back(trace.back());
  return added;
}

}  // namespace

void extend(std::vector<Spot>& finds, const LinearImage& scan) {
  const double w = double(scan.width()), h = double(scan.height());
  const double longSide = std::max(w, h);
  std::map<Uuid, std::vector<size_t>> chains;
  for (size_t i = 0; i < finds.size(); ++i)
    if (finds[i].group) chains[*finds[i].group].push_back(i);
  std::map<Uuid, std::pair<std::vector<Spot>, std::vector<Spot>>> added;  // before, after
  for (const auto& [group, members] : chains) {
    if (members.size() < 2) continue;
    const Spot& first = finds[members.front()];
    const double radius = first.r * longSide;
    std::vector<Point> path;
    for (size_t i : members) path.push_back({finds[i].x * w, finds[i].y * h});
    auto spotsAt = [&](const std::vector<Point>& points) {
      std::vector<Spot> spots;
      for (const Point& p : points) {
        Spot spot = makeSpot(p.x / w, p.y / h, first.r);
        spot.group = group;
        spot.score = first.score;
        spots.push_back(std::move(spot));
      }
      return spots;
    };
    // The other finds within reach of either end.
    std::vector<Disc> others;
    for (const Spot& spot : finds) {
      if (spot.group == group) continue;
      const Disc d{spot.x * w, spot.y * h, spot.r * longSide};
      const double reach = double(followMost) + d.r + 1;
      if (std::hypot(d.x - path.front().x, d.y - path.front().y) < reach ||
          std::hypot(d.x - path.back().x, d.y - path.back().y) < reach)
        others.push_back(d);
    }
    auto after = spotsAt(followEnd(scan, path, radius, others));
    std::reverse(path.begin(), path.end());
    auto before = spotsAt(followEnd(scan, path, radius, others));
    std::reverse(before.begin(), before.end());
    if (!before.empty() || !after.empty()) added[group] = {std::move(before), std::move(after)};
  }
  if (added.empty()) return;
  std::vector<Spot> out;
  out.reserve(finds.size());
  for (size_t i = 0; i < finds.size(); ++i) {
    const Spot& spot = finds[i];
    const auto it = spot.group ? added.find(*spot.group) : added.end();
    if (it == added.end()) {
      out.push_back(spot);
      continue;
    }
    const auto& members = chains[*spot.group];
    if (i == members.front())
      out.insert(out.end(), it->second.first.begin(), it->second.first.end());
    out.push_back(spot);
    if (i == members.back())
      out.insert(out.end(), it->second.second.begin(), it->second.second.end());
  }
  finds = std::move(out);
}

}  // namespace DustHairTips
