// Lifting a hair off the picture: the hair's middle line, its width and its density fitted from
// how the pixels across it darken, and that density taken off each pixel by its cover.
#include "Dust/HealerHairLift.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "Dust/DustShape.h"
#include "Support/Median.h"

namespace Healer {

namespace {

// Local lines of the hair a step apart along the path, each fitted to the hair's pixels within
// a window either side.
constexpr double kSampleStep = 2.0;
constexpr double kWindow = 5.0;
constexpr size_t kLeastLinePixels = 6;
// A line's pixels must spread along it this many times as far as across it.
constexpr double kElongation = 2.5;
// A line's direction runs between the centres of lines at most this many samples either side,
// at least this far apart (pixels).
constexpr int64_t kDirectionSamples = 4;
constexpr double kLeastDirectionSpan = 6.0;
// The hair's end is sought, and drawn, among the pixels of the last lines this many samples
// from the end.
constexpr int64_t kEndSamples = 2;
// A run of at most this many samples without lines of their own between two with lines takes
// lines drawn between those.
constexpr int64_t kMostGapSamples = 6;
// A pixel is placed across the hair between two lines' centres at most this far apart, or
// within half of it from one.
constexpr double kMostLineGap = 6.0;
// A pixel takes the line of the nearest sample at most this many samples away.
constexpr int64_t kSampleReach = 3;
// The band's middle, width and density are fitted over this many samples' pixels at a time,
// within this far of the local line.
constexpr int64_t kStretchSamples = 5;
constexpr double kReach = 4.5;
constexpr size_t kLeastStretchPixels = 24;
// The middle may lie this far from the local line, the width within these limits (pixels).
constexpr double kMostShift = 1.5;
constexpr double kLeastWidth = 0.6;
constexpr double kMostWidth = 4.0;
// A hair denser than this (log10, under a tenth of the light) is no longer lifted: what passes
// is mostly the scanner's noise. One fainter than this is hard to tell from the picture.
constexpr double kMostDensity = 1.0;
constexpr double kLeastDensity = 0.06;
// A hair's sides sharper than this (pixels) are sharper than a scan shows them (half a pixel
// under it takes half the density, however it lies); such a fit is no hair's.
constexpr double kLeastRamp = 0.6;
// A stretch whose density strays by this share from the hair's is left to the fill.
constexpr double kUneven = 0.25;
// A stretch's band must explain its pixels within this many times the spread of the pixels
// beside it, and this much more (log10).
constexpr double kFitSpread = 2.0;
constexpr double kFitSlack = 0.015;
// Just off the band, a pixel darkened this many times the spread beside the hair takes its own
// cover, up to this much.
constexpr double kPlainRim = 3.0;
constexpr double kMostRim = 0.35;
// One of the hair's own dark pixels there that darkens the channels alike needs only this many:
// it already stood out of the picture closed over the hair, and it loses no more than it shows
// over the stretch's level and the ground's plane, so grain taken for the hair costs no more than
// that grain. A line of the picture by the hair has its own colour and keeps the plain test.
constexpr double kHairRimSpread = 0.5;
// The same for a pixel of the hair's own on the band's outer ramp, below this cover, up to its
// cover and that much.
constexpr double kRimCover = 0.5;
// Any other pixel just off the band that darkens the channels alike needs this many: past the
// band's drawn edge or the end fitted to the hair's tip a faint rim still lies, and grain taken
// for it costs no more than its own darkening.
constexpr double kFaintRim = 2.0;
// A stretch along an edge is lifted between two that fit when its own density is at least this
// share of the hair's.
constexpr double kLeastBridgedShare = 0.5;
// What such a stretch leaves under the band must run smooth across the hair within twice the
// grain beside the plainer stretch either side and this much more (log10): on an edge's blur a
// tenth of a pixel off the hair's middle is already a few hundredths.
constexpr double kSmoothSlack = 0.005;
// The hair's middle is drawn on over such stretches as a quadratic only where its curve explains
// the middles either side by this many times their spread about it: over a long run, a curve
// from their noise strays further than a hair bows.
constexpr double kPlainBow = 4.0;
// A pixel whose darkening the band misses by these shares of the hair's density is filled.
constexpr double kUnexplained = 0.5;
constexpr double kUnexplainedDark = 0.35;
constexpr double kUnexplainedBeside = 0.25;
constexpr int64_t kBlotSamples = 2;
// Darkening alike: every channel's within this share of their mean.
constexpr double kAlike = 0.3;
// How far a pixel's cover as the fit draws it may be off, and how many times the spread of the
// pixels beside the hair about the ground's plane its own reading may be.
constexpr double kModelSpread = 0.1;
constexpr double kOwnSpread = 2.0;
// Of the cover, the least a channel's ground spread over its density counts for.
constexpr double kLeastChannelDoubt = 0.02;
// The same for its darkening against the picture closed over the hair, which on mottling also
// leans one way.
constexpr double kClosedSpread = 3.0;
// The hair's density per channel is read over this share (one in so many) of the samples.
constexpr size_t kPlainShare = 4;
// Every channel's density within this share of their mean: dust is about neutral.
constexpr double kNeutral = 0.35;

struct Line {
  Point centre{0, 0};
  Point along{1, 0};
  Point across{0, 1};
  bool valid = false;
};

// The hair across its line: its middle's offset, its width, and how wide its edge's ramp is
// (a sharp hair's pixels half over it take half its density; a scanner's blur widens that).
struct Shape {
  double middle = 0;
  double width = 1;
  double ramp = 1;
};

struct Band {
  Shape shape;
  double density = 0;
  double base = 0;
  double error = std::numeric_limits<double>::infinity();
};

double coverAt(double distance, const Shape& shape) {
  return std::clamp((shape.width / 2 + shape.ramp / 2 - distance) / shape.ramp, 0.0, 1.0);
}

float meanDark(const HairPixels& p, size_t k) {
  return (p.darkBy[0][k] + p.darkBy[1][k] + p.darkBy[2][k]) / 3;
}

// The least-squares base and density of y = base + density·cover, and its error; the density
// given when `density` is set.
Band fitCovers(const std::vector<double>& cover, const std::vector<float>& y,
               std::optional<double> density) {
  double n = 0, sc = 0, scc = 0, sy = 0, scy = 0, syy = 0;
  for (size_t j = 0; j < cover.size(); ++j) {
    const double c = cover[j];
    n += 1, sc += c, scc += c * c, sy += y[j], scy += c * y[j], syy += double(y[j]) * y[j];
  }
  Band band;
  if (!(n > 0)) return band;
  if (density) {
    band.density = *density;
  } else {
    const double det = n * scc - sc * sc;
    if (!(det > 1e-9)) return band;
    band.density = (n * scy - sc * sy) / det;
  }
  band.base = (sy - band.density * sc) / n;
  const double d = band.density, b = band.base;
  band.error = syy + n * b * b + d * d * scc - 2 * b * sy - 2 * d * scy + 2 * b * d * sc;
  return band;
}

// The fit for one shape of the band (`cover` is scratch).
Band fitFor(const std::vector<double>& off, const std::vector<float>& y, const Shape& shape,
            std::vector<double>& cover) {
  cover.resize(off.size());
  for (size_t j = 0; j < off.size(); ++j) cover[j] = coverAt(std::abs(off[j] - shape.middle), shape);
  Band band = fitCovers(cover, y, std::nullopt);
  band.shape = shape;
  return band;
}

// The band that fits the darkening best: a coarse search over middle, width and ramp, then a
// fine one round the best.
Band fitBand(const std::vector<double>& off, const std::vector<float>& y) {
  Band best;
  std::vector<double> cover;
  const auto search = [&](double m0, double m1, double mStep, double w0, double w1, double wStep,
                          const std::vector<double>& ramps) {
    for (double m = m0; m <= m1 + 1e-9; m += mStep)
      for (double w = w0; w <= w1 + 1e-9; w += wStep)
        for (const double r : ramps) {
          const Band b = fitFor(off, y, {m, w, r}, cover);
          if (b.error < best.error) best = b;
        }
  };
  search(-kMostShift, kMostShift, 0.1, kLeastWidth, kMostWidth, 0.1, {0.25, 0.5, 1.0, 1.5, 2.0});
  const Shape coarse = best.shape;
  search(coarse.middle - 0.1, coarse.middle + 0.1, 0.02, std::max(coarse.width - 0.1, kLeastWidth),
         std::min(coarse.width + 0.1, kMostWidth), 0.02,
         {std::max(coarse.ramp - 0.15, 0.1), coarse.ramp, coarse.ramp + 0.15});
  return best;
}

// The middle that fits the darkening best with the hair's shape and density over a base that
// tilts across and along the line (what the closing leaves of mottling or a gradient).
double fitMiddle(const std::vector<double>& off, const std::vector<double>& on,
                 const std::vector<float>& y, const Shape& hair, double density) {
  // The base's normal equations depend on the places only.
  std::array<std::array<double, 3>, 3> a{};
  for (size_t j = 0; j < off.size(); ++j) {
    const std::array<double, 3> f{1, off[j], on[j]};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) a[r][c] += f[r] * f[c];
  }
  const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                     a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                     a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  if (!(std::abs(det) > 1e-9)) return 0;
  std::array<std::array<double, 3>, 3> inv{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
      inv[r][c] = (a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1]) / det;
    }
  double best = 0, bestError = std::numeric_limits<double>::infinity();
  const auto errorAt = [&](double m) {
    std::array<double, 3> rhs{};
    double squares = 0;
    for (size_t j = 0; j < off.size(); ++j) {
      const double r = y[j] - density * coverAt(std::abs(off[j] - m), hair);
      rhs[0] += r, rhs[1] += r * off[j], rhs[2] += r * on[j], squares += r * r;
    }
    double fitted = 0;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) fitted += rhs[r] * inv[r][c] * rhs[c];
    return squares - fitted;
  };
  for (double m = -kMostShift; m <= kMostShift + 1e-9; m += 0.1)
    if (const double e = errorAt(m); e < bestError) bestError = e, best = m;
  const double coarse = best;
  for (double m = coarse - 0.1; m <= coarse + 0.1 + 1e-9; m += 0.02)
    if (const double e = errorAt(m); e < bestError) bestError = e, best = m;
  return best;
}

// b0, b1, b2 and the density of y = b0 + b1·off + b2·on + density·cover by least squares (a
// base that tilts across and along the hair), or nothing when the covers cannot tell them.
std::optional<std::array<double, 4>> densityOverPlane(const std::vector<double>& off,
                                                      const std::vector<double>& on,
                                                      const std::vector<double>& cover,
                                                      const std::vector<float>& y) {
  std::array<std::array<double, 5>, 4> a{};
  double covered = 0;
  for (size_t j = 0; j < off.size(); ++j) {
    const std::array<double, 4> f{1, off[j], on[j], cover[j]};
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) a[r][c] += f[r] * f[c];
      a[r][4] += f[r] * y[j];
    }
    covered += cover[j];
  }
  if (covered < 3) return std::nullopt;
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::abs(a[r][c]) > std::abs(a[pivot][c])) pivot = r;
    if (!(std::abs(a[pivot][c]) > 1e-9)) return std::nullopt;
    std::swap(a[c], a[pivot]);
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      const double f = a[r][c] / a[c][c];
      for (int k = c; k < 5; ++k) a[r][k] -= f * a[c][k];
    }
  }
  return std::array<double, 4>{a[0][4] / a[0][0], a[1][4] / a[1][1], a[2][4] / a[2][2], a[3][4] / a[3][3]};
}

// The values nearest `y` (in order) that never fall: runs of neighbours that would fall are
// pooled to their mean.
std::vector<double> risingFit(const std::vector<double>& y) {
  std::vector<double> mean;
  std::vector<size_t> size;
  for (const double v : y) {
    mean.push_back(v), size.push_back(1);
    while (mean.size() > 1 && mean[mean.size() - 2] > mean.back()) {
      const size_t a = size[size.size() - 2], b = size.back();
      const double merged = (mean[mean.size() - 2] * double(a) + mean.back() * double(b)) / double(a + b);
      mean.pop_back(), size.pop_back();
      mean.back() = merged, size.back() = a + b;
    }
  }
  std::vector<double> fitted;
  fitted.reserve(y.size());
  for (size_t j = 0; j < mean.size(); ++j) fitted.insert(fitted.end(), size[j], mean[j]);
  return fitted;
}

// The hair's local line round one place along the path: the weighted centre and main direction
// of its dark pixels there.
Line lineOf(const HairPixels& p, const std::vector<size_t>& members) {
  double weight = 0, mx = 0, my = 0;
  for (const size_t k : members) {
    const double w = std::max(meanDark(p, k), 0.0f);
    weight += w, mx += w * p.centre[k].x, my += w * p.centre[k].y;
  }
  Line line;
  if (members.size() < kLeastLinePixels || !(weight > 0)) return line;
  mx /= weight, my /= weight;
  double sxx = 0, sxy = 0, syy = 0;
  for (const size_t k : members) {
    const double w = std::max(meanDark(p, k), 0.0f);
    const double dx = p.centre[k].x - mx, dy = p.centre[k].y - my;
    sxx += w * dx * dx, sxy += w * dx * dy, syy += w * dy * dy;
  }
  const DustDetector::Moments moments{sxx, syy, sxy};
  if (!(moments.largestEigenvalue() >= kElongation * kElongation * moments.smallestEigenvalue()))
    return line;
  const double angle = moments.orientation();
  line.centre = {mx, my};
  line.along = {std::cos(angle), std::sin(angle)};
  line.across = {-line.along.y, line.along.x};
  line.valid = true;
  return line;
}

double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }

// The least-squares polynomial of `terms` terms (2: a line, 3: a quadratic) through the points,
// and its sum of squares; nothing when they cannot tell it.
std::optional<std::pair<std::array<double, 3>, double>> polynomialThrough(const std::vector<double>& t,
                                                                          const std::vector<double>& v,
                                                                          int terms) {
  if (t.size() < size_t(terms) + 1) return std::nullopt;
  const double t0 = t.front();
  double m[3][4] = {};
  for (size_t j = 0; j < t.size(); ++j) {
    const double u = t[j] - t0, b[3] = {1, u, u * u};
    for (int r = 0; r < terms; ++r) {
      for (int c = 0; c < terms; ++c) m[r][c] += b[r] * b[c];
      m[r][3] += b[r] * v[j];
    }
  }
  for (int c = 0; c < terms; ++c) {
    int pivot = c;
    for (int r = c + 1; r < terms; ++r)
      if (std::abs(m[r][c]) > std::abs(m[pivot][c])) pivot = r;
    if (!(std::abs(m[pivot][c]) > 1e-9)) return std::nullopt;
    for (int k = 0; k < 4; ++k) std::swap(m[c][k], m[pivot][k]);
    for (int r = 0; r < terms; ++r) {
      if (r == c) continue;
      const double f = m[r][c] / m[c][c];
      for (int k = 0; k < 4; ++k) m[r][k] -= f * m[c][k];
    }
  }
  std::array<double, 3> c{};
  for (int r = 0; r < terms; ++r) c[size_t(r)] = m[r][3] / m[r][r];
  double squares = 0;
  for (size_t j = 0; j < t.size(); ++j) {
    const double u = t[j] - t0, e = v[j] - (c[0] + c[1] * u + c[2] * u * u);
    squares += e * e;
  }
  // Back from t − t0 to t.
  return std::pair{std::array<double, 3>{c[0] - c[1] * t0 + c[2] * t0 * t0, c[1] - 2 * c[2] * t0, c[2]},
                   squares};
}

// The hair's middle through the points (x and y by t): a line, or a quadratic where it bows
// plainly.
std::optional<std::array<std::array<double, 3>, 2>> middleThrough(const std::vector<double>& t,
                                                                  const std::vector<double>& x,
                                                                  const std::vector<double>& y) {
  const auto lx = polynomialThrough(t, x, 2), ly = polynomialThrough(t, y, 2);
  if (!lx || !ly) return std::nullopt;
  const auto qx = polynomialThrough(t, x, 3), qy = polynomialThrough(t, y, 3);
  if (qx && qy && t.size() > 4) {
    const double line = lx->second + ly->second, curve = qx->second + qy->second;
    const double spread = curve / double(2 * (t.size() - 3));
    if (line - curve > kPlainBow * 2 * std::max(spread, 1e-6)) return std::array{qx->first, qy->first};
  }
  return std::array{lx->first, ly->first};
}

// How far from smooth what lies under the hair is across one line, once the hair's density is
// taken off with its middle moved by `shift`: the squares of the band's pixels about the nearest
// run of values (the line's pixels in order across) that rises, or falls, whichever is nearer
// over all of them; and how many band pixels there are.
std::pair<double, double> roughness(const HairPixels& p, const std::vector<size_t>& members,
                                    const std::vector<double>& off, const Shape& hair, double density,
                                    double shift) {
  std::vector<double> up, down, covers;
  for (const size_t k : members) {
    const double c = coverAt(std::abs(off[k] - shift), hair);
    const double under = (p.level[0][k] + p.level[1][k] + p.level[2][k]) / 3 + density * c;
    up.push_back(under), down.push_back(-under), covers.push_back(c);
  }
  double bestAll = std::numeric_limits<double>::infinity(), bestBand = 0, inBand = 0;
  for (const auto* values : {&up, &down}) {
    const auto fitted = risingFit(*values);
    double all = 0, band = 0;
    inBand = 0;
    for (size_t j = 0; j < values->size(); ++j) {
      const double e = ((*values)[j] - fitted[j]) * ((*values)[j] - fitted[j]);
      all += e;
      if (covers[j] > 0) band += e, inBand += 1;
    }
    if (all < bestAll) bestAll = all, bestBand = band;
  }
  return {bestBand, inBand};
}

// What the lift knows of its stretches when it lifts those along an edge.
struct Stretches {
  const std::vector<double>& ownDensity;
  const std::vector<double>& besideSpread;
  const std::vector<char>& anchor;  // lifted for its own fit
};

// Where a hair runs along an edge on its dark side, the picture closed over the hair takes the
// hair for part of the patch, so the stretches there fit poorly, and a fill there moves the
// edge. Between two stretches lifted for their own fit, each such stretch is lifted with the
// hair's density, its lines moved onto the middle drawn on from the stretches either side (a
// line's own fit leans on a ground that misses the edge), when what it leaves under the band
// rises or falls across the hair (an edge's blur, flat ground), line by line, within the grain
// beside the plainer of those stretches (the other may lie on texture or by the edge): a ridge or
// a trough left there says the hair is not where it is drawn, or not of that density. The
// pixels' own darkening against the picture closed over the hair tells their cover nothing there.
void liftAlongEdge(const HairPixels& p, const Stretches& st, const std::vector<Line>& lines,
                   const std::vector<int64_t>& lineOfPixel, const std::vector<char>& pastEnd,
                   const Shape& hair, double density, std::vector<double>& off,
                   std::vector<double>& cover, std::vector<char>& lifts) {
  const auto stretches = static_cast<int64_t>(lifts.size());
  const auto samples = static_cast<int64_t>(lines.size());
  // The pixels by the line they lie by now (the lines moved onto the hair), by stretch.
  std::vector<std::vector<std::vector<size_t>>> byLine(static_cast<size_t>(stretches),
                                                       std::vector<std::vector<size_t>>(kStretchSamples));
  for (size_t k = 0; k < lineOfPixel.size(); ++k)
    if (lineOfPixel[k] >= 0 && !pastEnd[k] && std::abs(off[k]) <= kReach)
      byLine[size_t(lineOfPixel[k] / kStretchSamples)][size_t(lineOfPixel[k] % kStretchSamples)].push_back(k);
  std::vector<double> shift(static_cast<size_t>(samples), 0.0);
  for (int64_t a = 0; a < stretches; ++a) {
    if (!st.anchor[size_t(a)]) continue;
    int64_t b = a + 1;
    while (b < stretches && !st.anchor[size_t(b)]) ++b;
    if (b >= stretches || b == a + 1) continue;
    // The hair's middle over the run, through the centres of the lines of the stretches that fit
    // either side (two, where they do), by sample.
    std::vector<double> t, x, y;
    for (const int64_t at : {a - 1, a, b, b + 1}) {
      if (at < 0 || at >= stretches || !st.anchor[size_t(at)]) continue;
      for (int64_t q = at * kStretchSamples; q < std::min((at + 1) * kStretchSamples, samples); ++q)
        if (lines[size_t(q)].valid)
          t.push_back(double(q)), x.push_back(lines[size_t(q)].centre.x), y.push_back(lines[size_t(q)].centre.y);
    }
    const auto middle = middleThrough(t, x, y);
    if (!middle) continue;
    const auto& [fx, fy] = *middle;
    for (int64_t q = (a + 1) * kStretchSamples; q < std::min(b * kStretchSamples, samples); ++q) {
      const Line& line = lines[size_t(q)];
      if (!line.valid) continue;
      const double u = double(q);
      const Point drawn{fx[0] + fx[1] * u + fx[2] * u * u, fy[0] + fy[1] * u + fy[2] * u * u};
      shift[size_t(q)] = dot({drawn.x - line.centre.x, drawn.y - line.centre.y}, line.across);
    }
    const double spread = std::min(st.besideSpread[size_t(a)], st.besideSpread[size_t(b)]);
    for (int64_t s = a + 1; s < b; ++s) {
      if (lifts[size_t(s)] || !(st.ownDensity[size_t(s)] >= kLeastBridgedShare * density)) continue;
      // The stretch's own lines lie on its dark pixels; a middle drawn further off them than a
      // fitted one may lie missed the hair (a curve through far stretches strays).
      double strays = 0;
      for (int64_t q = s * kStretchSamples; q < std::min((s + 1) * kStretchSamples, samples); ++q)
        if (lines[size_t(q)].valid) strays = std::max(strays, std::abs(shift[size_t(q)]));
      if (strays > kMostShift) continue;
      double squares = 0, n = 0;
      for (auto& members : byLine[size_t(s)]) {
        if (members.size() < kLeastLinePixels) continue;
        std::sort(members.begin(), members.end(), [&](size_t i, size_t j) { return off[i] < off[j]; });
        const auto [band, inBand] =
            roughness(p, members, off, hair, density, shift[size_t(lineOfPixel[members.front()])]);
        squares += band, n += inBand;
      }
      if (!(n >= 4 && std::sqrt(squares / n) <= kFitSpread * spread + kSmoothSlack)) continue;
      lifts[size_t(s)] = 1;
      for (const auto& members : byLine[size_t(s)])
        for (const size_t k : members) {
          off[k] -= shift[size_t(lineOfPixel[k])];
          cover[k] = coverAt(std::abs(off[k]), hair);
        }
    }
  }
}

}  // namespace

HairLift liftHair(const HairPixels& p) {
  HairLift result;
  const size_t count = p.centre.size();
  if (count == 0) return result;
  double longest = 0;
  for (const double a : p.along) longest = std::max(longest, a);
  const auto samples = static_cast<int64_t>(longest / kSampleStep) + 1;
  const auto sampleOf = [&](double along) {
    return std::clamp<int64_t>(std::llround(along / kSampleStep), 0, samples - 1);
  };
  // The hair's pixels filed by sample, and each sample's line, its across direction kept
  // pointing one way.
  std::vector<std::vector<size_t>> filed(static_cast<size_t>(samples));
  for (size_t k = 0; k < count; ++k)
    if (p.hair[k]) filed[size_t(sampleOf(p.along[k]))].push_back(k);
  std::vector<Line> lines(static_cast<size_t>(samples));
  std::vector<size_t> members;
  const auto spread = static_cast<int64_t>(std::ceil(kWindow / kSampleStep));
  const Line* previous = nullptr;
  for (int64_t s = 0; s < samples; ++s) {
    members.clear();
    const double at = double(s) * kSampleStep;
    for (int64_t t = std::max<int64_t>(s - spread, 0); t <= std::min(s + spread, samples - 1); ++t)
      for (const size_t k : filed[size_t(t)])
        if (std::abs(p.along[k] - at) <= kWindow) members.push_back(k);
    Line line = lineOf(p, members);
    if (!line.valid) continue;
    // Each line runs the way the path does, so that every end is told apart.
    double forward = 0;
    for (const size_t k : members)
      forward += (p.along[k] - at) * dot({p.centre[k].x - line.centre.x, p.centre[k].y - line.centre.y}, line.along);
    if (forward < 0 || (forward == 0 && previous && dot(line.across, previous->across) < 0))
      line.along = {-line.along.x, -line.along.y}, line.across = {-line.across.x, -line.across.y};
    lines[size_t(s)] = line;
    previous = &lines[size_t(s)];
  }
  int64_t first = -1, last = -1;
  for (int64_t s = 0; s < samples; ++s)
    if (lines[size_t(s)].valid) last = s, first = first < 0 ? s : first;
  if (first < 0) return result;
  // A short run of samples without a line of their own (a blot or texture by the hair there)
  // takes lines drawn between the lines either side.
  for (int64_t a = first, b = first + 1; b <= last; ++b) {
    if (!lines[size_t(b)].valid) continue;
    if (b - a > 1 && b - a <= kMostGapSamples) {
      const Point ca = lines[size_t(a)].centre, cb = lines[size_t(b)].centre;
      const double length = std::hypot(cb.x - ca.x, cb.y - ca.y);
      if (length > 1e-9)
        for (int64_t s = a + 1; s < b; ++s) {
          const double t = double(s - a) / double(b - a);
          Line& line = lines[size_t(s)];
          line.centre = {ca.x + t * (cb.x - ca.x), ca.y + t * (cb.y - ca.y)};
          line.along = {(cb.x - ca.x) / length, (cb.y - ca.y) / length};
          if (dot(line.along, lines[size_t(a)].along) < 0) line.along = {-line.along.x, -line.along.y};
          line.across = {-line.along.y, line.along.x};
          line.valid = true;
        }
    }
    a = b;
  }

  // Each pixel by the line of its nearest sample: its place across and along that line.
  std::vector<int64_t> lineOfPixel(count, -1);
  std::vector<double> off(count, 0), onLine(count, 0);
  for (size_t k = 0; k < count; ++k) {
    const int64_t s = sampleOf(p.along[k]);
    for (int64_t d = 0; d <= kSampleReach && lineOfPixel[k] < 0; ++d)
      for (const int64_t t : {s - d, s + d})
        if (t >= 0 && t < samples && lines[size_t(t)].valid) {
          lineOfPixel[k] = t;
          break;
        }
    if (lineOfPixel[k] < 0) continue;
    const Line& line = lines[size_t(lineOfPixel[k])];
    const Point v{p.centre[k].x - line.centre.x, p.centre[k].y - line.centre.y};
    off[k] = dot(v, line.across), onLine[k] = dot(v, line.along);
  }

  // First each stretch's band on its own; the stretches clear of the chain's ends give the
  // hair's density and shape.
  const auto stretches = (samples + kStretchSamples - 1) / kStretchSamples;
  std::vector<std::vector<size_t>> ofStretch(static_cast<size_t>(stretches));
  for (size_t k = 0; k < count; ++k)
    if (lineOfPixel[k] >= 0 && std::abs(off[k]) <= kReach)
      ofStretch[size_t(lineOfPixel[k] / kStretchSamples)].push_back(k);
  const int64_t firstStretch = first / kStretchSamples, lastStretch = last / kStretchSamples;
  std::vector<double> offs, covers, ons;
  std::vector<float> ys;
  const auto gather = [&](const std::vector<size_t>& pixels) {
    offs.clear(), ys.clear();
    for (const size_t k : pixels) offs.push_back(off[k]), ys.push_back(meanDark(p, k));
  };
  std::array<std::vector<double>, 3> found;  // density, width, ramp
  for (const bool ends : {false, true}) {
    for (int64_t s = 0; s < stretches; ++s) {
      if ((s == firstStretch || s == lastStretch) != ends) continue;
      if (ofStretch[size_t(s)].size() < kLeastStretchPixels) continue;
      gather(ofStretch[size_t(s)]);
      const Band b = fitBand(offs, ys);
      if (!(b.density > kLeastDensity)) continue;
      found[0].push_back(b.density), found[1].push_back(b.shape.width), found[2].push_back(b.shape.ramp);
    }
    if (!found[0].empty()) break;
  }
  if (found[0].empty()) return result;
  const double density = Median::ofValues<double>(found[0]);
  const Shape hair{0, Median::ofValues<double>(found[1]), Median::ofValues<double>(found[2])};
  if (!(density > kLeastDensity && density <= kMostDensity) || hair.ramp < kLeastRamp) return result;

  // Then each line moved onto the hair's middle, fitted with the hair's shape and density to
  // the pixels round it; and at the chain's ends, where the hair stops (a round end its width
  // across; the chain may also run on past it, or stop short of it).
  std::vector<char> placed(count, 0);
  std::vector<std::vector<size_t>> near(static_cast<size_t>(samples));
  for (size_t k = 0; k < count; ++k)
    if (lineOfPixel[k] >= 0) near[size_t(sampleOf(p.along[k]))].push_back(k);
  {
    std::vector<double> shift(static_cast<size_t>(samples), 0);
    for (int64_t s = first; s <= last; ++s) {
      const Line& line = lines[size_t(s)];
      if (!line.valid) continue;
      offs.clear(), ys.clear(), ons.clear();
      const double at = double(s) * kSampleStep;
      for (int64_t t = std::max<int64_t>(s - spread, 0); t <= std::min(s + spread, samples - 1); ++t)
        for (const size_t k : near[size_t(t)]) {
          const Point v{p.centre[k].x - line.centre.x, p.centre[k].y - line.centre.y};
          const double o = dot(v, line.across);
          if (std::abs(p.along[k] - at) > kWindow || std::abs(o) > kReach) continue;
          offs.push_back(o), ons.push_back(dot(v, line.along)), ys.push_back(-(p.level[0][k] + p.level[1][k] + p.level[2][k]) / 3);
        }
      if (offs.size() >= kLeastStretchPixels) shift[size_t(s)] = fitMiddle(offs, ons, ys, hair, density);
    }
    for (int64_t s = first; s <= last; ++s) {
      Line& line = lines[size_t(s)];
      line.centre = {line.centre.x + shift[size_t(s)] * line.across.x, line.centre.y + shift[size_t(s)] * line.across.y};
    }
    // Each line's direction from the centres a few samples either side: one window's pixels
    // tell it only to a few degrees, the centres to a fraction of one.
    std::vector<Point> way(static_cast<size_t>(samples));
    for (int64_t s = first; s <= last; ++s) {
      if (!lines[size_t(s)].valid) continue;
      int64_t from = s, to = s;
      for (int64_t t = std::max(s - kDirectionSamples, first); t < s && from == s; ++t)
        if (lines[size_t(t)].valid) from = t;
      for (int64_t t = std::min(s + kDirectionSamples, last); t > s && to == s; --t)
        if (lines[size_t(t)].valid) to = t;
      const Point a = lines[size_t(from)].centre, b = lines[size_t(to)].centre;
      const double length = std::hypot(b.x - a.x, b.y - a.y);
      way[size_t(s)] = length >= kLeastDirectionSpan && dot({b.x - a.x, b.y - a.y}, lines[size_t(s)].along) > 0
                           ? Point{(b.x - a.x) / length, (b.y - a.y) / length}
                           : lines[size_t(s)].along;
    }
    for (int64_t s = first; s <= last; ++s)
      if (lines[size_t(s)].valid)
        lines[size_t(s)].along = way[size_t(s)], lines[size_t(s)].across = {-way[size_t(s)].y, way[size_t(s)].x};
    // Each pixel between the two nearest lines' centres either side of it along the hair, its
    // place across drawn from both by how near each is (a line's direction is off by a degree
    // or two, which tells a few pixels from its centre).
    for (size_t k = 0; k < count; ++k) {
      if (lineOfPixel[k] < 0) continue;
      const int64_t s = lineOfPixel[k];
      int64_t before = -1, after = -1;
      double uBefore = 0, uAfter = 0, oBefore = 0, oAfter = 0;
      for (int64_t t = std::max<int64_t>(s - kSampleReach, first); t <= std::min(s + kSampleReach, last); ++t) {
        const Line& line = lines[size_t(t)];
        if (!line.valid) continue;
        const Point v{p.centre[k].x - line.centre.x, p.centre[k].y - line.centre.y};
        const double u = dot(v, line.along), o = dot(v, line.across);
        if (u <= 0 && (before < 0 || u > uBefore)) before = t, uBefore = u, oBefore = o;
        if (u >= 0 && (after < 0 || u < uAfter)) after = t, uAfter = u, oAfter = o;
      }
      // Far from every line's centre (where the lines break off: another hair crossing, a
      // blot), a line's direction tells too little.
      placed[k] = (before >= 0 && after >= 0 && uAfter - uBefore <= kMostLineGap) ||
                  std::min(before >= 0 ? -uBefore : kMostLineGap, after >= 0 ? uAfter : kMostLineGap) <=
                      kMostLineGap / 2;
      if (before >= 0 && after >= 0 && uAfter - uBefore > 1e-9) {
        off[k] = (oBefore * uAfter - oAfter * uBefore) / (uAfter - uBefore);
        lineOfPixel[k] = -uBefore < uAfter ? before : after;
        onLine[k] = -uBefore < uAfter ? uBefore : uAfter;
      } else {
        const int64_t t = before >= 0 ? before : after;
        if (t < 0) continue;
        lineOfPixel[k] = t;
        off[k] = t == before ? oBefore : oAfter, onLine[k] = t == before ? uBefore : uAfter;
      }
    }
  }
  std::array<std::optional<double>, 2> endAt;  // along the end line, from its centre
  std::array<bool, 2> tipPlain{};
  const auto onEndLine = [&](int64_t s, size_t k) {
    const Line& line = lines[size_t(s)];
    const Point v{p.centre[k].x - line.centre.x, p.centre[k].y - line.centre.y};
    return std::pair{dot(v, line.along), dot(v, line.across)};
  };
  for (int e = 0; e < 2; ++e) {
    const int64_t s = e ? last : first;
    const int64_t stretch = s / kStretchSamples;
    const double way = e ? 1.0 : -1.0;
    std::vector<std::pair<double, double>> place;  // along the end line, across from the middle
    ys.clear();
    for (const size_t k : ofStretch[size_t(stretch)])
      if (std::abs(lineOfPixel[k] - s) <= kEndSamples) {
        const auto [u, o] = onEndLine(s, k);
        place.push_back({way * u, o});
        ys.push_back(meanDark(p, k));
      }
    if (place.size() < kLeastLinePixels) continue;
    double bestError = std::numeric_limits<double>::infinity(), best = 0, most = -kWindow;
    for (const auto& q : place) most = std::max(most, q.first);
    covers.resize(place.size());
    for (double end = -kWindow; end <= most + 1.5; end += 0.1) {
      for (size_t j = 0; j < place.size(); ++j)
        covers[j] = coverAt(std::hypot(std::max(place[j].first - end, 0.0), place[j].second), hair);
      const Band b = fitCovers(covers, ys, density);
      if (b.error < bestError) bestError = b.error, best = end;
    }
    endAt[size_t(e)] = best;
    // Past the end, the pixels the hair would cover if it ran on must show the picture as
    // plainly as those beside it: where the picture beyond is too busy to tell (the hair
    // running onto an edge's far side), they are filled.
    for (size_t j = 0; j < place.size(); ++j)
      covers[j] = coverAt(std::hypot(std::max(place[j].first - best, 0.0), place[j].second), hair);
    const Band b = fitCovers(covers, ys, density);
    double tip = 0, beside = 0, nTip = 0, nBeside = 0;
    for (size_t j = 0; j < place.size(); ++j) {
      const double r = ys[j] - b.base - density * covers[j];
      if (coverAt(std::abs(place[j].second), hair) == 0) beside += r * r, nBeside += 1;
      else if (place[j].first > best) tip += r * r, nTip += 1;
    }
    tipPlain[size_t(e)] = nBeside >= 4 && (nTip == 0 || nTip >= 4) && std::sqrt(tip / std::max(nTip, 1.0)) <=
                                              kFitSpread * std::sqrt(beside / nBeside) + kFitSlack;
  }
  // Each pixel's cover.
  std::vector<double> cover(count, 0);
  std::vector<char> pastEnd(count, 0);
  for (size_t k = 0; k < count; ++k) {
    if (lineOfPixel[k] < 0 || std::abs(off[k]) > kReach) continue;
    double past = 0;
    bool plain = true;
    for (int e = 0; e < 2; ++e) {
      const int64_t s = e ? last : first;
      if (std::abs(lineOfPixel[k] - s) > kEndSamples || !endAt[size_t(e)]) continue;
      const double beyond = (e ? 1.0 : -1.0) * onEndLine(s, k).first - *endAt[size_t(e)];
      if (beyond > past) past = beyond, plain = tipPlain[size_t(e)];
    }
    cover[k] = coverAt(std::hypot(past, off[k]), hair);
    if (past > 0 && !plain && coverAt(std::abs(off[k]), hair) > 0) pastEnd[k] = 1;
  }

  // A stretch is lifted when its own density is the hair's and the band explains its pixels
  // as well as the picture beside it is explained by a level; then each channel's density.
  std::vector<char> even(static_cast<size_t>(stretches), 0), fits = even, lifts = even;
  std::vector<double> base(static_cast<size_t>(stretches), 0), besideSpread = base, ownDensity = base;
  // The level and grain of the pixels beside the band by their median and median deviation: a
  // speck or another hair by this one lifts the mean and the spread, and a faint rim tested
  // against those would pass for the picture. What the rim loses is still read over the mean
  // level, since by an edge the median lies on one side.
  std::vector<double> besideLevel = base, besideGrain = base;
  std::vector<float> besideValues;
  std::vector<std::array<double, 4>> channelDensity;  // the ground's spread, then R, G, B
  for (int64_t s = 0; s < stretches; ++s) {
    const auto& pixels = ofStretch[size_t(s)];
    if (pixels.size() < kLeastStretchPixels) continue;
    gather(pixels);
    covers.clear();
    for (const size_t k : pixels) covers.push_back(cover[k]);
    const Band own = fitCovers(covers, ys, std::nullopt);
    base[size_t(s)] = own.base, ownDensity[size_t(s)] = own.density;
    double inBand = 0, beside = 0, nIn = 0, nBeside = 0;
    for (size_t j = 0; j < pixels.size(); ++j) {
      const double r = ys[j] - own.base - own.density * covers[j];
      (covers[j] > 0 ? inBand : beside) += r * r, (covers[j] > 0 ? nIn : nBeside) += 1;
    }
    const double rmsIn = std::sqrt(inBand / std::max(nIn, 1.0)), rmsBeside = std::sqrt(beside / std::max(nBeside, 1.0));
    besideSpread[size_t(s)] = rmsBeside;
    besideValues.clear();
    for (size_t j = 0; j < pixels.size(); ++j)
      if (covers[j] == 0) besideValues.push_back(ys[j]);
    if (!besideValues.empty()) {
      const float level = Median::ofValues<float>(besideValues);
      for (float& v : besideValues) v = std::abs(v - level);
      besideLevel[size_t(s)] = level,
      besideGrain[size_t(s)] = 1.4826 * Median::ofValues<float>(besideValues);
    }
    const bool ok = std::abs(own.density - density) <= kUneven * density && nIn >= 4 && nBeside >= 4;
    fits[size_t(s)] = rmsIn <= kFitSpread * rmsBeside + kFitSlack;
    if (!ok) continue;
    even[size_t(s)] = 1;
  }
  // Where an edge or a line crosses the hair, the picture closed over it misses the picture
  // under it, and the band fits poorly though the hair runs on: such a stretch is lifted when
  // the stretches either side of it fit.
  for (int64_t s = 0; s < stretches; ++s)
    lifts[size_t(s)] = even[size_t(s)] &&
                       (fits[size_t(s)] || (s > 0 && s + 1 < stretches && fits[size_t(s - 1)] &&
                                            even[size_t(s - 1)] && fits[size_t(s + 1)] && even[size_t(s + 1)]));
  // Stretches lifted along an edge, where the picture closed over the hair misses the edge.
  std::vector<char> alongEdge(static_cast<size_t>(stretches), 0);
  {
    std::vector<char> anchor(static_cast<size_t>(stretches), 0);
    for (int64_t s = 0; s < stretches; ++s) anchor[size_t(s)] = lifts[size_t(s)] && fits[size_t(s)];
    const std::vector<char> before = lifts;
    liftAlongEdge(p, {ownDensity, besideSpread, anchor}, lines, lineOfPixel, pastEnd, hair, density, off,
                  cover, lifts);
    for (int64_t s = 0; s < stretches; ++s) alongEdge[size_t(s)] = lifts[size_t(s)] && !before[size_t(s)];
  }
  // Each channel's density over the pixels themselves, sample by sample over a base that tilts
  // (the picture closed over the hair only nears the ground under it); that base, and how far
  // the pixels beside the hair stray from it, tell each pixel's own cover below.
  struct Ground {
    std::array<std::array<double, 3>, 3> plane{};
    std::array<double, 3> channelSpread{};  // of each channel's pixels beside the hair
    double spread = 0;
    bool valid = false;
  };
  std::vector<Ground> ground(static_cast<size_t>(samples));
  for (int64_t s = first; s <= last; ++s) {
    const bool plain = fits[size_t(s / kStretchSamples)] && even[size_t(s / kStretchSamples)];
    if (!lines[size_t(s)].valid || !(plain || alongEdge[size_t(s / kStretchSamples)])) continue;
    const double at = double(s) * kSampleStep;
    std::vector<size_t> window;
    for (int64_t t = std::max<int64_t>(s - spread, 0); t <= std::min(s + spread, samples - 1); ++t)
      for (const size_t k : near[size_t(t)])
        if (std::abs(p.along[k] - at) <= kWindow && std::abs(off[k]) <= kReach && !pastEnd[k]) window.push_back(k);
    offs.clear(), ons.clear(), covers.clear();
    for (const size_t k : window) offs.push_back(off[k]), ons.push_back(p.along[k] - at), covers.push_back(cover[k]);
    Ground& g = ground[size_t(s)];
    double squares = 0, n = 0;
    std::array<double, 3> found{};
    for (int c = 0; c < 3; ++c) {
      ys.clear();
      for (const size_t k : window) ys.push_back(-p.level[c][k]);
      const auto fit = densityOverPlane(offs, ons, covers, ys);
      if (!fit) break;
      found[c] = (*fit)[3];
      g.plane[c] = {(*fit)[0], (*fit)[1], (*fit)[2]};
      double own = 0, nOwn = 0;
      for (size_t j = 0; j < window.size(); ++j)
        if (covers[j] == 0) {
          const double r = ys[j] - (*fit)[0] - (*fit)[1] * offs[j] - (*fit)[2] * ons[j];
          own += r * r, nOwn += 1;
        }
      squares += own, n += nOwn;
      g.channelSpread[c] = std::sqrt(own / std::max(nOwn, 1.0));
      g.valid = c == 2 && n >= 6;
    }
    if (!g.valid) continue;
    g.spread = std::sqrt(squares / n);
    // Along an edge a plane misses the ground, and the density with it.
    if (plain) channelDensity.push_back({g.spread, found[0], found[1], found[2]});
  }
  if (channelDensity.empty()) return result;
  // Over the samples whose ground is the plainest (a plane misses an edge or a patch beside the
  // hair, and the density with it).
  std::sort(channelDensity.begin(), channelDensity.end());
  channelDensity.resize(std::max<size_t>(channelDensity.size() / kPlainShare, std::min<size_t>(channelDensity.size(), 3)));
  std::array<double, 3> perChannel{};
  for (int c = 0; c < 3; ++c) {
    std::vector<double> values;
    for (const auto& d : channelDensity) values.push_back(d[size_t(c) + 1]);
    perChannel[c] = Median::ofValues<double>(values);
  }
  const double mean = (perChannel[0] + perChannel[1] + perChannel[2]) / 3;
  for (int c = 0; c < 3; ++c)
    if (!(std::abs(perChannel[c] - mean) <= kNeutral * mean)) return result;

  // A pixel the band leaves unexplained: by the band, one darker than it by a third of the
  // hair's density (a speck on the hair, the hair where the lines miss it), or lighter by half of
  // it, though not where the stretch is lifted for its neighbours' fit, since there the closed
  // picture misses what lies under the hair; beside the band, one darkened by a quarter of it (a
  // speck by the hair). Round a darker one by the band, a few lines either way are filled whole,
  // the speck with the hair under it.
  const auto byBand = [&](size_t k) { return std::abs(off[k]) <= hair.width / 2 + hair.ramp / 2 + 1.5; };
  const auto unexplained = [&](size_t k) {
    return meanDark(p, k) - base[size_t(lineOfPixel[k] / kStretchSamples)] - density * cover[k];
  };
  // Dust darkens the channels alike; a line or a rim of the picture by the hair has a colour of
  // its own, and stays.
  const auto darkensAlike = [&](size_t k) {
    std::array<double, 3> r{};
    double mean = 0;
    for (int c = 0; c < 3; ++c)
      r[c] = p.darkBy[c][k] - base[size_t(lineOfPixel[k] / kStretchSamples)] - perChannel[c] * cover[k],
      mean += r[c] / 3;
    for (int c = 0; c < 3; ++c)
      if (!(std::abs(r[c] - mean) <= kAlike * mean)) return false;
    return true;
  };
  std::vector<char> blotted(static_cast<size_t>(samples), 0);
  for (size_t k = 0; k < count; ++k) {
    if (lineOfPixel[k] < 0 || pastEnd[k] || (byBand(k) && !placed[k])) continue;
    if (byBand(k) && unexplained(k) > kUnexplainedDark * density && darkensAlike(k))
      for (int64_t t = std::max<int64_t>(lineOfPixel[k] - kBlotSamples, 0);
           t <= std::min(lineOfPixel[k] + kBlotSamples, samples - 1); ++t)
        blotted[size_t(t)] = 1;
  }
  // Beside the band, dust the band leaves unexplained, and the dark pixels round it that darken
  // the channels alike: its faint rim, which lifted by its cover of nothing would stay as dusty
  // as it was (a speck by the hair, another hair meeting this one). The picture's dark grain by
  // the hair touches no such dust.
  const auto leftToFill = [&](size_t k) {
    return lineOfPixel[k] < 0 || !lifts[size_t(lineOfPixel[k] / kStretchSamples)] || pastEnd[k] ||
           (byBand(k) && !placed[k]) || blotted[size_t(lineOfPixel[k])];
  };
  std::vector<char> besideDust(count, 0), filled(count, 0);
  {
    const auto beside = [&](size_t k) {
      return lineOfPixel[k] >= 0 && !pastEnd[k] && !byBand(k) && darkensAlike(k);
    };
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    bool any = false;
    for (size_t k = 0; k < count; ++k) {
      x0 = std::min(x0, p.centre[k].x), y0 = std::min(y0, p.centre[k].y);
      x1 = std::max(x1, p.centre[k].x), y1 = std::max(y1, p.centre[k].y);
      if (beside(k) && unexplained(k) > kUnexplainedBeside * density)
        besideDust[k] = 1;
      else if (p.hair[k] && leftToFill(k))
        filled[k] = 1;
      else if (p.hair[k] && beside(k))
        any = true;
    }
    if (any) {
      const auto gw = static_cast<int64_t>(std::lround(x1 - x0)) + 1,
                 gh = static_cast<int64_t>(std::lround(y1 - y0)) + 1;
      std::vector<int32_t> at(static_cast<size_t>(gw * gh), -1);
      const auto cell = [&](size_t k) {
        return std::pair{static_cast<int64_t>(std::lround(p.centre[k].x - x0)),
                         static_cast<int64_t>(std::lround(p.centre[k].y - y0))};
      };
      for (size_t k = 0; k < count; ++k) {
        const auto [x, y] = cell(k);
        at[static_cast<size_t>(y * gw + x)] = static_cast<int32_t>(k);
      }
      const std::vector<char> core = besideDust;
      for (size_t k = 0; k < count; ++k) {
        if (core[k] || !p.hair[k] || !beside(k)) continue;
        const auto [x, y] = cell(k);
        for (int64_t j = std::max<int64_t>(y - 1, 0);
             j <= std::min(y + 1, gh - 1) && !besideDust[k]; ++j)
          for (int64_t i = std::max<int64_t>(x - 1, 0); i <= std::min(x + 1, gw - 1); ++i)
            if (const int32_t n = at[static_cast<size_t>(j * gw + i)];
                n >= 0 && (core[size_t(n)] || filled[size_t(n)])) {
              besideDust[k] = 1;
              break;
            }
      }
    }
  }
  result.lifted.assign(count, 0);
  for (auto& d : result.density) d.assign(count, 0.0f);
  for (int c = 0; c < 3; ++c) result.full[size_t(c)] = float(perChannel[c]);
  // A pixel's darkening over the ground's plane beside the hair, as a share of its density. Each
  // channel tells it to its own spread beside the hair over its density: an edge seldom steps
  // every channel alike, and one it leaves flat tells the share plainly.
  const auto overGround = [&](size_t k, const Ground& g) {
    const double on = p.along[k] - double(lineOfPixel[k]) * kSampleStep;
    double share = 0, weights = 0;
    for (int c = 0; c < 3; ++c) {
      const auto& b = g.plane[c];
      const double doubt = std::max(g.channelSpread[c] / perChannel[c], kLeastChannelDoubt);
      const double weight = 1 / (doubt * doubt);
      share += weight * (-p.level[c][k] - b[0] - b[1] * off[k] - b[2] * on) / perChannel[c];
      weights += weight;
    }
    return share / weights;
  };
  for (size_t k = 0; k < count; ++k) {
    // Where the hair was lifted, whatever lies off its band is the picture's (texture beside it
    // that looks dark against the picture closed over it): it stays as it is.
    if (lineOfPixel[k] < 0 || !lifts[size_t(lineOfPixel[k] / kStretchSamples)] || pastEnd[k]) continue;
    if ((byBand(k) && !placed[k]) || blotted[size_t(lineOfPixel[k])]) continue;
    if (byBand(k) ? fits[size_t(lineOfPixel[k] / kStretchSamples)] &&
                        -unexplained(k) > kUnexplained * density
                  : besideDust[k])
      continue;
    result.lifted[k] = 1;
    double share = cover[k];
    // A pixel by the band: its cover as the fit draws it, and as its own darkening over the
    // ground beside it tells it, each by how far it can be trusted (on flat ground the pixel
    // tells its cover to the grain; on texture or an edge the ground's plane misses, and the
    // fit counts).
    const Ground& g = ground[size_t(lineOfPixel[k])];
    if (g.valid && cover[k] > 0) {
      const double own = overGround(k, g);
      // The pixel's darkening against the picture closed over the hair tells it too, by the
      // spread of that darkening beside the hair.
      const size_t stretch = size_t(lineOfPixel[k] / kStretchSamples);
      const double closedOwn = (meanDark(p, k) - base[stretch]) / density;
      const double ownSpread = kOwnSpread * g.spread / mean,
                   closedSpread = kClosedSpread * besideSpread[stretch] / density;
      // Where both readings show the pixel no darker than the picture, within their doubt, and
      // the fit's cover lies beyond that doubt, the fit is off there (its middle placed by grain
      // beside the hair): the pixel's readings alone tell its cover.
      const bool fitOff = !alongEdge[stretch] && own < ownSpread && closedOwn < closedSpread &&
                          cover[k] - own > ownSpread && cover[k] - closedOwn > closedSpread;
      const double trustOwn = 1 / std::max(ownSpread * ownSpread, 1e-6),
                   trustClosed =
                       alongEdge[stretch] ? 0.0 : 1 / std::max(closedSpread * closedSpread, 1e-6),
                   trustFit = fitOff ? 0.0 : 1 / (kModelSpread * kModelSpread);
      share = std::clamp((own * trustOwn + closedOwn * trustClosed + cover[k] * trustFit) /
                             (trustOwn + trustClosed + trustFit),
                         0.0, 1.0);
    }
    // Just off the band as the fit draws it, a pixel darkened plainly beyond the picture's own
    // spread still holds the hair's faint rim (the fit is off by a fraction of a pixel there).
    // So does one of the hair's own on the band's outer ramp, where the share above leans on the
    // fit alone (along an edge), if it darkens the channels alike: a line's rim has its colour.
    // Of the hair's own pixels that darken alike, less than plainly will do: a pixel the hair's
    // side covers a tenth of still shows in the export on dark or coloured ground.
    const bool onRamp = cover[k] > 0 && cover[k] < kRimCover && p.hair[k];
    if ((cover[k] == 0 || onRamp) && std::abs(off[k]) <= hair.width / 2 + hair.ramp / 2 + 1) {
      const size_t stretch = size_t(lineOfPixel[k] / kStretchSamples);
      const double own = meanDark(p, k) - base[stretch];
      const bool alike = darkensAlike(k);
      if (own > kPlainRim * besideSpread[stretch] && (cover[k] == 0 || alike)) {
        // Off the fitted band, the hair's rim darkens the pixel over the ground's plane beside
        // it too; a blob of gravel the closing took out stands out of the closed picture alone.
        const double most = cover[k] == 0 && g.valid && !alongEdge[stretch]
                                ? std::min(cover[k] + kMostRim, overGround(k, g))
                                : cover[k] + kMostRim;
        share = std::max(share, std::min(own / density, most));
      } else if (const double faint = std::max(own, meanDark(p, k) - besideLevel[stretch]);
                 alike && g.valid &&
                 faint >
                     (p.hair[k] ? kHairRimSpread : kFaintRim) *
                         std::min(besideSpread[stretch], std::max(besideGrain[stretch], 1e-4))) {
        // Only as much as the ground's plane beside the pixel also shows: on mottling the
        // stretch's one level leaves a blob's tone in its darkening.
        share = std::max(share, std::min({own / density, overGround(k, g), cover[k] + kMostRim}));
      }
    }
    for (int c = 0; c < 3; ++c) result.density[c][k] = float(perChannel[c] * share);
  }
  return result;
}

}  // namespace Healer
