// Hair chains carried on to their hair's ends: a chain the model stopped short of the tip, or of
// the frame's edge, reaches it along the ridge the scan shows, and stops where the hair does.
#include "Dust/DustHairTips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Support/Uuid.h"
#include "TestSupport/DustyScan.h"

namespace dust_hair_tips_test {

namespace {

constexpr int64_t width = 260;
constexpr int64_t height = 200;
constexpr double radius = 4.5;

struct Point {
  double x, y;
};

// A chain of spots every 5 px from a to b, in pixels, every other one `zigzag` px to the side
// (as the model's points can lie along one edge of the hair, then the other).
std::vector<Spot> chain(Point a, Point b, double zigzag = 0) {
  const Uuid group = Uuid::random();
  const double length = std::hypot(b.x - a.x, b.y - a.y);
  const auto n = int64_t(std::ceil(length / 5));
  const double nx = -(b.y - a.y) / length, ny = (b.x - a.x) / length;
  std::vector<Spot> spots;
  for (int64_t k = 0; k <= n; ++k) {
    const double t = double(k) / double(n);
    const double side = (k % 2) ? zigzag : -zigzag;
    Spot spot = makeSpot((a.x + t * (b.x - a.x) + side * nx) / width,
                         (a.y + t * (b.y - a.y) + side * ny) / height, radius / width);
    spot.group = group;
    spots.push_back(spot);
  }
  return spots;
}

LinearImage scanOf(const std::vector<DustyScan::Line>& lines,
                   const std::vector<DustyScan::Speck>& specks = {}) {
  DustyScan::Options options;
  options.width = width;
  options.height = height;
  return DustyScan::make(options, specks, lines);
}

Point at(const Spot& s) { return {s.x * width, s.y * height}; }

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

struct Case {
  std::string name;
  std::vector<DustyScan::Line> lines;
  Point chainFrom, chainTo;  // the chain the model gave, inside the hair
  Point tipFrom, tipTo;      // where the chain's ends belong
  double zigzag = 0;
  std::vector<DustyScan::Speck> specks = {};  // the picture's blobs by the hair
};

// Blobs of the picture's own every 6 px along the hair at y = 100 from x0 to x1, 4 px off it on
// alternate sides: a mottled ground whose sides across the hair stand apart by `density`.
std::vector<DustyScan::Speck> mottlingBeside(double x0, double x1, float density) {
  std::vector<DustyScan::Speck> blobs;
  int side = 1;
  for (double x = x0; x <= x1; x += 6, side = -side)
    blobs.push_back({x, 100 + 4.0 * side, 2.5, density});
  return blobs;
}

}  // namespace

TEST(DustHairTips, ChainsReachTheHairsEndsAndStopThere) {
  const std::vector<Case> cases{
      {"level hair, both tips left",
       {{40, 100, 210, 100, 2, 0.5f}},
       {70, 100},
       {160, 100},
       {40, 100},
       {210, 100}},
      {"slanted hair, one tip left",
       {{50, 40, 200, 160, 1.5, 0.4f}},
       {50, 40},
       {150, 120},
       {50, 40},
       {200, 160}},
      {"running out of the frame",
       {{-10, 80, 150, 120, 2, 0.5f}},
       {60, 97.5},
       {150, 120},
       {0.5, 82.6},
       {150, 120}},
      {"dense hair", {{40, 60, 220, 60, 3, 1.5f}}, {100, 60}, {160, 60}, {40, 60}, {220, 60}},
      {"points off the middle",
       {{30, 150, 230, 90, 2, 0.45f}},
       {90, 132},
       {170, 108},
       {30, 150},
       {230, 90},
       1.8},
      {"a thick hair stops where a thin line of it runs on",
       {{40, 100, 140, 100, 3, 0.5f}, {140, 100, 240, 100, 1, 0.15f}},
       {60, 100},
       {120, 100},
       {40, 100},
       {140, 100}},
      // Each side in turn lies denser by half the hair's density: over the denser side alone
      // the hair reads short of itself.
      {"across a mottled ground",
       {{40, 100, 220, 100, 2, 0.4f}},
       {60, 100},
       {130, 100},
       {40, 100},
       {220, 100},
       0,
       mottlingBeside(140, 220, 0.2f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LinearImage scan = scanOf(c.lines, c.specks);
    const Spot single = makeSpot(30.0 / width, 180.0 / height, 3.0 / width);
    std::vector<Spot> finds{single};
    const auto spots = chain(c.chainFrom, c.chainTo, c.zigzag);
    finds.insert(finds.end(), spots.begin(), spots.end());
    DustHairTips::extend(finds, scan);
    ASSERT_GE(finds.size(), spots.size() + 1);
    EXPECT_EQ(finds.front().id, single.id);
    // In order along the chain, its first end at the first tip, its last at the other, the
    // repair covering each tip and going no more than 2 px past it.
    const Point first = at(finds[1]), last = at(finds.back());
    EXPECT_LE(distance(first, c.tipFrom), 2.5);
    EXPECT_LE(distance(last, c.tipTo), 2.5);
    for (size_t k = 2; k < finds.size(); ++k) {
      EXPECT_EQ(finds[k].group, spots.front().group);
      EXPECT_LE(distance(at(finds[k]), at(finds[k - 1])), 1.3 * radius + 1);
    }
  }
}

// A red line of specks along x from 40 to 220 at y = 100: it darkens one channel mostly.
std::vector<DustyScan::Speck> redLine() {
  std::vector<DustyScan::Speck> specks;
  for (double x = 40; x <= 220; x += 1.5) specks.push_back({x, 100, 1.0, 0.6f, {1, 0.3f, 0.3f}});
  return specks;
}

TEST(DustHairTips, ChainsGoNoFurtherThanTheirHair) {
  struct Quiet {
    std::string name;
    std::vector<DustyScan::Line> lines;
    std::vector<DustyScan::Speck> specks;
    std::vector<Spot> others;  // other finds
    Point chainFrom, chainTo;
    Point endFrom, endTo;  // where the chain's ends should be
  };
  const std::vector<Quiet> cases{
      {"no hair on the scan", {}, {}, {}, {60, 100}, {160, 100}, {60, 100}, {160, 100}},
      {"a hair wholly inside its chain",
       {{60, 100, 160, 100, 2, 0.5f}},
       {},
       {},
       {58, 100},
       {162, 100},
       {58, 100},
       {162, 100}},
      // The edge of a dense band: one side as dense as the hair, so no ridge beyond its end.
      {"a hair ending where an edge runs on",
       {{40, 100, 140, 100, 2, 0.5f}, {140, 80, 260, 80, 40, 0.5f}},
       {},
       {},
       {40, 100},
       {140, 100},
       {40, 100},
       {140, 100}},
      // Stepped over the patch's edge, it finds no hair beyond and keeps its end.
      {"a hair ending on the edge of a dense patch",
       {{40, 100, 150, 100, 2, 0.5f}, {205, -20, 205, 220, 110, 0.6f}},
       {},
       {},
       {60, 100},
       {130, 100},
       {40, 100},
       {150, 100}},
      {"a line of the picture's own colour",
       {},
       redLine(),
       {},
       {60, 100},
       {160, 100},
       {60, 100},
       {160, 100}},
      // A speck's find on the hair: the chain runs on through it to the hair's end.
      {"through another find",
       {{40, 100, 210, 100, 2, 0.5f}},
       {{185, 101, 2.5, 0.5f}},
       {makeSpot(185.0 / width, 101.0 / height, 6.0 / width)},
       {70, 100},
       {160, 100},
       {40, 100},
       {210, 100}},
  };
  for (const Quiet& c : cases) {
    SCOPED_TRACE(c.name);
    const LinearImage scan = scanOf(c.lines, c.specks);
    auto finds = c.others;
    const auto spots = chain(c.chainFrom, c.chainTo);
    finds.insert(finds.end(), spots.begin(), spots.end());
    DustHairTips::extend(finds, scan);
    ASSERT_GE(finds.size(), spots.size() + c.others.size());
    EXPECT_LE(distance(at(finds[c.others.size()]), c.endFrom), 2.5);
    EXPECT_LE(distance(at(finds.back()), c.endTo), 2.5);
  }
}

// Where the picture's ground changes by the chain's end, the hair's ridge over its sides reads
// wrongly across the step; beyond it the ridge still leads on to the hair's tip.
TEST(DustHairTips, ChainsFollowTheirHairPastTheGroundsEdges) {
  struct Crossing {
    std::string name;
    std::vector<DustyScan::Line> lines;  // the hair first
    Point chainFrom, chainTo;
    Point tip;  // where the chain's last end belongs
  };
  const std::vector<Crossing> cases{
      // A dense patch from x = 150 on: across its edge the two sides of the hair differ by more
      // than the hair's own density.
      {"onto a dense patch",
       {{40, 100, 220, 100, 2, 0.4f}, {205, -20, 205, 220, 110, 0.6f}},
       {60, 100},
       {135, 100},
       {220, 100}},
      {"off a dense patch",
       {{40, 100, 220, 100, 2, 0.4f}, {55, -20, 55, 220, 110, 0.6f}},
       {60, 100},
       {100, 100},
       {220, 100}},
      // Slanting onto a patch far denser than the hair: the side off the patch lies far below
      // the hair's core for several pixels.
      {"slanting onto a far denser patch",
       {{40, 40, 200, 200, 2, 0.4f}, {205, -20, 205, 220, 110, 1.5f}},
       {60, 60},
       {125, 125},
       {200, 200}},
      // A denser area 4 px beside the hair's last stretch fills the far part of that side's
      // samples: the hair stands over the ground between.
      {"beside a denser area's edge",
       {{40, 100, 220, 100, 2, 0.4f}, {150, 125, 270, 125, 40, 0.6f}},
       {60, 100},
       {135, 100},
       {220, 100}},
  };
  for (const Crossing& c : cases) {
    SCOPED_TRACE(c.name);
    const LinearImage scan = scanOf(c.lines);
    auto finds = chain(c.chainFrom, c.chainTo);
    DustHairTips::extend(finds, scan);
    EXPECT_LE(distance(at(finds.back()), c.tip), 2.5);
  }
}

// The model can list a spot back from a chain's end after the end itself: the chain still goes
// on from its true end, the way the hair runs.
TEST(DustHairTips, ChainsGoOnFromTheirTrueEnd) {
  const LinearImage scan = scanOf({{40, 100, 220, 100, 2, 0.5f}});
  auto finds = chain({70, 100}, {150, 100});
  Spot back = finds.front();
  back.id = Uuid::random();
  back.x = 132.0 / width;  // 18 px back, amid the spots within three radii of it
  back.y = 101.0 / height;
  finds.push_back(back);
  DustHairTips::extend(finds, scan);
  double farthest = 0;
  for (const Spot& spot : finds) farthest = std::max(farthest, at(spot).x);
  EXPECT_NEAR(farthest, 220, 2.5);
}

}  // namespace dust_hair_tips_test
