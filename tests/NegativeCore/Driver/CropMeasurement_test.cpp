// A crop decides what is printed, never the colours: on a colour negative scanned with its clear
// film border and the light table around it, the grey steps print neutral whether the scan is
// uncropped, auto-cropped or cropped by hand, straight or skewed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "Conversion/Decoder.h"
#include "Conversion/Geometry.h"
#include "Driver/Converter.h"
#include "Driver/ExportScan.h"
#include "Print/Pipeline.h"
#include "TestSupport/HardEdgedNegative.h"
#include "TestSupport/ScanFixtures.h"
#include "TestSupport/TempDir.h"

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

struct Greys {
  double spread = 0;                // the largest channel spread of a step's mean print value
  bool ordered = true;              // thinner steps print darker
  std::array<double, 3> darkest{};  // the print of the thinnest step
};

// The print of the whole scan with the analysis (the print is the same value for every pixel of
// one transmission), read at the middles of the grey steps.
Greys printedGreys(const LinearImage& scan, const FilmAnalysis& analysis,
                   const ConversionSettings& settings, const HardEdgedNegative& negative) {
  const PrintImage print = Pipeline::render(scan, analysis, settings);
  Greys greys;
  double previous = -1;
  for (int k = 0; k < HardEdgedNegative::steps; ++k) {
    const NormRect r = negative.stepRect(k);
    const NormPoint middle = unstraightenedPoint(scan.width(), scan.height(), r.x + r.w / 2,
                                                 r.y + r.h / 2, settings.skewDegrees);
    const auto cx = int64_t(middle.x * double(scan.width()));
    const auto cy = int64_t(middle.y * double(scan.height()));
    const int64_t half = std::max<int64_t>(2, int64_t(r.w * double(scan.width()) / 8));
    std::array<double, 3> mean{};
    int64_t count = 0;
    for (int64_t y = cy - half; y <= cy + half; ++y)
      for (int64_t x = cx - half; x <= cx + half; ++x, ++count)
        for (int c = 0; c < 3; ++c) mean[c] += print.row(y)[3 * x + c];
    for (double& m : mean) m /= double(count);
    if (k == 0) greys.darkest = mean;
    greys.spread = std::max(greys.spread, *std::max_element(mean.begin(), mean.end()) -
                                              *std::min_element(mean.begin(), mean.end()));
    const double level = (mean[0] + mean[1] + mean[2]) / 3;
    if (level <= previous) greys.ordered = false;
    previous = level;
  }
  return greys;
}

struct Framing {
  const char* name;
  bool autoCrop;
  std::optional<NormRect> crop;
};

// In the negative's own proportions: the picture spans 0.12…0.88, the clear film 0.05…0.95.
const Framing kFramings[] = {
    {"no crop", false, std::nullopt},
    {"auto-crop", true, std::nullopt},
    {"crop on the picture's edge", false, NormRect{0.12, 0.12, 0.76, 0.76}},
    {"crop 4 % inside", false, NormRect{0.16, 0.16, 0.68, 0.68}},
    {"crop into the border on the left", false, NormRect{0.08, 0.14, 0.78, 0.72}},
};

TEST(CropMeasurement, GreyStepsPrintNeutralWhateverTheCrop) {
  HardEdgedNegative negative;
  negative.surroundFraction = 0.01;
  negative.colouredShadow = true;
  for (const double angle : {0.0, 1.5}) {
    TempDir dir;
    const fs::path scan = writeScan(dir.path(), negative, angle);
    const LinearImage decoded = Decoder::decode(scan, 0, false, 1);
    for (const Framing& framing : kFramings) {
      ConversionSettings settings;
      settings.skewDegrees = angle;
      settings.autoCrop = framing.autoCrop;
      settings.crop = framing.crop;
      const FilmAnalysis analysis = Converter::analyze(decoded, settings);
      const Greys greys = printedGreys(decoded, analysis, settings, negative);

      // The export of the whole frame with that measurement, in Adobe RGB.
      ConversionSettings whole = settings;
      whole.crop.reset();
      whole.autoCrop = false;
      FilmAnalysis uncut = analysis;
      uncut.crop = NormRect::full;
      ExportOptions options;
      options.colorSpace = ExportColorSpace::adobeRGB;
      const fs::path out = dir / "out";
      fs::create_directories(out);
      const auto written =
          Converter::exportScan(scan, whole, uncut, {ExportFormat::tiff16}, out, true, options);
      const auto chromas = greyChromas(written.at(0), negative);
      const double chroma = *std::max_element(chromas.begin(), chromas.end());

      char row[256];
      std::snprintf(row, sizeof row,
                    "%-34s skew %.1f: spread %.4f, C* %.3f, darkest %.0f %.0f %.0f, base %.3f "
                    "%.3f %.3f",
                    framing.name, angle, greys.spread, chroma, greys.darkest[0] * 255,
                    greys.darkest[1] * 255, greys.darkest[2] * 255, analysis.dMin[0],
                    analysis.dMin[1], analysis.dMin[2]);
      std::printf("%s\n", row);
      SCOPED_TRACE(row);
      EXPECT_LT(greys.spread, 0.02);
      EXPECT_LE(chroma, 1.0);
      EXPECT_TRUE(greys.ordered);
    }
  }
}

}  // namespace
