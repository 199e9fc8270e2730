// Colour negatives of scenes that tempt the dust passes to take picture edges for dust, clean
// or with dust laid on the film at known places: straight edges of flat areas against textured
// ones, a chart of patches (many corners) with gradient bands on a light ground, and a whole
// 35 mm strip with its sprocket holes, edge print and three frames. Deterministic; a light grain
// that is the same in the clean and the dusty version of a scene.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "Conversion/LinearImage.h"
#include "TestSupport/DustyScan.h"

namespace DustScenes {

enum class Kind { edgesOnTexture, patchChart, strip };

// A rectangle of pixels, x0…x1 × y0…y1 (pixel (i, j) covers i…i + 1).
struct Box {
  double x0;
  double y0;
  double x1;
  double y1;
  bool contains(double x, double y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// A hair: a thin line along a smooth curve, as a polyline of short straight pieces.
struct Hair {
  std::vector<DustyScan::Line> pieces;
  // Whether (x, y) lies within `reach` pixels of the hair's middle line.
  bool near(double x, double y, double reach) const;
};

// A quadratic curve from a over b to c (pixels) as a hair of `pieces` straight pieces.
Hair curvedHair(std::pair<double, double> a, std::pair<double, double> b,
                std::pair<double, double> c, double width, int pieces);

struct Scene {
  Kind kind = Kind::patchChart;
  int64_t width = 1224;
  int64_t height = 816;
  std::vector<Box> frames;  // the pictures on the film (one, or three on the strip)
  std::vector<Box> flats;   // flat areas of the picture (ground, walls, sky, patches)
  std::vector<DustyScan::Speck> specks;
  std::vector<Hair> hairs;
  float grain = 0.006f;  // standard deviation of the grain's density per pixel

  // The scan: linear transmissions as a camera scan shows them, the light table 0.9.
  LinearImage render() const;
};

// Log exposure per layer (red, green, blue).
using Exposure = std::array<double, 3>;

// Smooth value noise with lattice cells of `cell` pixels, 0…1.
double valueNoise(double x, double y, double cell, uint64_t seed);

// The densities of the colour negative's three layers, film base included, under `exposure`.
std::array<float, 3> negativeDensity(const Exposure& exposure);

// The film as a camera scan shows it: `density` three layers a pixel (`bare` pixels show the
// light table, whose density is 0), a light lens blur, the dust, and a grain shared by the layers
// that is the same with and without dust.
LinearImage scanOfFilm(int64_t width, int64_t height, const std::vector<float>& density,
                       const std::vector<char>& bare, const std::vector<DustyScan::Speck>& specks,
                       const std::vector<Hair>& hairs, float grain);

// The clean scene, or with dust: 11 specks of 3 to 10 pixels across on flat areas and on an
// edge, and a thin hair (on the chart: an arc across the light gap between the rows of patches
// whose end touches the bottom edges of the two darkest grey patches).
Scene scene(Kind kind, bool dusty);

const char* nameOf(Kind kind);

}  // namespace DustScenes
