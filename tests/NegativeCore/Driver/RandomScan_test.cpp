// The random scans draw what their truth says: every class of layout and film turns up, a seed
// draws alike every time, the grey steps and the clear film read back at the densities the truth
// gives, a scanner's crop shows no bare light, a clipped scan clips its holes and a slide's
// rebate is dense.
#include "TestSupport/RandomScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "Conversion/Geometry.h"

namespace random_scan_test {

namespace {

// The decoded density per channel around a point of the scan straightened by angle.
std::array<double, 3> densityAround(const LinearImage& scan, double x, double y, double angle) {
  const NormPoint p = unstraightenedPoint(scan.width(), scan.height(), x, y, angle);
  const auto cx = int64_t(p.x * double(scan.width())), cy = int64_t(p.y * double(scan.height()));
  std::array<double, 3> sum{};
  int count = 0;
  for (int64_t yy = cy - 1; yy <= cy + 1; ++yy)
    for (int64_t xx = cx - 1; xx <= cx + 1; ++xx, ++count)
      for (int c = 0; c < 3; ++c) sum[size_t(c)] += scan.row(yy)[4 * xx + c];
  for (double& s : sum) s = -std::log10(s / count);
  return sum;
}

TEST(RandomScan, DrawsEveryClassAndTheTruthItTells) {
  std::set<RandomScan::Layout> layouts;
  std::set<RandomScan::Film> films;
  int clipped = 0;
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    RandomScan s = RandomScan::draw(seed);
    const int64_t drawnWidth = s.strip.width;
    EXPECT_GE(drawnWidth, 900);
    EXPECT_LE(drawnWidth, 6000);
    layouts.insert(s.layout);
    films.insert(s.film);
    clipped += s.clipped;
    s.strip.width = 480;
    SCOPED_TRACE(s.name());
    const LinearImage scan = s.strip.image();
    const FilmStrip& f = s.strip;
    // The light each channel's density is read against.
    std::array<double, 3> light{};
    for (int c = 0; c < 3; ++c)
      light[size_t(c)] = double(FilmStrip::lightTable) * f.gain * f.lightColour[size_t(c)];
    for (int k = 0; k < FilmStrip::steps; k += 3) {
      const NormRect r = f.stepRect(k);
      const auto d = densityAround(scan, r.x + r.w / 2, r.y + r.h / 2, f.skewDegrees);
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(d[size_t(c)], f.stepDensity(k, c) - std::log10(light[size_t(c)]), 0.02)
            << "step " << k << " channel " << c;
    }
    const NormRect frame = f.frame();
    if (s.layout != RandomScan::Layout::scannerCrop) {
      // The clear band of the rebate beside the picture, inside the holes and edge print.
      const NormRect rebate = f.rebates()[0];
      const auto d =
          densityAround(scan, frame.x + frame.w / 2, frame.y - 0.15 * rebate.h, f.skewDegrees);
      for (int c = 0; c < 3; ++c) {
        if (s.film == RandomScan::Film::slide) {
          EXPECT_GT(d[size_t(c)], 2.5);
        } else {
          EXPECT_NEAR(d[size_t(c)], f.clearFilmDensity(c), 0.02) << "channel " << c;
        }
      }
      EXPECT_EQ(s.clearFilmShows(), s.film != RandomScan::Film::slide);
    } else {
      EXPECT_TRUE(frame.isFull());
      EXPECT_FALSE(s.clearFilmShows());
    }
    float brightest = 0;
    for (int64_t y = 0; y < scan.height(); ++y)
      for (int64_t x = 0; x < 4 * scan.width(); x += 4)
        for (int c = 0; c < 3; ++c) brightest = std::max(brightest, scan.row(y)[x + c]);
    const double bareLight = *std::max_element(light.begin(), light.end());
    if (s.layout == RandomScan::Layout::scannerCrop) {
      EXPECT_LT(brightest, 0.97 * std::min(bareLight, 1.0));
    } else if (s.layout == RandomScan::Layout::strip35 && s.clipped) {
      EXPECT_EQ(brightest, 1.0f);
    }
  }
  EXPECT_EQ(layouts.size(), 4u);
  EXPECT_EQ(films.size(), 3u);
  EXPECT_GT(clipped, 3);
}

TEST(RandomScan, ASeedDrawsAlikeEveryTime) {
  RandomScan a = RandomScan::draw(17), b = RandomScan::draw(17), c = RandomScan::draw(18);
  EXPECT_EQ(a.name(), b.name());
  EXPECT_NE(a.name(), c.name());
  a.strip.width = b.strip.width = 400;
  const LinearImage x = a.strip.image(), y = b.strip.image();
  ASSERT_EQ(x.height(), y.height());
  for (int64_t row = 0; row < x.height(); ++row)
    ASSERT_TRUE(std::equal(x.row(row), x.row(row) + 4 * x.width(), y.row(row)));
}

}  // namespace

}  // namespace random_scan_test
