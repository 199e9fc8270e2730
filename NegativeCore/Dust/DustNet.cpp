#include "Dust/DustNet.h"

#include <algorithm>

namespace DustNet {

namespace {

using DustNetLayers::Convolution;
using DustNetLayers::Planes;

constexpr int64_t levels = 5;
constexpr int64_t count = 18;
constexpr int64_t sides[count] = {3, 3, 3, 3, 3, 3, 3, 3, 3, 1, 3, 1, 3, 1, 3, 1, 1, 1};

// The down path's convolutions at a level below the first: two, the first at downFirst(level).
int64_t downFirst(int64_t level) { return 3 + 2 * (level - 2); }
// The projection from `level` to the level above, and (above the first level) the convolution
// of the joined maps there.
int64_t projection(int64_t level) { return 9 + 2 * (4 - level); }

}  // namespace

bool fits(const Weights& weights) {
  const auto& c = weights.convolutions;
  if (static_cast<int64_t>(c.size()) != count) return false;
  for (int64_t i = 0; i < count; ++i) {
    const auto taps = static_cast<size_t>(c[i].side * c[i].side);
    if (c[i].side != sides[i] || c[i].outputs <= 0 || c[i].inputs <= 0 ||
        c[i].weights.size() != static_cast<size_t>(c[i].outputs * c[i].inputs) * taps ||
        c[i].bias.size() != static_cast<size_t>(c[i].outputs))
      return false;
  }
  // Each convolution takes what the one before gives, except where maps are joined: the
  // encoder's features of that level first, then the projection from below.
  const auto joined = [&](int64_t i, int64_t encoder) {
    return c[i].inputs == c[encoder].outputs + c[i - 1].outputs;
  };
  for (int64_t i = 1; i < count; ++i) {
    const bool join = i == 10 || i == 12 || i == 14 || i == 16;
    if (!join && c[i].inputs != c[i - 1].outputs) return false;
  }
  return c[0].inputs == 1 && joined(10, 6) && joined(12, 4) && joined(14, 2) && joined(16, 1) &&
         c[17].outputs == 1;
}

std::vector<float> run(const Weights& weights, Workspace& work, const std::vector<float>& plane,
                       int64_t rows, int64_t columns) {
  using DustNetLayers::convolve;
  const auto& c = weights.convolutions;
  work.input.reshape(1, rows, columns);
  for (int64_t y = 0; y < rows; ++y)
    std::copy(plane.begin() + y * columns, plane.begin() + (y + 1) * columns,
              work.input.at(0, y, 0));
  convolve(c[0], {&work.input}, work.stem, true);
  convolve(c[1], {&work.stem}, work.features[0], true);
  DustNetLayers::maxPool(work.features[0], work.pooled[1]);
  convolve(c[2], {&work.pooled[1]}, work.features[1], true);
  for (int64_t level = 2; level < levels; ++level) {
    DustNetLayers::maxPool(work.features[level - 1], work.pooled[level]);
    convolve(c[downFirst(level)], {&work.pooled[level]}, work.inner[level], true);
    convolve(c[downFirst(level) + 1], {&work.inner[level]}, work.features[level], true);
  }
  // Up the levels: the projection of what the level below ends with, upsampled into the level's
  // pooled maps, which are free by then; at the first level into the stem's.
  const Planes* below = &work.features[levels - 1];
  for (int64_t level = levels - 1; level >= 1; --level) {
    Planes& projected = level == levels - 1 ? work.inner[level] : work.pooled[level];
    convolve(c[projection(level)], {below}, projected, true);
    Planes& above = level == 1 ? work.stem : work.pooled[level - 1];
    DustNetLayers::upsample(projected, above);
    if (level == 1) break;
    convolve(c[projection(level) + 1], {&work.features[level - 1], &above}, work.inner[level - 1],
             true);
    below = &work.inner[level - 1];
  }
  std::vector<float> out;
  DustNetLayers::head(c[16], c[17], {&work.features[0], &work.stem}, out);
  return out;
}

}  // namespace DustNet
