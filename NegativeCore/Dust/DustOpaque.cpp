#include "Dust/DustOpaque.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <numbers>
#include <tuple>

#include "Dust/DustPlanes.h"
#include "Dust/DustWeakPeaks.h"
#include "Support/ParallelFor.h"

namespace DustOpaque {

namespace {

constexpr float firstShare = 0.5f;     // a candidate passes on at most this share of its ring's light
constexpr float quickShare = 0.6f;     // … and its green under this share of one ring pixel's
constexpr float darkMost = 0.3f;       // a speck passes at most this share of its ground's light …
constexpr float deepMost = 0.1f;       // nearly opaque: passing under this share …
constexpr float deepShare = 0.25f;     // … over this share of the speck's pixels
constexpr float unevenMost = 0.15f;    // … the same in each channel within this
constexpr float overNoise = 10;        // and is darker than its ground by this many ring deviations
constexpr float ringSpreadMost = 0.25f;  // the ring's 10th to 90th percentile, of its level
constexpr float blobShare = 0.6f;      // a pixel passing less than this share belongs to the speck
constexpr int margin = 15;  // candidates stay this far inside the image (a small speck's ring)
// Where the print runs even faint dust into white, a speck need only pass faintMost of its
// ground's light in its core, the pixels past halfway to its darkest; the first tests ease to
// match.
constexpr float faintFirstShare = 0.75f;
constexpr float faintQuickShare = 0.8f;
constexpr float faintMost = 0.7f;
constexpr float faintOverNoise = 6;  // its flat core tells it from grain: fewer deviations do
constexpr float flatDepth = 0.3f;   // a faint speck's core: this near its darkest, of its depth …
constexpr float flatShare = 0.6f;   // … over this share of its blob
// The print is white around a place: over this many pixels each way, its luminance averages
// whiteLeast, or two thirds of it reaches that. The far side of an edge a speck lies beside takes
// less than a third of the pixels and pulls their average below white; a near-white ground
// shading off a little averages white with less.
constexpr int64_t whiteReach = 4;
constexpr double whiteLeast = 0.9;

// A faint speck too small for a flat core (under 2 px across, blurred) still has a sharp rim:
// on white print it is judged as a speck the network half sees is, on the scan's density, read
// this far each way: the widest disc's ring around a centre a step off the candidate, and a step.
constexpr int64_t rimWindow = DustWeakPeaks::measureReach + 2;
static_assert(rimWindow <= margin);

struct Offset {
  int dx, dy;
};

// How far out a speck is looked for: its dark pixels within `reach` of the candidate and
// `extentMost` of their centre, the flat ring `reach` to `ringOuter` pixels around that centre,
// clear of the speck and its blur.
struct Reach {
  int reach;
  double ringOuter;
  double extentMost;
  std::vector<Offset> ring;      // the ring's pixels, as offsets from the centre
  double across = 0;             // the sum of the ring's dx², for its slope
  std::array<Offset, 8> probes;  // the first test's points, on the ring's inner edge

  Reach(int reach, double ringOuter, double extentMost)
      : reach(reach), ringOuter(ringOuter), extentMost(extentMost) {
    const int far = int(std::ceil(ringOuter));
    for (int dy = -far; dy <= far; ++dy)
      for (int dx = -far; dx <= far; ++dx) {
        const double d = std::hypot(double(dx), double(dy));
        if (d >= reach && d <= ringOuter) ring.push_back({dx, dy}), across += double(dx * dx);
      }
    const int diagonal = int(std::ceil(reach / std::numbers::sqrt2));  // on the ring
    probes = {{{reach, 0},
               {-reach, 0},
               {0, reach},
               {0, -reach},
               {diagonal, diagonal},
               {-diagonal, diagonal},
               {diagonal, -diagonal},
               {-diagonal, -diagonal}}};
  }
};

// Most specks are small; a flat-topped one up to 12 px across has its darkest pixel anywhere on
// its top, up to its rim, so it is looked for again with a ring clear of it all round. A scene's
// dot, larger, still runs out of that reach.
const Reach& smallReach() {
  static const Reach r(6, 8.5, 4.5);  // a speck of radius 4 and its blur
  return r;
}
const Reach& largeReach() {
  static const Reach r(9, 11.5, 6.5);
  return r;
}

float lightAt(const float* row, int64_t x) { return row[x * 4] + row[x * 4 + 1] + row[x * 4 + 2]; }

// Cheap first test: far darker than eight points of its ring and no darker neighbour.
bool isCandidate(const LinearImage& scan, int64_t x, int64_t y, float share, const Reach& at) {
  const float* row = scan.row(y);
  const float v = lightAt(row, x);
  const float most = v / share;
  for (const Offset& o : at.probes)
    if (!(lightAt(scan.row(y + o.dy), x + o.dx) > most)) return false;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      if (dx == 0 && dy == 0) continue;
      const float n = lightAt(scan.row(y + dy), x + dx);
      // Ties go to the first pixel in scan order.
      if (n < v || (n == v && (dy < 0 || (dy == 0 && dx < 0)))) return false;
    }
  return true;
}

struct Judged {
  bool speck = false;
  int64_t x = 0, y = 0;  // the speck's centre, to the pixel
  double radius = 0;
};

// Per channel, the ring around (x, y) with its slope taken out (a gradient is no
// texture): the level under (x, y), whether the ring is flat (its 10th to 90th percentile within
// ringSpreadMost of the level) and its grain (a robust deviation).
struct Ground {
  std::array<float, 3> level{};
  std::array<float, 3> grain{};
  bool flat = true;
};

Ground groundAround(const LinearImage& scan, int64_t x, int64_t y, std::vector<float>& values,
                    const Reach& at) {
  const auto& ring = at.ring;
  // The ring is symmetric about (x, y): the slopes are the plain regressions on dx and dy.
  const double across = at.across;
  Ground g;
  values.resize(ring.size());
  for (size_t c = 0; c < 3; ++c) {
    double sx = 0, sy = 0;
    for (size_t k = 0; k < ring.size(); ++k) {
      values[k] = scan.row(y + ring[k].dy)[(x + ring[k].dx) * 4 + int64_t(c)];
      sx += double(values[k]) * ring[k].dx, sy += double(values[k]) * ring[k].dy;
    }
    const auto slopeX = float(sx / across), slopeY = float(sy / across);
    for (size_t k = 0; k < ring.size(); ++k)
      values[k] -= slopeX * float(ring[k].dx) + slopeY * float(ring[k].dy);
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const float level = values[n / 2];
    g.level[c] = level;
    g.grain[c] = (values[n * 3 / 4] - values[n / 4]) / 1.35f;
    if (!(level > 0) || values[n - 1 - n / 10] - values[n / 10] > ringSpreadMost * level)
      g.flat = false;
  }
  return g;
}

// The dark pixels joined to (x, y) within reach of it, those passing less light than `below`;
// none when they run out of reach (a line, an edge, a large dot).
std::vector<Offset> darkBlob(const LinearImage& scan, int64_t x, int64_t y, float below,
                             int reach) {
  std::vector<char> seen(size_t((2 * reach + 1) * (2 * reach + 1)), 0);
  std::vector<Offset> blob{{0, 0}};
  seen[size_t(reach * (2 * reach + 1) + reach)] = true;
  for (size_t k = 0; k < blob.size(); ++k)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = blob[k].dx + dx, ny = blob[k].dy + dy;
        if (std::abs(nx) > reach || std::abs(ny) > reach) return {};
        char& s = seen[size_t((ny + reach) * (2 * reach + 1) + nx + reach)];
        if (s) continue;
        s = true;
        if (lightAt(scan.row(y + ny), x + nx) < below) blob.push_back({nx, ny});
      }
  return blob;
}

// The full test of a candidate: its dark pixels compact, a flat ring beyond them, and the
// darkest of them passing a small share of the ring's light in every channel alike, far beyond
// the ring's grain; for a faint speck, up to faintMost of it, across a flat core.
Judged judge(const LinearImage& scan, int64_t x, int64_t y, std::vector<float>& values, bool faint,
             const Reach& at) {
  const Ground first = groundAround(scan, x, y, values, at);
  const float firstLight = first.level[0] + first.level[1] + first.level[2];
  // A faint speck's blob: the pixels past halfway from the ground to its darkest.
  const float below =
      faint ? 0.5f * (firstLight + lightAt(scan.row(y), x)) : blobShare * firstLight;
  const auto blob = darkBlob(scan, x, y, below, at.reach);
  if (blob.empty()) return {};
  double sx = 0, sy = 0;
  for (const Offset& o : blob) sx += o.dx, sy += o.dy;
  const int64_t cx = x + std::lround(sx / double(blob.size()));
  const int64_t cy = y + std::lround(sy / double(blob.size()));
  double extent = 0;
  for (const Offset& o : blob)
    extent = std::max(extent, std::hypot(double(x + o.dx - cx), double(y + o.dy - cy)));
  if (extent > at.extentMost) return {};
  const Ground ground = groundAround(scan, cx, cy, values, at);
  if (!ground.flat) return {};
  // The darkest pixels: those passing under darkMost of the ground's light in sum. Dust is
  // sharp and nearly opaque: a good share of it passes almost nothing, where a highlight's soft
  // peak holds only a few such pixels.
  const float groundLight = ground.level[0] + ground.level[1] + ground.level[2];
  std::array<float, 3> core{};
  size_t n = 0, deep = 0;
  for (const Offset& o : blob) {
    const float* p = scan.row(y + o.dy) + (x + o.dx) * 4;
    const float light = p[0] + p[1] + p[2];
    if (!faint && light >= darkMost * groundLight) continue;
    for (size_t c = 0; c < 3; ++c) core[c] += p[c];
    ++n;
    deep += light < deepMost * groundLight;
  }
  if (n == 0 || (!faint && float(deep) < deepShare * float(blob.size()))) return {};
  if (faint) {
    // Dust is flat across its core with a sharp rim: most of the blob lies near its darkest,
    // where a soft highlight rises to a peak.
    const float darkest = lightAt(scan.row(y), x);
    const float near = darkest + flatDepth * (groundLight - darkest);
    size_t flat = 0;
    for (const Offset& o : blob) flat += lightAt(scan.row(y + o.dy), x + o.dx) < near;
    if (float(flat) < flatShare * float(blob.size())) return {};
  }
  std::array<float, 3> share{};
  for (size_t c = 0; c < 3; ++c) {
    const float v = core[c] / float(n);
    if (ground.level[c] - v < (faint ? faintOverNoise : overNoise) * ground.grain[c]) return {};
    share[c] = v / ground.level[c];
  }
  const auto [least, most] = std::minmax_element(share.begin(), share.end());
  if (*most > (faint ? faintMost : darkMost) || *most - *least > unevenMost) return {};
  return {true, cx, cy, extent};
}

// A faint speck by its sharp rim (DustWeakPeaks' measure) around the candidate (x, y): the disc
// standing out most of its ring's grain, centred on the densest 3 × 3 pixels next to it.
Judged judgeRim(const LinearImage& scan, int64_t x, int64_t y, std::vector<float>& density,
                std::vector<float>& values) {
  constexpr int64_t side = 2 * rimWindow + 1;
  density.resize(size_t(side * side));
  for (int64_t dy = 0; dy < side; ++dy)
    DustDetector::densityPlane(side, 1, scan.row(y - rimWindow + dy) + 4 * (x - rimWindow),
                               density.data() + dy * side);
  int64_t bx = rimWindow, by = rimWindow;
  float best = -1e30f;
  for (int64_t cy = rimWindow - 1; cy <= rimWindow + 1; ++cy)
    for (int64_t cx = rimWindow - 1; cx <= rimWindow + 1; ++cx) {
      float sum = 0;
      for (int64_t dy = -1; dy <= 1; ++dy)
        for (int64_t dx = -1; dx <= 1; ++dx) sum += density[size_t((cy + dy) * side + cx + dx)];
      if (sum > best) best = sum, bx = cx, by = cy;
    }
  const auto chosen = DustWeakPeaks::measureMost(density.data(), side, side, bx, by);
  if (!DustWeakPeaks::showsSpeck(chosen)) return {};
  // Dust passes the same share of each channel's light; a dot of the picture has a colour.
  const int64_t cx = x - rimWindow + bx, cy = y - rimWindow + by;
  const Ground ground = groundAround(scan, cx, cy, values, smallReach());
  std::array<float, 3> share{};
  for (size_t c = 0; c < 3; ++c) {
    float core = 0;
    for (int64_t dy = -1; dy <= 1; ++dy)
      for (int64_t dx = -1; dx <= 1; ++dx) core += scan.row(cy + dy)[(cx + dx) * 4 + int64_t(c)];
    if (!(ground.level[c] > 0)) return {};
    share[c] = core / 9 / ground.level[c];
  }
  const auto [least, most] = std::minmax_element(share.begin(), share.end());
  if (*most - *least > unevenMost) return {};
  return {true, cx, cy, chosen.extent};
}

}  // namespace

std::vector<Spot> find(const LinearImage& scan, const AcceptTest& accept, const AcceptTest& hides) {
  const int64_t width = scan.width(), height = scan.height();
  if (width <= 2 * margin || height <= 2 * margin) return {};
  struct Found {
    int64_t x, y;
    double radius;
  };
  std::vector<Found> found;
  std::mutex guard;
  parallelForRows(height - 2 * margin, [&](int64_t begin, int64_t end) {
    std::vector<Found> mine;
    std::vector<float> values, density;
    for (int64_t y = begin + margin; y < end + margin; ++y) {
      const float* green = scan.row(y) + 1;
      for (int64_t x = margin; x < width - margin; ++x) {
        const float g = green[x * 4];
        Judged j;
        for (const Reach* at : {&smallReach(), &largeReach()}) {
          // The ring around a centre as far off as the reach stays inside the image.
          const int64_t clear = at->reach + int64_t(std::ceil(at->ringOuter));
          if (std::min({x, y, width - 1 - x, height - 1 - y}) < clear) continue;
          // Almost every pixel fails this on its green alone.
          const float ring = green[(x + at->reach) * 4];
          if (!(g < (hides ? faintQuickShare : quickShare) * ring)) continue;
          if (g < quickShare * ring && isCandidate(scan, x, y, firstShare, *at))
            j = judge(scan, x, y, values, false, *at);
          if (!j.speck && hides && isCandidate(scan, x, y, faintFirstShare, *at)) {
            j = judge(scan, x, y, values, true, *at);
            if (!j.speck && at == &smallReach() &&
                hides((double(x) + 0.5) / double(width), (double(y) + 0.5) / double(height)))
              j = judgeRim(scan, x, y, density, values);
            j.speck = j.speck && hides((double(j.x) + 0.5) / double(width),
                                       (double(j.y) + 0.5) / double(height));
          }
          if (j.speck) break;
        }
        if (j.speck) mine.push_back({j.x, j.y, j.radius});
      }
    }
    const std::lock_guard lock(guard);
    found.insert(found.end(), mine.begin(), mine.end());
  });
  // The chunks add their finds in whatever order they finish, and two dark pixels of one speck
  // can give it the same centre with different extents: order by all three, so the speck kept
  // below does not depend on the threads.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return std::tie(a.y, a.x, a.radius) < std::tie(b.y, b.x, b.radius);
  });
  // Every dark pixel of a speck may start it; one find a speck.
  std::vector<Found> specks;
  for (const Found& f : found)
    if (std::none_of(specks.begin(), specks.end(), [&](const Found& s) {
          return std::abs(s.x - f.x) <= 2 && std::abs(s.y - f.y) <= 2;
        }))
      specks.push_back(f);
  const double longSide = double(std::max(width, height));
  std::vector<Spot> spots;
  for (const Found& f : specks) {
    const double nx = (double(f.x) + 0.5) / double(width), ny = (double(f.y) + 0.5) / double(height);
    if (accept && !accept(nx, ny)) continue;
    Spot spot = makeSpot(nx, ny, (f.radius + 2.5) / longSide);
    spot.score = 1.0;
    spots.push_back(std::move(spot));
  }
  return spots;
}

void addTo(std::vector<Spot>& finds, const LinearImage& scan, const AcceptTest& accept,
           const AcceptTest& hides) {
  addUncovered(finds, find(scan, accept, hides), scan.width(), scan.height());
}

std::vector<Spot> addUncovered(std::vector<Spot>& finds, std::vector<Spot> specks, int64_t width,
                               int64_t height) {
  const double w = double(width), h = double(height), longSide = std::max(w, h);
  const auto covered = [&](const Spot& speck) {
    return std::any_of(finds.begin(), finds.end(), [&](const Spot& f) {
      const double d = std::hypot((f.x - speck.x) * w, (f.y - speck.y) * h);
      return d <= (f.r + speck.r) * longSide;
    });
  };
  std::vector<Spot> added, left;
  for (Spot& speck : specks) (covered(speck) ? left : added).push_back(std::move(speck));
  finds.insert(finds.end(), added.begin(), added.end());
  return left;
}

AcceptTest whiteOnPrint(const std::vector<float>& luma, int64_t width, int64_t height) {
  return [&luma, width, height](double x, double y) {
    const auto cx = int64_t(x * double(width)), cy = int64_t(y * double(height));
    std::vector<float> around;
    double sum = 0;
    for (int64_t py = std::max<int64_t>(cy - whiteReach, 0);
         py <= std::min(cy + whiteReach, height - 1); ++py)
      for (int64_t px = std::max<int64_t>(cx - whiteReach, 0);
           px <= std::min(cx + whiteReach, width - 1); ++px)
        around.push_back(luma[size_t(py * width + px)]), sum += double(around.back());
    if (around.empty()) return false;
    if (sum / double(around.size()) >= whiteLeast) return true;
    const auto third = around.begin() + std::ptrdiff_t(around.size() / 3);
    std::nth_element(around.begin(), third, around.end());
    return double(*third) >= whiteLeast;
  };
}

}  // namespace DustOpaque
