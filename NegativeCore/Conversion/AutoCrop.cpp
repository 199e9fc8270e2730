#include "Conversion/AutoCrop.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <functional>
#include <optional>
#include <span>

#include "Color/LuminanceWeights.h"
#include "Conversion/Geometry.h"
#include "Support/ParallelFor.h"
#include "Support/PlanePool.h"

namespace AutoCrop {

namespace {

constexpr int64_t gridTarget = 600;
constexpr int64_t minCells = 32;
constexpr double baseQuantile = 0.005;
constexpr double levelQuantile = 0.02;
constexpr double spreadQuantile = 0.1;
constexpr float clearShare = 0.85f;
constexpr float mixedShare = 0.35f;
constexpr float windowLimit = 0.45f;
// The picture beyond a band may be more of it clear: an under-exposed frame's shadows lie on the
// film base.
constexpr float pictureWindowLimit = 0.6f;
constexpr double bandFraction = 0.12;
// A whole strip's margin beside the border or the scan's edge: bare light and the film's rebate
// together, a 35 mm rebate alone being a sixth of the film's width.
constexpr double marginFraction = 0.25;
// Edge print (lettering, frame numbers, a barcode) breaks the rebate with rows that are still
// mostly clear film: up to this share of the profile.
constexpr double printFraction = 0.05;
constexpr double minFrameArea = 0.35;
// A frame with clear film on two opposite sides is a frame of a whole strip, which shows more
// around it than a holder does.
constexpr double minStripFrameArea = 0.25;
constexpr double maxAspect = 2.2;
// The share of one edge of the scan the bare light must reach: half, since a strip turned on the
// scan meets its edges along part of their length.
constexpr float lightEdgeShare = 0.5f;
// The share of a slide's frame bare light may cover (dust holes).
constexpr double lightInFrame = 0.01;
// The share of the scan the clear film beside the frame must cover for light below it to count.
constexpr double minClearFilmShare = 0.01;

struct Grid {
  int64_t cell = 1;  // pixels per cell side
  int64_t columns = 0;
  int64_t rows = 0;
  std::vector<float> density;  // row-major
  // Cells of a straightened scan that reach beyond the scan turned (its corner wedges): no film
  // and no border. Empty when every cell lies on the scan.
  std::vector<uint8_t> empty;
  bool holds(size_t i) const { return empty.empty() || !empty[i]; }
};

// Percentile of a list: the element at index round(p·(n − 1)) of its ascending order, halves
// away from zero. Selects it in place (the list is reordered) instead of sorting all of it.
float quantile(float* begin, float* end, double p) {
  const size_t count = size_t(end - begin);
  const size_t index = size_t(std::round(std::clamp(p, 0.0, 1.0) * double(count - 1)));
  std::nth_element(begin, begin + index, end);
  return begin[index];
}

// Mean luminance of each cell as a density; a non-finite luminance adds 0 but still counts.
// Unsummed, the grid is only sized, its densities left for the caller to fill.
Grid cellDensities(const LinearImage& image, bool summed = true) {
  Grid grid;
  const int64_t longSide = std::max(image.width(), image.height());
  grid.cell = longSide < gridTarget ? 1 : longSide / gridTarget;
  grid.columns = image.width() / grid.cell;
  grid.rows = image.height() / grid.cell;
  if (grid.columns < minCells || grid.rows < minCells) return grid;

  const int64_t b = grid.cell;
  const float divisor = float(b * b);
  grid.density.resize(size_t(grid.columns * grid.rows));
  if (!summed) return grid;
  // Grid rows in parallel, each summed in the same order as one after another.
  parallelForRows(grid.rows, [&](int64_t begin, int64_t end) {
    std::vector<float> sums(size_t(grid.columns));
    for (int64_t r = begin; r < end; ++r) {
      std::fill(sums.begin(), sums.end(), 0.0f);
      for (int64_t y = r * b; y < r * b + b; ++y) {
        const float* pixel = image.row(y);
        for (int64_t c = 0; c < grid.columns; ++c) {
          float sum = sums[size_t(c)];
          for (int64_t x = 0; x < b; ++x, pixel += 4) {
            const float luminance = LuminanceWeights::luminanceOf(pixel[0], pixel[1], pixel[2]);
            if (std::isfinite(luminance)) sum += luminance;
          }
          sums[size_t(c)] = sum;
        }
      }
      float* out = grid.density.data() + r * grid.columns;
      for (int64_t c = 0; c < grid.columns; ++c)
        out[c] = -std::log10(std::max(sums[size_t(c)] / divisor, 1e-6f));
    }
  });
  return grid;
}

// Adds one row of luminance values to the sums of the cells it crosses, each cell's values in
// order as cellDensities adds them; a non-finite value adds nothing. Eight cells at a time: their
// sums do not wait on each other, so the additions overlap.
void addToCells(const float* values, int64_t b, std::vector<float>& sums) {
  constexpr size_t together = 8;
  size_t c = 0;
  for (; c + together <= sums.size(); c += together) {
    float sum[together];
    std::copy(sums.begin() + long(c), sums.begin() + long(c + together), sum);
    const float* first = values + int64_t(c) * b;
    for (int64_t x = 0; x < b; ++x)
      for (size_t k = 0; k < together; ++k) {
        const float value = first[int64_t(k) * b + x];
        // A sum is never −0, so adding 0 leaves it as it was.
        sum[k] += std::isfinite(value) ? value : 0.0f;
      }
    std::copy(sum, sum + together, sums.begin() + long(c));
  }
  for (; c < sums.size(); ++c)
    for (const float* value = values + int64_t(c) * b; value < values + int64_t(c + 1) * b; ++value)
      if (std::isfinite(*value)) sums[c] += *value;
}

void storeDensities(Grid& grid, int64_t r, const std::vector<float>& sums) {
  const float divisor = float(grid.cell * grid.cell);
  float* out = grid.density.data() + r * grid.columns;
  for (int64_t c = 0; c < grid.columns; ++c)
    out[c] = -std::log10(std::max(sums[size_t(c)] / divisor, 1e-6f));
}

// The luminance of every pixel of the image as a plane (a non-finite one as it comes), with the
// image's own cells summed from it on the way when asked for: exactly cellDensities' grid, from
// the one reading of the scan that a turned grid needs anyway.
PlanePool::Plane luminancePlane(const LinearImage& image, Grid* cells) {
  PlanePool::Plane plane(size_t(image.width() * image.height()));
  const auto rows = [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y) {
      const float* pixel = image.row(y);
      float* out = plane.data() + y * image.width();
      for (int64_t x = 0; x < image.width(); ++x, pixel += 4)
        out[x] = LuminanceWeights::luminanceOf(pixel[0], pixel[1], pixel[2]);
    }
  };
  if (!cells || cells->density.empty()) {
    parallelForRows(image.height(), rows);
    return plane;
  }
  const int64_t b = cells->cell;
  parallelForRows(cells->rows, [&](int64_t begin, int64_t end) {
    std::vector<float> sums(size_t(cells->columns));
    for (int64_t r = begin; r < end; ++r) {
      std::fill(sums.begin(), sums.end(), 0.0f);
      rows(r * b, r * b + b);
      for (int64_t y = r * b; y < r * b + b; ++y)
        addToCells(plane.data() + y * image.width(), b, sums);
      storeDensities(*cells, r, sums);
    }
  });
  rows(cells->rows * b, image.height());  // below the grid, still read by a turn
  return plane;
}

// The cells of the scan straightened by angle, from its luminance plane turned a row at a time:
// the luminance of the turned pixels but for the last bit, at a fraction of turning every channel,
// and the scan never turned whole.
Grid turnedCellDensities(const LinearImage& image, const float* luminance, double angle) {
  Grid grid = cellDensities(image, false);
  if (grid.density.empty()) return grid;
  const Geometry::Straightening turn = Geometry::straightening(image, angle);
  const int64_t b = grid.cell;
  parallelForRows(grid.rows, [&](int64_t begin, int64_t end) {
    std::vector<float> sums(size_t(grid.columns));
    std::vector<float> row(size_t(grid.columns * b));
    for (int64_t r = begin; r < end; ++r) {
      std::fill(sums.begin(), sums.end(), 0.0f);
      for (int64_t y = r * b; y < r * b + b; ++y) {
        Geometry::straightenedPlaneRow(turn, luminance, y, 0, grid.columns * b, row.data());
        addToCells(row.data(), b, sums);
      }
      storeDensities(grid, r, sums);
    }
  });
  return grid;
}

// Marks the cells of a scan straightened by angle that any corner of reaches beyond the scan:
// the corners are carried back into the scan as Geometry's straightening maps its points.
void markWedges(Grid& grid, int64_t width, int64_t height, double angle) {
  if (grid.density.empty() || !std::isfinite(angle) || std::fabs(angle) < 0.001) return;
  const double W = double(width), H = double(height);
  const double theta = angle * std::numbers::pi / 180;
  const double cosine = std::cos(theta), sine = std::sin(theta);
  constexpr double slack = 1e-6;  // pixels
  const size_t g = size_t(grid.columns), u = size_t(grid.rows);
  // Whether each corner of the grid (g + 1 by u + 1) lies beyond the scan.
  std::vector<uint8_t> beyond((g + 1) * (u + 1));
  for (size_t r = 0; r <= u; ++r) {
    const double dy = double(int64_t(r) * grid.cell) - H / 2;
    for (size_t c = 0; c <= g; ++c) {
      const double dx = double(int64_t(c) * grid.cell) - W / 2;
      const double x = W / 2 + dx * cosine + dy * sine;
      const double y = H / 2 - dx * sine + dy * cosine;
      beyond[r * (g + 1) + c] = x < -slack || x > W + slack || y < -slack || y > H + slack;
    }
  }
  grid.empty.assign(grid.density.size(), 0);
  bool any = false;
  for (size_t r = 0; r < u; ++r)
    for (size_t c = 0; c < g; ++c) {
      const uint8_t* above = beyond.data() + r * (g + 1) + c;
      const uint8_t* below = above + g + 1;
      const bool out = above[0] || above[1] || below[0] || below[1];
      grid.empty[r * g + c] = out;
      any = any || out;
    }
  if (!any) grid.empty.clear();
}

struct Levels {
  float limit = 0;  // opaque above
  float base = 0;   // film base
  bool bareLightApart = false;
  // Cells at or below this are bare light, never clear film.
  float lightUpTo = -std::numeric_limits<float>::infinity();
  // Where bareLightApart: the top of the thinner cluster the base lies above.
  float belowBase = -std::numeric_limits<float>::infinity();
  // Whether that cluster is clipped light, closer below the base than the light's gap.
  bool clipped = false;
};

// Bare light and the pixels that straddle its edge stop this far below the film base: a sample
// as thin is no film, whatever the picture.
constexpr float lightGap = 0.05f;
// Bare light is the scan's brightest: exposed for the light or for the film, a scan puts it within
// a few tenths of white (or clips it). A thinnest level denser than this is film.
constexpr float brightestLight = 0.4f;

// The film base above bare light, among the cells above it (reordered): the thinnest level where
// cells gather, a two-hundredth of the held cells within 0.02 in density, so the cells that
// straddle the light's edge, spread thinly between the two levels, do not pass for it; then the
// level's low percentile as below.
float baseAboveLight(float* begin, float* end, float floor, size_t held) {
  constexpr float bin = 0.01f;
  constexpr double gatherShare = 0.005;
  if (begin == end) return floor;
  const float top = *std::max_element(begin, end);
  std::vector<size_t> counts(size_t(std::max(0.0f, (top - floor) / bin)) + 2, 0);
  for (const float* v = begin; v != end; ++v) ++counts[size_t(std::max(0.0f, (*v - floor) / bin))];
  const double gathered = gatherShare * double(held);
  for (size_t i = 0; i + 1 < counts.size(); ++i) {
    if (double(counts[i] + counts[i + 1]) < gathered) continue;
    const float from = floor + float(i) * bin;
    float* level = std::partition(begin, end, [&](float v) { return v < from; });
    return quantile(level, end, levelQuantile);
  }
  return quantile(begin, end, levelQuantile);
}

// The held cells above floor and up to limit that lie more than a few cells from any cell of the
// light (at or below halfway from the light's level to floor): a resampled scan spreads the
// light's edge over a few pixels, and those straddling cells, gathered along the light's and the
// holes' edges, must not pass for the film base. Film whose grain reaches below floor is no light.
std::vector<float> awayFromLight(const Grid& grid, float light, float floor, float limit) {
  const float lightAtMost = (light + floor) / 2;
  constexpr int64_t reach = 2;
  const int64_t g = grid.columns, u = grid.rows;
  std::vector<uint8_t> near(grid.density.size(), 0);
  // Light cells spread along rows, then along columns.
  std::vector<uint8_t> alongRows(grid.density.size(), 0);
  for (int64_t r = 0; r < u; ++r)
    for (int64_t c = 0; c < g; ++c)
      if (grid.holds(size_t(r * g + c)) && grid.density[size_t(r * g + c)] <= lightAtMost)
        for (int64_t k = std::max<int64_t>(0, c - reach); k <= std::min(g - 1, c + reach); ++k)
          alongRows[size_t(r * g + k)] = 1;
  for (int64_t r = 0; r < u; ++r)
    for (int64_t c = 0; c < g; ++c)
      if (alongRows[size_t(r * g + c)])
        for (int64_t k = std::max<int64_t>(0, r - reach); k <= std::min(u - 1, r + reach); ++k)
          near[size_t(k * g + c)] = 1;
  std::vector<float> values;
  values.reserve(grid.density.size() / 2);
  for (size_t i = 0; i < grid.density.size(); ++i) {
    const float v = grid.density[i];
    if (grid.holds(i) && !near[i] && v > floor && v <= limit) values.push_back(v);
  }
  return values;
}

// Bare light clipped by a scan exposed for the film lies at the sensor's white, flat, where a thin
// film's base may lie less than the clear margin above it: a base gathered a small step above that
// level is told apart from it too, the cells next to the light left out as its edges.
void clippedLightApart(const Grid& grid, size_t held, Levels& levels) {
  constexpr float clipLevel = 0.01f;
  constexpr float clippedStep = 0.03f;
  // A sliver of it (a turned scan's corners cut most of the light away) leaves the base's
  // percentile among the cells straddling its edge, less than the clear margin above the
  // thinnest level: that level tells the light then. (Further above, the base is the film's.)
  const float thinnest = levels.limit - opaqueMargin;
  const float light = levels.base - thinnest < clearMargin ? thinnest : levels.base;
  if (light > clipLevel) return;
  const float floor = light + clippedStep / 2;
  auto above = awayFromLight(grid, light, floor, levels.limit);
  if (above.size() <= held / 4) return;
  const float base = baseAboveLight(above.data(), above.data() + above.size(), floor, held);
  if (base - light < clippedStep) return;
  levels.base = base;
  levels.bareLightApart = true;
  levels.belowBase = floor;
  levels.clipped = true;
}

// The film base and the opaque limit; none when too few cells lie within reach of the base. A
// dark slide in its unexposed film or a holder may lie almost all beyond that reach.
std::optional<Levels> filmLevels(const Grid& grid, FilmMode mode) {
  std::vector<float> values;
  if (grid.empty.empty()) {
    values = grid.density;
  } else {
    for (size_t i = 0; i < grid.density.size(); ++i)
      if (!grid.empty[i]) values.push_back(grid.density[i]);
    if (values.empty()) return std::nullopt;
  }
  float* all = values.data();
  Levels levels;
  levels.limit = quantile(all, all + values.size(), baseQuantile) + opaqueMargin;
  float* inRange =
      std::partition(all, all + values.size(), [&](float v) { return v <= levels.limit; });
  if (inRange == all || (size_t(inRange - all) <= values.size() / 4 && mode != FilmMode::positive))
    return std::nullopt;

  levels.base = quantile(all, inRange, levelQuantile);
  if (quantile(all, inRange, spreadQuantile) - levels.base > clearMargin) {
    // Bare light lies below the film base: measure the base above that cluster.
    const float floor = levels.base + clearMargin;
    auto aboveLight = awayFromLight(grid, levels.base, floor, levels.limit);
    levels.base = aboveLight.empty()
                      ? floor
                      : baseAboveLight(aboveLight.data(), aboveLight.data() + aboveLight.size(),
                                       floor, values.size());
    levels.bareLightApart = true;
    levels.belowBase = floor;
  }
  if (!levels.bareLightApart && mode != FilmMode::positive)
    clippedLightApart(grid, values.size(), levels);
  // A sliver of bare light, too little to move the base, still lies below it.
  if (!levels.bareLightApart && levels.limit - opaqueMargin < levels.base - clearMargin) {
    levels.bareLightApart = true;
    levels.belowBase = levels.base - clearMargin;
  }
  return levels;
}

// The levels when the lowest cluster is bare light too wide for the spread test (it covers more
// than a tenth of the cells): the base measured above it; none when too few cells lie there.
// The base is sought from the light's gap above it, not the clear margin: light a scan clips in
// one channel lies less than the margin below a thin base, and a thumbnail, whose cells smooth
// the base's grain, then found none of its rebate above the margin and took the picture's thin
// areas for the base.
std::optional<Levels> levelsAboveLight(const Grid& grid, const Levels& levels) {
  const float floor = levels.base + lightGap;
  size_t held = 0;
  for (size_t i = 0; i < grid.density.size(); ++i) held += grid.holds(i);
  std::vector<float> values = awayFromLight(grid, levels.base, floor, levels.limit);
  if (values.size() <= held / 4) return std::nullopt;
  Levels above = levels;
  above.base = baseAboveLight(values.data(), values.data() + values.size(), floor, held);
  above.bareLightApart = true;
  above.lightUpTo = floor;
  return above;
}

std::vector<float> reversed(std::vector<float> profile) {
  std::reverse(profile.begin(), profile.end());
  return profile;
}

struct Trims {
  size_t top, bottom, left, right;
};

// Cells outside the frame, in rows (above and below it) or columns (beside it) that are clear
// across the scan's middle, at the base's density give or take the clear margin; runs of them
// along each grid row as pixel rects.
ClearFilm clearFilmAround(const Grid& grid, const Levels& levels, const Trims& t,
                          const std::vector<float>& rowsClear,
                          const std::vector<float>& colsClear) {
  const size_t g = size_t(grid.columns), u = size_t(grid.rows);
  std::vector<uint8_t> clearColumn(g, 0);
  for (size_t c = 0; c < g; ++c)
    clearColumn[c] = (c < t.left || c >= g - t.right) && colsClear[c] >= clearShare;
  ClearFilm film;
  film.bareLightApart = levels.bareLightApart;
  if (levels.bareLightApart) film.bareLightBelow = levels.base - lightGap;
  const float low = levels.base - clearMargin, high = levels.base + clearMargin;
  for (size_t r = 0; r < u; ++r) {
    const bool clearRow = (r < t.top || r >= u - t.bottom) && rowsClear[r] >= clearShare;
    const float* density = grid.density.data() + r * g;
    for (size_t c = 0; c < g;) {
      const auto isFilm = [&](size_t at) {
        return (clearRow || clearColumn[at]) && density[at] >= low && density[at] < high &&
               density[at] > levels.lightUpTo && grid.holds(r * g + at);
      };
      if (!isFilm(c)) {
        ++c;
        continue;
      }
      size_t end = c + 1;
      while (end < g && isFilm(end)) ++end;
      film.areas.push_back(PixelRect{int64_t(c) * grid.cell, int64_t(r) * grid.cell,
                                     int64_t(end - c) * grid.cell, grid.cell});
      c = end;
    }
  }
  return film;
}

}  // namespace

std::vector<float> rowProfile(const std::vector<uint8_t>& flags, size_t columns, size_t rows) {
  std::vector<float> profile(rows, 0.0f);
  const size_t first = columns / 5, last = columns - columns / 5;
  if (last <= first || flags.size() < columns * rows) return profile;
  const float count = float(last - first);
  for (size_t r = 0; r < rows; ++r) {
    const uint8_t* row = flags.data() + r * columns;
    size_t flagged = 0;
    for (size_t c = first; c < last; ++c) flagged += row[c];
    profile[r] = float(flagged) / count;
  }
  return profile;
}

std::vector<float> columnProfile(const std::vector<uint8_t>& flags, size_t columns, size_t rows) {
  std::vector<float> profile(columns, 0.0f);
  const size_t first = rows / 5, last = rows - rows / 5;
  if (last <= first || flags.size() < columns * rows) return profile;
  const float count = float(last - first);
  std::vector<size_t> flagged(columns, 0);
  for (size_t r = first; r < last; ++r) {
    const uint8_t* row = flags.data() + r * columns;
    for (size_t c = 0; c < columns; ++c) flagged[c] += row[c];
  }
  for (size_t c = 0; c < columns; ++c) profile[c] = float(flagged[c]) / count;
  return profile;
}

float windowMean(const std::vector<float>& profile, long first, long last) {
  const long begin = std::max(first, 0L);
  const long end = std::min(last, long(profile.size()) - 1);
  if (begin > end) return 0.0f;
  float sum = 0.0f;
  for (long i = begin; i <= end; ++i) sum += profile[size_t(i)];
  return sum / float(end - begin + 1);
}

namespace {

// Where a profile's trim ends, and where the holder border before it ended (0 without one).
struct Edge {
  size_t depth = 0;
  size_t border = 0;
};

// frameEdgeWithin, where given, finds the innermost (or outermost) straight frame edge whose
// first frame cell lies within cells from…to of the profile (−1 for none): a rebate beside a
// picture as thin as the clear margin ends there, not where the clear share falls.
// slide: the first band of unexposed film (a gap between frames) may have a dense neighbour
// before it; a later one is a dark picture's unless the picture before it is not as dense.
Edge edgeWalk(const std::vector<float>& opaque, const std::vector<float>& clear,
              const std::function<long(long, long, bool)>& frameEdgeWithin = {},
              bool slide = false) {
  const std::vector<float>& P = opaque;
  const std::vector<float>& C = clear;
  const long n = long(std::min(P.size(), C.size()));
  const long end = long(searchFraction * double(n));
  if (end < 5) return {};
  const long e = std::max(3L, long(bandFraction * double(n)));

  // Holder border: the last pair of opaque cells within the search range, before any picture
  // (three cells running neither clear nor opaque): the holder lies outside the film, so dense
  // highlights of a neighbouring frame or of the picture are no border.
  long result = P[0] >= borderCoverage ? 1 : 0;
  long pictureRun = 0;
  for (long i = 0; i <= end - 2; ++i) {
    pictureRun = C[i] + P[i] < mixedShare ? pictureRun + 1 : 0;
    if (pictureRun >= 3) break;
    if (P[i + 1] >= borderCoverage &&
        (P[i] >= borderCoverage || (i + 2 < n && P[i + 2] >= borderCoverage)))
      result = i + 2;
  }
  const long border = result;

  // Transition: cells partly clear and partly opaque.
  const long d = n >= 80 ? n / 40 : 2;
  long j = result;
  while (j < std::min(result + d, n) && C[j] < clearShare && C[j] + P[j] >= mixedShare) ++j;

  // Rebate right beside the border, edge print and all: a short run of rows that are still
  // mostly clear film, between clear ones, does not end it; right at the border (where the
  // holder's edge cuts through the print) neither does a short run of any rows but opaque ones.
  // Nor on a slide, whose rows straddling the light's edge and its thin edge print are neither
  // light nor unexposed film.
  const long margin = std::max(3L, long(marginFraction * double(n)));
  const long print = std::max(2L, long(printFraction * double(n)));
  long k = j;
  while (k < std::min(result + margin + 1, n)) {
    if (C[k] >= clearShare) {
      ++k;
      continue;
    }
    const float leastClear = k == j || slide ? 0.0f : mixedShare;
    long m = k;
    while (m < n && C[m] < clearShare && C[m] >= leastClear && P[m] < borderCoverage) ++m;
    if (m - k > print || m >= n || C[m] < clearShare) break;
    k = m;
  }
  if (k - j >= 2) {
    if (k - result <= margin && windowMean(C, k + 3, k + 7) < pictureWindowLimit) {
      result = k;
    } else if (frameEdgeWithin) {
      // A slide lying turned runs its film's share down over the rows its frame edge crosses
      // aslant: the edge lies within them.
      constexpr float fadeNoise = 0.1f;
      long last = k;
      if (slide)
        while (last + 1 < n && C[last + 1] > 0 && C[last + 1] < C[last] + fadeNoise) ++last;
      const long at = frameEdgeWithin(j + 2, std::min(last, result + margin), false);
      if (at > result) result = at;
    }
  }

  // Rebate further in, with picture on both sides; a later band replaces an earlier one. A thin
  // picture on either side may look as clear: then the band's straight inner edge tells it.
  long l = result + 2;
  bool banded = false;
  while (l < end) {
    if (C[l] < clearShare) {
      ++l;
      continue;
    }
    long m = l;
    while (m < n && C[m] >= clearShare) ++m;
    const long length = m - l;
    if (length >= 2 && length <= e && m < end + e &&
        ((slide && !banded) || windowMean(C, l - 8, l - 4) < windowLimit) &&
        windowMean(C, m + 3, m + 7) < pictureWindowLimit) {
      result = m;
      banded = true;
    } else if (frameEdgeWithin && length >= 2 && l > result + 2 && l < end) {
      // The band's first straight inner edge, within a band's length of its start. Where the
      // clear share falls sharply past the band, its last cell holds the edge, partly frame; a
      // picture's thin foreground fades instead.
      const bool sharpEnd = m + 1 < n && C[m + 1] < mixedShare;
      const long at = frameEdgeWithin(l + 2, std::min(sharpEnd ? m + 1 : m, l + e), true);
      if (at >= 0) result = at;
    }
    l = m + 1;
  }
  return {size_t(result), size_t(border)};
}

// The share of flagged cells of each row (or column) among the central cells that lie on the
// scan; rowProfile and columnProfile where every cell does.
std::vector<float> heldProfile(const std::vector<uint8_t>& flags, const Grid& grid, bool rows) {
  const size_t g = size_t(grid.columns), u = size_t(grid.rows);
  if (grid.empty.empty()) return rows ? rowProfile(flags, g, u) : columnProfile(flags, g, u);
  const size_t length = rows ? u : g, across = rows ? g : u;
  std::vector<float> profile(length, 0.0f);
  const size_t first = across / 5, last = across - across / 5;
  for (size_t i = 0; i < length; ++i) {
    size_t flagged = 0, held = 0;
    for (size_t j = first; j < last; ++j) {
      const size_t at = rows ? i * g + j : j * g + i;
      if (grid.empty[at]) continue;
      ++held;
      flagged += flags[at];
    }
    profile[i] = held > 0 ? float(flagged) / float(held) : 0.0f;
  }
  return profile;
}

// The scan seen from one of its sides: cell `in` from that side's edge, `along` it (left to
// right along the top and bottom, top to bottom along the sides).
enum class Side { top, bottom, left, right };

struct SideView {
  const Grid& grid;
  Side side;
  size_t depth() const {
    return side == Side::top || side == Side::bottom ? size_t(grid.rows) : size_t(grid.columns);
  }
  size_t length() const {
    return side == Side::top || side == Side::bottom ? size_t(grid.columns) : size_t(grid.rows);
  }
  size_t index(size_t in, size_t along) const {
    const size_t g = size_t(grid.columns), u = size_t(grid.rows);
    switch (side) {
      case Side::top:
        return in * g + along;
      case Side::bottom:
        return (u - 1 - in) * g + along;
      case Side::left:
        return along * g + in;
      case Side::right:
        return along * g + (g - 1 - in);
    }
    return 0;
  }
  bool holds(long in, size_t along) const {
    return in >= 0 && size_t(in) < depth() && grid.holds(index(size_t(in), along));
  }
  float density(long in, size_t along) const { return grid.density[index(size_t(in), along)]; }
};

// A straight line across a side: the cell `in` from its edge as a function of the cell along it.
struct Line {
  double at0 = 0;
  double slope = 0;
  double at(double along) const { return at0 + slope * along; }
};

// Where a run of cells ends along each line across the central part of a side (end gives the
// last cell of the run, or −1 where that line shows none), when those ends lie on a straight
// line: most lines show a run, and nearly all of their ends lie within two cells of the line.
// A frame's edge and the film's edge are straight; the boundary of a picture's own thin or bright
// area is wavy or textured. Given a slope, the line takes it, placed by the ends' median.
// steepest is the steepest slope taken (0.1 is about 6°).
std::optional<Line> straightEnds(const SideView& view, const std::function<long(size_t)>& end,
                                 std::optional<double> slope = std::nullopt,
                                 double steepest = 0.1) {
  constexpr double tolerance = 2.0, outlier = 4.0;
  constexpr double shownShare = 0.35, onLineShare = 0.8;
  const size_t length = view.length();
  const size_t first = length / 5, last = length - length / 5;
  if (last <= first + 4) return std::nullopt;
  std::vector<std::pair<double, double>> points;
  for (size_t along = first; along < last; ++along) {
    const long e = end(along);
    if (e >= 0) points.emplace_back(double(along), double(e));
  }
  if (double(points.size()) < shownShare * double(last - first)) return std::nullopt;
  const auto fit = [&](const Line* previous) -> std::optional<Line> {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [x, y] : points) {
      if (previous && std::fabs(y - previous->at(x)) > outlier) continue;
      n += 1;
      sx += x;
      sy += y;
      sxx += x * x;
      sxy += x * y;
    }
    const double det = n * sxx - sx * sx;
    if (n < 3 || det <= 0) return std::nullopt;
    const double slope = (n * sxy - sx * sy) / det;
    return Line{(sy - slope * sx) / n, slope};
  };
  auto line = fit(nullptr);
  if (slope) {
    std::vector<double> offsets;
    offsets.reserve(points.size());
    for (const auto& [x, y] : points) offsets.push_back(y - *slope * x);
    std::nth_element(offsets.begin(), offsets.begin() + long(offsets.size() / 2), offsets.end());
    line = Line{offsets[offsets.size() / 2], *slope};
  }
  if (!line) return std::nullopt;
  if (!slope) line = fit(&*line);
  if (!line || std::fabs(line->slope) > steepest) return std::nullopt;
  size_t onLine = 0;
  for (const auto& [x, y] : points) onLine += std::fabs(y - line->at(x)) <= tolerance;
  if (double(onLine) < onLineShare * double(points.size())) return std::nullopt;
  return line;
}

// The level of bare light itself, the scan's thinnest, and the cells straddling its edge: a
// slide's clearest highlights lie a little above it. Light a scan clips reads white, which the
// film exposed for never quite does: then only cells within a hundredth of it.
float lightLevel(const Levels& levels) {
  constexpr float clipped = 0.005f, nearClipped = 0.01f;
  const float thinnest = levels.limit - opaqueMargin;
  return thinnest + (thinnest <= clipped ? nearClipped : lightGap);
}

// The level of a slide strip's bare light, a little above its own: the middle of the cells at or
// below lightUpTo on the scan's outermost cells along its long sides, where the light runs beside
// the strip; lightUpTo where none is.
float lightAlong(const Grid& grid, const Levels& levels) {
  const size_t g = size_t(grid.columns), u = size_t(grid.rows);
  const bool rows = g >= u;
  const size_t length = rows ? g : u, across = rows ? u : g;
  std::vector<float> light;
  for (size_t along = 0; along < length; ++along) {
    const auto at = [&](size_t in) { return rows ? in * g + along : along * g + in; };
    size_t first = 0, last = across;
    while (first < across && !grid.holds(at(first))) ++first;
    while (last > first && !grid.holds(at(last - 1))) --last;
    if (first == last) continue;
    for (const size_t in : {first, last - 1})
      if (grid.density[at(in)] <= levels.lightUpTo) light.push_back(grid.density[at(in)]);
  }
  if (light.empty()) return levels.lightUpTo;
  return quantile(light.data(), light.data() + light.size(), 0.5) + lightGap;
}

// The film around the frame: a negative's clear film (thinner than the base plus the clear margin,
// not bare light), or a slide's unexposed film, opaque.
struct EdgeFilm {
  float low, high;
  bool opaque;
  // A slide's bare light, the holes' too: the scan's thinnest level.
  float lightUpTo = -std::numeric_limits<float>::infinity();
  static EdgeFilm of(const Levels& levels, FilmMode mode) {
    if (mode == FilmMode::positive)
      return {levels.limit, std::numeric_limits<float>::infinity(), true, lightLevel(levels)};
    return {levels.lightUpTo, levels.base + clearMargin, false};
  }
  bool holds(float d) const { return d > low && d < high; }
};

// Where a slide's run of unexposed film that ends at cell `in` of a line across a side truly ends:
// thin edge print within the film, which goes on at its level within a print's height, ends no
// run, so a turned film's print, crossing the line where the walk begins, does not pass for the
// frame's edge. atLevel tells the film's cells; the run stays short of cell `to`.
template <typename AtLevel>
long pastEdgePrint(const SideView& view, size_t along, long in, long to, long reach,
                   const AtLevel& atLevel) {
  for (;;) {
    long next = in + 1;
    while (next < to && next <= in + reach && view.holds(next, along) && !atLevel(next)) ++next;
    // Past the print the film goes on for at least two cells: a single dense cell is a picture's.
    if (next == in + 1 || next + 1 >= to || next > in + reach || !atLevel(next) ||
        !atLevel(next + 1))
      return in;
    in = next + 1;
    while (in + 1 < to && atLevel(in + 1)) ++in;
  }
}

// The straight edge between the film around the frame and the frame near cell `depth` of a
// side: along each line across, the run of cells at the level of the innermost film there ends
// at it (clear film within a step far smaller than the clear margin, so a picture's thin
// shadows beyond are not film; bare light and holes left out), and the frame beyond differs.
std::optional<Line> frameEdge(const SideView& view, long depth, const EdgeFilm& edgeFilm,
                              std::optional<double> slope = std::nullopt) {
  constexpr float step = 0.04f;
  // Unexposed slide film passes a few counts of the sensor: its cells are noisier.
  constexpr float opaqueStep = 0.3f;
  // 35 mm's holes reach 2 mm across the film's 35: at most this share of the scan.
  constexpr double holeShare = 0.06;
  // Edge print stands about a millimetre and a half across the film.
  constexpr double printShare = 0.03;
  const long printReach = std::max(2L, long(printShare * double(view.depth())));
  const long reach = std::max(4L, long(0.04 * double(view.length())));
  const long from = std::max(0L, depth - reach), to = std::min(long(view.depth()), depth + reach);
  const auto end = [&](size_t along) -> long {
    const auto isFilm = [&](long in) {
      return view.holds(in, along) && edgeFilm.holds(view.density(in, along));
    };
    long in = std::clamp(depth - 1, from, to - 1);
    while (in >= from && !isFilm(in)) --in;
    if (in < from) return -1;
    // The clear film's level: the middle of its three innermost cells.
    float nearest[3];
    int count = 0;
    for (long at = in; at >= from && count < 3; --at)
      if (isFilm(at)) nearest[count++] = view.density(at, along);
    std::sort(nearest, nearest + count);
    const float level = nearest[count / 2];
    const auto atLevel = [&](long at) {
      if (!view.holds(at, along)) return false;
      const float d = view.density(at, along);
      return edgeFilm.opaque ? d > level - opaqueStep : std::fabs(d - level) <= step;
    };
    if (atLevel(in)) {
      while (in + 1 < to && atLevel(in + 1)) ++in;
    } else {
      while (in >= from && !atLevel(in)) --in;
      if (in < from) return -1;
    }
    if (edgeFilm.opaque) in = pastEdgePrint(view, along, in, to, printReach, atLevel);
    // A negative's frame is denser than its clear film, a slide's thinner than its unexposed
    // film; bare light or a hole beyond is neither.
    const long beyond = in + 2;
    if (!view.holds(beyond, along)) return -1;
    const float d = view.density(beyond, along);
    if (edgeFilm.opaque ? d > level - opaqueStep : d <= level + step) return -1;
    // A slide's unexposed film that the holes' light or edge print interrupts and that goes on
    // past it is a rebate, no frame's edge: a picture's thin sky runs on further.
    if (edgeFilm.opaque) {
      const long hole = std::max(2L, long(holeShare * double(view.depth())));
      for (long at = beyond + 1; at <= beyond + hole && view.holds(at, along); ++at)
        if (view.density(at, along) > level - opaqueStep) return -1;
    }
    return in;
  };
  const auto line = straightEnds(view, end, slope);
  // A slide's unexposed film at the scan's edge that thins to nothing along the side is the
  // sliver of a turned strip's rebate before its edge print or light, no frame's border.
  constexpr double thinnest = 1.0;
  if (line && edgeFilm.opaque &&
      std::min(line->at(0), line->at(double(view.length() - 1))) < thinnest)
    return std::nullopt;
  return line;
}

// The innermost (or outermost) straight frame edge whose first frame cell lies within cells
// from…to of a side, as that cell where the edge crosses the side's middle; −1 for none.
struct EdgeAt {
  long at;
  Line line;
};
std::optional<EdgeAt> frameEdgeWithin(const SideView& view, long from, long to,
                                      const EdgeFilm& edgeFilm, bool outermost = false) {
  const long reach = std::max(4L, long(0.04 * double(view.length())));
  for (long k = 0; k <= (to - from) / reach; ++k) {
    const long depth = outermost ? from + k * reach : to - k * reach;
    const auto line = frameEdge(view, depth, edgeFilm);
    if (!line) continue;
    const long at = long(std::lround(line->at(double(view.length()) / 2))) + 1;
    if (at >= from && at <= to) return EdgeAt{at, *line};
  }
  return std::nullopt;
}

// Whether the opaque border along a side ends at a straight edge, as a holder's does, turned as
// far as a straightening by hand turns it: a picture's dense sky along the scan's edge ends at a
// wavy one. A run on past the side's middle (the holder's side across it) shows no end.
bool straightBorder(const SideView& view, float opaqueAbove) {
  constexpr double turnedByHand = 0.2;
  const long reach = long(view.depth()) / 2;
  return straightEnds(
             view,
             [&](size_t along) -> long {
               long in = 0;
               while (in < reach && !view.holds(in, along)) ++in;
               if (!view.holds(in, along) || view.density(in, along) <= opaqueAbove) return -1;
               while (in + 1 < reach && view.holds(in + 1, along) &&
                      view.density(in + 1, along) > opaqueAbove)
                 ++in;
               return in + 1 < reach ? in : -1;
             },
             std::nullopt, turnedByHand)
      .has_value();
}

// A film turned on the scan runs its narrow rebate beside a holder aslant across the rows (or
// columns): no profile shows it clear, but the frame's straight edge lies just past the holder's.
std::optional<EdgeAt> edgeBesideHolder(const SideView& view, const Edge& edge,
                                       const EdgeFilm& edgeFilm) {
  const long reach = std::max(4L, long(0.04 * double(view.length())));
  const auto found =
      frameEdgeWithin(view, long(edge.border), long(edge.border) + 2 * reach, edgeFilm);
  if (!found || found->at <= long(edge.border)) return std::nullopt;
  return found;
}

// Where a band of bare light (cells at or below lightUpTo) from the scan's edge ends along line
// `along` across a side; −1 where the line shows none, or one as wide as a sixth of the scan.
long lightRunEnd(const SideView& view, size_t along, float lightUpTo) {
  const long widest = long(double(view.depth()) / 6);
  long in = 0;
  while (in < widest && !view.holds(in, along)) ++in;
  if (in >= widest || view.density(in, along) > lightUpTo) return -1;
  while (in + 1 < widest && view.holds(in + 1, along) && view.density(in + 1, along) <= lightUpTo)
    ++in;
  return in + 1 < widest ? in : -1;
}

// The straight edge of a band of bare light (cells at or below lightUpTo) along a side, from the
// scan's edge to the film's edge: the light around a strip, never wider than a sixth of the scan.
std::optional<Line> lightEdge(const SideView& view, float lightUpTo) {
  return straightEnds(view, [&](size_t along) { return lightRunEnd(view, along, lightUpTo); });
}

// Whether the lines across a side's central part that show a band of light run on unbroken from
// the first of them to the last: bare light lies along the film's whole edge (a turned film's
// wedge of it along a part), where a picture's thin lobes along the scan's edge (a foreground's
// texture) come in patches with picture between. Those patches may end level enough to pass for
// a straight edge on a thumbnail's coarse cells, and not on a larger scan's.
bool unbrokenLight(const SideView& view, float lightUpTo) {
  constexpr double shownShare = 0.8;
  const size_t length = view.length();
  const size_t first = length / 5, last = length - length / 5;
  size_t from = last, to = first, shown = 0;
  for (size_t along = first; along < last; ++along) {
    if (lightRunEnd(view, along, lightUpTo) < 0) continue;
    from = std::min(from, along);
    to = along + 1;
    ++shown;
  }
  return shown > 0 && double(shown) >= shownShare * double(to - from);
}

// Whether cells at or below lightUpTo run from a side across the whole scan somewhere between
// film on both ends of the side: bare light lies around the film and never crosses it, where a
// strip filling the scan shows its clear rebate running on into the gaps between frames.
bool crossesBetweenFilm(const SideView& view, float lightUpTo) {
  const long depth = long(view.depth());
  const size_t length = view.length();
  const auto crosses = [&](size_t along) {
    bool any = false;
    for (long in = 0; in < depth; ++in) {
      if (!view.holds(in, along)) continue;
      if (view.density(in, along) > lightUpTo) return false;
      any = true;
    }
    return any;
  };
  // Runs of crossing lines that reach either end of the side are light beyond the film's end.
  size_t from = 0, to = length;
  while (from < length && crosses(from)) ++from;
  while (to > from && crosses(to - 1)) --to;
  for (size_t along = from; along < to; ++along)
    if (crosses(along)) return true;
  return false;
}

// Whether cells at or below lightUpTo show bare light by their own shape: a band along a side of
// the scan ending at the film's straight edge.
// Past the film's edge lies its rebate, the film's thinnest level (a slide's densest): a band
// that a picture follows is a rebate along the scan's edge, no light. A slide's sky is as thin
// as light and may lie along an edge: a slide strip shows its light on both sides along it.
bool lightBands(const Grid& grid, const Levels& film, FilmMode mode) {
  bool shows[4] = {false, false, false, false};
  const Side sides[4] = {Side::top, Side::bottom, Side::left, Side::right};
  for (int s = 0; s < 4; ++s) {
    const SideView view{grid, sides[s]};
    const auto edge = lightEdge(view, film.lightUpTo);
    if (!edge || !unbrokenLight(view, film.lightUpTo)) continue;
    std::vector<float> beyond;
    const size_t length = view.length();
    for (size_t along = length / 5; along < length - length / 5; ++along) {
      const long in = long(std::lround(edge->at(double(along)))) + 3;
      if (view.holds(in, along)) beyond.push_back(view.density(in, along));
    }
    if (beyond.empty()) continue;
    const float rebate = quantile(beyond.data(), beyond.data() + beyond.size(), 0.5);
    shows[s] = mode == FilmMode::positive ? rebate > film.limit
                                          : std::fabs(rebate - film.base) <= clearMargin &&
                                                !crossesBetweenFilm(view, film.lightUpTo);
  }
  // Along a strip, the scan's long sides: at its ends a thin neighbouring picture, from the scan's
  // edge to its straight frame edge and the unexposed gap beyond, looks just as light does.
  if (mode == FilmMode::positive)
    return grid.columns >= grid.rows ? shows[0] && shows[1] : shows[2] && shows[3];
  return shows[0] || shows[1] || shows[2] || shows[3];
}

// Whether cells at or below lightUpTo show a 35 mm film's sprocket holes along a side: a line
// across the side's outer part crossing a row of light runs at a steady pitch, the film between
// them. A picture's thin areas are neither so regular nor so many in a row; 120 film has no holes.
// A slide's sky may be as thin as the light, and its wavy edge crosses a line at a steady pitch
// too: given filmAbove, each gap between two runs holds film denser than it. The line's cell from
// the side: the first such line's, or the innermost's; −1 for none.
long holesLine(const SideView& view, float lightUpTo, std::optional<float> filmAbove,
               bool innermost) {
  constexpr size_t fewestHoles = 5;
  constexpr double pitchSlack = 0.2;
  constexpr double leastLight = 0.25, mostLight = 0.8;
  const size_t length = view.length();
  const size_t first = length / 5, last = length - length / 5;
  const long outer = long(searchFraction * double(view.depth()));
  std::vector<double> centres;
  long found = -1;
  for (long in = 0; in < outer; ++in) {
    centres.clear();
    size_t light = 0;
    bool afterRun = false, filmBetween = true;
    float densest = -std::numeric_limits<float>::infinity();  // in the gap since the last run
    for (size_t along = first; along < last;) {
      if (!view.holds(in, along) || view.density(in, along) > lightUpTo) {
        if (view.holds(in, along)) densest = std::max(densest, view.density(in, along));
        ++along;
        continue;
      }
      filmBetween = filmBetween && (!filmAbove || !afterRun || densest > *filmAbove);
      afterRun = true;
      densest = -std::numeric_limits<float>::infinity();
      size_t end = along + 1;
      while (end < last && view.holds(in, end) && view.density(in, end) <= lightUpTo) ++end;
      light += end - along;
      // A run cut by the central part's ends has no centre of its own.
      if (along > first && end < last && end - along >= 2)
        centres.push_back(double(along + end - 1) / 2);
      along = end;
    }
    const double share = double(light) / double(last - first);
    if (!filmBetween || centres.size() < fewestHoles || share < leastLight || share > mostLight)
      continue;
    std::vector<double> pitches;
    for (size_t i = 1; i < centres.size(); ++i) pitches.push_back(centres[i] - centres[i - 1]);
    std::vector<double> sorted = pitches;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    const double pitch = sorted[sorted.size() / 2];
    if (std::all_of(pitches.begin(), pitches.end(),
                    [&](double p) { return std::fabs(p - pitch) <= pitchSlack * pitch; })) {
      if (!innermost) return in;
      found = in;
    }
  }
  return found;
}

bool holesAlong(const SideView& view, float lightUpTo,
                std::optional<float> filmAbove = std::nullopt) {
  return holesLine(view, lightUpTo, filmAbove, false) >= 0;
}

// Whether cells at or below lightUpTo show a 35 mm film's sprocket holes along any side.
bool holesShow(const Grid& grid, float lightUpTo,
               std::optional<float> filmAbove = std::nullopt) {
  for (const Side side : {Side::top, Side::bottom, Side::left, Side::right})
    if (holesAlong(SideView{grid, side}, lightUpTo, filmAbove)) return true;
  return false;
}

}  // namespace

size_t edgeDepth(const std::vector<float>& opaque, const std::vector<float>& clear) {
  return edgeWalk(opaque, clear).depth;
}

Result detect(const LinearImage& image, FilmMode mode) { return findFilm(image, mode).frame; }

namespace {

// A slide's unexposed film in a band a few cells deep outside the frame on each side it trims at
// a straight edge (a dark picture's own boundary is wavy): beyond that edge, which a turned
// film's picture reaches past the walked trim at the corners, along the frame's own extent less
// its corners. Of those cells
// only the opaque ones at the band's own level count, so edge print, the holes, bare light and
// the cells straddling an edge count nowhere.
std::vector<PixelRect> unexposedBeside(const Grid& grid, const Levels& levels, const Trims& frame,
                                       const std::optional<Line> lines[4]) {
  constexpr double bandShare = 0.025;  // of the scan's depth across the side
  constexpr float levelStep = 0.15f;
  const Side sides[4] = {Side::top, Side::bottom, Side::left, Side::right};
  const size_t depths[4] = {frame.top, frame.bottom, frame.left, frame.right};
  const size_t g = size_t(grid.columns), u = size_t(grid.rows);
  std::vector<size_t> cells;
  for (int s = 0; s < 4; ++s) {
    if (depths[s] < 3 || !lines[s]) continue;
    const SideView view{grid, sides[s]};
    const long band = std::max(2L, long(bandShare * double(view.depth())));
    // The frame's extent along this side, a few cells in from its corners.
    const size_t from = s < 2 ? frame.left : frame.top;
    const size_t to = s < 2 ? g - frame.right : u - frame.bottom;
    const size_t corner = std::max<size_t>(2, (to - from) / 20);
    for (size_t along = from + corner; along + corner < to; ++along) {
      // The innermost film cell, where the straight edge says.
      const long inner = long(std::floor(lines[s]->at(double(along))));
      for (long in = std::max(0L, inner - band); in < inner; ++in)
        if (view.holds(in, along) && view.density(in, along) > levels.limit)
          cells.push_back(view.index(size_t(in), along));
    }
  }
  if (cells.empty()) return {};
  std::vector<float> densities;
  densities.reserve(cells.size());
  for (const size_t i : cells) densities.push_back(grid.density[i]);
  const float level = quantile(densities.data(), densities.data() + densities.size(), 0.5);
  std::vector<PixelRect> areas;
  for (const size_t i : cells) {
    if (std::fabs(grid.density[i] - level) > levelStep) continue;
    const int64_t r = int64_t(i / g), c = int64_t(i % g);
    areas.push_back(PixelRect{c * grid.cell, r * grid.cell, grid.cell, grid.cell});
  }
  return areas;
}

// Where a slide's unexposed film begins: its densest level (the rebates and gaps, a holder
// beside them) less a step, not merely far denser than the thinnest: a slide's dark picture
// reaches within a few tenths of its unexposed film, and counted with it would run a side's
// band on into the picture.
float slideUnexposedFrom(const Grid& grid, const Levels& levels) {
  constexpr double denseQuantile = 0.99;
  constexpr float unexposedStep = 0.3f;
  std::vector<float> values;
  values.reserve(grid.density.size());
  for (size_t i = 0; i < grid.density.size(); ++i)
    if (grid.holds(i)) values.push_back(grid.density[i]);
  if (values.empty()) return levels.limit;
  const float dense = quantile(values.data(), values.data() + values.size(), denseQuantile);
  return std::max(levels.limit, dense - unexposedStep);
}

// The picture's sides along and across the strip: 36 by 24 on 35 mm; 41.5, 56 or 70 by 56 on
// 120.
constexpr double slideFormats[] = {36.0 / 24, 41.5 / 56, 56.0 / 56, 70.0 / 56};

// The formats a slide's frame may take: 35 mm's alone where its holes show, unexposed film between
// them. A holder keeps bare light out but for the holes, so a dark foreground that hides the
// frame's edge beside them would otherwise let the holes' edge pass for a 120 frame's.
std::span<const double> slideFormatsShown(const Grid& grid, const EdgeFilm& edgeFilm) {
  if (holesShow(grid, edgeFilm.lightUpTo, edgeFilm.low)) return std::span(slideFormats, 1);
  return slideFormats;
}

// A 35 mm frame lies between its rows of holes: a slide's line on a side that lies outside the
// holes there is the holder's or the edge print's edge, no frame's.
void dropOutsideHoles(const Grid& grid, const EdgeFilm& edgeFilm,
                      std::optional<Line> (&lines)[4]) {
  const Side sides[4] = {Side::top, Side::bottom, Side::left, Side::right};
  for (int s = 0; s < 4; ++s) {
    if (!lines[s]) continue;
    const SideView view{grid, sides[s]};
    const long holes = holesLine(view, edgeFilm.lightUpTo, edgeFilm.low, true);
    if (holes >= 0 && lines[s]->at(double(view.length()) / 2) + 1 <= double(holes))
      lines[s].reset();
  }
}

// The frame's extent between the lines of a pair of opposite sides (top and bottom, or left
// and right), in cells across its middle.
double extentBetween(const Grid& grid, const std::optional<Line> lines[4], int first) {
  const Side sides[4] = {Side::top, Side::bottom, Side::left, Side::right};
  const SideView view{grid, sides[first]};
  const double middle = double(view.length()) / 2;
  return double(view.depth()) - (lines[first]->at(middle) + 1) - (lines[first + 1]->at(middle) + 1);
}

// Where a slide's film format puts side `other`, from the line of its opposite side and the
// frame's extent the other way: a format that puts it just past unexposed film (a gap between
// frames, a rebate, mostly unexposed where thin edge print crosses it); none when no format
// does.
std::optional<long> formatPlace(const Grid& grid, const std::optional<Line> lines[4], int other,
                                const std::vector<float>& rowsBeyond,
                                const std::vector<float>& colsBeyond,
                                std::span<const double> formats) {
  constexpr long reach = 2;  // cells either side of the edge the unexposed film may end in
  constexpr float mostlyFilm = 0.6f;
  const Side sides[4] = {Side::top, Side::bottom, Side::left, Side::right};
  const int found = other ^ 1, known = other < 2 ? 2 : 0;
  if (!lines[found] || !lines[known] || !lines[known + 1]) return std::nullopt;
  // The strip runs along the scan's long side: the top and bottom lie across it then.
  const bool knownAcross = (known == 0) == (grid.columns >= grid.rows);
  const double extent = extentBetween(grid, lines, known);
  const SideView view{grid, sides[other]};
  const double from = double(view.depth()) - (lines[found]->at(double(view.length()) / 2) + 1);
  const std::vector<float>& profile = other < 2 ? rowsBeyond : colsBeyond;
  const std::vector<float> beyond = other == 0 || other == 2 ? profile : reversed(profile);
  // Of several formats that fit, the one that puts the frame nearest the scan's middle: the
  // picture lies across the middle of the film, and one scans a frame in the middle.
  const double centred = lines[found]->at(double(view.length()) / 2) + 1;
  std::optional<long> placed;
  for (const double ratio : formats) {
    const long at = std::lround(from - (knownAcross ? extent * ratio : extent / ratio));
    if (at < 2 || at >= long(beyond.size()) / 3) continue;
    bool film = false;
    for (long i = at - 1 - reach; i <= at - 1 + reach; ++i)
      film = film || (i >= 0 && beyond[size_t(i)] >= mostlyFilm);
    if (!film) continue;
    if (!placed || std::fabs(double(at) - centred) < std::fabs(double(*placed) - centred))
      placed = at;
  }
  return placed;
}

// Side `other` of a slide's frame at cell `at`, its line parallel to its opposite side's.
void placeSide(const Grid& grid, std::optional<Line> lines[4], size_t depths[4], int other,
               long at) {
  const Side sides[4] = {Side::top, Side::bottom, Side::left, Side::right};
  const double middle = double(SideView{grid, sides[other]}.length()) / 2;
  const double slope = lines[other ^ 1]->slope;
  depths[other] = size_t(at);
  lines[other] = Line{double(at - 1) + slope * middle, -slope};
}

// With all four edges shown in no format's proportions, a line found well inside the side's walk
// is a band in the picture beyond the frame's edge (dense foreground within a print's width of
// it): the one side the format puts back at its walk, past unexposed film, is placed there.
void placeOutByFormat(const Grid& grid, std::optional<Line> lines[4], size_t depths[4],
                      const std::vector<float>& rowsBeyond, const std::vector<float>& colsBeyond,
                      std::span<const double> formats) {
  constexpr long agree = 2;
  const Side sides[4] = {Side::top, Side::bottom, Side::left, Side::right};
  int moved = -1;
  long movedTo = 0;
  for (int s = 0; s < 4; ++s) {
    const double half = double(SideView{grid, sides[s]}.length()) / 2;
    const long turn = long(std::ceil(std::fabs(lines[s]->slope) * half));
    if (lines[s]->at(half) + 1 <= double(depths[s]) + double(agree + turn)) continue;
    const auto at = formatPlace(grid, lines, s, rowsBeyond, colsBeyond, formats);
    if (!at || std::labs(*at - long(depths[s])) > agree + turn) continue;
    if (moved >= 0) return;
    moved = s;
    movedTo = *at;
  }
  if (moved >= 0) placeSide(grid, lines, depths, moved, movedTo);
}

// A slide's side that no straight edge shows, where a dark picture runs on into the unexposed
// film beside the frame: placed where the film's format puts it. With all four edges shown but
// in no format's proportions, one of them is the holes' or a dark picture's edge: the one side
// a format alone moves in onto unexposed film is placed there.
void placeByFormat(const Grid& grid, std::optional<Line> lines[4], size_t depths[4],
                   const std::vector<float>& rowsBeyond, const std::vector<float>& colsBeyond,
                   std::span<const double> formats) {
  constexpr double proportionSlack = 0.03;
  int missing = -1, shown = 0;
  for (int s = 0; s < 4; ++s) {
    shown += lines[s].has_value();
    if (!lines[s]) missing = s;
  }
  if (shown == 3) {
    if (const auto at = formatPlace(grid, lines, missing, rowsBeyond, colsBeyond, formats))
      placeSide(grid, lines, depths, missing, *at);
    return;
  }
  if (shown != 4) return;
  const double proportion = extentBetween(grid, lines, 2) / extentBetween(grid, lines, 0);
  for (const double ratio : formats)
    for (const double r : {ratio, 1 / ratio})
      if (std::fabs(proportion / r - 1) < proportionSlack) return;
  int moved = -1;
  long movedTo = 0;
  for (int s = 0; s < 4; ++s) {
    const auto at = formatPlace(grid, lines, s, rowsBeyond, colsBeyond, formats);
    if (!at || *at <= long(depths[s])) continue;
    if (moved >= 0) return;
    moved = s;
    movedTo = *at;
  }
  if (moved >= 0) {
    placeSide(grid, lines, depths, moved, movedTo);
    return;
  }
  placeOutByFormat(grid, lines, depths, rowsBeyond, colsBeyond, formats);
}

// Two adjacent sides of a slide's frame that no straight edge shows, where a dark picture runs
// on into the unexposed film at a corner: the walk's depth of one of them is borne out when the
// film's format then puts the other just past unexposed film. Where both ways bear out and
// disagree, or neither does, the sides stay unplaced.
void placeCornerByFormat(const Grid& grid, std::optional<Line> lines[4], size_t depths[4],
                         const size_t walked[4], const std::vector<float>& rowsBeyond,
                         const std::vector<float>& colsBeyond, std::span<const double> formats) {
  constexpr long agree = 2;
  int missing[2] = {-1, -1};
  for (int s = 0; s < 4; ++s)
    if (!lines[s]) {
      if (missing[s / 2] >= 0) return;
      missing[s / 2] = s;
    }
  if (missing[0] < 0 || missing[1] < 0) return;
  std::optional<std::pair<int, long>> placed[2];  // the kept side's walk, the other's place
  for (int k = 0; k < 2; ++k) {
    const int keep = missing[k], other = missing[1 - k];
    if (walked[keep] < 2) continue;
    std::optional<Line> tried[4] = {lines[0], lines[1], lines[2], lines[3]};
    size_t triedDepths[4] = {depths[0], depths[1], depths[2], depths[3]};
    placeSide(grid, tried, triedDepths, keep, long(walked[keep]));
    if (const auto at = formatPlace(grid, tried, other, rowsBeyond, colsBeyond, formats))
      placed[k] = std::pair{other, *at};
  }
  if (!placed[0] && !placed[1]) return;
  // A turned frame's walk ends where its edge leaves the rows or columns, off its middle by the
  // turn over half the side.
  const auto slack = [&](int side) {
    const Side sides[4] = {Side::top, Side::bottom, Side::left, Side::right};
    const double half = double(SideView{grid, sides[side]}.length()) / 2;
    return agree + long(std::ceil(std::fabs(lines[side ^ 1]->slope) * half));
  };
  if (placed[0] && placed[1] &&
      (std::labs(placed[0]->second - long(walked[missing[1]])) > slack(missing[1]) ||
       std::labs(placed[1]->second - long(walked[missing[0]])) > slack(missing[0])))
    return;
  const int k = placed[0] ? 0 : 1;
  placeSide(grid, lines, depths, missing[k], long(walked[missing[k]]));
  placeSide(grid, lines, depths, placed[k]->first, placed[k]->second);
}

struct Detection {
  Film film;
  Trims trims{0, 0, 0, 0};
};

// Whether the film fills the scan across a pair of opposite sides, its edges the scan's own: its
// clear rebate runs along both of them.
bool filmFillsAcross(const std::vector<float>& clear) {
  return clear.size() > 2 && clear.front() >= clearShare && clear.back() >= clearShare;
}

// The film's formats: its width, the picture's side across it and the picture's lengths along it,
// in millimetres, the camera's: 35 mm's full frame and panorama; 120's 6×4.5 to 6×9.
struct Format {
  double filmWidth, pictureAcross;
  std::vector<double> lengths;
};
const Format formats[] = {{35, 24, {36, 65}}, {61.5, 56, {41.5, 56, 70, 77, 84}}};

// A film turned on the scan runs its rebate aslant across the rows (or columns), so no profile
// shows it clear. Where bare light shows both of the film's edges and neither frame edge across
// the film was found, each is sought where a format puts it: 35 mm's picture leaves 5.5 mm of the
// film's 35, 120's 2.75 mm of its 61.5.
void findAcrossTheFilm(const Grid& grid, float lightUpTo, std::optional<Line> (&lines)[4],
                       Edge (&edges)[4], const EdgeFilm& edgeFilm) {
  const Side sides[4] = {Side::top, Side::bottom, Side::left, Side::right};
  for (int pair = 0; pair < 2; ++pair) {
    const int a = 2 * pair, b = a + 1;
    if (lines[a] || lines[b]) continue;
    const SideView viewA{grid, sides[a]}, viewB{grid, sides[b]};
    const auto lightA = lightEdge(viewA, lightUpTo), lightB = lightEdge(viewB, lightUpTo);
    if (!lightA || !lightB) continue;
    const double middle = double(viewA.length()) / 2;
    const double edgeA = lightA->at(middle) + 1, edgeB = lightB->at(middle) + 1;
    const double film = double(viewA.depth()) - edgeA - edgeB;
    if (film <= 0) continue;
    const long reach = std::max(4L, long(0.04 * double(viewA.length())));
    for (const Format& f : formats) {
      const double rebate = (f.filmWidth - f.pictureAcross) / 2 / f.filmWidth * film;
      std::optional<Line> found[2];
      for (const int s : {a, b}) {
        const SideView& view = s == a ? viewA : viewB;
        const double expected = (s == a ? edgeA : edgeB) + rebate;
        const auto line = frameEdge(view, long(std::lround(expected)), edgeFilm);
        if (line && std::fabs(line->at(middle) + 1 - expected) <= double(reach) / 2)
          found[s - a] = line;
      }
      if (!found[0] && !found[1]) continue;
      for (const int s : {a, b}) {
        if (!found[s - a]) continue;
        lines[s] = found[s - a];
        edges[s].depth = size_t(std::max(0L, std::lround(lines[s]->at(middle) + 1)));
      }
      break;
    }
  }
}

// The share of the frame's cells thinner than the film base by more than the clear margin, bare
// light left out. Nothing on a negative is thinner than its base: where the frame holds more than
// a sliver of such cells, the "base" beside it is a picture's own thin area, and no clear film.
double thinnerThanBase(const Grid& grid, const Levels& levels, const Trims& t) {
  const size_t g = size_t(grid.columns), u = size_t(grid.rows);
  const float below = levels.base - clearMargin;
  size_t cells = 0, thinner = 0;
  for (size_t r = t.top; r < u - t.bottom; ++r)
    for (size_t c = t.left; c < g - t.right; ++c) {
      const size_t i = r * g + c;
      if (!grid.holds(i)) continue;
      ++cells;
      thinner += grid.density[i] < below && grid.density[i] > levels.lightUpTo;
    }
  return cells > 0 ? double(thinner) / double(cells) : 0.0;
}

// Whether the film fills the scan across two opposite sides, its clear rebate along both, and the
// frame's edges across it lie where a format puts them from the scan's edges. Bare light along
// those edges would move them in by its share of the scan.
bool filmAcrossTheScan(const Grid& grid, const std::optional<Line> (&lines)[4],
                       const std::vector<float>& rowsClear, const std::vector<float>& colsClear) {
  constexpr double exactFormat = 0.02;
  const Side sides[4] = {Side::top, Side::bottom, Side::left, Side::right};
  for (int pair = 0; pair < 2; ++pair) {
    const int a = 2 * pair, b = a + 1;
    if (!lines[a] || !lines[b] || !filmFillsAcross(pair == 0 ? rowsClear : colsClear)) continue;
    const SideView view{grid, sides[a]};
    const double middle = double(view.length()) / 2;
    const double film = double(view.depth());
    const double picture = film - (lines[a]->at(middle) + 1) - (lines[b]->at(middle) + 1);
    for (const Format& f : formats)
      if (std::fabs(picture / film - f.pictureAcross / f.filmWidth) <= exactFormat) return true;
  }
  return false;
}

// How far a frame edge's distance in from its film edge, as a share of the film's width, lies
// from the nearest format's: 35 mm's picture leaves 5.5 mm of its 35, 120's 2.75 mm of its 61.5.
double formatOffset(double share) {
  return std::min(std::fabs(share - 5.5 / 35), std::fabs(share - 2.75 / 61.5));
}

// Each side's line runs inward along it: a clockwise turn runs the top and right edges inward as
// they go, the bottom and left outward.
double turnSign(int side) { return side == 0 || side == 3 ? 1 : -1; }

// Where neither end of the frame along the film was found (a film turned on the scan leaves the
// gaps between frames aslant across the profiles), the innermost straight frame edge in the outer
// part of each side along the film, square to the frame's edges across it.
void findAlongTheFilm(const Grid& grid, std::optional<Line> (&lines)[4], Edge (&edges)[4],
                      int across, const EdgeFilm& edgeFilm) {
  constexpr double squareness = 0.01;
  const Side sides[4] = {Side::top, Side::bottom, Side::left, Side::right};
  const double tilt =
      (turnSign(across) * lines[across]->slope + turnSign(across + 1) * lines[across + 1]->slope) /
      2;
  const int first = across == 0 ? 2 : 0;
  for (const int s : {first, first + 1}) {
    const SideView view{grid, sides[s]};
    const long to = long(searchFraction * double(view.depth()));
    const auto edge = frameEdgeWithin(view, 2, to, edgeFilm);
    if (!edge || std::fabs(edge->line.slope - turnSign(s) * tilt) > squareness) continue;
    lines[s] = edge->line;
    edges[s].depth = size_t(edge->at);
  }
}

// Along the strip the film shows no edges to mirror a frame edge from: where a picture as thin as
// the film hides one end of the frame, it lies a frame's length from the other end. The frame's
// side across the film and the film's width tell the format and the scale; of a 120 camera's
// lengths, the one that puts the frame nearest the scan's middle (where one scans it).
void placeAlongTheFilm(const Grid& grid, std::optional<Line> (&lines)[4], Edge (&edges)[4],
                       const std::optional<double> (&filmEdges)[4], const EdgeFilm& edgeFilm) {
  constexpr double formatTolerance = 0.05;
  const Side sides[4] = {Side::top, Side::bottom, Side::left, Side::right};
  for (int pair = 0; pair < 2; ++pair) {
    const int a = 2 * pair, b = a + 1;
    const int c = 2 * (1 - pair), d = c + 1;  // the sides along the film
    if (!filmEdges[a] || !filmEdges[b] || !lines[a] || !lines[b]) continue;
    if (!lines[c] && !lines[d]) findAlongTheFilm(grid, lines, edges, a, edgeFilm);
    if (!lines[c] && !lines[d]) continue;
    const SideView acrossView{grid, sides[a]};
    const double middle = double(acrossView.length()) / 2;
    const double depth = double(acrossView.depth());
    const double film = depth - *filmEdges[a] - *filmEdges[b];
    const double picture = depth - (lines[a]->at(middle) + 1) - (lines[b]->at(middle) + 1);
    if (film <= 0 || picture <= 0) continue;
    const Format* format = nullptr;
    for (const Format& f : formats)
      if (std::fabs(picture / film - f.pictureAcross / f.filmWidth) <= formatTolerance) format = &f;
    if (!format) continue;
    const double cellsPerMm = picture / format->pictureAcross;
    const double alongMiddle = double(SideView{grid, sides[c]}.length()) / 2;
    const double alongDepth = double(SideView{grid, sides[c]}.depth());
    // The scan runs along the film at least a frame's length: else these sides lie across it.
    if (alongDepth < format->lengths.front() * cellsPerMm) continue;
    if (lines[c] && lines[d]) {
      // Both ends seen: a length no format has means one end is a picture's own edge found where
      // the picture is as thin as the film, further in than the frame's.
      const double startC = lines[c]->at(alongMiddle) + 1, startD = lines[d]->at(alongMiddle) + 1;
      const double length = (alongDepth - startC - startD) / cellsPerMm;
      constexpr double lengthTolerance = 1.5;  // mm
      if (std::any_of(format->lengths.begin(), format->lengths.end(),
                      [&](double l) { return std::fabs(length - l) <= lengthTolerance; }))
        continue;
      lines[startC > startD ? c : d].reset();
    }
    const int found = lines[c] ? c : d, other = found == c ? d : c;
    const double start = lines[found]->at(alongMiddle) + 1;  // the frame's first cell
    double best = -1, bestOff = std::numeric_limits<double>::infinity();
    for (const double length : format->lengths) {
      const double end = alongDepth - start - length * cellsPerMm;  // from the other side
      if (end < 1 || end + 1 >= alongDepth / 2) continue;
      if (std::fabs(end - start) < bestOff) {
        bestOff = std::fabs(end - start);
        best = end;
      }
    }
    if (best < 0) continue;
    lines[other] = Line{best - 1 + lines[found]->slope * alongMiddle, -lines[found]->slope};
    edges[other].depth = size_t(std::lround(best));
  }
}

// The odd side's edge found again where the line turned apart lay: the holder's edge, straight
// but not turned with the film, fits the others' turn too within a few cells. Where the film's
// format puts that side elsewhere, past unexposed film, its place there.
std::optional<long> sameEdgeTurned(const Grid& grid, const std::optional<Line> (&lines)[4], int odd,
                                   double oddAt, const std::vector<float>& rowsBeyond,
                                   const std::vector<float>& colsBeyond,
                                   std::span<const double> formats) {
  constexpr double agree = 2;
  const Side sides[4] = {Side::top, Side::bottom, Side::left, Side::right};
  const double middle = double(SideView{grid, sides[odd]}.length()) / 2;
  if (std::fabs(lines[odd]->at(middle) - oddAt) > agree) return std::nullopt;
  const auto at = formatPlace(grid, lines, odd, rowsBeyond, colsBeyond, formats);
  const double turn = std::fabs(lines[odd]->slope) * middle;
  if (!at || std::fabs(double(*at) - (lines[odd]->at(middle) + 1)) <= agree + turn)
    return std::nullopt;
  return at;
}

// A slide's frame is square: its sides' lines share one turn. A line turned apart from all the
// others is a dark picture's wavy boundary beside the frame's edge, or the holder's or the holes'
// edge, fitted as one: the side's edge is sought again turned as the others are.
void squareTurnedApart(const Grid& grid, std::optional<Line> (&lines)[4], const Edge (&edges)[4],
                       const EdgeFilm& edgeFilm, const std::vector<float>& rowsBeyond,
                       const std::vector<float>& colsBeyond, std::span<const double> formats) {
  constexpr double apart = 0.02;  // about a degree
  const Side sides[4] = {Side::top, Side::bottom, Side::left, Side::right};
  double turns[4];
  int shown = 0;
  for (int s = 0; s < 4; ++s)
    if (lines[s]) turns[shown++] = turnSign(s) * lines[s]->slope;
  if (shown < 3) return;
  int odd = -1, oddAt = -1;
  double agreed = 0;
  for (int s = 0, at = 0; s < 4; ++s) {
    if (!lines[s]) continue;
    bool agrees = false;
    for (int j = 0; j < shown; ++j)
      agrees = agrees || (j != at && std::fabs(turns[j] - turns[at]) <= apart);
    if (!agrees) {
      if (odd >= 0) return;  // more than one apart: no telling which are the frame's
      odd = s;
      oddAt = at;
    }
    ++at;
  }
  if (odd < 0 || edges[odd].depth == 0) return;
  for (int j = 0; j < shown; ++j)
    if (j != oddAt) agreed += turns[j] / double(shown - 1);
  const double slope = turnSign(odd) * agreed;
  const SideView view{grid, sides[odd]};
  const double middle = double(view.length()) / 2;
  const double oddMiddle = lines[odd]->at(middle);
  lines[odd] = frameEdge(view, long(edges[odd].depth), edgeFilm, slope);
  if (lines[odd] && shown == 4) {
    const auto at = sameEdgeTurned(grid, lines, odd, oddMiddle, rowsBeyond, colsBeyond, formats);
    if (at) lines[odd] = Line{double(*at - 1) - slope * middle, slope};
  }
  // Not found again: with the three other sides shown the format places it; else the line runs
  // through its walked depth.
  if (!lines[odd] && shown < 4)
    lines[odd] = Line{double(edges[odd].depth) - 1 - slope * middle, slope};
}

// Cells of a negative's clear film: at the base's level, not bare light.
std::vector<uint8_t> filmFlags(const Grid& grid, const Levels& levels) {
  std::vector<uint8_t> film(grid.density.size());
  const float below = levels.base + clearMargin;
  for (size_t i = 0; i < grid.density.size(); ++i) {
    const float d = grid.density[i];
    film[i] = grid.holds(i) && d < below && d > levels.lightUpTo;
  }
  return film;
}

// A holder lies outside the film: opaque rows past the first row of clear film (a picture's dense
// sky beyond the rebate) are no holder border. No change where the film profile is empty.
std::vector<float> holderOutside(std::vector<float> opaque, const std::vector<float>& film) {
  if (film.size() != opaque.size()) return opaque;
  const auto first =
      std::find_if(film.begin(), film.end(), [](float f) { return f >= clearShare; });
  std::fill(opaque.begin() + (first - film.begin()), opaque.end(), 0.0f);
  return opaque;
}

// The frame and the clear film around it with the levels given.
Detection detectWith(const Grid& grid, const Levels& levels, const LinearImage& image,
                     FilmMode mode) {
  const size_t g = size_t(grid.columns), u = size_t(grid.rows);
  std::vector<uint8_t> opaque(grid.density.size()), clear(grid.density.size());
  const bool clearCounts = mode != FilmMode::positive;
  const float clearBelow = levels.base + clearMargin;
  const float unexposedFrom = clearCounts ? levels.limit : slideUnexposedFrom(grid, levels);
  for (size_t i = 0; i < grid.density.size(); ++i) {
    const bool held = grid.holds(i);
    const float d = grid.density[i];
    if (clearCounts) {
      opaque[i] = held && d > levels.limit;
      clear[i] = held && d < clearBelow;
    } else {
      // Around a slide's frame lies its unexposed film, opaque, where a negative shows clear
      // film; a holder and bare light lie beyond it alike.
      opaque[i] = 0;
      clear[i] = held && (d > unexposedFrom || d <= levels.lightUpTo);
    }
  }
  // A slide's edge runs from its unexposed film: a dark picture lies far above the thinnest level
  // too, and counted as film would carry an edge's run on into the picture.
  EdgeFilm edgeFilm = EdgeFilm::of(levels, mode);
  if (!clearCounts) edgeFilm.low = unexposedFrom;

  const auto rowsOpaque = heldProfile(opaque, grid, true);
  const auto rowsClear = heldProfile(clear, grid, true);
  const auto colsOpaque = heldProfile(opaque, grid, false);
  const auto colsClear = heldProfile(clear, grid, false);
  const auto film = clearCounts ? filmFlags(grid, levels) : std::vector<uint8_t>{};
  const auto rowsFilm = clearCounts ? heldProfile(film, grid, true) : std::vector<float>{};
  const auto colsFilm = clearCounts ? heldProfile(film, grid, false) : std::vector<float>{};
  const Side sides[4] = {Side::top, Side::bottom, Side::left, Side::right};
  const auto edgeOf = [&](int s) {
    const SideView view{grid, sides[s]};
    const std::function<long(long, long, bool)> test = [&](long from, long to, bool outermost) {
      const auto edge = frameEdgeWithin(view, from, to, edgeFilm, outermost);
      return edge ? edge->at : -1L;
    };
    switch (sides[s]) {
      case Side::top:
        return edgeWalk(holderOutside(rowsOpaque, rowsFilm), rowsClear, test, !clearCounts);
      case Side::bottom:
        return edgeWalk(holderOutside(reversed(rowsOpaque), reversed(rowsFilm)),
                        reversed(rowsClear), test, !clearCounts);
      case Side::left:
        return edgeWalk(holderOutside(colsOpaque, colsFilm), colsClear, test, !clearCounts);
      case Side::right:
        return edgeWalk(holderOutside(reversed(colsOpaque), reversed(colsFilm)),
                        reversed(colsClear), test, !clearCounts);
    }
    return Edge{};
  };
  Edge edges[4] = {edgeOf(0), edgeOf(1), edgeOf(2), edgeOf(3)};
  const size_t walkedDepths[4] = {edges[0].depth, edges[1].depth, edges[2].depth, edges[3].depth};
  // A negative's border that ends at no straight edge is a picture's dense sky, no holder.
  if (clearCounts)
    for (int s = 0; s < 4; ++s)
      if (edges[s].border > 0 && !straightBorder(SideView{grid, sides[s]}, levels.limit))
        edges[s] = Edge{};
  // Clear film beside the frame lies between the light or a holder and a straight frame edge
  // parallel to the film. A trim that ends on clear film without one is a picture's own thin
  // foreground: that side keeps its holder border alone.
  std::optional<Line> lines[4];
  {
    const std::vector<float>* profiles[4] = {&rowsClear, &rowsClear, &colsClear, &colsClear};
    for (int s = 0; s < 4; ++s) {
      Edge& edge = edges[s];
      if (clearCounts && edge.border > 0 && edge.depth == edge.border) {
        if (const auto beside = edgeBesideHolder(SideView{grid, sides[s]}, edge, edgeFilm)) {
          edge.depth = size_t(beside->at);
          lines[s] = beside->line;
        }
        continue;
      }
      if (edge.depth <= edge.border) continue;
      const std::vector<float>& clearProfile = *profiles[s];
      const bool fromEnd = s == 1 || s == 3;
      const size_t outside =
          fromEnd ? clearProfile.size() - edge.depth : edge.depth - 1;
      const SideView view{grid, sides[s]};
      if (clearProfile[outside] < clearShare) {
        // A slide lying turned, its edge found aslant across the rows its film's share fades
        // over: the line of that edge.
        if (!clearCounts) lines[s] = frameEdge(view, long(edge.depth), edgeFilm);
        continue;
      }
      // Bare light right at the picture: its straight edge is the frame's.
      if (std::isfinite(levels.lightUpTo)) {
        const auto light = lightEdge(view, levels.lightUpTo);
        if (light && std::fabs(light->at(double(view.length()) / 2) + 1 - double(edge.depth)) <= 2) {
          lines[s] = light;
          continue;
        }
      }
      lines[s] = frameEdge(view, long(edge.depth), edgeFilm);
      if (!lines[s]) {
        // The clear run went on past the frame's edge into a thin picture: the edge within it.
        // A slide's dark picture beside its unexposed film is placed by the film's format below.
        const auto within = clearCounts ? frameEdgeWithin(view, long(edge.border) + 2,
                                                          long(edge.depth) - 1, edgeFilm)
                                        : std::nullopt;
        const bool inside = within && within->at > long(edge.border);
        edge.depth = inside ? size_t(within->at) : edge.border;
        if (inside) lines[s] = within->line;
      }
    }
  }
  if (std::isfinite(levels.lightUpTo))
    findAcrossTheFilm(grid, levels.lightUpTo, lines, edges, edgeFilm);
  // The picture lies across the middle of the film, 35 mm and 120 alike: where the film's edges
  // show on two opposite sides (bare light beyond them, or a holder's edges just inside them) and
  // the frame's straight edge on one, a picture as thin as the film along the other ends as far
  // from its film edge.
  // A frame's edge lies further from the film's edge than 3.5 % of the film's width
  // (120 film's rebate, 35 mm's holes and rebate are wider): a line nearer is edge print. A
  // holder's edge lies a little inside the film's.
  constexpr double nearestFrameEdge = 0.035, nearestBesideHolder = 0.01;
  std::optional<double> filmEdges[4];
  for (int pair = 0; pair < 2; ++pair) {
    const int a = 2 * pair, b = a + 1;
    bool held = false, atScanEdges = false;
    const bool fillsAcross = clearCounts && filmFillsAcross(pair == 0 ? rowsClear : colsClear);
    const auto filmEdge = [&](int s) -> std::optional<double> {
      const SideView view{grid, sides[s]};
      if (std::isfinite(levels.lightUpTo))
        if (const auto light = lightEdge(view, levels.lightUpTo))
          return light->at(double(view.length()) / 2) + 1;
      if (edges[s].border == 0) {
        atScanEdges = fillsAcross;
        return fillsAcross ? std::optional<double>(0.0) : std::nullopt;
      }
      held = true;
      return double(edges[s].border);
    };
    if (!lines[a] && !lines[b]) continue;
    const auto edgeA = filmEdge(a), edgeB = filmEdge(b);
    if (!edgeA || !edgeB) continue;
    filmEdges[a] = edgeA;
    filmEdges[b] = edgeB;
    const double middle = double(SideView{grid, sides[a]}.length()) / 2;
    const double across = double(SideView{grid, sides[a]}.depth()) - *edgeA - *edgeB;
    const double nearest = held ? nearestBesideHolder : nearestFrameEdge;
    const auto inFromFilm = [&](int s) {
      return lines[s]->at(middle) - (s == a ? *edgeA : *edgeB);
    };
    // (A frame right at the light, no film between, is no edge print.) A negative's frame starts
    // a cell past its line's last cell of clear film: on a thumbnail that cell tells 120's frame
    // edge from its edge print.
    const double firstCell = clearCounts ? 1 : 0;
    for (const int s : {a, b})
      if (lines[s] && inFromFilm(s) > 1 && inFromFilm(s) + firstCell < nearest * across) {
        lines[s].reset();
        edges[s].depth = edges[s].border;
      }
    // Edges on both sides that the middle does not bear out: one is edge print, the holes' end or
    // a picture's own edge, found where the picture is as thin as the film. The frame's edge lies
    // as far in as the film's format puts it: 35 mm's picture leaves 5.5 mm of its 35, 120's
    // 2.75 mm of its 61.5.
    if (lines[a] && lines[b] && std::fabs(inFromFilm(a) - inFromFilm(b)) > 0.02 * across) {
      const auto offFormat = [&](int s) {
        const double share = inFromFilm(s) / across;
        return std::min(std::fabs(share - 5.5 / 35), std::fabs(share - 2.75 / 61.5));
      };
      lines[offFormat(a) > offFormat(b) ? a : b].reset();
    }
    if (lines[a].has_value() == lines[b].has_value()) continue;
    const int found = lines[a] ? a : b, other = found == a ? b : a;
    // Film taken to fill the scan shows no edge of its own: only a frame edge where a format puts
    // it, with its rebate clear from the scan's edge, bears that out, not a thin picture's edge
    // beside a thin area along the scan's edges.
    constexpr double onFormat = 0.015;
    constexpr float clearRebate = 0.7f;
    if (atScanEdges) {
      const std::vector<float>& clear = pair == 0 ? rowsClear : colsClear;
      const long last = long(std::lround(lines[found]->at(middle)));
      const long n = long(clear.size());
      const float rebate =
          found == a ? windowMean(clear, 0, last) : windowMean(clear, n - 1 - last, n - 1);
      if (formatOffset(inFromFilm(found) / across) > onFormat || rebate < clearRebate) continue;
    }
    const double mirrored = (other == a ? *edgeA : *edgeB) + inFromFilm(found);
    const double depth = double(SideView{grid, sides[other]}.depth());
    if (mirrored < 1 || mirrored + 1 >= depth / 2) continue;
    // Opposite sides run their depths the opposite way: a turned film's lines slope apart.
    lines[other] = Line{mirrored + lines[found]->slope * middle, -lines[found]->slope};
    edges[other].depth = size_t(std::lround(mirrored + 1));
  }
  if (!clearCounts) dropOutsideHoles(grid, edgeFilm, lines);
  // A slide's straight edges found on two opposite sides, before the format places any.
  const bool slideEdgedAcross = !clearCounts && ((lines[0] && lines[1]) || (lines[2] && lines[3]));
  if (!clearCounts) {
    const auto formats = slideFormatsShown(grid, edgeFilm);
    squareTurnedApart(grid, lines, edges, edgeFilm, rowsClear, colsClear, formats);
    size_t depths[4] = {edges[0].depth, edges[1].depth, edges[2].depth, edges[3].depth};
    placeByFormat(grid, lines, depths, rowsClear, colsClear, formats);
    placeCornerByFormat(grid, lines, depths, walkedDepths, rowsClear, colsClear, formats);
    for (int s = 0; s < 4; ++s) edges[s].depth = depths[s];
  }
  if (clearCounts) placeAlongTheFilm(grid, lines, edges, filmEdges, edgeFilm);
  // One straight edge of clear film alone, with no holder or bare light to show a film's edge,
  // may be a picture's own thin area: a scanner's crop has no frame.
  int straight = 0, held = 0;
  for (int s = 0; s < 4; ++s) {
    straight += lines[s].has_value();
    held += edges[s].border > 0;
  }
  if (clearCounts && straight == 1 && held == 0 && !std::isfinite(levels.lightUpTo)) return {};
  // Nor do straight edges on a negative whose film shows no edge at all (no holder, no bare light,
  // no rebate along two opposite sides of the scan): when in doubt, no frame.
  if (clearCounts && held == 0 && !std::isfinite(levels.lightUpTo) && !filmFillsAcross(rowsClear) &&
      !filmFillsAcross(colsClear))
    return {};
  size_t top = edges[0].depth, bottom = edges[1].depth;
  size_t left = edges[2].depth, right = edges[3].depth;
  if (top + bottom + left + right == 0 || left + right >= g || top + bottom >= u) return {};
  const Trims walked{top, bottom, left, right};
  // A film lying turned: its straight edges bound the frame at the crop's corners, so the crop
  // lies inside the picture, no wedge of rebate in it.
  for (int pass = 0; pass < 2; ++pass) {
    const auto inside = [](const std::optional<Line>& line, size_t from, size_t to, size_t now) {
      if (!line || to <= from) return now;
      const double end = std::max(line->at(double(from)), line->at(double(to - 1)));
      return std::max(now, size_t(std::max(0.0, std::ceil(end + 1))));
    };
    top = inside(lines[0], left, g - right, top);
    bottom = inside(lines[1], left, g - right, bottom);
    left = inside(lines[2], top, u - bottom, left);
    right = inside(lines[3], top, u - bottom, right);
    if (left + right >= g || top + bottom >= u) return {};
  }
  // Film taken to fill the scan with no edge of its own to show (no holder, no bare light) is
  // borne out only by a frame no thinner than its base: a scanner's crop shows a picture's thin
  // areas along two sides as such "rebates". When in doubt, no frame.
  constexpr double thinnerShare = 0.01;
  if (clearCounts && held == 0 && !std::isfinite(levels.lightUpTo) &&
      thinnerThanBase(grid, levels, Trims{top, bottom, left, right}) > thinnerShare)
    return {};

  const double wf = double(g - left - right) / double(g);
  const double hf = double(u - top - bottom) / double(u);
  const auto clearOutside = [](const std::vector<float>& clear, size_t first, size_t last) {
    return first > 0 && last > 0 && clear[first - 1] >= clearShare &&
           clear[clear.size() - last] >= clearShare;
  };
  // A film lying turned runs its clear film aslant across the rows, so no profile shows it
  // clear beside the frame; its straight frame edges on two opposite sides still do (a slide's
  // unexposed film likewise).
  const bool edgedAcross =
      (clearCounts && ((lines[0] && lines[1]) || (lines[2] && lines[3]))) || slideEdgedAcross;
  const bool betweenClearFilm = clearOutside(rowsClear, walked.top, walked.bottom) ||
                                clearOutside(colsClear, walked.left, walked.right) || edgedAcross;
  // A negative's frame is judged by its whole picture, before a turned film's crop cuts inside.
  const double area = clearCounts ? double(g - walked.left - walked.right) *
                                        double(u - walked.top - walked.bottom) / double(g * u)
                                  : wf * hf;
  if (area < (betweenClearFilm ? minStripFrameArea : minFrameArea)) return {};
  const double aspect = (wf * double(image.width())) / (hf * double(image.height()));
  if (std::max(aspect, 1.0 / aspect) > maxAspect) return {};
  // A slide's picture is never as thin as bare light: a frame holding light is none. Its
  // clearest highlights lie within a few tenths above the light, a scan exposed for the film
  // clipping the light: only cells at the light's own level count, that of the light along the
  // strip where a turned strip leaves only a sliver of it.
  if (!clearCounts && std::isfinite(levels.lightUpTo)) {
    const float atLight =
        std::min({levels.lightUpTo, lightLevel(levels), lightAlong(grid, levels)});
    size_t light = 0;
    for (size_t r = top; r < u - bottom; ++r)
      for (size_t c = left; c < g - right; ++c)
        light += grid.holds(r * g + c) && grid.density[r * g + c] <= atLight;
    if (double(light) > lightInFrame * double((u - top - bottom) * (g - left - right))) return {};
  }
  Detection found{
      Film{Result{NormRect{double(left) / double(g), double(top) / double(u), wf, hf}, true}, {}},
      {top, bottom, left, right}};
  found.film.sidesTrimmed = int(top > 0) + int(bottom > 0) + int(left > 0) + int(right > 0);
  // Each side's line runs inward along it: a clockwise turn runs the top and right edges inward
  // as they go, the bottom and left outward. A negative's lines weigh by their length: a short
  // edge's slope, fitted over fewer cells, tells the turn less surely.
  double slopes = 0, counted = 0;
  for (int s = 0; s < 4; ++s) {
    if (!lines[s]) continue;
    const double weight = clearCounts ? double(SideView{grid, sides[s]}.length()) : 1.0;
    slopes += weight * turnSign(s) * lines[s]->slope;
    counted += weight;
  }
  if (counted > 0) found.film.tilt = std::atan(slopes / counted) * 180 / std::numbers::pi;
  if (clearCounts) {
    found.film.clear = clearFilmAround(grid, levels, walked, rowsClear, colsClear);
    // Clear film between the holder's edge and the frame: the holder keeps bare light out there.
    const auto heldClear = [](const Edge& edge, const std::vector<float>& clear, bool fromEnd) {
      if (edge.border == 0 || edge.depth <= edge.border) return false;
      return clear[fromEnd ? clear.size() - edge.depth : edge.depth - 1] >= clearShare;
    };
    // As thin as the light of a scan exposed for it, it may be that light itself.
    found.film.clear.edgedFrame =
        levels.base > clearMargin && int(lines[0].has_value()) + int(lines[1].has_value()) +
                                             int(lines[2].has_value()) +
                                             int(lines[3].has_value()) >=
                                         3;
    found.film.clear.besideHolder =
        heldClear(edges[0], rowsClear, false) || heldClear(edges[1], rowsClear, true) ||
        heldClear(edges[2], colsClear, false) || heldClear(edges[3], colsClear, true);
    found.film.clear.filmAcrossTheScan = filmAcrossTheScan(grid, lines, rowsClear, colsClear);
  } else {
    found.film.unexposed = unexposedBeside(grid, levels, walked, lines);
  }
  return found;
}

// Whether the lowest cluster reaches the scan's edge along half of one side, as bare light
// around a strip does.
bool lightAtTheEdge(const Grid& grid, float lightUpTo) {
  const size_t g = size_t(grid.columns), u = size_t(grid.rows);
  const auto isLight = [&](size_t r, size_t c) {
    return grid.holds(r * g + c) && grid.density[r * g + c] <= lightUpTo;
  };
  const auto share = [](size_t count, size_t of) {
    return float(count) / float(std::max<size_t>(of, 1));
  };
  // The scan's edge is, in each column and row, its outermost cell on the scan: a straightened
  // scan's corner wedges lie beyond it.
  size_t edge[4] = {0, 0, 0, 0};
  size_t columns = 0, rows = 0;
  for (size_t c = 0; c < g; ++c) {
    size_t first = 0, last = u;
    while (first < u && !grid.holds(first * g + c)) ++first;
    while (last > first && !grid.holds((last - 1) * g + c)) --last;
    if (first == last) continue;
    ++columns;
    edge[0] += isLight(first, c);
    edge[1] += isLight(last - 1, c);
  }
  for (size_t r = 0; r < u; ++r) {
    size_t first = 0, last = g;
    while (first < g && !grid.holds(r * g + first)) ++first;
    while (last > first && !grid.holds(r * g + last - 1)) --last;
    if (first == last) continue;
    ++rows;
    edge[2] += isLight(r, first);
    edge[3] += isLight(r, last - 1);
  }
  return share(std::max(edge[0], edge[1]), columns) >= lightEdgeShare ||
         share(std::max(edge[2], edge[3]), rows) >= lightEdgeShare;
}

}  // namespace

Film findFilm(const LinearImage& image, FilmMode mode) { return findFilm(image, mode, 0); }

namespace {

// The film found on the scan's grid, with the bound below which its samples are bare light.
Film filmOn(Grid grid, const LinearImage& image, FilmMode mode, double straightenedBy) {
  if (grid.density.empty()) return {};
  markWedges(grid, image.width(), image.height(), straightenedBy);
  const auto levels = filmLevels(grid, mode);
  if (!levels) return {};
  // Bare light told apart by its own evidence: the thinnest level, a clear step below the next,
  // lying in bands along the scan's sides that end at the film's straight edge. A thinner cluster
  // without them may be a sliver of light, the sprocket holes or a picture's own thin area.
  std::optional<Levels> lit;
  std::optional<Levels> above;
  if (levels->limit - opaqueMargin > brightestLight) {
    // Nothing thin enough for light: the thinnest level is film (a strip filling the scan).
  } else if (levels->bareLightApart) {
    // The cluster may reach up to the base's own grain: the light stops a gap below the base.
    Levels candidate = *levels;
    candidate.lightUpTo =
        levels->clipped ? levels->belowBase : std::min(levels->belowBase, levels->base - lightGap);
    // Inside a holder, or on a strip filling the scan, the light may show through the holes alone.
    if (lightBands(grid, candidate, mode) ||
        (mode != FilmMode::positive && holesShow(grid, candidate.lightUpTo)))
      lit = candidate;
  } else if (lightAtTheEdge(grid, levels->base + clearMargin)) {
    // A wider surround of bare light than the spread test separates passes for the film base.
    above = levelsAboveLight(grid, *levels);
    if (above) above->lightUpTo = std::min(above->lightUpTo, above->base - lightGap);
    // A dark slide's picture lies mostly denser than the light's own range: its light still
    // shows by its bands, at the light's own level.
    if (!above && mode == FilmMode::positive) {
      above = *levels;
      above->bareLightApart = true;
      above->lightUpTo = lightLevel(*levels);
    }
    if (above && lightBands(grid, *above, mode)) lit = above;
  }
  // Nothing on a negative is thinner than its base; a slide's highlights may lie anywhere above
  // the light.
  const float lightBelow =
      !lit                         ? -std::numeric_limits<float>::infinity()
      : mode == FilmMode::positive ? lit->lightUpTo
                                   : std::max(lit->lightUpTo, lit->base - lightGap);
  if (lit) {
    Film film = detectWith(grid, *lit, image, mode).film;
    film.lightBelow = lightBelow;
    return film;
  }
  // Without bands a thinner cluster reaching the scan's edge is the film's own rebate along it.
  return detectWith(grid, *levels, image, mode).film;
}

}  // namespace

Film findFilm(const LinearImage& image, FilmMode mode, double straightenedBy) {
  return filmOn(cellDensities(image), image, mode, straightenedBy);
}

Film findFilmStraightening(const LinearImage& scan, FilmMode mode, double angle) {
  if (!Geometry::straightening(scan, angle).turned) return findFilm(scan, mode, angle);
  const PlanePool::Plane luminance = luminancePlane(scan, nullptr);
  return filmOn(turnedCellDensities(scan, luminance.data(), angle), scan, mode, angle);
}

BothWays findFilmBothWays(const LinearImage& scan, FilmMode mode, double angle) {
  if (!Geometry::straightening(scan, angle).turned)
    return {findFilm(scan, mode, angle), findFilm(scan, mode, 0)};
  Grid asItLies = cellDensities(scan, false);
  const PlanePool::Plane luminance = luminancePlane(scan, &asItLies);
  Grid turned = turnedCellDensities(scan, luminance.data(), angle);
  return {filmOn(std::move(turned), scan, mode, angle),
          filmOn(std::move(asItLies), scan, mode, 0)};
}

float bareLightBelow(const Film& film, int64_t width, int64_t height) {
  if (std::isfinite(film.lightBelow)) return film.lightBelow;
  int64_t clearArea = 0;
  for (const PixelRect& a : film.clear.areas) clearArea += a.w * a.h;
  if (!film.frame.found || !film.clear.bareLightApart ||
      double(clearArea) < minClearFilmShare * double(width) * double(height))
    return -std::numeric_limits<float>::infinity();
  return film.clear.bareLightBelow;
}

}  // namespace AutoCrop
