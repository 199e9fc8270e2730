#include "Conversion/Analyzer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "Color/LuminanceWeights.h"
#include "Conversion/Geometry.h"
#include "Support/ParallelFor.h"
#include "Support/PlanePool.h"
#include "Support/VectorMath.h"

namespace {

constexpr float outlierMargin = 2.5f;
constexpr double robustBaseQuantile = 0.001;
constexpr double insetLimit = 0.45;
constexpr float transmissionFloor = 1e-6f;

struct Region {
  int64_t x0, x1, y0, y1;
};

// Integer part of a non-negative product, clamped in floating point first.
int64_t truncated(double value, int64_t limit) {
  return static_cast<int64_t>(std::clamp(value, 0.0, static_cast<double>(limit)));
}

// Each side at the pixel boundary nearest its place: a small image then keeps as much of the
// picture at the region's edges as a large one, within half a pixel.
Region insetRegion(int64_t width, int64_t height, double analysisInset) {
  const double inset = std::isnan(analysisInset) ? 0.0 : std::clamp(analysisInset, 0.0, insetLimit);
  const auto nearest = [](double at, int64_t limit) { return truncated(at + 0.5, limit); };
  Region r{};
  r.x0 = nearest(inset * width, width);
  r.x1 = std::max(nearest((1 - inset) * width, width), r.x0 + 1);
  r.y0 = nearest(inset * height, height);
  r.y1 = std::max(nearest((1 - inset) * height, height), r.y0 + 1);
  return r;
}

int64_t sampleStride(const Region& r, int64_t maxSamples) {
  const double area = static_cast<double>((r.x1 - r.x0) * (r.y1 - r.y0));
  const double s = std::sqrt(area / static_cast<double>(std::max<int64_t>(1, maxSamples)));
  return std::max<int64_t>(1, truncated(s, int64_t{1} << 40));
}

// Index round(p · (count − 1)), halves away from zero, with p clamped to 0…1.
size_t percentileIndex(double p, size_t count) {
  const double clamped = std::isnan(p) ? 0.0 : std::clamp(p, 0.0, 1.0);
  return static_cast<size_t>(std::llround(clamped * static_cast<double>(count - 1)));
}

// The densities of the finite samples, per channel in row order, on planes from the pool: the
// sampling writes every value it keeps, and a measurement after another takes their memory
// without new pages to fault.
struct Sampled {
  Sampled(size_t slots, bool withPlaces)
      : densities{PlanePool::Plane(slots), PlanePool::Plane(slots), PlanePool::Plane(slots)},
        places(withPlaces ? slots : 0) {}
  std::array<PlanePool::Plane, 3> densities;
  // Where kept, each sample's slot on the columns × rows sampling grid (a float holds it exactly
  // up to 2^24), moved with the densities.
  PlanePool::Plane places;
  int64_t columns = 0, rows = 0;
  size_t count = 0;
  std::array<float, 3> maxima{0, 0, 0};

  bool hasPlaces() const { return places.size() > 0; }
  // Moves sample `from` to `to` in every list.
  void move(size_t from, size_t to) {
    for (auto& plane : densities) plane.data()[to] = plane.data()[from];
    if (hasPlaces()) places[to] = places[from];
  }
};

// A downscaled scan mixes bare light into the film within this many of its pixels of the light's
// edge (the resampler holds each value to its kernel's central lobe): around the sprocket holes
// of a thumbnail, such samples pass the light's bound thinner than the base in some channels.
// The same holds beside an opaque holder, whose mixed rim is denser than the picture. Only on
// negatives, where nothing is as thin as the light but the light: a slide's highlights may be,
// and the picture beside them is its own.
constexpr int64_t negativeLightReach = 2;

// Marks the samples within reach of a light sample on the columns × rows sampling grid.
// Spread along each row, then across the rows, each grid row on its own.
std::vector<uint8_t> nearLight(const std::vector<uint8_t>& light, int64_t columns, int64_t rows,
                               int64_t reach) {
  std::vector<uint8_t> alongRows(light.size(), 0), near(light.size(), 0);
  parallelForRows(rows, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y) {
      const uint8_t* in = light.data() + y * columns;
      uint8_t* out = alongRows.data() + y * columns;
      for (int64_t x = 0; x < columns; ++x)
        if (in[x])
          std::fill(out + std::max<int64_t>(0, x - reach), out + std::min(columns, x + reach + 1),
                    uint8_t{1});
    }
  });
  parallelForRows(rows, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y) {
      uint8_t* out = near.data() + y * columns;
      for (int64_t k = std::max<int64_t>(0, y - reach); k <= std::min(rows - 1, y + reach); ++k) {
        const uint8_t* in = alongRows.data() + k * columns;
        for (int64_t x = 0; x < columns; ++x) out[x] |= in[x];
      }
    }
  });
  return near;
}

// Leaves the samples near light out of each row's slot, closing the slot up, and counts the rest.
void leaveOutNearLight(Sampled& result, std::vector<size_t>& counts,
                       const std::vector<uint8_t>& near) {
  const int64_t columns = result.columns;
  parallelForRows(result.rows, [&](int64_t begin, int64_t end) {
    for (int64_t gridRow = begin; gridRow < end; ++gridRow) {
      const size_t first = static_cast<size_t>(gridRow * columns);
      size_t out = first;
      for (size_t i = first; i < first + counts[static_cast<size_t>(gridRow)]; ++i) {
        if (near[static_cast<size_t>(result.places[i])]) continue;
        result.move(i, out);
        ++out;
      }
      counts[static_cast<size_t>(gridRow)] = out - first;
    }
  });
}

// Rows of the sampling grid in parallel: each grid row fills its own slot of `columns` values
// per channel and turns them into densities while they are in the cache; the slots are closed up
// in row order afterwards when a non-finite sample left a gap.
// Samples whose luminance lies above lightAbove (bare light) are skipped like non-finite ones,
// and so are those within mixReach pixels of them. With a mixReach, each sample's place on the
// grid is kept, for the outliers' rejection to find the samples beside a rejected area.
// The region lies on the image's straightened frame; a turned frame is turned only where sampled.
Sampled sample(const Geometry::Straightening& image, const Region& r, int64_t stride,
               bool blackAndWhite, float lightAbove, int64_t mixReach) {
  const int64_t columns = (r.x1 - r.x0 + stride - 1) / stride;
  const int64_t rows = (r.y1 - r.y0 + stride - 1) / stride;
  const auto slots = static_cast<size_t>(columns * rows);
  const bool placed = mixReach > 0 && slots <= (size_t{1} << 24);
  Sampled result(slots, placed);
  result.columns = columns;
  result.rows = rows;
  const bool leaveOutLight = !std::isnan(lightAbove);
  // Where light is left out: which samples were light.
  const bool nearToo = leaveOutLight && placed;
  std::vector<uint8_t> light(nearToo ? slots : 0, 0);
  std::vector<size_t> counts(static_cast<size_t>(rows));
  std::vector<std::array<float, 3>> rowMaxima(static_cast<size_t>(rows));
  parallelForRows(rows, [&](int64_t begin, int64_t end) {
    std::vector<float> turnedRow(image.turned ? static_cast<size_t>(columns * 4) : 0);
    for (int64_t gridRow = begin; gridRow < end; ++gridRow) {
      const Geometry::PixelSpan row = Geometry::straightenedRow(
          image, r.y0 + gridRow * stride, r.x0, stride, columns, turnedRow.data());
      const auto first = static_cast<size_t>(gridRow * columns);
      float* red = result.densities[0].data() + first;
      float* green = result.densities[1].data() + first;
      float* blue = result.densities[2].data() + first;
      std::array<float, 3> maxima{0, 0, 0};
      size_t n = 0;
      for (int64_t i = 0; i < columns; ++i) {
        const float* pixel = row.pixels + i * row.apart;
        float R = pixel[0], G = pixel[1], B = pixel[2];
        if (!std::isfinite(R) || !std::isfinite(G) || !std::isfinite(B)) continue;
        if (leaveOutLight && LuminanceWeights::luminanceOf(R, G, B) > lightAbove) {
          if (nearToo) light[first + static_cast<size_t>(i)] = 1;
          continue;
        }
        if (placed) result.places[first + n] = static_cast<float>(first + static_cast<size_t>(i));
        maxima[0] = std::max(maxima[0], R);
        maxima[1] = std::max(maxima[1], G);
        maxima[2] = std::max(maxima[2], B);
        if (blackAndWhite) R = G = B = LuminanceWeights::luminanceOf(R, G, B);
        red[n] = std::max(R, transmissionFloor);
        green[n] = std::max(G, transmissionFloor);
        blue[n] = std::max(B, transmissionFloor);
        ++n;
      }
      for (float* values : {red, green, blue}) {
        VectorMath::log10(values, values, n);
        for (size_t i = 0; i < n; ++i) values[i] = -values[i];
      }
      counts[static_cast<size_t>(gridRow)] = n;
      rowMaxima[static_cast<size_t>(gridRow)] = maxima;
    }
  });
  for (const auto& maxima : rowMaxima)
    for (int c = 0; c < 3; ++c) result.maxima[c] = std::max(result.maxima[c], maxima[c]);
  if (nearToo && std::find(light.begin(), light.end(), 1) != light.end()) {
    leaveOutNearLight(result, counts,
                      nearLight(light, columns, rows, (mixReach + stride - 1) / stride));
  }
  for (int64_t gridRow = 0; gridRow < rows; ++gridRow) {
    const size_t n = counts[static_cast<size_t>(gridRow)];
    const auto first = static_cast<size_t>(gridRow * columns);
    if (result.count != first) {
      for (auto& plane : result.densities)
        std::copy(plane.data() + first, plane.data() + first + n, plane.data() + result.count);
      if (placed)
        std::copy(result.places.data() + first, result.places.data() + first + n,
                  result.places.data() + result.count);
    }
    result.count += n;
  }
  return result;
}

// The values that sorted positions `ranks` (each below `count`) would hold, as std::nth_element
// would place them. A spread-out subsample brackets each rank between two of its values; one
// pass counts the values below, at the lower end and strictly inside each bracket, and only when
// the rank lies strictly inside are those values gathered and selected among. Flat patches
// repeat one value many times: they are counted, never gathered. A bracket that misses its rank
// (a subsample far from the whole) falls back to a selection over all values.
template <size_t N>
std::array<float, N> atRanks(const float* values, size_t count,
                             const std::array<size_t, N>& ranks) {
  const auto selectAll = [&] {
    std::vector<float> all(values, values + count);
    std::array<float, N> result{};
    for (size_t k = 0; k < N; ++k) {
      const auto at = all.begin() + static_cast<std::ptrdiff_t>(ranks[k]);
      std::nth_element(all.begin(), at, all.end());
      result[k] = *at;
    }
    return result;
  };
  constexpr size_t subsampleSize = 16384;
  if (count <= 16 * subsampleSize) return selectAll();

  const size_t step = count / subsampleSize;
  std::vector<float> subsample;
  subsample.reserve(count / step + 1);
  for (size_t i = 0; i < count; i += step) subsample.push_back(values[i]);
  const double last = static_cast<double>(subsample.size() - 1);
  const auto subsampleAt = [&](double position) {
    const auto at =
        subsample.begin() + static_cast<std::ptrdiff_t>(std::clamp(position, 0.0, last));
    std::nth_element(subsample.begin(), at, subsample.end());
    return *at;
  };
  std::array<float, N> low{}, high{};
  for (size_t k = 0; k < N; ++k) {
    const double q = static_cast<double>(ranks[k]) / static_cast<double>(count - 1);
    const double spread = 4 * std::sqrt(last * q * (1 - q)) + 8;
    low[k] = subsampleAt(std::floor(q * last - spread));
    high[k] = subsampleAt(std::ceil(q * last + spread));
  }
  // Counted in 32-bit lanes a block at a time, so the comparisons run as vectors.
  std::array<size_t, N> below{}, atLow{}, between{};
  constexpr size_t block = size_t{1} << 20;
  for (size_t first = 0; first < count; first += block) {
    const size_t last = std::min(count, first + block);
    for (size_t k = 0; k < N; ++k) {
      const float lo = low[k], hi = high[k];
      uint32_t under = 0, at = 0, within = 0;
      for (size_t i = first; i < last; ++i) {
        const float value = values[i];
        under += value < lo;
        at += value == lo;
        within += (lo < value) & (value < hi);
      }
      below[k] += under;
      atLow[k] += at;
      between[k] += within;
    }
  }
  // Each rank lies below its bracket (a miss), at its lower end, strictly inside, at its upper
  // end, or beyond (a miss).
  std::array<float, N> result{};
  std::array<size_t, N> insideRank{};
  std::array<bool, N> gather{};
  for (size_t k = 0; k < N; ++k) {
    const float lo = low[k], hi = high[k];
    if (ranks[k] < below[k]) return selectAll();
    size_t rank = ranks[k] - below[k];
    if (rank < atLow[k]) {
      result[k] = lo;
      continue;
    }
    rank -= atLow[k];
    if (rank < between[k]) {
      gather[k] = true;
      insideRank[k] = rank;
      continue;
    }
    if (lo == hi) return selectAll();
    const auto atHigh = static_cast<size_t>(std::count(values, values + count, hi));
    if (rank - between[k] >= atHigh) return selectAll();
    result[k] = hi;
  }
  if (std::none_of(gather.begin(), gather.end(), [](bool g) { return g; })) return result;
  // One pass gathers the values strictly inside every bracket that holds its rank there.
  std::array<std::vector<float>, N> inside;
  std::array<float*, N> out{};
  for (size_t k = 0; k < N; ++k) {
    if (!gather[k]) continue;
    inside[k].resize(between[k]);
    out[k] = inside[k].data();
  }
  for (size_t i = 0; i < count; ++i) {
    const float value = values[i];
    for (size_t k = 0; k < N; ++k)
      if (gather[k] && low[k] < value && value < high[k]) *out[k]++ = value;
  }
  for (size_t k = 0; k < N; ++k) {
    if (!gather[k]) continue;
    const auto at = inside[k].begin() + static_cast<std::ptrdiff_t>(insideRank[k]);
    std::nth_element(inside[k].begin(), at, inside[k].end());
    result[k] = *at;
  }
  return result;
}

bool enoughKept(size_t kept, size_t n) { return n < 2000 ? kept >= 100 : kept >= n / 20; }

// The samples within reach (in grid steps) of a rejected area, on the sampling grid: of rejected
// samples with at least five of their eight neighbours rejected, as along the side of a band
// two samples wide or at the region's edge. A downscaled scan mixes an opaque holder into the
// film beside it: a rim denser than the picture's dense end yet under the limit, which on a
// thumbnail is a larger part of the samples than at full size. A lone dense pixel or a thin line
// of the picture is no such area.
std::vector<uint8_t> besideRejected(const Sampled& sampled, const std::vector<uint64_t>& keep,
                                    int64_t reach) {
  const int64_t columns = sampled.columns, rows = sampled.rows;
  std::vector<uint8_t> rejected(static_cast<size_t>(columns * rows), 0), core(rejected.size(), 0);
  for (size_t i = 0; i < sampled.count; ++i)
    if (!(keep[i / 64] >> (i % 64) & 1)) rejected[static_cast<size_t>(sampled.places[i])] = 1;
  // Beyond the grid counts as rejected: a holder runs on past the measured region.
  const auto at = [&](int64_t x, int64_t y) {
    return x < 0 || y < 0 || x >= columns || y >= rows ||
           rejected[static_cast<size_t>(y * columns + x)];
  };
  parallelForRows(rows, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y)
      for (int64_t x = 0; x < columns; ++x) {
        if (!rejected[static_cast<size_t>(y * columns + x)]) continue;
        int around = 0;
        for (int64_t dy = -1; dy <= 1; ++dy)
          for (int64_t dx = -1; dx <= 1; ++dx) around += at(x + dx, y + dy);
        core[static_cast<size_t>(y * columns + x)] = around - 1 >= 5;
      }
  });
  return nearLight(core, columns, rows, reach);
}

// Drops samples denser than the robust film base plus the margin in any channel, when enough
// remain and something was dropped: each channel's list is closed up in place. With a rimReach
// and the samples' places, the samples that far beside a rejected area go too, when enough
// remain without them.
void rejectOutliers(Sampled& sampled, int64_t rimReach) {
  const size_t n = sampled.count;
  const size_t k =
      static_cast<size_t>(std::llround(static_cast<double>(n - 1) * robustBaseQuantile));
  std::array<float, 3> limit{};
  parallelFor(3, [&](int64_t c) {
    limit[c] = atRanks<1>(sampled.densities[c].data(), n, {k})[0] + outlierMargin;
  });
  // One bit a sample; blocks of whole words, so each block writes only its own.
  std::vector<uint64_t> keep((n + 63) / 64);
  constexpr int64_t block = 1 << 16;
  const auto blocks = static_cast<int64_t>((n + block - 1) / block);
  std::vector<size_t> keptInBlock(static_cast<size_t>(blocks));
  const float *red = sampled.densities[0].data(), *green = sampled.densities[1].data(),
              *blue = sampled.densities[2].data();
  parallelForRows(blocks, [&](int64_t begin, int64_t end) {
    for (int64_t b = begin; b < end; ++b) {
      size_t count = 0;
      const auto last = std::min(n, static_cast<size_t>((b + 1) * block));
      for (auto i = static_cast<size_t>(b * block); i < last; ++i) {
        const bool kept = red[i] <= limit[0] && green[i] <= limit[1] && blue[i] <= limit[2];
        keep[i / 64] |= static_cast<uint64_t>(kept) << (i % 64);
        count += kept;
      }
      keptInBlock[static_cast<size_t>(b)] = count;
    }
  });
  size_t kept = 0;
  for (const size_t count : keptInBlock) kept += count;
  if (!enoughKept(kept, n) || kept == n) return;
  if (rimReach > 0 && sampled.hasPlaces()) {
    const std::vector<uint8_t> rim = besideRejected(sampled, keep, rimReach);
    std::vector<uint64_t> narrower = keep;
    parallelForRows(blocks, [&](int64_t begin, int64_t end) {
      for (int64_t b = begin; b < end; ++b) {
        size_t count = 0;
        const auto last = std::min(n, static_cast<size_t>((b + 1) * block));
        for (auto i = static_cast<size_t>(b * block); i < last; ++i) {
          if (!(narrower[i / 64] >> (i % 64) & 1)) continue;
          if (rim[static_cast<size_t>(sampled.places[i])]) {
            narrower[i / 64] &= ~(uint64_t{1} << (i % 64));
          } else {
            ++count;
          }
        }
        keptInBlock[static_cast<size_t>(b)] = count;
      }
    });
    size_t keptNarrower = 0;
    for (const size_t count : keptInBlock) keptNarrower += count;
    if (enoughKept(keptNarrower, n)) {
      keep = std::move(narrower);
      kept = keptNarrower;
    }
  }
  parallelFor(3, [&](int64_t c) {
    float* list = sampled.densities[c].data();
    size_t out = 0;
    for (size_t i = 0; i < n; ++i)
      if (keep[i / 64] >> (i % 64) & 1) list[out++] = list[i];
  });
  sampled.count = kept;
}

// A pixel sampled on a side of a cell grid: its first cell and the part of the pixel (0…1)
// inside that cell and inside the next.
struct Share {
  int64_t cell = 0;
  std::array<double, 2> weight{};
};

// One side of a cell grid that lies at exact, fractional pixel bounds, from `from` to `to`:
// `cells` cells of equal size, each at least a pixel wide, over pixels first…last − 1.
struct CellSide {
  double from = 0, to = 0;
  int64_t cells = 0;
  int64_t first = 0, last = 0;

  double size() const { return (to - from) / static_cast<double>(cells); }
  double boundOf(int64_t cell) const { return from + static_cast<double>(cell) * size(); }
  // The part of pixel p inside cell c.
  double weight(int64_t p, int64_t c) const {
    const double lo = std::max({static_cast<double>(p), boundOf(c), from});
    const double hi = std::min({static_cast<double>(p + 1), boundOf(c + 1), to});
    return std::max(0.0, hi - lo);
  }
  // The pixels that reach into cell c.
  std::pair<int64_t, int64_t> pixelsOf(int64_t c) const {
    const auto lo = static_cast<int64_t>(std::floor(boundOf(c)));
    const auto hi = static_cast<int64_t>(std::ceil(boundOf(c + 1)));
    return {std::max(first, lo), std::min(last, hi)};
  }
  // The shares of the pixels first, first + stride, …
  std::vector<Share> shares(int64_t stride) const {
    std::vector<Share> out;
    for (int64_t p = first; p < last; p += stride) {
      Share s;
      s.cell = std::clamp<int64_t>(static_cast<int64_t>(std::floor(
                                       (std::max(static_cast<double>(p), from) - from) / size())),
                                   0, cells - 1);
      s.weight[0] = weight(p, s.cell);
      s.weight[1] = s.cell + 1 < cells ? weight(p, s.cell + 1) : 0.0;
      out.push_back(s);
    }
    return out;
  }
};

struct CellGrid {
  CellSide columns, rows;
};

// The grid of cells over rect (on the scan's straightened frame) less the inset, at the exact
// fractions of the frame where its bounds fall: pixels the bounds cut count in part. A grid laid
// on whole pixels covers a part of the picture up to a pixel larger or smaller on each side, a
// quarter of a cell on a thumbnail, and where a cell holds the edge of a small dense area (the
// corner of a foreground the inset cuts off), its mean moved with the rounding.
CellGrid cellGrid(const LinearImage& image, const NormRect& rect, double analysisInset,
                  int64_t cellsOnLongSide) {
  const NormRect r = rect.clamped(0.02);
  const double inset = std::isnan(analysisInset) ? 0.0 : std::clamp(analysisInset, 0.0, insetLimit);
  const auto side = [&](double start, double length, int64_t pixels) {
    CellSide s;
    s.from = std::clamp((start + inset * length) * static_cast<double>(pixels), 0.0,
                        static_cast<double>(pixels));
    s.to = std::clamp((start + (1 - inset) * length) * static_cast<double>(pixels), s.from,
                      static_cast<double>(pixels));
    s.first = static_cast<int64_t>(std::floor(s.from));
    s.last = std::max(s.first, static_cast<int64_t>(std::ceil(s.to)));
    return s;
  };
  CellGrid grid{side(r.x, r.w, image.width()), side(r.y, r.h, image.height())};
  const double longSide =
      std::max(grid.columns.to - grid.columns.from, grid.rows.to - grid.rows.from);
  const double cellSide = longSide / static_cast<double>(std::max<int64_t>(1, cellsOnLongSide));
  for (CellSide* s : {&grid.columns, &grid.rows}) {
    const double length = s->to - s->from;
    const auto most = static_cast<int64_t>(std::floor(length));
    s->cells = cellSide > 0 ? std::clamp<int64_t>(std::llround(length / cellSide),
                                                  std::min<int64_t>(1, most), most)
                            : 0;
  }
  return grid;
}

}  // namespace

namespace Analyzer {

std::optional<std::array<double, 3>> filmBase(const LinearImage& image,
                                              const std::vector<PixelRect>& areas,
                                              const ConversionSettings& settings,
                                              int64_t maxSamples) {
  return filmBase(image, 0, areas, settings, maxSamples);
}

std::optional<std::array<double, 3>> filmBase(const LinearImage& image, double angle,
                                              const std::vector<PixelRect>& areas,
                                              const ConversionSettings& settings,
                                              int64_t maxSamples) {
  constexpr size_t fewestSamples = 100;
  // The straightened frame has the image's size.
  const Geometry::Straightening frame = Geometry::straightening(image, angle);
  std::vector<PixelRect> inside;
  double area = 0;
  for (const PixelRect& a : areas) {
    const int64_t x0 = std::max<int64_t>(a.x, 0), y0 = std::max<int64_t>(a.y, 0);
    const int64_t x1 = std::min(a.x + a.w, image.width());
    const int64_t y1 = std::min(a.y + a.h, image.height());
    if (x1 <= x0 || y1 <= y0) continue;
    inside.push_back({x0, y0, x1 - x0, y1 - y0});
    area += static_cast<double>((x1 - x0) * (y1 - y0));
  }
  const double s = std::sqrt(area / static_cast<double>(std::max<int64_t>(1, maxSamples)));
  const int64_t stride = std::max<int64_t>(1, truncated(s, int64_t{1} << 40));
  const bool blackAndWhite = settings.mode == FilmMode::bwNegative;
  std::array<std::vector<float>, 3> densities;
  for (auto& list : densities) list.reserve(static_cast<size_t>(area) / size_t(stride * stride) + 1);
  std::vector<float> turnedRow;
  // One grid over the whole image, so neighbouring areas do not sample their seams twice.
  for (const PixelRect& a : inside) {
    const int64_t firstRow = (a.y + stride - 1) / stride * stride;
    const int64_t firstColumn = (a.x + stride - 1) / stride * stride;
    if (firstColumn >= a.x + a.w) continue;
    const int64_t columns = (a.x + a.w - firstColumn + stride - 1) / stride;
    if (frame.turned) turnedRow.resize(std::max(turnedRow.size(), static_cast<size_t>(columns * 4)));
    for (int64_t y = firstRow; y < a.y + a.h; y += stride) {
      const Geometry::PixelSpan row =
          Geometry::straightenedRow(frame, y, firstColumn, stride, columns, turnedRow.data());
      for (int64_t i = 0; i < columns; ++i) {
        const float* pixel = row.pixels + i * row.apart;
        float R = pixel[0], G = pixel[1], B = pixel[2];
        if (!std::isfinite(R) || !std::isfinite(G) || !std::isfinite(B)) continue;
        if (blackAndWhite) R = G = B = LuminanceWeights::luminanceOf(R, G, B);
        densities[0].push_back(std::max(R, transmissionFloor));
        densities[1].push_back(std::max(G, transmissionFloor));
        densities[2].push_back(std::max(B, transmissionFloor));
      }
    }
  }
  const size_t count = densities[0].size();
  if (count < fewestSamples) return std::nullopt;
  for (auto& list : densities) {
    VectorMath::log10(list.data(), list.data(), count);
    for (float& value : list) value = -value;
  }
  std::array<double, 3> base{};
  for (int c = 0; c < 3; ++c) base[c] = atRanks<1>(densities[c].data(), count, {count / 2})[0];
  return base;
}

std::optional<std::array<double, 3>> denseEnd(const LinearImage& image,
                                              const ConversionSettings& settings,
                                              int64_t cellsOnLongSide, int64_t maxSamples) {
  return denseEnd(image, 0, NormRect::full, settings, cellsOnLongSide, maxSamples);
}

std::optional<std::array<double, 3>> denseEnd(const LinearImage& scan, double angle,
                                              const NormRect& rect,
                                              const ConversionSettings& settings,
                                              int64_t cellsOnLongSide, int64_t maxSamples) {
  const CellGrid grid = cellGrid(scan, rect, settings.analysisInset, cellsOnLongSide);
  if (grid.columns.cells == 0 || grid.rows.cells == 0) return std::nullopt;
  const Region pixels{grid.columns.first, grid.columns.last, grid.rows.first, grid.rows.last};
  const int64_t stride = sampleStride(pixels, maxSamples);
  const int64_t count = (pixels.x1 - pixels.x0 + stride - 1) / stride;
  const std::vector<Share> across = grid.columns.shares(stride);
  const Geometry::Straightening frame = Geometry::straightening(scan, angle);
  const bool blackAndWhite = settings.mode == FilmMode::bwNegative;
  const int64_t columns = grid.columns.cells, rows = grid.rows.cells;
  // Per cell the transmissions of each channel weighted by the part of each pixel inside it, and
  // the summed weight, a grid row of cells at a time: each gathers the pixel rows reaching in.
  std::vector<std::array<double, 4>> sums(static_cast<size_t>(columns * rows));
  parallelForRows(rows, [&](int64_t begin, int64_t end) {
    std::vector<float> turnedRow(frame.turned ? static_cast<size_t>(count * 4) : 0);
    for (int64_t r = begin; r < end; ++r) {
      std::array<double, 4>* out = sums.data() + r * columns;
      const auto [top, bottom] = grid.rows.pixelsOf(r);
      for (int64_t y = grid.rows.first + (top - grid.rows.first + stride - 1) / stride * stride;
           y < bottom; y += stride) {
        const double inRow = grid.rows.weight(y, r);
        if (inRow <= 0) continue;
        const Geometry::PixelSpan row =
            Geometry::straightenedRow(frame, y, pixels.x0, stride, count, turnedRow.data());
        for (int64_t i = 0; i < count; ++i) {
          const float* pixel = row.pixels + i * row.apart;
          float R = pixel[0], G = pixel[1], B = pixel[2];
          if (!std::isfinite(R) || !std::isfinite(G) || !std::isfinite(B)) continue;
          if (blackAndWhite) R = G = B = LuminanceWeights::luminanceOf(R, G, B);
          const std::array<double, 3> t{std::max(R, transmissionFloor),
                                        std::max(G, transmissionFloor),
                                        std::max(B, transmissionFloor)};
          const Share& share = across[static_cast<size_t>(i)];
          for (int k = 0; k < 2; ++k) {
            const double weight = inRow * share.weight[k];
            if (weight <= 0) continue;
            std::array<double, 4>& s = out[share.cell + k];
            for (size_t c = 0; c < 3; ++c) s[c] += weight * t[c];
            s[3] += weight;
          }
        }
      }
    }
  });
  std::array<std::vector<float>, 3> densities;
  for (const auto& s : sums) {
    if (s[3] <= 0) continue;
    for (size_t c = 0; c < 3; ++c)
      densities[c].push_back(static_cast<float>(-std::log10(s[c] / s[3])));
  }
  if (densities[0].empty()) return std::nullopt;
  std::array<double, 3> dense{};
  for (size_t c = 0; c < 3; ++c) {
    std::vector<float>& list = densities[c];
    const auto at = list.begin() +
                    static_cast<std::ptrdiff_t>(percentileIndex(settings.whiteClip, list.size()));
    std::nth_element(list.begin(), at, list.end());
    dense[c] = *at;
  }
  return dense;
}

FilmAnalysis analyze(const LinearImage& image, const ConversionSettings& settings,
                     int64_t maxSamples) {
  return analyze(image, settings, maxSamples, -std::numeric_limits<double>::infinity());
}

FilmAnalysis analyze(const LinearImage& image, const ConversionSettings& settings,
                     int64_t maxSamples, double bareLightBelow) {
  return analyze(image, 0, NormRect::full, settings, maxSamples, bareLightBelow);
}

FilmAnalysis analyze(const LinearImage& scan, double angle, const NormRect& rect,
                     const ConversionSettings& settings, int64_t maxSamples,
                     double bareLightBelow) {
  const PixelRect cut = Geometry::cutRect(scan, rect);
  Region region = insetRegion(cut.w, cut.h, settings.analysisInset);
  const int64_t stride = sampleStride(region, maxSamples);
  region = {region.x0 + cut.x, region.x1 + cut.x, region.y0 + cut.y, region.y1 + cut.y};
  // Nothing compares above NaN: without a finite bound no sample is left out.
  const float lightAbove = std::isfinite(bareLightBelow)
                               ? static_cast<float>(std::pow(10.0, -bareLightBelow))
                               : std::numeric_limits<float>::quiet_NaN();
  Sampled sampled = sample(Geometry::straightening(scan, angle), region, stride,
                           settings.mode == FilmMode::bwNegative, lightAbove,
                           settings.mode == FilmMode::positive ? 0 : negativeLightReach);
  if (sampled.count > 0) rejectOutliers(sampled, (negativeLightReach + stride - 1) / stride);

  FilmAnalysis analysis;
  const size_t count = sampled.count;
  parallelFor(3, [&](int64_t c) {
    if (count == 0) return;
    const size_t low = percentileIndex(settings.blackClip, count);
    const size_t high = percentileIndex(settings.whiteClip, count);
    const auto [dMin, atHigh] = atRanks<2>(sampled.densities[c].data(), count, {low, high});
    float dMax = atHigh;
    if (dMax - dMin < 0.02f) dMax = dMin + 0.02f;
    analysis.dMin[c] = dMin;
    analysis.dMax[c] = dMax;
  });
  for (int c = 0; c < 3; ++c) analysis.baseTransmission[c] = sampled.maxima[c];
  analysis.samples = static_cast<int64_t>(count);
  return analysis;
}

}  // namespace Analyzer
