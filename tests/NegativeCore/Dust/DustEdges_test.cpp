// Telling the edges of a picture from dust: a find on a straight edge, a corner or a meeting of
// four patches between flat areas (or a band of edge print, whatever else crosses the ring
// beyond every area, or a fringe along the edge) is an edge, blurred or sharp, centred or not; a
// speck, a thin line crossing a flat area, a speck on an edge and a find on texture are not.
// Chains follow their spots or run along a flat area's straight edge or the thin rim inside it
// (a hair beside such an edge stays dust), and withoutEdges drops whole repairs and keeps the
// order of the rest.
#include "Dust/DustEdges.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>

namespace dust_edges_test {

namespace {

constexpr int64_t size = 120;

// A plane of `size` × `size` values drawn by a function of the pixel centre, optionally blurred
// (Gaussian of sigma pixels, by supersampling the function) and with grain of a deviation.
struct Scene {
  std::function<float(double x, double y)> draw;
  double blur = 0;
  float grain = 0;

  std::vector<float> plane() const {
    std::vector<float> values(size * size);
    uint64_t state = 12345;
    const auto noise = [&] {  // about normal, unit deviation
      float sum = 0;
      for (int k = 0; k < 4; ++k) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        sum += float(state >> 40) / float(1 << 24);
      }
      return (sum - 2.0f) * 1.7320508f;
    };
    // The blur's weights, the same at every pixel.
    double weights[17][17];
    for (int j = -8; j <= 8; ++j)
      for (int i = -8; i <= 8; ++i) {
        const double dx = i * blur / 2.5, dy = j * blur / 2.5;
        weights[j + 8][i + 8] = blur > 0 ? std::exp(-(dx * dx + dy * dy) / (2 * blur * blur)) : 0;
      }
    for (int64_t y = 0; y < size; ++y)
      for (int64_t x = 0; x < size; ++x) {
        const double cx = double(x) + 0.5, cy = double(y) + 0.5;
        double v = 0;
        if (blur > 0) {
          double weight = 0;
          for (int j = -8; j <= 8; ++j)
            for (int i = -8; i <= 8; ++i) {
              const double dx = i * blur / 2.5, dy = j * blur / 2.5;
              const double w = weights[j + 8][i + 8];
              v += w * draw(cx + dx, cy + dy);
              weight += w;
            }
          v /= weight;
        } else {
          v = draw(cx, cy);
        }
        values[size_t(y * size + x)] = float(v) + grain * noise();
      }
    return values;
  }
};

float edge(double x, double y) { return x + 0.2 * y < 64 ? 0.25f : 0.7f; }
float corner(double x, double y) { return x > 60 && y > 60 ? 0.2f : 0.65f; }
float checker(double x, double y) { return (x < 60) == (y < 60) ? 0.3f : 0.8f; }
float fourLevels(double x, double y) {
  return 0.2f + (x < 60 ? 0.0f : 0.35f) + (y < 60 ? 0.0f : 0.2f);
}
float disc(double x, double y, double cx, double cy, double r) {
  return std::hypot(x - cx, y - cy) <= r ? 1.0f : 0.0f;
}
float line(double x, double y, double width) {  // a diagonal line through the middle
  return std::abs((x - 60) - 0.5 * (y - 60)) / std::hypot(1.0, 0.5) <= width / 2 ? 1.0f : 0.0f;
}
float texture(double x, double y) {
  return 0.5f + 0.15f * float(std::sin(x * 1.3) * std::cos(y * 0.9) + std::sin(x * 0.37 + y));
}
// Value noise 0…1 on a lattice of `cell` pixels: busy blobs at 3, smooth mottling at 14.
float valueNoise(double x, double y, double cell) {
  const auto at = [](int64_t i, int64_t j) {
    uint64_t h = uint64_t(i * 73856093) ^ uint64_t(j * 19349663);
    h *= 0x9E3779B97F4A7C15ull;
    return float(h >> 40) / float(1 << 24);
  };
  const double fx = x / cell, fy = y / cell;
  const auto i = int64_t(std::floor(fx)), j = int64_t(std::floor(fy));
  const auto ax = float(fx - double(i)), ay = float(fy - double(j));
  const float top = at(i, j) + ax * (at(i + 1, j) - at(i, j));
  const float bottom = at(i, j + 1) + ax * (at(i + 1, j + 1) - at(i, j + 1));
  return top + ay * (bottom - top);
}
float blobs(double x, double y) { return valueNoise(x, y, 3); }
// The rebate of a strip: base, a block of edge print (a band 14 pixels high ending at x = 58)
// and, up to the left, the corner of a sprocket hole, lighter than either.
float rebate(double x, double y) {
  if (x < 48 && y < 47) return 0.2f;
  return y >= 53 && y < 67 && x >= 58 ? 1.3f : 0.42f;
}
// A flat dark wall left of x = 60 against busy foliage (0.35…0.85) on the right.
float wallAndFoliage(double x, double y) { return x < 60 ? 0.25f : 0.35f + 0.5f * blobs(x, y); }
// A flat wall left of x = 60 against smooth mottling around its own level (0.3…0.6), with the
// fringe a scanner leaves along a hard edge: a dark line on the wall's side, a light one beyond.
float wallAndMottling(double x, double y) {
  if (x < 59) return 0.45f;
  if (x < 60) return 0.33f;
  if (x < 61) return 0.64f;
  return 0.3f + 0.3f * valueNoise(x + 7, y, 14);
}
// The corner of a patch with a light fringe along its edges, lighter than either side.
float fringedCorner(double x, double y) {
  if (x > 61 && y > 61) return 0.2f;
  return x > 60 && y > 60 ? 0.8f : 0.6f;
}

// The top-right corner of a bar whose tone runs down it (a band of hues) on a flat ground, as
// on a chart; optionally with the light fringe a scanner leaves along its edges, and on a ground
// that is itself a gradient.
float gradientBar(double x, double y) {
  return x < 60 && y > 60 ? float(0.45 + 0.008 * (y - 60)) : 0.72f;
}
float fringedGradientBar(double x, double y) {
  if (x < 60 && y > 61) return float(0.45 + 0.008 * (y - 60));
  return x < 61 && y > 60 ? 0.8f : 0.72f;
}
float gradientBarOnGradient(double x, double y) {
  return x < 60 && y > 60 ? float(0.3 + 0.008 * (y - 60)) : float(0.5 + 0.004 * x);
}
float gradient(double x, double) { return float(0.2 + 0.006 * x); }

struct Case {
  std::string name;
  Scene scene;
  double cx, cy, r;  // the find
  bool edge;
};

TEST(DustEdges, TellsEdgesFromDust) {
  const Case cases[] = {
      {"straight edge, find centred on it", {edge}, 52, 60, 6, true},
      {"straight edge, find beside it", {edge}, 49, 60, 6, true},
      {"blurred edge", {edge, 1.5}, 52, 60, 6, true},
      {"grainy blurred edge", {edge, 1.0, 0.01f}, 52, 60, 6, true},
      {"corner of a patch", {corner}, 61, 61, 5, true},
      {"four patches meeting", {checker}, 60, 60, 6, true},
      {"four patches of four levels meeting", {fourLevels, 0.6}, 61, 59, 5, true},
      {"large find on an edge", {edge, 0.7}, 52, 60, 20, true},
      {"speck on a flat area", {[](double x, double y) { return 0.4f + 0.4f * disc(x, y, 60, 60, 3); }},
       60, 60, 6, false},
      {"faint grainy speck",
       {[](double x, double y) { return 0.4f + 0.08f * disc(x, y, 60, 60, 2); }, 0.5, 0.01f},
       60, 60, 5, false},
      {"hair crossing a flat area", {[](double x, double y) { return 0.3f + 0.5f * line(x, y, 2); }},
       60, 60, 5, false},
      {"grainy hair", {[](double x, double y) { return 0.3f + 0.2f * line(x, y, 2); }, 0.5, 0.01f},
       60, 60, 5, false},
      {"thick hair", {[](double x, double y) { return 0.3f + 0.4f * line(x, y, 5); }, 0.6},
       60, 60, 7, false},
      {"light speck on the light side of an edge",
       {[](double x, double y) { return edge(x, y) + 0.25f * disc(x, y, 55, 60, 2.5); }},
       52, 60, 6, false},
      {"dark speck on the dark side of an edge",
       {[](double x, double y) { return edge(x, y) - 0.2f * disc(x, y, 49, 60, 2.5); }},
       50, 60, 6, false},
      {"dark speck on the light side beside an edge, of the dark side's tone",
       {[](double x, double y) { return edge(x, y) - 0.45f * disc(x, y, 56.5, 60, 2.5); }, 0.5,
        0.005f},
       55, 60, 6, false},
      {"light speck on the dark side beside an edge, of the light side's tone",
       {[](double x, double y) { return edge(x, y) + 0.45f * disc(x, y, 46, 60, 3); }, 0.5,
        0.005f},
       48, 60, 7, false},
      {"speck beside a patch's corner, of the patch's tone",
       {[](double x, double y) { return corner(x, y) - 0.45f * disc(x, y, 56, 66, 2.5); }, 0.5,
        0.005f},
       58, 64, 6, false},
      {"speck between the levels, clear of the edge",
       {[](double x, double y) { return edge(x, y) + 0.25f * disc(x, y, 42, 60, 3); }},
       44, 60, 7, false},
      {"texture", {texture}, 60, 60, 6, false},
      {"end of a band of edge print, a hole's corner in the ring", {rebate, 0.8}, 60, 60, 9.5,
       true},
      {"light hair across the end of a band of edge print",
       {[](double x, double y) { return std::max(rebate(x, y), 1.6f * line(x, y, 2)); }, 0.6},
       60, 60, 9.5, false},
      {"light hair across an edge, lighter than both sides",
       {[](double x, double y) { return std::max(edge(x, y), 0.95f * line(x + 8, y, 2)); }, 0.6},
       52, 60, 6, false},

      {"flat area against texture, find on the edge", {wallAndFoliage, 0.7}, 60, 60, 6, true},
      {"flat area against texture, find beside the edge", {wallAndFoliage, 0.7}, 63, 40, 5,
       true},
      {"grainy flat area against texture", {wallAndFoliage, 0.7, 0.01f}, 59, 80, 5, true},
      {"corner of a patch, find off its tip", {corner, 0.7}, 63, 64, 5, true},
      {"speck on the flat side beside texture",
       {[](double x, double y) { return wallAndFoliage(x, y) + 0.6f * disc(x, y, 55, 60, 2.5); },
        0.5},
       56, 60, 5, false},
      {"light speck on texture beside a flat area",
       {[](double x, double y) { return wallAndFoliage(x, y) + 0.5f * disc(x, y, 64, 60, 2.5); },
        0.5},
       63, 60, 5, false},
      {"fringed corner of a patch", {fringedCorner, 0.3}, 62, 62, 5, true},
      {"speck on a fringed edge",
       {[](double x, double y) { return fringedCorner(x, y) + 0.5f * disc(x, y, 61, 90, 3); }, 0.5},
       61, 90, 5, false},
      {"hair across a fringed edge",
       {[](double x, double y) {
          return std::max(fringedCorner(x, y), 0.95f * float(std::abs(y - 0.3 * x - 58) <= 1));
        },
        0.5},
       60, 76, 5, false},
      {"corner of a gradient bar", {gradientBar, 0.6, 0.005f}, 61, 59, 6, true},
      {"corner of a gradient bar, find inside it", {gradientBar, 0.6, 0.005f}, 58, 62, 5, true},
      {"fringed corner of a gradient bar", {fringedGradientBar, 0.5, 0.005f}, 61, 60, 8, true},
      {"corner of a gradient bar on a gradient", {gradientBarOnGradient, 0.6, 0.005f}, 61, 59, 6,
       true},
      {"speck on a gradient",
       {[](double x, double y) { return gradient(x, y) + 0.2f * disc(x, y, 60, 60, 2.5); }, 0.5,
        0.005f},
       60, 60, 6, false},
      {"speck on a gradient of the gradient's tone a little way off",
       {[](double x, double y) { return gradient(x, y) + 0.06f * disc(x, y, 60, 60, 2.5); }, 0.5,
        0.005f},
       60, 60, 6, false},
      {"speck on the ground beside a gradient bar's edge",
       {[](double x, double y) { return gradientBar(x, y) + 0.15f * disc(x, y, 64, 75, 2.5); }, 0.5,
        0.005f},
       63, 75, 6, false},
      {"dark speck on a gradient bar beside its edge, of the bar's tone further down",
       {[](double x, double y) { return gradientBar(x, y) + 0.07f * disc(x, y, 56, 70, 2.5); }, 0.5,
        0.005f},
       57, 70, 6, false},
      {"speck on the fringe of a gradient bar's edge",
       {[](double x, double y) {
          return fringedGradientBar(x, y) + 0.2f * disc(x, y, 60.5, 80, 2.5);
        },
        0.5, 0.005f},
       60.5, 80, 6, false},
      {"hair across an edge against texture",
       {[](double x, double y) {
          return wallAndFoliage(x, y) + 0.5f * float(std::abs(y - 60) <= 1);
        },
        0.5},
       60, 60, 5, false},
  };
  for (const Case& c : cases) {
    const auto values = c.scene.plane();
    const DustEdges::Plane plane{values.data(), size, size};
    EXPECT_EQ(DustEdges::spotOnEdge(plane, c.cx, c.cy, c.r, true), c.edge) << c.name;
    // A single speck is judged between flat areas only.
    if (c.name.find("texture") != std::string::npos) {
      EXPECT_FALSE(DustEdges::spotOnEdge(plane, c.cx, c.cy, c.r, false)) << c.name;
    }
  }
}

// A speck of the light side's tone on the dark side of a slanted edge, a few pixels off it: the
// window the find is judged in cuts the edge's slant at its border, leaving slivers of the light
// side there, which are that side still, not its tone showing again elsewhere (mottling).
TEST(DustEdges, SpeckOfTheFarSideBesideASlantedEdgeStaysDust) {
  struct Slanted {
    std::string name;
    double gap;      // pixels from the edge to the speck's rim
    double towards;  // pixels the find's centre lies from the speck's towards the edge
    float speck;     // its contrast (0: the edge alone)
    bool edge;
  };
  const Slanted cases[] = {
      {"speck 2 px off the edge", 2, 0, 0.48f, false},
      {"speck 3 px off the edge", 3, 0, 0.48f, false},
      {"speck 3 px off, find towards the edge", 3, 1.5, 0.48f, false},
      {"speck 4 px off, find towards the edge", 4, 1.5, 0.48f, false},
      {"speck 4 px off, find further towards the edge", 4, 3, 0.48f, false},
      {"the edge alone, find 3 px off it", 3, 0, 0, true},
      {"the edge alone, find 4 px off it", 4, 1.5, 0, true},
  };
  constexpr double slope = 0.5, r = 2.3;  // the edge runs 1 px across every 2 down
  const double norm = std::hypot(1.0, slope);
  for (const Slanted& c : cases) {
    const double sx = 60 + (c.gap + r) / norm, sy = 60 + (c.gap + r) * slope / norm;
    const Scene scene{[&](double x, double y) {
                        const bool light = x + slope * y < 60 * (1 + slope);
                        return (light ? 0.74f : 0.24f) + c.speck * disc(x, y, sx, sy, r);
                      },
                      0.5, 0.005f};
    const auto values = scene.plane();
    const DustEdges::Plane plane{values.data(), size, size};
    const double cx = sx - c.towards / norm, cy = sy - c.towards * slope / norm;
    EXPECT_EQ(DustEdges::spotOnEdge(plane, cx, cy, r + 3.5, false), c.edge) << c.name;
  }
}

std::vector<Spot> chainAlong(double x0, double y0, double x1, double y1, int n, double r) {
  const Uuid group = Uuid::random();
  std::vector<Spot> chain;
  for (int i = 0; i < n; ++i) {
    const double t = double(i) / (n - 1);
    Spot s = makeSpot((x0 + t * (x1 - x0)) / size, (y0 + t * (y1 - y0)) / size, r / size);
    s.group = group;
    chain.push_back(s);
  }
  return chain;
}

TEST(DustEdges, ChainsAndListsFollowTheirRepairs) {
  // A vertical edge at x = 60; on its dark side a light hair 3 pixels wide, well clear of the
  // edge; on its light side a speck.
  Scene scene{[](double x, double y) {
    const float base = x < 60 ? 0.25f : 0.7f;
    const bool hair = std::abs(x - 30 - 0.2 * (y - 60)) <= 1;
    return base + (hair ? 0.4f : 0.0f) + 0.4f * disc(x, y, 90, 30, 3);
  }};
  const auto values = scene.plane();
  const DustEdges::Plane plane{values.data(), size, size};
  const auto alongEdge = chainAlong(60, 20, 60, 100, 12, 4);
  // A chain along the top edge of a patch, ending at its corner, and one along a flat area's
  // edge against texture.
  const auto corners = Scene{corner, 0.7}.plane();
  EXPECT_TRUE(DustEdges::isEdge({corners.data(), size, size}, chainAlong(110, 61, 62, 61, 4, 4)));
  const auto foliage = Scene{wallAndFoliage, 0.7}.plane();
  EXPECT_TRUE(
      DustEdges::isEdge({foliage.data(), size, size}, chainAlong(60, 15, 61, 105, 9, 4)));
  // Along a flat wall against smooth mottling that varies little across a find's ring, fringe
  // and all, the chain is an edge; a hair on the mottling, on the wall beside the edge, or
  // across a gradient is not.
  const auto mottled = Scene{wallAndMottling, 0.6, 0.01f}.plane();
  const DustEdges::Plane mottledPlane{mottled.data(), size, size};
  EXPECT_TRUE(DustEdges::isEdge(mottledPlane, chainAlong(60, 15, 60.5, 105, 11, 4)));
  const auto hairOn = [](float (*ground)(double, double), double at) {
    return Scene{[=](double x, double y) {
                   return ground(x, y) + 0.3f * float(std::abs(x - at - 0.05 * (y - 60)) <= 1);
                 },
                 0.6, 0.01f}
        .plane();
  };
  const auto ramp = [](double x, double) { return float(0.2 + 0.004 * x); };
  const std::pair<std::vector<float>, double> hairs[] = {
      {hairOn(wallAndMottling, 88), 88}, {hairOn(wallAndMottling, 50), 50}, {hairOn(ramp, 60), 60}};
  for (const auto& [values, at] : hairs)
    EXPECT_FALSE(DustEdges::isEdge({values.data(), size, size},
                                   chainAlong(at - 0.05 * 45, 15, at + 0.05 * 45, 105, 11, 4)))
        << "hair at " << at;
  // A patch's edge that shows in colour only: the two sides of one luminance with a light
  // fringe between them are a line on the luminance, an edge on a colour.
  const auto luminance =
      Scene{[](double x, double) { return std::abs(x - 60) < 1 ? 0.7f : 0.45f; }, 0.5, 0.01f}
          .plane();
  const auto red =
      Scene{[](double x, double) { return x < 59 ? 0.3f : x < 61 ? 0.5f : 0.7f; }, 0.5, 0.01f}
          .plane();
  const auto patchEdge = chainAlong(60, 20, 60, 100, 10, 4);
  const DustEdges::Plane luminancePlane{luminance.data(), size, size};
  EXPECT_FALSE(DustEdges::isEdge(luminancePlane, patchEdge));
  EXPECT_TRUE(DustEdges::isEdge(luminancePlane, patchEdge, {{red.data(), size, size}}));
  const auto alongHair = chainAlong(30 - 0.2 * 40, 20, 30 + 0.2 * 40, 100, 12, 4);
  EXPECT_TRUE(DustEdges::isEdge(plane, alongEdge));
  EXPECT_FALSE(DustEdges::isEdge(plane, alongHair));
  const Spot speck = makeSpot(90.0 / size, 30.0 / size, 6.0 / size);
  const Spot onEdge = makeSpot(60.0 / size, 60.0 / size, 5.0 / size);
  std::vector<Spot> finds{speck};
  finds.insert(finds.end(), alongEdge.begin(), alongEdge.end());
  finds.push_back(onEdge);
  finds.insert(finds.end(), alongHair.begin(), alongHair.end());
  const auto kept = DustEdges::withoutEdges(finds, plane);
  ASSERT_EQ(kept.size(), 1 + alongHair.size());
  EXPECT_EQ(kept[0].id, speck.id);
  for (size_t i = 0; i < alongHair.size(); ++i) EXPECT_EQ(kept[i + 1].id, alongHair[i].id);
}

// A flat patch in the bottom right from (40, 40) on smooth mottling around its level, fringed
// as wallAndMottling's edge is.
float patchOnMottling(double x, double y) {
  if (x > 41 && y > 41) return 0.45f;
  if (x > 40 && y > 40) return 0.33f;
  if (x > 39 && y > 39) return 0.64f;
  return 0.2f + 0.3f * valueNoise(x + 7, y, 14);
}
// A light sliver on a flat ground, from its tip at x = 20 widening to 10 pixels at x = 110.
float sliver(double x, double y) {
  return x > 20 && std::abs(y - 60) <= (x - 20) * 0.055 ? 0.8f : 0.3f;
}

// One chain of the spots of several.
std::vector<Spot> joined(std::initializer_list<std::vector<Spot>> runs) {
  std::vector<Spot> chain;
  for (const auto& run : runs) chain.insert(chain.end(), run.begin(), run.end());
  for (Spot& s : chain) s.group = chain.front().group;
  return chain;
}

TEST(DustEdges, ChainsRoundCornersAndUpWedgesAreEdges) {
  // Along a flat patch's edge against smooth mottling and round its corner, the chain is the
  // edge.
  const auto patch = Scene{patchOnMottling, 0.6, 0.01f}.plane();
  const DustEdges::Plane patchPlane{patch.data(), size, size};
  EXPECT_TRUE(DustEdges::isEdge(
      patchPlane, joined({chainAlong(110, 40, 46, 40, 10, 4), chainAlong(40, 46, 40, 110, 10, 4)})));
  // The same bend in a hair on the patch is dust.
  const auto bentHair = Scene{[](double x, double y) {
                                const bool top = y >= 69 && y <= 71 && x >= 69;
                                const bool side = x >= 69 && x <= 71 && y >= 69;
                                return patchOnMottling(x, y) + (top || side ? 0.3f : 0.0f);
                              },
                              0.6, 0.01f}
                            .plane();
  EXPECT_FALSE(DustEdges::isEdge(
      {bentHair.data(), size, size},
      joined({chainAlong(110, 70, 76, 70, 8, 4), chainAlong(70, 76, 70, 110, 8, 4)})));
  // Up the narrowing tip of a sliver the chain follows a line whose width grows steadily: the
  // picture's. A hair keeps its width.
  const auto wedge = Scene{sliver, 0.6, 0.01f}.plane();
  EXPECT_TRUE(DustEdges::isEdge({wedge.data(), size, size}, chainAlong(26, 60, 100, 60, 12, 4)));
  std::vector<Spot> zigzag = chainAlong(26, 60, 100, 60, 12, 4);
  for (size_t i = 0; i < zigzag.size(); ++i) zigzag[i].y += (i % 2 ? 3.0 : -3.0) / size;
  EXPECT_TRUE(DustEdges::isEdge({wedge.data(), size, size}, zigzag));
  const auto hair = Scene{[](double x, double y) {
                            return x > 20 && std::abs(y - 60) <= 1.2 ? 0.8f : 0.3f;
                          },
                          0.6, 0.01f}
                        .plane();
  EXPECT_FALSE(DustEdges::isEdge({hair.data(), size, size}, chainAlong(26, 60, 100, 60, 12, 4)));
  // A sliver with a ragged edge still narrows steadily third by third; a scratch that keeps its
  // width and thins only over its last third does not, whatever a straight fit makes of it.
  const auto ragged =
      Scene{[](double x, double y) {
              const double rag =
                  1.75 * std::max(0.0, std::sin(x * 0.9) + 0.8 * std::sin(x * 2.3 + 1));
              return x > 20 && std::abs(y - 60) <= (x - 20) * 0.07 + rag ? 0.8f : 0.3f;
            },
            0.6, 0.01f}
          .plane();
  EXPECT_TRUE(DustEdges::isEdge({ragged.data(), size, size}, chainAlong(26, 60, 100, 60, 12, 4)));
  const auto thinning = Scene{[](double x, double y) {
                                const double half = x < 75 ? 1.5 : 0.5;
                                return x > 15 && x < 110 && std::abs(y - 60) <= half ? 0.7f : 0.3f;
                              },
                              0.6, 0.01f}
                            .plane();
  EXPECT_FALSE(
      DustEdges::isEdge({thinning.data(), size, size}, chainAlong(20, 60, 104, 60, 12, 4)));
}

// A light line 2.4 px wide on a flat ground, from x = 20 on, widening by `perPixel` on each side
// per pixel along it: the narrow tip of an area when it widens, a hair when it does not.
float narrowing(double x, double y, double perPixel) {
  return x > 20 && std::abs(y - 60) <= 1.2 + (x - 20) * perPixel ? 0.8f : 0.3f;
}

TEST(DustEdges, ChainsUpANarrowTipAreEdges) {
  // The tip of a sliver narrower than a hair is thick widens by little more than a pixel along a
  // chain: the width a line's samples sum to over its peak shows that steady growth, where a
  // hair keeps its width, however its contrast changes along it.
  struct TipCase {
    std::string name;
    Scene scene;
    bool edge;
  };
  const TipCase cases[] = {
      {"sliver widening by 1.3 px along the chain",
       {[](double x, double y) { return narrowing(x, y, 0.009); }, 0.6, 0.01f},
       true},
      {"hair as wide as the sliver's tip",
       {[](double x, double y) { return narrowing(x, y, 0); }, 0.6, 0.01f},
       false},
      {"hair whose contrast grows along it",
       {[](double x, double y) {
          return 0.3f + float(0.2 + 0.003 * x) * float(x > 20 && std::abs(y - 60) <= 1.2);
        },
        0.6, 0.01f},
       false},
      {"hair 12 px beside a narrow sliver",
       {[](double x, double y) {
          return std::max(narrowing(x, y + 12, 0.009),
                          0.3f + 0.5f * float(std::abs(y - 60) <= 1.2));
        },
        0.6, 0.01f},
       false},
  };
  for (const TipCase& c : cases) {
    const auto values = c.scene.plane();
    EXPECT_EQ(DustEdges::isEdge({values.data(), size, size}, chainAlong(26, 60, 100, 60, 12, 4)),
              c.edge)
        << c.name;
  }
}

// A light triangle with corners a, b and c on a flat ground.
float triangle(double x, double y, std::array<double, 2> a, std::array<double, 2> b,
               std::array<double, 2> c) {
  const auto side = [&](const std::array<double, 2>& p, const std::array<double, 2>& q) {
    return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0]);
  };
  const double ab = side(a, b), bc = side(b, c), ca = side(c, a);
  const bool inside = (ab >= 0 && bc >= 0 && ca >= 0) || (ab <= 0 && bc <= 0 && ca <= 0);
  return inside ? 0.8f : 0.3f;
}
// A small light triangle: its short base from (30, 52) to (33, 67), its acute tip at (100, 60).
float smallWedge(double x, double y) { return triangle(x, y, {30, 52}, {100, 60}, {33, 67}); }
// A light hair 2.4 px wide along y = 60 from x = 20 on, over a flat ground.
float lightHair(double x, double y) { return x > 20 && std::abs(y - 60) <= 1.2 ? 0.8f : 0.3f; }

TEST(DustEdges, ChainsTakingInASmallAreaUpToItsTipAreEdges) {
  // The network can ring a small area's acute tip whole, its wide end included: the line across
  // the chain widens steadily from the tip past any hair's width and falls away only where the
  // area itself ends. A hair keeps its width past anything wide it meets on the way.
  struct Case {
    std::string name;
    std::function<float(double, double)> draw;
    std::vector<Spot> chain;
    bool edge;
  };
  // Round the wedge as the network does: back along its lower side from the tip, on along its
  // upper side from the base.
  const auto ringed =
      joined({chainAlong(101, 61, 34, 65, 8, 6.9), chainAlong(31, 53, 86, 56, 6, 6.9)});
  const auto alongHair = chainAlong(26, 60, 100, 60, 12, 4);
  const Case cases[] = {
      {"small wedge ringed from its tip to its base", smallWedge, ringed, true},
      {"small wedge, chain up its middle past both ends", smallWedge,
       chainAlong(26, 60, 104, 60, 14, 6.9), true},
      {"hair 12 px beside the small wedge",
       [](double x, double y) { return std::max(smallWedge(x, y - 18), lightHair(x, y)); },
       alongHair, false},
      {"hair crossing a light dot wider than any hair",
       [](double x, double y) {
         return std::max(lightHair(x, y), 0.3f + 0.5f * disc(x, y, 70, 60, 8));
       },
       alongHair, false},
      {"hair crossing a light bar of its tone",
       [](double x, double y) { return x > 60 && x < 74 ? 0.8f : lightHair(x, y); }, alongHair,
       false},
      {"hair ending on a light area crossed aslant",
       [](double x, double y) { return x - 0.6 * (y - 60) > 75 ? 0.8f : lightHair(x, y); },
       alongHair, false},
      // A hair ending on a small area: the chain runs on well beyond the area's widest place, or
      // narrows only in one place, into the hair.
      {"hair ending on the base of a small triangle pointing away",
       [](double x, double y) {
         return std::max(lightHair(x - 24, y), triangle(x, y, {28, 60}, {44, 52}, {44, 68}));
       },
       alongHair, false},
      {"hair ending on the tip of a small triangle",
       [](double x, double y) {
         return std::max(lightHair(x - 24, y), triangle(x, y, {44, 60}, {24, 52}, {24, 68}));
       },
       alongHair, false},
      {"hair tapering to its tip",
       [](double x, double y) {
         const double half = std::min(1.5, 0.1 * (x - 20));
         return x > 20 && std::abs(y - 60) <= half ? 0.8f : 0.3f;
       },
       alongHair, false},
      // A sliver narrower than a hair, ringed from tip to tip, rises steadily from each tip to
      // its widest place; a hair that thins only near its ends, or two crossing, does not.
      {"narrow sliver ringed from tip to tip",
       [](double x, double y) {
         return triangle(x, y, {12, 61}, {66, 55}, {108, 61});
       },
       chainAlong(14, 59, 106, 59, 16, 6), true},
      {"hair tapering to both its tips",
       [](double x, double y) {
         const double half = std::min({1.5, 0.1 * (x - 12), 0.1 * (108 - x)});
         return std::abs(y - 59) <= half ? 0.8f : 0.3f;
       },
       chainAlong(14, 59, 106, 59, 16, 6), false},
      {"two hairs crossing at a shallow angle",
       [](double x, double y) {
         const bool first = std::abs(y - 59 - 0.07 * (x - 60)) <= 1.2;
         const bool second = std::abs(y - 59 + 0.07 * (x - 60)) <= 1.2;
         return x > 12 && x < 108 && (first || second) ? 0.8f : 0.3f;
       },
       chainAlong(14, 59, 106, 59, 16, 6), false},
  };
  for (const Case& c : cases) {
    const auto values = Scene{c.draw, 0.6, 0.01f}.plane();
    EXPECT_EQ(DustEdges::isEdge({values.data(), size, size}, c.chain), c.edge) << c.name;
  }
}

// A light wedge on a flat ground, its tip at (30, 60), widening by 0.2 px per pixel.
float openWedge(double x, double y) {
  return x > 30 && std::abs(y - 60) <= (x - 30) * 0.1 ? 0.8f : 0.3f;
}
// A light hair 2.4 px wide bowed along a parabola through (60, 60), `sag` px off it at x = 20
// and x = 100.
float bowedHair(double x, double y, double sag) {
  return std::abs(y - 60 - sag * (x - 60) * (x - 60) / 1600) <= 1.2 ? 0.8f : 0.3f;
}

TEST(DustEdges, ChainsRunningPastOrRingingATipAreEdges) {
  // The network runs a few spots on past an area's tip, where no line is left to measure, and
  // can ring the tip, its spots on both sides spread across their line by the area's width; the
  // width still grows steadily from the tip. A hair the chain runs on past keeps its width, and
  // one bowed as far as the ringing spots spread leaves their line.
  struct Case {
    std::string name;
    std::function<float(double, double)> draw;
    std::vector<Spot> chain;
    bool edge;
  };
  // Out along the wedge's upper side from its tip, back along its lower side.
  const auto ringed =
      joined({chainAlong(32, 59.8, 100, 53, 8, 5), chainAlong(96, 66.6, 36, 60.6, 7, 5)});
  const Case cases[] = {
      {"chain running on 12 px past a narrow sliver's tip",
       [](double x, double y) {
         return x > 20 && std::abs(y - 60) <= (x - 20) * 0.04 ? 0.8f : 0.3f;
       },
       chainAlong(8, 60, 100, 60, 16, 4), true},
      {"chain running on 12 px past a hair's end", lightHair, chainAlong(8, 60, 100, 60, 16, 4),
       false},
      {"wedge ringed from its tip", openWedge, ringed, true},
      {"bowed hair", [](double x, double y) { return bowedHair(x, y, 10); },
       [] {
         std::vector<Spot> chain;
         for (int i = 0; i <= 16; ++i) {
           const double x = 20 + 5 * i;
           chain.push_back(
               makeSpot(x / size, (60 + 10 * (x - 60) * (x - 60) / 1600) / size, 5.0 / size));
         }
         return joined({chain});
       }(),
       false},
  };
  for (const Case& c : cases) {
    const auto values = Scene{c.draw, 0.6, 0.01f}.plane();
    EXPECT_EQ(DustEdges::isEdge({values.data(), size, size}, c.chain), c.edge) << c.name;
  }
}

// A patch from x = 60 (leaning 0.1 px per row) of a tone close to the ground's, with a thin rim
// inside its edge that stands out from both; `ground` on the left.
float rimmedPatch(double x, double y, float (*ground)(double, double), float rim) {
  const double u = x - 0.1 * (y - 60);
  return u < 60 ? ground(x, y) : u < 61.5 ? rim : 0.47f;
}
float closeGround(double, double) { return 0.42f; }
float mottledGround(double x, double y) { return 0.3f + 0.3f * valueNoise(x + 7, y, 14); }
float gradientDown(double, double y) { return float(0.3 + 0.003 * y); }
// Gravel around the patch's tone, its blobs 5 px across.
float gravel(double x, double y) { return 0.355f + 0.3f * valueNoise(x + 3, y, 5); }
// A square patch from 30 to 90 with a light rim inside its edges, on a ground of a close tone.
float rimmedSquare(double x, double y) {
  const double inside = std::min({x - 30, 90 - x, y - 30, 90 - y});
  return inside < 0 ? 0.42f : inside < 1.5 ? 0.7f : 0.47f;
}

// A slanted edge between two flat tones with a rim 2.5 px wide just inside the light side,
// darker than both: wider than a fringe, so its middle touches neither side.
float wideRim(double x, double y) {
  const double u = x - 0.4 * (y - 60);
  return u < 58 ? 0.3f : u < 60.5 ? 0.02f : 0.95f;
}

TEST(DustEdges, SingleFindsOnAWideRimAreEdgesUnlessDustBreaksIt) {
  struct RimCase {
    std::string name;
    std::function<float(double, double)> draw;
    double cx;
    bool edge;
  };
  const RimCase cases[] = {
      {"find on the rim", wideRim, 60, true},
      {"find off the rim's middle", wideRim, 58, true},
      {"speck of the rim's tone against it, widening it",
       [](double x, double y) { return std::min(wideRim(x, y), 1 - disc(x, y, 56, 62, 2)); }, 60,
       false},
      {"light speck across the rim, breaking it",
       [](double x, double y) { return std::max(wideRim(x, y), 0.8f * disc(x, y, 60, 64, 2.5)); },
       60, false},
      {"dark speck on the light side beside the rim",
       [](double x, double y) { return std::min(wideRim(x, y), 1 - disc(x, y, 65, 57, 2)); }, 60,
       false},
      {"light hair crossing the rimmed edge at a slant",
       [](double x, double y) {
         return std::max(wideRim(x, y), 1.3f * float(std::abs(x - 60 - 0.9 * (y - 60)) <= 1));
       },
       60, false},
      {"light hair on the light side along the rim, 4 px beyond it",
       [](double x, double y) {
         const double u = x - 0.4 * (y - 60);
         return std::max(wideRim(x, y), 1.3f * float(u >= 64.5 && u < 66.5));
       },
       62, false},
  };
  for (const RimCase& c : cases) {
    const auto values = Scene{c.draw, 0.6, 0.01f}.plane();
    const DustEdges::Plane plane{values.data(), size, size};
    EXPECT_EQ(DustEdges::spotOnEdge(plane, c.cx, 60, 8, false), c.edge) << c.name;
    EXPECT_EQ(DustEdges::isEdge(plane, {makeSpot(c.cx / size, 60.0 / size, 8.0 / size)}), c.edge)
        << c.name;
  }
}

TEST(DustEdges, ChainsAlongARimBetweenCloseTonesAreEdges) {
  // A chain along a line leaning as the patch's edge does, at offset `at` from x = 60 on row 60,
  // its spots off the line by 3 px to either side in turn, as a finder's chain points fall.
  const auto leaning = [](double at) {
    std::vector<Spot> chain = chainAlong(at - 4.5, 15, at + 4.5, 105, 11, 4);
    for (size_t i = 0; i < chain.size(); ++i) chain[i].x += (i % 2 ? 3.0 : -3.0) / size;
    return chain;
  };
  // A short chain of four spots, 18 px from row `y0` down, along the same lean.
  const auto shortRun = [](double at, double y0) {
    std::vector<Spot> chain =
        chainAlong(at + 0.1 * (y0 - 60), y0, at + 0.1 * (y0 - 42), y0 + 18, 4, 4);
    for (size_t i = 0; i < chain.size(); ++i) chain[i].x += (i % 2 ? 1.0 : -1.0) / size;
    return chain;
  };
  // A hair on the flat patch, `gap` px of it between the hair and gravel.
  const auto hairBesideGravel = [](double gap) {
    return [gap](double x, double y) {
      const double u = x - 0.1 * (y - 60);
      return (u < 55 - gap ? gravel(x, y) : 0.47f) + 0.28f * float(std::abs(u - 56) <= 1);
    };
  };
  const auto square = [](double inset) {
    const double lo = 30 + inset, hi = 90 - inset;
    return joined({chainAlong(lo + 6, lo, hi - 6, lo, 8, 4),
                   chainAlong(hi, lo + 6, hi, hi - 6, 8, 4),
                   chainAlong(hi - 6, hi, lo + 6, hi, 8, 4)});
  };
  struct RimCase {
    std::string name;
    Scene scene;
    std::vector<Spot> chain;
    bool edge;
  };
  const RimCase cases[] = {
      {"light rim between two close flat tones",
       {[](double x, double y) { return rimmedPatch(x, y, closeGround, 0.7f); }, 0.5, 0.01f},
       leaning(60.75),
       true},
      {"dark rim between a flat patch and mottling around its tone",
       {[](double x, double y) { return rimmedPatch(x, y, mottledGround, 0.15f); }, 0.5, 0.01f},
       leaning(60.75),
       true},
      {"rim round three sides of a square", {rimmedSquare, 0.5, 0.01f}, square(0.75), true},
      {"light rim beside a gradient running along it",
       {[](double x, double y) { return rimmedPatch(x, y, gradientDown, 0.7f); }, 0.5, 0.01f},
       leaning(60.75),
       true},
      // Along a short chain one line of the gravel can run as quiet as the patch by chance;
      // the gravel still reaches the rim.
      {"short chain along a light rim between a flat patch and gravel",
       {[](double x, double y) { return rimmedPatch(x, y, gravel, 0.7f); }, 0.5, 0.01f},
       shortRun(60.75, 61),
       true},
      {"short chain along a hair on a flat patch 3 px from gravel",
       {hairBesideGravel(3), 0.5, 0.01f},
       shortRun(56, 61),
       false},
      {"short chain along a hair on a flat patch 4 px from gravel",
       {hairBesideGravel(4), 0.5, 0.01f},
       shortRun(56, 45),
       false},
      {"hair along a gradient",
       {[](double x, double y) {
          return gradientDown(x, y) + 0.28f * float(std::abs(x - 0.1 * (y - 60) - 55) <= 1);
        },
        0.5, 0.01f},
       leaning(55),
       false},
      {"hair on a flat area 4 px from a gradient running along it",
       {[](double x, double y) {
          const double u = x - 0.1 * (y - 60);
          return (u < 60 ? 0.47f : gradientDown(x, y)) + 0.28f * float(std::abs(u - 55) <= 1);
        },
        0.5, 0.01f},
       leaning(55),
       false},
      {"hair on a flat ground",
       {[](double x, double y) {
          return 0.42f + 0.28f * float(std::abs(x - 0.1 * (y - 60) - 55) <= 1);
        },
        0.5, 0.01f},
       leaning(55),
       false},
      {"hair on the ground 4 px from a patch of a close tone",
       {[](double x, double y) {
          const double u = x - 0.1 * (y - 60);
          return (u < 60 ? 0.42f : 0.47f) + 0.28f * float(std::abs(u - 55) <= 1);
        },
        0.5, 0.01f},
       leaning(55),
       false},
      {"hair drawing a square on a flat ground",
       {[](double x, double y) {
          const double inside = std::min({x - 30, 90 - x, y - 30, 90 - y});
          return 0.42f + 0.28f * float(inside >= 8 && inside < 10);
        },
        0.5, 0.01f},
       square(9),
       false},
  };
  for (const RimCase& c : cases) {
    const auto values = c.scene.plane();
    EXPECT_EQ(DustEdges::isEdge({values.data(), size, size}, c.chain), c.edge) << c.name;
  }
}

}  // namespace

}  // namespace dust_edges_test
