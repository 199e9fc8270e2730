#include "Dust/DustLines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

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
constexpr size_t fitSpots = 8;         // a chain at least this long shows how it follows its ground
constexpr float groundSpan = 0.1f;      // the ground's density along it must span this much …
constexpr double followsLeast = 0.3;    // … and the densest pixels follow it at least this much
constexpr size_t brokenTwice = 3;       // pieces of one line: too many for a hair or a scratch broken
constexpr double straightest = 0.6;     // a chain this straight (in its radius) that runs on
                                        // beyond one end is a line found up to its other end:
                                        // a hair bows
constexpr double ruledLeastRadii = 60;  // a straight line broken twice over this many radii
                                        // would bow were it a loose hair
constexpr double brokenReach = 40;      // pixels beyond an end where another find on the line
                                        // may be the rest of a hair the network broke
constexpr size_t tailLeast = 3;       // spots of a straight tail that left the hair for a line …
constexpr size_t wayLeast = 3;        // … and of the chain before it, which give its way
constexpr double tailTurnCos = 0.94;  // the tail turns off that way by more than 20°
constexpr double refineTurn = 0.21;   // radians either way a short chain's axis may turn …
constexpr double refineTurnStep = 0.035;  // … in these steps, onto its line
constexpr double crossingReach = 30;  // pixels about a meeting place whose spots give a chain's way
constexpr double crossingCos = 0.94;  // a way turned off the line by more than 20° …
// … reaching this far (or its radius) out on both sides crosses it
constexpr double crossingAside = 4;
constexpr double hairLeastRadii = 12;        // a ridge chain the network passed over: this long …
constexpr double hairLeastBow = 1;           // … and bowed by this many pixels …
constexpr double hairLeastBowShare = 0.005;  // … and this share of its length, to be a hair
constexpr size_t bowFitSpots = 5;            // spots that show a bow beside the ridge's width
constexpr double bowClear = 2.5;             // a bow this many times its uncertainty is the hair's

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
float contrastAt(const DustEdges::Plane& plane, const DustEdges::Axis& a, double x, double y,
                 double half, double drift, bool dustLighter, bool eachSide = false) {
  float best = -INFINITY;
  const double nx = -a.dy, ny = a.dx;
  for (double s = -drift; s <= drift + 1e-9; s += driftStep) {
    const double px = x + nx * s, py = y + ny * s;
    const double side = half + sideGap;
    const float centre = valueAt(plane, px, py);
    const float one = valueAt(plane, px + nx * side, py + ny * side);
    const float other = valueAt(plane, px - nx * side, py - ny * side);
    // Each side: against the side nearer the centre's tone, not the two sides' mean.
    const float sides = !eachSide     ? 0.5f * (one + other)
                        : dustLighter ? std::max(one, other)
                                      : std::min(one, other);
    best = std::max(best, dustLighter ? centre - sides : sides - centre);
  }
  return best;
}

// A chain's spots in pixels, its axis and its first spot's radius (pixels).
struct Straight {
  std::vector<std::array<double, 2>> points;
  DustEdges::Axis axis;
  double radius = 0;
};

Straight straightOf(const DustEdges::Plane& plane, const std::vector<Spot>& spots) {
  Straight s;
  const double longSide = double(std::max(plane.width, plane.height));
  for (const Spot& spot : spots)
    s.points.push_back({spot.x * double(plane.width), spot.y * double(plane.height)});
  s.radius = spots.front().r * longSide;
  s.axis = DustEdges::axisOf(s.points);
  return s;
}

// At how many of its ends the line of `s` runs on, standing out the way it does, and at how many
// it leaves the plane.
struct Ends {
  int running = 0;
  int leaving = 0;
};

Ends endsOf(const DustEdges::Plane& plane, const Straight& s, bool dustLighter) {
  const DustEdges::Axis& a = s.axis;
  const double radius = s.radius;
  // The chain's radius grows with the find's width: half the line's width is about the rest.
  const double half = std::max(radius - 2.5, 1.0);
  std::vector<float> own;
  for (const auto& p : s.points)
    own.push_back(contrastAt(plane, a, p[0], p[1], half, driftMost, dustLighter));
  std::nth_element(own.begin(), own.begin() + std::ptrdiff_t(own.size() / 2), own.end());
  const float needed = std::max(leastContrast, contrastShare * own[own.size() / 2]);
  Ends ends;
  for (const double sign : {-1.0, 1.0}) {
    const double end = sign < 0 ? a.from : a.to;
    int samples = 0, on = 0;
    bool leaves = false;
    for (double t = radius; t <= radius + reachBeyond && !leaves; t += sampleStep) {
      const double along = end + sign * t;
      const double x = a.cx + a.dx * along, y = a.cy + a.dy * along;
      leaves = !inside(plane, x, y);
      if (leaves) break;
      ++samples;
      const double aside = 2 * (half + sideGap + driftMost);
      const float ground = std::max(
          {0.0f, contrastAt(plane, a, x - a.dy * aside, y + a.dx * aside, half, driftMost, dustLighter),
           contrastAt(plane, a, x + a.dy * aside, y - a.dx * aside, half, driftMost, dustLighter)});
      on += contrastAt(plane, a, x, y, half, driftMost, dustLighter) - ground >= needed;
    }
    ends.leaving += leaves;
    ends.running += !leaves && double(on) >= runShare * double(samples);
  }
  return ends;
}

// Whether the line of `s` stands out along the chain above each of its sides the way dust
// does: beside a line of the other tone, one side alone can read so.
bool standsOut(const DustEdges::Plane& plane, const Straight& s, bool dustLighter) {
  const double half = std::max(s.radius - 2.5, 1.0);
  std::vector<float> own;
  for (const auto& p : s.points)
    own.push_back(contrastAt(plane, s.axis, p[0], p[1], half, driftMost, dustLighter, true));
  std::nth_element(own.begin(), own.begin() + std::ptrdiff_t(own.size() / 2), own.end());
  return own[own.size() / 2] >= leastContrast;
}

// Whether the line of `s` runs on beyond both of its ends.
bool runsOn(const DustEdges::Plane& plane, const Straight& s, bool dustLighter) {
  return endsOf(plane, s, dustLighter).running == 2;
}

// Whether the chain `group` of `finds` runs across the line of `a` about the place (x, y): its
// spots within reach of that place reach well out on both sides of the line, on a way turned off
// it by more than the rest of a broken hair is. Such a chain is a hair crossing the line, not
// the rest of it.
bool crosses(const DustEdges::Plane& plane, const DustEdges::Axis& a, const Uuid& group,
             const std::vector<Spot>& finds, double x, double y) {
  const double longSide = double(std::max(plane.width, plane.height));
  std::vector<std::array<double, 2>> near;
  double left = 0, right = 0, radius = 0;
  for (const Spot& f : finds) {
    if (f.group != group) continue;
    const double fx = f.x * double(plane.width), fy = f.y * double(plane.height);
    if (std::hypot(fx - x, fy - y) > crossingReach) continue;
    near.push_back({fx, fy});
    const double across = -(fx - a.cx) * a.dy + (fy - a.cy) * a.dx;
    left = std::min(left, across), right = std::max(right, across);
    radius = f.r * longSide;
  }
  if (near.size() < 3) return false;
  const DustEdges::Axis other = DustEdges::axisOf(near);
  const double aside = std::max(crossingAside, radius);
  return std::abs(other.dx * a.dx + other.dy * a.dy) < crossingCos && left < -aside &&
         right > aside;
}

// Whether a find of none of the repairs `own` lies on the line within the broken-hair reach
// beyond an end (a chain crossing the line there does not count).
bool meetsAnother(const DustEdges::Plane& plane, const Straight& s, const std::set<Uuid>& own,
                  const std::vector<Spot>& finds) {
  const double longSide = double(std::max(plane.width, plane.height));
  const DustEdges::Axis& a = s.axis;
  for (const double sign : {-1.0, 1.0})
    for (double t = s.radius; t <= s.radius + brokenReach; t += sampleStep) {
      const double along = (sign < 0 ? a.from : a.to) + sign * t;
      const double x = a.cx + a.dx * along, y = a.cy + a.dy * along;
      if (std::any_of(finds.begin(), finds.end(), [&](const Spot& f) {
            return !own.count(repairID(f)) &&
                   std::hypot(f.x * double(plane.width) - x, f.y * double(plane.height) - y) <=
                       f.r * longSide + 2 &&
                   !(f.group && crosses(plane, a, *f.group, finds, x, y));
          }))
        return true;
    }
  return false;
}

// Whether the spots of `shorter` all lie within reach of the straight line of `longer`.
bool onTheLineOf(const Straight& longer, const Straight& shorter) {
  const DustEdges::Axis& a = longer.axis;
  const double reach = std::max(longer.radius, shorter.radius) + driftMost;
  return std::all_of(shorter.points.begin(), shorter.points.end(), [&](const auto& p) {
    return std::abs(-(p[0] - a.cx) * a.dy + (p[1] - a.cy) * a.dx) <= reach;
  });
}

// `s` with its axis moved onto the line its spots lie on: the spots of a short chain scatter
// across a thin line by up to their radius, and an axis fitted through a few of them can miss
// the line beyond the chain's ends. The way and place along the chain where the line stands out
// most, within a turn and a radius of the fitted axis.
Straight onItsLine(const DustEdges::Plane& plane, Straight s, bool dustLighter) {
  const double half = std::max(s.radius - 2.5, 1.0);
  const DustEdges::Axis fitted = s.axis;
  const double mid = 0.5 * (fitted.from + fitted.to);
  const double cx = fitted.cx + fitted.dx * mid, cy = fitted.cy + fitted.dy * mid;
  const double length = fitted.to - fitted.from;
  double best = -INFINITY;
  for (double turn = -refineTurn; turn <= refineTurn + 1e-9; turn += refineTurnStep) {
    const double c = std::cos(turn), sn = std::sin(turn);
    DustEdges::Axis a = fitted;
    a.dx = fitted.dx * c - fitted.dy * sn, a.dy = fitted.dx * sn + fitted.dy * c;
    for (double shift = -s.radius; shift <= s.radius + 1e-9; shift += driftStep) {
      a.cx = cx - a.dy * shift, a.cy = cy + a.dx * shift;
      double sum = 0;
      for (double t = -0.5 * length; t <= 0.5 * length + 1e-9; t += 1)
        sum += contrastAt(plane, a, a.cx + a.dx * t, a.cy + a.dy * t, half, 0, dustLighter);
      if (sum > best) {
        best = sum;
        s.axis = a;
        s.axis.from = -0.5 * length, s.axis.to = 0.5 * length;
      }
    }
  }
  // Its contrast is read on the line, not beside it.
  for (auto& p : s.points) {
    const double t = (p[0] - s.axis.cx) * s.axis.dx + (p[1] - s.axis.cy) * s.axis.dy;
    p = {s.axis.cx + s.axis.dx * t, s.axis.cy + s.axis.dy * t};
  }
  s.axis.off = 0;
  return s;
}

}  // namespace

bool runsOnBeyondBothEnds(const DustEdges::Plane& plane, const std::vector<Spot>& repair,
                          bool dustLighter, const std::vector<Spot>& finds) {
  if (repair.size() < leastSpots || plane.width <= 0 || plane.height <= 0) return false;
  const Straight s = straightOf(plane, repair);
  if (s.axis.off > straightMost * s.radius || !runsOn(plane, s, dustLighter)) return false;
  // Looked for last: the other finds are many, the lines that run on few.
  return !meetsAnother(plane, s, {repairID(repair.front())}, finds);
}

std::set<Uuid> pictureLines(const DustEdges::Plane& plane, const std::vector<Spot>& finds,
                            bool dustLighter) {
  std::set<Uuid> lines;
  if (plane.width <= 0 || plane.height <= 0) return lines;
  // Chains in the order of their first spot, not of their random ids: a line's pieces taken
  // together take the first piece's radius, and that must not change from run to run.
  std::map<Uuid, std::vector<Spot>> chains;
  std::vector<Uuid> order;
  for (const Spot& f : finds) {
    if (!f.group) continue;
    auto& spots = chains[*f.group];
    if (spots.empty()) order.push_back(*f.group);
    spots.push_back(f);
  }
  std::vector<Uuid> ids;
  std::vector<Straight> straights;
  for (const Uuid& id : order) {
    const std::vector<Spot>& spots = chains[id];
    if (spots.size() < leastSpots) continue;
    Straight s = straightOf(plane, spots);
    if (s.axis.off > straightMost * s.radius) continue;
    ids.push_back(id);
    straights.push_back(std::move(s));
  }
  // Pieces of one straight line: the network often breaks a long line where it fades.
  std::vector<size_t> root(ids.size());
  for (size_t i = 0; i < root.size(); ++i) root[i] = i;
  const auto find = [&](size_t i) {
    while (root[i] != i) i = root[i] = root[root[i]];
    return i;
  };
  const auto length = [](const Straight& s) { return s.axis.to - s.axis.from; };
  for (size_t i = 0; i < ids.size(); ++i)
    for (size_t j = i + 1; j < ids.size(); ++j) {
      const bool iLonger = length(straights[i]) >= length(straights[j]);
      const Straight& longer = iLonger ? straights[i] : straights[j];
      const Straight& shorter = iLonger ? straights[j] : straights[i];
      if (onTheLineOf(longer, shorter)) root[find(i)] = find(j);
    }
  std::map<size_t, std::vector<size_t>> groups;
  for (size_t i = 0; i < ids.size(); ++i) groups[find(i)].push_back(i);
  for (const auto& [unused, members] : groups) {
    std::set<Uuid> own;
    std::vector<Spot> spots;
    for (size_t i : members) {
      own.insert(ids[i]);
      spots.insert(spots.end(), chains[ids[i]].begin(), chains[ids[i]].end());
    }
    const Straight whole = straightOf(plane, spots);
    // The line taken together runs on beyond both its outer ends, or one piece's line does
    // beyond both of its own, meeting no other find there (the rest of a hair the network
    // broke) but the line's own pieces.
    // Broken twice or more, it goes when it runs on or out of the frame at one outer end.
    const bool straight = whole.axis.off <= straightMost * whole.radius;
    const Ends ends = straight ? endsOf(plane, whole, dustLighter) : Ends{};
    // Broken twice or more over a length a loose hair would bow across, and still straight, it
    // is a ruled line of the picture even where it ends at both ends.
    const bool ruled = straight && members.size() >= brokenTwice &&
                       whole.axis.to - whole.axis.from >= ruledLeastRadii * whole.radius &&
                       !longAndBowed(spots, plane.width, plane.height) &&
                       standsOut(plane, whole, dustLighter);
    const bool open = ends.running == 2 || ruled ||
                      (members.size() >= brokenTwice && ends.running + ends.leaving >= 1) ||
                      (members.size() == 1 && ends.running == 1 && ends.leaving == 0 &&
                       whole.axis.off <= straightest * whole.radius);
    if (straight && open && !meetsAnother(plane, whole, own, finds)) {
      lines.insert(own.begin(), own.end());
      continue;
    }
    for (size_t i : members)
      if (runsOn(plane, straights[i], dustLighter) &&
          !meetsAnother(plane, straights[i], {ids[i]}, finds))
        lines.insert(ids[i]);
  }
  return lines;
}

std::vector<Spot> withoutLineTails(const DustEdges::Plane& plane, const std::vector<Spot>& finds,
                                   bool dustLighter) {
  if (plane.width <= 0 || plane.height <= 0) return finds;
  std::map<Uuid, std::vector<size_t>> chains;
  for (size_t i = 0; i < finds.size(); ++i)
    if (finds[i].group) chains[*finds[i].group].push_back(i);
  std::set<size_t> dropped;
  for (const auto& [group, members] : chains) {
    if (members.size() < tailLeast + wayLeast) continue;
    for (const bool atLast : {true, false}) {
      std::vector<Spot> ordered;
      for (size_t i : members) ordered.push_back(finds[i]);
      if (!atLast) std::reverse(ordered.begin(), ordered.end());
      // The longest straight run at the end, then the way the chain came into it.
      size_t from = ordered.size();
      while (from > 0) {
        const std::vector<Spot> run(ordered.begin() + std::ptrdiff_t(from - 1), ordered.end());
        const Straight s = straightOf(plane, run);
        if (run.size() > 1 && s.axis.off > straightMost * s.radius) break;
        --from;
      }
      if (ordered.size() - from < tailLeast || from < wayLeast) continue;
      const Straight tail = onItsLine(
          plane,
          straightOf(plane,
                     std::vector<Spot>(ordered.begin() + std::ptrdiff_t(from), ordered.end())),
          dustLighter);
      const Straight way =
          straightOf(plane, std::vector<Spot>(ordered.begin() + std::ptrdiff_t(from - wayLeast),
                                              ordered.begin() + std::ptrdiff_t(from)));
      if (std::abs(tail.axis.dx * way.axis.dx + tail.axis.dy * way.axis.dy) > tailTurnCos) continue;
      const Ends ends = endsOf(plane, tail, dustLighter);
      if (ends.running == 0 || ends.running + ends.leaving < 2) continue;
      // The spots where the hair meets the line lie on both: they stay with the hair.
      const DustEdges::Axis& a = way.axis;
      for (size_t k = from; k < ordered.size(); ++k) {
        const double px = ordered[k].x * double(plane.width),
                     py = ordered[k].y * double(plane.height);
        if (std::abs(-(px - a.cx) * a.dy + (py - a.cy) * a.dx) > way.radius)
          dropped.insert(members[atLast ? k : ordered.size() - 1 - k]);
      }
    }
  }
  if (dropped.empty()) return finds;
  std::vector<Spot> kept;
  for (size_t i = 0; i < finds.size(); ++i)
    if (!dropped.count(i)) kept.push_back(finds[i]);
  return kept;
}

bool longAndBowed(const std::vector<Spot>& chain, int64_t width, int64_t height) {
  if (chain.size() < bowFitSpots) return false;
  const double w = double(width), h = double(height), L = double(std::max(width, height));
  std::vector<std::array<double, 2>> spots;
  for (const Spot& s : chain) spots.push_back({s.x * w, s.y * h});
  const DustEdges::Axis a = DustEdges::axisOf(spots);
  const double length = a.to - a.from;
  if (length < hairLeastRadii * chain.front().r * L) return false;
  // The spots stray across the ridge's width, a pixel or two, even on a ruled line; a parabola
  // fitted to them (across against along, the ends at ±1) averages that out and leaves the bow:
  // how far the ends lie off the line the chain follows at its middle. It counts only when it
  // stands clear of what that straying leaves uncertain.
  std::vector<std::array<double, 2>> points;
  const double mid = (a.from + a.to) / 2;
  for (const auto& [x, y] : spots) {
    const double dx = x - a.cx, dy = y - a.cy;
    points.push_back({(dx * a.dx + dy * a.dy - mid) / (length / 2), dy * a.dx - dx * a.dy});
  }
  std::array<std::array<double, 4>, 3> m{};
  for (const auto& [t, v] : points) {
    const std::array<double, 3> p{1, t, t * t};
    for (size_t r = 0; r < 3; ++r) {
      for (size_t c = 0; c < 3; ++c) m[r][c] += p[r] * p[c];
      m[r][3] += p[r] * v;
    }
  }
  for (size_t i = 0; i < 3; ++i)
    for (size_t r = i + 1; r < 3; ++r) {
      const double f = m[r][i] / m[i][i];
      for (size_t c = i; c < 4; ++c) m[r][c] -= f * m[i][c];
    }
  std::array<double, 3> fit{};
  for (size_t i = 3; i-- > 0;) {
    double rest = m[i][3];
    for (size_t c = i + 1; c < 3; ++c) rest -= m[i][c] * fit[c];
    fit[i] = rest / m[i][i];
  }
  double squares = 0;
  for (const auto& [t, v] : points) {
    const double off = v - (fit[0] + fit[1] * t + fit[2] * t * t);
    squares += off * off;
  }
  // The last pivot is the inverse of the normal matrix's corner: the bow's variance per unit of
  // the straying's.
  const double bow = std::fabs(fit[2]);
  const double uncertain = std::sqrt(squares / double(points.size() - 3) / m[2][2]);
  return bow >= std::max({hairLeastBow, hairLeastBowShare * length, bowClear * uncertain});
}

bool keepsItsOwnDensity(const std::array<DustEdges::Plane, 3>& scan, const std::vector<Spot>& repair) {
  const DustEdges::Plane& first = scan[0];
  if (repair.size() < fitSpots || first.width <= 0 || first.height <= 0) return false;
  const double longSide = double(std::max(first.width, first.height));
  const auto densityAt = [&](int64_t x, int64_t y) {
    x = std::clamp<int64_t>(x, 0, first.width - 1), y = std::clamp<int64_t>(y, 0, first.height - 1);
    float d = 0;
    for (const auto& channel : scan) d -= std::log10(std::max(channel.at(x, y), 1e-6f));
    return d / 3;
  };
  std::vector<double> grounds, cores;
  std::vector<float> ring;
  for (const Spot& s : repair) {
    const double cx = s.x * double(first.width), cy = s.y * double(first.height), r = s.r * longSide;
    ring.clear();
    DustEdges::forRing(cx, cy, r, false, [&](int, int, double x, double y) {
      ring.push_back(densityAt(int64_t(std::floor(x)), int64_t(std::floor(y))));
    });
    std::nth_element(ring.begin(), ring.begin() + std::ptrdiff_t(ring.size() / 2), ring.end());
    float densest = -INFINITY;
    DustEdges::forDisc(first, cx, cy, r,
                       [&](int64_t x, int64_t y, float) { densest = std::max(densest, densityAt(x, y)); });
    if (!std::isfinite(densest)) continue;
    grounds.push_back(ring[ring.size() / 2]);
    cores.push_back(densest);
  }
  if (grounds.size() < fitSpots) return false;
  std::vector<double> sorted = grounds;
  std::sort(sorted.begin(), sorted.end());
  const double n = double(sorted.size());
  if (sorted[size_t(0.9 * (n - 1))] - sorted[size_t(0.1 * (n - 1))] < groundSpan) return false;
  double meanGround = 0, meanCore = 0;
  for (size_t i = 0; i < grounds.size(); ++i) meanGround += grounds[i] / n, meanCore += cores[i] / n;
  double variance = 0, covariance = 0;
  for (size_t i = 0; i < grounds.size(); ++i) {
    variance += (grounds[i] - meanGround) * (grounds[i] - meanGround);
    covariance += (grounds[i] - meanGround) * (cores[i] - meanCore);
  }
  return covariance < followsLeast * variance;
}

}  // namespace DustLines
