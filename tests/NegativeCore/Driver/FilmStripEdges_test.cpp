// What tells the film from what lies around it, on strips drawn to show each trap: a scanner's
// crop whose dark foreground lies along its edge as flat and thin as clear film, an underexposed
// strip on a light table whose picture is as thin as its base along the frame's edge, frames whose
// thin picture hides one end between frames, a slide strip whose bare light is thinner than any
// of the slide, slides whose dark picture runs on into their unexposed film, and slides lying
// turned. The measurement holds under every framing, at a thumbnail's size and a preview's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "Conversion/LanczosResampler.h"
#include "Driver/Converter.h"
#include "Print/Pipeline.h"
#include "TestSupport/FilmStrip.h"
#include "TestSupport/GreySteps.h"
#include "TestSupport/ScanSweep.h"

namespace film_strip_edges_test {

namespace {

struct Measured {
  FilmAnalysis analysis;
  GreySteps greys;
  std::vector<std::array<double, 3>> steps;  // each step's print, as readGreySteps reads it
};

ConversionSettings settingsOf(const FilmStrip& strip) {
  ConversionSettings settings;
  settings.mode = strip.slide           ? FilmMode::positive
                  : strip.blackAndWhite ? FilmMode::bwNegative
                                        : FilmMode::colorNegative;
  return settings;
}

// The print of each grey step, read at its middle, one step at a time.
std::vector<std::array<double, 3>> stepPrints(const PrintImage& print, const FilmStrip& strip) {
  std::vector<std::array<double, 3>> prints;
  for (const NormRect& r : strip.stepRects())
    prints.push_back(readGreySteps(print, {r}, strip.skewDegrees).darkest);
  return prints;
}

Measured measure(const LinearImage& scan, const FilmStrip& strip, ConversionSettings settings) {
  Measured m;
  m.analysis = Converter::analyze(scan, settings);
  const PrintImage print = Pipeline::render(scan, m.analysis, settings);
  m.greys = readGreySteps(print, strip.stepRects(), strip.skewDegrees);
  m.steps = stepPrints(print, strip);
  return m;
}

double baseError(const FilmAnalysis& analysis, const FilmStrip& strip) {
  double error = 0;
  for (int c = 0; c < 3; ++c)
    error = std::max(error, std::fabs(analysis.dMin[size_t(c)] - strip.clearFilmDensity(c)));
  return error;
}

double sideError(const NormRect& a, const NormRect& f) {
  return std::max({std::fabs(a.x - f.x), std::fabs(a.y - f.y), std::fabs(a.maxX() - f.maxX()),
                   std::fabs(a.maxY() - f.maxY())});
}

// Without a crop and auto-cropped straightened: the steps neutral within the limit, the thin end
// the clear film's (a slide's thinnest), the frame found within 2 % on every side.
void expectNoCropAndAutoCropHold(const FilmStrip& strip, double spreadLimit) {
  const LinearImage scan = strip.image();
  const ConversionSettings none = settingsOf(strip);
  ConversionSettings straightened = none;
  straightened.autoCrop = true;
  straightened.skewDegrees = strip.skewDegrees;
  for (const ConversionSettings& settings : {none, straightened}) {
    const Measured m = measure(scan, strip, settings);
    const double base = baseError(m.analysis, strip);
    char what[200];
    std::snprintf(what, sizeof what, "%s, %s: spread %.4f, base error %.3f",
                  strip.name().c_str(), settings.autoCrop ? "auto-crop straightened" : "no crop",
                  m.greys.spread, base);
    std::printf("%s\n", what);
    EXPECT_LT(m.greys.spread, spreadLimit) << what;
    EXPECT_LE(base, 0.05) << what;
    if (settings.autoCrop) {
      EXPECT_TRUE(m.analysis.autoCropped) << what;
      EXPECT_LE(sideError(m.analysis.crop, strip.frame()), 0.02) << what;
    }
  }
}

// A scanner's crop holds only the picture: no framing may print it otherwise than no crop, least
// of all by reading its thin dark foreground along an edge as clear film.
TEST(FilmStripEdges, AScannersCropPrintsUnderEveryFramingAsWithoutACrop) {
  for (const int foregroundEdge : {0, 2})
    for (const int64_t width : {320, 1200}) {
      FilmStrip strip;
      strip.width = width;
      strip.scannerCrop = 0.03;
      strip.exposureStops = 0.5;
      strip.scene = FilmStrip::Scene{.foregroundEdge = foregroundEdge,
                                     .foregroundDepth = 0.15,
                                     .foregroundExposure = 0.3};
      const LinearImage scan = strip.image();
      const ConversionSettings plain = settingsOf(strip);
      const Measured none = measure(scan, strip, plain);
      ConversionSettings autoCrop = plain;
      autoCrop.autoCrop = true;
      ConversionSettings inside = plain;
      inside.crop = NormRect{0.1, 0.1, 0.8, 0.8};
      ConversionSettings turned = autoCrop;
      turned.skewDegrees = 1.5;
      for (const ConversionSettings& framed : {autoCrop, inside, turned}) {
        const Measured m = measure(scan, strip, framed);
        double apart = 0;
        for (size_t k = 0; k < m.steps.size(); ++k)
          for (size_t c = 0; c < 3; ++c)
            apart = std::max(apart, std::fabs(m.steps[k][c] - none.steps[k][c]));
        char what[160];
        std::snprintf(what, sizeof what,
                      "foreground along edge %d, %ld px, auto-crop %d, turned %.1f, crop %s: "
                      "%.4f from no crop",
                      foregroundEdge, long(width), int(framed.autoCrop), framed.skewDegrees,
                      framed.crop ? "inside" : "none", apart);
        std::printf("%s\n", what);
        EXPECT_LE(apart, 0.01) << what;
      }
    }
}

// Underexposed negatives show their picture as thin as their base along the frame's edge: the
// light table around them is still bare light, the base is the clear film's, and auto-crop ends
// the rebate at the frame's straight edge.
TEST(FilmStripEdges, AnUnderexposedStripOnALightTableFindsItsBaseAndFrame) {
  for (const bool blackAndWhite : {false, true})
    for (const int64_t width : {320, 1200}) {
      FilmStrip strip;
      strip.width = width;
      strip.blackAndWhite = blackAndWhite;
      strip.lightShare = blackAndWhite ? 0.12 : 0.06;
      strip.skewDegrees = 0.8;
      strip.exposureStops = -1.5;
      strip.scene = FilmStrip::Scene{.foregroundEdge = 0,
                                     .foregroundDepth = 0.2,
                                     .foregroundExposure = -0.1,
                                     .skyEdge = -1};
      expectNoCropAndAutoCropHold(strip, 0.02);
    }
}

// A picture as thin as the film along one end of the frame hides that end, between frames where
// no film edge shows to mirror it from: it lies a frame's length from the end seen, the length
// the film's format gives. On a light table, in a holder, and with the film filling the scan.
TEST(FilmStripEdges, AFrameEndHiddenByAThinPictureLiesAFramesLengthFromTheOther) {
  struct Case {
    FilmStrip::Format format;
    bool holder;
    double lightShare;
    int foregroundEdge;  // 2 left, 3 right
    bool blackAndWhite;
  };
  const Case cases[] = {{FilmStrip::Format::mm35, false, 0.08, 2, false},
                        {FilmStrip::Format::mm35, true, 0.1, 3, true},
                        {FilmStrip::Format::mm35, false, 0.0, 3, false},
                        {FilmStrip::Format::mm66, false, 0.06, 2, true},
                        {FilmStrip::Format::mm67, true, 0.1, 3, false}};
  for (const Case& c : cases)
    for (const int64_t width : {320, 800}) {
      FilmStrip strip;
      strip.width = width;
      strip.format = c.format;
      strip.holder = c.holder;
      strip.lightShare = c.lightShare;
      strip.blackAndWhite = c.blackAndWhite;
      strip.skewDegrees = 0.6;
      strip.exposureStops = -1;
      strip.scene = FilmStrip::Scene{.foregroundEdge = c.foregroundEdge,
                                     .foregroundDepth = 0.2,
                                     .foregroundExposure = -0.6,
                                     .skyEdge = -1};
      expectNoCropAndAutoCropHold(strip, 0.03);
    }
}

// A slide strip's bare light is thinner than anything on the slide: it is left out of the thin
// end with and without a crop, and auto-crop finds the frame inside the dense unexposed film.
TEST(FilmStripEdges, ASlideStripLeavesItsLightOutAndFindsItsFrame) {
  for (const int64_t width : {600, 1200}) {
    FilmStrip strip;
    strip.width = width;
    strip.slide = true;
    strip.lightShare = 0.06;
    strip.skewDegrees = -1.5;
    expectNoCropAndAutoCropHold(strip, 0.04);
  }
}

// Slides whose dark picture runs on into the unexposed film beside the frame, so that side shows
// no edge: the frame is still found within 2 % on every side, straightened, at a thumbnail's size
// and a larger one. The rows are the traps: a side along the strip that 120's proportions fit too;
// a side across a strip filling the scan; a dark slide whose rebate runs up to the holes' light; a
// dark slide in a holder as dense as its unexposed film.
TEST(FilmStripEdges, ASlidesFrameIsFoundWhereItsDarkPictureMeetsTheUnexposedFilm) {
  struct Case {
    const char* name;
    double lightShare;
    bool holder;
    double skew, stops, gain;
    FilmStrip::Scene scene;
  };
  const Case cases[] = {
      {"dark side along the strip", 0.07, false, 0.9, -0.6, 0.76,
       {.foregroundEdge = 3, .foregroundDepth = 0.22, .foregroundExposure = -0.56, .skyEdge = -1}},
      {"dark side across a strip filling the scan", 0, false, 1.3, -1.3, 0.93,
       {.foregroundEdge = 1, .foregroundDepth = 0.15, .foregroundExposure = -0.12, .skyEdge = 0,
        .skyDepth = 0.19, .skyExposure = 2.2}},
      {"dark slide, rebate up to the holes", 0.12, false, 0.3, -1.7, 0.75,
       {.foregroundEdge = 0, .foregroundDepth = 0.19, .foregroundExposure = -0.25, .skyEdge = -1}},
      {"dark slide in a holder", 0.14, true, 0.5, -1.95, 0.65,
       {.foregroundEdge = -1, .skyEdge = -1}},
  };
  for (const Case& c : cases)
    for (const int64_t width : {320, 800}) {
      FilmStrip strip;
      strip.width = width;
      strip.slide = true;
      strip.lightShare = c.lightShare;
      strip.holder = c.holder;
      strip.skewDegrees = c.skew;
      strip.exposureStops = c.stops;
      strip.gain = c.gain;
      strip.scene = c.scene;
      ConversionSettings settings = settingsOf(strip);
      settings.autoCrop = true;
      settings.skewDegrees = strip.skewDegrees;
      const FilmAnalysis analysis = Converter::analyze(strip.image(), settings);
      const double error = sideError(analysis.crop, strip.frame());
      std::printf("%s, %ld px: side error %.4f\n", c.name, long(width), error);
      EXPECT_TRUE(analysis.autoCropped) << c.name << ", " << width << " px";
      EXPECT_LE(error, 0.02) << c.name << ", " << width << " px";
    }
}

// Slides lying turned, auto-cropped as they lie: the crop is found and lies inside the picture,
// no unexposed film, holder or light in it. The rows are the traps: edge print between the
// holder and the frame, crossing the rows where the frame's edge is sought; a narrow holder whose
// film's share fades over the rows the frame's edge crosses aslant; a 35 mm holder whose print and
// holes lie between the holder and the frame; a 120 strip filling the scan, turned so that a
// sliver of light shows at two corners, its picture's highlights nearly as thin.
TEST(FilmStripEdges, ASlideLyingTurnedIsCutInsideItsPicture) {
  struct Case {
    const char* name;
    FilmStrip::Format format;
    bool holder;
    double lightShare, skew, stops, gain, neighbours;
    uint64_t seed;
    FilmStrip::Scene scene;
  };
  const Case cases[] = {
      {"edge print across the holder's rebate",
       FilmStrip::Format::mm66,
       true,
       0.11,
       1.47,
       0,
       1.4,
       1.6,
       479,
       {.foregroundEdge = 3,
        .foregroundDepth = 0.2,
        .foregroundExposure = -0.45,
        .skyEdge = 2,
        .skyDepth = 0.19,
        .skyExposure = 2.7}},
      {"a narrow holder's rebate fading aslant",
       FilmStrip::Format::mm66,
       true,
       0.058,
       1.95,
       -0.04,
       0.96,
       -0.46,
       330,
       {.foregroundEdge = 0,
        .foregroundDepth = 0.095,
        .foregroundExposure = -0.013,
        .skyEdge = 1,
        .skyDepth = 0.13,
        .skyExposure = 2.5}},
      {"print and holes beside a 35 mm holder",
       FilmStrip::Format::mm35,
       true,
       0.045,
       1.3,
       -1.16,
       0.88,
       -0.73,
       269,
       {.foregroundEdge = 0, .foregroundDepth = 0.21, .foregroundExposure = -0.22, .skyEdge = -1}},
      {"a sliver of light at a filled scan's corners",
       FilmStrip::Format::mm645,
       false,
       0,
       -0.72,
       -0.02,
       0.94,
       0.84,
       434,
       {.foregroundEdge = 2, .foregroundDepth = 0.24, .foregroundExposure = -0.008, .skyEdge = -1}},
  };
  for (const Case& c : cases) {
    FilmStrip strip;
    strip.format = c.format;
    strip.width = 1200;
    strip.slide = true;
    strip.holder = c.holder;
    strip.lightShare = c.lightShare;
    strip.skewDegrees = c.skew;
    strip.exposureStops = c.stops;
    strip.gain = c.gain;
    strip.neighbourStops = c.neighbours;
    strip.seed = c.seed;
    strip.scene = c.scene;
    const LinearImage drawn = strip.image();
    ConversionSettings settings = settingsOf(strip);
    settings.autoCrop = true;
    // Measured as the program's proxies are, resampled from the scan.
    for (const int64_t width : {320, 800}) {
      const LinearImage scan = LanczosResampler::resample(
          drawn, width, std::llround(double(drawn.height() * width) / double(drawn.width())));
      const FilmAnalysis analysis = Converter::analyze(scan, settings);
      const double beyond = ScanSweep::beyondFrame(analysis.crop, scan.width(), scan.height(), 0,
                                                   strip.skewDegrees, strip.frame());
      std::printf("%s, %ld px: beyond the picture %.4f\n", c.name, long(width), beyond);
      EXPECT_TRUE(analysis.autoCropped) << c.name << ", " << width << " px";
      EXPECT_LE(beyond, std::max(0.003, 1.5 / double(scan.width())))
          << c.name << ", " << width << " px";
    }
  }
}

}  // namespace

}  // namespace film_strip_edges_test
