// Telling the picture's dots from dust by their extent: a find on a patch of one level wider than
// any speck, with its own edge nearly all round, lies on a dot of the scene, whatever its tone,
// colour or ground, also when the find sits off the dot's middle. Specks (soft, opaque, on a dot),
// a hair across a dot, an area's corner and plain ground are not such patches, nor is a flat
// patch denser than its ground all round, as dust is, no wider than the largest speck, unless its
// rim is softer than the grain shows the scan blurs dust.
#include "Dust/DustDots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>

#include "TestSupport/GrainyPlane.h"

namespace dust_dots_test {

namespace {

constexpr int64_t size = 160;
constexpr double mid = 80;
using Density = std::array<double, 3>;

std::vector<float> scanOf(const std::function<Density(double, double)>& draw) {
  return grainyScan(size, 0.03f, 91, draw);
}

bool inDisc(double x, double y, double cx, double cy, double r) {
  return std::hypot(x - cx, y - cy) <= r;
}

Density plus(Density d, double more) {
  for (double& c : d) c += more;
  return d;
}

const Density ground{0.9, 0.6, 0.4};
const Density dot{0.5, 0.45, 0.5};  // lighter than the ground on the scan, and of another colour
const Density darkDot{0.5, 0.2, 0.05};  // … and further off it

Spot spotAt(double x, double y, double r) {
  Spot s;
  s.x = x / size, s.y = y / size, s.r = r / size;
  return s;
}

}  // namespace

TEST(DustDots, AFlatPatchWiderThanASpeckWithItsOwnEdgeIsADot) {
  struct Case {
    std::string what;
    std::function<Density(double, double)> draw;
    double r;  // the find's radius, at the middle
    bool dot;
  };
  const auto texture = [](double x, double y) {
    return plus(ground, 0.15 * std::sin(x * 0.9) * std::cos(y * 0.7));
  };
  const std::vector<Case> cases{
      {"a dot lighter than its ground",
       [](double x, double y) { return inDisc(x, y, mid, mid, 16) ? dot : ground; }, 20, true},
      {"a dot denser than its ground, of its colour",
       [](double x, double y) { return inDisc(x, y, mid, mid, 16) ? plus(ground, 0.3) : ground; },
       20, true},
      {"a dot on gravel",
       [&](double x, double y) { return inDisc(x, y, mid, mid, 15) ? dot : texture(x, y); }, 19,
       true},
      {"a dot on the edge between two areas, of a level between theirs",
       [](double x, double y) {
         if (inDisc(x, y, mid, mid, 16)) return plus(ground, 0.4);
         return x < mid + 3 ? ground : plus(ground, 0.8);
       },
       20, true},
      {"a dot the find sits 6 px off",
       [](double x, double y) { return inDisc(x, y, mid + 5, mid + 3, 18) ? dot : ground; }, 20,
       true},
      {"a dot lighter than its ground, as wide as the largest speck",
       [](double x, double y) { return inDisc(x, y, mid, mid, 14) ? dot : ground; }, 17, true},
      {"a flat speck as large as any, 28 px across, denser than its ground all round",
       [](double x, double y) { return inDisc(x, y, mid, mid, 14) ? plus(ground, 0.4) : ground; },
       17, false},
      {"a dot no wider than a large speck",
       [](double x, double y) { return inDisc(x, y, mid, mid, 10) ? dot : ground; }, 13, false},
      {"a speck with a soft rim",
       [](double x, double y) {
         const double d = std::hypot(x - mid, y - mid);
         return plus(ground, 0.5 * std::clamp((8 - d) / 3, 0.0, 1.0));
       },
       10, false},
      {"an opaque speck",
       [](double x, double y) {
         return inDisc(x, y, mid, mid, 8) ? Density{5, 5, 5} : ground;
       },
       11, false},
      {"a speck on a dot",
       [](double x, double y) {
         if (inDisc(x, y, mid, mid, 4)) return plus(dot, 0.5);
         return inDisc(x, y, mid, mid, 18) ? dot : ground;
       },
       7, false},
      {"a speck 3 px across on a dot of strong contrast, smaller than the find's middle",
       [](double x, double y) {
         if (inDisc(x, y, mid + 1, mid - 1, 1.6)) return plus(darkDot, 0.5);
         return inDisc(x, y, mid, mid, 18) ? darkDot : ground;
       },
       6, false},
      {"a dot of strong contrast found whole, a denser clump at its middle",
       [](double x, double y) {
         if (inDisc(x, y, mid + 1, mid - 1, 1.6)) return plus(darkDot, 0.5);
         return inDisc(x, y, mid, mid, 18) ? darkDot : ground;
       },
       22, true},
      {"a hair across a dot, off its middle",
       [](double x, double y) {
         const Density under = inDisc(x, y, mid, mid, 18) ? dot : ground;
         return std::abs(y - x - 7) <= 1.5 ? plus(under, 0.5) : under;
       },
       6, false},
      {"the corner of a flat area",
       [](double x, double y) { return x < mid + 12 && y < mid + 12 ? dot : ground; }, 8, false},
      {"plain ground", [](double, double) { return ground; }, 8, false},
  };
  for (const Case& c : cases) {
    const auto rgb = scanOf(c.draw);
    std::array<DustEdges::Plane, 3> scan;
    for (size_t k = 0; k < 3; ++k) scan[k] = {rgb.data() + k, size, size, 4};
    EXPECT_EQ(DustDots::onFlatPatch(scan, {spotAt(mid, mid, c.r)}, 1), c.dot) << c.what;
  }
}

// A light lens blur, 1-2-1 each way, over a plane of size × size values.
std::vector<double> blurred(const std::vector<double>& plane) {
  std::vector<double> out(plane.size());
  for (int64_t y = 0; y < size; ++y)
    for (int64_t x = 0; x < size; ++x) {
      double sum = 0;
      for (int64_t dy = -1; dy <= 1; ++dy)
        for (int64_t dx = -1; dx <= 1; ++dx) {
          const int64_t sx = std::clamp<int64_t>(x + dx, 0, size - 1);
          const int64_t sy = std::clamp<int64_t>(y + dy, 0, size - 1);
          sum += double((2 - std::abs(dx)) * (2 - std::abs(dy))) * plane[size_t(sy * size + sx)];
        }
      out[size_t(y * size + x)] = sum / 16;
    }
  return out;
}

// A patch denser than its ground all round and no wider than the largest speck is the picture's
// only when its rim is softer than the grain beside it shows the scan to be: grain lies in the
// film and dust on it, so the scan blurs both alike, while the picture's dot was blurred by the
// camera's lens first. On a scan that blurs everything, the speck and the grain soften together.
TEST(DustDots, ADotAsWideAsTheLargestSpeckIsToldByItsSofterRim) {
  constexpr double r = 14;  // 28 px across, as the largest speck
  struct Case {
    std::string what;
    Density patch;  // what the disc adds over the ground
    int lens;       // passes of the lens's blur over the disc before the film took it
    bool scanBlur;  // the scan blurred it all, grain and dust included
    bool dot;
  };
  const Density grey{0.4, 0.4, 0.4}, tinted{0.3, 0.45, 0.7};
  const std::vector<Case> cases{
      {"a dot softened by the lens, on a sharp scan", tinted, 1, false, true},
      {"a grey dot softened by the lens, on a sharp scan", grey, 1, false, true},
      {"a dot softened by the lens, on a scan that blurs", tinted, 2, true, true},
      {"a speck as sharp as the grain", grey, 0, false, false},
      {"a speck as sharp as the grain, on a scan that blurs", grey, 0, true, false},
  };
  const auto grain = grainyPlane(size, 0.03f, 91, [](double, double) { return 0.0f; });
  for (const Case& c : cases) {
    // The share of each pixel inside the disc, as a pixel takes it in.
    std::vector<double> cover(size_t(size * size));
    for (int64_t y = 0; y < size; ++y)
      for (int64_t x = 0; x < size; ++x)
        cover[size_t(y * size + x)] = std::clamp(
            r + 0.5 - std::hypot(double(x) + 0.5 - mid, double(y) + 0.5 - mid), 0.0, 1.0);
    for (int pass = 0; pass < c.lens; ++pass) cover = blurred(cover);
    std::vector<float> rgb(size_t(size * size * 4), 1.0f);
    for (size_t k = 0; k < 3; ++k) {
      std::vector<double> density(cover.size());
      for (size_t i = 0; i < cover.size(); ++i)
        density[i] = ground[k] + c.patch[k] * cover[i] + double(grain[i]);
      if (c.scanBlur) density = blurred(density);
      for (size_t i = 0; i < density.size(); ++i)
        rgb[i * 4 + k] = float(std::pow(10.0, -density[i]));
    }
    std::array<DustEdges::Plane, 3> scan;
    for (size_t k = 0; k < 3; ++k) scan[k] = {rgb.data() + k, size, size, 4};
    EXPECT_EQ(DustDots::onFlatPatch(scan, {spotAt(mid, mid, r + 3)}, 1), c.dot) << c.what;
  }
}

// The patch is measured in pixels of the plane the network saw: on a scan twice its size, a dot
// is twice as wide, and one of a large speck's width there is no dot.
TEST(DustDots, MeasuresInThePixelsTheNetworkSaw) {
  const auto rgb =
      scanOf([](double x, double y) { return inDisc(x, y, mid, mid, 14) ? dot : ground; });
  std::array<DustEdges::Plane, 3> scan;
  for (size_t k = 0; k < 3; ++k) scan[k] = {rgb.data() + k, size, size, 4};
  EXPECT_TRUE(DustDots::onFlatPatch(scan, {spotAt(mid, mid, 18)}, 1));
  EXPECT_FALSE(DustDots::onFlatPatch(scan, {spotAt(mid, mid, 18)}, 2));
}

}  // namespace dust_dots_test
