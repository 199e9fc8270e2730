// Camera scans of whole film strips (sprocket holes, rebates with edge print, neighbouring
// frames, bare light or a holder around, a slight turn) print their grey steps neutral under
// every framing: the base comes from the clear film, never from the light, and auto-crop finds
// the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <string>

#include "Conversion/Analyzer.h"
#include "Conversion/Geometry.h"
#include "Driver/Converter.h"
#include "Driver/ExportScan.h"
#include "Print/Pipeline.h"
#include "TestSupport/FilmStrip.h"
#include "TestSupport/GreySteps.h"
#include "TestSupport/HardEdgedNegative.h"
#include "TestSupport/SanitizerSample.h"
#include "TestSupport/ScanFixtures.h"
#include "TestSupport/TempDir.h"

namespace film_strips_test {

namespace {

namespace fs = std::filesystem;

enum class Framing { none, autoCrop, onEdge, inside, intoRebate, straightened };
constexpr Framing kFramings[] = {Framing::none,   Framing::autoCrop,   Framing::onEdge,
                                 Framing::inside, Framing::intoRebate, Framing::straightened};

const char* nameOf(Framing framing) {
  switch (framing) {
    case Framing::none:
      return "no crop";
    case Framing::autoCrop:
      return "auto-crop";
    case Framing::onEdge:
      return "crop on the edge";
    case Framing::inside:
      return "crop 4 % inside";
    case Framing::intoRebate:
      return "crop into rebate";
    case Framing::straightened:
      return "straightened";
  }
  return "";
}

ConversionSettings settingsFor(Framing framing, const FilmStrip& strip) {
  ConversionSettings settings;
  settings.mode = strip.blackAndWhite ? FilmMode::bwNegative : FilmMode::colorNegative;
  const NormRect f = strip.frame();
  switch (framing) {
    case Framing::none:
      break;
    case Framing::autoCrop:
      settings.autoCrop = true;
      break;
    case Framing::onEdge:
      settings.crop = f;
      break;
    case Framing::inside:
      settings.crop = NormRect{f.x + 0.04, f.y + 0.04, f.w - 0.08, f.h - 0.08};
      break;
    case Framing::intoRebate:
      settings.crop = NormRect{f.x - 0.02, f.y - 0.06, f.w + 0.02, f.h + 0.06};
      break;
    case Framing::straightened:
      settings.autoCrop = true;
      settings.skewDegrees = strip.skewDegrees;
      break;
  }
  return settings;
}

struct Row {
  double spread = 0;  // the largest channel spread of a grey step's print
  bool ordered = true;
  double chroma = 0;                // the largest C* of a step in the export
  double baseError = 0;             // the measured base against the clear film's density
  std::optional<double> cropError;  // auto-crop's largest side error
  double beyondPicture = 0;         // how far an unstraightened crop's corner reaches out of it
};

// The largest rect centred on the frame of a strip lying turned on its unstraightened scan.
NormRect insideTheTurnedFrame(const FilmStrip& strip, int64_t width, int64_t height) {
  const NormRect f = strip.frame();
  const double a = f.w * double(width), b = f.h * double(height);
  const double theta = std::fabs(strip.skewDegrees) * std::numbers::pi / 180;
  const double s = std::sin(theta), c = std::cos(theta), cos2 = c * c - s * s;
  const double w = (a * c - b * s) / cos2, h = (b * c - a * s) / cos2;
  const NormPoint centre = unstraightenedPoint(width, height, f.x + f.w / 2, f.y + f.h / 2,
                                               strip.skewDegrees);
  return {centre.x - w / double(width) / 2, centre.y - h / double(height) / 2, w / double(width),
          h / double(height)};
}

// How far the farthest corner of a crop of the unstraightened scan lies outside the strip's frame.
double beyondThePicture(const NormRect& crop, const FilmStrip& strip, int64_t width,
                        int64_t height) {
  const NormRect f = strip.frame();
  double outside = 0;
  for (const double x : {crop.x, crop.x + crop.w})
    for (const double y : {crop.y, crop.y + crop.h}) {
      const NormPoint p = straightenedPoint(width, height, x, y, strip.skewDegrees);
      outside = std::max({outside, f.x - p.x, p.x - f.x - f.w, f.y - p.y, p.y - f.y - f.h});
    }
  return outside;
}

Row measure(const fs::path& file, const LinearImage& scan, const FilmStrip& strip, Framing framing,
            const fs::path& out) {
  const ConversionSettings settings = settingsFor(framing, strip);
  const FilmAnalysis analysis = Converter::analyze(scan, settings);
  Row row;
  const GreySteps greys = readGreySteps(Pipeline::render(scan, analysis, settings),
                                        strip.stepRects(), strip.skewDegrees);
  row.spread = greys.spread;
  row.ordered = greys.ordered;
  for (int c = 0; c < 3; ++c)
    row.baseError =
        std::max(row.baseError, std::fabs(analysis.dMin[size_t(c)] - strip.clearFilmDensity(c)));
  if (framing == Framing::autoCrop || framing == Framing::straightened) {
    // Unstraightened, a turned strip's picture is cut by the largest rect inside it.
    const bool turned = framing == Framing::autoCrop && strip.skewDegrees != 0;
    const NormRect f = turned ? insideTheTurnedFrame(strip, scan.width(), scan.height())
                              : strip.frame();
    const NormRect a = analysis.crop;
    row.cropError = std::max({std::fabs(a.x - f.x), std::fabs(a.y - f.y),
                              std::fabs(a.x + a.w - f.x - f.w), std::fabs(a.y + a.h - f.y - f.h)});
    if (turned) row.beyondPicture = beyondThePicture(a, strip, scan.width(), scan.height());
  }
  // The whole straightened scan exported with that measurement, so the steps lie where drawn.
  ConversionSettings whole = settings;
  whole.crop.reset();
  whole.autoCrop = false;
  whole.skewDegrees = strip.skewDegrees;
  FilmAnalysis uncut = analysis;
  uncut.crop = NormRect::full;
  ExportOptions options;
  options.colorSpace = ExportColorSpace::adobeRGB;
  options.longEdge = 600;
  fs::create_directories(out);
  const auto written =
      Converter::exportScan(file, whole, uncut, {ExportFormat::tiff16}, out, true, options);
  const auto chromas = patchChromas(written.at(0), strip.stepRects());
  row.chroma = *std::max_element(chromas.begin(), chromas.end());
  return row;
}

std::vector<FilmStrip> strips() {
  using F = FilmStrip::Format;
  // Thumbnail-sized mostly, two at full size.
  return {
      {.width = 600, .lightShare = 0.05, .seed = 1},
      {.width = 600, .lightShare = 0.0, .seed = 2},
      {.width = 600, .lightShare = 0.15, .seed = 3},
      {.width = 600, .lightShare = 0.10, .holder = true, .seed = 4},
      {.width = 600, .blackAndWhite = true, .lightShare = 0.08, .seed = 5},
      {.width = 600, .lightShare = 0.05, .skewDegrees = 1.5, .exposureStops = -1, .seed = 6},
      {.width = 600, .lightShare = 0.10, .skewDegrees = -2, .exposureStops = 1, .seed = 7},
      {.width = 600,
       .blackAndWhite = true,
       .lightShare = 0.12,
       .skewDegrees = 2,
       .exposureStops = -1,
       .seed = 8},
      {.format = F::mm645, .width = 600, .lightShare = 0.05, .seed = 9},
      {.format = F::mm66, .width = 600, .lightShare = 0.10, .skewDegrees = -1, .seed = 10},
      {.format = F::mm67,
       .width = 600,
       .blackAndWhite = true,
       .lightShare = 0.03,
       .skewDegrees = 1,
       .seed = 11},
      {.format = F::mm66,
       .width = 600,
       .blackAndWhite = true,
       .lightShare = 0.10,
       .holder = true,
       .exposureStops = 1,
       .seed = 12},
      {.width = 3000, .lightShare = 0.08, .skewDegrees = -1, .seed = 13},
      {.format = F::mm67, .width = 3000, .lightShare = 0.12, .skewDegrees = 0.5, .seed = 14},
  };
}

std::string line(const FilmStrip& strip, Framing framing, const Row& r) {
  char text[320];
  char crop[32] = "-";
  if (r.cropError) std::snprintf(crop, sizeof crop, "%.3f, %.4f out", *r.cropError, r.beyondPicture);
  std::snprintf(text, sizeof text, "| %-44s | %-17s | %.4f | %5.2f | %s | %.3f | %s |",
                strip.name().c_str(), nameOf(framing), r.spread, r.chroma,
                r.ordered ? "yes" : "NO ", r.baseError, crop);
  return text;
}

TEST(FilmStrips, GreyStepsPrintNeutralAndAutoCropFindsThePicture) {
  TempDir dir;
  int index = 0;
  std::vector<FilmStrip> drawnStrips = strips();
  // Under the sanitizers the two full-size strips would take most of the run.
  if (kUnderSanitizers)
    std::erase_if(drawnStrips, [](const FilmStrip& strip) { return strip.width > 600; });
  for (const FilmStrip& strip : drawnStrips) {
    const fs::path folder = dir / std::to_string(index++);
    fs::create_directories(folder);
    // The straightened framing turns a square strip by a few degrees first.
    FilmStrip turned = strip;
    if (turned.skewDegrees == 0) turned.skewDegrees = 3;
    for (const FilmStrip* drawn : {&strip, static_cast<const FilmStrip*>(&turned)}) {
      const bool straightened = drawn == &turned;
      const LinearImage scan = drawn->image();
      // The export's file: a full-size strip exported at 900 pixels with its own measurement, so
      // the colours are checked in a file without exporting megapixels.
      FilmStrip written = *drawn;
      written.width = std::min<int64_t>(drawn->width, 900);
      const fs::path file = folder / (straightened ? "turned.tif" : "strip.tif");
      writeFilmStripTiff(file, written);
      for (const Framing framing : kFramings) {
        if ((framing == Framing::straightened) != straightened) continue;
        const Row r = measure(file, scan, *drawn, framing, folder / "out");
        const std::string text = line(*drawn, framing, r);
        std::printf("%s\n", text.c_str());
        SCOPED_TRACE(text);
        EXPECT_LT(r.spread, framing == Framing::none ? 0.03 : 0.02);
        EXPECT_LE(r.chroma, 1.0);
        EXPECT_TRUE(r.ordered);
        EXPECT_LE(r.baseError, 0.05);
        if (r.cropError) {
          EXPECT_LE(*r.cropError, 0.02);
          EXPECT_LE(r.beyondPicture, 0.002);
        }
      }
    }
  }
}

}  // namespace

}  // namespace film_strips_test

namespace film_strips_test {

namespace {

LinearImage drawn(const ScanFixtures::Negative& negative) {
  const auto pattern = negative.pattern();
  LinearImage scan(negative.width, negative.height);
  for (int64_t y = 0; y < scan.height(); ++y)
    for (int64_t x = 0; x < scan.width(); ++x) {
      const auto value = pattern(x, y);
      std::copy(value.begin(), value.end(), scan.mutableRow(y) + 4 * x);
    }
  return scan;
}

// Without a crop only bare light is left out: a scan that shows none (a holder around 120 film,
// the synthetic negative in its holder) measures the whole frame, its base read on the clear
// film where the detector finds it beside the frame, as every crop of it reads it.
TEST(FilmStrips, WithoutCropScansWithoutBareLightMeasureTheWholeFrame) {
  FilmStrip held;
  held.format = FilmStrip::Format::mm67;
  held.holder = true;
  FilmStrip heldBlackAndWhite = held;
  heldBlackAndWhite.blackAndWhite = true;
  const ScanFixtures::Negative negative;
  const struct {
    std::string what;
    LinearImage scan;
    FilmMode mode;
    std::array<double, 3> base;
  } scans[] = {{held.name(), held.image(), FilmMode::colorNegative,
                {held.clearFilmDensity(0), held.clearFilmDensity(1), held.clearFilmDensity(2)}},
               {heldBlackAndWhite.name(), heldBlackAndWhite.image(), FilmMode::bwNegative,
                {heldBlackAndWhite.clearFilmDensity(0), heldBlackAndWhite.clearFilmDensity(1),
                 heldBlackAndWhite.clearFilmDensity(2)}},
               {"synthetic negative", drawn(negative), FilmMode::colorNegative, {}}};
  for (const auto& s : scans) {
    SCOPED_TRACE(s.what);
    ConversionSettings settings;
    settings.mode = s.mode;
    const FilmAnalysis whole = Analyzer::analyze(s.scan, settings, 1'000'000);
    const FilmAnalysis measured = Converter::analyze(s.scan, settings);
    EXPECT_EQ(measured.samples, whole.samples);
    EXPECT_EQ(measured.baseTransmission, whole.baseTransmission);
    EXPECT_EQ(measured.crop, NormRect::full);
    for (size_t c = 0; c < 3; ++c) {
      EXPECT_NEAR(measured.dMin[c], s.what == "synthetic negative" ? whole.dMin[c] : s.base[c],
                  0.01);
      EXPECT_EQ(measured.dMax[c], std::max(whole.dMax[c], measured.dMin[c] + 0.02));
    }
  }
}

// Straightening a square strip turns its picture on the straightened scan: auto-crop keeps the
// crop on the picture, so no rebate, holder or empty corner reaches the print. At the preview's
// sizes the straightened scan's profiles find a box around the turned frame on all four sides.
TEST(FilmStrips, TurningAnAutoCroppedFrameKeepsTheCropOnThePicture) {
  FilmStrip holder;
  holder.holder = true;
  holder.lightShare = 0.1;
  FilmStrip strip;
  strip.format = FilmStrip::Format::mm66;
  strip.blackAndWhite = true;
  FilmStrip previewHolder = holder;
  previewHolder.width = 1200;
  previewHolder.lightShare = 0.08;
  FilmStrip previewStrip = strip;
  previewStrip.width = 1200;
  previewStrip.lightShare = 0.06;
  for (const FilmStrip& s : {holder, strip, previewHolder, previewStrip}) {
    const LinearImage scan = s.image();
    const NormRect f = s.frame();
    for (const double angle : {2.6, -2.6, 5.0, -5.0, 6.0}) {
      ConversionSettings settings = settingsFor(Framing::autoCrop, s);
      settings.skewDegrees = angle;
      const FilmAnalysis analysis = Converter::analyze(scan, settings);
      const NormRect c = analysis.crop;
      double outside = 0;
      for (const double x : {c.x, c.x + c.w})
        for (const double y : {c.y, c.y + c.h}) {
          const NormPoint p = unstraightenedPoint(scan.width(), scan.height(), x, y, angle);
          outside = std::max({outside, f.x - p.x, p.x - f.x - f.w, f.y - p.y, p.y - f.y - f.h});
        }
      std::printf("%s turned %.1f: crop %.3f %.3f %.3f %.3f, corner beyond the picture %.4f\n",
                  s.name().c_str(), angle, c.x, c.y, c.w, c.h, outside);
      SCOPED_TRACE(s.name() + " turned " + std::to_string(angle));
      EXPECT_TRUE(analysis.autoCropped);
      EXPECT_LE(outside, 0.005);
      EXPECT_GE(c.w * c.h, 0.75 * f.w * f.h);
    }
    // The same strips lying turned on the scan, straightened square: the frame itself.
    for (const double angle : {5.0, -5.0}) {
      FilmStrip turned = s;
      turned.skewDegrees = angle;
      ConversionSettings settings = settingsFor(Framing::straightened, turned);
      const NormRect c = Converter::analyze(turned.image(), settings).crop;
      const double error =
          std::max({std::fabs(c.x - f.x), std::fabs(c.y - f.y), std::fabs(c.x + c.w - f.x - f.w),
                    std::fabs(c.y + c.h - f.y - f.h)});
      std::printf("%s straightened: crop %.3f %.3f %.3f %.3f, side error %.4f\n",
                  turned.name().c_str(), c.x, c.y, c.w, c.h, error);
      EXPECT_LE(error, 0.02) << turned.name();
    }
  }
}

}  // namespace

}  // namespace film_strips_test
