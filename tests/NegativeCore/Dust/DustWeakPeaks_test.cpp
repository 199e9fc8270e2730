// Specks the model only half sees: a weak peak of its map becomes a find where the scan shows a
// compact, sharp spot well above its ring's grain, and nowhere else.
#include "Dust/DustWeakPeaks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "TestSupport/DustyScan.h"

namespace dust_scan_specks_test {

namespace {

constexpr int64_t size = 96;
constexpr double middle = 48.3;

LinearImage scanOf(const std::vector<DustyScan::Speck>& specks,
                   const std::vector<DustyScan::Line>& lines = {}) {
  DustyScan::Options options;
  options.width = size;
  options.height = size;
  options.grain = 0.01f;
  return DustyScan::make(options, specks, lines);
}

// The model's map: nothing but a round bump of `peak` at (x, y).
std::vector<float> mapWithPeak(float peak, double x = middle, double y = middle) {
  std::vector<float> prob(size * size, 0.0f);
  for (int64_t py = 0; py < size; ++py)
    for (int64_t px = 0; px < size; ++px) {
      const double d = std::hypot(px + 0.5 - x, py + 0.5 - y);
      prob[size_t(py * size + px)] = float(peak * std::exp(-d * d / 8));
    }
  return prob;
}

// The finds, expected to be one speck at the middle when `found` and none otherwise: that one
// find, or nothing.
const Spot* expectSpeckAtMiddle(const std::vector<Spot>& finds, bool found,
                                const std::string& what) {
  if (!found) {
    EXPECT_TRUE(finds.empty()) << what << ": " << finds.size() << " finds, the first at "
                               << (finds.empty() ? 0 : finds[0].x * size) << ", "
                               << (finds.empty() ? 0 : finds[0].y * size);
    return nullptr;
  }
  if (finds.size() != 1) {
    ADD_FAILURE() << what << ": " << finds.size() << " finds";
    return nullptr;
  }
  EXPECT_NEAR(finds[0].x * size, middle, 1.0) << what;
  EXPECT_NEAR(finds[0].y * size, middle, 1.0) << what;
  return &finds[0];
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

// At (x, y) of a side × side plane: a speck of `radius` (none at 0) just off its centre pixel,
// blurred by the lens over about a pixel, and the scan's grain.
double speckAndGrain(int64_t side, int64_t centre, int64_t x, int64_t y, double radius) {
  double v = 0;
  if (radius > 0) {
    const double d = std::hypot(double(x - centre) - 0.2, double(y - centre) + 0.3);
    v += 0.35 * 0.5 * std::erfc((d - radius) / 0.6);
  }
  return v + 0.004 * double(int64_t(DustyScan::mixBits(uint64_t(y * side + x)) % 5) - 2);
}

std::string described(const DustWeakPeaks::Measure& m) {
  return "grain " + std::to_string(m.grain) + ", excess " + std::to_string(m.excess) +
         ", strayed " + std::to_string(m.strayed) + ", sharpness " + std::to_string(m.sharpness);
}

}  // namespace

TEST(DustWeakPeaks, TakesAWeakPeakOnlyWhereTheScanShowsASharpSpeck) {
  // A dense area whose straight edge runs 4.5 px below the middle, across the frame.
  const DustyScan::Line beside{-20, middle + 4.5 - 20, size + 20, middle + 4.5 - 20, 40, 0.5f};
  struct Case {
    std::string what;
    LinearImage scan;
    float peak;
    bool found;
  };
  const Case cases[] = {
      {"speck, radius 2", scanOf({{middle, middle, 2, 0.3f}}), 0.3f, true},
      {"speck, radius 3", scanOf({{middle, middle, 3, 0.3f}}), 0.3f, true},
      {"speck the model half sees", scanOf({{middle, middle, 2.5, 0.3f}}), 0.6f, true},
      {"blurred scene dot larger than dust", scanOf(blurredSpeck(10, 0.3)), 0.3f, false},
      {"speck the model does not see", scanOf({{middle, middle, 2.5, 0.3f}}), 0.05f, false},
      {"speck within the grain", scanOf({{middle, middle, 2.5, 0.03f}}), 0.3f, false},
      {"soft highlight", scanOf(softPeak(0.08)), 0.3f, false},
      {"thin line", scanOf({}, {{10, 20, 86, 76, 2, 0.3f}}), 0.3f, false},
      // A line passing by caps the ring of a place beside it; the place stays no speck.
      {"line passing 4 px off", scanOf({}, {{10, middle + 4, 86, middle + 4, 1.5, 0.3f}}), 0.3f,
       false},
      {"line passing 6 px off", scanOf({}, {{10, middle + 6, 86, middle + 6, 1.5, 0.3f}}), 0.3f,
       false},
      // A line in the ring that never meets the speck is no part of it; one running on from
      // the speck is.
      {"speck beside a line", scanOf({{middle, middle, 2, 0.3f}}, {{10, 55.3, 86, 55.3, 1, 0.3f}}),
       0.3f, true},
      {"speck beside another speck",
       scanOf({{middle, middle, 2, 0.3f}, {middle + 7, middle, 2, 0.3f}}), 0.3f, true},
      {"speck running on into a line",
       scanOf({{middle, middle, 2, 0.3f}}, {{middle + 1, middle, 86, middle, 2, 0.3f}}), 0.3f,
       false},
      {"clean scan", scanOf({}), 0.3f, false},
      // The network passes over edges, a speck beside one included: there a faint peak is asked
      // about, where the ring shows the straight edge.
      {"speck beside an edge the model hardly sees", scanOf({{middle, middle, 2, 0.3f}}, {beside}),
       0.03f, true},
      {"speck on plain ground as faint to the model", scanOf({{middle, middle, 2, 0.3f}}), 0.03f,
       false},
      {"edge alone", scanOf({}, {beside}), 0.03f, false},
      {"speck beside an edge the model does not see", scanOf({{middle, middle, 2, 0.3f}}, {beside}),
       0.005f, false},
  };
  for (const Case& c : cases) {
    const auto finds = DustWeakPeaks::find(mapWithPeak(c.peak), size, size, c.scan, {}, {});
    if (const Spot* find = expectSpeckAtMiddle(finds, c.found, c.what)) {
      EXPECT_FALSE(find->group) << c.what;
    }
  }
}

// A speck against a straight edge, at a peak the network places on it: on the edge's thinner
// side read against that side's level, the denser side stands out of it and joins the speck
// through the blur; and there the densest pixels near the peak lie across the edge, not on the
// speck. Against the edge as the ring shows it the speck stands out alone. The edge itself, a
// rim along it and a speck running on into a line stay no speck.
TEST(DustWeakPeaks, FindsASpeckAgainstAStraightEdge) {
  struct Case {
    std::string what;
    double gap;     // pixels from the speck's middle down to the edge, less than 0: up to it
    double lean;    // of the edge: pixels down per pixel across
    double radius;  // of the speck, 0 for none
    double rim;     // width of a line of the dense tone along the edge on the thinner side
    float peak;
    bool found;
  };
  const Case cases[] = {
      {"on the denser side, 4.5 px off the edge", 4.5, 0, 2, 0, 0.3f, true},
      {"on the denser side, against the edge", 2.5, 0, 2, 0, 0.3f, true},
      {"on the thinner side, against the edge", -3, 0, 2, 0, 0.3f, true},
      {"on the thinner side, 4 px off the edge", -4, 0, 1.5, 0, 0.3f, true},
      {"on the thinner side, 5 px off a slanted edge", -5, 1.0 / 6, 2, 0, 0.3f, true},
      {"on the thinner side, a faint peak", -3, 0, 2, 0, 0.05f, false},
      {"edge alone, peak on the thinner side", -2.5, 0, 0, 0, 0.3f, false},
      {"edge alone, peak on the denser side", 2.5, 0, 0, 0, 0.3f, false},
      {"rim along the edge", -3, 0, 0, 1.5, 0.3f, false},
  };
  for (const Case& c : cases) {
    // The dense area fills everything above its edge.
    const double lean = c.lean;
    const double edgeY = middle + c.gap;
    const double x0 = -40, x1 = size + 40;
    const double y0 = edgeY + lean * (x0 - middle), y1 = edgeY + lean * (x1 - middle);
    // A band 80 px across whose lower side is the edge: its middle lies 40 px off it, square to it.
    const double up = 40 * std::sqrt(1 + lean * lean);
    std::vector<DustyScan::Line> lines{{x0, y0 - up, x1, y1 - up, 80, 0.5f}};
    if (c.rim > 0) lines.push_back({x0, y0 + c.rim / 2, x1, y1 + c.rim / 2, c.rim, 0.3f});
    std::vector<DustyScan::Speck> specks;
    if (c.radius > 0) specks.push_back({middle, middle, c.radius, 0.3f});
    const auto finds =
        DustWeakPeaks::find(mapWithPeak(c.peak), size, size, scanOf(specks, lines), {}, {});
    // The repair reaches past the speck's rim.
    if (const Spot* find = expectSpeckAtMiddle(finds, c.found, c.what)) {
      EXPECT_GE(find->r * size, c.radius + 1) << c.what;
    }
  }
}

// A flat patch's corner, or a scene dot's rim, on a grainy scan: the ring around the corner's tip
// is split by two edges meeting, and the ring on a dot's rim by a curve, not by one straight edge,
// and the tip, or the bulge of the rim, stands out of a straight edge's profile. A weak peak
// there, at any turn, of either tone, is no speck.
TEST(DustWeakPeaks, TakesNoCornerOfAPatchNorADotsRimForASpeck) {
  // The scan with a shape `density` denser than the ground (less dense when negative), given by
  // its signed distance (negative inside), its rim blurred (rising from a tenth to nine tenths
  // over 1.8 × `soft` pixels) and mixed with the ground in light, as the lens mixes them.
  const auto withShape = [](const auto& distance, double density, double soft = 0.8) {
    LinearImage scan = scanOf({});
    float* pixels = scan.mutablePixels();
    for (int64_t y = 0; y < size; ++y)
      for (int64_t x = 0; x < size; ++x) {
        const double cover = 0.5 * std::erfc(distance(double(x) + 0.5, double(y) + 0.5) / soft);
        const auto factor = float(1 - cover + cover * std::pow(10.0, -density));
        for (int c = 0; c < 3; ++c) pixels[(y * size + x) * 4 + c] *= factor;
      }
    return scan;
  };
  const auto expectNoFind = [](const LinearImage& scan, double x, double y,
                               const std::string& what) {
    for (const float peak : {0.05f, 0.3f}) {
      const auto finds = DustWeakPeaks::find(mapWithPeak(peak, x, y), size, size, scan, {}, {});
      EXPECT_TRUE(finds.empty()) << what << ", peak " << peak << " at " << x << ", " << y << ": "
                                 << finds.size() << " finds, the first at "
                                 << (finds.empty() ? 0 : finds[0].x * size) << ", "
                                 << (finds.empty() ? 0 : finds[0].y * size);
    }
  };
  const auto unit = [](double degrees) {
    return std::array<double, 2>{std::cos(degrees * std::numbers::pi / 180),
                                 std::sin(degrees * std::numbers::pi / 180)};
  };
  // A wedge of `opening` degrees whose tip lies at the middle, its bisector turned `turn`
  // degrees; the peak at the tip, 2.5 px inside the patch and 2.5 px beyond its tip. A corner
  // all but straight turns each edge only a little from a line across the ring, and a sharp,
  // contrasty one still stands out of that line's profile.
  struct Corners {
    std::vector<double> openings, turns, densities;
    double soft;
  };
  const Corners corners[] = {
      {{30, 60, 90, 120, 150}, {0, 37, 90, 151, 222, 301}, {0.3, -0.3}, 0.8},
      {{160, 165, 170}, {0, 37, 222}, {0.6, -0.6}, 0.5},
  };
  for (const Corners& set : corners)
    for (const double opening : set.openings)
      for (const double turn : set.turns)
        for (const double density : set.densities) {
          const auto b = unit(turn), e0 = unit(turn - opening / 2), e1 = unit(turn + opening / 2);
          const auto wedge = [&](double x, double y) {
            const double dx = x - middle, dy = y - middle;
            const auto fromRay = [&](const std::array<double, 2>& e) {
              return dx * e[0] + dy * e[1] > 0 ? std::abs(dx * e[1] - dy * e[0])
                                               : std::hypot(dx, dy);
            };
            const double d = std::min(fromRay(e0), fromRay(e1));
            const double r = std::hypot(dx, dy);
            const bool inside =
                r > 0 && (dx * b[0] + dy * b[1]) / r > std::cos(opening * std::numbers::pi / 360);
            return inside ? -d : d;
          };
          const LinearImage scan = withShape(wedge, density, set.soft);
          for (const double along : {0.0, 2.5, -2.5})
            expectNoFind(scan, middle + along * b[0], middle + along * b[1],
                         "corner of " + std::to_string(int(opening)) + "°, turned " +
                             std::to_string(int(turn)) + "°, density " + std::to_string(density));
        }
  // A dot of `radius` whose rim passes through the middle, its centre turned `turn` degrees
  // from it; the peak on the rim, 1.5 px inside and 2.5 px outside.
  for (const double radius : {14.0, 17.0, 24.0})
    for (const double turn : {0.0, 70.0, 200.0})
      for (const double density : {0.4, 0.8, -0.6}) {
        const auto c = unit(turn);
        const double cx = middle + radius * c[0], cy = middle + radius * c[1];
        const LinearImage scan = withShape(
            [&](double x, double y) { return std::hypot(x - cx, y - cy) - radius; }, density);
        for (const double in : {0.0, 1.5, -2.5})
          expectNoFind(scan, middle + in * c[0], middle + in * c[1],
                       "rim of a dot of radius " + std::to_string(int(radius)) + ", turned " +
                           std::to_string(int(turn)) + "°, density " + std::to_string(density));
      }
}

TEST(DustWeakPeaks, LeavesPeaksAFindCoversAndPlacesNotAccepted) {
  const LinearImage scan = scanOf({{middle, middle, 2, 0.3f}});
  const auto prob = mapWithPeak(0.3f);
  std::vector<Spot> finds{makeSpot(middle / size, (middle + 4) / size, 3.0 / size)};
  DustWeakPeaks::addTo(finds, prob, size, size, scan, {});
  EXPECT_EQ(finds.size(), 1u);
  EXPECT_TRUE(DustWeakPeaks::find(prob, size, size, scan, {}, [](double x, double) {
                return x > 0.6;
              }).empty());
  // A map at half the scan's size points at the same place.
  std::vector<float> half(size / 2 * size / 2, 0.0f);
  half[size_t(24 * (size / 2) + 24)] = 0.3f;
  const auto found = DustWeakPeaks::find(half, size / 2, size / 2, scan, {}, {});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NEAR(found[0].x * size, middle, 1.0);
}

// A speck 11 px across, read around a place 2 px off its middle (the densest pixels of its flat
// top lie anywhere on it): the 4 px disc stands out more of its ring's grain than the 6 px one,
// but its ring holds the speck's rim, which reads as a line running on; the disc whose ring keeps
// clear is the one judged.
TEST(DustWeakPeaks, JudgesALargeSpeckByADiscWhoseRingKeepsClearOfIt) {
  constexpr int64_t side = 41, centre = 20;
  std::vector<float> density(side * side);
  for (int64_t y = 0; y < side; ++y)
    for (int64_t x = 0; x < side; ++x) {
      const double d = std::hypot(double(x - centre), double(y - centre));
      const double speck = 0.3 * std::clamp((6.0 - d) / 1.5, 0.0, 1.0);
      const double grain =
          0.004 * double(int64_t(DustyScan::mixBits(uint64_t(y * side + x)) % 5) - 2);
      density[size_t(y * side + x)] = float(0.5 + speck + grain);
    }
  const auto narrow = DustWeakPeaks::measure(density.data(), side, side, centre + 2, centre, 4.0);
  ASSERT_GT(narrow.strayed, 1);
  const auto chosen = DustWeakPeaks::measureMost(density.data(), side, side, centre + 2, centre);
  EXPECT_LE(chosen.strayed, 1);
  EXPECT_TRUE(DustWeakPeaks::showsSpeck(chosen));
}

// A speck lying a few pixels from a straight edge on its denser side, as a speck on a negative's
// dense patch by a thinner one lies where the print runs it into white: the ring crosses the edge,
// whose step a plane through the ring cannot follow, so its spread is many times the grain. The
// denser side alone is the speck's ground. The edge alone, and a rim of the dense tone running
// along the edge, stay no speck.
TEST(DustWeakPeaks, JudgesASpeckBesideAStraightEdgeAgainstItsOwnSide) {
  constexpr int64_t side = 41, centre = 20;
  struct Case {
    std::string what;
    double degrees;  // the edge's normal
    double edge;     // pixels from the centre to the edge's line, on the thinner side
    double radius;   // of the speck at the centre, 0 for none
    double rim;      // width of a line of the dense tone along the edge, 0 for none
    bool speck;
  };
  const Case cases[] = {
      {"speck, radius 2, edge 4.5 px away", 0, 4.5, 2, 0, true},
      {"speck, radius 2, slanted edge 4.5 px away", 30, 4.5, 2, 0, true},
      {"speck, radius 1.5, steep edge 3.5 px away", 71, 3.5, 1.5, 0, true},
      {"speck, radius 2.5, edge 5 px away", 135, 5, 2.5, 0, true},
      {"speck, radius 2, edge 8 px away", 200, 8, 2, 0, true},
      {"edge 2 px away", 0, 2, 0, 0, false},
      {"slanted edge 4 px away", 30, 4, 0, 0, false},
      {"rim along the edge", 30, 1, 0, 1.5, false},
  };
  for (const Case& c : cases) {
    const double nx = std::cos(c.degrees * std::numbers::pi / 180);
    const double ny = std::sin(c.degrees * std::numbers::pi / 180);
    std::vector<float> density(side * side);
    for (int64_t y = 0; y < side; ++y)
      for (int64_t x = 0; x < side; ++x) {
        // Across the edge the density falls from 0.9 to 0.3 over a 1.5 px blur.
        const double across = nx * double(x - centre) + ny * double(y - centre) - c.edge;
        double v = 0.3 + 0.6 * std::clamp(0.5 - across / 1.5, 0.0, 1.0);
        if (c.rim > 0)
          v +=
              0.35 * std::clamp((c.rim - std::abs(across + c.rim / 2 + 0.5)) / 1.0 + 0.5, 0.0, 1.0);
        density[size_t(y * side + x)] = float(v + speckAndGrain(side, centre, x, y, c.radius));
      }
    const auto m = DustWeakPeaks::measureMost(density.data(), side, side, centre, centre);
    EXPECT_EQ(DustWeakPeaks::showsSpeck(m), c.speck) << c.what << ": " << described(m);
    if (c.speck) {
      EXPECT_LT(m.grain, 0.01f) << c.what;
    }
  }
}

// A speck on the thinner side of the picture, with a denser area capping its ring: the tip of a
// wedge or a straight edge a few pixels off, the thinner side holding most of the ring. A plane
// through the ring misses both sides and the cap swells its spread; the thinner side alone is the
// speck's ground. The cap alone, and a speck running into it, stay no speck.
TEST(DustWeakPeaks, JudgesASpeckOnTheThinnerSideAgainstItsOwnGround) {
  constexpr int64_t side = 41, centre = 20;
  struct Case {
    std::string what;
    double degrees;   // from the centre towards the dense area
    double gap;       // pixels from the centre to the area's tip or edge
    double halfOpen;  // degrees: the wedge's half angle at its tip, 90 for a straight edge
    double radius;    // of the speck at the centre, 0 for none
    bool speck;
  };
  const Case cases[] = {
      {"speck, radius 1.5, tip of a right-angled wedge 5 px below", 90, 5, 45, 1.5, true},
      {"speck, radius 2, tip of a narrow wedge 6 px off", 30, 6, 25, 2, true},
      {"speck, radius 1.5, tip of a wide wedge 5.5 px off", 200, 5.5, 60, 1.5, true},
      {"speck, radius 2, straight edge 6 px off", 120, 6, 90, 2, true},
      {"tip of a wedge 3 px off", 90, 3, 45, 0, false},
      {"tip of a narrow wedge 1.5 px off", 30, 1.5, 25, 0, false},
      {"straight edge 2.5 px off", 0, 2.5, 90, 0, false},
      {"speck running into a wedge's tip", 90, 2.5, 45, 2, false},
  };
  for (const Case& c : cases) {
    const double a = c.degrees * std::numbers::pi / 180;
    const double ax = double(centre) + c.gap * std::cos(a),
                 ay = double(centre) + c.gap * std::sin(a);
    const double half = c.halfOpen * std::numbers::pi / 180;
    std::vector<float> density(side * side);
    for (int64_t y = 0; y < side; ++y)
      for (int64_t x = 0; x < side; ++x) {
        // How far inside the area: the least over its two sides, each a half-plane through the
        // tip whose normal leans half the opening off the way towards the area.
        const double px = double(x) - ax, py = double(y) - ay;
        double inside = 1e9;
        for (double turn : {half - std::numbers::pi / 2, std::numbers::pi / 2 - half})
          inside = std::min(inside, px * std::cos(a + turn) + py * std::sin(a + turn));
        // Across its rim the density rises from 0.3 to 0.9 over a 1.5 px blur.
        double v = 0.3 + 0.6 * std::clamp(0.5 + inside / 1.5, 0.0, 1.0);
        density[size_t(y * side + x)] = float(v + speckAndGrain(side, centre, x, y, c.radius));
      }
    const auto m = DustWeakPeaks::measureMost(density.data(), side, side, centre, centre);
    EXPECT_EQ(DustWeakPeaks::showsSpeck(m), c.speck) << c.what << ": " << described(m);
    if (c.speck) {
      EXPECT_LT(m.grain, 0.02f) << c.what;
    }
  }
}

// A speck's rim is as sharp as the scan's pixels allow: by central differences a step sampled at
// the pixels rises by half its height per pixel where it crosses one (a square speck's sides do
// just that), and a speck 3 px across may leave no pixel halfway up its rim at all. The same
// speck under the lens's blur of a pixel (1-2-1 each way), as the picture's own dots are, rises
// more slowly and stays no speck (one 3 px across it leaves a peak as steep as a speck's).
TEST(DustWeakPeaks, TakesASpeckWhoseRimIsAsSharpAsThePixels) {
  constexpr int64_t side = 41, centre = 20;
  struct Case {
    std::string what;
    bool square;    // else a disc
    double radius;  // or half the square's side
    double dx, dy;  // its middle off the centre pixel's
    bool blurred;
    bool speck;
  };
  const Case cases[] = {
      {"disc 3 px across, on the pixels", false, 1.5, 0, 0, false, true},
      {"disc 3 px across, off the pixels", false, 1.5, 0.3, -0.2, false, true},
      {"disc 4.6 px across", false, 2.3, 0.1, 0.4, false, true},
      {"disc 9 px across, flat-topped", false, 4.5, -0.3, 0.2, false, true},
      {"square 4 px across", true, 2, 0, 0, false, true},
      {"square 6 px across", true, 3, 0, 0, false, true},
      {"disc 4.6 px across, blurred", false, 2.3, 0.1, 0.4, true, false},
      {"disc 9 px across, blurred", false, 4.5, -0.3, 0.2, true, false},
      {"square 4 px across, blurred", true, 2, 0, 0, true, false},
      {"square 6 px across, blurred", true, 3, 0, 0, true, false},
  };
  for (const Case& c : cases) {
    // Its cover of each pixel, as the scans' dust has it (a ramp a pixel wide).
    const DustyScan::Speck disc{centre + 0.5 + c.dx, centre + 0.5 + c.dy, c.radius};
    std::vector<double> cover(side * side, 0.0);
    for (int64_t y = 0; y < side; ++y)
      for (int64_t x = 0; x < side; ++x) {
        const double px = double(x) + 0.5, py = double(y) + 0.5;
        cover[size_t(y * side + x)] =
            c.square ? std::clamp(c.radius + 0.5 - std::abs(px - disc.x), 0.0, 1.0) *
                           std::clamp(c.radius + 0.5 - std::abs(py - disc.y), 0.0, 1.0)
                     : DustyScan::coverOf(disc, px, py);
      }
    if (c.blurred) {
      std::vector<double> blurred(cover.size(), 0.0);
      for (int64_t y = 1; y + 1 < side; ++y)
        for (int64_t x = 1; x + 1 < side; ++x)
          for (int64_t j = -1; j <= 1; ++j)
            for (int64_t i = -1; i <= 1; ++i)
              blurred[size_t(y * side + x)] += double((i == 0 ? 2 : 1) * (j == 0 ? 2 : 1)) / 16 *
                                               cover[size_t((y + j) * side + x + i)];
      cover = blurred;
    }
    std::vector<float> density(side * side);
    for (int64_t y = 0; y < side; ++y)
      for (int64_t x = 0; x < side; ++x) {
        const double grain =
            0.004 * double(int64_t(DustyScan::mixBits(uint64_t(y * side + x)) % 5) - 2);
        density[size_t(y * side + x)] = float(0.5 + 0.3 * cover[size_t(y * side + x)] + grain);
      }
    const auto m = DustWeakPeaks::measureMost(density.data(), side, side, centre, centre);
    EXPECT_EQ(DustWeakPeaks::showsSpeck(m), c.speck)
        << c.what << ": grain " << m.grain << ", excess " << m.excess << ", strayed " << m.strayed
        << ", sharpness " << m.sharpness;
  }
}

// Two specks close together can make one find of the network's, centred between them: the scan
// shows each apart, and each becomes a find of its own. A single speck, a large one whose flat top
// has its densest pixels anywhere on it, two specks run together and a speck beside a soft
// highlight stay one find.
TEST(DustWeakPeaks, TellsTheSpecksApartThatAFindHolds) {
  struct Case {
    std::string what;
    LinearImage scan;
    std::vector<std::array<double, 2>> specks;  // the middles expected, none for none
  };
  const Case cases[] = {
      {"two specks 9 px apart",
       scanOf({{middle - 4.5, middle, 2, 0.3f}, {middle + 4.5, middle, 2, 0.3f}}),
       {{middle - 4.5, middle}, {middle + 4.5, middle}}},
      {"a speck and a smaller one 10 px below it",
       scanOf({{middle, middle - 4, 2.5, 0.4f}, {middle + 1, middle + 6, 1.5, 0.3f}}),
       {{middle, middle - 4}, {middle + 1, middle + 6}}},
      {"one speck off the find's middle", scanOf({{middle + 3, middle, 2, 0.3f}}), {}},
      {"one large flat-topped speck", scanOf({{middle, middle, 5, 0.4f}}), {}},
      {"two specks run together",
       scanOf({{middle - 2, middle, 2, 0.3f}, {middle + 2, middle, 2, 0.3f}}),
       {}},
      {"a speck beside a soft highlight",
       scanOf({{middle - 5, middle, 2, 0.3f},
               {middle + 5, middle, 0.8, 0.08f},
               {middle + 5, middle, 1.6, 0.08f},
               {middle + 5, middle, 2.4, 0.08f},
               {middle + 5, middle, 3.2, 0.08f}}),
       {}},
  };
  const Spot find = makeSpot(middle / size, middle / size, 11.0 / size);
  for (const Case& c : cases) {
    const auto specks = DustWeakPeaks::specksApart(c.scan, find);
    EXPECT_EQ(specks.size(), c.specks.size()) << c.what;
    for (const auto& [x, y] : c.specks) {
      const bool found = std::any_of(specks.begin(), specks.end(), [&](const Spot& s) {
        return std::hypot(s.x * size - x, s.y * size - y) <= 1.5 && !s.group;
      });
      EXPECT_TRUE(found) << c.what << ": none at " << x << ", " << y;
    }
  }
}

// A find the print cannot judge (run into white) holds the specks the scan shows there: every one,
// a flat top's densest pixels standing for one speck, also where the find reaches past the frame's
// border; plain ground and a soft highlight hold none.
TEST(DustWeakPeaks, FindsEverySpeckTheScanShowsWithinAFind) {
  struct Case {
    std::string what;
    LinearImage scan;
    double fy;                                  // the find's middle, down the frame
    std::vector<std::array<double, 3>> specks;  // middles and radii expected
  };
  const double low = size - 14;  // a speck this near the bottom, its find past the border
  const Case cases[] = {
      {"one large flat-topped speck",
       scanOf({{middle, middle, 5, 0.4f}}),
       middle,
       {{middle, middle, 5}}},
      {"a large speck by the frame's border",
       scanOf({{middle, low, 5, 0.4f}}),
       low - 2,
       {{middle, low, 5}}},
      {"two specks 9 px apart",
       scanOf({{middle - 4.5, middle, 2, 0.3f}, {middle + 4.5, middle, 2, 0.3f}}),
       middle,
       {{middle - 4.5, middle, 2}, {middle + 4.5, middle, 2}}},
      {"plain ground", scanOf({}), middle, {}},
      {"a soft highlight", scanOf(softPeak(0.08)), middle, {}},
  };
  for (const Case& c : cases) {
    const Spot find = makeSpot(middle / size, c.fy / size, 11.0 / size);
    const auto specks = DustWeakPeaks::specksWithin(c.scan, find);
    EXPECT_EQ(specks.size(), c.specks.size()) << c.what;
    for (const auto& [x, y, r] : c.specks) {
      // The spot covers the whole speck.
      const bool covered = std::any_of(specks.begin(), specks.end(), [&](const Spot& s) {
        return std::hypot(s.x * size - x, s.y * size - y) + r <= s.r * size + 0.5;
      });
      EXPECT_TRUE(covered) << c.what << ": nothing covers " << x << ", " << y;
    }
  }
}

// A speck 3 px across fills only the middle of the narrowest disc: its median reads the speck at
// well under its height, and a faint one falls under the bar while its own 3 × 3 pixels show it
// plainly. Read so at a peak the network sees, it is found, with a repair reaching past its rim;
// not where the network hardly sees it, nor when the speck is within the grain, nor on a thin
// line as faint.
TEST(DustWeakPeaks, ReadsASmallSpeckByItsOwnPixels) {
  const DustyScan::Speck small{48.5, 48.5, 1.5, 0.065f};
  struct Case {
    std::string what;
    LinearImage scan;
    float peak;
    bool found;
  };
  const Case cases[] = {
      {"faint speck 3 px across", scanOf({small}), 0.3f, true},
      // Too few of the network's pixels for more than a faint peak; nothing at all is no peak.
      {"same, the model hardly sees it", scanOf({small}), 0.05f, true},
      {"same, the model sees nothing", scanOf({small}), 0.005f, false},
      {"speck 3 px across within the grain", scanOf({{48.5, 48.5, 1.5, 0.045f}}), 0.3f, false},
      {"thin line as faint", scanOf({}, {{10, 48.5, 86, 48.5, 1.5, 0.065f}}), 0.3f, false},
  };
  for (const Case& c : cases) {
    const auto finds =
        DustWeakPeaks::find(mapWithPeak(c.peak, 48.5, 48.5), size, size, c.scan, {}, {});
    ASSERT_EQ(finds.size(), c.found ? 1u : 0u) << c.what;
    if (!c.found) continue;
    EXPECT_NEAR(finds[0].x * size, small.x, 1.0) << c.what;
    EXPECT_NEAR(finds[0].y * size, small.y, 1.0) << c.what;
    // The speck and the pixel of blur round it.
    EXPECT_GE(finds[0].r * size, small.radius + 1.5) << c.what;
  }
}

}  // namespace dust_scan_specks_test
