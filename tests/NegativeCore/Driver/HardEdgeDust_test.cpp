// Dust finding on scans of hard-edged charts: a clean chart of grey steps with pin-sharp edges,
// colour and black-and-white, as a camera DNG and as a TIFF, must not be offered its edges as
// dust by either scan pass; the same chart with specks and hairs on it still gets them found,
// and removing every find heals the dust while the edges stay as sharp as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <set>
#include <string>

#include "Conversion/Decoder.h"
#include "Driver/Converter.h"
#include "Driver/DustPasses.h"
#include "Dust/DustModel.h"
#include "Dust/Healer.h"
#include "TestSupport/HardEdgedNegative.h"
#include "TestSupport/SanitizerSample.h"
#include "TestSupport/TempDir.h"

namespace hard_edge_dust_test {

namespace fs = std::filesystem;

namespace {

// One chart variant: grey steps or the colour chart, colour or black-and-white, written as a DNG
// or as a TIFF; negativeFor and write read these flags.
struct Chart {
  const char* name;
  bool blackAndWhite;
  bool dng;
  bool colourChart;
};

// The tests below pick charts by index (3 is the black-and-white grey-step TIFF, 4 the
// colour-chart DNG, 5 the black-and-white colour-chart TIFF), so reordering this table changes
// what they test.
constexpr Chart charts[] = {
    {"grey steps, colour DNG", false, true, false},
    {"grey steps, black-and-white DNG", true, true, false},
    {"grey steps, colour TIFF", false, false, false},
    {"grey steps, black-and-white TIFF", true, false, false},
    {"colour chart, colour DNG", false, true, true},
    {"colour chart, black-and-white TIFF", true, false, true},
};

// Repairs the user is offered: a single spot alone, a chain once.
size_t repairCount(const std::vector<Spot>& spots) {
  // Keyed by the group's id when a spot belongs to a chain, else by its own id, so a chain counts
  // once: three spots sharing one group plus two lone spots make 3 repairs.
  std::set<Uuid> repairs;
  for (const Spot& s : spots) repairs.insert(s.group ? *s.group : s.id);
  return repairs.size();
}

// Bundles the written file, its decode and its analysis, so both dust passes and the healer see
// the same inputs.
struct Scan {
  fs::path file;
  LinearImage image;
  FilmAnalysis analysis;
};

// The stem keeps the clean and dusty files of one chart apart in the same folder; the decode is at
// scale 1.0, and the analysis uses default settings whatever the chart's mode.
Scan write(const fs::path& dir, const HardEdgedNegative& negative, const Chart& chart,
           const std::string& stem) {
  const fs::path file = dir / (stem + (chart.dng ? ".dng" : ".tif"));
  if (chart.dng)
    writeHardEdgedDng(file, negative);
  else
    writeHardEdgedTiff(file, negative);
  LinearImage image = Decoder::decode(file, 0, false, 1.0);
  const FilmAnalysis analysis = Converter::analyze(image, ConversionSettings{});
  return {file, std::move(image), analysis};
}

// Only the 24-megapixel test passes a size; every other test draws at the default 1224 by 816.
HardEdgedNegative negativeFor(const Chart& chart, int64_t width = 1224, int64_t height = 816) {
  HardEdgedNegative negative;
  negative.width = width;
  negative.height = height;
  negative.blackAndWhite = chart.blackAndWhite;
  negative.colourChart = chart.colourChart;
  return negative;
}

// Lists finds in pixels for failure messages; the radius is scaled by the longer side, the same
// way onDust below turns s.r into pixels.
std::string where(const std::vector<Spot>& spots, const LinearImage& image) {
  std::string text;
  char line[96];
  for (const Spot& s : spots) {
    std::snprintf(line, sizeof line, " (%.0f, %.0f r %.1f%s)", s.x * image.width(),
                  s.y * image.height(), s.r * std::max(image.width(), image.height()),
                  s.group ? " chain" : "");
    text += line;
  }
  return text;
}

TEST(HardEdgeDust, ACleanChartIsOfferedAtMostOneFind) {
  ASSERT_TRUE(DustModel::isAvailable());
  TempDir dir;
  for (const Chart& chart : sanitizerSample(charts)) {
    const Scan scan = write(dir.path(), negativeFor(chart), chart, "clean");
    ConversionSettings settings;
    settings.mode = chart.blackAndWhite ? FilmMode::bwNegative : FilmMode::colorNegative;
    const auto model = Converter::detectDustWithModel(scan.file, scan.image, scan.analysis,
                                                      settings, 0.5);
    ASSERT_TRUE(model);
    const auto classic = Converter::detectDust(scan.image, scan.analysis, settings, 0.5);
    std::printf("%s: model %zu repairs (%zu spots), classic %zu repairs\n", chart.name,
                repairCount(*model), model->size(), repairCount(classic));
    EXPECT_LE(repairCount(*model), 1u) << chart.name << where(*model, scan.image);
    EXPECT_LE(repairCount(classic), 1u) << chart.name << where(classic, scan.image);
  }
}

// The largest change of any pixel's density between two images of one size.
float largestDensityChange(const LinearImage& a, const LinearImage& b) {
  float largest = 0;
  for (size_t i = 0; i < a.valueCount(); ++i) {
    // Every fourth value is a pixel's alpha, not a colour, so it is skipped.
    if (i % 4 == 3) continue;
    // The floor of 1e-5 keeps log10 finite for black or zero values, capping any density at 5.
    const float da = -std::log10(std::max(a.pixels()[i], 1e-5f));
    const float db = -std::log10(std::max(b.pixels()[i], 1e-5f));
    largest = std::max(largest, std::abs(da - db));
  }
  return largest;
}

// Heals every model find on a clean chart and checks no pixel's density moves by more than 0.01.
TEST(HardEdgeDust, RemovingEveryFindLeavesACleanChartAsItWas) {
  ASSERT_TRUE(DustModel::isAvailable());
  TempDir dir;
  const Chart cleanCharts[] = {charts[3], charts[4], charts[5]};
  for (const Chart& chart : sanitizerSample(cleanCharts)) {
    const Scan scan = write(dir.path(), negativeFor(chart), chart, "clean");
    ConversionSettings settings;
    settings.mode = chart.blackAndWhite ? FilmMode::bwNegative : FilmMode::colorNegative;
    auto finds = *Converter::detectDustWithModel(scan.file, scan.image, scan.analysis, settings,
                                                 0.5);
    LinearImage healed = scan.image;
    Healer::apply(healed, finds);
    // The chart has no grain: its edges stay exactly where and as sharp as they were.
    EXPECT_LE(largestDensityChange(healed, scan.image), 0.01f)
        << chart.name << where(finds, scan.image);
  }
}

TEST(HardEdgeDust, DustOnTheChartIsFoundAndRemovedWhileTheEdgesStay) {
  ASSERT_TRUE(DustModel::isAvailable());
  TempDir dir;
  // The colour-chart DNG and the black-and-white grey-step TIFF, each drawn again with specks and
  // hairs.
  const Chart dustyCharts[] = {charts[4], charts[3]};
  for (const Chart& chart : sanitizerSample(dustyCharts)) {
    const HardEdgedNegative clean = negativeFor(chart);
    // The clean chart is written too, as the reference for the healed specks' densities.
    const HardEdgedNegative dusty = clean.withDust();
    const Scan cleanScan = write(dir.path(), clean, chart, "clean");
    const Scan scan = write(dir.path(), dusty, chart, "dusty");
    ConversionSettings settings;
    settings.mode = chart.blackAndWhite ? FilmMode::bwNegative : FilmMode::colorNegative;
    const auto finds =
        *Converter::detectDustWithModel(scan.file, scan.image, scan.analysis, settings, 0.5);
    std::printf("%s with dust: model %zu repairs (%zu spots)\n", chart.name, repairCount(finds),
                finds.size());
    // Spot coordinates are normalised, while the dust is given in pixels; w and h convert between
    // them.
    const double w = double(scan.image.width()), h = double(scan.image.height());
    for (const auto& speck : dusty.specks)
      EXPECT_TRUE(std::any_of(finds.begin(), finds.end(), [&](const Spot& s) {
        // A speck is found when some find's centre lies within its radius plus 3 pixels.
        return std::hypot(s.x * w - speck.x, s.y * h - speck.y) <= speck.radius + 3;
      })) << chart.name << " speck at " << speck.x << ", " << speck.y << where(finds, scan.image);
    for (const auto& line : dusty.lines)
      EXPECT_TRUE(std::any_of(finds.begin(), finds.end(), [&](const Spot& s) {
        // A hair counts as found only by a chain spot near its midpoint: for a hair from (100,
        // 100) to (160, 180) the length is 100 and the midpoint (130, 140), so the spot's centre
        // must lie within 54 pixels of it.
        return s.group && std::hypot(s.x * w - (line.x0 + line.x1) / 2,
                                     s.y * h - (line.y0 + line.y1) / 2) <
                              std::hypot(line.x1 - line.x0, line.y1 - line.y0) / 2 + 4;
      })) << chart.name << " hair at " << line.x0 << ", " << line.y0;
    // Besides the dust, at most one repair: every find lies on dust, but one.
    const auto onDust = [&](const Spot& s) {
      // The find's own pixel radius widens both tests, so a large spot overlapping dust still
      // counts as on it.
      const double x = s.x * w, y = s.y * h, r = s.r * std::max(w, h);
      const bool speck = std::any_of(dusty.specks.begin(), dusty.specks.end(), [&](const auto& d) {
        return std::hypot(x - d.x, y - d.y) <= d.radius + r + 2;
      });
      const bool line = std::any_of(dusty.lines.begin(), dusty.lines.end(), [&](const auto& l) {
        // The hair is widened by r + 2 on each side, and any cover above zero at the find's centre
        // counts.
        return DustyScan::coverOf(DustyScan::Line{l.x0, l.y0, l.x1, l.y1, l.width + 2 * (r + 2)},
                                  x, y) > 0;
      });
      return speck || line;
    };
    std::vector<Spot> stray;
    std::copy_if(finds.begin(), finds.end(), std::back_inserter(stray),
                 [&](const Spot& s) { return !onDust(s); });
    // Finds off every speck and hair are grouped into repairs the same way, and at most one may
    // remain.
    EXPECT_LE(repairCount(stray), 1u) << chart.name << where(stray, scan.image);
    // Healed, the specks are gone: the speck centres come back to the clean chart's density.
    LinearImage healed = scan.image;
    Healer::apply(healed, finds);
    const auto density = [](const LinearImage& image, const DustyScan::Speck& s) {
      // Reads the single pixel at the speck's centre, its coordinates truncated to whole pixels,
      // as Rec. 709 luminance turned into a density.
      const float* p = image.row(int64_t(s.y)) + int64_t(s.x) * 4;
      return -std::log10(std::max(0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2], 1e-5f));
    };
    // Healing must bring each speck's centre back to within 0.05 of the clean chart's density
    // there.
    for (const auto& speck : dusty.specks)
      EXPECT_NEAR(density(healed, speck), density(cleanScan.image, speck), 0.05)
          << chart.name << " speck at " << speck.x << ", " << speck.y;
  }
}

// About a minute: the clean colour chart at 24 megapixels, as a camera DNG, at the model pass's
// own size. Run with --gtest_also_run_disabled_tests.
TEST(HardEdgeDust, DISABLED_ACleanChartOf24MegapixelsIsOfferedAtMostOneFind) {
  ASSERT_TRUE(DustModel::isAvailable());
  TempDir dir;
  // At 6000 by 4000 the colour-chart DNG is decoded in full; unlike the tests above, settings keep
  // their default mode.
  const Scan scan = write(dir.path(), negativeFor(charts[4], 6000, 4000), charts[4], "clean");
  ConversionSettings settings;
  const auto model =
      Converter::detectDustWithModel(scan.file, scan.image, scan.analysis, settings, 0.5);
  ASSERT_TRUE(model);
  const auto classic = Converter::detectDust(scan.image, scan.analysis, settings, 0.5);
  std::printf("%s, 24 MP: model %zu repairs (%zu spots), classic %zu repairs\n", charts[4].name,
              repairCount(*model), model->size(), repairCount(classic));
  EXPECT_LE(repairCount(*model), 1u) << where(*model, scan.image);
  EXPECT_LE(repairCount(classic), 1u) << where(classic, scan.image);
}

}  // namespace

}  // namespace hard_edge_dust_test
