// Healing repairs on a decoded scan: what a repair changes and what it leaves alone, how the
// kinds, groups and stored values are read, and the distance plane's shortcut.
#include "Dust/Healer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "Dust/DustModel.h"
#include "Dust/HealerMembrane.h"
#include "Dust/HealerSteps.h"
#include "Record/SpotPath.h"
#include "TestSupport/DustScenes.h"
#include "TestSupport/DustSweep.h"
#include "TestSupport/DustyScan.h"
#include "TestSupport/SanitizerSample.h"
#include "TestSupport/TempDir.h"
#include "TestSupport/TexturedImage.h"

namespace healer_test {

namespace {

constexpr int64_t kWidth = 200;
constexpr int64_t kHeight = 150;

// A spot given in pixels on the kWidth × kHeight image.
Spot pixelSpot(double x, double y, double radius) {
  return makeSpot(x / kWidth, y / kHeight, radius / kWidth);
}

Spot withSource(Spot spot, double sx, double sy) {
  spot.sx = sx / kWidth;
  spot.sy = sy / kHeight;
  return spot;
}

float value(const LinearImage& image, int64_t x, int64_t y, int c) {
  return image.pixels()[(y * image.width() + x) * 4 + c];
}

bool samePixels(const LinearImage& a, const LinearImage& b) {
  return std::equal(a.pixels(), a.pixels() + a.valueCount(), b.pixels());
}

LinearImage healed(const LinearImage& image, const std::vector<Spot>& spots) {
  LinearImage copy = image;
  Healer::apply(copy, spots);
  return copy;
}

double pathDistance(double px, double py, const std::vector<Healer::Point>& path) {
  double best = std::numeric_limits<double>::infinity();
  if (path.size() == 1) return Healer::segmentDistance(px, py, path[0], path[0]);
  for (size_t i = 1; i < path.size(); ++i)
    best = std::min(best, Healer::segmentDistance(px, py, path[i - 1], path[i]));
  return best;
}

// A light grey ground with a dark patch above y = 60 and a mint one below y = 100, and a light
// hair two pixels wide along y = 62 just under the dark patch's edge, from x = 40 to 160.
LinearImage groundWithPatches(bool hair) {
  LinearImage image(kWidth, kHeight);
  float* p = image.mutablePixels();
  for (int64_t y = 0; y < kHeight; ++y)
    for (int64_t x = 0; x < kWidth; ++x) {
      std::array<float, 3> rgb{0.45f, 0.45f, 0.47f};                         // ground
      if (y < 60 && x >= 30 && x < 170) rgb = {0.01f, 0.01f, 0.01f};           // dark patch
      if (y >= 100) rgb = {0.55f, 0.8f, 0.65f};                                // mint patch
      if (hair && y >= 61 && y < 63 && x >= 40 && x < 160) rgb = {0.9f, 0.9f, 0.9f};
      for (int c = 0; c < 3; ++c) p[(y * kWidth + x) * 4 + c] = rgb[size_t(c)];
      p[(y * kWidth + x) * 4 + 3] = 1;
    }
  return image;
}

TEST(Healer, AChainOfDustFindsIsFilledFromTheGroundOnEitherSide) {
  const LinearImage clean = groundWithPatches(false);
  const LinearImage dusty = groundWithPatches(true);
  // The dust pass's chain: spots along the hair, radius 5, no feather or opacity, and one
  // source offset that puts part of the source on the mint patch and the dark one's edge.
  const Uuid group = Uuid::random();
  std::vector<Spot> chain;
  for (double x = 40; x <= 160; x += 6) {
    Spot s = withSource(pixelSpot(x, 62, 5), x + 14, 62 + 36);
    s.group = group;
    s.kind = SpotKind::heal;
    chain.push_back(s);
  }
  const LinearImage result = healed(dusty, chain);
  // Every pixel of the ground (and of the hair, which lay on the ground) is the ground again:
  // neither the patches' tones nor the hair's is left in it.
  for (int64_t y = 60; y < 75; ++y)
    for (int64_t x = 30; x < 170; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_NEAR(value(result, x, y, c), value(clean, x, y, c), 0.02)
            << "at " << x << ", " << y << " channel " << c;
  // The dark patch keeps its edge.
  for (int64_t x = 30; x < 170; ++x) EXPECT_NEAR(value(result, x, 59, 1), 0.01f, 0.002f);
}

// Signed distance from the edge of twoGroundsWithDust, positive on the dark side.
double edgeSide(double x, double y) {
  const double angle = 25 * 3.14159265358979 / 180;
  return -(x - 100) * std::sin(angle) + (y - 75) * std::cos(angle);
}

// Two flat grounds with a little grain, light below and dark above a straight edge through
// (100, 75) at 25°; `dust` darkens (as dense dust does on a scan) the pixels it marks.
template <class Dust>
LinearImage twoGroundsWithDust(const Dust& dust) {
  LinearImage image(kWidth, kHeight);
  float* p = image.mutablePixels();
  std::mt19937 random(11);
  std::normal_distribution<float> grain(0.0f, 0.01f);
  for (int64_t y = 0; y < kHeight; ++y)
    for (int64_t x = 0; x < kWidth; ++x) {
      const double px = double(x) + 0.5, py = double(y) + 0.5;
      const bool dark = edgeSide(px, py) > 0;
      const std::array<float, 3> rgb = dark ? std::array{0.05f, 0.06f, 0.04f}
                                            : std::array{0.45f, 0.45f, 0.47f};
      const float shade = dust(px, py) ? 0.15f : 1.0f;
      for (int c = 0; c < 3; ++c)
        p[(y * kWidth + x) * 4 + c] = rgb[size_t(c)] * std::pow(10.0f, grain(random)) * shade;
      p[(y * kWidth + x) * 4 + 3] = 1;
    }
  return image;
}

double lineDistance(double x, double y, Healer::Point a, Healer::Point b) {
  return Healer::segmentDistance(x, y, a, b);
}

TEST(Healer, DustFindsOnAnEdgeFillEachSideFromItsOwnGround) {
  // A point on the edge, and the edge's direction.
  const double angle = 25 * 3.14159265358979 / 180;
  const double ex = std::cos(angle), ey = std::sin(angle);
  struct Case {
    const char* name;
    std::vector<Healer::Point> path;  // the dust's middle line
    double width;                     // the dust's half-width
    double radius;                    // the finds' radius
    double sourceX, sourceY;          // the source offset, across the edge
  };
  const Case cases[] = {
      {"a speck on the edge", {{100, 75}}, 4, 6, 4, 15},
      {"a hair across the edge", {{70, 40}, {130, 112}}, 1, 4, 12, 0},
      {"a hair ending along the edge",
       {{40, 100}, {100 - 30 * ex + 2 * ey, 75 - 30 * ey - 2 * ex}, {100 + 20 * ex + 2 * ey, 75 + 20 * ey - 2 * ex}},
       1, 4, 0, 16},
  };
  for (const Case& k : cases) {
    const auto onDust = [&](double x, double y) {
      if (k.path.size() == 1) return std::hypot(x - k.path[0].x, y - k.path[0].y) <= k.width;
      for (size_t i = 1; i < k.path.size(); ++i)
        if (lineDistance(x, y, k.path[i - 1], k.path[i]) <= k.width) return true;
      return false;
    };
    const LinearImage clean = twoGroundsWithDust([](double, double) { return false; });
    const LinearImage dusty = twoGroundsWithDust(onDust);
    // The dust pass's finds: no feather or opacity; a chain's spots every 3 pixels.
    std::vector<Spot> finds;
    const Uuid group = Uuid::random();
    for (size_t i = 0; i < k.path.size(); ++i) {
      const Healer::Point a = k.path[i];
      const Healer::Point b = i + 1 < k.path.size() ? k.path[i + 1] : a;
      const double length = std::hypot(b.x - a.x, b.y - a.y);
      for (double t = 0; t <= length; t += 3) {
        const double x = length > 0 ? a.x + (b.x - a.x) * t / length : a.x;
        const double y = length > 0 ? a.y + (b.y - a.y) * t / length : a.y;
        Spot spot = withSource(pixelSpot(x, y, k.radius), x + k.sourceX, y + k.sourceY);
        if (k.path.size() > 1) spot.group = group;
        finds.push_back(spot);
        if (length == 0) break;
      }
    }
    const LinearImage result = healed(dusty, finds);
    // Away from the edge's own pixels, every pixel of each side is its own ground again: no
    // tone of the other side and no dust left in it.
    double worst = 0;
    int64_t worstX = 0, worstY = 0;
    for (int64_t y = 0; y < kHeight; ++y)
      for (int64_t x = 0; x < kWidth; ++x) {
        const double px = double(x) + 0.5, py = double(y) + 0.5;
        if (std::abs(edgeSide(px, py)) < 1.5) continue;
        for (int c = 0; c < 3; ++c) {
          const double off = std::abs(std::log10(value(result, x, y, c)) -
                                      std::log10(value(clean, x, y, c)));
          if (off > worst) worst = off, worstX = x, worstY = y;
        }
      }
    EXPECT_LT(worst, 0.08) << k.name << ": at " << worstX << ", " << worstY;
  }
}

// A picture of soft-edged shapes, as a scan draws them (each pixel the mean of 4 × 4 samples of
// `inShape`, and of `inThird` for a third colour over both), in two or three colours with a
// little grain; `dust` darkens the pixels it marks as partly clear dust does, by the same share
// in every channel.
template <class InShape, class Dust>
LinearImage softShapes(const InShape& inShape, const Dust& dust, float dustShade = 0.3f,
                       const std::function<bool(double, double)>& inThird = {}) {
  LinearImage image(kWidth, kHeight);
  float* p = image.mutablePixels();
  std::mt19937 random(5);
  std::normal_distribution<float> grain(0.0f, 0.004f);
  const std::array<float, 3> ground{0.50f, 0.42f, 0.30f}, shape{0.06f, 0.09f, 0.14f},
      third{0.04f, 0.20f, 0.05f};
  for (int64_t y = 0; y < kHeight; ++y)
    for (int64_t x = 0; x < kWidth; ++x) {
      double share = 0, thirdShare = 0;
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
          const double sx = double(x) + (i + 0.5) / 4, sy = double(y) + (j + 0.5) / 4;
          if (inThird && inThird(sx, sy)) thirdShare += 1;
          else share += inShape(sx, sy);
        }
      share /= 16, thirdShare /= 16;
      const float shade = dust(double(x) + 0.5, double(y) + 0.5) ? dustShade : 1.0f;
      for (int c = 0; c < 3; ++c) {
        const double v = ground[size_t(c)] * (1 - share - thirdShare) + shape[size_t(c)] * share +
                         third[size_t(c)] * thirdShare;
        p[(y * kWidth + x) * 4 + c] = float(v) * std::pow(10.0f, grain(random)) * shade;
      }
      p[(y * kWidth + x) * 4 + 3] = 1;
    }
  return image;
}

// Every pixel within `reach` of the path lies within its clean neighbours' range (log10, by
// channel): the worst excess, and where.
struct Worst {
  double off = 0;
  int64_t x = 0, y = 0;
};

Worst beyondCleanNeighbours(const LinearImage& clean, const LinearImage& result,
                            const std::vector<Healer::Point>& path, double reach,
                            const std::function<bool(double, double)>& only = {}) {
  Worst worst;
  for (int64_t y = 1; y + 1 < kHeight; ++y)
    for (int64_t x = 1; x + 1 < kWidth; ++x) {
      const double px = double(x) + 0.5, py = double(y) + 0.5;
      if (only && !only(px, py)) continue;
      bool near = false;
      for (size_t i = 0; i < path.size() && !near; ++i)
        near = Healer::segmentDistance(px, py, path[i], path[i + 1 < path.size() ? i + 1 : i]) <= reach;
      if (!near) continue;
      for (int ch = 0; ch < 3; ++ch) {
        double least = std::numeric_limits<double>::infinity(), most = -least;
        for (int64_t j = y - 1; j <= y + 1; ++j)
          for (int64_t i = x - 1; i <= x + 1; ++i) {
            const double v = std::log10(value(clean, i, j, ch));
            least = std::min(least, v), most = std::max(most, v);
          }
        const double v = std::log10(value(result, x, y, ch));
        const double off = std::max({0.0, least - v, v - most});
        if (off > worst.off) worst = {off, x, y};
      }
    }
  return worst;
}

// The largest difference from the clean picture (log10, any channel) over the pixels whose
// middles `only` takes, and where.
Worst offClean(const LinearImage& clean, const LinearImage& result,
               const std::function<bool(double, double)>& only) {
  Worst worst;
  for (int64_t y = 0; y < kHeight; ++y)
    for (int64_t x = 0; x < kWidth; ++x) {
      if (!only(double(x) + 0.5, double(y) + 0.5)) continue;
      for (int c = 0; c < 3; ++c) {
        const double off = std::abs(std::log10(double(value(result, x, y, c))) -
                                    std::log10(double(value(clean, x, y, c))));
        if (off > worst.off) worst = {off, x, y};
      }
    }
  return worst;
}

TEST(Healer, ASpeckOnAnEdgeOrCornerKeepsItWhereItWas) {
  const double turn = 20 * 3.14159265358979 / 180;
  const double c = std::cos(turn), s = std::sin(turn);
  struct Case {
    const char* name;
    std::function<bool(double, double)> inShape;
    Healer::Point speck;
    double sourceX, sourceY;  // the source offset, across the structure
  };
  const Case cases[] = {
      {"an edge", [&](double x, double y) { return -(x - 100) * s + (y - 75) * c > 0; },
       {100, 75}, 5, 16},
      {"a patch's corner",
       [&](double x, double y) {
         const double u = (x - 100) * c + (y - 75) * s, v = -(x - 100) * s + (y - 75) * c;
         return u > 0 && v > 0;
       },
       {101, 76}, -16, -6},
      {"a round dot's rim", [](double x, double y) { return std::hypot(x - 100, y - 105) < 28; },
       {102, 77}, 0, -17},
  };
  constexpr double speckRadius = 3.5;
  for (const Case& k : cases) {
    const auto onDust = [&](double x, double y) {
      return std::hypot(x - k.speck.x, y - k.speck.y) <= speckRadius;
    };
    const LinearImage clean = softShapes(k.inShape, [](double, double) { return false; });
    const LinearImage dusty = softShapes(k.inShape, onDust);
    const Spot find = withSource(pixelSpot(k.speck.x, k.speck.y, 2 * speckRadius),
                                 k.speck.x + k.sourceX, k.speck.y + k.sourceY);
    // Every pixel near the speck lies within its clean neighbours' range: no edge, line or
    // corner moved, and neither tone spread over the other.
    const Worst worst =
        beyondCleanNeighbours(clean, healed(dusty, {find}), {k.speck}, 4 * speckRadius);
    EXPECT_LT(worst.off, 0.04) << k.name << ": at " << worst.x << ", " << worst.y;
  }
}

// A dense speck a few pixels off an edge, on either side, with a find that reaches over the
// edge: the fill from the sides drew the edge sharp and a pixel off. The pixels the speck does
// not cover stay as the scan has them.
TEST(Healer, ASpeckBesideAnEdgeLeavesThePixelsItDoesNotCoverAsScanned) {
  const double turn = 20 * 3.14159265358979 / 180;
  const double c = std::cos(turn), s = std::sin(turn);
  const auto inShape = [&](double x, double y) { return -(x - 100) * s + (y - 75) * c > 0; };
  struct Case {
    const char* name;
    double off;  // the speck's middle from the edge, along its normal (positive: in the shape)
  };
  const Case cases[] = {
      {"on the ground, 4.5 px off", -4.5},
      {"on the ground, 5.5 px off", -5.5},
      {"in the shape, 4.5 px off", 4.5},
      {"in the shape, 5.5 px off", 5.5},
  };
  constexpr double speckRadius = 3.0;
  for (const Case& k : cases) {
    const Healer::Point speck{100 - k.off * s, 75 + k.off * c};
    const auto onDust = [&](double x, double y) {
      return std::hypot(x - speck.x, y - speck.y) <= speckRadius;
    };
    const LinearImage dusty = softShapes(inShape, onDust, 0.05f);
    const Spot find = withSource(pixelSpot(speck.x, speck.y, 2 * speckRadius), speck.x + 16 * c,
                                 speck.y + 16 * s);
    const Worst worst = offClean(dusty, healed(dusty, {find}), [&](double x, double y) {
      const double d = std::hypot(x - speck.x, y - speck.y);
      return d > speckRadius + 1.5 && d < 3 * speckRadius;
    });
    EXPECT_LT(worst.off, 0.01) << k.name << ": at " << worst.x << ", " << worst.y;
  }
}

// A hair crossing an edge is drawn along the edge where it crosses, and a thin line running
// beside a hair or across it lends its colour only to the hair's pixels on it. The finder's
// chain need not keep to the hair's middle: a line's pixels off the hair stay whichever side
// of the hair the chain runs.
TEST(Healer, AHairAcrossAnEdgeOrBesideAThinLineKeepsThemWhereTheyWere) {
  const double turn = 20 * 3.14159265358979 / 180;
  const double c = std::cos(turn), s = std::sin(turn);
  // Across the edge or line through (100, 75) at 20°.
  const auto across = [&](double x, double y) { return -(x - 100) * s + (y - 75) * c; };
  struct Case {
    const char* name;
    std::function<bool(double, double)> inShape;
    std::vector<Healer::Point> hair;
    double chainOff = 0;    // the chain's spots this far across the hair from its middle
    double judgedFrom = 0;  // pixels at least this far from the hair are judged
  };
  const auto line = [&](double x, double y) { return std::abs(across(x, y)) < 1.25; };
  const Case cases[] = {
      {"a hair across an edge", [&](double x, double y) { return across(x, y) > 0; },
       {{80, 40}, {112, 110}}},
      {"a hair across an edge at a slant", [&](double x, double y) { return across(x, y) > 0; },
       {{40, 60}, {160, 100}}},
      {"a hair across a thin line", [&](double x, double y) { return std::abs(across(x, y)) < 0.8; },
       {{80, 40}, {112, 110}}},
      {"a hair beside a thin line",
       [&](double x, double y) { return std::abs(across(x, y)) < 0.8; },
       {{60 - 5 * s, 60 + 5 * c}, {140 - 5 * s, 90 + 5 * c}}},
      {"a hair ending on a patch's edge at a slant",
       [&](double x, double y) { return across(x, y) < 0; },
       {{40, 78}, {100, 76}}},
      {"a hair ending on a line at a slant",
       [&](double x, double y) { return std::abs(across(x, y)) < 0.8; },
       {{40, 78}, {100, 76}}},
      {"a hair along a patch's edge",
       [&](double x, double y) { return across(x, y) < 0; },
       {{60 - 2.5 * s, 60 + 2.5 * c}, {140 - 2.5 * s, 90 + 2.5 * c}}},
      // Where a line crosses under dust too dense to show it, no pixel tells which way it ran;
      // its pixels clear of the hair are judged.
      {"a hair across a line, found off its middle", line, {{80, 40}, {112, 110}}, 2, 2.5},
      {"a hair across a line, found off its middle the other way", line,
       {{80, 40}, {112, 110}}, -2, 2.5},
      {"a hair across a line at a slant, found off its middle", line,
       {{40, 100}, {160, 20}}, 2, 2.5},
  };
  for (const Case& k : cases) {
    const auto onDust = [&](double x, double y) {
      return Healer::segmentDistance(x, y, k.hair[0], k.hair[1]) <= 1.0;
    };
    const LinearImage clean = softShapes(k.inShape, [](double, double) { return false; });
    const LinearImage dusty = softShapes(k.inShape, onDust, 0.02f);
    // The dust pass's chain: spots every 3 pixels along the hair, no feather or opacity.
    std::vector<Spot> finds;
    const Uuid group = Uuid::random();
    const Healer::Point a = k.hair[0], b = k.hair[1];
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    const double offX = -(b.y - a.y) / length * k.chainOff, offY = (b.x - a.x) / length * k.chainOff;
    for (double t = 0; t <= length; t += 3) {
      const double x = a.x + (b.x - a.x) * t / length + offX,
                   y = a.y + (b.y - a.y) * t / length + offY;
      Spot spot = withSource(pixelSpot(x, y, 4), x + 12 * c, y + 12 * s);
      spot.group = group;
      finds.push_back(spot);
    }
    const auto judged = [&](double x, double y) {
      return Healer::segmentDistance(x, y, k.hair[0], k.hair[1]) >= k.judgedFrom;
    };
    const Worst worst = beyondCleanNeighbours(clean, healed(dusty, finds), k.hair, 8, judged);
    EXPECT_LT(worst.off, 0.04) << k.name << ": " << worst.off << " at " << worst.x << ", " << worst.y;
  }
}

// A hair of dust that lets part of the light through, ending on the rim of a round dot: the rim
// bends away from any straight line through the ring, and the dot's pixels by the hair's end keep
// their place (the dust over them leaves their colour).
TEST(Healer, AHairEndingOnADotsRimLeavesTheRimWhereItWas) {
  const Healer::Point centre{120, 75};
  const double radius = 14;
  const auto inDot = [&](double x, double y) {
    return std::hypot(x - centre.x, y - centre.y) < radius;
  };
  struct Case {
    const char* name;
    double angle;  // where on the rim the hair ends, and the way it comes from
  };
  const Case cases[] = {{"from the left", 180}, {"from above, at a slant", 235}, {"from below", 120}};
  for (const Case& k : cases) {
    const double a = k.angle * 3.14159265358979 / 180;
    const Healer::Point end{centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)};
    const Healer::Point start{end.x + 45 * std::cos(a - 0.35), end.y + 45 * std::sin(a - 0.35)};
    const auto onDust = [&](double x, double y) {
      return Healer::segmentDistance(x, y, start, end) <= 1.2;
    };
    const LinearImage clean = softShapes(inDot, [](double, double) { return false; });
    const LinearImage dusty = softShapes(inDot, onDust);
    std::vector<Spot> finds;
    const Uuid group = Uuid::random();
    const double length = std::hypot(end.x - start.x, end.y - start.y);
    for (double t = 0; t <= length; t += 3) {
      const double x = start.x + (end.x - start.x) * t / length;
      const double y = start.y + (end.y - start.y) * t / length;
      Spot spot = withSource(pixelSpot(x, y, 5), x + 20, y - 20);
      spot.group = group;
      finds.push_back(spot);
    }
    const Worst worst = beyondCleanNeighbours(clean, healed(dusty, finds), {start, end}, 8);
    EXPECT_LT(worst.off, 0.04) << k.name << ": " << worst.off << " at " << worst.x << ", " << worst.y;
  }
}

// A hair along an edge between two patches, ending on a third patch ahead of it (three patches
// meeting): the third patch's pixels in the repair take no ground of the edge's two sides.
TEST(Healer, AHairAlongAnEdgeEndingOnAThirdPatchLeavesThatPatchAlone) {
  const double turn = 20 * 3.14159265358979 / 180;
  const double c = std::cos(turn), s = std::sin(turn);
  // The edge through (100, 75) at 20°, and the third patch ahead of the line across it there.
  const auto across = [&](double x, double y) { return -(x - 100) * s + (y - 75) * c; };
  const auto along = [&](double x, double y) { return (x - 100) * c + (y - 75) * s; };
  const auto inShape = [&](double x, double y) { return across(x, y) > 0; };
  const auto inThird = [&](double x, double y) { return along(x, y) > 0; };
  // The third patch clear of the blur of the edges.
  const auto onThird = [&](double x, double y) {
    return along(x, y) > 1.5 && std::abs(across(x, y)) > 1.5;
  };
  struct Case {
    const char* name;
    double offset;  // the hair beside the edge, towards the light ground
    double end;     // where the hair ends, along the edge from where the third patch begins
  };
  const Case cases[] = {
      {"a hair on the edge ending where the third patch begins", 0, 0},
      {"a hair on the edge ending on the third patch", 0, 3},
      {"a hair beside the edge ending on the third patch", 1, 3},
  };
  for (const Case& k : cases) {
    const Healer::Point a{100 - 50 * c - k.offset * s, 75 - 50 * s + k.offset * c};
    const Healer::Point b{100 + k.end * c - k.offset * s, 75 + k.end * s + k.offset * c};
    const auto onDust = [&](double x, double y) { return Healer::segmentDistance(x, y, a, b) <= 1.5; };
    const LinearImage clean = softShapes(inShape, [](double, double) { return false; }, 0.3f, inThird);
    const LinearImage dusty = softShapes(inShape, onDust, 0.02f, inThird);
    // A chain of wide finds, one every 7 pixels.
    std::vector<Spot> finds;
    const Uuid group = Uuid::random();
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    for (double t = 0; t <= length; t += 7) {
      const double x = a.x + (b.x - a.x) * t / length, y = a.y + (b.y - a.y) * t / length;
      Spot spot = withSource(pixelSpot(x, y, 6.5), x - 16 * s, y + 16 * c);
      spot.group = group;
      finds.push_back(spot);
    }
    const Worst worst = beyondCleanNeighbours(clean, healed(dusty, finds), {a, b}, 8, onThird);
    EXPECT_LT(worst.off, 0.04) << k.name << ": at " << worst.x << ", " << worst.y;
  }
}

// A hair crossing the edge of a third patch further along and ending by a junction of the
// picture, or running along a wedge to its tip: the pixels beside it keep their tone, and no
// side's ground is carried past the tip or the junction into a patch that never had it.
TEST(Healer, AHairEndingByACornerOrAJunctionLeavesTheEdgesBesideItAlone) {
  struct Case {
    const char* name;
    std::function<bool(double, double)> inShape, inThird;
    Healer::Point start, end;
  };
  // Two patches side by side above a third; the hair crosses the third's lower edge on its way,
  // so an edge is found at both ends of the chain and none between.
  const auto rightOf = [](double x, double y) { return x - 0.1 * (y - 75) > 100; };
  const auto band = [](double, double y) { return y > 75 && y < 123; };
  const auto slanted = [](double x, double y) { return y - 0.15 * (x - 100) > 75 && y < 125; };
  const auto wedge = [](double x, double y) {
    const double angle = std::atan2(y - 75, 100 - x);
    return x < 100 && angle > -0.26 && angle < 0.35;
  };
  const Case cases[] = {
      {"a hair ending past a junction", rightOf, band, {84, 148}, {95, 68}},
      {"a hair ending further past a junction", rightOf, band, {84, 148}, {94, 65}},
      {"a hair ending past a slanted junction", rightOf, slanted, {80, 148}, {95, 68}},
      {"a hair ending past a junction, steeper", rightOf, band, {92, 148}, {95, 68}},
      {"a hair crossing a junction along an edge", rightOf, band, {96, 118}, {95, 50}},
      {"a hair crossing a junction beside an edge", rightOf, band, {94, 118}, {93, 50}},
      // A wedge narrower than the hair's reach at its tip, darker than the ground as dust is.
      {"a hair along a wedge ending by its tip", wedge, {}, {40, 100}, {101, 77.5}},
  };
  for (const Case& k : cases) {
    const auto onDust = [&](double x, double y) {
      return Healer::segmentDistance(x, y, k.start, k.end) <= 1.0;
    };
    const LinearImage clean = softShapes(k.inShape, [](double, double) { return false; }, 0.3f, k.inThird);
    const LinearImage dusty = softShapes(k.inShape, onDust, 0.3f, k.inThird);
    std::vector<Spot> finds;
    const Uuid group = Uuid::random();
    // Spots about 6 px apart, one at each end of the hair.
    const int steps = int(std::ceil(std::hypot(k.end.x - k.start.x, k.end.y - k.start.y) / 6));
    for (int i = 0; i <= steps; ++i) {
      const double x = k.start.x + (k.end.x - k.start.x) * i / steps;
      const double y = k.start.y + (k.end.y - k.start.y) * i / steps;
      Spot spot = withSource(pixelSpot(x, y, 5), x + 18, y - 4);
      spot.group = group;
      finds.push_back(spot);
    }
    const Worst worst = beyondCleanNeighbours(clean, healed(dusty, finds), {k.start, k.end}, 8);
    EXPECT_LT(worst.off, 0.04) << k.name << ": " << worst.off << " at " << worst.x << ", " << worst.y;
  }
}

TEST(Healer, DarkDiscHealsCloseToTheCleanImage) {
  const LinearImage clean = texturedImage(kWidth, kHeight, 7);
  LinearImage damaged = clean;
  const double cx = 92, cy = 71, disc = 5;
  float* p = damaged.mutablePixels();
  for (int64_t y = 0; y < kHeight; ++y)
    for (int64_t x = 0; x < kWidth; ++x)
      if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= disc)
        for (int c = 0; c < 3; ++c) p[(y * kWidth + x) * 4 + c] *= 0.15f;

  for (const SpotKind kind : {SpotKind::heal, SpotKind::fill}) {
    Spot spot = pixelSpot(cx, cy, 6);
    spot.kind = kind;
    const LinearImage result = healed(damaged, {spot});

    // The patch is grain from elsewhere, so even a perfect repair differs from the clean image
    // by two independent grain samples: √2 × 0.03 × √1.09 (grain and chroma) ≈ 0.044 in log10
    // RMS. Allow 0.06 RMS and a mean level error of 0.015 (3.5 %); the blemish itself is 0.82.
    double sum = 0, squares = 0;
    int count = 0;
    for (int64_t y = 0; y < kHeight; ++y)
      for (int64_t x = 0; x < kWidth; ++x)
        if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= disc)
          for (int c = 0; c < 3; ++c) {
            const double d = std::log10(value(result, x, y, c)) - std::log10(value(clean, x, y, c));
            sum += d;
            squares += d * d;
            ++count;
          }
    EXPECT_LT(std::sqrt(squares / count), 0.06) << toString(kind);
    EXPECT_LT(std::abs(sum / count), 0.015) << toString(kind);
  }
}

// A ground mottled in blobs about as large as a speck (±0.1 in log10), with fine grain.
LinearImage mottledGround() {
  LinearImage image(kWidth, kHeight);
  float* p = image.mutablePixels();
  std::mt19937 random(11);
  std::normal_distribution<float> grain(0.0f, 0.008f);
  for (int64_t y = 0; y < kHeight; ++y)
    for (int64_t x = 0; x < kWidth; ++x) {
      const double mottle = 0.2 * (DustScenes::valueNoise(double(x), double(y), 7, 5) - 0.5);
      const float g = grain(random);
      const std::array<double, 3> level{-0.55, -0.7, -0.9};
      for (int c = 0; c < 3; ++c)
        p[(y * kWidth + x) * 4 + c] = float(std::pow(10.0, level[size_t(c)] + mottle + g));
      p[(y * kWidth + x) * 4 + 3] = 1;
    }
  return image;
}

// Dust that lets part of the light through leaves the picture under it visible: its repair takes
// the dust's density away and keeps the mottling it hid (a fill from around it can only guess
// the hidden blobs), and leaves every pixel clear of the dust and its rim as it was. Dust too
// dense to see through is filled from around it, and the lift must not blow its noise up.
TEST(Healer, DustThatLetsThePictureThroughIsTakenOffIt) {
  struct Case {
    const char* name;
    double disc;         // the dust's radius
    float transmission;
    double worstInside;  // log10, at the dust and its rim
    bool lifted;         // pixels beyond the rim keep their values
  };
  const Case cases[] = {
      {"thin dust", 5.2, 0.6f, 0.03, true},
      {"dust passing a quarter", 5.2, 0.25f, 0.03, true},
      {"opaque dust", 5.2, 0.003f, 0.2, false},
  };
  const LinearImage clean = mottledGround();
  const double cx = 101.3, cy = 74.6;
  for (const Case& k : cases) {
    const double disc = k.disc;
    LinearImage dusty = clean;
    float* p = dusty.mutablePixels();
    for (int64_t y = 0; y < kHeight; ++y)
      for (int64_t x = 0; x < kWidth; ++x)
        if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= disc)
          for (int c = 0; c < 3; ++c) p[(y * kWidth + x) * 4 + c] *= k.transmission;
    const LinearImage result = healed(dusty, {pixelSpot(cx, cy, disc + 2)});
    double worst = 0, changedBeyond = 0;
    for (int64_t y = 0; y < kHeight; ++y)
      for (int64_t x = 0; x < kWidth; ++x) {
        const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        for (int c = 0; c < 3; ++c) {
          const double off = std::abs(std::log10(value(result, x, y, c)) -
                                      std::log10(value(clean, x, y, c)));
          if (d <= disc + 1.5) worst = std::max(worst, off);
          if (d > disc + 2.5) changedBeyond = std::max(changedBeyond, off);
        }
      }
    EXPECT_LT(worst, k.worstInside) << k.name;
    if (k.lifted) {
      EXPECT_LT(changedBeyond, 1e-5) << k.name;
    }
  }
}

// A hair that lets part of the light through, one density along its length with sharp sides
// (a pixel half under it takes half that density), found as the dust pass finds it: spots a few
// pixels apart that stray to either side of its middle. Its repair takes the density off and
// gives back what lay under it, the edge it crosses and the mottling included, where a fill
// across it can only guess them. A hair too dense to see through is filled as before.
TEST(Healer, AHairThatLetsThePictureThroughIsTakenOffIt) {
  const double turn = 20 * 3.14159265358979 / 180;
  const auto edge = [&](double x, double y) {
    return -(x - 100) * std::sin(turn) + (y - 75) * std::cos(turn) > 0;
  };
  struct Case {
    const char* name;
    LinearImage clean;
    double density;  // log10
  };
  const Case cases[] = {
      {"across an edge", softShapes(edge, [](double, double) { return false; }), 0.5},
      {"on mottling", mottledGround(), 0.5},
      {"a thin hair on mottling", mottledGround(), 0.35},
  };
  // Against the clean picture within 6 px of the hair (log10): about the reach of the grain
  // (three deviations of the mottling's), and a little more.
  constexpr double within = 0.05;
  const Healer::Point a{40, 108}, b{165, 50};
  constexpr double width = 1.6;
  const auto coverOf = [&](double x, double y) {
    return std::clamp(width / 2 + 0.5 - Healer::segmentDistance(x, y, a, b), 0.0, 1.0);
  };
  const auto dustyOf = [&](const LinearImage& clean, double density) {
    LinearImage dusty = clean;
    float* p = dusty.mutablePixels();
    for (int64_t y = 0; y < kHeight; ++y)
      for (int64_t x = 0; x < kWidth; ++x)
        for (int c = 0; c < 3; ++c)
          p[(y * kWidth + x) * 4 + c] *=
              float(std::pow(10.0, -density * coverOf(double(x) + 0.5, double(y) + 0.5)));
    return dusty;
  };
  const auto chainOf = [&]() {
    std::vector<Spot> finds;
    const Uuid group = Uuid::random();
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    const double nx = -(b.y - a.y) / length, ny = (b.x - a.x) / length;
    int side = 1;
    for (double t = 0; t <= length; t += 4, side = -side) {
      const double x = a.x + (b.x - a.x) * t / length + 1.5 * side * nx,
                   y = a.y + (b.y - a.y) * t / length + 1.5 * side * ny;
      Spot spot = withSource(pixelSpot(x, y, 4), x + 14, y + 20);
      spot.group = group;
      finds.push_back(spot);
    }
    return finds;
  };
  for (const Case& k : cases) {
    const LinearImage result = healed(dustyOf(k.clean, k.density), chainOf());
    const Worst worst = offClean(k.clean, result, [&](double px, double py) {
      return Healer::segmentDistance(px, py, a, b) <= 6;
    });
    EXPECT_LT(worst.off, within) << k.name << ": " << worst.off << " at " << worst.x << ", " << worst.y;
  }
  // Too dense to lift: filled from the sides, the edge kept where it was.
  const LinearImage clean = softShapes(edge, [](double, double) { return false; });
  const Worst worst = beyondCleanNeighbours(clean, healed(dustyOf(clean, 1.7), chainOf()), {a, b}, 8);
  EXPECT_LT(worst.off, 0.04) << "an opaque hair across an edge: " << worst.off << " at " << worst.x
                             << ", " << worst.y;
}

// A thin coloured line through (100, 75) at 20°, 3 px wide with soft sides, darkening blue most,
// on a flat ground with a little grain: how much of a pixel centred at (x, y) it covers, and the
// picture.
double thinLineCover(double x, double y) {
  const double turn = 20 * 3.14159265358979 / 180;
  const double off = std::abs(-(x - 100) * std::sin(turn) + (y - 75) * std::cos(turn));
  return std::clamp(2.0 - off, 0.0, 1.0);
}

LinearImage groundWithThinLine() {
  const std::array<float, 3> ground{0.49f, 0.197f, 0.09f};
  const std::array<double, 3> lineDensity{0.53, 0.71, 0.87};
  LinearImage clean(kWidth, kHeight);
  float* p = clean.mutablePixels();
  std::mt19937 random(7);
  std::normal_distribution<float> grain(0.0f, 0.004f);
  for (int64_t y = 0; y < kHeight; ++y)
    for (int64_t x = 0; x < kWidth; ++x) {
      const double cover = thinLineCover(double(x) + 0.5, double(y) + 0.5);
      for (int c = 0; c < 3; ++c)
        p[(y * kWidth + x) * 4 + c] = ground[size_t(c)] * std::pow(10.0f, grain(random)) *
                                      float(std::pow(10.0, -lineDensity[size_t(c)] * cover));
      p[(y * kWidth + x) * 4 + 3] = 1;
    }
  return clean;
}

// `clean` with a hair from a to b of `density` (log10, alike in every channel), about 2.6 px
// wide with soft sides and round ends.
LinearImage withHair(const LinearImage& clean, Healer::Point a, Healer::Point b, double density) {
  LinearImage dusty = clean;
  float* p = dusty.mutablePixels();
  for (int64_t y = 0; y < kHeight; ++y)
    for (int64_t x = 0; x < kWidth; ++x) {
      const double cover = std::clamp(
          1.3 - Healer::segmentDistance(double(x) + 0.5, double(y) + 0.5, a, b), 0.0, 1.0);
      for (int c = 0; c < 3; ++c) p[(y * kWidth + x) * 4 + c] *= float(std::pow(10.0, -density * cover));
    }
  return dusty;
}

// The dust pass's chain along a hair from a to b: spots 4 px apart, radius 4.7, zigzagging a
// pixel either side of it (so its normal turns), the last on b.
std::vector<Spot> zigzagChain(Healer::Point a, Healer::Point b) {
  std::vector<Spot> finds;
  const Uuid group = Uuid::random();
  const double length = std::hypot(b.x - a.x, b.y - a.y);
  const double nx = -(b.y - a.y) / length, ny = (b.x - a.x) / length;
  int side = 1;
  for (double t = 0;; t = std::min(t + 4, length), side = -side) {
    const double zig = t < length ? 1.0 * side : 0.0;
    const double x = a.x + (b.x - a.x) * t / length + zig * nx,
                 y = a.y + (b.y - a.y) * t / length + zig * ny;
    Spot spot = withSource(pixelSpot(x, y, 4.7), x + 14, y + 20);
    spot.group = group;
    finds.push_back(spot);
    if (t >= length) break;
  }
  return finds;
}

// Found as the dust pass finds a hair from a along `way`: spots of radius 4, 4 px apart,
// straying 1.5 px either side, their sources `source` away.
std::vector<Spot> strayingChain(Healer::Point a, Healer::Point way, double length,
                                Healer::Point source) {
  const Healer::Point normal{-way.y, way.x};
  std::vector<Spot> finds;
  const Uuid group = Uuid::random();
  int side = 1;
  for (double t = 0; t <= length; t += 4, side = -side) {
    const double x = a.x + way.x * t + 1.5 * side * normal.x, y = a.y + way.y * t + 1.5 * side * normal.y;
    Spot spot = withSource(pixelSpot(x, y, 4), x + source.x, y + source.y);
    spot.group = group;
    finds.push_back(spot);
  }
  return finds;
}

// A hair crossing a thin coloured line of the picture, steeply, at a slant or square to it: the
// line runs on through the hair, its pixels under the hair taking the line's tone from either
// side of it, not the ground's. The chain's spots zigzag across the hair, so its normal does.
TEST(Healer, AHairCrossingAThinLineCarriesTheLineThrough) {
  struct Case {
    const char* name;
    Healer::Point a, b;  // the hair's ends
    double density;      // log10
  };
  const Case cases[] = {
      {"steeply", {70, 20}, {125, 130}, 0.45},
      {"at a slant", {30, 110}, {170, 40}, 0.45},
      {"square, nearly opaque", {118, 20}, {80, 130}, 1.5},
  };
  const LinearImage clean = groundWithThinLine();
  const auto lineCover = thinLineCover;
  for (const Case& k : cases) {
    const LinearImage dusty = withHair(clean, k.a, k.b, k.density);
    std::vector<Spot> finds;
    const Uuid group = Uuid::random();
    const double length = std::hypot(k.b.x - k.a.x, k.b.y - k.a.y);
    const double nx = -(k.b.y - k.a.y) / length, ny = (k.b.x - k.a.x) / length;
    int side = 1;
    for (double t = 0; t <= length; t += 4, side = -side) {
      const double x = k.a.x + (k.b.x - k.a.x) * t / length + 1.0 * side * nx,
                   y = k.a.y + (k.b.y - k.a.y) * t / length + 1.0 * side * ny;
      Spot spot = withSource(pixelSpot(x, y, 4.7), x + 14, y + 20);
      spot.group = group;
      finds.push_back(spot);
    }
    const LinearImage result = healed(dusty, finds);
    // The line's core (its soft sides can still shift by a fraction of a pixel): painted out
    // with the ground's tone, it was off by the line's whole density, 0.87 in blue.
    const Worst core = offClean(clean, result, [&](double px, double py) {
      return lineCover(px, py) >= 1 && Healer::segmentDistance(px, py, k.a, k.b) <= 12;
    });
    EXPECT_LT(core.off, 0.2) << k.name << ": " << core.off << " at " << core.x << ", " << core.y;
  }
}

// A ground, flat or mottled, with a thin straight line through (100, 75) at `turn` (radians)
// that darkens every channel alike by `density`, as a hair does: its colour cannot tell it from
// dust. `width` px at full cover, with a pixel of soft sides.
LinearImage groundWithGreyLine(bool mottled, double turn, double width, double density) {
  LinearImage clean = mottled ? mottledGround() : LinearImage(kWidth, kHeight);
  float* p = clean.mutablePixels();
  std::mt19937 random(3);
  std::normal_distribution<float> grain(0.0f, 0.004f);
  for (int64_t y = 0; y < kHeight; ++y)
    for (int64_t x = 0; x < kWidth; ++x) {
      const double off = std::abs(-(double(x) + 0.5 - 100) * std::sin(turn) +
                                  (double(y) + 0.5 - 75) * std::cos(turn));
      const double cover = std::clamp(width / 2 + 0.5 - off, 0.0, 1.0);
      float* q = p + (y * kWidth + x) * 4;
      if (!mottled) {
        const std::array<float, 3> ground{0.42f, 0.3f, 0.2f};
        for (int c = 0; c < 3; ++c) q[c] = ground[size_t(c)] * std::pow(10.0f, grain(random));
        q[3] = 1;
      }
      for (int c = 0; c < 3; ++c) q[c] *= float(std::pow(10.0, -density * cover));
    }
  return clean;
}

// A hair crossing a thin grey line of the picture, steeply or at a shallow slant, on flat ground
// or on mottling: the line's pixels off the hair's band darken like the hair, so they were taken
// for dust and filled from the ground beside them, cutting the line (off by its whole density),
// and at a slant the fill across the hair read the line and painted its tone on along the hair.
// The line runs on through the hair with its width and level, and the ground beside it comes
// from its own side. A line 15° or less off a long hair runs under its repair for seven radii or
// more: it was taken for a way along the hair and never drawn through, and the fill across the
// hair cut it for twenty pixels.
TEST(Healer, AHairCrossingAGreyLineCarriesTheLineThroughAndKeepsTheGroundBesideIt) {
  const double degree = 3.14159265358979 / 180;
  struct Case {
    const char* name;
    bool mottled;
    double turn;         // the line's way
    double width;        // px
    Healer::Point a, b;  // the hair's ends
  };
  const Case cases[] = {
      {"steeply across a wide line", false, 20 * degree, 3.0, {70, 20}, {125, 130}},
      {"steeply across a narrow line", false, 20 * degree, 1.2, {70, 20}, {125, 130}},
      {"at a slant of 30°", false, 20 * degree, 2.5, {30, 92}, {170, 68}},
      {"steeply across a line on mottling", true, -30 * degree, 2.0, {130, 20}, {80, 130}},
      {"at a slant across a line on mottling", true, 35 * degree, 2.0, {30, 100}, {170, 58}},
      {"13° off a line", false, 20 * degree, 2.0, {41.3, 36.9}, {158.7, 113.1}},
      {"12° off a line the other way", false, 70 * degree, 2.0, {62.9, 15.6}, {137.1, 134.4}},
      {"15° off a line on mottling", true, -25 * degree, 2.0, {31.1, 87.2}, {168.9, 62.8}},
  };
  for (const Case& k : cases) {
    const LinearImage clean = groundWithGreyLine(k.mottled, k.turn, k.width, 0.35);
    const LinearImage result = healed(withHair(clean, k.a, k.b, 0.5), zigzagChain(k.a, k.b));
    const auto offLine = [&](double px, double py) {
      return std::abs(-(px - 100) * std::sin(k.turn) + (py - 75) * std::cos(k.turn));
    };
    const Worst line = offClean(clean, result, [&](double px, double py) {
      return offLine(px, py) <= std::max(k.width / 2 - 0.5, 0.0) &&
             Healer::segmentDistance(px, py, k.a, k.b) <= 12;
    });
    EXPECT_LT(line.off, 0.1) << k.name << ", the line: " << line.off << " at " << line.x << ", "
                             << line.y;
    // The fill on mottling misses its blobs by up to 0.09; the line's tone carried along the
    // hair is off by the line's 0.35.
    const Worst beside = offClean(clean, result, [&](double px, double py) {
      return offLine(px, py) >= k.width / 2 + 1.5 && offLine(px, py) <= 6 &&
             Healer::segmentDistance(px, py, k.a, k.b) <= 2;
    });
    EXPECT_LT(beside.off, 0.12) << k.name << ", beside the line: " << beside.off << " at "
                                << beside.x << ", " << beside.y;
  }
}

// A flat grey ground with a little grain and a thin line lighter than it (a wire against the
// sky on a negative), 3 px wide with soft sides, tinted, from `from` to `to`.
LinearImage groundWithLightLine(Healer::Point from, Healer::Point to) {
  const std::array<double, 3> lift{0.45, 0.35, 0.25};  // log10 the line adds to the ground
  LinearImage clean(kWidth, kHeight);
  float* p = clean.mutablePixels();
  std::mt19937 random(5);
  std::normal_distribution<float> grain(0.0f, 0.004f);
  for (int64_t y = 0; y < kHeight; ++y)
    for (int64_t x = 0; x < kWidth; ++x) {
      const double cover = std::clamp(
          2.0 - Healer::segmentDistance(double(x) + 0.5, double(y) + 0.5, from, to), 0.0, 1.0);
      for (int c = 0; c < 3; ++c)
        p[(y * kWidth + x) * 4 + c] =
            0.12f * std::pow(10.0f, grain(random)) * float(std::pow(10.0, lift[size_t(c)] * cover));
      p[(y * kWidth + x) * 4 + 3] = 1;
    }
  return clean;
}

// `clean` with a hair bent at m, from a to m and on to b, as `withHair` draws one.
LinearImage withBentHair(const LinearImage& clean, Healer::Point a, Healer::Point m,
                         Healer::Point b, double density) {
  LinearImage dusty = clean;
  float* p = dusty.mutablePixels();
  for (int64_t y = 0; y < kHeight; ++y)
    for (int64_t x = 0; x < kWidth; ++x) {
      const double cover =
          std::clamp(1.3 - pathDistance(double(x) + 0.5, double(y) + 0.5, {a, m, b}), 0.0, 1.0);
      for (int c = 0; c < 3; ++c)
        p[(y * kWidth + x) * 4 + c] *= float(std::pow(10.0, -density * cover));
    }
  return dusty;
}

// A hair crossing a thin line lighter than the ground: where the hair is faint the pixels on the
// line stand no darker than the picture closed over the hair and kept the hair's density; where
// it is dense they took the ground beside the line from across the hair. Either way the line
// was cut where the hair crossed it, off by most of the line's 0.45 in red. It runs on through
// the hair now; a line that ends under the hair is not drawn on past its end. A hair bent across
// the line, 8° off it either way, lies along it as a whole: the line was taken for a way along
// the hair, and once drawn through, its core under the hair, lighter than all the picture clear
// of the hair close by, was held down to that.
TEST(Healer, AHairCrossingALightLineCarriesTheLineThroughOnly) {
  struct Case {
    const char* name;
    Healer::Point a, b;  // the hair's ends
    double density;      // log10
    Healer::Point lineEnd;
    std::optional<Healer::Point> bend = std::nullopt;
  };
  const double turn = 20 * 3.14159265358979 / 180;
  const Healer::Point lineStart{-40, 75 - 140 * std::tan(turn)};
  const Healer::Point farEnd{240, 75 + 140 * std::tan(turn)};
  // Along the line from (100, 75) and across it.
  const auto onLine = [&](double along, double across) {
    return Healer::Point{100 + along * std::cos(turn) - across * std::sin(turn),
                         75 + along * std::sin(turn) + across * std::cos(turn)};
  };
  const Case cases[] = {
      {"a faint hair, steeply", {70, 20}, {125, 130}, 0.3, farEnd},
      {"a faint hair at a slant", {30, 110}, {170, 40}, 0.3, farEnd},
      {"a dense hair, square", {118, 20}, {80, 130}, 0.8, farEnd},
      {"a faint hair over the line's end", {118, 20}, {80, 130}, 0.3, {100, 75}},
      {"a dense hair over the line's end", {118, 20}, {80, 130}, 0.8, {100, 75}},
      {"a hair bent across the line", onLine(-60, -6), onLine(60, -6), 0.5, farEnd, onLine(0, 2.5)},
  };
  for (const Case& k : cases) {
    const LinearImage clean = groundWithLightLine(lineStart, k.lineEnd);
    std::vector<Healer::Point> hair{k.a, k.b};
    std::vector<Spot> chain = zigzagChain(k.a, k.b);
    LinearImage dusty = withHair(clean, k.a, k.b, k.density);
    if (k.bend) {
      hair = {k.a, *k.bend, k.b};
      dusty = withBentHair(clean, k.a, *k.bend, k.b, k.density);
      chain = zigzagChain(k.a, *k.bend);
      for (Spot& spot : zigzagChain(*k.bend, k.b)) {
        spot.group = chain.front().group;
        chain.push_back(spot);
      }
    }
    const LinearImage result = healed(dusty, chain);
    // The line's core and, past a line's end, the ground it never reached; its soft sides can
    // still shift by a fraction of a pixel.
    const Worst worst = offClean(clean, result, [&](double px, double py) {
      const double line = Healer::segmentDistance(px, py, lineStart, k.lineEnd);
      const double path = Healer::segmentDistance(px, py, lineStart, farEnd);
      return (line <= 1.0 || (line >= 3.5 && path <= 1.0)) && pathDistance(px, py, hair) <= 12;
    });
    EXPECT_LT(worst.off, 0.12) << k.name << ": " << worst.off << " at " << worst.x << ", "
                               << worst.y;
  }
}

// A speck on a thin straight line of the picture or beside it, found as a single spot: the fill
// of the ground round the speck cut the line where the repair crossed it, its pixels clear of the
// dust included, and spread its tone into the ground. The line runs on through the repair with
// its width and level, and the ground beside it keeps its own tone.
TEST(Healer, ASpeckOnOrBesideAThinLineLeavesTheLineWhole) {
  const double degree = 3.14159265358979 / 180;
  struct Case {
    const char* name;
    bool light;    // lighter than the ground (a wire against the sky), else darker, as dust is
    double turn;   // the line's way through (100, 75)
    double off;    // the speck's middle from the line's axis, px
    double disc;   // the speck's radius, px
    float passes;  // of the light, under the speck
  };
  const Case cases[] = {
      {"a dense speck on a dark line", false, 15 * degree, 0.0, 3.5, 0.05f},
      {"a dense speck touching a dark line", false, 15 * degree, 4.0, 3.5, 0.05f},
      {"a speck beside a dark line crossing the repair's rim", false, -25 * degree, 6.5, 3.0, 0.1f},
      {"a dense speck on a light line", true, 15 * degree, 0.5, 3.5, 0.05f},
      {"a dense speck touching a light line", true, -25 * degree, 4.0, 3.5, 0.05f},
      {"a faint speck touching a light line", true, 60 * degree, 4.0, 3.0, 0.4f},
  };
  for (const Case& k : cases) {
    const double c = std::cos(k.turn), s = std::sin(k.turn);
    const Healer::Point from{100 - 200 * c, 75 - 200 * s}, to{100 + 200 * c, 75 + 200 * s};
    const LinearImage clean =
        k.light ? groundWithLightLine(from, to) : groundWithGreyLine(false, k.turn, 2.5, 0.35);
    const double cx = 100 - k.off * s, cy = 75 + k.off * c;
    LinearImage dusty = clean;
    float* p = dusty.mutablePixels();
    for (int64_t y = 0; y < kHeight; ++y)
      for (int64_t x = 0; x < kWidth; ++x)
        if (std::hypot(double(x) + 0.5 - cx, double(y) + 0.5 - cy) <= k.disc)
          for (int ch = 0; ch < 3; ++ch) p[(y * kWidth + x) * 4 + ch] *= k.passes;
    const double radius = 1.4 * k.disc + 3;
    const LinearImage result = healed(dusty, {pixelSpot(cx, cy, radius)});
    const auto offLine = [&](double px, double py) {
      return std::abs(-(px - 100) * s + (py - 75) * c);
    };
    const auto inRepair = [&](double px, double py) {
      return std::hypot(px - cx, py - cy) <= radius + 1;
    };
    // The line's core; its soft sides can still shift by a fraction of a pixel.
    const Worst line = offClean(clean, result, [&](double px, double py) {
      return offLine(px, py) <= 0.75 && inRepair(px, py);
    });
    EXPECT_LT(line.off, 0.1) << k.name << ", the line: " << line.off << " at " << line.x << ", "
                             << line.y;
    const Worst beside = offClean(clean, result, [&](double px, double py) {
      return offLine(px, py) >= 3.5 && inRepair(px, py);
    });
    EXPECT_LT(beside.off, 0.06) << k.name << ", beside the line: " << beside.off << " at "
                                << beside.x << ", " << beside.y;
  }
}

// A hair whose chain runs on along a light line of the picture, longer than the hair: dust
// darkens the scan, so the chain's dark stretches are the hair, which comes off. Judged by the
// whole chain, which shows mostly light, the hair stayed as it was, off by its whole density.
TEST(Healer, AHairWhoseChainRunsOnAlongALightLineIsTakenOff) {
  struct Case {
    const char* name;
    Healer::Point start, turn, end;  // the line from start to turn, the hair on to end
    double lineDensity;              // log10 the line takes off the ground's density
  };
  const Case cases[] = {
      {"turning up", {15, 135}, {115, 60}, {160, 20}, 0.5},
      {"running on straight, faint line", {20, 20}, {120, 75}, {180, 108}, 0.3},
  };
  for (const Case& k : cases) {
    LinearImage clean(kWidth, kHeight);
    float* p = clean.mutablePixels();
    std::mt19937 random(11);
    std::normal_distribution<float> grain(0.0f, 0.004f);
    const std::array<float, 3> ground{0.3f, 0.18f, 0.1f};
    for (int64_t y = 0; y < kHeight; ++y)
      for (int64_t x = 0; x < kWidth; ++x) {
        const double off =
            Healer::segmentDistance(double(x) + 0.5, double(y) + 0.5, k.start, k.turn);
        const double cover = std::clamp(1.6 - off, 0.0, 1.0);
        for (int c = 0; c < 3; ++c)
          p[(y * kWidth + x) * 4 + c] = ground[size_t(c)] * std::pow(10.0f, grain(random)) *
                                        float(std::pow(10.0, k.lineDensity * cover));
        p[(y * kWidth + x) * 4 + 3] = 1;
      }
    const LinearImage dusty = withHair(clean, k.turn, k.end, 0.6);
    std::vector<Spot> finds = zigzagChain(k.start, k.turn);
    for (Spot& spot : zigzagChain(k.turn, k.end)) {
      spot.group = finds.front().group;
      finds.push_back(spot);
    }
    const LinearImage result = healed(dusty, finds);
    const Worst hair = offClean(clean, result, [&](double px, double py) {
      return Healer::segmentDistance(px, py, k.turn, k.end) <= 1.5 &&
             std::hypot(px - k.turn.x, py - k.turn.y) > 6;
    });
    EXPECT_LT(hair.off, 0.12) << k.name << ": " << hair.off << " at " << hair.x << ", " << hair.y;
  }
}

// A hair ending on the middle of that line: the repair's round end reaches over the line beyond
// the hair, within the hair's band across the chain, and the line there is the picture's (it
// darkens the channels otherwise than dust does), not the hair's: it stays as it was. Painted
// over with the ground it was off by the line's whole density, 0.87 in blue.
TEST(Healer, AHairEndingOnAThinLineLeavesTheLineBeyondItAlone) {
  struct Case {
    const char* name;
    Healer::Point a, b;  // the hair's ends, b by the line's middle
  };
  const Case cases[] = {
      {"steeply", {130, 20}, {100, 75}},
      {"at a slant", {150, 40}, {100, 75}},
      {"from below", {120, 130}, {100, 75}},
      {"square, from below", {80, 130}, {100, 75}},
  };
  const LinearImage clean = groundWithThinLine();
  for (const Case& k : cases) {
    const LinearImage result = healed(withHair(clean, k.a, k.b, 0.45), zigzagChain(k.a, k.b));
    // The line's core beyond the hair's end, clear of the hair's soft rim.
    const Worst beyond = offClean(clean, result, [&](double px, double py) {
      return Healer::segmentDistance(px, py, k.a, k.b) >= 2.5 &&
             std::hypot(px - k.b.x, py - k.b.y) <= 8 && thinLineCover(px, py) >= 1;
    });
    EXPECT_LT(beyond.off, 0.05) << k.name << ": " << beyond.off << " at " << beyond.x << ", "
                                << beyond.y;
  }
}

// A hair on a dark patch lying along its edge for a stretch, its rim within the edge's blur, the
// edge turning away from it at both ends: the picture closed over the hair takes the hair for
// part of the patch there, and the hair's density must still come off along the edge, the edge
// staying where it was.
TEST(Healer, AHairAlongTheDarkSideOfAnEdgeIsTakenOffItWithTheEdgeKept) {
  const Healer::Point a{25, 110}, b{175, 40};
  const double length = std::hypot(b.x - a.x, b.y - a.y);
  const Healer::Point way{(b.x - a.x) / length, (b.y - a.y) / length}, normal{-way.y, way.x};
  struct Case {
    const char* name;
    double gap;       // from the hair's middle to the edge beside it
    double from, to;  // where the edge runs beside the hair, along it from a
    double density;   // log10
  };
  const Case cases[] = {
      {"a hair 2 px from the edge", 2.0, 45, 105, 0.45},
      {"a hair 3 px from the edge", 3.0, 45, 105, 0.45},
      {"a fainter hair along a longer stretch", 2.0, 35, 125, 0.3},
  };
  const double rise = std::tan(35 * 3.14159265358979 / 180);
  for (const Case& k : cases) {
    // The dark patch lies on the normal's side of its edge, which turns away beyond the stretch.
    const auto inShape = [&](double x, double y) {
      const double u = (x - a.x) * way.x + (y - a.y) * way.y;
      const double v = (x - a.x) * normal.x + (y - a.y) * normal.y;
      const double past = std::max({k.from - u, u - k.to, 0.0});
      return v > -k.gap - rise * past;
    };
    const LinearImage clean = softShapes(inShape, [](double, double) { return false; });
    const LinearImage dusty = withHair(clean, a, b, k.density);
    const LinearImage result = healed(dusty, strayingChain(a, way, length, {14, 20}));
    const Worst worst = offClean(clean, result, [&](double px, double py) {
      return Healer::segmentDistance(px, py, a, b) <= 6;
    });
    EXPECT_LT(worst.off, 0.05) << k.name << ": " << worst.off << " at " << worst.x << ", " << worst.y;
    const Worst moved = beyondCleanNeighbours(clean, result, {a, b}, 8);
    EXPECT_LT(moved.off, 0.04) << k.name << ", the edge: " << moved.off << " at " << moved.x << ", "
                               << moved.y;
  }
}

// A hair crossing an edge at a slant near its end and ending a little way onto the dark patch:
// the stretch holding the crossing and the tip fits the band poorly (the picture closed over the
// hair misses the edge), with no stretch beyond it to vouch for it. Lifting that stretch with the
// hair's density and its fitted end anyway leaves the tip off by up to 0.11 on the edge; filled,
// it keeps the edge.
TEST(Healer, AHairEndingJustPastAnEdgeItCrossesKeepsTheEdge) {
  struct Case {
    const char* name;
    double past;     // how far the hair runs on past the edge, along it
    double density;  // log10
  };
  const Case cases[] = {
      {"ending 3 px past the edge", 3, 0.55},
      {"ending 4 px past the edge", 4, 0.55},
      {"ending 7 px past the edge", 7, 0.55},
      {"a fainter hair ending 10 px past it", 10, 0.4},
  };
  constexpr double edgeY = 60, length = 110;
  // The hair rises to the right at 40° from the light ground; the edge runs level with the dark
  // patch above it.
  const double angle = 40 * 3.14159265358979 / 180;
  const Healer::Point way{std::cos(angle), -std::sin(angle)};
  const LinearImage clean = softShapes([&](double, double y) { return y < edgeY; },
                                       [](double, double) { return false; });
  for (const Case& k : cases) {
    const Healer::Point b{120, edgeY + way.y * k.past}, a{b.x - length * way.x, b.y - length * way.y};
    const LinearImage dusty = withHair(clean, a, b, k.density);
    const LinearImage result = healed(dusty, strayingChain(a, way, length, {-20, -10}));
    const Worst worst = offClean(clean, result, [&](double px, double py) {
      return Healer::segmentDistance(px, py, a, b) <= 6;
    });
    EXPECT_LT(worst.off, 0.05) << k.name << ": " << worst.off << " at " << worst.x << ", " << worst.y;
  }
}

// A hair crossing a soft edge whose two sides share their red: by the edge the lift's cover for
// a pixel on the hair's side is misjudged, and the pixel, with the sides across the hair
// disagreeing, cannot be filled across it. Lifting it with that cover left it brighter than
// either side in every channel, red included; the share that brings the flat red within the
// picture round it brings the other channels back too.
TEST(Healer, AHairCrossingAnEdgeThatLeavesAChannelFlatIsLiftedToThatChannel) {
  struct Case {
    const char* name;
    Healer::Point a, b;  // the hair's ends
    double density;      // log10
  };
  const Case cases[] = {
      {"steeply", {40, 140}, {120, 10}, 0.6},
      {"at a slant", {30, 140}, {130, 20}, 0.45},
      {"falling at 45 degrees", {30, 20}, {140, 130}, 0.45},
  };
  // Above y = 74 + x / 10 the ground, below it a dark patch of the same red.
  const std::array<float, 3> ground{0.30f, 0.42f, 0.50f}, patch{0.30f, 0.035f, 0.10f};
  const auto edgeAt = [](double x) { return 74 + x / 10; };
  LinearImage clean(kWidth, kHeight);
  float* p = clean.mutablePixels();
  std::mt19937 random(11);
  std::normal_distribution<float> grain(0.0f, 0.004f);
  for (int64_t y = 0; y < kHeight; ++y)
    for (int64_t x = 0; x < kWidth; ++x) {
      double share = 0;
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
          const double sx = double(x) + (i + 0.5) / 4, sy = double(y) + (j + 0.5) / 4;
          share += sy > edgeAt(sx) ? 1.0 / 16 : 0.0;
        }
      for (int c = 0; c < 3; ++c)
        p[(y * kWidth + x) * 4 + c] =
            float(ground[size_t(c)] * (1 - share) + patch[size_t(c)] * share) *
            std::pow(10.0f, grain(random));
      p[(y * kWidth + x) * 4 + 3] = 1;
    }
  for (const Case& k : cases) {
    const LinearImage dusty = withHair(clean, k.a, k.b, k.density);
    const LinearImage result = healed(dusty, zigzagChain(k.a, k.b));
    // The hair's own pixels by the edge, and every pixel round the crossing.
    const Worst onHair = offClean(clean, result, [&](double px, double py) {
      return Healer::segmentDistance(px, py, k.a, k.b) <= 1.5 && std::abs(py - edgeAt(px)) <= 4;
    });
    const Worst moved =
        beyondCleanNeighbours(clean, result, {k.a, k.b}, 6,
                              [&](double px, double py) { return std::abs(py - edgeAt(px)) <= 4; });
    EXPECT_LT(onHair.off, 0.05) << k.name << ": " << onHair.off << " at " << onHair.x << ", "
                                << onHair.y;
    EXPECT_LT(moved.off, 0.04) << k.name << ", the edge: " << moved.off << " at " << moved.x << ", "
                               << moved.y;
  }
}

// A hair lying a few pixels from an edge on its dark side, where the edge's dark side carries a
// faint darker fringe (a scanner's sharpening): closed over, the fringe reads as the hair's, and
// its pixels, which the hair never covers, have only the edge's far side clear within a few
// pixels. Judged against that alone they were lifted to the far side's tone and the edge moved
// onto the hair's side; their own side's ground bounds them too.
TEST(Healer, PixelsBetweenAHairAndAFringedEdgeKeepTheirOwnSidesTone) {
  struct Case {
    const char* name;
    double gap;      // from the hair's middle to the edge, px
    double turn;     // of the hair off the edge's way, degrees
    double fringe;   // how much darker the fringe lies than its side (log10)
    double density;  // the hair's (log10)
    double blur;     // the edge's, px
  };
  const Case cases[] = {
      {"4.5 px off, along the edge", 4.5, 0, 0.03, 0.45, 1.2},
      {"5 px off, a deeper fringe", 5.0, 0, 0.06, 0.45, 1.2},
      {"closing in on the edge", 5.5, 1.5, 0.04, 0.4, 1.2},
      {"a denser hair 4.5 px off", 4.5, 0, 0.04, 0.6, 1.2},
      {"by a softer edge", 5.5, 0, 0.04, 0.45, 1.8},
  };
  constexpr double kPi = 3.14159265358979;
  // The edge rises steeply; the dark patch lies left of it, its fringe about two blurs inside it.
  const Healer::Point e0{120, 140}, way{std::sin(15 * kPi / 180), -std::cos(15 * kPi / 180)};
  const Healer::Point intoDark{way.y, -way.x};
  const auto darkBy = [&](double x, double y) {
    return (x - e0.x) * intoDark.x + (y - e0.y) * intoDark.y;
  };
  for (const Case& k : cases) {
    LinearImage clean(kWidth, kHeight);
    float* p = clean.mutablePixels();
    std::mt19937 random(17);
    std::normal_distribution<float> grain(0.0f, 0.004f);
    const std::array<float, 3> ground{0.48f, 0.40f, 0.33f}, patch{0.10f, 0.07f, 0.05f};
    for (int64_t y = 0; y < kHeight; ++y)
      for (int64_t x = 0; x < kWidth; ++x) {
        // A soft edge (a lens's blur of about a pixel), the fringe just inside its dark side.
        const double v = darkBy(double(x) + 0.5, double(y) + 0.5);
        const double share = 0.5 * (1 + std::erf(v / k.blur));
        const double fringe = std::exp(-(v - 2 * k.blur) * (v - 2 * k.blur));
        for (int c = 0; c < 3; ++c)
          p[(y * kWidth + x) * 4 + c] =
              float(ground[size_t(c)] * (1 - share) + patch[size_t(c)] * share) *
              float(std::pow(10.0, -k.fringe * fringe)) * std::pow(10.0f, grain(random));
        p[(y * kWidth + x) * 4 + 3] = 1;
      }
    // The hair runs up beside the edge from 20 px above the bottom, turned towards it.
    const double t = k.turn * kPi / 180;
    const Healer::Point hairWay{way.x * std::cos(t) - intoDark.x * std::sin(t),
                                way.y * std::cos(t) - intoDark.y * std::sin(t)};
    const Healer::Point a{e0.x + 20 * way.x + k.gap * intoDark.x,
                          e0.y + 20 * way.y + k.gap * intoDark.y};
    const double length = 100;
    const Healer::Point b{a.x + length * hairWay.x, a.y + length * hairWay.y};
    const LinearImage dusty = withHair(clean, a, b, k.density);
    const LinearImage result = healed(dusty, strayingChain(a, hairWay, length, {-20, 10}));
    // Away from the hair's ends (a tip is judged apart): on the hair's side between its soft
    // edge and the edge's blur, where no pixel is the hair's, and all round. The far side lies
    // 0.75 off; a pixel taking a fair share of its tone is off by 0.2 or more.
    const auto clearOfEnds = [&](double px, double py) {
      const double u = (px - a.x) * hairWay.x + (py - a.y) * hairWay.y;
      return u > 10 && u < length - 10;
    };
    const Worst between = offClean(clean, result, [&](double px, double py) {
      const double v = darkBy(px, py);
      return clearOfEnds(px, py) && Healer::segmentDistance(px, py, a, b) >= 2 &&
             v > 1.5 * k.blur && v < k.gap;
    });
    EXPECT_LT(between.off, 0.1) << k.name << ": " << between.off << " at " << between.x << ", "
                                << between.y;
    const Worst moved = beyondCleanNeighbours(clean, result, {a, b}, 8, clearOfEnds);
    EXPECT_LT(moved.off, 0.1) << k.name << ", the edge: " << moved.off << " at " << moved.x << ", "
                              << moved.y;
  }
}

// A random scene's seed, and what it shows.
struct SceneCase {
  uint64_t seed;
  const char* what;
};

// After Find Dust and Remove All on the scene, the export near the repairs on the dust matches
// the clean scene's within the grain and 5 levels.
void expectRemovalOnDustWithin(uint64_t seed, const char* what) {
  TempDir dir;
  DustSweep::Options options;
  options.work = dir.path();
  const DustSweep::Result result = DustSweep::run(seed, options);
  ASSERT_TRUE(result.removalOnDust) << what;
  EXPECT_TRUE(result.removalOnDust->within()) << what << "\n" << result.line();
}

// A scene's Find Dust and Remove All take twenty seconds under the sanitizers, where the sweep's
// own sample of small scenes takes that path: these tables are left to the Release run.
void expectRemovalsOnDustWithin(std::span<const SceneCase> cases) {
  if (kUnderSanitizers) GTEST_SKIP() << "the Release run takes these scenes";
  for (const SceneCase& k : cases) expectRemovalOnDustWithin(k.seed, k.what);
}

// Random scenes where a hair crosses, away from its ends, a dark thing of the picture narrower
// than the closing (a corner's tip): the thing's pixels beside the hair stood out of the closed
// picture as the hair's do and took the ground from across the hair. They darken the channels
// in shares of their own, as dust does not, and keep their tone: so does the wedge between a
// thin line and an edge where they meet by the hair, off its band, which the closing fills,
// though it lies drawn out along the hair like a faint stretch of it.
TEST(Healer, AThinDarkThingAHairCrossesKeepsItsPixelsBesideTheHairOnRandomScenes) {
  ASSERT_TRUE(DustModel::isAvailable());
  const SceneCase cases[] = {
      {16313, "a hair crossing the tip of a light pink corner on dark brown"},
      {17105, "a hair crossing where a thin green line meets the edge of a black area"},
  };
  expectRemovalsOnDustWithin(cases);
}

// A random scene with a speck by the blur of a dot's rim. With every dark thing narrower than the
// find closed over, the blur stands out a little darker than the picture, apart from the speck,
// and was taken for a second speck: the fill from the sides drew the rim a pixel off. Far fainter
// than the speck's middle, it keeps its tone.
TEST(Healer, AnEdgesBlurBesideASpeckKeepsItsToneOnRandomScenes) {
  ASSERT_TRUE(DustModel::isAvailable());
  const SceneCase cases[] = {
      {16340, "a speck below a dark red dot's rim"},
  };
  expectRemovalsOnDustWithin(cases);
}

// Random scenes with a speck just inside a corner or beside an edge. With every dark thing
// narrower than the find closed over, the mottling or the blur there stands out faintly darker
// than the picture, touching the speck: joined through it, the speck's reach took the whole find,
// no pixel kept the scan's value, and the fill from the sides drew the corner or the edge a pixel
// off. Far fainter than the speck's middle, such pixels carry the reach no further than the
// speck's soft rim; a small speck lying across an edge stands out as faintly on its far side, and
// is still healed whole there.
TEST(Healer, ASpecksReachStopsAtFaintPixelsTouchingItOnRandomScenes) {
  ASSERT_TRUE(DustModel::isAvailable());
  const SceneCase cases[] = {
      {16412, "a speck inside the corner of a dark blue mottled rectangle, on green"},
      {17007, "a speck on the edge between a mauve band and a light pink ground"},
      {16400, "a small speck across the edge between green and black"},
  };
  expectRemovalsOnDustWithin(cases);
}

// A random scene with a partly transparent speck on a dot's rim, letting through about the share
// of the light below which a pixel's colour is no longer trusted to choose the side it is drawn
// from. Grain put some of its pixels past that share: judged one by one, those chose by the
// sides' agreement alone, found the ground beyond the dot at both ends of a chord along the rim,
// and took its tone inside the dot, 25 levels off.
TEST(Healer, ASpeckOnADotsRimNearTheDenseBarKeepsTheDotsToneOnRandomScenes) {
  ASSERT_TRUE(DustModel::isAvailable());
  const SceneCase cases[] = {
      {17382, "a speck letting through a fifth of the light on a grey dot's rim, on teal"},
  };
  expectRemovalsOnDustWithin(cases);
}

// Random scenes with a partly transparent speck on a thin straight line of the picture a few
// degrees off a row. The line under the speck stood out of the core's one density by its own
// contrast, and the fit over the core took part of it for the dust's (lifting the ground beside
// the line too far, or too little); and the line drawn anew through the speck skipped the pixels
// whose own offset, past the dust, fell between two rows, which kept the ground's fill and broke
// the line.
TEST(Healer, ALineUnderASpeckKeepsItsToneAndRunsOnOnRandomScenes) {
  ASSERT_TRUE(DustModel::isAvailable());
  const SceneCase cases[] = {
      {16314, "a speck on a thin dark line, nearly level, on flat pink"},
      {16033, "a speck on a thin light line on flat blue"},
  };
  expectRemovalsOnDustWithin(cases);
}

// Random scenes whose hair lies by an edge on its light side, where the picture closed over the
// hair misses the edge and each pixel takes its cover as the band is drawn: the band's outer
// ramp, a fraction of a pixel off, held a faint ghost of the hair that a pixel darkened plainly
// beyond the drawn cover must lose.
TEST(Healer, AHairsRimByAnEdgeLeavesNoGhostOnRandomScenes) {
  ASSERT_TRUE(DustModel::isAvailable());
  const SceneCase cases[] = {
      {189, "a hair beside an edge on the side that exports nearly white"},
      {268, "a hair on a nearly white area by its edge"},
  };
  expectRemovalsOnDustWithin(cases);
}

// Random scenes where a pixel on a hair, its middle within half a pixel, lay just outside the band
// the lift fitted (a tenth of a pixel off at the band's edge) and darkened less than three grain
// deviations: the lift took nothing off it and it stayed as the dust left it, a faint trace of
// the hair that the export's contrast on dark or coloured ground made plain. One of the hair's own
// dark pixels there loses the darkening it shows.
TEST(Healer, APixelOnAHairBesideItsFittedBandLosesItsDarkeningOnRandomScenes) {
  ASSERT_TRUE(DustModel::isAvailable());
  const SceneCase cases[] = {
      {1082, "a hair across a gradient"},
      {1115, "a hair on a flat dark green area"},
      {1576, "a hair on a flat blue area"},
      {1798, "a hair on a flat area that exports black"},
  };
  expectRemovalsOnDustWithin(cases);
}

// A random scene with a hair on gravel where a blob of the gravel lay just off the band the lift
// fitted: it stood out of the picture closed over the hair plainly, as a rim of the hair would,
// and lost a sixth of the hair's density, 20 levels dark in the export, though it lay no darker
// than the ground beside the hair. Off the band, the lift takes no more than that.
TEST(Healer, AGravelBlobJustOffAHairsFittedBandKeepsItsToneOnRandomScenes) {
  ASSERT_TRUE(DustModel::isAvailable());
  const SceneCase cases[] = {
      {16123, "a hair on gravel, a blob beside it darkened"},
  };
  expectRemovalsOnDustWithin(cases);
}

// A random scene with a hair along a dot's rim where the rim bends away from the straight edge
// found beside the chain: a pixel of the rim's blur, no dust on it, lay off that edge's blur and
// took the dark ground's tone, a notch in the dot. A pixel that holds the two sides mixed in
// colour and level carries no dust and keeps its value.
TEST(Healer, ADotsRimByAHairKeepsItsBlurOnRandomScenes) {
  ASSERT_TRUE(DustModel::isAvailable());
  const SceneCase cases[] = {
      {16145, "a hair touching a light blue dot's rim on black"},
  };
  expectRemovalsOnDustWithin(cases);
}

// A random scene with a hair beside an edge whose light area has a rim along it darker, on the
// negative, than both sides: a pixel of the rim, no dust on it, matched a mix of the sides in
// colour and was taken for that mix under dust, and the rim was wiped beside the hair. Read along
// the edge past the hair, the rim runs on.
TEST(Healer, ARimAlongAnEdgeKeepsItsToneBesideAHairOnRandomScenes) {
  ASSERT_TRUE(DustModel::isAvailable());
  const SceneCase cases[] = {
      {16392, "a hair by an edge with a light rim on grey"},
  };
  expectRemovalsOnDustWithin(cases);
}

// A random scene with a hair lying along an edge on its side that exports dark, no edge found
// beside the chain: the hair and its rim covered that side within 3 px, so the clear picture
// round each pixel was the far side's alone, and a fill of the pixel's own side, lighter than
// all of it, was taken for a tone the picture there does not hold and given the far side's: a
// notch in the edge. The nearest clear pixels across the hair bound it too.
TEST(Healer, AHairAlongAnEdgeKeepsItsOwnSidesToneOnRandomScenes) {
  ASSERT_TRUE(DustModel::isAvailable());
  const SceneCase cases[] = {
      {16078, "a hair along a near-level edge of teal over a dark grain, on the dark side"},
  };
  expectRemovalsOnDustWithin(cases);
}

// A random scene with a hair on flat ground where a stretch that did not fit on its own lay
// between two that did: the middle drawn through those strayed 4 px off the hair, and a pixel of
// the flat ground there lost the hair's density. Drawn that far off the stretch's own lines, the
// middle is not the hair's and the stretch is left to the fill.
TEST(Healer, AHairsMiddleDrawnFarOffItsOwnLinesLiftsNothingOnRandomScenes) {
  ASSERT_TRUE(DustModel::isAvailable());
  const SceneCase cases[] = {
      {16156, "a hair on flat green ground"},
  };
  expectRemovalsOnDustWithin(cases);
}

// A random scene with a hair on grain where the band fitted to a stretch lay pixels off the
// hair: a pixel 4 px from the hair's middle, no darker than the ground beside the hair or the
// picture closed over it, lost a sixth of the hair's density and came out 29 levels off. Where
// both its readings show nothing and the fit more than their doubt, the fit is off there.
TEST(Healer, APixelShowingNoDarkeningKeepsItsToneWhereTheFittedBandStraysOnRandomScenes) {
  ASSERT_TRUE(DustModel::isAvailable());
  const SceneCase cases[] = {
      {16406, "a hair on grain"},
  };
  expectRemovalsOnDustWithin(cases);
}

// Random scenes with a speck by a thin picture line. Beside the line, the ground fitted round the
// speck followed the line and the speck was not lifted, the fill painting over the line; on the
// line, under dust too dense to lift, the fill from around carried the ground across it.
TEST(Healer, ASpeckByOrOnAThinLineLeavesTheLineOnRandomScenes) {
  ASSERT_TRUE(DustModel::isAvailable());
  const SceneCase cases[] = {
      {168, "an opaque speck on a thin line"},
      {4, "a speck a pixel off a thin line"},
  };
  expectRemovalsOnDustWithin(cases);
}

// Random scenes with a hair crossing a thin line of the picture that darkens like dust: the
// line's pixels by the hair were taken for the hair's and filled from the ground beside them,
// breaking the line, or lifted with the hair's density, leaving dust on it. At a shallow slant
// the line was not looked for at all and the fill cut it for twenty pixels.
TEST(Healer, AHairCrossingAThinLineLeavesTheLineOnRandomScenes) {
  ASSERT_TRUE(DustModel::isAvailable());
  const SceneCase cases[] = {
      {12096, "a hair crossing a line at a slant of 25°"},
      {12020, "a hair ending on a line by an edge the line crosses"},
      {12496, "a hair crossing a wide light line"},
      {16124, "a long hair crossing a light line at a slant of 13°"},
  };
  expectRemovalsOnDustWithin(cases);
}

// Random scenes with a speck beside an edge that the find reaches over: the fill from the sides
// drew the edge's blur as a sharp step a pixel off, where the dust never lay.
TEST(Healer, ASpeckBesideAnEdgeLeavesTheEdgeOnRandomScenes) {
  ASSERT_TRUE(DustModel::isAvailable());
  const SceneCase cases[] = {
      {1715, "a speck by an edge against textured ground"},
      {1186, "an opaque speck two pixels off an edge on its light side"},
  };
  expectRemovalsOnDustWithin(cases);
}

// A random scene with a hair crossing an edge onto the side that exports white: by the edge, the
// pixels of that side near a pixel of the hair's rim were all taken for the hair's, so the picture
// clear of the hair round it showed the other side alone, and the rim pixel, no darker than the
// picture closed over the hair, was lifted to that side's tone, 58 levels off.
TEST(Healer, AHairsRimPixelByAnEdgeIsNotLiftedToTheFarSideOnRandomScenes) {
  ASSERT_TRUE(DustModel::isAvailable());
  const SceneCase cases[] = {
      {3483, "a hair crossing the edge of a white area"},
  };
  expectRemovalsOnDustWithin(cases);
}

// Random scenes with a hair across an edge, where a pixel of the hair by the edge, its cover
// misjudged, strayed from the picture round it and could not be filled across: lifted with its
// own cover it stayed too dark or too light by 13 to 25 levels. Where its channels stray alike the
// share of the hair that brings it within the picture round it is taken; where they stray by
// unlike amounts (the pixel's own side of the edge hidden under the hair) the lift's cover stays.
TEST(Healer, AHairPixelByAnEdgeStrayingAlikeInItsChannelsIsLiftedWithinThePictureOnRandomScenes) {
  ASSERT_TRUE(DustModel::isAvailable());
  const SceneCase cases[] = {
      {1103, "a pixel on a hair by an edge of a dark blue area, lifted too little"},
      {1669, "a pixel on a hair by an edge of a pink area, lifted too much"},
      {1238,
       "a pixel whose own side of the edge lies under the hair, darker than the picture round it"},
  };
  expectRemovalsOnDustWithin(cases);
}

// A random scene with a hair lying beside an edge: the picture clear of the hair close to its
// pixels showed only the edge's far side, and its rightly lifted pixels, judged against that side
// alone, were lifted to its tone, 68 levels off. The picture on both sides across the hair bounds
// what it hides.
TEST(Healer, AHairsPixelBesideAnEdgeIsJudgedAgainstBothItsSidesOnRandomScenes) {
  ASSERT_TRUE(DustModel::isAvailable());
  const SceneCase cases[] = {
      {4225, "a hair on a white area beside the edge of a brown patch"},
  };
  expectRemovalsOnDustWithin(cases);
}

// Random scenes whose chain's points drift from one side of a hair to the other along it, on
// gravel or mottling: where the texture beside the hair widened a stretch's dark run, the stretch
// took the whole chain's offsets, which there lay beside the hair, and a stretch of the hair,
// joined to the texture off that band, was left as the picture, 55 to 137 levels light. The
// stretches either side, holding the hair alone, place it.
TEST(Healer, AHairTheChainDriftsAcrossKeepsItsBandOnRandomScenes) {
  ASSERT_TRUE(DustModel::isAvailable());
  const SceneCase cases[] = {
      {5265, "a hair on gravel by the edge of a lavender area"},
      {16125, "a hair ending on dark green mottling past the edge of a cream area"},
  };
  expectRemovalsOnDustWithin(cases);
}

// Random scenes with a hair on gravel whose chain strays a couple of pixels off it, across a blob
// of the gravel beside it that the hair's fill lightened; and a faint speck beside a hair on a
// gradient, and a hair on gravel, where leaving such blobs alone must still take the dust off.
TEST(Healer, AGravelBlobBesideAHairIsLeftAndDustBesideItIsNotOnRandomScenes) {
  ASSERT_TRUE(DustModel::isAvailable());
  const SceneCase cases[] = {
      {8046, "a hair on gravel, a blob by it lightened to 18 levels off (noise 10.4)"},
      {8082, "a hair on gravel, a blob by it lightened to 15 levels off (noise 6.9)"},
      {8035, "a faint speck beside a hair on a gradient"},
      {8059, "a hair on gravel whose lift a blob left out moved"},
  };
  expectRemovalsOnDustWithin(cases);
}

// A random scene with a hair on gravel where a light blob of the gravel lay on each side of the
// hair along one way across it: each stood out of its flanks for a few points and fell back
// after, yet passed for a light line running on through the hair, and the hair's pixels between
// took the blobs' tone, 60 levels dark in the export.
TEST(Healer, GravelBlobsEitherSideOfAHairAreNotCarriedThroughItOnRandomScenes) {
  ASSERT_TRUE(DustModel::isAvailable());
  const SceneCase cases[] = {
      {12481, "a hair on olive gravel, light blobs across it"},
  };
  expectRemovalsOnDustWithin(cases);
}

// Random scenes with a speck the lift of a hair or a speck left as the scan had it: on a hair,
// pixels of the speck the hair's lift read as ones it hardly covers and took nothing off (some,
// amid a speck wider than the closing, no darker than the picture closed over the hair); on
// gravel, a speck a pixel across that the find's darkest 3 × 3 missed for a blob of the gravel.
TEST(Healer, ASpeckALiftPassedOverIsTakenOffOnRandomScenes) {
  ASSERT_TRUE(DustModel::isAvailable());
  const SceneCase cases[] = {
      {3480, "a dense speck on a hair, its rim pixel left 60 levels light"},
      {3379, "a speck a pixel across on gravel, left 137 levels light"},
      {5185, "a speck on a hair, wider than the closing, a pixel of it left 189 levels light"},
  };
  expectRemovalsOnDustWithin(cases);
}

// Random scenes where a pixel by a hair, which the dust never reached, came out far lighter on the
// scan than anything round it: where the chain's points zigzag or double back along the hair, its
// way there ran nearly along the hair, and a pixel read its sides on the picture far along it, or
// the lift gave a pixel beside the hair the hair's whole density.
TEST(Healer, NoPixelByAHairIsHealedLighterThanThePictureRoundItOnRandomScenes) {
  ASSERT_TRUE(DustModel::isAvailable());
  const SceneCase cases[] = {
      {4157, "a chain listing its last point back beside the hair, a pixel 160 levels dark"},
      {210, "a hair on an area that exports white, its pixels healed 138 levels dark"},
  };
  expectRemovalsOnDustWithin(cases);
}

// A random scene with a hair over an edge's blur between two colours: the blur's pixels took a
// side's ground and the edge moved.
TEST(Healer, AHairOverAnEdgesBlurKeepsTheBlurOnRandomScenes) {
  ASSERT_TRUE(DustModel::isAvailable());
  const SceneCase cases[] = {
      {5334, "a hair along the edge of a pink area"},
  };
  expectRemovalsOnDustWithin(cases);
}

// Random scenes where a faint pixel of dust by a lifted hair stayed exactly as dusty: the hair's
// tip just past the end the lift fitted, darkened twice the grain beside it; a hair's rim by a
// speck, whose pixels lifted the level and spread the rim was read against; a speck's rim beside
// the band, which the lift took for the picture's.
TEST(Healer, FaintDustByALiftedHairIsNotLeftAsItWasOnRandomScenes) {
  ASSERT_TRUE(DustModel::isAvailable());
  const SceneCase cases[] = {
      {4118, "a speck's rim beside a hair on flat ground"},
      {4036, "a hair's tip on a flat dark purple area"},
      {4079, "a hair's rim by a speck on grain"},
  };
  expectRemovalsOnDustWithin(cases);
}

// A tinted ground of blobs `cell` pixels across (two octaves, ±contrast/2 in log10 before the
// tint) with fine grain of 0.008: mottling with large cells, gravel with small ones.
LinearImage tintedTexture(double cell, double contrast, uint64_t seed) {
  LinearImage image(kWidth, kHeight);
  float* p = image.mutablePixels();
  std::mt19937 random{static_cast<uint32_t>(seed)};
  std::normal_distribution<float> grain(0.0f, 0.008f);
  const std::array<double, 3> level{-0.45, -0.6, -0.8}, tint{1.0, 0.6, 0.8};
  for (int64_t y = 0; y < kHeight; ++y)
    for (int64_t x = 0; x < kWidth; ++x) {
      const double blobs = 0.65 * DustScenes::valueNoise(double(x), double(y), cell, seed) +
                           0.35 * DustScenes::valueNoise(double(x), double(y), cell / 2, seed + 1) -
                           0.5;
      const float g = grain(random);
      for (int c = 0; c < 3; ++c)
        p[(y * kWidth + x) * 4 + c] =
            float(std::pow(10.0, level[size_t(c)] + contrast * tint[size_t(c)] * blobs + g));
      p[(y * kWidth + x) * 4 + 3] = 1;
    }
  return image;
}

// `clean` under a speck of one density over every channel, by its cover of each pixel.
LinearImage withSpeck(const LinearImage& clean, const DustyScan::Speck& speck) {
  LinearImage dusty = clean;
  float* p = dusty.mutablePixels();
  for (int64_t y = 0; y < dusty.height(); ++y)
    for (int64_t x = 0; x < dusty.width(); ++x) {
      const double cover = DustyScan::coverOf(speck, double(x) + 0.5, double(y) + 0.5);
      for (int c = 0; c < 3; ++c)
        p[(y * dusty.width() + x) * 4 + c] *= float(std::pow(10.0, -speck.density * cover));
    }
  return dusty;
}

// A dust find is drawn well beyond a small speck, a little off its middle. Dust that lets part
// of the light through, on mottling or gravel, comes off with the texture under it and round it
// as it was, within the grain; dense dust is filled from around it as before.
TEST(Healer, ASmallSpeckOnTextureIsLiftedAndTheTextureRoundItKept) {
  struct Case {
    const char* name;
    double cell;
    double contrast;
    double radius;       // the speck's
    float density;       // log10, neutral
    double worst;        // log10, within 10 px of the speck
  };
  // The grain alone strays up to about 0.03 from a smooth ground. A clone of another place is
  // off by up to 0.08 round a small speck; the rim of a lifted speck, drawn in from either side,
  // misses gravel by up to about 0.045. Dense dust is filled as before (up to 0.082 here).
  const Case cases[] = {
      {"1.5 px on mottling", 20, 0.3, 1.5, 0.5f, 0.04},
      {"4 px on mottling", 20, 0.3, 4.0, 0.5f, 0.04},
      {"1.5 px on gravel", 5, 0.25, 1.5, 0.5f, 0.04},
      {"4 px on gravel", 5, 0.25, 4.0, 0.5f, 0.05},
      {"opaque 4 px on mottling", 20, 0.3, 4.0, 2.5f, 0.085},
  };
  for (const Case& k : cases) {
    const LinearImage clean = tintedTexture(k.cell, k.contrast, 23);
    for (const auto& [cx, cy] :
         {std::pair{101.3, 74.6}, std::pair{61.8, 40.2}, std::pair{142.5, 103.7}}) {
      const DustyScan::Speck speck{cx, cy, k.radius, k.density};
      const LinearImage dusty = withSpeck(clean, speck);
      const LinearImage result = healed(dusty, {pixelSpot(cx + 0.8, cy - 0.6, k.radius + 4.5)});
      double worst = 0;
      for (int64_t y = 0; y < kHeight; ++y)
        for (int64_t x = 0; x < kWidth; ++x) {
          if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) > k.radius + 10) continue;
          for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(std::log10(double(value(result, x, y, c))) -
                                             std::log10(double(value(clean, x, y, c)))));
        }
      EXPECT_LT(worst, k.worst) << k.name << " at " << cx << ", " << cy;
    }
  }
}

// The core's level against the clean picture (log10, over the pixels within `core` px of the
// speck's middle), as a root mean square over eight places and the three channels, once a speck
// is drawn at each and healed with a find `reach` px wider than it and a little off its middle.
double coreLevelOff(const LinearImage& clean, double radius, float density, double core,
                    double reach) {
  const std::pair<double, double> places[] = {{40.3, 38.6},   {81.7, 41.2},   {122.4, 36.9},
                                              {160.6, 42.3},  {42.8, 108.1},  {84.1, 111.7},
                                              {121.2, 106.4}, {161.9, 109.8}};
  double squares = 0;
  int levels = 0;
  for (const auto& [cx, cy] : places) {
    const LinearImage dusty = withSpeck(clean, {cx, cy, radius, density});
    const LinearImage result = healed(dusty, {pixelSpot(cx + 0.7, cy - 0.5, radius + reach)});
    for (int c = 0; c < 3; ++c) {
      double sum = 0;
      int count = 0;
      for (int64_t y = 0; y < kHeight; ++y)
        for (int64_t x = 0; x < kWidth; ++x)
          if (std::hypot(double(x) + 0.5 - cx, double(y) + 0.5 - cy) <= core) {
            sum += std::log10(double(value(result, x, y, c))) -
                   std::log10(double(value(clean, x, y, c)));
            ++count;
          }
      squares += (sum / count) * (sum / count);
      ++levels;
    }
  }
  return std::sqrt(squares / levels);
}

// Specks 6 to 10 px across, with a sharp outline, on gravel or mottling of about their size.
// The picture under a speck cannot be told from the ground round it, but its outline can: the
// density taken off the core is the step at its outline, so the core comes back level with the
// texture under it. Measured as the core's level against the clean picture (log10), over eight
// places and the three channels; a level fitted against the ground round the speck was off by
// 0.03 to 0.055 on gravel (0.014 on mottling, which varies little across a speck).
TEST(Healer, ASpeckOnGravelLosesTheDensityItsOutlineShows) {
  struct Case {
    const char* name;
    double cell;
    double contrast;
    double radius;
    float density;
    uint64_t seed;
    double within;  // root mean square of the core's level
  };
  const Case cases[] = {
      {"3 px on fine gravel", 5, 0.5, 3.0, 0.5f, 31, 0.04},
      {"4 px on gravel", 7, 0.6, 4.0, 0.4f, 32, 0.025},
      {"5 px on gravel", 9, 0.6, 5.0, 0.6f, 33, 0.022},
      {"4 px on mottling", 14, 0.35, 4.0, 0.5f, 34, 0.015},
  };
  for (const Case& k : cases) {
    const LinearImage clean = tintedTexture(k.cell, k.contrast, k.seed);
    EXPECT_LT(coreLevelOff(clean, k.radius, k.density, k.radius - 0.5, 4.5), k.within) << k.name;
  }
}

// Larger specks, 12 to 16 px across, on gravel as large as they are, in a picture whose texture
// varies along a colour of its own. The blobs under a speck put as much into its fitted change,
// and into the step at its outline, as the dust does at the dust's far edge: the core came back
// off by 0.021 and 0.029 here (log10; 0.03 is ten levels and more of a print). Dust is grey, the
// texture is not, so only the grey part of that change is the dust's. A texture nearly grey
// cannot be told from the dust that way and must come back no worse (0.025). Measured as the
// core's level against the clean picture, over eight places and the three channels.
TEST(Healer, ALargeSpeckOnTintedGravelLosesOnlyItsGreyDensity) {
  struct Case {
    const char* name;
    std::array<double, 3> tint;
    double cell;
    double contrast;
    double radius;
    float density;
    uint64_t seed;
    double within;  // root mean square of the core's level
  };
  const Case cases[] = {
      {"6 px on reddish gravel", {1.0, 0.6, 0.8}, 8, 0.6, 6.0, 0.55f, 41, 0.012},
      {"8 px on bluish gravel", {0.5, 0.7, 1.1}, 9, 0.7, 8.0, 0.4f, 42, 0.024},
      {"7 px on gravel nearly grey", {1.0, 0.97, 0.93}, 8, 0.6, 7.0, 0.5f, 44, 0.03},
  };
  for (const Case& k : cases) {
    LinearImage clean(kWidth, kHeight);
    float* p = clean.mutablePixels();
    std::mt19937 random{static_cast<uint32_t>(k.seed)};
    std::normal_distribution<float> grain(0.0f, 0.006f);
    const std::array<double, 3> ground{-0.45, -0.6, -0.8};
    for (int64_t y = 0; y < kHeight; ++y)
      for (int64_t x = 0; x < kWidth; ++x) {
        const double blobs =
            0.65 * DustScenes::valueNoise(double(x), double(y), k.cell, k.seed) +
            0.35 * DustScenes::valueNoise(double(x), double(y), k.cell / 2, k.seed + 1) - 0.5;
        for (int c = 0; c < 3; ++c) {
          const double v = ground[size_t(c)] + k.contrast * k.tint[size_t(c)] * blobs;
          p[(y * kWidth + x) * 4 + c] = float(std::pow(10.0, v + grain(random)));
        }
        p[(y * kWidth + x) * 4 + 3] = 1;
      }
    EXPECT_LT(coreLevelOff(clean, k.radius, k.density, k.radius - 1, 3.5), k.within) << k.name;
  }
}

// Two specks under one find, a few pixels apart or overlapping: one density lifted off both left
// the denser speck showing and the fainter one a dark hole (0.13 to 0.18 log10 off), or, where
// they overlap, the overlap showing plainly (it holds both densities). Each keeps its own.
// Measured as the worst pixel of either core against the clean picture (log10).
TEST(Healer, TwoSpecksUnderOneFindEachLoseTheirOwnDensity) {
  struct Case {
    const char* name;
    double cell;
    double contrast;
    bool overlapping;
    float first, second;  // densities, log10
  };
  const Case cases[] = {
      {"apart, on mottling", 20, 0.3, false, 0.3f, 0.6f},
      {"apart, on faint mottling", 30, 0.1, false, 0.5f, 0.25f},
      {"apart and alike, on mottling", 20, 0.3, false, 0.4f, 0.4f},
      {"overlapping and alike, on mottling", 20, 0.3, true, 0.4f, 0.37f},
      {"overlapping and unlike, on faint mottling", 30, 0.1, true, 0.3f, 0.5f},
  };
  for (const Case& k : cases) {
    const LinearImage clean = tintedTexture(k.cell, k.contrast, 41);
    const DustyScan::Speck a = k.overlapping ? DustyScan::Speck{97.6, 73.8, 4.5, k.first}
                                             : DustyScan::Speck{94.6, 74.3, 4.0, k.first};
    const DustyScan::Speck b = k.overlapping ? DustyScan::Speck{102.1, 77.2, 4.5, k.second}
                                             : DustyScan::Speck{106.2, 76.1, 4.5, k.second};
    const LinearImage dusty = withSpeck(withSpeck(clean, a), b);
    const Spot find = k.overlapping ? pixelSpot(99.9, 75.5, 11.0) : pixelSpot(100.4, 75.2, 12.5);
    const LinearImage result = healed(dusty, {find});
    double worst = 0;
    for (const DustyScan::Speck& s : {a, b})
      for (int64_t y = 0; y < kHeight; ++y)
        for (int64_t x = 0; x < kWidth; ++x) {
          if (std::hypot(double(x) + 0.5 - s.x, double(y) + 0.5 - s.y) > s.radius - 1) continue;
          for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(std::log10(double(value(result, x, y, c))) -
                                             std::log10(double(value(clean, x, y, c)))));
        }
    EXPECT_LT(worst, 0.05) << k.name;
  }
}

// Dust only blocks light, so healing it never leaves a pixel darker than the scan had it: a light
// line or dot of the picture beside a speck keeps its pixels, however the fill reads the ground.
// A repair that darkens its area on the whole heals something lighter than its ground, and does.
TEST(Healer, ARepairOfDustLeavesNoPixelDarkerThanTheScanHadIt) {
  struct Case {
    const char* name;
    std::function<bool(double, double)> light;  // the picture's light part on a dark field
    Healer::Point speck;
  };
  const Case cases[] = {
      {"a line 2 px wide, 1 px off the speck", [](double, double y) { return y >= 80 && y < 82; },
       {100, 75.5}},
      {"a line at a slant touching the speck",
       [](double x, double y) { return std::abs(y - 75 - 0.3 * (x - 100) - 4.5) < 1; }, {100, 75}},
      {"a dot 3 px across beside it", [](double x, double y) { return std::hypot(x - 106, y - 76) < 1.5; },
       {100, 75}},
  };
  constexpr double speckRadius = 3;
  for (const Case& k : cases) {
    const auto field = [&](double x, double y) { return !k.light(x, y); };
    const auto onDust = [&](double x, double y) {
      return std::hypot(x - k.speck.x, y - k.speck.y) <= speckRadius;
    };
    const LinearImage dusty = softShapes(field, onDust);
    const LinearImage result = healed(dusty, {pixelSpot(k.speck.x, k.speck.y, 3 * speckRadius)});
    double darker = 0;
    int64_t atX = 0, atY = 0;
    for (int64_t y = 0; y < kHeight; ++y)
      for (int64_t x = 0; x < kWidth; ++x)
        for (int c = 0; c < 3; ++c) {
          const double d = std::log10(double(value(dusty, x, y, c))) -
                           std::log10(double(value(result, x, y, c)));
          if (d > darker) darker = d, atX = x, atY = y;
        }
    EXPECT_EQ(darker, 0.0) << k.name << ": at " << atX << ", " << atY;
  }
  // A hole in the emulsion, lighter than its dark ground, is still healed.
  const auto hole = [](double x, double y) { return std::hypot(x - 100, y - 75) <= 3; };
  const LinearImage holed = softShapes([&](double x, double y) { return !hole(x, y); },
                                       [](double, double) { return false; });
  const LinearImage result = healed(holed, {pixelSpot(100, 75, 9)});
  EXPECT_LT(value(result, 100, 75, 1), 0.5f * value(holed, 100, 75, 1));
}

// Two specks that let part of the light through, overlapping or touching, found as one. Where
// both lie their densities add, and in the neck between them a pixel either holds only in part
// takes less than the one density: lifting that density alone left the overlap standing out by
// 0.22 (on gravel) and the neck by 0.13. Against the clean picture within 3 px of the specks
// (log10); a single speck on this gravel comes back within 0.036.
TEST(Healer, OverlappingSpecksLeaveNoneOfTheirOverlap) {
  struct Case {
    const char* name;
    LinearImage clean;
    DustyScan::Speck first, second;
    double worst;  // log10
  };
  const Case cases[] = {
      {"on mottling", mottledGround(), {100.4, 75.3, 3.2, 0.65f}, {104.6, 70.1, 2.6, 0.65f}, 0.05},
      {"on mottling, barely touching",
       mottledGround(),
       {100.4, 75.3, 3.4, 0.5f},
       {105.9, 73.2, 2.8, 0.5f},
       0.05},
      {"on fine gravel",
       tintedTexture(6, 0.15, 41),
       {100.4, 75.3, 3.2, 0.6f},
       {103.1, 70.2, 3.0, 0.6f},
       0.075},
  };
  for (const Case& k : cases) {
    const LinearImage dusty = withSpeck(withSpeck(k.clean, k.first), k.second);
    const double cx = (k.first.x + k.second.x) / 2, cy = (k.first.y + k.second.y) / 2;
    const double reach = std::max(std::hypot(k.first.x - cx, k.first.y - cy) + k.first.radius,
                                  std::hypot(k.second.x - cx, k.second.y - cy) + k.second.radius);
    const LinearImage result = healed(dusty, {pixelSpot(cx, cy, reach + 4)});
    const Worst worst = offClean(k.clean, result, [&](double px, double py) {
      return std::hypot(px - k.first.x, py - k.first.y) <= k.first.radius + 3 ||
             std::hypot(px - k.second.x, py - k.second.y) <= k.second.radius + 3;
    });
    EXPECT_LT(worst.off, k.worst) << k.name << ": " << worst.off << " at " << worst.x << ", " << worst.y;
  }
}

// Two specks under one find where one holds under half the other's darkness: a small dense speck
// with a fainter one beside it, or two overlapping, whose overlap is twice as dark as either. The
// lift's outline follows the darkest speck alone, and the rest of the dust, never joining it, was
// left as the scan had it (0.3 to 0.4 log10 off); it is drawn in with the lifted speck's rim. A
// wide faint speck under a small dense one filled the band the lift fits its ground on, so the
// ground took its level and it stayed (0.36 off): it is lifted with the dense one.
// Against the clean picture within 1 px of either speck (log10).
TEST(Healer, AFainterSpeckBesideOrOverADenserOneUnderOneFindIsTakenOffToo) {
  struct Case {
    const char* name;
    LinearImage clean;
    DustyScan::Speck first, second;
    Healer::Point find;
    double radius;  // the find's
  };
  const Case cases[] = {
      {"a faint speck 6 px from a dense one, on flat ground",
       tintedTexture(20, 0.0, 51),
       {103.2, 71.7, 1.8, 0.68f},
       {98.3, 78.2, 2.4, 0.32f},
       {100.7, 75.1},
       9.9},
      {"overlapping specks, on flat ground",
       tintedTexture(20, 0.0, 52),
       {99.7, 76.8, 1.9, 0.44f},
       {100.8, 75.6, 3.0, 0.39f},
       {100.7, 75.7},
       6.8},
      {"a faint speck 6 px from a dense one, on mottling",
       mottledGround(),
       {103.2, 71.7, 1.8, 0.68f},
       {98.3, 78.2, 2.4, 0.32f},
       {100.7, 75.1},
       9.9},
      {"a small dense speck on a wide faint one, on flat ground",
       tintedTexture(20, 0.0, 53),
       {102.6, 77.1, 1.8, 0.55f},
       {100.4, 75.6, 4.8, 0.36f},
       {101.0, 76.4},
       9.0},
  };
  for (const Case& k : cases) {
    const LinearImage dusty = withSpeck(withSpeck(k.clean, k.first), k.second);
    const LinearImage result = healed(dusty, {pixelSpot(k.find.x, k.find.y, k.radius)});
    const Worst worst = offClean(k.clean, result, [&](double px, double py) {
      return std::hypot(px - k.first.x, py - k.first.y) <= k.first.radius + 1 ||
             std::hypot(px - k.second.x, py - k.second.y) <= k.second.radius + 1;
    });
    EXPECT_LT(worst.off, 0.08) << k.name << ": " << worst.off << " at " << worst.x << ", "
                               << worst.y;
  }
}

// A speck a pixel across on fine gravel: the darkest 3 × 3 of the find can lie on a blob of the
// gravel, and the speck, never seen, was left as the scan had it (0.4 log10 off) while the blob
// was lifted. Its pixel stands out far more than any of the blob's and is the speck. Against
// the clean picture within 2 px of the speck (log10), at several places.
TEST(Healer, ASpeckAPixelAcrossOnFineGravelIsTheOneTakenOff) {
  const LinearImage clean = tintedTexture(4, 0.4, 61);
  for (const auto& [cx, cy] :
       {std::pair{101.5, 74.5}, std::pair{61.5, 40.5}, std::pair{142.5, 103.5},
        std::pair{50.5, 110.5}, std::pair{150.5, 35.5}, std::pair{120.5, 60.5},
        std::pair{80.5, 90.5}}) {
    const DustyScan::Speck speck{cx, cy, 0.65, 0.4f};
    const LinearImage dusty = withSpeck(clean, speck);
    const LinearImage result = healed(dusty, {pixelSpot(cx - 0.3, cy + 0.4, 6.1)});
    const Worst worst = offClean(
        clean, result, [&](double px, double py) { return std::hypot(px - cx, py - cy) <= 2; });
    EXPECT_LT(worst.off, 0.12) << cx << ", " << cy << ": " << worst.off << " at " << worst.x << ", "
                               << worst.y;
  }
}

// A speck two pixels across on flat ground, beside or on the edge of a light blob of the picture
// (0.12 to 0.2 log10 lighter, about 5 px across), under a find a little wider than both. The
// repair's output, read from the ring, lies darker than most of the find's middle and suggests
// dust that lightens: the blob was lifted in the speck's place and the speck left as the scan had
// it (0.15 to 0.3 log10 off). The way that stands out most is the dust's. Against the clean
// picture within 2 px of the speck (log10).
TEST(Healer, ASmallSpeckIsTakenOffRatherThanALightBlobBesideIt) {
  struct Case {
    double dx, dy;   // the blob's middle from the speck's
    double lighter;  // log10
  };
  const Case cases[] = {{0, -2.0, 0.12}, {-1.5, -1.5, 0.15}, {2.0, 0.5, 0.12},
                        {0.5, 2.0, 0.2}, {0, -1.0, 0.15},    {-2.5, 0, 0.2}};
  const double cx = 100.3, cy = 75.6;
  for (const Case& k : cases) {
    LinearImage clean = tintedTexture(20, 0.0, 72);
    float* p = clean.mutablePixels();
    for (int64_t y = 0; y < kHeight; ++y)
      for (int64_t x = 0; x < kWidth; ++x) {
        const double d = std::hypot(double(x) + 0.5 - cx - k.dx, double(y) + 0.5 - cy - k.dy);
        for (int c = 0; c < 3; ++c)
          p[(y * kWidth + x) * 4 + c] *= float(std::pow(10.0, k.lighter * std::exp(-d * d / 12.5)));
      }
    const DustyScan::Speck speck{cx, cy, 1.1, 0.3f};
    const LinearImage result =
        healed(withSpeck(clean, speck), {pixelSpot(cx + k.dx / 3, cy + k.dy / 3, 4.6)});
    const Worst worst = offClean(
        clean, result, [&](double px, double py) { return std::hypot(px - cx, py - cy) <= 2; });
    EXPECT_LT(worst.off, 0.06) << k.dx << ", " << k.dy << ": " << worst.off << " at " << worst.x
                               << ", " << worst.y;
  }
}

// A speck wider than a hair lying on it, found with the hair as one chain that widens round the
// speck. The chain's repair takes only what a closing 7 px wide takes out for the hair, and the
// speck, wider, stayed whole as the picture's (0.5 log10 off). Under a hair denser than the
// speck, the closing kept the speck's two halves either side of the hair apart, neither round,
// and both stayed (0.4 off). Against the clean picture over the speck and 1 px round it (log10).
TEST(Healer, ASpeckLyingOnAHairIsTakenOffWithTheHair) {
  struct Case {
    const char* name;
    LinearImage clean;
    double radius;  // the speck's
    float density;
    double hair = 0.5;  // the hair's density
  };
  const Case cases[] = {
      {"on flat ground", tintedTexture(20, 0.0, 71), 5.5, 0.5f},
      {"on mottling", mottledGround(), 5.5, 0.5f},
      {"a denser, smaller speck", tintedTexture(20, 0.0, 72), 4.8, 0.65f},
      // A hair too dense to lift cuts the speck in two: each half is far from round.
      {"under a denser hair", tintedTexture(20, 0.0, 74), 5.0, 0.4f, 1.2},
      {"under a denser hair, on mottling", mottledGround(), 5.0, 0.6f, 1.2},
  };
  const Healer::Point a{40, 60}, b{160, 90};
  for (const Case& k : cases) {
    const DustyScan::Speck speck{100.4, 74.8, k.radius, k.density};
    const LinearImage dusty = withSpeck(withHair(k.clean, a, b, k.hair), speck);
    std::vector<Spot> finds = zigzagChain(a, b);
    // The chain widens round the speck, as the dust pass finds it: spots either side of the hair
    // there, in the chain's order.
    const auto past = std::find_if(finds.begin(), finds.end(),
                                   [&](const Spot& s) { return s.x * kWidth > speck.x; });
    std::vector<Spot> round;
    for (const auto& [dx, dy] :
         {std::pair{-3.0, -3.5}, std::pair{-3.0, 3.5}, std::pair{3.0, -3.5}, std::pair{3.0, 3.5}}) {
      Spot spot = withSource(pixelSpot(speck.x + dx, speck.y + dy, 4.7), speck.x + dx + 14,
                             speck.y + dy + 20);
      spot.group = finds.front().group;
      round.push_back(spot);
    }
    finds.insert(past, round.begin(), round.end());
    const LinearImage result = healed(dusty, finds);
    const Worst worst = offClean(k.clean, result, [&](double px, double py) {
      return std::hypot(px - speck.x, py - speck.y) <= speck.radius + 1;
    });
    EXPECT_LT(worst.off, 0.1) << k.name << ": " << worst.off << " at " << worst.x << ", "
                              << worst.y;
  }
}

// A hair that lets the picture through with a second hair branching off it, whose own chain stops
// short of the fork: by the fork the branch lies within the first hair's repair but off the band
// the lift fits to that hair, and the lift read its pixels as ones the hair does not cover, took
// nothing off them and left them as dusty as they were (0.037 off on flat ground). Against the
// clean picture along the branch's half by the fork, clear of the first hair (log10).
TEST(Healer, AHairBranchingOffALiftedHairIsTakenOffByTheFork) {
  struct Case {
    const char* name;
    LinearImage clean;
    Healer::Point end;  // the branch runs from the hair's point at x = 100 to here
  };
  const Healer::Point a{40, 60}, b{160, 90}, fork{100, 75};
  const Case cases[] = {
      {"on flat ground", tintedTexture(20, 0.0, 82), {126, 62}},
      {"on the other side", tintedTexture(20, 0.0, 83), {130, 98}},
  };
  for (const Case& k : cases) {
    LinearImage dusty = withHair(k.clean, a, b, 0.45);
    float* p = dusty.mutablePixels();
    for (int64_t y = 0; y < kHeight; ++y)
      for (int64_t x = 0; x < kWidth; ++x) {
        const double cover = std::clamp(
            1.0 - Healer::segmentDistance(double(x) + 0.5, double(y) + 0.5, fork, k.end), 0.0, 1.0);
        for (int c = 0; c < 3; ++c)
          p[(y * kWidth + x) * 4 + c] *= float(std::pow(10.0, -0.4 * cover));
      }
    std::vector<Spot> finds = zigzagChain(a, b);
    const Healer::Point middle{(fork.x + k.end.x) / 2, (fork.y + k.end.y) / 2};
    const auto branch = zigzagChain(middle, k.end);
    finds.insert(finds.end(), branch.begin(), branch.end());
    const LinearImage result = healed(dusty, finds);
    const Worst worst = offClean(k.clean, result, [&](double px, double py) {
      return Healer::segmentDistance(px, py, fork, middle) <= 2 &&
             Healer::segmentDistance(px, py, a, b) >= 2.5;
    });
    EXPECT_LT(worst.off, 0.03) << k.name << ": " << worst.off << " at " << worst.x << ", "
                               << worst.y;
  }
}

// A hair that lets part of the light through, bowed, found as the dust pass finds it. Where
// the fit places its sides a fraction of a pixel off (where it bends) the one density taken
// off leaves single pixels too light or too dark, beyond the picture round them; those are
// filled across the hair instead. Against the clean picture within 6 px of the hair (log10);
// the thin hair left a pixel 0.085 off, the others are as they were.
TEST(Healer, ABowedHairIsLiftedWithoutPixelsLeftStandingOut) {
  struct Case {
    const char* name;
    LinearImage clean;
    std::pair<double, double> a, b, c;  // the hair's ends and the point it bows through
    double width;
    double worst;
  };
  const Case cases[] = {
      {"on mottling", mottledGround(), {40, 100}, {95, 40}, {165, 70}, 1.6, 0.055},
      {"thin, on mottling", mottledGround(), {45, 40}, {110, 120}, {160, 50}, 1.3, 0.075},
      {"on gravel", tintedTexture(6, 0.15, 43), {40, 60}, {100, 110}, {170, 45}, 1.9, 0.05},
  };
  for (const Case& k : cases) {
    const DustScenes::Hair hair = DustScenes::curvedHair(k.a, k.b, k.c, k.width, 24);
    LinearImage dusty = k.clean;
    float* p = dusty.mutablePixels();
    for (int64_t y = 0; y < kHeight; ++y)
      for (int64_t x = 0; x < kWidth; ++x) {
        float cover = 0;
        for (const auto& piece : hair.pieces)
          cover = std::max(
              cover, piece.density * DustyScan::coverOf(piece, double(x) + 0.5, double(y) + 0.5));
        for (int c = 0; c < 3; ++c) p[(y * kWidth + x) * 4 + c] *= float(std::pow(10.0, -cover));
      }
    std::vector<Spot> finds;
    const Uuid group = Uuid::random();
    int side = 1;
    // Spots 4 px apart along the hair, straying to either side of its middle.
    double carried = 0;
    for (const auto& piece : hair.pieces) {
      const double length = std::hypot(piece.x1 - piece.x0, piece.y1 - piece.y0);
      for (; carried <= length; carried += 4, side = -side) {
        const double x = piece.x0 + (piece.x1 - piece.x0) * carried / length + 0.8 * side,
                     y = piece.y0 + (piece.y1 - piece.y0) * carried / length - 0.6 * side;
        Spot spot = withSource(pixelSpot(x, y, 4), x + 14, y + 20);
        spot.group = group;
        finds.push_back(spot);
      }
      carried -= length;
    }
    Spot last = withSource(pixelSpot(k.c.first, k.c.second, 4), k.c.first + 14, k.c.second + 20);
    last.group = group;
    finds.push_back(last);
    const LinearImage result = healed(dusty, finds);
    // The ends are left out: how far a chain's repair reaches past them is another matter.
    const Worst worst = offClean(k.clean, result, [&](double px, double py) {
      return hair.near(px, py, 6) && std::hypot(px - k.a.first, py - k.a.second) >= 10 &&
             std::hypot(px - k.c.first, py - k.c.second) >= 10;
    });
    EXPECT_LT(worst.off, k.worst) << k.name << ": " << worst.off << " at " << worst.x << ", " << worst.y;
  }
}

// A hair too dense to see through is filled, and the fill must follow the ground's mottling
// across it: the hair's pixels drawn in together as a membrane rather than each from the two
// pixels across it. Against the clean picture within 10 px of the hair, at three places; the
// fill from the two pixels across missed by 0.043 and 0.041.
TEST(Healer, AnOpaqueHairOnMottlingIsFilledAlongTheMottling) {
  struct Case {
    const char* name;
    double cell;
    double contrast;
    double worst;  // log10
  };
  const Case cases[] = {
      {"faint mottling", 16, 0.2, 0.039},
      {"fainter, finer mottling", 12, 0.12, 0.035},
  };
  constexpr double density = 2.5;
  const Healer::Point a{40, 108}, b{165, 50};
  for (const Case& k : cases) {
    const LinearImage clean = tintedTexture(k.cell, k.contrast, 31);
    Worst worst;
    // A hair 1.6 px wide, at three heights, found as a chain along it.
    for (const double shift : {0.0, -8.6, 7.3}) {
      const Healer::Point from{a.x, a.y + shift}, to{b.x, b.y + shift};
      LinearImage dusty = clean;
      float* p = dusty.mutablePixels();
      for (int64_t y = 0; y < kHeight; ++y)
        for (int64_t x = 0; x < kWidth; ++x) {
          const double cover = std::clamp(
              1.3 - Healer::segmentDistance(double(x) + 0.5, double(y) + 0.5, from, to), 0.0, 1.0);
          for (int c = 0; c < 3; ++c)
            p[(y * kWidth + x) * 4 + c] *= float(std::pow(10.0, -density * cover));
        }
      std::vector<Spot> finds;
      std::vector<Healer::Point> path;
      const Uuid group = Uuid::random();
      const double length = std::hypot(to.x - from.x, to.y - from.y);
      for (double t = 0; t <= length; t += 4) {
        const double x = from.x + (to.x - from.x) * t / length,
                     y = from.y + (to.y - from.y) * t / length;
        Spot spot = pixelSpot(x, y, 4);
        spot.group = group;
        finds.push_back(spot);
        path.push_back({x, y});
      }
      const LinearImage result = healed(dusty, finds);
      const Worst here = offClean(clean, result, [&](double px, double py) {
        return pathDistance(px, py, path) <= 10;
      });
      if (here.off > worst.off) worst = here;
    }
    EXPECT_LT(worst.off, k.worst) << k.name << ": " << worst.off << " at " << worst.x << ", " << worst.y;
  }
}

// A dark blob (spread `along` and `across` the hair, 0.14 log10 deep at its middle) halfway
// along a hair from (30, 100) to (170, 48) of `density`, 3.5 px off its middle line, on a ground
// with a little grain and, with `gravel`, 300 more such blobs scattered at least 6 px off the
// hair. The chain's points keep to the hair but drift 2.5 px over the blob near it. Healed, how
// far the pixels round the blob past the hair's soft side (it covers up to 1.3 px from its
// middle) and the rim its repair takes lie from the clean picture (log10).
Worst blobBesideStrayingChain(double along, double across, double density, bool gravel) {
  constexpr double depth = 0.14;
  const Healer::Point a{30, 100}, b{170, 48};
  const double length = std::hypot(b.x - a.x, b.y - a.y);
  const Healer::Point way{(b.x - a.x) / length, (b.y - a.y) / length}, normal{-way.y, way.x};
  const Healer::Point beside{a.x + way.x * length / 2 + 3.5 * normal.x,
                             a.y + way.y * length / 2 + 3.5 * normal.y};
  std::vector<Healer::Point> blobs{beside};
  std::mt19937 place(3);
  std::uniform_real_distribution<double> ax(0, double(kWidth)), ay(0, double(kHeight));
  while (gravel && blobs.size() < 301) {
    const Healer::Point g{ax(place), ay(place)};
    if (Healer::segmentDistance(g.x, g.y, a, b) >= 6) blobs.push_back(g);
  }
  LinearImage clean(kWidth, kHeight), plain(kWidth, kHeight);
  float* p = clean.mutablePixels();
  float* q = plain.mutablePixels();
  std::mt19937 random(5);
  std::normal_distribution<float> grain(0.0f, 0.005f);
  for (int64_t y = 0; y < kHeight; ++y)
    for (int64_t x = 0; x < kWidth; ++x) {
      const double px = double(x) + 0.5, py = double(y) + 0.5;
      double dark = 0;
      for (const Healer::Point& c : blobs) {
        if (std::abs(c.x - px) > 6 || std::abs(c.y - py) > 6) continue;
        const double dx = px - c.x, dy = py - c.y;
        const double u = (dx * way.x + dy * way.y) / along,
                     v = (dx * normal.x + dy * normal.y) / across;
        dark = std::max(dark, depth * std::exp(-(u * u + v * v) / 2));
      }
      const float g = grain(random);
      const std::array<double, 3> level{-0.45, -0.6, -0.8};
      for (int c = 0; c < 3; ++c) {
        p[(y * kWidth + x) * 4 + c] = float(std::pow(10.0, level[size_t(c)] - dark + g));
        q[(y * kWidth + x) * 4 + c] = float(std::pow(10.0, level[size_t(c)] + g));
      }
      p[(y * kWidth + x) * 4 + 3] = q[(y * kWidth + x) * 4 + 3] = 1;
    }
  std::vector<Spot> finds;
  const Uuid group = Uuid::random();
  for (double t = 0; t <= length; t += 5) {
    const double drift = 2.5 * std::clamp(1.5 - std::abs(t - length / 2) / 6, 0.0, 1.0);
    const double x = a.x + way.x * t + drift * normal.x, y = a.y + way.y * t + drift * normal.y;
    Spot spot = withSource(pixelSpot(x, y, 4.7), x + 14, y + 20);
    spot.group = group;
    finds.push_back(spot);
  }
  const LinearImage result = healed(withHair(clean, a, b, density), finds);
  // Without gravel the blob is dust, judged against the ground it hid.
  return offClean(gravel ? clean : plain, result, [&](double px, double py) {
    return Healer::segmentDistance(px, py, a, b) >= 3.5 &&
           std::hypot(px - beside.x, py - beside.y) <= 5;
  });
}

// Gravel: dark blobs narrower than the closing that takes a hair out stand out of the closed
// picture as the hair does. Where the chain's points stray across one lying just beside the hair,
// it lies within the hair's band; round or drawn out across the hair, it is the picture's, as its
// like all round show, and keeps its tone: the fill of a hair too dense to lift, drawn from the
// lighter ground round the blob, lightened it. On plain ground, where nothing of the picture is
// as dark, the same blob is dust (a faint speck by the hair) and goes, drawn out along the hair
// too (a fainter stretch of it).
TEST(Healer, AGravelBlobBesideAHairTheChainStraysOverKeepsItsTone) {
  struct Case {
    const char* name;
    double along, across;  // the blob's spread along the hair and across it (px)
    double density;        // the hair's (log10)
    bool gravel;
  };
  const Case cases[] = {
      {"a round blob of gravel by a hair too dense to lift", 1.4, 1.4, 1.6, true},
      {"a blob of gravel drawn out across a hair too dense to lift", 1.2, 2.2, 1.6, true},
      {"a round blob of gravel by an opaque hair", 1.4, 1.4, 3.0, true},
      {"a faint speck on plain ground by a hair too dense to lift", 1.4, 1.4, 1.6, false},
      {"a faint speck on plain ground by an opaque hair", 1.4, 1.4, 3.0, false},
      {"a faint streak along a hair too dense to lift, on plain ground", 3.0, 1.0, 1.6, false},
  };
  for (const Case& k : cases) {
    const Worst worst = blobBesideStrayingChain(k.along, k.across, k.density, k.gravel);
    EXPECT_LT(worst.off, 0.03) << k.name << ": " << worst.off << " at " << worst.x << ", "
                               << worst.y;
  }
}

// The membrane is the harmonic surface through its known pixels: a plane (harmonic itself)
// comes back exactly over a disc held by its rim, and pixels no known pixel reaches keep their
// first guess, whatever the solve does elsewhere.
TEST(Healer, MembraneDrawsTheHarmonicSurfaceThroughItsKnownPixels) {
  constexpr int64_t w = 40, h = 30;
  std::vector<float> plane(size_t(w * h), 0.0f);
  std::vector<char> known(size_t(w * h), 0);
  std::vector<int64_t> open;
  const auto slope = [](int64_t x, int64_t y) {
    return float(0.3 + 0.02 * double(x) - 0.035 * double(y));
  };
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w; ++x) {
      const int64_t i = y * w + x;
      const double d = std::hypot(double(x) - 14, double(y) - 15);
      if (d < 9) {
        open.push_back(i), plane[size_t(i)] = 1.0f;  // a poor first guess
      } else if (d < 11) {
        known[size_t(i)] = 1, plane[size_t(i)] = slope(x, y);
      }
    }
  // A small island far from the disc, no known pixel beside it.
  for (const int64_t i : {int64_t(5 * w + 34), int64_t(5 * w + 35), int64_t(6 * w + 34)})
    open.push_back(i), plane[size_t(i)] = 0.7f;
  const Healer::Membrane membrane(w, h, open, known);
  membrane.solve(plane.data());
  double worst = 0;
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w; ++x)
      if (std::hypot(double(x) - 14, double(y) - 15) < 9)
        worst = std::max(worst, std::abs(double(plane[size_t(y * w + x)]) - slope(x, y)));
  EXPECT_LT(worst, 1e-4);
  EXPECT_NEAR(plane[size_t(5 * w + 34)], 0.7f, 1e-6);
  EXPECT_NEAR(plane[size_t(6 * w + 34)], 0.7f, 1e-6);
}

TEST(Healer, LeavesAlphaAndEverythingBeyondTheOuterRadiusAlone) {
  const LinearImage image = texturedImage(kWidth, kHeight, 3);
  const std::vector<std::pair<double, double>> stroke{{0.2, 0.3}, {0.45, 0.42}, {0.5, 0.7}};

  struct Case {
    std::string name;
    std::vector<Spot> unit;
  };
  std::vector<Case> cases;
  for (const SpotKind kind : {SpotKind::heal, SpotKind::clone, SpotKind::fill, SpotKind::ai}) {
    Spot spot = pixelSpot(60, 50, 7);
    spot.kind = kind;
    spot.feather = 2.0;
    cases.push_back({toString(kind), {spot}});
  }
  cases.push_back({"stroke", alongPath(stroke, kWidth, kHeight, 0.015)});
  cases.push_back({"edge", {pixelSpot(2, 148, 9)}});

  for (const Case& c : cases) {
    const LinearImage result = healed(image, c.unit);
    std::vector<Healer::Point> path;
    for (const Spot& s : c.unit) path.push_back({s.x * kWidth, s.y * kHeight});
    const double rOut = std::max(c.unit[0].r * kWidth, 1.5) * c.unit[0].feather.value_or(1.4);
    int changed = 0;
    for (int64_t y = 0; y < kHeight; ++y)
      for (int64_t x = 0; x < kWidth; ++x) {
        const bool far = pathDistance(x + 0.5, y + 0.5, path) >= rOut;
        for (int ch = 0; ch < 4; ++ch) {
          const bool same = value(result, x, y, ch) == value(image, x, y, ch);
          if (far || ch == 3) {
            EXPECT_TRUE(same) << c.name << " at " << x << "," << y;
          } else {
            changed += !same;
          }
        }
      }
    EXPECT_GT(changed, 0) << c.name;
  }
}

TEST(Healer, CloneAtFullOpacityCopiesTheSourceWithinTheInnerRadius) {
  const LinearImage image = texturedImage(kWidth, kHeight, 11);
  for (const double feather : {1.0, 2.5}) {
    Spot spot = withSource(pixelSpot(80, 60, 6), 80 + 20.4, 60 - 13.6);  // offset (20, −14)
    spot.kind = SpotKind::clone;
    spot.opacity = 1.0;
    spot.feather = feather;
    const LinearImage result = healed(image, {spot});
    int checked = 0;
    for (int64_t y = 0; y < kHeight; ++y)
      for (int64_t x = 0; x < kWidth; ++x) {
        if (std::hypot(x + 0.5 - 80, y + 0.5 - 60) > 6) continue;
        for (int c = 0; c < 3; ++c)
          EXPECT_NEAR(value(result, x, y, c), value(image, x + 20, y - 14, c),
                      2e-6f * value(image, x + 20, y - 14, c));
        ++checked;
      }
    EXPECT_GT(checked, 100);
  }
}

TEST(Healer, HealsEachGroupOnceWhereItsFirstSpotStands) {
  const LinearImage image = texturedImage(kWidth, kHeight, 5);
  const Uuid group = Uuid::random();
  auto member = [&](double x, double y) {
    Spot s = withSource(pixelSpot(x, y, 4), x + 25, y);
    s.group = group;
    s.kind = SpotKind::clone;
    s.opacity = 0.5;  // a second blend would show
    return s;
  };
  const Spot a = member(50, 50), b = member(56, 52), d = member(62, 55);
  const Spot alone = withSource(pixelSpot(60, 54, 6), 60, 80);  // overlaps the group

  const LinearImage result = healed(image, {a, alone, b, d});
  const LinearImage expected = healed(healed(image, {a, b, d}), {alone});
  EXPECT_TRUE(samePixels(result, expected));
  EXPECT_FALSE(samePixels(result, healed(healed(image, {alone}), {a, b, d})));
}

TEST(Healer, ReadsKindFeatherOpacityRadiusAndSourceAsDocumented) {
  const LinearImage image = texturedImage(kWidth, kHeight, 13);
  const Spot base = withSource(pixelSpot(100, 70, 6), 118, 70);
  auto variant = [&](auto change) {
    Spot s = base;
    change(s);
    return s;
  };
  struct Case {
    const char* name;
    Spot spot;
    Spot sameAs;
  };
  const std::vector<Case> cases{
      {"ai is fill", variant([](Spot& s) { s.kind = SpotKind::ai; }),
       variant([](Spot& s) { s.kind = SpotKind::fill; })},
      {"no kind is heal", base, variant([](Spot& s) { s.kind = SpotKind::heal; })},
      {"feather 0.5 is 1", variant([](Spot& s) { s.feather = 0.5; }),
       variant([](Spot& s) { s.feather = 1.0; })},
      {"feather 5 is 3", variant([](Spot& s) { s.feather = 5.0; }),
       variant([](Spot& s) { s.feather = 3.0; })},
      {"opacity 2 is 1", variant([](Spot& s) { s.opacity = 2.0; }),
       variant([](Spot& s) { s.opacity = 1.0; })},
      {"radius 0 is 1.5 pixels", variant([](Spot& s) { s.r = 0; }),
       variant([](Spot& s) { s.r = 1.5 / kWidth; })},
      {"sx alone is searched", variant([](Spot& s) { s.sy.reset(); }),
       variant([](Spot& s) { s.sx.reset(), s.sy.reset(); })},
  };
  for (const Case& c : cases) {
    Spot twin = c.sameAs;
    twin.id = c.spot.id;  // the search keeps clear of spots with other ids
    EXPECT_TRUE(samePixels(healed(image, {c.spot}), healed(image, {twin}))) << c.name;
    EXPECT_FALSE(samePixels(healed(image, {c.spot}), image)) << c.name;
  }
  EXPECT_TRUE(samePixels(healed(image, {variant([](Spot& s) { s.opacity = -1.0; })}), image));
}

// With no qualifying ring pixel a fill has no surrounding level to interpolate; it takes the
// source as it is, like heal, instead of painting linear 1.0 (a white patch).
TEST(Healer, FillWithoutRingPixelsCopiesTheSource) {
  const LinearImage image = texturedImage(16, 16, 17);
  // Radius 8 pixels in the middle: the ring starts at 1.02·rOut = 11.4, beyond every pixel.
  Spot spot = makeSpot(0.5, 0.5, 0.5, 11.0 / 16, 8.0 / 16);  // source offset (3, 0)
  spot.kind = SpotKind::fill;
  LinearImage result = image;
  Healer::apply(result, {spot});
  for (int64_t y = 0; y < 16; ++y)
    for (int64_t x = 0; x < 16; ++x) {
      if (std::hypot(x + 0.5 - 8, y + 0.5 - 8) >= 8) continue;
      const int64_t sx = std::min<int64_t>(x + 3, 15);
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(value(result, x, y, c), value(image, sx, y, c), 2e-6f * value(image, sx, y, c));
    }
}

// Stored values come from files: non-finite ones skip their repair, huge ones are limited, and
// neither may reach an undefined integer conversion.
TEST(Healer, SurvivesNonFiniteAndHugeStoredValues) {
  const LinearImage image = texturedImage(64, 48, 19);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Spot good = makeSpot(0.3, 0.4, 0.05, 0.6, 0.4);
  LinearImage reference = image;
  Healer::apply(reference, {good});

  const Uuid group = Uuid::random();
  auto grouped = [&](Spot s) {
    s.group = group;
    return s;
  };
  const std::vector<std::vector<Spot>> skipped{
      {makeSpot(nan, 0.5, 0.05)},
      {makeSpot(0.5, 0.5, inf)},
      {makeSpot(0.5, 0.5, 0.05, -inf, 0.5)},
      {grouped(makeSpot(0.5, 0.5, 0.05)), grouped(makeSpot(0.6, nan, 0.05))},
  };
  for (const auto& bad : skipped) {
    std::vector<Spot> spots = bad;
    spots.push_back(good);
    LinearImage result = image;
    Healer::apply(result, spots);
    EXPECT_TRUE(samePixels(result, reference));
  }

  Spot far = makeSpot(1e300, -1e300, 0.05);
  Spot huge = makeSpot(0.5, 0.5, 1e300, -1e300, 1e300);
  huge.feather = 1e300;
  huge.opacity = 1e300;
  Spot wideGroup1 = grouped(makeSpot(-1e308, 0.5, 1e-300));
  Spot wideGroup2 = grouped(makeSpot(1e308, 0.5, 1e-300));
  for (const auto& spots :
       std::vector<std::vector<Spot>>{{far}, {huge}, {wideGroup1, wideGroup2}}) {
    LinearImage result = image;
    Healer::apply(result, spots);
    for (size_t i = 0; i < result.valueCount(); ++i) {
      ASSERT_TRUE(std::isfinite(result.pixels()[i]));
      if (i % 4 == 3) {
        ASSERT_EQ(result.pixels()[i], 1.0f);
      }
    }
  }
  LinearImage result = image;
  Healer::apply(result, {far});
  EXPECT_TRUE(samePixels(result, image));
}

// Each segment fills only its own padded box: below the reach the plane equals the distance to
// the whole path; beyond it, a pixel only has to read as far.
TEST(Healer, SegmentLocalDistancesEqualTheWholeBoxComputation) {
  const Healer::Box box{3, 2, 60, 41};
  const std::vector<std::vector<Healer::Point>> paths{
      {{20.3, 17.7}},
      {{10.2, 10.9}, {10.2, 10.9}, {31.5, 12.25}, {33.0, 30.1}, {12.7, 36.4}, {50.0, 5.5}},
      {{-4.0, 20.0}, {70.0, 22.5}},
  };
  for (const auto& path : paths) {
    for (const double reach : {4.0, 7.3}) {
      const std::vector<double> plane = Healer::distancePlane(box, path, reach);
      ASSERT_EQ(plane.size(), static_cast<size_t>(box.width() * box.height()));
      for (int64_t y = box.y0; y <= box.y1; ++y)
        for (int64_t x = box.x0; x <= box.x1; ++x) {
          const double whole = pathDistance(x + 0.5, y + 0.5, path);
          const double local = plane[(y - box.y0) * box.width() + (x - box.x0)];
          if (whole < reach) {
            ASSERT_EQ(local, whole) << x << "," << y;
          } else {
            ASSERT_GE(local, reach) << x << "," << y;
          }
        }
    }
  }
}

TEST(Healer, PathNeighbourhoodAgreesWithEverySegment) {
  std::mt19937_64 random(23);
  std::uniform_real_distribution<double> coordinate(-20, 220);
  std::vector<Healer::Point> path{{100, 100}};
  for (int i = 0; i < 300; ++i) {
    const Healer::Point last = path.back();
    const double step = i % 50 == 0 ? 60 : 1.3;  // mostly a stroke, a few long jumps
    path.push_back({std::clamp(last.x + step * std::cos(i * 0.07), -20.0, 220.0),
                    std::clamp(last.y + step * std::sin(i * 0.05), -20.0, 220.0)});
  }
  for (const double limit : {0.5, 3.3, 12.0}) {
    const Healer::PathNeighbourhood near(path, limit);
    for (int q = 0; q < 20000; ++q) {
      const double x = coordinate(random), y = coordinate(random);
      ASSERT_EQ(near.within(x, y), pathDistance(x, y, path) <= limit) << x << "," << y;
    }
    // Points at exactly the limit along a horizontal segment's normal count as within.
    const Healer::PathNeighbourhood flat({{0, 0}, {10, 0}}, limit);
    EXPECT_TRUE(flat.within(5, limit));
    EXPECT_FALSE(flat.within(5, std::nextafter(limit, 100.0)));
  }
}

}  // namespace

}  // namespace healer_test
