// The dust model's runtime: tiling with margins and mirrored padding against a reference
// computed here pixel by pixel with the fixture model (one fixed 5 × 5 filter), predictions from
// several threads, the once-per-process loading (each case in a fresh process), and the turning
// of probability maps into spots.
#include "Dust/DustModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "Dust/DustModelTiles.h"
#include "Resources/ResourceBundle.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/TempDir.h"

namespace dust_model_test {

namespace fs = std::filesystem;

namespace {

// The fixture model holds one 5 × 5 filter, so every expected value below can be worked out by
// hand from fixtureWeight and fixtureBias.
const fs::path fixtures = KV_TEST_FIXTURES;
const fs::path fixtureModel = fixtures / "DustFixture5x5.onnx";

// The fixture's filter, as tools/dustnet/make_fixtures.py writes it.
float fixtureWeight(int a, int b) {
  // (5a + b) % 7 − 3 runs from −3 to 3, so the off-centre weights lie between −0.1875 and 0.1875;
  // the centre tap adds 1. Example: (0, 0) gives −3 / 16 = −0.1875, and (2, 2) gives 12 % 7 − 3 =
  // 2, so 2 / 16 + 1 = 1.125.
  return float((5 * a + b) % 7 - 3) / 16 + (a == 2 && b == 2 ? 1.0f : 0.0f);
}
// The reference adds this before any tap, so its "probability" is the plain filter sum, with no
// squashing.
constexpr float fixtureBias = 1.0f / 32;

// The probability the fixture gives pixel (x, y) of the plane when run tile by tile, worked out
// for that pixel alone: its tile, the tile's context rows and columns, the padded size, the
// mirrored source of every filter tap, zeros beyond the padded input.
float referenceProbability(const std::vector<float>& luma, int64_t width, int64_t height,
                           int64_t tile, int64_t margin, int64_t x, int64_t y) {
  // Integer division rounds down to the tile's origin. With tile 80, x = 95 gives tileLeft = 80.
  const int64_t tileTop = y / tile * tile, tileLeft = x / tile * tile;
  // The context reaches `margin` pixels before the tile, but never past the plane's first row or
  // column.
  const int64_t top = std::max<int64_t>(tileTop - margin, 0);
  const int64_t left = std::max<int64_t>(tileLeft - margin, 0);
  // The context also reaches `margin` pixels past the tile, cut at the plane's end. With width
  // 150, tile 80, margin 12 and x = 95: left = 68 and columns = min(172, 150) − 68 = 82.
  const int64_t rows = std::min(tileTop + tile + margin, height) - top;
  const int64_t columns = std::min(tileLeft + tile + margin, width) - left;
  // The side starts at 64 and grows in steps of 16 until it holds n. So 82 gives 96, and 65 gives
  // 80, as the paddedSide cases also expect.
  auto padded = [](int64_t n) {
    int64_t side = 64;
    while (side < n) side += 16;
    return side;
  };
  const int64_t paddedRows = padded(rows), paddedColumns = padded(columns);
  // Padding mirrors without repeating the edge row: with n = 30, index 30 reads 28 and index 58
  // reads 0. Once the mirror runs out (59 and on), row 0 repeats.
  auto source = [](int64_t i, int64_t n) {
    if (i < n) return i;
    const int64_t mirrored = 2 * n - 2 - i;
    return mirrored >= 0 ? mirrored : int64_t(0);
  };
  // The sum is kept in double so that the reference itself adds almost nothing to the 2e-5
  // tolerance.
  double sum = fixtureBias;
  for (int a = 0; a < 5; ++a) {
    for (int b = 0; b < 5; ++b) {
      // i and j are the tap's row and column inside the context window, with the tap offset from
      // the centre by a − 2 and b − 2.
      const int64_t i = y - top + a - 2, j = x - left + b - 2;
      // A tap before the window's first row or column, or past the padded size, counts as zero and
      // is skipped.
      if (i < 0 || j < 0 || i >= paddedRows || j >= paddedColumns) continue;
      // The mirrored window index is shifted back by the window's origin to reach the plane.
      sum += double(fixtureWeight(a, b)) *
             luma[(top + source(i, rows)) * width + left + source(j, columns)];
    }
  }
  return float(sum);
}

// A fixed seed gives the same plane, values in [0, 1), in every run and every process.
std::vector<float> randomPlane(int64_t width, int64_t height, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(0, 1);
  std::vector<float> plane(width * height);
  for (float& v : plane) v = value(random);
  return plane;
}

void expectMatchesReference(const std::vector<float>& prob, const std::vector<float>& luma,
                            int64_t width, int64_t height, int64_t tile, int64_t margin) {
  // A size mismatch stops the check here; this is also how an empty result from a failed
  // prediction shows up.
  ASSERT_EQ(prob.size(), luma.size());
  // Every wrong pixel is counted, because ++wrong runs only after the tolerance test fails. Only
  // the first five get their own message, which keeps a broken tiling from flooding the log.
  int64_t wrong = 0;
  for (int64_t y = 0; y < height; ++y)
    for (int64_t x = 0; x < width; ++x)
      if (std::abs(prob[y * width + x] -
                   referenceProbability(luma, width, height, tile, margin, x, y)) > 2e-5f &&
          ++wrong <= 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
  EXPECT_EQ(wrong, 0);
}

// EXPECT_TRUE only records a failure and still hands back the null pointer. Each caller therefore
// needs its own ASSERT before dereferencing it.
std::shared_ptr<DustModel::Model> fixture() {
  auto model = DustModel::Model::fromFile(fixtureModel);
  EXPECT_TRUE(model);
  return model;
}

TEST(DustModelTiles, PaddedSidesAreMultiplesOf16AndAtLeast64) {
  // The cases are pairs of input side and expected padded side. They cover both sides of 64 and of
  // each step of 16, plus a large side that is already a multiple.
  const std::pair<int64_t, int64_t> cases[] = {{1, 64},    {30, 64},    {49, 64},   {50, 64},
                                               {64, 64},   {65, 80},    {100, 112}, {112, 112},
                                               {113, 128}, {1088, 1088}};
  for (auto [n, side] : cases) EXPECT_EQ(DustModel::paddedSide(n), side) << n;
}

TEST(DustModelTiles, ThirtyRowsArePaddedTo64ByMirroringAndThenRow0) {
  const int64_t width = 3, height = 30;
  std::vector<float> luma(width * height);
  // Each value encodes its own row, plus 0.01 per column, so any padded cell shows which source
  // row and column it came from.
  for (int64_t i = 0; i < width * height; ++i) luma[i] = float(i / width) + 0.01f * (i % width);
  const auto input = DustModel::tileInput(luma, width, 0, 0, width, height);
  ASSERT_EQ(input.size(), size_t(64 * 64));
  auto at = [&](int64_t row, int64_t column) { return input[row * 64 + column]; };
  for (int64_t row = 0; row < 30; ++row) EXPECT_EQ(at(row, 1), luma[row * width + 1]);
  // Rows 30 to 58 mirror rows 28 down to 0, so column 0 of row r holds the value 58 − r.
  for (int64_t row = 30; row <= 58; ++row) EXPECT_EQ(at(row, 0), float(58 - row)) << row;
  // Past the mirror, rows 59 to 63 repeat row 0; luma[2] is row 0, column 2.
  for (int64_t row = 59; row < 64; ++row) EXPECT_EQ(at(row, 2), luma[2]) << row;
  // Columns mirror the same way: 3, 4 show 1, 0; from 5 on column 0 repeats.
  EXPECT_EQ(at(7, 3), luma[7 * width + 1]);
  EXPECT_EQ(at(7, 4), luma[7 * width + 0]);
  // Column 63 mirrors to 2·3 − 2 − 63, which is negative, so it reads column 0.
  EXPECT_EQ(at(7, 63), luma[7 * width + 0]);
}

TEST(DustModelPredict, TwoByTwoTilesWithMarginsMatchTheReference) {
  auto model = fixture();
  ASSERT_TRUE(model);
  // 150 × 131 with tiles of 80 makes 2 × 2 tiles. The right and bottom tiles take 12 context
  // columns or rows from their neighbours; for example, the bottom tile's context starts at row
  // 68.
  const int64_t width = 150, height = 131, tile = 80, margin = 12;
  const auto luma = randomPlane(width, height, 1);
  const auto prob = DustModel::predictWith(*model, luma, width, height, tile, margin);
  ASSERT_TRUE(prob);
  expectMatchesReference(*prob, luma, width, height, tile, margin);
}

TEST(DustModelPredict, PlaneOf100By50RunsAsOneTileOf112By64) {
  auto model = fixture();
  ASSERT_TRUE(model);
  const auto luma = randomPlane(100, 50, 2);
  // A tile of 1024 is larger than the plane, so the whole plane is one tile with no neighbours to
  // borrow from; 50 rows pad to 64 and 100 columns pad to 112.
  const auto prob = DustModel::predictWith(*model, luma, 100, 50, 1024, 32);
  ASSERT_TRUE(prob);
  expectMatchesReference(*prob, luma, 100, 50, 1024, 32);
  // The last row and column see the mirrored padding through the filter: a plane padded to any
  // other size, or by repeating the edge, gives other values there.
  std::vector<float> runAt(64 * 112);
  // The test builds the whole padded input by hand. The values are taken through mirroredIndex,
  // the same mirroring the tiles use.
  for (int64_t i = 0; i < 64; ++i)
    for (int64_t j = 0; j < 112; ++j)
      runAt[i * 112 + j] =
          luma[DustModel::mirroredIndex(i, 50) * 100 + DustModel::mirroredIndex(j, 100)];
  // run takes the row count first, then the column count, matching the i * 112 + j layout built
  // above.
  const auto whole = model->run(runAt, 64, 112);
  ASSERT_TRUE(whole);
  // The two results must be bit for bit equal, so the prediction may only crop the single run's
  // output, with no other arithmetic.
  for (int64_t y = 0; y < 50; ++y)
    for (int64_t x = 0; x < 100; ++x) ASSERT_EQ((*prob)[y * 100 + x], (*whole)[y * 112 + x]);
}

TEST(DustModelPredict, FourThreadsPredictAtOnce) {
  auto model = fixture();
  ASSERT_TRUE(model);
  // With tile 64, 130 × 97 splits into 3 × 2 tiles, so every thread crosses tile seams.
  const int64_t width = 130, height = 97;
  std::vector<std::vector<float>> planes, results(4);
  for (unsigned k = 0; k < 4; ++k) planes.push_back(randomPlane(width, height, 10 + k));
  std::vector<std::thread> threads;
  for (size_t k = 0; k < 4; ++k) {
    // All four threads share one model object. Each predicts three times, keeps its last result
    // and reads only its own plane.
    threads.emplace_back([&, k] {
      for (int repeat = 0; repeat < 3; ++repeat) {
        auto prob = DustModel::predictWith(*model, planes[k], width, height, 64, 8);
        // A failed prediction is kept as an empty vector, which the size check in
        // expectMatchesReference then reports.
        results[k] = prob ? *prob : std::vector<float>{};
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (size_t k = 0; k < 4; ++k)
    expectMatchesReference(results[k], planes[k], width, height, 64, 8);
}

TEST(DustModelPredict, ArgumentsThatDoNotDescribeThePlaneGiveNothing) {
  auto model = fixture();
  ASSERT_TRUE(model);
  const std::vector<float> luma(20 * 10, 0.5f);
  // 20 × 11 would need 220 values, but the plane holds 200.
  EXPECT_FALSE(DustModel::predictWith(*model, luma, 20, 11, 1024, 32));
  // A tile of zero and, on the next line, a negative margin are both turned down.
  EXPECT_FALSE(DustModel::predictWith(*model, luma, 20, 10, 0, 32));
  EXPECT_FALSE(DustModel::predictWith(*model, luma, 20, 10, 1024, -1));
  // An empty plane is not an error: it gives an empty result rather than nothing.
  const auto empty = DustModel::predictWith(*model, {}, 0, 0, 1024, 32);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  // 64 × 63 would need 4032 values, but 4096 are given.
  EXPECT_FALSE(model->run(std::vector<float>(64 * 64), 64, 63));
}

// The shipped network on the library's own layers against OpenCV's pass, over tiles of three
// shapes whose deepest maps end in part of a vector: a smooth ground with dark and light specks
// and a thin line. The fixture's single filter is not that network and stays with OpenCV.
TEST(DustModelPredict, OwnLayersGiveOpenCvsProbabilitiesForTheShippedModel) {
  const auto path = ResourceBundle::resource("DustNet", "onnx", "Models");
  ASSERT_TRUE(path);
  const auto own = DustModel::Model::fromFile(*path);
  // Layers::openCv forces the OpenCV pass. Loading without it lets the shipped model run on the
  // library's own layers.
  const auto openCv = DustModel::Model::fromFile(*path, DustModel::Model::Layers::openCv);
  ASSERT_TRUE(own && openCv);
  EXPECT_TRUE(own->runsOwnLayers());
  EXPECT_FALSE(openCv->runsOwnLayers());
  EXPECT_FALSE(fixture()->runsOwnLayers());
  // 333 × 210 with tile 128 gives 3 × 2 tiles. The last column of tiles is 77 wide, so the tiles
  // come in more than one padded shape.
  const int64_t width = 333, height = 210, tile = 128, margin = 16;
  std::vector<float> luma(width * height);
  for (int64_t y = 0; y < height; ++y)
    for (int64_t x = 0; x < width; ++x) {
      float v = 0.45f + 0.2f * std::sin(0.03f * float(x + 2 * y));
      // Every 40 × 36 cell gets a speck at its middle, about two pixels in radius. Neighbouring
      // cells alternate between dark and light.
      const int64_t dx = x % 40 - 20, dy = y % 36 - 18;
      if (dx * dx + dy * dy <= 4 + x % 3) v = (x / 40 + y / 36) % 2 ? 0.95f : 0.05f;
      // This draws a line about one pixel wide along 2x − 3y = 40.
      if (std::abs(2 * x - 3 * y - 40) < 2) v = 0.9f;
      luma[y * width + x] = v;
    }
  const auto expected = DustModel::predictWith(*openCv, luma, width, height, tile, margin);
  const auto prob = DustModel::predictWith(*own, luma, width, height, tile, margin);
  ASSERT_TRUE(expected && prob);
  float worst = 0;
  for (size_t i = 0; i < luma.size(); ++i)
    worst = std::max(worst, std::abs((*prob)[i] - (*expected)[i]));
  EXPECT_LE(worst, 1e-4f);
  // A spread of more than 0.5 in the expected map shows that the comparison covers real
  // detections, not a flat output.
  const auto [low, high] = std::minmax_element(expected->begin(), expected->end());
  EXPECT_GT(*high - *low, 0.5f);
}

TEST(DustModelInput, LuminanceUsesBt601WeightsAndIsLimitedTo0To1) {
  // The eight pixels, in order: pure red, green and blue; mid grey; values above 1; values below
  // 0; a NaN red; and an ordinary colour.
  const std::vector<float> rgb = {1, 0, 0, 0,  1,  0,  0,   0, 1, 0.5f, 0.5f, 0.5f,
                                  2, 2, 2, -1, -1, -1, NAN, 0, 0, 0.2f, 0.4f, 0.8f};
  const auto luma = DustModel::inputLuminance(4, 2, rgb);
  ASSERT_EQ(luma.size(), 8u);
  EXPECT_FLOAT_EQ(luma[0], 0.299f);
  EXPECT_FLOAT_EQ(luma[1], 0.587f);
  EXPECT_FLOAT_EQ(luma[2], 0.114f);
  EXPECT_FLOAT_EQ(luma[3], 0.5f);
  // The value (2, 2, 2) is held at 1, the negative pixel at 0, and the pixel with a NaN red also
  // gives 0.
  EXPECT_EQ(luma[4], 1.0f);
  EXPECT_EQ(luma[5], 0.0f);
  EXPECT_EQ(luma[6], 0.0f);
  EXPECT_FLOAT_EQ(luma[7], 0.299f * 0.2f + 0.587f * 0.4f + 0.114f * 0.8f);
  // 23 floats do not make 4 × 2 RGB triples, so the result is empty.
  EXPECT_TRUE(DustModel::inputLuminance(4, 2, std::vector<float>(23)).empty());
}

// ---- Loading, each case in a fresh process ----

// In a child process started by a test below: run the case KV_DUSTMODEL_CASE names and end the
// process with 0 when everything held, 1 otherwise.
bool runLoadingCase(const std::string& name) {
  // runCase sets KV_DUSTMODEL_DIR to the parent's temporary folder, and the child works from it
  // here.
  const char* dir = std::getenv("KV_DUSTMODEL_DIR");
  const fs::path folder = dir ? dir : "";
  if (name == "missingNamedFileFallsThrough") {
    // XDG_DATA_HOME points at <dir>/data, so this is where the user data folder lookup lands after
    // the named file is not found.
    const fs::path user = folder / "data" / "Kelvadorium" / "Models" / "DustNet.onnx";
    return DustModel::modelURL() == user && DustModel::loadModel() != nullptr &&
           DustModel::isAvailable();
  }
  if (name == "failedLoadIsNotRepeated") {
    // The first load must fail on the broken file. A valid model is then copied over it, but the
    // same path must still give nothing: the failure is kept for the rest of the process.
    if (DustModel::loadModel() || DustModel::isAvailable()) return false;
    fs::copy_file(fixtureModel, std::getenv("KV_DUSTMODEL"), fs::copy_options::overwrite_existing);
    return DustModel::modelURL() == fs::path(std::getenv("KV_DUSTMODEL")) &&
           !DustModel::loadModel();
  }
  if (name == "loadedOnceAndKept") {
    auto first = DustModel::loadModel();
    // Removing the file between the two loads shows that the second call returns the kept model
    // without reading the disk again.
    fs::remove(std::getenv("KV_DUSTMODEL"));
    auto second = DustModel::loadModel();
    const std::vector<float> plane(70 * 70, 0.25f);
    return first && first == second && DustModel::predict(plane, 70, 70, 1024, 32).has_value();
  }
  if (name == "wrongOutputNameDoesNotLoad") {
    // The wrong-output fixture must not load, and prediction must then give nothing instead of
    // running without a model.
    return !DustModel::loadModel() &&
           !DustModel::predict(std::vector<float>(64 * 64), 64, 64, 1024, 32);
  }
  if (name == "bundleModelIsTheLastResort") {
    return DustModel::modelURL() == ResourceBundle::resource("DustNet", "onnx", "Models") &&
           DustModel::modelURL().has_value() && DustModel::isAvailable();
  }
  // A name with no case here fails the child, so a misspelt case cannot pass.
  return false;
}

// This runs during static initialisation, before any test, only in a child started with
// KV_DUSTMODEL_CASE. std::_Exit then ends the process at once, so no test runs there and no
// destructor or exit handler runs either.
const bool childCase = [] {
  const char* name = std::getenv("KV_DUSTMODEL_CASE");
  if (!name) return false;
  std::_Exit(runLoadingCase(name) ? 0 : 1);
}();

int runCase(const std::string& name, const TempDir& dir, const std::vector<std::string>& env) {
  // These defaults come first and the case's own settings are appended after them. The tests
  // expect the child's result to be 0.
  std::vector<std::string> all = {"KV_DUSTMODEL_CASE=" + name,
                                  "KV_DUSTMODEL_DIR=" + dir.path().string(),
                                  "XDG_DATA_HOME=" + (dir / "data").string()};
  all.insert(all.end(), env.begin(), env.end());
  return ChildProcess::run(ChildProcess::currentExecutable(), all);
}

TEST(DustModelLoading, NamedFileThatIsMissingFallsThroughToTheUserDataFolder) {
  TempDir dir;
  fs::create_directories(dir / "data" / "Kelvadorium" / "Models");
  fs::copy_file(fixtureModel, dir / "data" / "Kelvadorium" / "Models" / "DustNet.onnx");
  EXPECT_EQ(runCase("missingNamedFileFallsThrough", dir,
                    {"KV_DUSTMODEL=" + (dir / "nothing.onnx").string()}),
            0);
}

TEST(DustModelLoading, AFailedLoadIsTriedOncePerProcess) {
  TempDir dir;
  // Plain text stands in the model's place, so loading it fails.
  std::ofstream(dir / "broken.onnx") << "not a model";
  EXPECT_EQ(
      runCase("failedLoadIsNotRepeated", dir, {"KV_DUSTMODEL=" + (dir / "broken.onnx").string()}),
      0);
}

TEST(DustModelLoading, ALoadedModelIsKeptWhenItsFileGoes) {
  TempDir dir;
  fs::copy_file(fixtureModel, dir / "model.onnx");
  EXPECT_EQ(runCase("loadedOnceAndKept", dir, {"KV_DUSTMODEL=" + (dir / "model.onnx").string()}),
            0);
}

TEST(DustModelLoading, AModelWithoutProbDoesNotLoad) {
  TempDir dir;
  EXPECT_EQ(runCase("wrongOutputNameDoesNotLoad", dir,
                    {"KV_DUSTMODEL=" + (fixtures / "DustFixtureWrongOutput.onnx").string()}),
            0);
}

TEST(DustModelLoading, WithoutOtherModelsTheBundledOneLoads) {
  TempDir dir;
  // KV_DUSTMODEL is set but empty, and the user folder holds no model, so only the bundled
  // resource is left.
  EXPECT_EQ(runCase("bundleModelIsTheLastResort", dir, {"KV_DUSTMODEL="}), 0);
}

}  // namespace

}  // namespace dust_model_test
