// Telling the picture's own dots and lines from dust by their tone: on a negative's print dust
// stands out lighter than its ground, on a slide's darker, and a find that shows only the other
// tone is dropped; one on an edge, which shows neither, is left to the edge rule. A single find
// standing out of its ground, either way, over more pixels than any speck holds is a dot of the
// picture, also where the network saw only the dot's middle.
#include "Dust/DustTone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>

#include "TestSupport/GrainyPlane.h"

namespace dust_tone_test {

namespace {

constexpr int64_t size = 100;

std::vector<float> planeOf(const std::function<float(double, double)>& draw) {
  return grainyPlane(size, 0.01f, 777, draw);
}

Spot spotAt(double x, double y, double r) {
  Spot s;
  s.x = x / size, s.y = y / size, s.r = r / size;
  return s;
}

// Spots every 5 px along the line from (x0, y0) to (x1, y1), one chain.
std::vector<Spot> chainAlong(double x0, double y0, double x1, double y1, double r) {
  std::vector<Spot> chain;
  const Uuid group = Uuid::random();
  const int n = int(std::hypot(x1 - x0, y1 - y0) / 5);
  for (int k = 0; k <= n; ++k) {
    Spot s = spotAt(x0 + (x1 - x0) * k / n, y0 + (y1 - y0) * k / n, r);
    s.group = group;
    chain.push_back(s);
  }
  return chain;
}

float ground = 0.5f;
float discOf(double x, double y, double r, float tone) {
  return std::hypot(x - 50, y - 50) <= r ? tone : ground;
}
// A thin line 2 px wide, at a slant through the middle.
float lineOf(double x, double y, float tone) {
  return std::abs((x - 50) - 0.3 * (y - 50)) / std::hypot(1.0, 0.3) <= 1 ? tone : ground;
}

}  // namespace

TEST(DustTone, FindsShowingOnlyTheToneDustCannotHaveAreThePictures) {
  const std::vector<Spot> single{spotAt(50, 50, 6)};
  const std::vector<Spot> chain = chainAlong(44, 30, 56, 70, 4);
  // Down an edge at x = 50, then left along a line at y = 50.
  std::vector<Spot> ontoEdge = chainAlong(50, 28, 50, 46, 4.3);
  for (const double x : {45.0, 39.0}) ontoEdge.push_back(spotAt(x, 50, 4.3));
  for (Spot& s : ontoEdge) s.group = ontoEdge.front().group;
  struct Case {
    std::string what;
    std::function<float(double, double)> draw;
    std::vector<Spot> repair;
    bool dustLighter;
    bool other;
  };
  const std::vector<Case> cases{
      {"light speck on a negative", [](double x, double y) { return discOf(x, y, 3, 0.8f); },
       single, true, false},
      {"dark dot on a negative", [](double x, double y) { return discOf(x, y, 3, 0.25f); }, single,
       true, true},
      {"dark speck on a slide", [](double x, double y) { return discOf(x, y, 3, 0.25f); }, single,
       false, false},
      {"light dot on a slide", [](double x, double y) { return discOf(x, y, 3, 0.8f); }, single,
       false, true},
      {"faint dark dot, within the grain",
       [](double x, double y) { return discOf(x, y, 3, 0.49f); }, single, true, false},
      {"light hair on a negative", [](double x, double y) { return lineOf(x, y, 0.75f); }, chain,
       true, false},
      {"dark line on a negative", [](double x, double y) { return lineOf(x, y, 0.3f); }, chain,
       true, true},
      {"light hair across a dark line",
       [](double x, double y) { return std::abs(y - 50) <= 1 ? 0.3f : lineOf(x, y, 0.75f); }, chain,
       true, false},
      // Where dust could not show, nothing is judged: on texture, and on a slide's black.
      {"dark dot on busy texture",
       [](double x, double y) {
         return std::hypot(x - 50, y - 50) <= 3 ? 0.2f : 0.5f + 0.2f * float(std::sin(x) * std::sin(y));
       },
       single, true, false},
      // Dust cannot darken a negative's paper white: a clear dark line there is the picture's,
      // a white speck on it shows nothing to judge.
      {"dark line on a negative's white print",
       [](double x, double y) {
         return std::abs((x - 50) - 0.3 * (y - 50)) / std::hypot(1.0, 0.3) <= 1 ? 0.7f : 0.98f;
       },
       chain, true, true},
      {"dark dot on a negative's white print",
       [](double x, double y) { return std::hypot(x - 50, y - 50) <= 3 ? 0.6f : 0.98f; }, single,
       true, true},
      {"white speck on a negative's white print",
       [](double x, double y) { return std::hypot(x - 50, y - 50) <= 3 ? 1.0f : 0.98f; }, single,
       true, false},
      {"light ground beside dust lost in a slide's black",
       [](double x, double) { return std::abs(x - 50) <= 2 ? 0.4f : 0.01f; }, chain, false, false},
      {"an edge: neither tone", [](double x, double) { return x < 50 ? 0.2f : 0.7f; }, single, true,
       false},
      // Along the wide end of a wedge each spot's ring lies half on it and cannot tell; along its
      // tip the rings can, and show only the wedge's tone.
      {"dark wedge on a negative, narrowing to its tip",
       [](double x, double y) {
         return y > 20 && std::abs(x - 50) <= 0.1 * (y - 20) ? 0.05f : 0.8f;
       },
       chainAlong(50, 22, 50, 78, 5.6), true, true},
      {"light hair along a dark wedge on a negative",
       [](double x, double y) {
         if (std::abs(x - 50) <= 1) return 0.95f;
         return y > 20 && std::abs(x - 50) <= 0.1 * (y - 20) ? 0.05f : 0.8f;
       },
       chainAlong(50, 22, 50, 78, 5.6), true, false},
      // The network can follow a line onto an edge: the spots on the edge show neither tone, and
      // the line's own spots, few of them clear of the edge, tell.
      {"dark line on a negative, followed onto an edge",
       [](double x, double y) { return std::abs(y - 50) <= 1 ? 0.1f
                                       : x < 50              ? 0.8f
                                                             : 0.25f; },
       ontoEdge, true, true},
      {"light hair on a negative, followed onto an edge",
       [](double x, double y) { return std::abs(y - 50) <= 1 ? 0.95f
                                       : x < 50              ? 0.8f
                                                             : 0.25f; },
       ontoEdge, true, false},
  };
  for (const Case& c : cases) {
    const auto values = planeOf(c.draw);
    EXPECT_EQ(DustTone::showsOtherTone({values.data(), size, size}, c.repair, c.dustLighter),
              c.other)
        << c.what;
  }
}

TEST(DustTone, ASingleFindLargerThanAnySpeckIsAPictureDot) {
  struct Case {
    std::string what;
    std::function<float(double, double)> draw;
    std::vector<Spot> repair;
    bool dot;
  };
  const auto disc = [](double r, float tone) {
    return [r, tone](double x, double y) { return discOf(x, y, r, tone); };
  };
  const std::vector<Case> cases{
      {"a light dot 36 px across", disc(18, 0.8f), {spotAt(50, 50, 20)}, true},
      {"the largest speck, 28 px across", disc(14, 0.8f), {spotAt(50, 50, 16)}, false},
      // Dust shows neither tone over that many pixels.
      {"a dark dot 36 px across, the other tone", disc(18, 0.2f), {spotAt(50, 50, 20)}, true},
      {"a light dot on busy texture", [](double x, double y) {
         return std::hypot(x - 50, y - 50) <= 18 ? 0.9f : 0.5f + 0.2f * float(std::sin(x) * std::sin(y));
       }, {spotAt(50, 50, 20)}, false},
      {"busy texture alone under a wide find", [](double x, double y) {
         return 0.5f + 0.2f * float(std::sin(x) * std::sin(y));
       }, {spotAt(50, 50, 20)}, false},
      // The network sees the middle of a dot: the find's ring lies on the dot's rim.
      {"a light dot 34 px across, found as its middle", disc(17, 0.8f), {spotAt(50, 50, 13)}, true},
      {"a dark dot 40 px across on white, found as its middle", [](double x, double y) {
         return std::hypot(x - 50, y - 50) <= 20 ? 0.25f : 0.95f;
       }, {spotAt(50, 50, 17.7)}, true},
      {"the largest speck, found as its middle", disc(14, 0.8f), {spotAt(50, 50, 11)}, false},
      {"a light speck beside a dark dot", [](double x, double y) {
         if (std::hypot(x - 50, y - 50) <= 4) return 0.8f;
         return std::hypot(x - 61, y - 50) <= 4 ? 0.2f : ground;
       }, {spotAt(50, 50, 5)}, false},
      {"a hair's chain over a wide light band", [](double x, double) {
         return std::abs(x - 50) <= 16 ? 0.8f : ground;
       }, chainAlong(50, 20, 50, 80, 18), false},
  };
  for (const Case& c : cases) {
    const auto values = planeOf(c.draw);
    EXPECT_EQ(DustTone::largerThanDust({values.data(), size, size}, c.repair, true), c.dot)
        << c.what;
  }
}

// A speck the network joined to a dark line, or found together with a dark dot, goes with the
// picture's find unless it is picked out of it; what the picture itself shows of the dust's tone
// (grain, a light fringe along a line, a dot's light rim) is no speck.
TEST(DustTone, SpecksOnAFindOfTheOtherToneArePickedOut) {
  // A dark line 2 px wide, upright through x = 50, and its chain.
  const auto darkLine = [](double x, double) { return std::abs(x - 50) <= 1 ? 0.2f : ground; };
  const std::vector<Spot> lineChain = chainAlong(50, 20, 50, 80, 5);
  const auto speckOver = [](std::function<float(double, double)> under, double cx, double cy,
                            double r) {
    return [under, cx, cy, r](double x, double y) {
      return std::hypot(x - cx, y - cy) <= r ? 0.85f : under(x, y);
    };
  };
  struct Case {
    std::string what;
    std::function<float(double, double)> draw;
    std::vector<Spot> repair;
    std::vector<std::array<double, 2>> specks;  // where the specks picked out lie
  };
  const std::vector<Case> cases{
      {"a dark line alone", darkLine, lineChain, {}},
      {"a speck beside a dark line", speckOver(darkLine, 53.5, 50, 1.8), lineChain, {{53.5, 50}}},
      {"a speck on a dark line", speckOver(darkLine, 50, 44, 2.5), lineChain, {{50, 44}}},
      {"two specks by a dark line",
       [=](double x, double y) {
         return speckOver(speckOver(darkLine, 46.5, 30, 1.8), 53, 66, 2.2)(x, y);
       },
       lineChain,
       {{46.5, 30}, {53, 66}}},
      {"a faint light patch by a dark line, scarcely over the grain",
       [](double x, double y) {
         return std::hypot(x - 54, y - 50) <= 2.5 ? 0.53f : std::abs(x - 50) <= 1 ? 0.2f : ground;
       },
       lineChain,
       {}},
      {"a speck too small to tell, a pixel across",
       speckOver(darkLine, 53.5, 50.5, 0.6),
       lineChain,
       {}},
      {"a light fringe along both sides of a dark line",
       [](double x, double) {
         const double d = std::abs(x - 50);
         return d <= 1 ? 0.2f : d <= 2 ? 0.7f : ground;
       },
       lineChain,
       {}},
      {"a light rim round a dark dot",
       [](double x, double y) {
         const double d = std::hypot(x - 50, y - 50);
         return d <= 5 ? 0.2f : d <= 6 ? 0.75f : ground;
       },
       {spotAt(50, 50, 8)},
       {}},
      {"a speck on a dark dot",
       [](double x, double y) {
         if (std::hypot(x - 52, y - 49) <= 2) return 0.85f;
         return std::hypot(x - 50, y - 50) <= 6 ? 0.2f : ground;
       },
       {spotAt(50, 50, 8)},
       {{52, 49}}},
  };
  for (const Case& c : cases) {
    const auto values = planeOf(c.draw);
    const auto specks = DustTone::specksWithin({values.data(), size, size}, c.repair, true);
    ASSERT_EQ(specks.size(), c.specks.size()) << c.what;
    for (const auto& [x, y] : c.specks) {
      // Each speck is picked out once, as a single spot covering it.
      const auto on = std::count_if(specks.begin(), specks.end(), [&](const Spot& s) {
        return std::hypot(s.x * size - x, s.y * size - y) <= 1 && s.r * size >= 2.5 &&
               s.r * size <= 6 && !s.group;
      });
      EXPECT_EQ(on, 1) << c.what << " at " << x << ", " << y;
    }
  }
  // On a slide dust prints darker: the same dark speck by a light line is picked out there.
  const auto slide = planeOf([](double x, double y) {
    if (std::hypot(x - 53.5, y - 50) <= 1.8) return 0.15f;
    return std::abs(x - 50) <= 1 ? 0.85f : ground;
  });
  EXPECT_EQ(DustTone::specksWithin({slide.data(), size, size}, lineChain, false).size(), 1u);
}

// A hair the network joined to a dark line of the picture goes with it by tone; its own stretch
// is picked out again as a chain of the network's spots it runs through, in order along it, and
// across the line where it crosses one. The line's light fringe and short light marks are no hair.
TEST(DustTone, HairsOnAFindOfTheOtherToneArePickedOut) {
  // Distance from (x, y) to the segment from (x0, y0) to (x1, y1).
  const auto toSegment = [](double x, double y, double x0, double y0, double x1, double y1) {
    const double vx = x1 - x0, vy = y1 - y0;
    const double t = std::clamp(((x - x0) * vx + (y - y0) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
    return std::hypot(x - x0 - t * vx, y - y0 - t * vy);
  };
  // A dark line across the plane at y = 70, and a light hair from (40, 8) to (50, 70) ending on
  // it; the network's chain runs down the hair and on along the line both ways.
  const auto line = [](double, double y) { return std::abs(y - 70) <= 1; };
  const auto hairTo = [&](double endY) {
    return [=](double x, double y) { return toSegment(x, y, 40, 8, 50, endY) <= 0.8; };
  };
  std::vector<Spot> hairThenLine = chainAlong(40, 8, 50, 70, 4);
  for (const Spot& s : chainAlong(55, 70, 90, 70, 4)) hairThenLine.push_back(s);
  for (const Spot& s : chainAlong(45, 70, 10, 70, 4)) hairThenLine.push_back(s);
  for (Spot& s : hairThenLine) s.group = hairThenLine.front().group;
  // The hair crossing the line on to (55, 97).
  std::vector<Spot> crossing = chainAlong(40, 8, 55, 97, 4);
  for (const Spot& s : chainAlong(60, 70, 90, 70, 4)) crossing.push_back(s);
  for (Spot& s : crossing) s.group = crossing.front().group;
  // The network lists a component's spots from its far end, jumping where it branches.
  std::rotate(crossing.begin(), crossing.begin() + 7, crossing.end());
  const std::vector<Spot> lineChain = chainAlong(10, 70, 90, 70, 4);
  struct Case {
    std::string what;
    std::function<float(double, double)> draw;
    std::vector<Spot> repair;
    bool dustLighter;
    double hairEndY;  // the hair's end, 0 for none
  };
  const std::vector<Case> cases{
      {"a hair ending on a dark line",
       [&](double x, double y) { return line(x, y)         ? 0.2f
                                        : hairTo(70)(x, y) ? 0.8f
                                                           : ground; },
       hairThenLine, true, 70},
      {"a hair crossing a dark line",
       [&](double x, double y) {
         return line(x, y) ? 0.2f : toSegment(x, y, 40, 8, 55, 97) <= 0.8 ? 0.8f : ground;
       },
       crossing, true, 97},
      {"a dark hair ending on a light line of a slide",
       [&](double x, double y) { return line(x, y)         ? 0.8f
                                        : hairTo(70)(x, y) ? 0.2f
                                                           : ground; },
       hairThenLine, false, 70},
      {"a dark line alone", [&](double x, double y) { return line(x, y) ? 0.2f : ground; },
       lineChain, true, 0},
      {"a light fringe along both sides of a dark line",
       [](double, double y) {
         const double d = std::abs(y - 70);
         return d <= 1 ? 0.2f : d <= 2 ? 0.7f : ground;
       },
       lineChain, true, 0},
      {"a light mark too short for a hair by a dark line",
       [&](double x, double y) {
         return line(x, y) ? 0.2f : toSegment(x, y, 48, 58, 50, 68) <= 0.8 ? 0.8f : ground;
       },
       hairThenLine, true, 0},
  };
  for (const Case& c : cases) {
    const auto values = planeOf(c.draw);
    const auto hairs = DustTone::hairsWithin({values.data(), size, size}, c.repair, c.dustLighter);
    if (c.hairEndY == 0) {
      EXPECT_TRUE(hairs.empty()) << c.what;
      continue;
    }
    ASSERT_GE(hairs.size(), 8u) << c.what;
    const Uuid group = *hairs.front().group;
    double last = -1, prevY = hairs.front().y * size;
    const bool downwards = hairs.front().y < hairs.back().y;
    for (const Spot& s : hairs) {
      const double x = s.x * size, y = s.y * size;
      EXPECT_EQ(*s.group, group) << c.what;
      EXPECT_NE(*s.group, *c.repair.front().group) << c.what;
      // Every spot lies on the hair, none out along the line.
      EXPECT_LE(toSegment(x, y, 40, 8, c.hairEndY == 70 ? 50 : 55, c.hairEndY), 2.5)
          << c.what << " at " << x << ", " << y;
      // In order along it.
      EXPECT_TRUE(downwards ? y >= prevY : y <= prevY) << c.what << " at " << x << ", " << y;
      prevY = y;
      last = std::max(last, y);
    }
    // The hair's stretch reaches down to the line, and across it where it crosses.
    EXPECT_GE(last, c.hairEndY == 70 ? 62 : 88) << c.what;
  }
}

}  // namespace dust_tone_test
