// Telling the picture's coloured dots and lines from dust: dust adds the same density to each
// channel of the scan, so a grey speck on any ground, on an edge between two colours or on
// texture whose colour follows its level stays dust; a dot or a line that changes the ground's
// colour is the picture's, unless a speck lies on it.
#include "Dust/DustColour.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "TestSupport/GrainyPlane.h"

namespace dust_colour_test {

namespace {

constexpr int64_t size = 96;
using Density = std::array<double, 3>;

std::vector<float> scanOf(const std::function<Density(double, double)>& draw) {
  return grainyScan(size, 0.02f, 77, draw);
}

bool inDisc(double x, double y, double cx, double cy, double r) {
  return std::hypot(x - cx, y - cy) <= r;
}

Density plus(Density d, const Density& more) {
  for (size_t c = 0; c < 3; ++c) d[c] += more[c];
  return d;
}

const Density ground{0.9, 0.6, 0.4};  // an orange mask's tones
const Density grey{0.4, 0.4, 0.4};
const Density coloured{0.5, 0.15, 0.05};

Spot spotAt(double x, double y, double r) {
  Spot s;
  s.x = x / size, s.y = y / size, s.r = r / size;
  return s;
}

// Spots every 5 px along y = 48 from x = `from` to `to`, one chain of radius 4 px.
std::vector<Spot> chainAlong(double from, double to) {
  std::vector<Spot> chain;
  const Uuid group = Uuid::random();
  for (double x = from; x <= to; x += 5) {
    chain.push_back(spotAt(x, 48, 4));
    chain.back().group = group;
  }
  return chain;
}

// Across the middle, and long enough to show a colour along its length.
std::vector<Spot> chainAcross() { return chainAlong(20, 76); }
std::vector<Spot> longChain() { return chainAlong(8, 88); }

}  // namespace

TEST(DustColour, DotsAndLinesThatChangeTheGroundsColourAreThePictures) {
  struct Case {
    std::string what;
    std::function<Density(double, double)> draw;
    std::vector<Spot> repair;
    bool coloured;
  };
  const std::vector<Spot> speck{spotAt(48, 48, 6)};
  const std::vector<Case> cases{
      {"a grey speck", [](double x, double y) {
         return inDisc(x, y, 48, 48, 3) ? plus(ground, grey) : ground;
       }, speck, false},
      {"a grey speck on the edge between two colours", [](double x, double y) {
         const Density side = x < 49 ? ground : Density{0.5, 0.7, 0.9};
         return inDisc(x, y, 48, 48, 3) ? plus(side, grey) : side;
       }, speck, false},
      {"a grey speck on texture whose colour follows its level", [](double x, double y) {
         const double t = 0.3 * std::sin(x * 1.3) * std::cos(y * 1.1);
         const Density textured = plus(ground, {t, 0.5 * t, 0.2 * t});
         return inDisc(x, y, 48, 48, 2.5) ? plus(textured, grey) : textured;
       }, speck, false},
      {"a grey speck that a decode not quite linear lets deepen the ground's colour",
       [](double x, double y) {
         return inDisc(x, y, 48, 48, 3) ? plus(ground, {0.52, 0.4, 0.32}) : ground;
       }, speck, false},
      {"an opaque speck, its core nothing but the scan's noise", [](double x, double y) {
         return inDisc(x, y, 48, 48, 3) ? Density{5.0, 3.3, 4.0} : ground;
       }, speck, false},
      {"a coloured dot", [](double x, double y) {
         return inDisc(x, y, 48, 48, 4) ? plus(ground, coloured) : ground;
       }, speck, true},
      {"a grey hair", [](double, double y) {
         return std::abs(y - 48) <= 1 ? plus(ground, grey) : ground;
       }, chainAcross(), false},
      {"a coloured line", [](double, double y) {
         return std::abs(y - 48) <= 1 ? plus(ground, coloured) : ground;
       }, chainAcross(), true},
      {"a grey speck on a coloured line", [](double x, double y) {
         const Density line = std::abs(y - 48) <= 1 ? plus(ground, coloured) : ground;
         return inDisc(x, y, 48, 48, 3) ? plus(line, grey) : line;
       }, chainAcross(), false},
      {"a coloured line of a density of its own running onto a lighter ground",
       [](double x, double y) {
         const Density side = x < 60 ? ground : Density{0.5, 0.2, 0.0};
         return std::abs(y - 48) <= 1 ? Density{1.16, 0.8, 0.68} : side;
       }, chainAcross(), true},
  };
  for (const Case& c : cases) {
    const auto rgb = scanOf(c.draw);
    std::array<DustEdges::Plane, 3> scan;
    for (size_t k = 0; k < 3; ++k) scan[k] = {rgb.data() + k, size, size, 4};
    EXPECT_EQ(DustColour::changesColour(scan, c.repair), c.coloured) << c.what;
  }
}

// A line of the picture the network takes whole, up to its ends, looks like a hair but for its
// colour, which one spot's noise may hide but the line shows all along. What lies on it and is
// dust stays: a speck, as a find of its own, and a hair the network joined to it, as its own chain.
// Where the line crosses an edge, the rings of its spots there span both colours and show none.
TEST(DustColour, ChainsOfAColourOfTheirOwnAreLinesOfThePicture) {
  const Density faint{0.26, 0.2, 0.28};  // a line of a faint colour, off dust's grey
  auto onLine = [](double y) { return std::abs(y - 48) <= 1; };
  struct Case {
    std::string what;
    std::function<Density(double, double)> draw;
    std::set<int> kept;   // the chain's spots that stay, by their x
    std::set<int> loose;  // of those, the ones that stay as finds of their own
  };
  const std::vector<Case> cases{
      {"a grey hair",
       [&](double, double y) { return onLine(y) ? plus(ground, grey) : ground; },
       {8, 13, 18, 23, 28, 33, 38, 43, 48, 53, 58, 63, 68, 73, 78, 83, 88},
       {}},
      {"a faintly coloured line",
       [&](double, double y) { return onLine(y) ? plus(ground, faint) : ground; },
       {},
       {}},
      {"a grey speck on a faintly coloured line",
       [&](double x, double y) {
         const Density line = onLine(y) ? plus(ground, faint) : ground;
         return inDisc(x, y, 48, 48, 2.5) ? plus(line, grey) : line;
       },
       {48},
       {48}},
      {"a grey hair that the network ran on along a faintly coloured line",
       [&](double x, double y) { return onLine(y) ? plus(ground, x < 31 ? grey : faint) : ground; },
       {8, 13, 18, 23, 28},
       {}},
      {"a faintly coloured line crossing an edge between two colours at a shallow angle",
       [&](double x, double y) {
         const Density side = y < 48 + 0.4 * (x - 40) ? ground : Density{1.0, 0.52, 0.56};
         return onLine(y) ? plus(side, faint) : side;
       },
       {},
       {}},
      {"a coloured line of a density of its own running onto a lighter ground",
       [&](double x, double y) {
         const Density side = x < 60 ? ground : Density{0.5, 0.2, 0.0};
         return onLine(y) ? Density{1.16, 0.8, 0.68} : side;
       },
       {},
       {}},
  };
  for (const Case& c : cases) {
    const auto rgb = scanOf(c.draw);
    std::array<DustEdges::Plane, 3> scan;
    for (size_t k = 0; k < 3; ++k) scan[k] = {rgb.data() + k, size, size, 4};
    const std::vector<Spot> chain = longChain();
    std::vector<Spot> finds = chain;
    finds.push_back(spotAt(20, 20, 3));  // a speck elsewhere, which stays whatever the chain is
    const auto kept = DustColour::withoutColouredLines(scan, finds);
    std::set<int> xs, loose;
    for (const Spot& s : kept) {
      if (std::lround(s.y * size) != 48) continue;
      const int x = int(std::lround(s.x * size));
      xs.insert(x);
      if (!s.group) loose.insert(x);
    }
    EXPECT_EQ(xs, c.kept) << c.what;
    EXPECT_EQ(loose, c.loose) << c.what;
    EXPECT_EQ(kept.size(), c.kept.size() + 1) << c.what;
  }
}

}  // namespace dust_colour_test
