// The dust passes: the near rule and the merging of chains and opposite specks, the classic scan
// pass (ceiling by film type, the tuning switches, clone sources), the model pass with the
// bundled model on a synthetic negative (its finds, the luminance dump, the size it renders at,
// the silent failure without a model, a near-opaque speck the print hides, a large speck the
// print clips beside an edge, the picture's dots on random scenes, a speck found with the
// picture's dark line or dot, one the print hides beside a dark line), the blank-frame pass and
// the public detector entry.
// Tests that change the detector tuning put the old value back when they end.
#include "Driver/DustPasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

#include "Conversion/FlatField.h"
#include "Driver/Converter.h"
#include "Dust/DustDetection.h"
#include "Dust/DustDetectorTuning.h"
#include "Dust/DustModel.h"
#include "MeasuringAids/FlatFieldDust.h"
#include "Record/SpotPath.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/DustSweep.h"
#include "TestSupport/DustyScan.h"
#include "TestSupport/FindsText.h"
#include "TestSupport/SanitizerSample.h"
#include "TestSupport/ScanFixtures.h"
#include "TestSupport/TempDir.h"
#include "TestSupport/ThreadLimit.h"

namespace dust_passes_test {

namespace fs = std::filesystem;

namespace {

using DustDetector::Tuning;

class WithTuning : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = DustDetector::tuning(); }
  void TearDown() override { DustDetector::setTuning(saved_); }
  static void change(const std::function<void(Tuning&)>& f) { DustDetector::updateTuning(f); }

 private:
  Tuning saved_;
};

LinearImage imageOf(const DustyScan::FlatScan& scan) {
  LinearImage image(scan.width(), scan.height());
  std::memcpy(image.mutablePixels(), scan.pixels(), image.valueCount() * sizeof(float));
  return image;
}

Spot spotAt(double x, double y, double r) { return makeSpot(x, y, r); }

// Whether some find lies within `pixels` of (x, y), in pixels of the width × height scan.
bool foundNear(const std::vector<Spot>& spots, double x, double y, int64_t width, int64_t height,
               double pixels) {
  return std::any_of(spots.begin(), spots.end(), [&](const Spot& s) {
    return std::hypot(s.x * width - x, s.y * height - y) <= pixels;
  });
}

// ---- Near rule and merging ----

TEST(DustMerging, NearMeasuresBothAxesByTheLongSide) {
  // A landscape scan 300 × 200: 10 rows apart are 10 · 300/200 = 15 units of the long side.
  const int64_t L = 300;
  const Spot a = spotAt(0.5, 0.5, 5.0 / L);
  const Spot b = spotAt(0.5, 0.5 + 10.0 / 200, 5.0 / L);
  EXPECT_FALSE(DustDetector::isNear(a, b, L));  // 15 ≥ 5 + 2
  const Spot wide = spotAt(0.5, 0.5 + 10.0 / 200, 13.5 / L);
  EXPECT_TRUE(DustDetector::isNear(a, wide, L));  // 15 < 13.5 + 2
  const Spot side = spotAt(0.5 + 6.9 / L, 0.5, 5.0 / L);
  EXPECT_TRUE(DustDetector::isNear(a, side, L));  // 6.9 < 7
}

TEST(DustMerging, AChainNearAnySpotIsDroppedWholeAndEarlierChainsCount) {
  const int64_t L = 1000;
  std::vector<Spot> result = {spotAt(0.5, 0.5, 3.0 / L)};
  const auto clashing = alongPath({{0.45, 0.504}, {0.55, 0.504}}, L, L, 2.0 / L);  // 4 < 3 + 2
  const auto clear = alongPath({{0.1, 0.1}, {0.2, 0.1}}, L, L, 2.0 / L);
  const auto nearClear = alongPath({{0.1, 0.103}, {0.2, 0.103}}, L, L, 2.0 / L);  // 3 < 2 + 2
  DustDetector::mergeChains(result, {clashing, clear, nearClear}, L);
  ASSERT_EQ(result.size(), 1 + clear.size());
  EXPECT_EQ(result[0].id.toString().size(), 36u);
  EXPECT_EQ(result[1].group, clear[0].group);
  EXPECT_EQ(result.back().group, clear[0].group);
}

TEST(DustMerging, OppositeSpecksNearTheResultOrEachOtherAreDropped) {
  const int64_t L = 1000;
  std::vector<Spot> result = {spotAt(0.5, 0.5, 3.0 / L)};
  const Spot onTop = spotAt(0.504, 0.5, 1.0 / L);  // 4 < 3 + 2
  const Spot apart = spotAt(0.3, 0.3, 2.0 / L);
  const Spot nextToApart = spotAt(0.303, 0.3, 1.0 / L);  // 3 < 2 + 2, against the appended one
  const Spot farther = spotAt(0.506, 0.5, 1.0 / L);      // 6 ≥ 5
  DustDetector::mergeSpecks(result, {onTop, apart, nextToApart, farther}, L);
  ASSERT_EQ(result.size(), 3u);
  EXPECT_EQ(result[1].id, apart.id);
  EXPECT_EQ(result[2].id, farther.id);
}

// ---- Classic scan pass ----

using ClassicPass = WithTuning;

TEST_F(ClassicPass, NegativesGetADensityCeilingSlidesDoNot) {
  DustyScan::FlatScan flat(200, 160);
  flat.add(100, 80, 2, 2, 0.5f);
  const LinearImage scan = imageOf(flat);
  FilmAnalysis analysis;
  analysis.dMax = {0.1, 0.1, 0.1};  // ceiling 0.18: the speck's density of 1.0 lies above it
  ConversionSettings settings;
  for (const auto& [mode, score] :
       {std::pair{FilmMode::bwNegative, 1.0}, {FilmMode::positive, 4.0 / 5}}) {
    settings.mode = mode;
    const auto spots = Converter::detectDust(scan, analysis, settings, 0.5);
    ASSERT_EQ(spots.size(), 1u);
    // Over the ceiling a find gains two votes.
    EXPECT_DOUBLE_EQ(*spots[0].score, score) << toString(mode);
    EXPECT_TRUE(spots[0].sx && spots[0].sy);
  }
}

TEST_F(ClassicPass, SwitchesDecideHairsAndLighterSpecks) {
  const DustyScan::Line hair{800, 600, 800 + 200 * 0.8660254, 600 + 200 * 0.5, 2, 0.3f};
  const LinearImage scan =
      DustyScan::make({}, {{600, 400, 3, 0.6f}, {1600, 1000, 3, -0.6f}}, {hair});
  const int64_t width = scan.width(), height = scan.height();
  ConversionSettings settings;
  const FilmAnalysis analysis = Converter::analyze(scan, settings);
  auto hasChain = [](const std::vector<Spot>& spots) {
    return std::any_of(spots.begin(), spots.end(), [](const Spot& s) { return s.group; });
  };

  const auto all = Converter::detectDust(scan, analysis, settings, 0.5);
  EXPECT_TRUE(foundNear(all, 600, 400, width, height, 3));
  EXPECT_TRUE(foundNear(all, 1600, 1000, width, height, 3));
  EXPECT_TRUE(hasChain(all));
  for (const Spot& s : all) {
    ASSERT_TRUE(s.sx && s.sy);
    EXPECT_GT(std::hypot((*s.sx - s.x) * width, (*s.sy - s.y) * height), s.r * width);
  }

  change([](Tuning& t) { t.hairFinder = false; });
  EXPECT_FALSE(hasChain(Converter::detectDust(scan, analysis, settings, 0.5)));
  change([](Tuning& t) { t.darkSpecks = false; });
  const auto denserOnly = Converter::detectDust(scan, analysis, settings, 0.5);
  EXPECT_TRUE(foundNear(denserOnly, 600, 400, width, height, 3));
  EXPECT_FALSE(foundNear(denserOnly, 1600, 1000, width, height, 6));
}

TEST_F(ClassicPass, PublicDetectorUsesTheCallersTestAndAddsNoSources) {
  DustyScan::FlatScan flat(300, 200);
  flat.add(60, 100, 2, 2, 0.5f);
  flat.add(240, 100, 2, 2, 0.5f);
  const auto spots = DustDetector::detect(
      flat.width(), flat.height(), flat.pixels(), 1500, false, std::nullopt,
      [](double x, double) { return x > 0.5; }, 0.5);
  ASSERT_EQ(spots.size(), 1u);
  EXPECT_DOUBLE_EQ(spots[0].x, 241.0 / 300);
  EXPECT_FALSE(spots[0].sx || spots[0].sy);
}

// ---- Model pass ----

struct DustyNegative {
  LinearImage scan;
  std::vector<DustyScan::Speck> specks;
  DustyScan::Line hair;
};

DustyNegative dustyNegative(int64_t width, int64_t height) {
  DustyScan::Options options;
  options.width = width;
  options.height = height;
  options.seed = 7;
  // Specks 3 to 12 pixels across in the print's middle tones (a white speck on an almost white
  // part of a print is the model's weak point, tools/dustnet/README.md), a hair across a light one.
  std::vector<DustyScan::Speck> specks = {
      {500, 200, 1.6, 0.7f}, {600, 450, 2.5, 0.6f}, {900, 250, 4, 0.6f}, {400, 600, 6, 0.8f}};
  DustyScan::Line hair{700, 550, 1000, 650, 2, 0.6f};
  return {DustyScan::make(options, specks, {hair}), specks, hair};
}

TEST(ModelPass, FindsSpecksAndAHairInASyntheticNegative) {
  ASSERT_TRUE(DustModel::isAvailable());
  TempDir dir;
  const auto dusty = dustyNegative(1200, 800);
  DustyScan::writeTiff(dir / "scan.tif", dusty.scan);
  ConversionSettings settings;
  const FilmAnalysis analysis = Converter::analyze(dusty.scan, settings);
  const auto spots =
      Converter::detectDustWithModel(dir / "scan.tif", dusty.scan, analysis, settings, 0.5);
  ASSERT_TRUE(spots);
  for (const auto& speck : dusty.specks)
    EXPECT_TRUE(foundNear(*spots, speck.x, speck.y, 1200, 800, speck.radius + 3))
        << speck.x << ", " << speck.y;
  const bool hairFound = std::any_of(spots->begin(), spots->end(), [&](const Spot& s) {
    return s.group && std::abs(s.x * 1200 - 850) < 160 && std::abs(s.y * 800 - 600) < 60;
  });
  EXPECT_TRUE(hairFound);
  // The specks, the hair's chain and little else: count repairs, a chain counting once.
  std::set<Uuid> repairs;
  for (const Spot& s : *spots) repairs.insert(s.group ? *s.group : s.id);
  EXPECT_LE(repairs.size(), 8u);
  for (const Spot& s : *spots) EXPECT_TRUE(s.sx && s.sy);
}

// The model pass's finds on a 600 × 400 negative of fine grain holding `specks` and `lines`.
std::vector<Spot> modelFindsOn(const std::vector<DustyScan::Speck>& specks,
                               const std::vector<DustyScan::Line>& lines = {}) {
  DustyScan::Options options;
  options.width = 600;
  options.height = 400;
  options.grain = 0.01f;
  const LinearImage scan = DustyScan::make(options, specks, lines);
  const ConversionSettings settings;
  const auto finds = Converter::modelFinds(scan, Converter::analyze(scan, settings), settings, 0.5);
  EXPECT_TRUE(finds);
  return finds.value_or(std::vector<Spot>{});
}

// A speck on a dense patch of a negative prints into the patch's white, where the model cannot
// see it: near-opaque, or passing well over a third of the light. The pass finds it on the scan,
// and nothing on the clean patch.
TEST(ModelPass, FindsASpeckOnAPatchThePrintLeavesWhite) {
  ASSERT_TRUE(DustModel::isAvailable());
  const DustyScan::Speck patch{300, 200, 70, 1.2f};
  for (const float density : {0.0f, 3.0f, 0.4f}) {
    std::vector<DustyScan::Speck> specks{patch};
    const bool dusty = density > 0;
    if (dusty) specks.push_back({320.5, 180.5, 2, density});
    const auto finds = modelFindsOn(specks);
    EXPECT_EQ(foundNear(finds, 320.5, 180.5, 600, 400, 4), dusty)
        << "density " << density << ": " << finds.size() << " finds";
    EXPECT_EQ(finds.size(), dusty ? 1u : 0u) << "density " << density;
  }
}

// A large speck on a part of a negative that prints nearly white lifts the print only to white,
// so the print shows it as one with its ground, and the darker ground in its ring made it read as
// an edge. The scan still shows its density, so it stays dust; the clean patch's edge stays clean.
TEST(ModelPass, KeepsALargeSpeckThePrintClipsBesideAnEdge) {
  ASSERT_TRUE(DustModel::isAvailable());
  const DustyScan::Speck patch{300, 200, 120, 1.0f};
  const DustyScan::Speck speck{410, 200, 8, 0.8f};  // 2 px inside the patch's edge
  for (const bool dusty : {false, true}) {
    std::vector<DustyScan::Speck> specks{patch};
    if (dusty) specks.push_back(speck);
    const auto finds = modelFindsOn(specks);
    EXPECT_EQ(foundNear(finds, speck.x, speck.y, 600, 400, speck.radius), dusty)
        << (dusty ? "dusty, " : "clean, ") << finds.size() << " finds";
  }
}

// A speck on a patch the print leaves white, touching a thin line of the picture that prints dark
// across it: the print shows the speck no lighter than its white ground, so a find holding both
// shows only the line's tone. The scan shows the speck: it is found, and the clean patch's line
// is not.
TEST(ModelPass, KeepsASpeckThePrintHidesBesideADarkLine) {
  ASSERT_TRUE(DustModel::isAvailable());
  const DustyScan::Speck patch{300, 200, 90, 1.2f};
  const DustyScan::Line line{240, 150, 360, 250, 1.2, -0.8f};
  struct Case {
    const char* what;
    DustyScan::Speck speck;
  };
  const Case cases[] = {
      {"speck passing 40 %, radius 3.5, on the line", {300, 200, 3.5, 0.4f}},
      {"speck passing 40 %, radius 3.5, over the line's edge", {300.5, 196.5, 3.5, 0.4f}},
      {"speck passing 40 %, radius 2.5, touching the line", {301.6, 198.1, 2.5, 0.4f}},
  };
  for (const Case& c : cases) {
    const auto finds = modelFindsOn({patch, c.speck}, {line});
    EXPECT_TRUE(foundNear(finds, c.speck.x, c.speck.y, 600, 400, c.speck.radius + 3))
        << c.what << ": " << finds.size() << " finds";
  }
  EXPECT_FALSE(foundNear(modelFindsOn({patch}, {line}), 300, 200, 600, 400, 60));
}

// The sweep's judgement of random scenes, the clean scene alone or with its dust; the sanitizer
// build, many times slower, takes the first scene only.
std::vector<DustSweep::Result> sweptScenes(const std::vector<uint64_t>& seeds, bool cleanOnly) {
  std::vector<DustSweep::Result> results;
  for (const uint64_t seed : sanitizerSample(seeds)) {
    TempDir dir;
    DustSweep::Options options;
    options.work = dir.path();
    options.cleanOnly = cleanOnly;
    results.push_back(DustSweep::run(seed, options));
  }
  return results;
}

// Random scenes holding a dot of the picture that the network takes for dust: a dark dot on
// gravel, a dark dot on dark texture that the find sits off, and a lilac dot on the edge between
// a white and a navy area. The clean scene is offered no repair on any of them.
TEST(ModelPass, LeavesThePicturesDotsOnRandomScenes) {
  ASSERT_TRUE(DustModel::isAvailable());
  for (const DustSweep::Result& result : sweptScenes({3006, 3119, 3214}, true)) {
    const uint64_t seed = result.seed;
    EXPECT_EQ(result.byClass[size_t(RandomScenes::Under::dot)], 0u) << "seed " << seed << "\n"
                                                                    << result.line();
  }
}

// Random scenes holding a speck the network found as part of the picture's dark line or dot, which
// the other tone then condemned: specks beside and on a thin dark line, and a speck on a dark
// scene dot. Each speck is found and removed within the grain, and the clean scene gets no
// repair off its lines.
TEST(ModelPass, KeepsASpeckFoundWithTheDarkLineOrDotItLiesBy) {
  ASSERT_TRUE(DustModel::isAvailable());
  for (const DustSweep::Result& result : sweptScenes({10172, 10062, 10400}, false)) {
    const uint64_t seed = result.seed;
    EXPECT_TRUE(result.specks > 0 && result.specksFound == result.specks) << "seed " << seed << "\n"
                                                                          << result.line();
    EXPECT_TRUE(result.removal && result.removal->within()) << "seed " << seed << "\n"
                                                            << result.line();
    EXPECT_LE(result.repairsOffLines(), 1u) << "seed " << seed;
  }
}

// Random scenes holding a small speck the network ran into a chain along a straight edge of the
// picture, which the other tone then condemned: the scan shows the speck standing out of the edge.
// Each speck is found, and the clean scene gets no repair off its lines.
TEST(ModelPass, FindsASpeckRunIntoAChainAlongAnEdgeOnRandomScenes) {
  ASSERT_TRUE(DustModel::isAvailable());
  for (const DustSweep::Result& result : sweptScenes({17347, 17430}, false)) {
    const uint64_t seed = result.seed;
    EXPECT_TRUE(result.specks > 0 && result.specksFound == result.specks) << "seed " << seed << "\n"
                                                                          << result.line();
    EXPECT_LE(result.repairsOffLines(), 1u) << "seed " << seed;
  }
}

// A user gets the same finds for a scan on every machine: neither pass may depend on how many
// threads share the work or in which order they finish.
TEST(ModelPass, BothPassesFindTheSameWhateverTheThreads) {
  ASSERT_TRUE(DustModel::isAvailable());
  DustyScan::Options options;
  options.width = 800;
  options.height = 560;
  options.seed = 11;
  std::vector<DustyScan::Speck> specks = {
      {350, 150, 1.6, 0.7f}, {450, 400, 2.5, 0.6f}, {650, 200, 4, 0.6f}, {250, 450, 6, 0.8f}};
  // Near-opaque specks on dense patches the print leaves white, found on the scan by chunks of
  // rows, and more on the open ground.
  const std::pair<double, double> patches[] = {{150, 130}, {720, 470}};
  for (const auto& [x, y] : patches) {
    specks.push_back({x, y, 60, 1.2f});
    specks.push_back({x - 14.5, y - 14.5, 2, 3.0f});
    specks.push_back({x + 15.5, y + 16.5, 1.5, 3.0f});
  }
  for (int k = 0; k < 8; ++k)
    specks.push_back({60.5 + 85 * k, 260.5 + 40 * (k % 3), 1.5 + 0.25 * (k % 4), 2.5f});
  const LinearImage scan = DustyScan::make(
      options, specks, {{500, 420, 650, 480, 2, 0.6f}, {100, 520, 350, 535, 1.5, 0.5f}});
  ConversionSettings settings;
  const FilmAnalysis analysis = Converter::analyze(scan, settings);
  std::vector<std::vector<Spot>> model;
  std::vector<std::string> classic;
  const auto run = [&] {
    const auto finds = Converter::modelFinds(scan, analysis, settings, 0.5);
    ASSERT_TRUE(finds);
    model.push_back(*finds);
    classic.push_back(findsText(Converter::detectDust(scan, analysis, settings, 0.5)));
  };
  // One thread, two, and the whole pool: each splits the rows into chunks of its own size.
  withThreads(1, run);
  withThreads(2, run);
  run();
  ASSERT_EQ(model.size(), 3u);
  for (const auto& [x, y] : patches) {
    EXPECT_TRUE(foundNear(model[0], x - 14.5, y - 14.5, 800, 560, 3)) << x;
    EXPECT_TRUE(foundNear(model[0], x + 15.5, y + 16.5, 800, 560, 3)) << x;
  }
  EXPECT_GE(std::count(classic[0].begin(), classic[0].end(), '\n'), 4);
  for (size_t k = 1; k < model.size(); ++k) {
    EXPECT_EQ(findsText(model[k]), findsText(model[0])) << k;
    EXPECT_EQ(classic[k], classic[0]) << k;
  }
}

TEST(ModelPass, DumpsTheLuminanceAtTheSizeTheModelSees) {
  TempDir dir;
  const std::string prefix = (dir / "l").string();
  setenv("KV_DUMPLUMA", prefix.c_str(), 1);
  ConversionSettings settings;
  settings.mode = FilmMode::positive;
  FilmAnalysis analysis;
  for (const auto& [width, expected] :
       {std::pair{int64_t(4005), "_4005x64.f32"}, {int64_t(4010), "_4000x64.f32"}}) {
    LinearImage image(width, 64);
    std::fill_n(image.mutablePixels(), image.valueCount(), 0.3f);
    ASSERT_TRUE(Converter::modelFinds(image, analysis, settings, 0.5)) << width;
    const fs::path dump = prefix + expected;
    ASSERT_TRUE(fs::exists(dump)) << dump;
    EXPECT_EQ(fs::file_size(dump), size_t(4) * (width == 4005 ? 4005 : 4000) * 64);
  }
  // A scan held at under 4000 pixels is decoded again from its file, at up to 4000.
  LinearImage wide(4800, 300);
  std::fill_n(wide.mutablePixels(), wide.valueCount(), 0.3f);
  DustyScan::writeTiff(dir / "wide.tif", wide);
  LinearImage proxy(2400, 150);
  std::fill_n(proxy.mutablePixels(), proxy.valueCount(), 0.3f);
  ASSERT_TRUE(Converter::detectDustWithModel(dir / "wide.tif", proxy, analysis, settings, 0.5));
  EXPECT_TRUE(fs::exists(prefix + "_4000x250.f32"));
  unsetenv("KV_DUMPLUMA");
  std::ifstream in(prefix + "_4000x250.f32", std::ios::binary);
  float first = 0;
  in.read(reinterpret_cast<char*>(&first), sizeof first);
  EXPECT_GT(first, 0.0f);
  EXPECT_LE(first, 1.0f);
}

TEST(ModelPass, AFileThatCannotBeDecodedGivesNothing) {
  TempDir dir;
  std::ofstream(dir / "broken.tif") << "not an image";
  LinearImage proxy(300, 200);
  std::fill_n(proxy.mutablePixels(), proxy.valueCount(), 0.3f);
  EXPECT_FALSE(Converter::detectDustWithModel(dir / "broken.tif", proxy, FilmAnalysis{},
                                              ConversionSettings{}, 0.5));
}

// In a copy of this executable with no resource bundle beside it and no model elsewhere: the
// model pass reports nothing, and the classic pass still finds the speck.
const bool withoutModel = [] {
  if (!std::getenv("KV_DUSTPASS_NOMODEL")) return false;
  DustyScan::FlatScan flat(200, 160);
  flat.add(100, 80, 2, 2, 0.5f);
  const LinearImage scan = imageOf(flat);
  const auto model = Converter::detectDustWithModel("/nonexistent.tif", scan, FilmAnalysis{},
                                                    ConversionSettings{}, 0.5);
  const auto classic = Converter::detectDust(scan, FilmAnalysis{}, ConversionSettings{}, 0.5);
  std::_Exit(!model && classic.size() == 1 ? 0 : 1);
}();

TEST(ModelPass, WithoutAModelThePassReportsNothingAndTheClassicPassStillFinds) {
  TempDir dir;
  fs::copy_file(ChildProcess::currentExecutable(), dir / "program");
  EXPECT_EQ(ChildProcess::run(dir / "program", {"KV_DUSTPASS_NOMODEL=1", "KV_DUSTMODEL=",
                                                "XDG_DATA_HOME=" + (dir / "data").string()}),
            0);
}

// ---- Blank-frame pass ----

TEST(BlankFramePass, FindsDustNormalisedToTheTurnedFrame) {
  TempDir dir;
  ScanFixtures::Tiff blank;
  blank.width = 600;
  blank.height = 400;
  blank.bitsPerSample = 16;
  blank.pattern = [](int64_t x, int64_t y) {
    const bool speck = std::hypot(x + 0.5 - 150, y + 0.5 - 100) < 2.5;
    const float v = speck ? 0.15f : 0.8f;
    return std::array<float, 4>{v, v, v, 1};
  };
  ScanFixtures::writeTiff(dir / "blank.tif", blank);
  const auto upright = FlatField::findDust(dir / "blank.tif", 0, false, 600);
  ASSERT_EQ(upright.size(), 1u);
  EXPECT_NEAR(upright[0].x, 150.0 / 600, 1.0 / 600);
  EXPECT_NEAR(upright[0].y, 100.0 / 400, 1.0 / 400);
  EXPECT_FALSE(upright[0].sx || upright[0].sy);
  // One quarter turn clockwise: the speck moves to column 400 − 100, row 150 of a 400 × 600 frame.
  const auto turned = FlatField::findDust(dir / "blank.tif", 1, false, 600);
  ASSERT_EQ(turned.size(), 1u);
  EXPECT_NEAR(turned[0].x, 300.0 / 400, 2.0 / 400);
  EXPECT_NEAR(turned[0].y, 150.0 / 600, 2.0 / 600);
  std::ofstream(dir / "broken.tif") << "not an image";
  EXPECT_TRUE(FlatField::findDust(dir / "broken.tif", 0, false, 600).empty());
}

}  // namespace

}  // namespace dust_passes_test
