// A small speck against an edge of the picture, taking the far side's tone and joined to it
// through the blur, is told from the edge by crossing the edge's straight line; a plain edge, a
// corner, a dot's rim and a wide tab of one side's tone do not cross it as a speck does.
#include "Dust/DustEdgeBulges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace dust_edge_bulges_test {

namespace {

constexpr int64_t size = 64;
constexpr float dark = 0.08f, light = 0.85f;

// A plane drawn by the light side and the specks at each point, blurred by the lens, with a
// little grain.
struct Scene {
  std::function<double(double x, double y)> lightShare;  // 0 or 1 at a point
  struct Speck {
    double x, y, r;
    float amount;  // added over it before the blur, signed
  };
  std::vector<Speck> specks{};
  float grain = 0.01f;
  double blur = 0.9;  // the lens, a Gaussian of this deviation (pixels)

  std::vector<float> plane() const {
    std::vector<float> values(size * size);
    uint64_t state = 777;
    const auto noise = [&] {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      return float(state >> 40) / float(1 << 24) - 0.5f;
    };
    for (int64_t y = 0; y < size; ++y)
      for (int64_t x = 0; x < size; ++x) {
        double sum = 0, weight = 0;
        for (int j = -8; j <= 8; ++j)
          for (int i = -8; i <= 8; ++i) {
            const double px = double(x) + 0.5 + i * 0.3, py = double(y) + 0.5 + j * 0.3;
            const double w = std::exp(-(i * i + j * j) * 0.09 / (2 * blur * blur));
            double v = dark + lightShare(px, py) * (light - dark);
            for (const Speck& s : specks)
              if (std::hypot(px - s.x, py - s.y) <= s.r) v += s.amount;
            sum += w * v;
            weight += w;
          }
        const float v = float(sum / weight);
        values[size_t(y * size + x)] = v + grain * 2 * noise();
      }
    return values;
  }
};

// A straight edge through (32, 32) at `degrees` from the x axis, the light side to its left.
std::function<double(double, double)> edge(double degrees, double offset = 0) {
  const double a = degrees * std::numbers::pi / 180;
  return [=](double x, double y) {
    return (-(x - 32) * std::sin(a) + (y - 32) * std::cos(a)) < offset ? 1.0 : 0.0;
  };
}

struct Case {
  std::string name;
  Scene scene;
  double cx, cy, r;  // the find
  bool lighter;
  bool speck;
};

}  // namespace

TEST(DustEdgeBulges, TellsASpeckAgainstAnEdgeFromTheEdgeItself) {
  // Horizontal edge at y = 32: light above (y < 32), dark below. A speck 3 to 4 px across
  // sits on the dark side touching the blur; the find is centred on it, as the model's is.
  const auto slanted = edge(25);
  const auto corner = [](double x, double y) { return x < 33 && y < 33 ? 1.0 : 0.0; };
  const double a = 25 * std::numbers::pi / 180;  // its speck 1.6 px onto the dark side
  const double sx = 32 - 1.6 * std::sin(a), sy = 32 + 1.6 * std::cos(a);
  const Case cases[] = {
      {"speck 3 px across on the dark side",
       {edge(0), {{32, 33.4, 1.5, 0.7f}}},
       32,
       33.4,
       5.5,
       true,
       true},
      {"speck 4 px across on a slanted edge",
       {slanted, {{sx, sy, 2.0, 0.6f}}},
       sx,
       sy,
       6,
       true,
       true},
      {"dark speck on the light side of a slide",
       {edge(0), {{32, 30.6, 1.5, -0.7f}}},
       32,
       30.6,
       5.5,
       false,
       true},
      {"dust darkening where it prints lighter is no speck",
       {edge(0), {{32, 30.6, 1.5, -0.7f}}},
       32,
       30.6,
       5.5,
       true,
       false},
      {"plain edge", {edge(0)}, 32, 33, 5.5, true, false},
      {"plain slanted edge", {slanted}, 33, 31, 7, true, false},
      // A corner's tip crosses the line through its ring's two meetings as a speck would, but no
      // straight step explains that ring.
      {"light corner, small find at its tip", {corner}, 33, 33, 4.5, true, false},
      {"light corner, larger find off its tip", {corner}, 34.5, 34.5, 7, true, false},
      {"rim of a light dot 20 px across",
       {[](double x, double y) { return std::hypot(x - 32, y - 22) < 10 ? 1.0 : 0.0; }},
       32,
       33,
       5.5,
       true,
       false},
      {"tab of the light side 7 px wide",
       {[](double x, double y) {
         return y < 32 || (y < 37 && std::abs(x - 32) < 3.5) ? 1.0 : 0.0;
       }},
       32,
       34,
       7,
       true,
       false},
  };
  for (const Case& c : cases) {
    const std::vector<float> values = c.scene.plane();
    const DustEdges::Plane plane{values.data(), size, size};
    EXPECT_EQ(DustEdgeBulges::holdsSpeck(plane, c.cx, c.cy, c.r, c.lighter), c.speck) << c.name;
  }
}

TEST(DustEdgeBulges, TheEdgeRuleAloneTakesSuchASpeckForTheEdge) {
  // Why the check is needed: the speck joins the light side through the blur.
  Scene scene{edge(0), {{32, 33.4, 1.5, 0.7f}}};
  const std::vector<float> values = scene.plane();
  const DustEdges::Plane plane{values.data(), size, size};
  const double longSide = double(size);
  Spot find = makeSpot(32 / longSide, 33.4 / longSide, 5.5 / longSide);
  EXPECT_TRUE(DustEdges::isEdge(plane, {find}));
  const auto bulge = DustEdgeBulges::bulgeAcross(plane, 32, 33.4, 5.5, true);
  EXPECT_TRUE(bulge.straightEdge);
  EXPECT_TRUE(bulge.oneBlob);
  EXPECT_GE(bulge.pixels, 3);
}

TEST(DustEdgeBulges, NoStepInTheRingNoJudgement) {
  // A speck on flat ground or at the frame's edge: nothing to cross.
  Scene flat{[](double, double) { return 0.0; }, {{32, 33.4, 1.5, 0.7f}}};
  const std::vector<float> values = flat.plane();
  const DustEdges::Plane plane{values.data(), size, size};
  EXPECT_FALSE(DustEdgeBulges::bulgeAcross(plane, 32, 33.4, 5.5, true).straightEdge);
  EXPECT_FALSE(DustEdgeBulges::holdsSpeck(plane, 3, 32, 5.5, true));
}

}  // namespace dust_edge_bulges_test
