// Lifting partly transparent dust off a speck: such dust adds one density to the picture over
// its whole shape and leaves the picture under it visible, so taking that density away restores
// the ground and its texture where any fill from around the speck can only guess them.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "Dust/HealerSteps.h"
#include "Support/Median.h"
#include "Support/VectorMath.h"

namespace Healer {

namespace {

// The ground as a quadratic surface over the speck's neighbourhood, plus the dust's density.
constexpr int kTerms = 7;
using Terms = std::array<double, kTerms>;

// Lifting is given up beyond this density (log10): under a tenth of the light, what passes is
// mostly the scanner's noise.
constexpr float kMostDensity = 1.0f;
// The dust must add at least this much over the three channels to be lifted at all.
constexpr float kLeastDensity = 0.015f;
// The lifted core may stray from the ground's surface this many times as much as the ground
// around it does, and this much more (log10).
constexpr float kCoreSpread = 2.5f;
constexpr float kCoreSlack = 0.01f;
// Pixels this many steps beyond the dust's outline may still hold some of its soft rim.
constexpr int kRim = 1;
// A core needs this many pixels; a speck with fewer, and at most kMostSmall pixels in all, is
// only drawn in.
constexpr size_t kLeastCore = 3;
constexpr double kMostSmall = 30;
// The ground is fitted this many steps beyond the rim: the dust's step against its nearest
// ground, not the picture further off.
constexpr int kClearWidth = 4;
// Clear pixels straying from the fitted ground by more than this many deviations (a line or an
// edge passing by) are left out of the next fit, for at most this many rounds.
constexpr float kOutlier = 3.0f;
constexpr int kFitRounds = 3;
// The dust's outline lies within this many steps of the speck first seen.
constexpr int kGrowth = 1;
// A lifted core pixel this many grain deviations off its neighbours, and this much more (log10),
// holds more (or less) dust than the speck's one density.
constexpr float kStrayCore = 4.0f;
constexpr float kStrayCoreSlack = 0.02f;
// The ring's main colour of change must hold this share of its variance, and lie this far
// (the sine of the angle) from grey, for the dust's grey change to be told from the texture's.
constexpr double kOneColour = 0.8;
constexpr double kLeastTint = 0.1;
constexpr double kLeastRing = 24;
// Each apart piece of core with at least this many pixels takes its own density.
constexpr size_t kLeastPiece = 6;
// Overlapping specks: a core at two levels this far apart (log10 grey), and this many of the
// ground's deviations.
constexpr float kOverlapStep = 0.15f;
constexpr float kOverlapGrain = 6.0f;
// Rounds of averaging that draw the rim in from its neighbours.
constexpr int kRounds = 60;

// A speck seen in the picture: its darkest 3 × 3 lies this far inside the find, stands this
// many ring deviations and this much (log10, over the channels) above the ring's ground, and
// darkens the channels alike within this share.
constexpr double kSeedInside = 1.0;
constexpr float kSpeckDeviations = 5.0f;
constexpr float kLeastSpeck = 0.06f;
constexpr double kNeutral = 0.3;
// A pixel this many times darker than the darkest 3 × 3's peak holds a speck of its own.
constexpr float kSharpPeak = 2.0f;
// As many dark pixels apart from the speck within the find are left to the find's own repair.
constexpr int64_t kOtherDark = 3;
// Dust the lift leaves standing needs this many pixels together to be drawn in.
constexpr int64_t kLeastLeft = 3;
// A fainter speck joined to the first guess with this many times its pixels is taken with it.
constexpr int64_t kWiderSpeck = 3;

enum Role : char { kBeyond, kClear, kCore, kRimPixel };

struct Plane {
  int64_t bw = 0;
  int64_t bh = 0;
  std::array<std::vector<float>, 3> value;  // log10 R, G, B
};

// The box's pixels as log10 R, G, B.
Plane planeOf(const float* pixels, int64_t imageWidth, const Box& box) {
  Plane plane{box.width(), box.height(), {}};
  const int64_t count = plane.bw * plane.bh;
  std::vector<float> raw(static_cast<size_t>(count));
  for (int c = 0; c < 3; ++c) {
    std::vector<float>& v = plane.value[size_t(c)];
    v.resize(size_t(count));
    for (int64_t y = 0; y < plane.bh; ++y)
      for (int64_t x = 0; x < plane.bw; ++x)
        raw[size_t(y * plane.bw + x)] = pixels[((box.y0 + y) * imageWidth + box.x0 + x) * 4 + c];
    VectorMath::log10(raw.data(), v.data(), raw.size());
    for (size_t i = 0; i < raw.size(); ++i)
      if (!(raw[i] > 0.00001f)) v[i] = -5.0f;
  }
  return plane;
}

// Steps (8-connected) from each box pixel to the nearest pixel of `dust`, up to limit + 1.
std::vector<int> stepsTo(const std::vector<char>& dust, int64_t bw, int64_t bh, int limit) {
  std::vector<int> steps(dust.size(), limit + 1);
  for (size_t i = 0; i < dust.size(); ++i)
    if (dust[i]) steps[i] = 0;
  for (int s = 1; s <= limit; ++s)
    for (int64_t y = 0; y < bh; ++y)
      for (int64_t x = 0; x < bw; ++x) {
        int& here = steps[size_t(y * bw + x)];
        if (here <= s) continue;
        for (int64_t j = std::max<int64_t>(y - 1, 0); j <= std::min(y + 1, bh - 1); ++j)
          for (int64_t i = std::max<int64_t>(x - 1, 0); i <= std::min(x + 1, bw - 1); ++i)
            if (steps[size_t(j * bw + i)] == s - 1) here = s;
      }
  return steps;
}

// Dust pixels whose four neighbours are dust too hold the dust's full density.
bool isCore(const std::vector<char>& dust, int64_t bw, int64_t bh, int64_t x, int64_t y) {
  if (!dust[size_t(y * bw + x)] || x == 0 || y == 0 || x + 1 >= bw || y + 1 >= bh) return false;
  return dust[size_t(y * bw + x - 1)] && dust[size_t(y * bw + x + 1)] &&
         dust[size_t((y - 1) * bw + x)] && dust[size_t((y + 1) * bw + x)];
}

// Solves the symmetric system a·x = b in place (Gaussian elimination, partial pivoting); false
// when it is singular.
bool solve(std::array<Terms, kTerms>& a, Terms& b) {
  for (int col = 0; col < kTerms; ++col) {
    int pivot = col;
    for (int r = col + 1; r < kTerms; ++r)
      if (std::abs(a[r][col]) > std::abs(a[pivot][col])) pivot = r;
    if (!(std::abs(a[pivot][col]) > 1e-9)) return false;
    std::swap(a[col], a[pivot]);
    std::swap(b[col], b[pivot]);
    for (int r = col + 1; r < kTerms; ++r) {
      const double f = a[r][col] / a[col][col];
      for (int k = col; k < kTerms; ++k) a[r][k] -= f * a[col][k];
      b[r] -= f * b[col];
    }
  }
  for (int col = kTerms - 1; col >= 0; --col) {
    for (int k = col + 1; k < kTerms; ++k) b[col] -= a[col][k] * b[k];
    b[col] /= a[col][col];
  }
  return true;
}

struct Fit {
  std::array<Terms, 3> coefficients{};  // per channel: the ground's six terms, then the dust's
  double cx = 0;
  double cy = 0;
  double scale = 1;

  Terms termsAt(int64_t x, int64_t y, bool dust) const {
    const double u = (double(x) - cx) / scale, v = (double(y) - cy) / scale;
    return {1, u, v, u * u, u * v, v * v, dust ? 1.0 : 0.0};
  }
  float ground(int c, int64_t x, int64_t y) const {
    const Terms t = termsAt(x, y, false);
    double sum = 0;
    for (int k = 0; k + 1 < kTerms; ++k) sum += coefficients[size_t(c)][size_t(k)] * t[size_t(k)];
    return float(sum);
  }
  // The change the dust makes (log10), and the density it adds, positive for dust that darkens
  // (`sign` 1) or lightens (−1) as the scan shows dust.
  float change(int c) const { return float(coefficients[size_t(c)][kTerms - 1]); }
  float density(int c, float sign) const { return -sign * change(c); }
};

// The ground's surface and the dust's density fitted, per channel, to the core and the clear
// pixels of `role`.
bool fitGround(const Plane& plane, const std::vector<char>& role, Fit& fit) {
  std::array<Terms, kTerms> normal{};
  std::array<Terms, 3> rhs{};
  for (int64_t y = 0; y < plane.bh; ++y)
    for (int64_t x = 0; x < plane.bw; ++x) {
      const auto i = size_t(y * plane.bw + x);
      if (role[i] != kClear && role[i] != kCore) continue;
      const Terms t = fit.termsAt(x, y, role[i] == kCore);
      for (int r = 0; r < kTerms; ++r) {
        for (int k = 0; k < kTerms; ++k) normal[size_t(r)][size_t(k)] += t[size_t(r)] * t[size_t(k)];
        for (int c = 0; c < 3; ++c) rhs[size_t(c)][size_t(r)] += t[size_t(r)] * plane.value[size_t(c)][i];
      }
    }
  // Without a core there is no density to fit: the ground alone.
  if (normal[kTerms - 1][kTerms - 1] == 0) normal[kTerms - 1][kTerms - 1] = 1;
  for (int c = 0; c < 3; ++c) {
    auto a = normal;
    if (!solve(a, rhs[size_t(c)])) return false;
    fit.coefficients[size_t(c)] = rhs[size_t(c)];
  }
  return true;
}

float meanOf(const std::array<float, 4>& v, int n) {
  float sum = 0;
  for (int i = 0; i < n; ++i) sum += v[size_t(i)];
  return sum / float(n);
}

// The middle of n values (n ≤ 4), the mean of the middle two for an even n.
float middleOf(std::array<float, 4> v, int n) {
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && v[size_t(j)] < v[size_t(j - 1)]; --j) std::swap(v[size_t(j)], v[size_t(j - 1)]);
  return n % 2 ? v[size_t(n / 2)] : 0.5f * (v[size_t(n / 2 - 1)] + v[size_t(n / 2)]);
}

// The spread of values about their median, as a standard deviation.
float spreadOf(std::vector<float> v) {
  if (v.empty()) return 0;
  const float middle = Median::ofValues<float>(v);
  for (float& e : v) e = std::abs(e - middle);
  return 1.4826f * Median::ofValues<float>(v);
}

// Fits, then fits again without the clear pixels far off the fit, a few rounds: a line passing
// by pulls the first fit towards it, so the first round may leave some of it in. With
// `coreAside`, the core pixels far off the dust's one density are left out of the fit too (not
// out of the core): a line crossing under the speck adds its own step to theirs, and the mean
// over the core took part of the line's contrast for the dust's.
bool fitRobustly(const Plane& plane, std::vector<char>& role, Fit& fit, bool coreAside = false) {
  std::vector<char> aside;
  const auto fitNow = [&] {
    if (aside.empty()) return fitGround(plane, role, fit);
    std::vector<char> kept = role;
    for (size_t i = 0; i < kept.size(); ++i)
      if (aside[i]) kept[i] = kBeyond;
    return fitGround(plane, kept, fit);
  };
  if (!fitGround(plane, role, fit)) return false;
  for (int round = 0; round < kFitRounds; ++round) {
    std::array<std::vector<float>, 3> rest, coreRest;
    std::vector<size_t> clear, core;
    for (int64_t y = 0; y < plane.bh; ++y)
      for (int64_t x = 0; x < plane.bw; ++x) {
        const auto i = size_t(y * plane.bw + x);
        if (coreAside && role[i] == kCore && (aside.empty() || !aside[i])) {
          core.push_back(i);
          for (int c = 0; c < 3; ++c)
            coreRest[size_t(c)].push_back(plane.value[size_t(c)][i] - fit.ground(c, x, y) -
                                          fit.change(c));
        }
        if (role[i] != kClear) continue;
        clear.push_back(i);
        for (int c = 0; c < 3; ++c) rest[size_t(c)].push_back(plane.value[size_t(c)][i] - fit.ground(c, x, y));
      }
    std::array<float, 3> limit{}, coreLimit{};
    for (int c = 0; c < 3; ++c) limit[size_t(c)] = kOutlier * spreadOf(rest[size_t(c)]);
    for (int c = 0; c < 3; ++c) coreLimit[size_t(c)] = kOutlier * spreadOf(coreRest[size_t(c)]);
    size_t left = 0;
    for (size_t k = 0; k < clear.size(); ++k)
      for (int c = 0; c < 3; ++c)
        if (std::abs(rest[size_t(c)][k]) > limit[size_t(c)] && role[clear[k]] == kClear)
          role[clear[k]] = kBeyond, ++left;
    for (size_t k = 0; k < core.size(); ++k)
      for (int c = 0; c < 3; ++c)
        if (std::abs(coreRest[size_t(c)][k]) > coreLimit[size_t(c)] &&
            (aside.empty() || !aside[core[k]])) {
          if (aside.empty()) aside.assign(role.size(), 0);
          aside[core[k]] = 1, ++left;
        }
    if (!fitNow()) return false;
    if (left == 0) break;
  }
  return true;
}

// Whether the dust touches the repair's outer limit: what runs on beyond it (a dark area of the
// picture beside the speck) is no speck's to lift.
bool reachesOut(const std::vector<char>& dust, const std::vector<char>& paintable, int64_t bw,
                int64_t bh) {
  for (int64_t y = 0; y < bh; ++y)
    for (int64_t x = 0; x < bw; ++x) {
      if (!dust[size_t(y * bw + x)]) continue;
      for (int64_t j = std::max<int64_t>(y - 1, 0); j <= std::min(y + 1, bh - 1); ++j)
        for (int64_t i = std::max<int64_t>(x - 1, 0); i <= std::min(x + 1, bw - 1); ++i)
          if (!paintable[size_t(j * bw + i)]) return true;
    }
  return false;
}

// Roles of the box pixels: the dust's core (counted in `cores`), its rim (its outline and kRim
// steps beyond), the clear ground within `reach` of the centre, and the rest. False when too few
// clear pixels remain for a fit.
bool assignRoles(const std::vector<char>& dust, int64_t bw, int64_t bh,
                 const std::vector<double>& distance, double reach, std::vector<char>& role,
                 size_t& cores) {
  const std::vector<int> steps = stepsTo(dust, bw, bh, kRim + kClearWidth);
  role.assign(dust.size(), kBeyond);
  cores = 0;
  size_t clear = 0;
  for (int64_t y = 0; y < bh; ++y)
    for (int64_t x = 0; x < bw; ++x) {
      const auto i = size_t(y * bw + x);
      if (isCore(dust, bw, bh, x, y)) {
        role[i] = kCore, ++cores;
      } else if (steps[i] <= kRim) {
        role[i] = kRimPixel;
      } else if (steps[i] <= kRim + kClearWidth && distance[i] < reach) {
        role[i] = kClear, ++clear;
      }
    }
  return clear >= 24;
}

// The pixels of `set` 8-connected to a pixel of `seed` (both box planes).
std::vector<char> connectedTo(const std::vector<char>& set, const std::vector<char>& seed,
                              int64_t bw, int64_t bh) {
  std::vector<char> kept(set.size(), 0);
  std::vector<int64_t> stack;
  for (size_t i = 0; i < set.size(); ++i)
    if (set[i] && seed[i]) kept[i] = 1, stack.push_back(int64_t(i));
  while (!stack.empty()) {
    const int64_t i = stack.back();
    stack.pop_back();
    const int64_t x = i % bw, y = i / bw;
    for (int64_t j = std::max<int64_t>(y - 1, 0); j <= std::min(y + 1, bh - 1); ++j)
      for (int64_t k = std::max<int64_t>(x - 1, 0); k <= std::min(x + 1, bw - 1); ++k) {
        const auto n = size_t(j * bw + k);
        if (set[n] && !kept[n]) kept[n] = 1, stack.push_back(int64_t(n));
      }
  }
  return kept;
}

// A round speck seen sharp: its density is the step at its outline, where the picture under it
// changes little, rather than its level against a surface fitted round it, which misses mottling
// or gravel as large as the speck by several hundredths. Used when a disc this wide at least
// matches the dust found, its middle and radius fitted within this far of the dust's own.
constexpr double kLeastRoundRadius = 1.8;
constexpr double kMostShift = 1.0;
// The spread (log10) of the ground round a speck at which its outline's step and the level fitted
// against the ground count alike.
constexpr float kPlainSpread = 0.01f;
// The disc's share of a dust's pixels (by their darkness) that may lie off it.
constexpr double kMostOffDisc = 0.35;

// A disc whose outline is blurred over `blur` pixels (a sharp one nearly 0).
struct Disc {
  double cx = 0;
  double cy = 0;
  double r = 0;
  double blur = 1;
};
constexpr double kLeastBlur = 0.05;
constexpr double kMostBlur = 3.0;

// The share of each box pixel a disc covers, its outline ramping over the blur.
inline double coverOf(const Disc& disc, int64_t x, int64_t y) {
  const double d = std::hypot(double(x) - disc.cx, double(y) - disc.cy);
  return std::clamp((disc.r - d) / disc.blur + 0.5, 0.0, 1.0);
}

// How the steps between neighbouring pixels follow the disc's, per channel and (along[3]) in the
// channels' mean: the sums of their products, and of the disc's own steps squared, near it.
void stepsAlong(const Plane& plane, const Disc& disc, std::array<double, 4>& along,
                double& squares) {
  const int64_t bw = plane.bw, bh = plane.bh;
  const double margin = disc.blur / 2 + 2;
  const auto x0 = std::max<int64_t>(0, int64_t(std::floor(disc.cx - disc.r - margin)));
  const auto y0 = std::max<int64_t>(0, int64_t(std::floor(disc.cy - disc.r - margin)));
  const auto x1 = std::min<int64_t>(bw - 1, int64_t(std::ceil(disc.cx + disc.r + margin)));
  const auto y1 = std::min<int64_t>(bh - 1, int64_t(std::ceil(disc.cy + disc.r + margin)));
  along = {};
  squares = 0;
  const auto pair = [&](int64_t a, int64_t b, double step) {
    if (step == 0) return;
    squares += step * step;
    double mean = 0;
    for (int c = 0; c < 3; ++c) {
      const double v =
          double(plane.value[size_t(c)][size_t(b)] - plane.value[size_t(c)][size_t(a)]);
      along[size_t(c)] += v * step;
      mean += v;
    }
    along[3] += mean / 3 * step;
  };
  for (int64_t y = y0; y <= y1; ++y)
    for (int64_t x = x0; x <= x1; ++x) {
      const double here = coverOf(disc, x, y);
      if (x < x1) pair(y * bw + x, y * bw + x + 1, coverOf(disc, x + 1, y) - here);
      if (y < y1) pair(y * bw + x, (y + 1) * bw + x, coverOf(disc, x, y + 1) - here);
    }
}

// The dust's change per channel from its outline, when it is a round speck: the disc first
// placed by the darkness of the core and rim pixels against the fitted ground, then moved and
// sized to follow the picture's steps best. False (nothing written) when it is too small or the
// disc does not match the dust.
bool changeAtOutline(const Plane& plane, const std::vector<char>& role, const Fit& fit, float sign,
                     std::array<float, 3>& change) {
  float total = 0;
  for (int c = 0; c < 3; ++c) total += fit.density(c, sign);
  if (!(total > 0)) return false;
  std::vector<float> share(role.size(), 0.0f);
  double sum = 0, sx = 0, sy = 0;
  for (int64_t y = 0; y < plane.bh; ++y)
    for (int64_t x = 0; x < plane.bw; ++x) {
      const auto i = size_t(y * plane.bw + x);
      if (role[i] != kCore && role[i] != kRimPixel) continue;
      float by = 0;
      for (int c = 0; c < 3; ++c) by += sign * (fit.ground(c, x, y) - plane.value[size_t(c)][i]);
      share[i] = std::clamp(by / total, 0.0f, 1.0f);
      sum += share[i], sx += share[i] * double(x), sy += share[i] * double(y);
    }
  if (!(sum > 0)) return false;
  const Disc first{sx / sum, sy / sum, std::sqrt(sum / std::numbers::pi), 1.0};
  if (first.r < kLeastRoundRadius) return false;
  Disc disc = first;
  std::array<double, 4> along{};
  double squares = 0;
  const auto score = [&](const Disc& d) {
    stepsAlong(plane, d, along, squares);
    return squares > 0 ? along[3] * along[3] / squares : 0.0;
  };
  double best = score(disc);
  for (const double step : {0.2, 0.1, 0.05})
    for (bool moved = true; moved;) {
      moved = false;
      for (int k = 0; k < 4; ++k)
        for (const double by : {-step, step}) {
          Disc next = disc;
          (k == 0 ? next.cx : k == 1 ? next.cy : k == 2 ? next.r : next.blur) += by;
          if (std::hypot(next.cx - first.cx, next.cy - first.cy) > kMostShift ||
              std::abs(next.r - first.r) > kMostShift || next.blur < kLeastBlur ||
              next.blur > kMostBlur)
            continue;
          const double s = score(next);
          if (s > best) best = s, disc = next, moved = true;
        }
    }
  double off = 0;
  for (int64_t y = 0; y < plane.bh; ++y)
    for (int64_t x = 0; x < plane.bw; ++x) {
      const auto i = size_t(y * plane.bw + x);
      if (role[i] == kCore || role[i] == kRimPixel)
        off += std::abs(double(share[i]) - coverOf(disc, x, y));
    }
  if (!(off <= kMostOffDisc * sum)) return false;
  stepsAlong(plane, disc, along, squares);
  if (!(squares > 0)) return false;
  float outline = 0;
  for (int c = 0; c < 3; ++c) change[size_t(c)] = float(along[size_t(c)] / squares);
  for (int c = 0; c < 3; ++c) outline += -sign * change[size_t(c)];
  return outline > 0;
}

// The apart pieces of `set` with at least kLeastPiece pixels.
std::vector<std::vector<char>> piecesOf(const std::vector<char>& set, int64_t bw, int64_t bh) {
  std::vector<char> left = set, seed(set.size(), 0);
  std::vector<std::vector<char>> pieces;
  for (size_t i = 0; i < set.size(); ++i) {
    if (!left[i]) continue;
    seed[i] = 1;
    std::vector<char> piece = connectedTo(set, seed, bw, bh);
    seed[i] = 0;
    for (size_t k = 0; k < piece.size(); ++k)
      if (piece[k]) left[k] = 0;
    if (size_t(std::count(piece.begin(), piece.end(), char(1))) >= kLeastPiece)
      pieces.push_back(std::move(piece));
  }
  return pieces;
}

// The core of `role` parted at the level of grey change (over the fitted ground) that parts it
// best, into `pieces` (the lower and the higher), when each part holds kLeastPiece pixels and
// their middles lie kOverlapStep apart and kOverlapGrain of the clear ground's deviations.
bool splitByLevel(const Plane& plane, const std::vector<char>& role, const Fit& fit,
                  std::vector<std::vector<char>>& pieces) {
  const int64_t bw = plane.bw, bh = plane.bh;
  std::vector<float> grey(role.size(), 0.0f), values, clear;
  for (int64_t y = 0; y < bh; ++y)
    for (int64_t x = 0; x < bw; ++x) {
      const auto i = size_t(y * bw + x);
      if (role[i] != kCore && role[i] != kClear) continue;
      float rest = 0;
      for (int c = 0; c < 3; ++c) rest += plane.value[size_t(c)][i] - fit.ground(c, x, y);
      rest /= 3;
      if (role[i] == kClear)
        clear.push_back(rest);
      else
        grey[i] = rest, values.push_back(rest);
    }
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  double total = 0, below = 0, best = 0;
  for (const float v : values) total += v;
  size_t cut = 0;
  for (size_t k = 1; k < n; ++k) {
    below += values[k - 1];
    const double a = below / double(k), b = (total - below) / double(n - k);
    const double between = double(k) * double(n - k) * (a - b) * (a - b);
    if (between > best) best = between, cut = k;
  }
  if (cut < kLeastPiece || n - cut < kLeastPiece) return false;
  // Sorted: each part's middle value.
  const float lo = values[cut / 2], hi = values[cut + (n - cut) / 2];
  if (!(hi - lo > std::max(kOverlapStep, kOverlapGrain * spreadOf(clear)))) return false;
  const float at = 0.5f * (values[cut - 1] + values[cut]);
  std::vector<char> low(role.size(), 0), high(role.size(), 0);
  for (size_t i = 0; i < role.size(); ++i)
    if (role[i] == kCore) (grey[i] < at ? low : high)[i] = 1;
  pieces = {std::move(low), std::move(high)};
  return true;
}

// Specks apart within one find seldom hold one density: each apart piece of the core, when it
// holds enough pixels, takes the middle of its own pixels' grey change over the fitted one. The
// shift (log10, the same in every channel) per box pixel, 0 off the core.
std::vector<float> densityOfEachPiece(const Plane& plane, const std::vector<char>& role,
                                      const Fit& fit, bool byLine) {
  const int64_t bw = plane.bw, bh = plane.bh;
  std::vector<float> shift(role.size(), 0.0f);
  std::vector<char> core(role.size(), 0);
  for (size_t i = 0; i < role.size(); ++i) core[i] = role[i] == kCore;
  std::vector<std::vector<char>> pieces = piecesOf(core, bw, bh);
  // Two specks overlapping make one core at two levels, the overlap holding both densities:
  // split at the level that parts the core's grey changes best, when the two lie further apart
  // than the ground's texture could make them. Not by a line, which stands out of the core too.
  if (pieces.size() < 2 && (byLine || !splitByLevel(plane, role, fit, pieces))) return shift;
  std::vector<float> rests;
  for (const std::vector<char>& piece : pieces) {
    rests.clear();
    for (int64_t y = 0; y < bh; ++y)
      for (int64_t x = 0; x < bw; ++x) {
        const auto i = size_t(y * bw + x);
        if (!piece[i]) continue;
        float rest = 0;
        for (int c = 0; c < 3; ++c)
          rest += plane.value[size_t(c)][i] - fit.ground(c, x, y) - fit.change(c);
        rests.push_back(rest / 3);
      }
    const float middle = Median::ofValues<float>(rests);
    for (size_t i = 0; i < piece.size(); ++i)
      if (piece[i]) shift[i] = middle;
  }
  return shift;
}

// Dust takes the same density from every channel; a picture's texture varies along its own
// colour. Where the ring round the speck varies mostly along one colour well off grey, what the
// texture under the speck puts into the fitted change lies along that colour, and only the grey
// part of the change is the dust's. False (nothing changed) where the two cannot be told apart.
bool greyChange(const Plane& plane, const std::vector<char>& role, Fit& fit) {
  std::array<double, 3> mean{};
  std::array<std::array<double, 3>, 3> cov{};
  double n = 0;
  for (int64_t y = 0; y < plane.bh; ++y)
    for (int64_t x = 0; x < plane.bw; ++x) {
      const auto i = size_t(y * plane.bw + x);
      if (role[i] != kClear) continue;
      std::array<double, 3> r{};
      for (int c = 0; c < 3; ++c) r[size_t(c)] = plane.value[size_t(c)][i] - fit.ground(c, x, y);
      for (int a = 0; a < 3; ++a) {
        mean[size_t(a)] += r[size_t(a)];
        for (int b = 0; b < 3; ++b) cov[size_t(a)][size_t(b)] += r[size_t(a)] * r[size_t(b)];
      }
      ++n;
    }
  if (n < kLeastRing) return false;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      cov[size_t(a)][size_t(b)] =
          cov[size_t(a)][size_t(b)] / n - mean[size_t(a)] * mean[size_t(b)] / (n * n);
  const double total = cov[0][0] + cov[1][1] + cov[2][2];
  if (!(total > 0)) return false;
  // The ring's main colour of change.
  std::array<double, 3> v{1, 0.9, 0.8};
  double most = 0;
  for (int k = 0; k < 50; ++k) {
    std::array<double, 3> next{};
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) next[size_t(a)] += cov[size_t(a)][size_t(b)] * v[size_t(b)];
    most = std::sqrt(next[0] * next[0] + next[1] * next[1] + next[2] * next[2]);
    if (!(most > 0)) return false;
    for (int a = 0; a < 3; ++a) v[size_t(a)] = next[size_t(a)] / most;
  }
  if (!(most >= kOneColour * total)) return false;
  const double grey = (v[0] + v[1] + v[2]) / std::sqrt(3.0);
  if (!(std::sqrt(std::max(0.0, 1 - grey * grey)) >= kLeastTint)) return false;
  // The change as a grey part and a part along the ring's colour, by least squares.
  const double nn = 3, nv = v[0] + v[1] + v[2], vv = 1;
  double nc = 0, vc = 0;
  for (int c = 0; c < 3; ++c) nc += fit.change(c), vc += v[size_t(c)] * fit.change(c);
  const double det = nn * vv - nv * nv;
  if (!(det > 0)) return false;
  const double level = (vv * nc - nv * vc) / det;
  for (int c = 0; c < 3; ++c) fit.coefficients[size_t(c)][kTerms - 1] = level;
  return true;
}

// Fits the ground and the dust's density: once on the first guess of the dust, then again on
// the pixels darker than the fitted ground by more than half the fitted density, which follows
// the dust's own outline. False when the dust is too faint, too dense or uneven to lift, or
// runs on to the repair's rim.
bool liftCore(const Plane& plane, const std::vector<double>& distance, double reach,
              const std::vector<char>& paintable, float sign, std::vector<char>& dust,
              std::vector<char>& role, Fit& fit, std::vector<float>& shift, bool& small,
              bool byLine) {
  for (int round = 0; round < 2; ++round) {
    size_t cores = 0;
    if (round == 1 && !assignRoles(dust, plane.bw, plane.bh, distance, reach, role, cores))
      return false;
    // The dust's own outline holds too few core pixels: a small speck after all.
    if (round == 1 && cores < kLeastCore) return small = true, false;
    if (!fitRobustly(plane, role, fit, byLine)) return false;
    float total = 0;
    for (int c = 0; c < 3; ++c) total += fit.density(c, sign);
    if (!(total > kLeastDensity)) return false;
    if (round == 1) break;
    // Only what joins the first guess: texture as dark elsewhere in the box is no part of it.
    const std::vector<int> steps = stepsTo(dust, plane.bw, plane.bh, kGrowth);
    std::vector<char> darker(dust.size(), 0);
    for (int64_t y = 0; y < plane.bh; ++y)
      for (int64_t x = 0; x < plane.bw; ++x) {
        const auto i = size_t(y * plane.bw + x);
        float by = 0;
        for (int c = 0; c < 3; ++c) by += sign * (fit.ground(c, x, y) - plane.value[size_t(c)][i]);
        darker[i] = paintable[i] && distance[i] < reach && steps[i] <= kGrowth && by > 0.5f * total;
      }
    dust = connectedTo(darker, dust, plane.bw, plane.bh);
  }
  if (reachesOut(dust, paintable, plane.bw, plane.bh)) return false;
  for (int c = 0; c < 3; ++c) {
    const float d = fit.density(c, sign);
    if (!(d > -kLeastDensity && d < kMostDensity)) return false;
  }
  // The lifted core must look like the ground around it: dust of uneven density, or so dense
  // that only noise passes, is left to the fill.
  shift = densityOfEachPiece(plane, role, fit, byLine);
  float ringSpread = 0;
  for (int c = 0; c < 3; ++c) {
    std::vector<float> core, clear;
    for (int64_t y = 0; y < plane.bh; ++y)
      for (int64_t x = 0; x < plane.bw; ++x) {
        const auto i = size_t(y * plane.bw + x);
        const float rest = plane.value[size_t(c)][i] - fit.ground(c, x, y);
        if (role[i] == kCore) core.push_back(rest - fit.change(c) - shift[i]);
        if (role[i] == kClear) clear.push_back(rest);
      }
    const float clearSpread = spreadOf(clear);
    if (!(spreadOf(core) <= kCoreSpread * clearSpread + kCoreSlack)) return false;
    ringSpread += clearSpread / 3;
  }
  // The outline's step counts the more, the more the ground round the speck strays from a
  // smooth surface: on plain ground the level fitted over many pixels is the steadier.
  std::array<float, 3> change{};
  if (changeAtOutline(plane, role, fit, sign, change)) {
    const float w =
        ringSpread * ringSpread / (ringSpread * ringSpread + kPlainSpread * kPlainSpread);
    for (int c = 0; c < 3; ++c) {
      double& level = fit.coefficients[size_t(c)][kTerms - 1];
      level = (1 - w) * level + w * change[size_t(c)];
    }
  }
  greyChange(plane, role, fit);
  shift = densityOfEachPiece(plane, role, fit, byLine);
  return true;
}

// How much `set`'s pixels darken each channel against `fit`, summed over them, and how many.
struct Darkening {
  std::array<double, 3> by{};
  double pixels = 0;
  double mean() const { return (by[0] + by[1] + by[2]) / 3; }
  // Dust darkens every channel alike; the picture's own dark things have its colours.
  bool alike() const {
    double apart = 0;
    for (int c = 0; c < 3; ++c) apart += std::abs(by[size_t(c)] - mean());
    return mean() > 0 && apart <= kNeutral * 3 * mean();
  }
};

Darkening darkeningOf(const Plane& plane, const Fit& fit, const std::vector<char>& set,
                      float sign) {
  Darkening d;
  for (int64_t y = 0; y < plane.bh; ++y)
    for (int64_t x = 0; x < plane.bw; ++x) {
      const auto i = size_t(y * plane.bw + x);
      if (!set[i]) continue;
      for (int c = 0; c < 3; ++c)
        d.by[size_t(c)] += sign * (fit.ground(c, x, y) - plane.value[size_t(c)][i]);
      ++d.pixels;
    }
  return d;
}

// The speck's pixels under half its darkest, which the first guess leaves to the ground: a
// wider, fainter speck it lies on. Taken when they stand out of the ring's ground as a speck
// must, join it, lie wholly within the find, darken the channels alike and hold several times
// the first guess's pixels: the lift fits its ground just beyond the dust it is given, and would
// fit it on them and leave them as dusty. A fainter speck of about the same size, overlapping or
// beside the first, leaves most of that band clear, stands out of the ground fitted there and is
// drawn in as dust the lift leaves.
void takeFainterDust(const Plane& plane, const Fit& fit, const std::vector<double>& distance,
                     double inner, const std::vector<float>& dark, float spread, float sign,
                     std::vector<char>& speck) {
  const int64_t bw = plane.bw, bh = plane.bh;
  const float least = std::max(kSpeckDeviations * spread, kLeastSpeck);
  std::vector<char> standing(speck.size(), 0);
  for (size_t i = 0; i < speck.size(); ++i)
    standing[i] = speck[i] || (distance[i] < inner && dark[i] > least);
  std::vector<char> grown = connectedTo(standing, speck, bw, bh);
  std::vector<char> extra(speck.size(), 0);
  for (int64_t y = 0; y < bh; ++y)
    for (int64_t x = 0; x < bw; ++x) {
      const auto i = size_t(y * bw + x);
      if (!grown[i] || speck[i]) continue;
      extra[i] = 1;
      for (int64_t j = y - 1; j <= y + 1; ++j)
        for (int64_t k = x - 1; k <= x + 1; ++k)
          if (j < 0 || k < 0 || j >= bh || k >= bw || !(distance[size_t(j * bw + k)] < inner))
            return;
    }
  // A wider speck: the band the lift fits its ground on round the first guess lies on it.
  const auto taken = std::count(extra.begin(), extra.end(), char(1));
  if (taken < kWiderSpeck * std::count(speck.begin(), speck.end(), char(1)) ||
      !darkeningOf(plane, fit, extra, sign).alike())
    return;
  speck = std::move(grown);
}

// The speck one way (`sign`) from the ground `fit` round it, given each pixel's darkness
// (summed over the channels, positive darker) and the ring's spread of it.
std::vector<char> speckOneWay(const Plane& plane, const Fit& fit,
                              const std::vector<double>& distance, double inner,
                              const std::vector<float>& darkness, float spread, float sign,
                              float& standing, bool standingOnly = false) {
  const int64_t bw = plane.bw, bh = plane.bh, count = bw * bh;
  std::vector<float> dark(darkness);
  for (float& d : dark) d *= sign;
  // The darkest 3 × 3 well inside the find holds the speck.
  int64_t seed = -1;
  float best = 0;
  for (int64_t y = 1; y + 1 < bh; ++y)
    for (int64_t x = 1; x + 1 < bw; ++x) {
      if (!(distance[size_t(y * bw + x)] < std::max(inner - kSeedInside, 1.0))) continue;
      float sum = 0;
      for (int64_t j = y - 1; j <= y + 1; ++j)
        for (int64_t k = x - 1; k <= x + 1; ++k) sum += dark[size_t(j * bw + k)];
      if (sum > best) best = sum, seed = y * bw + x;
    }
  if (seed < 0) return {};
  float peak = 0;
  for (int64_t j = seed / bw - 1; j <= seed / bw + 1; ++j)
    for (int64_t k = seed % bw - 1; k <= seed % bw + 1; ++k)
      peak = std::max(peak, dark[size_t(j * bw + k)]);
  // A speck a pixel or two across is sharp: over texture a broad dark blob can outweigh it in
  // the 3 × 3, while its own pixel stands out far more than any of the blob's.
  for (int64_t y = 1; y + 1 < bh; ++y)
    for (int64_t x = 1; x + 1 < bw; ++x) {
      const auto i = size_t(y * bw + x);
      if (distance[i] < std::max(inner - kSeedInside, 1.0) && dark[i] > kSharpPeak * peak)
        peak = dark[i], seed = y * bw + x;
    }
  if (!(peak > kSpeckDeviations * spread && peak > kLeastSpeck)) return {};
  standing = peak;
  if (standingOnly) return {};
  std::vector<char> darker(size_t(count), 0), start(size_t(count), 0);
  for (int64_t i = 0; i < count; ++i)
    darker[size_t(i)] = distance[size_t(i)] < inner && dark[size_t(i)] > 0.5f * peak &&
                        dark[size_t(i)] > 3 * spread;
  start[size_t(seed)] = 1;
  for (int64_t j = seed / bw - 1; j <= seed / bw + 1; ++j)
    for (int64_t k = seed % bw - 1; k <= seed % bw + 1; ++k) start[size_t(j * bw + k)] = 1;
  std::vector<char> speck = connectedTo(darker, start, bw, bh);
  // Other dust within the find (a hair passing, a second speck) is the find's too.
  int64_t apartFromIt = 0;
  for (int64_t i = 0; i < count; ++i) apartFromIt += darker[size_t(i)] && !speck[size_t(i)];
  if (apartFromIt > kOtherDark) return {};
  takeFainterDust(plane, fit, distance, inner, dark, spread, sign, speck);
  const Darkening darkening = darkeningOf(plane, fit, speck, sign);
  if (darkening.pixels < 1 || !darkening.alike()) return {};
  // Dust too dense to lift is left to the find's repair as it stands.
  if (!(darkening.mean() / darkening.pixels < kMostDensity)) return {};
  return speck;
}

// Core pixels that the lift leaves standing out of the lifted picture round them, by more than
// the grain: where two specks overlap their densities add, and in the neck between two specks
// a pixel held only partly by either holds less than the one density. They are drawn in with
// the rim. Judged against the median of the eight neighbours (core or clear), which follows
// mottling and gravel as the fitted surface does not; the grain is read from the steps between
// neighbouring clear pixels.
void drawStrayCore(const Plane& plane, const Fit& fit, const std::vector<float>& shift,
                   std::vector<char>& role) {
  const int64_t bw = plane.bw, bh = plane.bh;
  std::vector<char> stray(role.size(), 0);
  std::vector<float> rest(role.size()), steps, around;
  for (int c = 0; c < 3; ++c) {
    for (int64_t y = 0; y < bh; ++y)
      for (int64_t x = 0; x < bw; ++x) {
        const auto i = size_t(y * bw + x);
        rest[i] = plane.value[size_t(c)][i] - fit.ground(c, x, y) -
                  (role[i] == kCore ? fit.change(c) + shift[i] : 0.0f);
      }
    steps.clear();
    for (int64_t y = 0; y < bh; ++y)
      for (int64_t x = 0; x + 1 < bw; ++x) {
        const auto i = size_t(y * bw + x);
        if (role[i] == kClear && role[i + 1] == kClear) steps.push_back(rest[i + 1] - rest[i]);
      }
    if (steps.size() < 12) return;
    const float limit =
        kStrayCore * spreadOf(steps) / std::numbers::sqrt2_v<float> + kStrayCoreSlack;
    for (int64_t y = 1; y + 1 < bh; ++y)
      for (int64_t x = 1; x + 1 < bw; ++x) {
        const auto i = size_t(y * bw + x);
        if (role[i] != kCore) continue;
        around.clear();
        for (int64_t j = y - 1; j <= y + 1; ++j)
          for (int64_t q = x - 1; q <= x + 1; ++q) {
            const auto n = size_t(j * bw + q);
            if (n != i && (role[n] == kCore || role[n] == kClear)) around.push_back(rest[n]);
          }
        if (around.size() >= 4 && std::abs(rest[i] - Median::ofValues<float>(around)) > limit)
          stray[i] = 1;
      }
  }
  for (size_t i = 0; i < role.size(); ++i)
    if (stray[i]) role[i] = kRimPixel;
}

// Dust the lift would leave as it was: pixels of the find off the lifted speck and its rim that
// stand out of the fitted ground as a speck does (by as many of the ring's deviations, darkening
// the channels alike), in a patch that lies within the find. A second speck beside the first or
// overlapping it, lighter than half its density, never joins the speck's outline. Such patches
// and the pixel beyond are drawn in with the rim; a dark thing running out of the find (a line,
// an area of the picture) stays.
void drawLeftDust(const Plane& plane, const Fit& fit, float sign,
                  const std::vector<char>& paintable, std::vector<char>& role) {
  const int64_t bw = plane.bw, bh = plane.bh, count = bw * bh;
  std::vector<float> darkness(size_t(count), 0.0f), ring;
  for (int64_t y = 0; y < bh; ++y)
    for (int64_t x = 0; x < bw; ++x) {
      const auto i = size_t(y * bw + x);
      for (int c = 0; c < 3; ++c)
        darkness[i] += sign * (fit.ground(c, x, y) - plane.value[size_t(c)][i]);
      if (role[i] == kClear) ring.push_back(darkness[i]);
    }
  if (ring.size() < 12) return;
  const float least = std::max(kSpeckDeviations * spreadOf(ring), kLeastSpeck);
  std::vector<char> left(size_t(count), 0);
  for (int64_t i = 0; i < count; ++i)
    left[size_t(i)] = paintable[size_t(i)] && role[size_t(i)] != kCore &&
                      role[size_t(i)] != kRimPixel && darkness[size_t(i)] > least;
  std::vector<char> seen(size_t(count), 0);
  std::vector<int64_t> stack, members;
  for (int64_t start = 0; start < count; ++start) {
    if (!left[size_t(start)] || seen[size_t(start)]) continue;
    members.clear();
    stack.assign(1, start);
    seen[size_t(start)] = 1;
    bool runsOut = false;
    while (!stack.empty()) {
      const int64_t i = stack.back();
      stack.pop_back();
      members.push_back(i);
      const int64_t x = i % bw, y = i / bw;
      for (int64_t j = y - 1; j <= y + 1; ++j)
        for (int64_t q = x - 1; q <= x + 1; ++q) {
          if (j < 0 || q < 0 || j >= bh || q >= bw || !paintable[size_t(j * bw + q)]) {
            runsOut = true;
            continue;
          }
          const auto n = size_t(j * bw + q);
          if (left[n] && !seen[n]) seen[n] = 1, stack.push_back(j * bw + q);
        }
    }
    if (runsOut || int64_t(members.size()) < kLeastLeft) continue;
    std::array<double, 3> by{};
    for (const int64_t i : members)
      for (int c = 0; c < 3; ++c)
        by[size_t(c)] += sign * (fit.ground(c, i % bw, i / bw) - plane.value[size_t(c)][size_t(i)]);
    const double mean = (by[0] + by[1] + by[2]) / 3;
    double apart = 0;
    for (int c = 0; c < 3; ++c) apart += std::abs(by[size_t(c)] - mean);
    if (!(mean > 0 && apart <= kNeutral * 3 * mean)) continue;
    for (const int64_t i : members) {
      const int64_t x = i % bw, y = i / bw;
      for (int64_t j = std::max<int64_t>(y - 1, 0); j <= std::min(y + 1, bh - 1); ++j)
        for (int64_t q = std::max<int64_t>(x - 1, 0); q <= std::min(x + 1, bw - 1); ++q) {
          const auto n = size_t(j * bw + q);
          if (paintable[n] && role[n] != kCore) role[n] = kRimPixel;
        }
    }
  }
}

}  // namespace

std::vector<char> speckInPicture(const float* pixels, int64_t imageWidth, const Box& box,
                                 const std::vector<double>& distance, double inner, double outer,
                                 float& sign) {
  const Plane plane = planeOf(pixels, imageWidth, box);
  const int64_t bw = plane.bw, bh = plane.bh, count = bw * bh;
  std::vector<char> role(size_t(count), kBeyond);
  double sx = 0, sy = 0, n = 0;
  for (int64_t i = 0; i < count; ++i)
    if (distance[size_t(i)] >= inner && distance[size_t(i)] < outer)
      role[size_t(i)] = kClear, sx += double(i % bw), sy += double(i / bw), ++n;
  if (n < 24) return {};
  Fit fit;
  fit.cx = sx / n, fit.cy = sy / n, fit.scale = std::max(outer, 1.0);
  if (!fitRobustly(plane, role, fit)) return {};
  // Darkness against the ring's ground, summed over the channels, and the ring's own spread.
  std::vector<float> darkness(size_t(count), 0.0f), ring;
  for (int64_t y = 0; y < bh; ++y)
    for (int64_t x = 0; x < bw; ++x) {
      const auto i = size_t(y * bw + x);
      for (int c = 0; c < 3; ++c) darkness[i] += fit.ground(c, x, y) - plane.value[size_t(c)][i];
      if (role[i] == kClear) ring.push_back(darkness[i]);
    }
  const float spread = spreadOf(ring);
  // What stands out most is the find's dust, even where it cannot be lifted (too dense, a hair
  // passing): the other way, anything fainter is the picture beside it (a line, a blob of
  // texture).
  // Both ways are looked at: the repair's output suggests the way, but beside a speck a pixel or
  // two across it can take a faint light blob of the ground for the dust.
  const std::array<float, 2> ways{sign, -sign};
  std::array<float, 2> standing{};
  for (size_t w = 0; w < 2; ++w)
    speckOneWay(plane, fit, distance, inner, darkness, spread, ways[w], standing[w], true);
  const size_t best = standing[0] >= standing[1] ? 0 : 1;
  float stands = 0;
  auto speck = speckOneWay(plane, fit, distance, inner, darkness, spread, ways[best], stands);
  if (speck.empty()) return {};
  sign = ways[best];
  return speck;
}

bool liftDust(const float* pixels, int64_t imageWidth, const Box& box,
              const std::vector<double>& distance, double reach,
              const std::vector<int64_t>& inside, std::vector<char> dust, float sign,
              std::array<std::vector<float>, 3>& outputs, bool byLine) {
  Plane plane = planeOf(pixels, imageWidth, box);
  const int64_t count = plane.bw * plane.bh;
  std::vector<char> paintable(size_t(count), 0);
  for (const int64_t i : inside) paintable[size_t(i)] = 1;

  Fit fit;
  fit.scale = std::max(reach, 1.0);
  double sx = 0, sy = 0, n = 0;
  for (int64_t i = 0; i < count; ++i)
    if (dust[size_t(i)]) sx += double(i % plane.bw), sy += double(i / plane.bw), ++n;
  if (n < 1) return false;
  fit.cx = sx / n, fit.cy = sy / n;

  std::vector<char> role;
  size_t cores = 0;
  if (!assignRoles(dust, plane.bw, plane.bh, distance, reach, role, cores)) return false;
  // The first guess may hold a core that the dust's own outline, found in the lift, does not.
  bool small = cores < kLeastCore;
  std::vector<float> shift;
  if (!small &&
      !liftCore(plane, distance, reach, paintable, sign, dust, role, fit, shift, small, byLine) &&
      !small)
    return false;
  if (small) {
    // A speck too small to hold its full density anywhere: its pixels and the one beyond are
    // drawn in from the ground around, which leaves the picture a pixel off it alone.
    std::replace(role.begin(), role.end(), char(kCore), char(kRimPixel));
    const auto pixelsIn = double(std::count_if(dust.begin(), dust.end(), [](char d) { return d; }));
    if (pixelsIn > kMostSmall || reachesOut(dust, paintable, plane.bw, plane.bh) ||
        !fitRobustly(plane, role, fit))
      return false;
  }

  if (small) shift.assign(size_t(count), 0.0f);
  drawStrayCore(plane, fit, shift, role);
  drawLeftDust(plane, fit, sign, paintable, role);
  // The core lifted by the density; the rim, whose share of the dust is not known, drawn in from
  // the lifted core and the clear ground either side of it.
  std::vector<int64_t> rim;
  for (int64_t i = 0; i < count; ++i)
    if (role[size_t(i)] == kRimPixel && paintable[size_t(i)]) rim.push_back(i);
  for (int c = 0; c < 3; ++c) {
    std::vector<float>& v = plane.value[size_t(c)];
    for (int64_t i = 0; i < count; ++i)
      if (role[size_t(i)] == kCore) v[size_t(i)] -= fit.change(c) + shift[size_t(i)];
    for (const int64_t i : rim) v[size_t(i)] = fit.ground(c, i % plane.bw, i / plane.bw);
    for (int r = 0; r < kRounds; ++r)
      for (const int64_t i : rim) {
        const int64_t x = i % plane.bw, y = i / plane.bw;
        // By a line, the middle of the neighbours: the line passing beside the rim is one of
        // them, and no part of the ground under the dust.
        std::array<float, 4> around{};
        int taken = 0;
        if (x > 0) around[size_t(taken++)] = v[size_t(i - 1)];
        if (x + 1 < plane.bw) around[size_t(taken++)] = v[size_t(i + 1)];
        if (y > 0) around[size_t(taken++)] = v[size_t(i - plane.bw)];
        if (y + 1 < plane.bh) around[size_t(taken++)] = v[size_t(i + plane.bw)];
        if (taken) v[size_t(i)] = byLine ? middleOf(around, taken) : meanOf(around, taken);
      }
    outputs[size_t(c)].resize(inside.size());
    for (size_t k = 0; k < inside.size(); ++k) outputs[size_t(c)][k] = v[size_t(inside[k])];
  }
  return true;
}

}  // namespace Healer
