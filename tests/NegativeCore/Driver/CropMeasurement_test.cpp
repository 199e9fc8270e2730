// A crop decides what is printed, never the colours: on a colour negative scanned with its clear
// film border and the light table around it, the grey steps print neutral whether the scan is
// uncropped, auto-cropped or cropped by hand, straight or skewed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Conversion/Analyzer.h"
#include "Conversion/AutoCrop.h"
#include "Conversion/Decoder.h"
#include "Conversion/Geometry.h"
#include "Conversion/LanczosResampler.h"
#include "Driver/Converter.h"
#include "Driver/ExportScan.h"
#include "Print/Pipeline.h"
#include "Record/RollBalance.h"
#include "TestSupport/GreySteps.h"
#include "TestSupport/HardEdgedNegative.h"
#include "TestSupport/LightTableScan.h"
#include "TestSupport/SanitizerSample.h"
#include "TestSupport/ScanFixtures.h"
#include "TestSupport/ScanSweep.h"
#include "TestSupport/TempDir.h"

namespace crop_measurement_test {

namespace {

namespace fs = std::filesystem;

// The negative drawn turned, so that straightening by `angle` puts it square again.
ScanFixtures::Pattern turned(const HardEdgedNegative& negative, double angle) {
  const ScanFixtures::Pattern square = negative.pattern();
  if (angle == 0) return square;
  return [square, angle, w = negative.width, h = negative.height](int64_t x, int64_t y) {
    const NormPoint p = straightenedPoint(w, h, (x + 0.5) / double(w), (y + 0.5) / double(h), angle);
    const auto at = [](double u, int64_t side) {
      return std::clamp<int64_t>(int64_t(std::floor(u * double(side))), 0, side - 1);
    };
    return square(at(p.x, w), at(p.y, h));
  };
}

fs::path writeScan(const fs::path& folder, const HardEdgedNegative& negative, double angle) {
  ScanFixtures::Tiff tiff;
  tiff.width = negative.width;
  tiff.height = negative.height;
  tiff.pattern = turned(negative, angle);
  tiff.bitsPerSample = 16;
  tiff.icc = ScanFixtures::linearDisplayP3Profile();
  const fs::path path = folder / "negative.tif";
  ScanFixtures::writeTiff(path, tiff);
  return path;
}

// The print of the whole scan with the analysis (the print is the same value for every pixel of
// one transmission), read at the middles of the grey steps.
GreySteps printedGreys(const LinearImage& scan, const FilmAnalysis& analysis,
                       const ConversionSettings& settings, const HardEdgedNegative& negative) {
  std::vector<NormRect> steps;
  for (int k = 0; k < HardEdgedNegative::steps; ++k) steps.push_back(negative.stepRect(k));
  return readGreySteps(Pipeline::render(scan, analysis, settings), steps, settings.skewDegrees);
}

// The grey steps of a print made with the analysis, and the largest C* of the steps in the
// export of the whole frame with it as an Adobe RGB TIFF (reduced to longEdge when above 0).
struct Printed {
  GreySteps greys;
  double chroma = 0;
};

Printed printAndExport(const fs::path& scan, const LinearImage& decoded,
                       const FilmAnalysis& analysis, const ConversionSettings& settings,
                       const HardEdgedNegative& negative, const fs::path& out,
                       int64_t longEdge = 0) {
  Printed printed;
  printed.greys = printedGreys(decoded, analysis, settings, negative);
  ConversionSettings whole = settings;
  whole.crop.reset();
  whole.autoCrop = false;
  FilmAnalysis uncut = analysis;
  uncut.crop = NormRect::full;
  ExportOptions options;
  options.colorSpace = ExportColorSpace::adobeRGB;
  options.longEdge = longEdge;
  fs::create_directories(out);
  const auto written =
      Converter::exportScan(scan, whole, uncut, {ExportFormat::tiff16}, out, true, options);
  const auto chromas = greyChromas(written.at(0), negative);
  printed.chroma = *std::max_element(chromas.begin(), chromas.end());
  return printed;
}

std::string describe(const char* what, double angle, const Printed& p, const FilmAnalysis& a) {
  char row[256];
  std::snprintf(row, sizeof row,
                "%-58s skew %.1f: spread %.4f, C* %.3f, darkest %.0f %.0f %.0f, base %.3f %.3f "
                "%.3f",
                what, angle, p.greys.spread, p.chroma, p.greys.darkest[0] * 255,
                p.greys.darkest[1] * 255, p.greys.darkest[2] * 255, a.dMin[0], a.dMin[1],
                a.dMin[2]);
  return row;
}

void expectNeutral(const Printed& p) {
  EXPECT_LT(p.greys.spread, 0.02);
  EXPECT_LE(p.chroma, 1.0);
  EXPECT_TRUE(p.greys.ordered);
}

// A bit of the light table around the strip, and a deep shadow in the picture that is thinner
// in red than any grey step.
HardEdgedNegative shadowedNegative(int64_t width, int64_t height) {
  HardEdgedNegative negative;
  negative.width = width;
  negative.height = height;
  negative.surroundFraction = 0.01;
  negative.colouredShadow = true;
  return negative;
}

struct Framing {
  const char* name;
  bool autoCrop;
  std::optional<NormRect> crop;
};

// In the negative's own proportions: the picture spans 0.12…0.88, the clear film 0.01…0.99.
const Framing kFramings[] = {
    {"no crop", false, std::nullopt},
    {"auto-crop", true, std::nullopt},
    {"crop on the picture's edge", false, NormRect{0.12, 0.12, 0.76, 0.76}},
    {"crop 4 % inside", false, NormRect{0.16, 0.16, 0.68, 0.68}},
    {"crop into the border on the left", false, NormRect{0.08, 0.14, 0.78, 0.72}},
};

ConversionSettings framed(const Framing& framing, double angle) {
  ConversionSettings settings;
  settings.skewDegrees = angle;
  settings.autoCrop = framing.autoCrop;
  settings.crop = framing.crop;
  return settings;
}

// A few percent of light table around the strip, from a sliver to the usual camera-scan
// framing (wider than a tenth of the scan in all), measured on the full decode and on a
// thumbnail's 320 pixels.
TEST(CropMeasurement, GreyStepsPrintNeutralWhateverTheCrop) {
  const double surrounds[] = {0.01, 0.05};
  const double angles[] = {1.5, 0.0};
  for (const double surround : sanitizerSample(surrounds)) {
    HardEdgedNegative negative = shadowedNegative(1224, 816);
    negative.surroundFraction = surround;
    for (const double angle : sanitizerSample(angles)) {
      TempDir dir;
      const fs::path scan = writeScan(dir.path(), negative, angle);
      const LinearImage decoded = Decoder::decode(scan, 0, false, 1);
      const LinearImage thumbnail = Decoder::decode(scan, 0, false, 320.0 / 1224);
      for (const Framing& framing : kFramings)
        for (const LinearImage* measured : {&decoded, &thumbnail}) {
          const ConversionSettings settings = framed(framing, angle);
          const FilmAnalysis analysis = Converter::analyze(*measured, settings);
          const Printed printed =
              printAndExport(scan, decoded, analysis, settings, negative, dir / "out");
          char what[96];
          std::snprintf(what, sizeof what, "%s, surround %.2f, %ld px", framing.name, surround,
                        long(measured->width()));
          const std::string row = describe(what, angle, printed, analysis);
          std::printf("%s\n", row.c_str());
          SCOPED_TRACE(row);
          expectNeutral(printed);
        }
    }
  }
}

// Every stored crop of a scan whose frame is found shares the framing record's measurement, so a
// crop change needs no new one.
TEST(CropMeasurement, StoredCropsShareTheFramesMeasurement) {
  const HardEdgedNegative negative = shadowedNegative(1224, 816);
  LinearImage scan(negative.width, negative.height);
  const auto pattern = negative.pattern();
  for (int64_t y = 0; y < scan.height(); ++y)
    for (int64_t x = 0; x < scan.width(); ++x) {
      const auto value = pattern(x, y);
      std::copy(value.begin(), value.end(), scan.mutableRow(y) + 4 * x);
    }
  for (const double angle : {0.0, 1.5})
    for (const Framing& cropped : {kFramings[2], kFramings[3], kFramings[4]}) {
      SCOPED_TRACE(std::string(cropped.name) + " at " + std::to_string(angle));
      const ConversionSettings settings = framed(cropped, angle);
      const FilmAnalysis framing = Converter::analyze(scan, Converter::framingSettings(settings));
      ASSERT_TRUE(framing.autoCropped);
      const Converter::CropMeasurement measured =
          Converter::analyzeSharingTheFrame(scan, settings);
      EXPECT_EQ(measured.analysis, Converter::withStoredCrop(framing, settings));
      EXPECT_EQ(measured.framed, framing);
      EXPECT_EQ(measured.analysis, Converter::analyze(scan, settings));
      EXPECT_EQ(measured.analysis.crop, *settings.crop);
      EXPECT_FALSE(measured.analysis.autoCropped);
    }
}

// A 24-megapixel scan measured on the preview's 2400-pixel decode, exported in full. Under the
// sanitizers a 4-megapixel one takes the same path in a sixth of the time.
TEST(CropMeasurement, LargeScanCroppedInsideAndSkewedPrintsNeutral) {
  const HardEdgedNegative negative =
      kUnderSanitizers ? shadowedNegative(2400, 1600) : shadowedNegative(6000, 4000);
  TempDir dir;
  const double angle = 1.5;
  const fs::path scan = writeScan(dir.path(), negative, angle);
  const LinearImage preview = Decoder::decode(scan, 0, false, 0.4);
  const ConversionSettings settings = framed(kFramings[3], angle);
  const FilmAnalysis analysis = Converter::analyze(preview, settings);
  const Printed printed =
      printAndExport(scan, preview, analysis, settings, negative, dir / "out", 1500);
  const std::string row =
      describe(kUnderSanitizers ? "4 MP, crop 4 % inside" : "24 MP, crop 4 % inside", angle,
               printed, analysis);
  std::printf("%s\n", row.c_str());
  SCOPED_TRACE(row);
  expectNeutral(printed);
}

// Three cropped frames of one roll, two with a deep coloured shadow and one without: the balance
// learned from them keeps every frame neutral.
TEST(CropMeasurement, RollBalanceOfCroppedFramesPrintsNeutral) {
  struct Frame {
    bool shadow;
    Framing framing;
  } frames[] = {{true, kFramings[3]}, {true, kFramings[1]}, {false, kFramings[2]}};
  TempDir dir;
  std::vector<fs::path> scans;
  std::vector<HardEdgedNegative> negatives;
  std::vector<FilmAnalysis> unbalanced;
  for (size_t i = 0; i < std::size(frames); ++i) {
    HardEdgedNegative negative = shadowedNegative(1224, 816);
    negative.colouredShadow = frames[i].shadow;
    const fs::path folder = dir / std::to_string(i);
    fs::create_directories(folder);
    scans.push_back(writeScan(folder, negative, 0));
    negatives.push_back(negative);
    unbalanced.push_back(Converter::analyzeWithoutRollBalance(
        Decoder::decode(scans.back(), 0, false, 1), framed(frames[i].framing, 0)));
  }
  const auto balance = RollBalance::learn(unbalanced);
  ASSERT_TRUE(balance);
  for (size_t i = 0; i < std::size(frames); ++i) {
    ConversionSettings settings = framed(frames[i].framing, 0);
    settings.rollBalance = balance;
    const LinearImage decoded = Decoder::decode(scans[i], 0, false, 1);
    const FilmAnalysis analysis = Converter::analyze(decoded, settings);
    const Printed printed = printAndExport(scans[i], decoded, analysis, settings, negatives[i],
                                           scans[i].parent_path() / "out");
    const std::string row = describe(frames[i].framing.name, 0, printed, analysis);
    std::printf("roll: %s\n", row.c_str());
    SCOPED_TRACE(row);
    expectNeutral(printed);
  }
}

// Without clear film beside the picture the measurement is the frame's alone, exactly, where the
// frame is found, and the whole scan's where it is not, whatever the crop: the picture filling
// the scan, a holder right at the picture, bare light right at the picture, and any slide. A
// negative's thin end is then the picture's own, read on the scan reduced to a thumbnail's size.
TEST(CropMeasurement, ScansWithoutClearFilmMeasureTheFrameAlone) {
  const LightTableScan table = makeLightTableScan(1200, 800);
  const LinearImage picture = Geometry::straightenAndCrop(table.image, 0, table.frame);
  const auto surrounded = [&](float surround) {
    // The picture inside a tenth of the scan's side of one value all round.
    LinearImage scan(1200, 800);
    for (int64_t y = 0; y < 800; ++y)
      for (int64_t x = 0; x < 1200; ++x) {
        float* out = scan.mutableRow(y) + 4 * x;
        const int64_t px = (x - 120) * picture.width() / 960, py = (y - 80) * picture.height() / 640;
        const bool inside = x >= 120 && x < 1080 && y >= 80 && y < 720;
        for (int c = 0; c < 3; ++c)
          out[c] = inside ? picture.row(py)[4 * px + c] : surround;
        out[3] = 1;
      }
    return scan;
  };
  // A slide's clear surround is not film base: slides measure their frame alone too.
  const struct {
    const char* what;
    LinearImage scan;
    FilmMode mode;
  } scans[] = {{"picture filling the scan", picture, FilmMode::colorNegative},
               {"holder at the picture", surrounded(0.0008f), FilmMode::colorNegative},
               {"bare light at the picture", surrounded(0.95f), FilmMode::colorNegative},
               {"bare light at a black-and-white picture", surrounded(0.95f), FilmMode::bwNegative},
               {"slide in its rebate", table.image, FilmMode::positive}};
  const Framing framings[] = {kFramings[1], kFramings[3]};
  for (const auto& s : scans) {
    for (const Framing& framing : framings) {
      SCOPED_TRACE(std::string(s.what) + ", " + framing.name);
      ConversionSettings settings = framed(framing, 0);
      settings.mode = s.mode;
      // The frame's measurement as the detector and the record place it.
      const AutoCrop::Result frame = AutoCrop::detect(s.scan, settings.mode);
      // Where no frame is found, a crop shows no more of the film than the whole scan does.
      NormRect region = NormRect::full;
      if (frame.found) region = frame.rect.inset(settings.autoCropMargin).clamped(0.02);
      const FilmAnalysis alone = Analyzer::analyze(
          Geometry::straightenAndCrop(s.scan, 0, region), settings, 1'000'000);
      const FilmAnalysis analysis = Converter::analyze(s.scan, settings);
      EXPECT_EQ(analysis.baseTransmission, alone.baseTransmission);
      EXPECT_EQ(analysis.samples, alone.samples);
      if (s.mode != FilmMode::positive) {
        const FilmAnalysis reduced =
            Analyzer::analyze(LanczosResampler::reduced(s.scan, ScanSweep::thumbnailEdge), 0,
                              region, settings, 1'000'000,
                              -std::numeric_limits<double>::infinity());
        EXPECT_EQ(analysis.dMin, reduced.dMin);
        EXPECT_EQ(analysis.dMax, alone.dMax);
        continue;
      }
      // A slide's channels share one range, wide enough to hold each channel's thin end.
      for (size_t c = 0; c < 3; ++c) {
        EXPECT_NEAR(analysis.dMax[c] - analysis.dMin[c], analysis.dMax[0] - analysis.dMin[0], 1e-9);
        EXPECT_LE(analysis.dMin[c], alone.dMin[c] + 1e-6);
      }
    }
  }
}

}  // namespace

}  // namespace crop_measurement_test
