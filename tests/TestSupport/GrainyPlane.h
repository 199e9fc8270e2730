// A square plane of one value a pixel drawn by a function of the pixel centre, with a little
// uniform grain from a fixed seed: the ground the dust rules judge finds on.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

inline std::vector<float> grainyPlane(int64_t size, float grain, uint64_t seed,
                                      const std::function<float(double, double)>& draw) {
  std::vector<float> values(size_t(size * size));
  uint64_t state = seed;
  for (int64_t y = 0; y < size; ++y)
    for (int64_t x = 0; x < size; ++x) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      const float g = grain * (float(state >> 40) / float(1 << 24) - 0.5f);
      values[size_t(y * size + x)] = draw(double(x) + 0.5, double(y) + 0.5) + g;
    }
  return values;
}
