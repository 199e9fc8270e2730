// Bare light that shows only through the sprocket holes (a holder, a strip filling the scan), or
// that clips a hair below a thin black-and-white base, is never read as the film base: with no
// crop and with auto-crop the base is the clear film's, and auto-crop finds the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "Conversion/AutoCrop.h"
#include "Conversion/LanczosResampler.h"
#include "Driver/Converter.h"
#include "TestSupport/RandomScan.h"

namespace bare_light_apart_test {

namespace {

// The scan as the program measures it at a long edge, resampled as its proxies are.
LinearImage atLongEdge(const LinearImage& scan, int64_t edge) {
  const int64_t longSide = std::max(scan.width(), scan.height());
  if (longSide <= edge) return scan;
  const double f = double(edge) / double(longSide);
  return LanczosResampler::resample(scan, std::llround(double(scan.width()) * f),
                                    std::llround(double(scan.height()) * f));
}

// The scan drawn at width and measured at a long edge, and what a failure names.
LinearImage drawnAt(RandomScan& scan, int64_t width, int64_t measuredAt) {
  scan.strip.width = width;
  return atLongEdge(scan.strip.image(), measuredAt);
}
std::string traceOf(const RandomScan& scan, int64_t measuredAt, const char* shows) {
  return scan.name() + ", measured at " + std::to_string(measuredAt) + " px: " + shows;
}

double baseError(const FilmAnalysis& analysis, const RandomScan& scan) {
  const auto truth = scan.clearFilmDensity();
  double error = 0;
  for (size_t c = 0; c < 3; ++c) error = std::max(error, std::fabs(analysis.dMin[c] - truth[c]));
  return error;
}

TEST(BareLightApart, HolesAndClippedLightAreNeverTheBase) {
  const struct {
    uint64_t seed;
    int64_t width, measuredAt;
    const char* shows;
  } cases[] = {
      {195, 500, 500, "a black-and-white holder, clipped light through the holes"},
      {729, 500, 500, "a black-and-white strip, clipped light 0.07 below the base"},
      {490, 500, 500, "a black-and-white strip turned 1.7°, clipped light"},
      {952, 1193, 1193, "a colour holder turned 1.85°, clipped light through the holes"},
      {625, 500, 320, "a colour strip filling the scan, light through the holes alone"},
  };
  for (const auto& c : cases) {
    RandomScan scan = RandomScan::draw(c.seed);
    const LinearImage measured = drawnAt(scan, c.width, c.measuredAt);
    SCOPED_TRACE(traceOf(scan, c.measuredAt, c.shows));
    ConversionSettings settings;
    settings.mode = scan.mode();
    EXPECT_LE(baseError(Converter::analyze(measured, settings), scan), 0.05) << "no crop";
    settings.autoCrop = true;
    settings.skewDegrees = scan.strip.skewDegrees;
    const FilmAnalysis straightened = Converter::analyze(measured, settings);
    EXPECT_LE(baseError(straightened, scan), 0.05) << "auto-crop straightened";
    EXPECT_TRUE(straightened.autoCropped);
    const NormRect f = scan.strip.frame(), a = straightened.crop;
    EXPECT_LE(std::max({std::fabs(a.x - f.x), std::fabs(a.y - f.y),
                        std::fabs(a.maxX() - f.maxX()), std::fabs(a.maxY() - f.maxY())}),
              0.02)
        << "auto-crop straightened";
  }
}

// Clipped light that a turn by hand leaves only a sliver of is told apart from the base of a 120
// black-and-white strip, and so is light clipped in red 0.1 below the base on a thumbnail, whose
// cells smooth the base's grain; and a strip lying turned in a wide holder keeps its frame as it
// lies.
TEST(BareLightApart, LightCutByATurnIsNeverTheBase) {
  using L = RandomScan::Layout;
  const struct {
    uint64_t seed;
    L layout;
    int64_t width, measuredAt;
    double angle;  // NaN: the strip's own skew
    const char* shows;
  } cases[] = {
      {130, L::strip120, 900, 900, -2.44, "clipped light, a sliver once turned by hand"},
      {171, L::holder, 1152, 1152, 0, "a 35 mm frame turned 2° in a holder of 14 %"},
      {90, L::strip120, 900, 320, NAN, "light clipped in red 0.1 below the base"},
  };
  for (const auto& c : cases) {
    RandomScan scan = RandomScan::draw(c.seed, c.layout, RandomScan::Film::blackAndWhite);
    const LinearImage measured = drawnAt(scan, c.width, c.measuredAt);
    SCOPED_TRACE(traceOf(scan, c.measuredAt, c.shows));
    ConversionSettings settings;
    settings.mode = scan.mode();
    settings.autoCrop = true;
    settings.skewDegrees = std::isnan(c.angle) ? scan.strip.skewDegrees : c.angle;
    const FilmAnalysis analysis = Converter::analyze(measured, settings);
    EXPECT_LE(baseError(analysis, scan), 0.05);
    EXPECT_TRUE(analysis.autoCropped);
  }
}

// A scanner's crop shows no bare light: the thin lobes of a black-and-white foreground's texture
// along its edge, whose ends lie level on a thumbnail's coarse cells, are no band of it, and the
// thumbnail measures the frame as a larger decode does.
TEST(BareLightApart, ThinPictureAlongTheEdgeIsNoLight) {
  RandomScan scan =
      RandomScan::draw(119, RandomScan::Layout::scannerCrop, RandomScan::Film::blackAndWhite);
  scan.strip.width = 900;
  const LinearImage full = scan.strip.image();
  const LinearImage thumbnail = atLongEdge(full, 320);
  SCOPED_TRACE(traceOf(scan, 320, "a thin foreground's texture along one edge"));
  EXPECT_FALSE(std::isfinite(AutoCrop::findFilm(thumbnail, FilmMode::bwNegative).lightBelow));
  ConversionSettings settings;
  settings.mode = FilmMode::bwNegative;
  const FilmAnalysis small = Converter::analyze(thumbnail, settings);
  const FilmAnalysis large = Converter::analyze(full, settings);
  for (size_t c = 0; c < 3; ++c) EXPECT_NEAR(small.dMin[c], large.dMin[c], 0.005);
}

}  // namespace

}  // namespace bare_light_apart_test
