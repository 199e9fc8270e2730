// A square plane of one value a pixel drawn by a function of the pixel centre, with a little
// uniform grain from a fixed seed: the ground the dust rules judge finds on.
#pragma once

#include <array>
#include <cmath>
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

// A square scan (RGBA, linear light) through film of the density `draw` gives each channel at a
// pixel centre, with grain shared by the channels: grain adds density alike to each, as dust does.
inline std::vector<float> grainyScan(
    int64_t size, float grain, uint64_t seed,
    const std::function<std::array<double, 3>(double, double)>& draw) {
  const auto noise = grainyPlane(size, grain, seed, [](double, double) { return 0.0f; });
  std::vector<float> rgb(size_t(size * size * 4), 1.0f);
  for (int64_t y = 0; y < size; ++y)
    for (int64_t x = 0; x < size; ++x) {
      const auto d = draw(double(x) + 0.5, double(y) + 0.5);
      for (size_t c = 0; c < 3; ++c)
        rgb[size_t((y * size + x) * 4) + c] =
            float(std::pow(10.0, -(d[c] + double(noise[size_t(y * size + x)]))));
    }
  return rgb;
}
