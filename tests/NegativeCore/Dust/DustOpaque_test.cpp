// Near-opaque specks up to 12 px across on a negative's scan: found on a flat ground, light or
// dense, while a coloured dot, a faint speck, a scene dot, a soft highlight, a line and an edge are
// not; faint specks only where the print hides them.
#include "Dust/DustOpaque.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "TestSupport/DustyScan.h"
#include "TestSupport/FindsText.h"
#include "TestSupport/ThreadLimit.h"

namespace dust_opaque_specks_test {

namespace {

constexpr int64_t size = 96;
constexpr double middle = 48.3;

// A grainy negative of `size` pixels with a smooth picture; `base` scales every channel's light
// (a dense patch passes little of it).
LinearImage scanOf(const std::vector<DustyScan::Speck>& specks,
                   const std::vector<DustyScan::Line>& lines = {}, float base = 1) {
  DustyScan::Options options;
  options.width = size;
  options.height = size;
  options.grain = 0.01f;
  for (float& b : options.base) b *= base;
  return DustyScan::make(options, specks, lines);
}

// A speck whose rim the lens blurred over a pixel: `density` in all at its middle, shading off
// from radius − 1 to radius + 1.
std::vector<DustyScan::Speck> blurredSpeck(double radius, double density) {
  std::vector<DustyScan::Speck> rings;
  for (double r = radius - 1; r <= radius + 1.01; r += 0.5)
    rings.push_back({middle, middle, r, float(density / 5)});
  return rings;
}

// A highlight's soft peak: densities adding up towards its middle.
std::vector<DustyScan::Speck> softPeak(double density) {
  std::vector<DustyScan::Speck> rings;
  for (double r = 0.8; r <= 4; r += 0.8) rings.push_back({middle, middle, r, float(density)});
  return rings;
}

struct Case {
  std::string what;
  LinearImage scan;
  bool found;
};

// One find at the middle when the case is found, else none.
void expectFinds(const Case& c, const std::vector<Spot>& finds) {
  if (!c.found) {
    EXPECT_TRUE(finds.empty()) << c.what << ": " << finds.size() << " finds";
    return;
  }
  ASSERT_EQ(finds.size(), 1u) << c.what;
  EXPECT_NEAR(finds[0].x * size, middle, 1.0) << c.what;
  EXPECT_NEAR(finds[0].y * size, middle, 1.0) << c.what;
}

}  // namespace

TEST(DustOpaque, FindsSmallNearOpaqueSpecksAndNothingElse) {
  const std::array<float, 3> grey{1, 1, 1};
  const Case cases[] = {
      {"opaque speck, radius 1", scanOf({{middle, middle, 1, 2.5f}}), true},
      {"opaque speck, radius 2", scanOf({{middle, middle, 2, 2.5f}}), true},
      {"opaque speck, radius 3", scanOf({{middle, middle, 3, 2.5f}}), true},
      {"opaque speck, radius 4", scanOf({{middle, middle, 4, 2.5f}}), true},
      // Flat-topped: the darkest pixel may lie by the rim, where the small ring crosses it.
      {"opaque speck, radius 5", scanOf({{middle, middle, 5, 2.5f}}), true},
      {"opaque speck, radius 6", scanOf({{middle, middle, 6, 2.5f}}), true},
      {"speck passing a twentieth of the light", scanOf({{middle, middle, 2.5, 1.3f}}), true},
      {"opaque speck on a dense patch", scanOf({{middle, middle, 2, 2.5f}}, {}, 0.03f), true},
      {"coloured dot", scanOf({{middle, middle, 2.5, 2.5f, {0.2f, 0.5f, 1}}}), false},
      {"faint speck (the print shows it)", scanOf({{middle, middle, 2.5, 0.4f, grey}}), false},
      {"scene dot larger than dust", scanOf({{middle, middle, 8, 2.5f}}), false},
      {"scene dot a little larger", scanOf({{middle, middle, 7.5, 2.5f}}), false},
      {"soft highlight", scanOf(softPeak(0.3)), false},
      {"dense thin line", scanOf({}, {{10, 20, 86, 76, 2, 2.5f}}), false},
      {"line ending in the middle", scanOf({}, {{10, 20, middle, middle, 2, 2.5f}}), false},
      {"clean scan", scanOf({}), false},
  };
  for (const Case& c : cases) expectFinds(c, DustOpaque::find(c.scan, {}));
}

// Where the print runs faint dust into white, specks passing up to 70 % of the light are taken
// too, and nothing else that is not near-opaque.
TEST(DustOpaque, FindsFaintSpecksWhereThePrintHidesThem) {
  const std::array<float, 3> grey{1, 1, 1};
  const Case cases[] = {
      {"speck passing 40 %", scanOf({{middle, middle, 2.5, 0.4f, grey}}), true},
      {"speck passing 60 %, radius 1.5", scanOf({{middle, middle, 1.5, 0.22f, grey}}), true},
      {"speck passing 40 % on a dense patch", scanOf({{middle, middle, 2, 0.4f, grey}}, {}, 0.03f),
       true},
      {"speck passing half, radius 5", scanOf({{middle, middle, 5, 0.3f, grey}}), true},
      {"speck passing 40 %, radius 6", scanOf({{middle, middle, 6, 0.4f, grey}}), true},
      // Too small for a flat core past its blur: its sharp rim tells it from a highlight.
      {"blurred speck passing half, radius 1", scanOf(blurredSpeck(1, 0.3)), true},
      {"blurred speck passing 60 %, radius 1.5", scanOf(blurredSpeck(1.5, 0.2)), true},
      {"speck passing 85 %", scanOf({{middle, middle, 2.5, 0.07f, grey}}), false},
      {"faint coloured dot", scanOf({{middle, middle, 2.5, 0.4f, {0.2f, 0.5f, 1}}}), false},
      {"faint scene dot larger than dust", scanOf({{middle, middle, 8, 0.4f, grey}}), false},
      {"faint scene dot a little larger", scanOf({{middle, middle, 7.5, 0.4f, grey}}), false},
      {"faint soft highlight", scanOf(softPeak(0.08)), false},
      {"soft highlight as dense as the blurred specks", scanOf(softPeak(0.06)), false},
      {"faint thin line", scanOf({}, {{10, 20, 86, 76, 2, 0.4f}}), false},
      {"clean scan", scanOf({}), false},
  };
  const auto everywhere = [](double, double) { return true; };
  for (const Case& c : cases) {
    expectFinds(c, DustOpaque::find(c.scan, {}, everywhere));
    // Where the print shows it, the model's to find.
    EXPECT_TRUE(DustOpaque::find(c.scan, {}, [](double, double) { return false; }).empty())
        << c.what;
  }
}

TEST(DustOpaque, ThePrintIsWhiteWhereItsLuminanceAroundAPlaceIsNearOne) {
  // A print 40 × 20 whose right half is white, with a grey column at x = 30.
  std::vector<float> luma(40 * 20, 0.5f);
  for (int64_t y = 0; y < 20; ++y)
    for (int64_t x = 20; x < 40; ++x) luma[size_t(y * 40 + x)] = x == 30 ? 0.6f : 1.0f;
  const auto white = DustOpaque::whiteOnPrint(luma, 40, 20);
  EXPECT_TRUE(white(36.5 / 40, 0.5));   // white all round
  EXPECT_TRUE(white(31.5 / 40, 0.5));   // one grey column of nine: 0.96 on average
  EXPECT_FALSE(white(20.5 / 40, 0.5));  // four grey columns of nine
  EXPECT_FALSE(white(10.5 / 40, 0.5));
  EXPECT_TRUE(white(39.9 / 40, 0.99));  // at the corner, within the plane only
  // Two grey columns of nine, 0.89 on average: a speck beside an edge of a darker area, on the
  // white side, lies on white.
  EXPECT_TRUE(white(22.5 / 40, 0.5));
  EXPECT_FALSE(white(17.5 / 40, 0.5));  // two white columns of nine
  // A ground shading off just under white: four columns of nine at 0.88, 0.95 on average.
  std::vector<float> shaded(40 * 20, 1.0f);
  for (int64_t y = 0; y < 20; ++y)
    for (int64_t x = 0; x < 20; ++x) shaded[size_t(y * 40 + x)] = 0.88f;
  EXPECT_TRUE(DustOpaque::whiteOnPrint(shaded, 40, 20)(20.5 / 40, 0.5));
}

// On a negative's dense patch beside a thinner area, where the print runs faint dust into white,
// a speck a few pixels from the straight edge between them: the ring around it crosses the edge.
// The edge alone is no speck.
TEST(DustOpaque, FindsAFaintSpeckBesideAStraightEdge) {
  struct EdgeCase {
    std::string what;
    double degrees;  // the edge's normal
    double edge;     // pixels from the middle to the edge's line, on the thinner side
    double radius;   // of the speck at the middle, 0 for none
    bool found;
  };
  const EdgeCase cases[] = {
      {"speck, radius 1.5, edge 3.5 px away", 0, 3.5, 1.5, true},
      {"speck, radius 2, slanted edge 4 px away", 35, 4, 2, true},
      {"speck, radius 2.5, steep edge 5 px away", 100, 5, 2.5, true},
      {"speck, radius 2, edge 7 px away", 250, 7, 2, true},
      {"edge alone", 35, 4, 0, false},
  };
  const std::array<float, 3> base{0.62f, 0.34f, 0.17f};
  for (const EdgeCase& c : cases) {
    const double nx = std::cos(c.degrees * std::numbers::pi / 180);
    const double ny = std::sin(c.degrees * std::numbers::pi / 180);
    LinearImage scan(size, size);
    for (int64_t y = 0; y < size; ++y) {
      float* row = scan.mutableRow(y);
      for (int64_t x = 0; x < size; ++x) {
        const double px = double(x) + 0.5 - middle, py = double(y) + 0.5 - middle;
        // From 1.3 on the dense side to 0.5 beyond the edge, over a 1.5 px blur.
        const double across = nx * px + ny * py - c.edge;
        double density = 0.5 + 0.8 * std::clamp(0.5 - across / 1.5, 0.0, 1.0);
        if (c.radius > 0)
          density += 0.3 * std::clamp(c.radius + 0.5 - std::hypot(px, py), 0.0, 1.0);
        density += 0.006 * double(int64_t(DustyScan::mixBits(uint64_t(y * size + x)) % 5) - 2);
        for (size_t k = 0; k < 3; ++k)
          row[x * 4 + int64_t(k)] = base[k] * float(std::pow(10.0, -density));
        row[x * 4 + 3] = 1;
      }
    }
    expectFinds({c.what, scan, c.found},
                DustOpaque::find(scan, {}, [](double, double) { return true; }));
  }
}

TEST(DustOpaque, AddsOnlySpecksNoFindCoversAndKeepsToThePlacesAccepted) {
  const LinearImage scan = scanOf({{30.5, 30.5, 2, 2.5f}, {66.5, 66.5, 2, 2.5f}});
  std::vector<Spot> finds{makeSpot(66.5 / size, 67.5 / size, 4.0 / size)};
  DustOpaque::addTo(finds, scan, {});
  ASSERT_EQ(finds.size(), 2u);
  EXPECT_NEAR(finds[1].x * size, 30.5, 1.0);
  // Specks found before: those a find covers come back apart.
  std::vector<Spot> model{makeSpot(66.5 / size, 67.5 / size, 4.0 / size)};
  const auto left = DustOpaque::addUncovered(model, DustOpaque::find(scan, {}), size, size);
  ASSERT_EQ(model.size(), 2u);
  EXPECT_NEAR(model[1].x * size, 30.5, 1.0);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NEAR(left[0].x * size, 66.5, 1.0);
  // A speck outside the accepted area is left alone.
  std::vector<Spot> none;
  DustOpaque::addTo(none, scan, [](double x, double) { return x > 0.5; });
  ASSERT_EQ(none.size(), 1u);
  EXPECT_NEAR(none[0].x * size, 66.5, 1.0);
}

// The rows are searched in chunks whose size and finishing order follow the threads: the finds,
// their order and their radii must not.
TEST(DustOpaque, FindsTheSameWhateverTheThreads) {
  DustyScan::Options options;
  options.width = 480;
  options.height = 320;
  options.grain = 0.02f;
  std::vector<DustyScan::Speck> specks;
  for (int k = 0; k < 24; ++k)
    specks.push_back({30.5 + 17.3 * k, 30.5 + 41.7 * (k % 6), 1 + 0.5 * (k % 5), 2.5f});
  const LinearImage scan = DustyScan::make(options, specks);
  std::vector<std::string> runs;
  const auto run = [&] { runs.push_back(findsText(DustOpaque::find(scan, {}))); };
  withThreads(1, run);
  withThreads(2, run);
  run();
  EXPECT_GE(std::count(runs[0].begin(), runs[0].end(), '\n'), 15);
  EXPECT_EQ(runs[1], runs[0]);
  EXPECT_EQ(runs[2], runs[0]);
}

}  // namespace dust_opaque_specks_test
