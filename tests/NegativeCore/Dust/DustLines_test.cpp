// Telling the picture's long straight lines from hairs and scratches: a straight find on a line
// that runs on beyond both of its ends is a piece of the picture's line; a find that takes a
// line up to an end, a bowed hair's piece and a line of the other tone are not.
#include "Dust/DustLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>

#include "TestSupport/GrainyPlane.h"

namespace dust_lines_test {

namespace {

constexpr int64_t size = 160;

struct Point {
  double x, y;
};

std::vector<float> planeOf(const std::function<float(double, double)>& draw) {
  return grainyPlane(size, 0.02f, 4242, draw);
}

// Spots every 5 px from (x0, y0) to (x1, y1), one chain of radius 4 px.
std::vector<Spot> chainAlong(double x0, double y0, double x1, double y1) {
  std::vector<Spot> chain;
  const Uuid group = Uuid::random();
  const int n = int(std::hypot(x1 - x0, y1 - y0) / 5);
  for (int k = 0; k <= n; ++k) {
    Spot s;
    s.x = (x0 + (x1 - x0) * k / n) / size, s.y = (y0 + (y1 - y0) * k / n) / size;
    s.r = 4.0 / size;
    s.group = group;
    chain.push_back(s);
  }
  return chain;
}

// A line 2 px wide along y = 0.4·x + 40 between x = from and x = to.
float slantedLine(double x, double y, double from, double to, float tone) {
  const double d = std::abs(y - 0.4 * x - 40) / std::hypot(1.0, 0.4);
  return d <= 1 && x >= from && x <= to ? tone : 0.4f;
}

double distanceToSegment(double x, double y, double x0, double y0, double x1, double y1) {
  const double dx = x1 - x0, dy = y1 - y0, length2 = dx * dx + dy * dy;
  const double t =
      length2 > 0 ? std::clamp(((x - x0) * dx + (y - y0) * dy) / length2, 0.0, 1.0) : 0;
  return std::hypot(x - x0 - t * dx, y - y0 - t * dy);
}

}  // namespace

TEST(DustLines, APieceOfALineThatRunsOnIsThePictures) {
  // The chain covers x 60…100 of the slanted line.
  const auto piece = chainAlong(60, 64, 100, 80);
  struct Case {
    std::string what;
    std::function<float(double, double)> draw;
    bool runsOn;
  };
  const std::vector<Case> cases{
      {"a light line across the frame", [](double x, double y) { return slantedLine(x, y, 0, 160, 0.7f); },
       true},
      {"a hair found up to both ends", [](double x, double y) { return slantedLine(x, y, 57, 103, 0.7f); },
       false},
      {"a line found up to one end", [](double x, double y) { return slantedLine(x, y, 57, 160, 0.7f); },
       false},
      {"a dark line on a negative's print", [](double x, double y) {
         return slantedLine(x, y, 0, 160, 0.1f);
       }, false},
      {"a bowed hair, found in its middle", [](double x, double y) {
         // A circle of radius 45 px through the chain's middle, bowing away from the chain's line.
         const double cx = 80 - 45 * -0.4 / std::hypot(1.0, 0.4), cy = 72 - 45 / std::hypot(1.0, 0.4);
         return std::abs(std::hypot(x - cx, y - cy) - 45) <= 1 ? 0.7f : 0.4f;
       }, false},
  };
  for (const Case& c : cases) {
    const auto values = planeOf(c.draw);
    EXPECT_EQ(DustLines::runsOnBeyondBothEnds({values.data(), size, size}, piece, true), c.runsOn)
        << c.what;
  }
}

TEST(DustLines, PiecesOfOneStraightLineAreJudgedTogether) {
  // The network breaks a long line where it fades: three pieces along y = 0.4·x + 40, each
  // meeting the next within the broken-hair reach, so no piece is judged a line on its own. A
  // hair or a scratch is seldom broken twice along one straight line.
  const auto onLine = [](double x0, double x1) { return chainAlong(x0, 0.4 * x0 + 40, x1, 0.4 * x1 + 40); };
  std::vector<Spot> pieces;
  for (const auto& [x0, x1] : {std::pair{20.0, 45.0}, {60.0, 85.0}, {100.0, 125.0}}) {
    const auto piece = onLine(x0, x1);
    pieces.insert(pieces.end(), piece.begin(), piece.end());
  }
  // A hair bowed into a circle of radius 60 px, broken at its middle: the two pieces' lines
  // part.
  const double cx = 80, cy = 130, radius = 60;
  const auto arcPiece = [&](double from, double to) {
    std::vector<Spot> chain;
    const Uuid group = Uuid::random();
    for (double a = from; a <= to + 1e-9; a += 0.08) {
      Spot s;
      s.x = (cx + radius * std::cos(a)) / size, s.y = (cy - radius * std::sin(a)) / size;
      s.r = 4.0 / size;
      s.group = group;
      chain.push_back(s);
    }
    return chain;
  };
  std::vector<Spot> brokenHair = arcPiece(0.9, 1.45);
  const auto rest = arcPiece(1.65, 2.2);
  brokenHair.insert(brokenHair.end(), rest.begin(), rest.end());
  struct Case {
    std::string what;
    std::function<float(double, double)> draw;
    const std::vector<Spot>& finds;
    size_t lines;  // chains judged the picture's
  };
  const std::vector<Case> cases{
      {"a line across the frame, found in three pieces",
       [](double x, double y) { return slantedLine(x, y, 0, 160, 0.7f); }, pieces, 3},
      {"a line found in three pieces up to both its ends",
       [](double x, double y) { return slantedLine(x, y, 17, 128, 0.7f); }, pieces, 0},
      {"a line found in three pieces up to one end, running on beyond the other",
       [](double x, double y) { return slantedLine(x, y, 17, 160, 0.7f); }, pieces, 3},
      {"a dark line on a negative's print, found in pieces",
       [](double x, double y) { return slantedLine(x, y, 0, 160, 0.1f); }, pieces, 0},
      {"a bowed hair broken in two",
       [&](double x, double y) {
         return std::abs(std::hypot(x - cx, y - cy) - radius) <= 1 ? 0.7f : 0.4f;
       },
       brokenHair, 0},
  };
  for (const Case& c : cases) {
    const auto values = planeOf(c.draw);
    EXPECT_EQ(DustLines::pictureLines({values.data(), size, size}, c.finds, true).size(), c.lines)
        << c.what;
  }
}

TEST(DustLines, ALongStraightLineBrokenTwiceIsThePicturesUpToBothEnds) {
  // A ruled line of the picture over a hundred radii long that stops at both ends, found by the
  // network in three pieces each meeting the next. A loose hair that long bows; one of a few
  // dozen radii may lie straight (the table above keeps it).
  constexpr int64_t wide = 480;
  const auto along = [&](double x0, double x1, const std::function<double(double)>& y) {
    std::vector<Spot> chain;
    const Uuid group = Uuid::random();
    for (double x = x0; x <= x1 + 1e-9; x += 5) {
      Spot s;
      s.x = x / wide, s.y = y(x) / wide;
      s.r = 4.0 / wide;
      s.group = group;
      chain.push_back(s);
    }
    return chain;
  };
  const auto ruled = [](double x) { return 0.25 * x + 100; };
  // Bowed by 1 % of its length: 4 px at its middle off the line through its ends.
  const auto bowed = [](double x) { return 220 + 4 * (1 - std::pow((x - 240) / 200, 2)); };
  const auto inPieces = [&](const std::function<double(double)>& y) {
    std::vector<Spot> pieces;
    for (const auto& [x0, x1] : {std::pair{44.0, 139.0}, {159.0, 259.0}, {279.0, 434.0}}) {
      const auto piece = along(x0, x1, y);
      pieces.insert(pieces.end(), piece.begin(), piece.end());
    }
    return pieces;
  };
  // A line 2 px wide along y(x) from x = 40 to 440.
  const auto drawn = [](const std::function<double(double)>& y, float tone) {
    return [=](double x, double v) {
      return x >= 40 && x <= 440 && std::abs(v - y(x)) <= 1 ? tone : 0.4f;
    };
  };
  struct Case {
    std::string what;
    std::function<float(double, double)> draw;
    std::function<double(double)> line;
    size_t lines;
  };
  const std::vector<Case> cases{
      {"a light ruled line", drawn(ruled, 0.7f), ruled, 3},
      {"a dark ruled line on a negative's print", drawn(ruled, 0.1f), ruled, 0},
      {"a hair as long, bowed by 1 % of its length", drawn(bowed, 0.7f), bowed, 0},
  };
  for (const Case& c : cases) {
    const auto values = grainyPlane(wide, 0.02f, 4242, c.draw);
    EXPECT_EQ(DustLines::pictureLines({values.data(), wide, wide}, inPieces(c.line), true).size(),
              c.lines)
        << c.what;
  }
}

TEST(DustLines, AStraightChainFoundUpToOneEndOfALineRunningOnIsThePictures) {
  // A hair bows, so a straight chain whose line runs on beyond one end is a scene line found up
  // to its other end; a bowed hair found up to one end keeps its find.
  const auto piece = chainAlong(60, 64, 100, 80);
  const double cx = 80, cy = 120, radius = 45;
  std::vector<Spot> arc;
  const Uuid group = Uuid::random();
  for (double a = 1.2; a <= 1.9 + 1e-9; a += 0.1) {
    Spot s;
    s.x = (cx + radius * std::cos(a)) / size, s.y = (cy - radius * std::sin(a)) / size;
    s.r = 4.0 / size;
    s.group = group;
    arc.push_back(s);
  }
  struct Case {
    std::string what;
    std::function<float(double, double)> draw;
    const std::vector<Spot>& finds;
    size_t lines;
  };
  const std::vector<Case> cases{
      {"a line found up to one end", [](double x, double y) { return slantedLine(x, y, 57, 160, 0.7f); },
       piece, 1},
      {"a line found up to both ends", [](double x, double y) { return slantedLine(x, y, 57, 103, 0.7f); },
       piece, 0},
      {"a bowed hair found up to one end", [&](double x, double y) {
         const double a = std::atan2(cy - y, x - cx);
         return std::abs(std::hypot(x - cx, y - cy) - radius) <= 1 && a >= 1.17 && a <= 2.6 ? 0.7f : 0.4f;
       }, arc, 0},
  };
  for (const Case& c : cases) {
    const auto values = planeOf(c.draw);
    EXPECT_EQ(DustLines::pictureLines({values.data(), size, size}, c.finds, true).size(), c.lines)
        << c.what;
  }
}

TEST(DustLines, AHairCrossingALineDoesNotKeepItsStretch) {
  // The network often finds a stretch of the picture's line where a hair crosses it. The hair
  // crossing beyond the stretch's end is no rest of a broken hair; a find running on along the
  // line is.
  const auto stretch = chainAlong(60, 64, 100, 80);
  const Uuid stretchId = *stretch.front().group;
  // Chains from the line at x = 108, through y = 83.2, at `turn` radians off the line's way.
  const auto from = [](double turn, double length) {
    const double a = std::atan(0.4) + turn;
    return chainAlong(108 - length * std::cos(a), 83.2 - length * std::sin(a),
                      108 + length * std::cos(a), 83.2 + length * std::sin(a));
  };
  struct Case {
    std::string what;
    std::vector<Spot> other;
    bool stretchGoes;
  };
  const std::vector<Case> cases{
      {"a hair crossing the line beyond the stretch", from(1.1, 40), true},
      {"a hair crossing it at a shallow angle", from(0.5, 40), true},
      {"a speck on the line beyond the stretch",
       {makeSpot(112.0 / size, 84.8 / size, 4.0 / size)},
       false},
      {"the rest of a hair, turned a little", chainAlong(108, 83.2, 150, 94.1), false},
  };
  for (const Case& c : cases) {
    // The line across the frame and the other find's own dust, both light on the print.
    std::vector<Spot> finds = stretch;
    finds.insert(finds.end(), c.other.begin(), c.other.end());
    const auto values = planeOf([&](double x, double y) {
      for (size_t k = 0; k < c.other.size(); ++k) {
        const Spot& a = c.other[k];
        const Spot& b = c.other[std::min(k + 1, c.other.size() - 1)];
        if (distanceToSegment(x, y, a.x * size, a.y * size, b.x * size, b.y * size) <= 1.5)
          return 0.7f;
      }
      return slantedLine(x, y, 0, 160, 0.7f);
    });
    const auto lines = DustLines::pictureLines({values.data(), size, size}, finds, true);
    EXPECT_EQ(lines.count(stretchId) == 1, c.stretchGoes) << c.what;
    if (c.other.front().group) {
      EXPECT_EQ(lines.count(*c.other.front().group), 0u) << c.what;
    }
  }
}

TEST(DustLines, AChainsTailAlongALineItsHairMeetsGoes) {
  // A hair comes down to the slanted line and ends on it; the chain the network gave runs on
  // along the line for a while. The tail goes, the hair's spots stay.
  const Point meet{100, 80};
  const std::vector<Spot> hairOnly = chainAlong(70, 20, meet.x, meet.y);
  std::vector<Spot> withTail = hairOnly;
  auto tail = chainAlong(meet.x, meet.y, 130, 92);
  for (Spot& s : tail) s.group = hairOnly.front().group;
  withTail.insert(withTail.end(), tail.begin() + 1, tail.end());
  // Light and 2 px wide, from (70, 20) to where it meets the line.
  const auto hairLine = [&](double x, double y) {
    return distanceToSegment(x, y, 70, 20, meet.x, meet.y) <= 1;
  };
  struct Case {
    std::string what;
    std::function<float(double, double)> draw;
    bool tailGoes;
  };
  const std::vector<Case> cases{
      {"a hair ending on a line across the frame",
       [&](double x, double y) { return hairLine(x, y) ? 0.7f : slantedLine(x, y, 0, 160, 0.7f); },
       true},
      // No line runs on past where the hair turns: a hair bent sharply is still dust.
      {"a hair that bends",
       [&](double x, double y) {
         return hairLine(x, y) ? 0.7f : slantedLine(x, y, 100, 130, 0.7f);
       },
       false},
  };
  for (const Case& c : cases) {
    const auto values = planeOf(c.draw);
    const auto kept = DustLines::withoutLineTails({values.data(), size, size}, withTail, true);
    ASSERT_GE(kept.size(), hairOnly.size()) << c.what;
    for (size_t k = 0; k < hairOnly.size(); ++k) EXPECT_EQ(kept[k].id, withTail[k].id) << c.what;
    // Where the hair meets the line, a spot on both may stay with the hair.
    if (c.tailGoes)
      EXPECT_LE(kept.size(), hairOnly.size() + 1) << c.what;
    else
      EXPECT_EQ(kept.size(), withTail.size()) << c.what;
  }
}

TEST(DustLines, SegmentsOfOneLineGetTheSameVerdictWhateverTheirChainIds) {
  // Three segments of a line that runs on 20 px beyond both outer ends: judged with the narrow
  // first segment's radius the line runs on, with a wide segment's its samples start too far out.
  // Chain ids are random, so each segment in turn gets the smallest.
  const auto values = planeOf([](double x, double y) { return slantedLine(x, y, 20, 140, 0.7f); });
  const std::vector<std::pair<double, double>> spans{{40, 60}, {70, 90}, {100, 120}};
  size_t first = 0;
  for (uint8_t smallest = 0; smallest < spans.size(); ++smallest) {
    std::vector<Spot> finds;
    for (uint8_t k = 0; k < spans.size(); ++k) {
      const auto [x0, x1] = spans[k];
      auto segment = chainAlong(x0, 0.4 * x0 + 40, x1, 0.4 * x1 + 40);
      const Uuid id({uint8_t((k + spans.size() - smallest) % spans.size() + 1)});
      for (Spot& s : segment) s.group = id, s.r = (k == 0 ? 4.0 : 12.0) / size;
      finds.insert(finds.end(), segment.begin(), segment.end());
    }
    const size_t lines = DustLines::pictureLines({values.data(), size, size}, finds, true).size();
    if (smallest == 0) first = lines;
    EXPECT_EQ(lines, first) << "segment " << int(smallest) << " with the smallest id";
  }
}

TEST(DustLines, ALineKeepingItsOwnDensityWhereItsGroundChangesIsThePictures) {
  // The scan's light through film whose density along x runs from `left` to `right`, with a
  // line 2 px wide along y = 80 from x = 10 to 150 that adds `added` to it, or (`own`) takes
  // that density itself; grain shared by the channels.
  const auto scanOf = [](double left, double right, double added, bool own) {
    const auto grain = grainyPlane(size, 0.02f, 99, [](double, double) { return 0.0f; });
    std::vector<float> rgb(size_t(size * size * 4), 1.0f);
    for (int64_t y = 0; y < size; ++y)
      for (int64_t x = 0; x < size; ++x) {
        const double px = double(x) + 0.5, py = double(y) + 0.5;
        double d = left + (right - left) * px / double(size);
        if (std::abs(py - 80) <= 1 && px >= 10 && px <= 150) d = own ? added : d + added;
        for (size_t c = 0; c < 3; ++c)
          rgb[size_t((y * size + x) * 4) + c] = float(std::pow(10.0, -(d + grain[size_t(y * size + x)])));
      }
    return rgb;
  };
  const auto chain = chainAlong(20, 80, 140, 80);
  struct Case {
    std::string what;
    std::vector<float> scan;
    bool own;
  };
  const std::vector<Case> cases{
      {"a line of its own density over a gradient", scanOf(0.3, 1.0, 1.4, true), true},
      {"a faint line of its own density over a gradient", scanOf(0.2, 0.6, 0.7, true), true},
      {"a hair over a gradient", scanOf(0.3, 1.0, 0.5, false), false},
      {"a faint scratch over a gradient", scanOf(0.3, 1.0, 0.15, false), false},
      {"a line of its own density on flat ground", scanOf(0.6, 0.6, 1.2, true), false},
  };
  for (const Case& c : cases) {
    std::array<DustEdges::Plane, 3> scan;
    for (int64_t k = 0; k < 3; ++k) scan[size_t(k)] = {c.scan.data() + k, size, size, 4};
    EXPECT_EQ(DustLines::keepsItsOwnDensity(scan, chain), c.own) << c.what;
  }
}

// A ridge chain the network passed over joins the finds only when long and bowed as a hair lies.
// Its spots stray across the ridge's width, so a ruled line's chain zigzags by a pixel or two
// and must still read as straight; the plane is wider than high, so the spots' normalised x and
// y must be scaled apart.
TEST(DustLines, OnlyLongBowedRidgeChainsPassForHairs) {
  constexpr int64_t w = 1200, h = 600;
  // Spots every 3 px along a parabola from (x0, y) over `length` px at `slope`, its ends `bow` px
  // off the line at its middle, each spot pushed across by `zigzag` px, alternately either way.
  const auto chain = [&](double length, double slope, double bow, double zigzag, double r) {
    std::vector<Spot> spots;
    const Uuid group = Uuid::random();
    const double ux = std::cos(slope), uy = std::sin(slope);
    const int n = int(length / 3);
    for (int k = 0; k <= n; ++k) {
      const double t = 2.0 * k / n - 1;
      const double across = bow * t * t + (k % 2 ? zigzag : -zigzag);
      Spot s;
      s.x = (100 + (t + 1) * length / 2 * ux - across * uy) / double(w);
      s.y = (300 + (t + 1) * length / 2 * uy + across * ux) / double(h);
      s.r = r / double(w);
      s.group = group;
      spots.push_back(s);
    }
    return spots;
  };
  struct Case {
    const char* what;
    double length, slope, bow, zigzag, r;
    bool hair;
  };
  const Case cases[] = {
      {"a ruled line zigzagging 1.5 px either way", 300, 0.3, 0, 1.5, 3.4, false},
      {"a ruled line zigzagging 2.5 px, steep", 400, 1.2, 0, 2.5, 3.4, false},
      {"a hair 100 px long bowed 2 px", 100, 0.3, 2, 0.9, 3.4, true},
      {"bowed 2 px over 100 px, straying 2 px either way", 100, 0.3, 2, 2, 3.4, false},
      {"a hair 90 px long bowed 10 px, steep", 90, -1.1, 10, 1, 2.6, true},
      {"bowed 10 px but only 36 px long", 36, 0.3, 10, 1, 3.4, false},
      {"600 px long, bowed 2 px: under its two-hundredth", 600, 0.1, 2, 1, 3.4, false},
      {"600 px long, bowed 5 px", 600, 0.1, 5, 1, 3.4, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DustLines::longAndBowed(chain(c.length, c.slope, c.bow, c.zigzag, c.r), w, h), c.hair)
        << c.what;
  EXPECT_FALSE(DustLines::longAndBowed({}, w, h));
  // Spots (along, across, in px) as the ridge finder lays them on a ruled line 50 px long, both
  // rims of its ridge and a hook at one end, and on a hair 100 px long that bows by under 2 px: a
  // parabola puts the line's ends as far off as the hair's, but the line's few straying spots
  // leave that bow uncertain.
  const auto laid = [&](const std::vector<std::array<double, 2>>& points) {
    std::vector<Spot> spots;
    const Uuid group = Uuid::random();
    for (const auto& [along, across] : points) {
      Spot s;
      s.x = (600 + along) / double(w), s.y = (300 + across) / double(h);
      s.r = 3.1 / double(w);
      s.group = group;
      spots.push_back(s);
    }
    return spots;
  };
  EXPECT_FALSE(DustLines::longAndBowed(
      laid({{27, -1.0},  {24, 0.6},   {21, 0.3},   {18, -0.1}, {15, -0.4}, {12, 0.2},
            {9, 0.8},    {6, 0.5},    {3, 1.1},    {0, 0.8},   {-3, -0.7}, {-5, 0.9},
            {-8, 1.5},   {-11, 2.2},  {-14, 0.6},  {-17, 0.3}, {-20, 0.9}, {-23, 0.6},
            {-20, -2.0}, {-23, -3.5}, {-11, -1.0}, {20, -2.5}}),
      w, h));
  std::vector<std::array<double, 2>> hair;
  for (double along = -50; along <= 50; along += 3.2) {
    const double t = along / 50;
    hair.push_back({along, -0.3 - 0.7 * t + 1.7 * t * t - 0.9});
    if (std::fabs(along) < 45) hair.push_back({along + 1.6, -0.3 - 0.7 * t + 1.7 * t * t + 0.9});
  }
  EXPECT_TRUE(DustLines::longAndBowed(laid(hair), w, h));
}

}  // namespace dust_lines_test
