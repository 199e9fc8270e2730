// Auto-crop: the profile walk of edgeDepth, the cell grid, the masks and the acceptance limits,
// on synthetic scans drawn cell by cell, and on a synthetic light-table camera scan.
#include "Conversion/AutoCrop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "Conversion/Decoder.h"
#include "Conversion/Geometry.h"
#include "Conversion/LanczosResampler.h"
#include "TestSupport/FilmStrip.h"
#include "TestSupport/LightTableScan.h"
#include "TestSupport/RandomScan.h"
#include "TestSupport/ScanFixtures.h"
#include "TestSupport/ScanSweep.h"
#include "TestSupport/TempDir.h"

namespace auto_crop_test {

namespace {

// Linear grey of a density.
float grey(double density) { return float(std::pow(10.0, -density)); }

// An image whose pixel (x, y) has the grey of density(x, y), the same in every channel.
LinearImage drawn(int64_t width, int64_t height,
                  const std::function<double(int64_t, int64_t)>& density) {
  LinearImage image(width, height);
  for (int64_t y = 0; y < height; ++y) {
    float* p = image.mutableRow(y);
    for (int64_t x = 0; x < width; ++x, p += 4) {
      p[0] = p[1] = p[2] = grey(density(x, y));
      p[3] = 1;
    }
  }
  return image;
}

// A picture of densities 0.6…1.4 that never repeats a row or column exactly.
double picture(int64_t x, int64_t y) {
  return 1.0 + 0.4 * std::sin(0.031 * double(x) + 0.7) * std::cos(0.023 * double(y) + 0.3);
}

constexpr double base = 0.3;    // film base
constexpr double holder = 3.0;  // opaque

std::vector<float> profile(std::initializer_list<std::pair<size_t, float>> runs) {
  std::vector<float> values;
  for (const auto& [count, value] : runs) values.insert(values.end(), count, value);
  return values;
}

TEST(AutoCropEdgeDepth, HolderBorderEndsOnePastTheLastOpaquePair) {
  const size_t n = 400;
  // 30 opaque rows, then picture.
  EXPECT_EQ(AutoCrop::edgeDepth(profile({{30, 1.0f}, {370, 0.0f}}), profile({{400, 0.0f}})), 30u);
  // A single opaque row at the very start counts; an isolated one further in does not.
  EXPECT_EQ(AutoCrop::edgeDepth(profile({{1, 1.0f}, {399, 0.0f}}), std::vector<float>(n, 0)), 1u);
  EXPECT_EQ(
      AutoCrop::edgeDepth(profile({{10, 0.0f}, {1, 1.0f}, {389, 0.0f}}), std::vector<float>(n, 0)),
      0u);
  // Opaque rows beyond the outer 30 % are never a border.
  EXPECT_EQ(AutoCrop::edgeDepth(profile({{130, 0.0f}, {10, 1.0f}, {260, 0.0f}}),
                                std::vector<float>(n, 0)),
            0u);
  // Too short a profile: nothing to trim.
  EXPECT_EQ(AutoCrop::edgeDepth(profile({{16, 1.0f}}), profile({{16, 0.0f}})), 0u);
}

TEST(AutoCropEdgeDepth, RebateBandBesideOrBeyondTheBorder) {
  struct Case {
    const char* what;
    std::vector<float> opaque, clear;
    size_t depth;
  };
  const std::vector<float> none(400, 0.0f);
  const Case cases[] = {
      {"rebate of 20 right after a 30-row border ends the trim", profile({{30, 1.0f}, {370, 0.0f}}),
       profile({{30, 0.0f}, {20, 1.0f}, {350, 0.0f}}), 50},
      {"a 48-row rebate is the longest allowed", profile({{30, 1.0f}, {370, 0.0f}}),
       profile({{30, 0.0f}, {48, 1.0f}, {322, 0.0f}}), 78},
      {"a 60-row rebate (a whole strip's, with bare light) ends the trim too",
       profile({{30, 1.0f}, {370, 0.0f}}), profile({{30, 0.0f}, {60, 1.0f}, {310, 0.0f}}), 90},
      {"a 110-row rebate is too long", profile({{30, 1.0f}, {370, 0.0f}}),
       profile({{30, 0.0f}, {110, 1.0f}, {260, 0.0f}}), 30},
      {"edge print, rows still mostly clear, does not end the rebate",
       profile({{30, 1.0f}, {370, 0.0f}}),
       profile({{30, 0.0f}, {20, 1.0f}, {8, 0.6f}, {15, 1.0f}, {327, 0.0f}}), 73},
      {"edge print as long as a twentieth of the profile is the most",
       profile({{30, 1.0f}, {370, 0.0f}}),
       profile({{30, 0.0f}, {20, 1.0f}, {21, 0.6f}, {15, 1.0f}, {314, 0.0f}}), 30},
      {"a rebate from the scan's edge, bare light and edge print in it", none,
       profile({{20, 1.0f}, {6, 0.5f}, {50, 1.0f}, {324, 0.1f}}), 76},
      {"a band with an under-exposed picture beyond, half of it clear", none,
       profile({{60, 0.1f}, {15, 1.0f}, {325, 0.5f}}), 75},
      {"dense picture after picture is no holder border",
       profile({{60, 0.0f}, {4, 1.0f}, {336, 0.0f}}), none, 0},
      {"a 49-row rebate is caught two rows in, as a band further in",
       profile({{30, 1.0f}, {370, 0.0f}}), profile({{30, 0.0f}, {49, 1.0f}, {321, 0.0f}}), 79},
      {"a rebate with clear rows after it is no rebate", profile({{30, 1.0f}, {370, 0.0f}}),
       profile({{30, 0.0f}, {20, 1.0f}, {3, 0.0f}, {10, 1.0f}, {337, 0.0f}}), 30},
      {"partly opaque transition rows before the rebate",
       profile({{30, 1.0f}, {5, 0.3f}, {365, 0.0f}}),
       profile({{30, 0.0f}, {5, 0.2f}, {20, 1.0f}, {345, 0.0f}}), 55},
      {"a band further in, with picture on both sides", none,
       profile({{60, 0.1f}, {15, 1.0f}, {325, 0.1f}}), 75},
      {"a band further in without picture before it", none,
       profile({{60, 0.5f}, {15, 1.0f}, {325, 0.1f}}), 0},
      {"a later band replaces an earlier one", none,
       profile({{20, 0.1f}, {10, 1.0f}, {30, 0.1f}, {10, 1.0f}, {330, 0.1f}}), 70},
      {"a band that starts beyond the outer 30 % is ignored", none,
       profile({{125, 0.1f}, {10, 1.0f}, {265, 0.1f}}), 0},
      {"a single clear row is no band", none, profile({{60, 0.1f}, {1, 1.0f}, {339, 0.1f}}), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(AutoCrop::edgeDepth(c.opaque, c.clear), c.depth) << c.what;
}

TEST(AutoCropEdgeDepth, WindowMeanCountsOnlyCellsInside) {
  const std::vector<float> p{1, 2, 3, 4};
  EXPECT_FLOAT_EQ(AutoCrop::windowMean(p, 1, 2), 2.5f);
  EXPECT_FLOAT_EQ(AutoCrop::windowMean(p, -3, 0), 1.0f);
  EXPECT_FLOAT_EQ(AutoCrop::windowMean(p, 3, 9), 4.0f);
  EXPECT_FLOAT_EQ(AutoCrop::windowMean(p, 5, 9), 0.0f);
  EXPECT_FLOAT_EQ(AutoCrop::windowMean(p, -9, -2), 0.0f);
}

TEST(AutoCropProfiles, ShareOfTheCentralBand) {
  // 10 × 5 grid: central columns 2…7, central rows 1…3.
  std::vector<uint8_t> flags(50, 0);
  for (size_t c = 0; c < 10; ++c) flags[c] = 1;                   // row 0 entirely
  flags[1 * 10 + 0] = flags[1 * 10 + 1] = flags[1 * 10 + 2] = 1;  // row 1: one central cell
  const auto rows = AutoCrop::rowProfile(flags, 10, 5);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_FLOAT_EQ(rows[0], 1.0f);
  EXPECT_FLOAT_EQ(rows[1], 1.0f / 6.0f);
  const auto columns = AutoCrop::columnProfile(flags, 10, 5);
  ASSERT_EQ(columns.size(), 10u);
  EXPECT_FLOAT_EQ(columns[0], 1.0f / 3.0f);  // row 0 lies outside the central rows
  EXPECT_FLOAT_EQ(columns[5], 0.0f);
}

// Light below the base counts only beside a real rebate: a couple of stray cells at the base's
// density are no clear film, and cutting at them would drop the picture's own thin shadows.
TEST(AutoCropBareLight, CountsOnlyBesideClearFilmOfAHundredthOfTheScan) {
  AutoCrop::Film film;
  film.frame.found = true;
  film.clear.bareLightApart = true;
  film.clear.bareLightBelow = 0.25f;
  const float none = -std::numeric_limits<float>::infinity();
  struct Case {
    std::vector<PixelRect> clear;
    float expected;
  };
  const Case cases[] = {
      {{}, none},
      {{{10, 10, 6, 3}}, none},                          // 18 px², stray cells
      {{{0, 0, 1000, 9}}, none},                         // just under a hundredth
      {{{0, 0, 1000, 5}, {0, 995, 1000, 5}}, 0.25f},     // a hundredth, in two rebates
      {{{0, 0, 1000, 60}}, 0.25f},
  };
  for (const Case& c : cases) {
    film.clear.areas = c.clear;
    EXPECT_EQ(AutoCrop::bareLightBelow(film, 1000, 1000), c.expected) << c.clear.size();
  }
  film.clear.bareLightApart = false;  // nothing told apart: no light, however wide the rebate
  EXPECT_EQ(AutoCrop::bareLightBelow(film, 1000, 1000), none);
  film.clear.bareLightApart = true;
  film.frame.found = false;
  EXPECT_EQ(AutoCrop::bareLightBelow(film, 1000, 1000), none);
}

TEST(AutoCropDetect, HolderEdgeAndRebateBand) {
  // 600 × 400, one cell a pixel. A holder of 30 rows on top, then 20 rows of rebate, picture
  // below; 24 holder columns left and right; nothing at the bottom.
  const auto image = drawn(600, 400, [](int64_t x, int64_t y) {
    if (y < 30 || x < 24 || x >= 576) return holder;
    if (y < 50) return base;
    return picture(x, y);
  });
  const auto result = AutoCrop::detect(image, FilmMode::colorNegative);
  ASSERT_TRUE(result.found);
  EXPECT_DOUBLE_EQ(result.rect.x, 24.0 / 600.0);
  EXPECT_DOUBLE_EQ(result.rect.y, 50.0 / 400.0);
  EXPECT_DOUBLE_EQ(result.rect.w, 552.0 / 600.0);
  EXPECT_DOUBLE_EQ(result.rect.h, 350.0 / 400.0);
}

TEST(AutoCropDetect, CellGridAveragesLargeScans) {
  // 3000 × 1500: 5 pixels a cell, grid 600 × 300. A holder 100 pixels (20 cells) at the left;
  // a non-finite pixel inside a picture cell counts as black and changes nothing.
  auto image =
      drawn(3000, 1500, [](int64_t x, int64_t y) { return x < 100 ? holder : picture(x, y); });
  image.mutableRow(700)[4 * 1500] = std::numeric_limits<float>::quiet_NaN();
  const auto result = AutoCrop::detect(image, FilmMode::colorNegative);
  ASSERT_TRUE(result.found);
  EXPECT_EQ(result.rect, (NormRect{20.0 / 600.0, 0, 580.0 / 600.0, 1}));
}

TEST(AutoCropDetect, SlidesTrimOnlyOpaqueBorders) {
  // A bright gap of 20 rows around a dense slide picture, then a holder of 30 rows at the top:
  // as a negative the gap is a rebate band; as a slide only the holder is trimmed.
  const auto image = drawn(600, 400, [](int64_t x, int64_t y) {
    if (y < 30) return holder;
    if (y < 50) return base;
    return picture(x, y);
  });
  const auto negative = AutoCrop::detect(image, FilmMode::colorNegative);
  const auto slide = AutoCrop::detect(image, FilmMode::positive);
  ASSERT_TRUE(negative.found);
  ASSERT_TRUE(slide.found);
  EXPECT_DOUBLE_EQ(negative.rect.y, 50.0 / 400.0);
  EXPECT_DOUBLE_EQ(slide.rect.y, 30.0 / 400.0);
}

TEST(AutoCropDetect, FramesNotFound) {
  struct Case {
    const char* what;
    int64_t width, height;
    std::function<double(int64_t, int64_t)> density;
  };
  const Case cases[] = {
      {"a 40 × 3000 scan has a grid of 8 columns", 40, 3000,
       [](int64_t x, int64_t y) { return y < 200 ? holder : picture(x, y); }},
      {"a uniform grey scan has no edges", 600, 400, [](int64_t, int64_t) { return 0.8; }},
      {"a frame of 50 % × 60 % is too small", 600, 400,
       [](int64_t x, int64_t y) {
         return (x < 150 || x >= 450 || y < 80 || y >= 320) ? 1.2 + holder : picture(x, y);
       }},
      {"a dense sky along the top ends at a wavy edge: no holder", 600, 400,
       [](int64_t x, int64_t y) {
         return double(y) < 40 + 12 * std::sin(0.04 * double(x)) ? holder : picture(x, y);
       }},
      {"most of the scan opaque: too few cells near the base", 600, 400,
       [](int64_t x, int64_t y) {
         return (x < 100 && y < 100) ? picture(x, y) : holder + 0.5 * picture(x, y);
       }},
  };
  for (const auto& c : cases) {
    const auto result =
        AutoCrop::detect(drawn(c.width, c.height, c.density), FilmMode::colorNegative);
    EXPECT_EQ(result, AutoCrop::Result{}) << c.what;
  }
}

TEST(AutoCropDetect, TooElongatedFrameNotFound) {
  // 900 × 600 (3:2): holders of 180 rows at top and bottom (the outer 30 %) and 22 columns at
  // the sides leave a frame of 95 % × 40 %, aspect 3.56.
  const auto image = drawn(900, 600, [](int64_t x, int64_t y) {
    if (y < 180 || y >= 420 || x < 22 || x >= 878) return holder;
    return picture(x, y);
  });
  const auto result = AutoCrop::detect(image, FilmMode::colorNegative);
  EXPECT_FALSE(result.found);
  EXPECT_EQ(result.rect, (NormRect{0, 0, 1, 1}));
}

TEST(AutoCropDetect, LightTableCameraScanWithinOnePercent) {
  const auto scan = makeLightTableScan(2400, 1600);
  const auto result = AutoCrop::detect(scan.image, FilmMode::colorNegative);
  ASSERT_TRUE(result.found);
  EXPECT_NEAR(result.rect.x, scan.frame.x, 0.01);
  EXPECT_NEAR(result.rect.y, scan.frame.y, 0.01);
  EXPECT_NEAR(result.rect.x + result.rect.w, scan.frame.x + scan.frame.w, 0.01);
  EXPECT_NEAR(result.rect.y + result.rect.h, scan.frame.y + scan.frame.h, 0.01);
}

// The detector on a turned scan turns the luminance plane of the scan, not each channel, as its
// grid sums it: the cells' means differ from the scan turned whole in their last bits only, so
// it must find the same frame and clear film, with the light's bounds and the tilt alike to the
// last few bits. Asked for the film as it lies too, it finds exactly findFilm's from the same
// reading of the scan.
TEST(AutoCropDetect, FindsOnATurnedScanWhatTheTurnedScanShows) {
  struct Case {
    const char* name;
    FilmStrip strip;
    FilmMode mode;
    double angle;
  };
  FilmStrip light;  // bare light above and below, 1800 px: 3 pixels a cell
  light.width = 1800;
  light.lightShare = 0.1;
  light.skewDegrees = 1.5;
  FilmStrip holder;
  holder.width = 1300;
  holder.holder = true;
  holder.skewDegrees = -2;
  FilmStrip slide = light;
  slide.slide = true;
  slide.format = FilmStrip::Format::mm66;
  const Case cases[] = {
      {"light", light, FilmMode::colorNegative, 1.5},
      {"light turned by hand further", light, FilmMode::colorNegative, 5},
      {"holder", holder, FilmMode::bwNegative, -2},
      {"slide", slide, FilmMode::positive, 1.5},
  };
  // Equal, or both finite and within bits of each other; NaN only where NaN is expected.
  const auto alike = [](double value, double expected, double bits) {
    if (std::isnan(expected)) return std::isnan(value);
    return value == expected || std::fabs(value - expected) <= bits;
  };
  const auto expectAlike = [&](const AutoCrop::Film& film, const AutoCrop::Film& expected,
                               double bits) {
    EXPECT_EQ(film.frame, expected.frame);
    EXPECT_EQ(film.clear.areas, expected.clear.areas);
    EXPECT_EQ(film.clear.bareLightApart, expected.clear.bareLightApart);
    EXPECT_TRUE(alike(film.clear.bareLightBelow, expected.clear.bareLightBelow, bits))
        << film.clear.bareLightBelow << " against " << expected.clear.bareLightBelow;
    EXPECT_EQ(film.clear.besideHolder, expected.clear.besideHolder);
    EXPECT_EQ(film.clear.edgedFrame, expected.clear.edgedFrame);
    EXPECT_EQ(film.sidesTrimmed, expected.sidesTrimmed);
    EXPECT_TRUE(alike(film.tilt, expected.tilt, bits)) << film.tilt << " against " << expected.tilt;
    EXPECT_TRUE(alike(film.lightBelow, expected.lightBelow, bits))
        << film.lightBelow << " against " << expected.lightBelow;
  };
  int found = 0, withLight = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LinearImage scan = c.strip.image();
    const AutoCrop::Film film = AutoCrop::findFilmStraightening(scan, c.mode, c.angle);
    found += film.frame.found;
    expectAlike(film,
                AutoCrop::findFilm(Geometry::straightenAndCrop(scan, c.angle, NormRect::full),
                                   c.mode, c.angle),
                1e-5);
    withLight += std::isfinite(film.lightBelow) || film.clear.bareLightApart;
    const AutoCrop::BothWays both = AutoCrop::findFilmBothWays(scan, c.mode, c.angle);
    expectAlike(both.straightened, film, 0);
    expectAlike(both.asItLies, AutoCrop::findFilm(scan, c.mode, 0), 0);
  }
  // Frames and the light's bounds were compared, not only their absence.
  EXPECT_GE(found, 3);
  EXPECT_GE(withLight, 2);
}

// Slides in a holder, drawn from tuning seeds at 1,600 pixels or their own width and measured at
// a size the program measures at. Seeds 233 and 172: a dark foreground runs on into the unexposed
// film beside the holes, which the holder keeps as the only light. On the thumbnail the holes'
// edge, or the edge print's beside the holder, passed for the frame's bottom, in 6×7's
// proportions. Seed 27: a 6×4.5 frame whose wavy white sky crosses a line at a steady pitch, as
// holes do, with picture and no unexposed film between. Seed 159: a 35 mm frame in a wide holder
// lying turned, smaller than a holder's least area once cut inside its picture; found no frame.
TEST(AutoCropDetect, SlideFramesInHoldersWithinTwoPercent) {
  struct Case {
    uint64_t seed;
    int64_t measuredEdge;  // the long side it is measured at; 0 for its own
    bool asItLies;         // else straightened by the film's skew
  };
  const Case cases[] = {{233, 320, false}, {172, 320, false}, {27, 0, false}, {159, 2400, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "seed " << c.seed);
    RandomScan scan = RandomScan::draw(c.seed, RandomScan::Layout::holder, RandomScan::Film::slide);
    scan.strip.width = std::min<int64_t>(scan.strip.width, 1600);
    LinearImage image = scan.strip.image();
    if (c.measuredEdge > 0 && c.measuredEdge < image.width()) {
      const double factor = double(c.measuredEdge) / double(image.width());
      image = LanczosResampler::resample(image, c.measuredEdge,
                                         std::llround(double(image.height()) * factor));
    }
    const double angle = c.asItLies ? 0 : scan.strip.skewDegrees;
    const AutoCrop::Film film = AutoCrop::findFilmStraightening(image, FilmMode::positive, angle);
    ASSERT_TRUE(film.frame.found);
    const NormRect frame = scan.strip.frame();
    EXPECT_LE(ScanSweep::beyondFrame(film.frame.rect, image.width(), image.height(), angle,
                                     scan.strip.skewDegrees, frame),
              std::max(0.003, 1.5 / double(image.width())));
    if (!c.asItLies) {
      EXPECT_LE(ScanSweep::sideError(film.frame.rect, frame), 0.02);
    }
  }
}

TEST(AutoCropDetect, DecodedNegativeScansWithinOnePercent) {
  // The decoder's synthetic negative: dark surround, rebate at base density, grey steps. Its
  // thinnest step is put 0.15 above the base: a patch within 0.1 of the base counts as clear
  // film and would join the rebate. Its edges are narrower than the default: across a wide ramp
  // in density the detector places the frame where the density starts to rise.
  ScanFixtures::Negative negative;  // 600 × 400
  negative.firstLogExposure = 0.25;
  negative.edgeSoftness = 4;
  const NormRect drawn = negative.frameRect();
  TempDir dir;
  ScanFixtures::writeNegativeTiff(dir / "negative.tif", negative);
  ScanFixtures::writeNegativeDng(dir / "negative.dng", negative);
  for (const char* name : {"negative.tif", "negative.dng"}) {
    SCOPED_TRACE(name);
    const auto result =
        AutoCrop::detect(Decoder::decode(dir / name, 0, false, 1), FilmMode::colorNegative);
    ASSERT_TRUE(result.found);
    EXPECT_NEAR(result.rect.x, drawn.x, 0.01);
    EXPECT_NEAR(result.rect.y, drawn.y, 0.01);
    EXPECT_NEAR(result.rect.x + result.rect.w, drawn.x + drawn.w, 0.01);
    EXPECT_NEAR(result.rect.y + result.rect.h, drawn.y + drawn.h, 0.01);
  }
}

}  // namespace

}  // namespace auto_crop_test
