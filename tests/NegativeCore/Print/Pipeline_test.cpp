// The print stage: density, matrix, paper curve, looks, saturation and clamp, per edit record.
#include "Print/Pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <thread>

#include "Print/Looks.h"
#include "Print/PaperCurve.h"

namespace pipeline_test {

namespace {

using Rgb = std::array<float, 3>;

// Film measured from base (0.2, 0.5, 0.8) to dense end (1.4, 1.7, 2.0): a range of 1.2 each.
FilmAnalysis film() {
  // Each channel has its own base density and dense end, with the same range of 1.2 in all three.
  FilmAnalysis analysis;
  analysis.dMin = {0.2, 0.5, 0.8};
  analysis.dMax = {1.4, 1.7, 2.0};
  return analysis;
}

// The scan value whose normalised density is d in every channel of film().
Rgb atDensity(Rgb d) {
  const FilmAnalysis a = film();
  Rgb v;
  for (int c = 0; c < 3; ++c)
    v[c] = static_cast<float>(std::pow(10.0, -(a.dMin[c] + d[c] * (a.dMax[c] - a.dMin[c]))));
  return v;
}

LinearImage imageOf(const std::vector<Rgb>& pixels) {
  // The scan stores four floats per pixel, RGB followed by an alpha channel that is set to 1.
  LinearImage image(static_cast<int64_t>(pixels.size()), 1);
  float* row = image.mutableRow(0);
  for (size_t i = 0; i < pixels.size(); ++i) {
    for (int c = 0; c < 3; ++c) row[4 * i + c] = pixels[i][c];
    row[4 * i + 3] = 1;
  }
  return image;
}

Rgb printOf(Rgb value, const ConversionSettings& settings, const FilmAnalysis& a = film()) {
  // Renders a one-pixel scan. The print holds three floats per pixel, with no alpha.
  const PrintImage print = Pipeline::render(imageOf({value}), a, settings);
  return {print.rgb[0], print.rgb[1], print.rgb[2]};
}

// Reproduces the paper curve and the final clamp to [0, 1] that the render applies. This is the
// expected print of a grey whose matrix-mixed density is v.
float curve(float v) { return std::clamp(PaperCurve(Pipeline::k).apply(v), 0.0f, 1.0f); }

void expectRgb(Rgb actual, Rgb expected, const std::string& what, float tolerance = 2e-5f) {
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(actual[c], expected[c], tolerance) << what << " ch " << c;
}

// `span` is 1 − 2·`lo` (0.6640368 = 1 − 2·0.1679816). The curve keeps 0, 0.5 and 1 fixed.
TEST(PaperCurve, FixedPointsAndConstants) {
  const PaperCurve paper(3.2f);
  EXPECT_NEAR(paper.lo, 0.1679816f, 1e-7);
  EXPECT_NEAR(paper.span, 0.6640368f, 1e-7);
  EXPECT_NEAR(paper.apply(0), 0, 1e-6);
  EXPECT_NEAR(paper.apply(0.5f), 0.5f, 1e-6);
  EXPECT_NEAR(paper.apply(1), 1, 1e-6);
}

TEST(Pipeline, DensityOfOneChannel) {
  // Density is −log10(value), less dMin, divided by the range. For 0.1 with dMin 0.5 and range 2:
  // (1 − 0.5)/2 = 0.25. Inverting gives 1 − 0.25, and the last argument is subtracted (0.25 − 0.1
  // = 0.15).
  EXPECT_NEAR(Pipeline::density(false, 0.1f, 0.5f, 2, 0), 0.25f, 1e-6);
  EXPECT_NEAR(Pipeline::density(true, 0.1f, 0.5f, 2, 0), 0.75f, 1e-6);
  EXPECT_NEAR(Pipeline::density(false, 0.1f, 0.5f, 2, 0.1f), 0.15f, 1e-6);
  // Zero, negative, tiny, NaN and infinite values all give 6 with base 0 and range 1, which is the
  // density of 1e-6 itself.
  for (float v : {0.0f, -1.0f, 1e-6f, std::numeric_limits<float>::quiet_NaN(),
                  std::numeric_limits<float>::infinity()})
    EXPECT_FLOAT_EQ(Pipeline::density(false, v, 0, 1, 0), 6) << v;
}

TEST(Pipeline, ColourNegativeWithTheDefaultRecord) {
  const ConversionSettings settings;
  // A colour negative prints its base black and its dense end white, and the middle density 0.5
  // stays at 0.5.
  expectRgb(printOf(atDensity({0, 0, 0}), settings), {0, 0, 0}, "film base prints black");
  expectRgb(printOf(atDensity({1, 1, 1}), settings), {1, 1, 1}, "dense end prints white");
  expectRgb(printOf(atDensity({0.5f, 0.5f, 0.5f}), settings), {0.5f, 0.5f, 0.5f}, "middle");
  const float q = curve(0.25f);
  // Equal densities in all three channels print as curve(d) in each channel, so the matrix keeps
  // neutral greys neutral.
  expectRgb(printOf(atDensity({0.25f, 0.25f, 0.25f}), settings), {q, q, q}, "greys stay neutral");

  // The matrix mixes the channels of a coloured pixel.
  const Rgb coloured = printOf(atDensity({0.3f, 0.5f, 0.7f}), settings);
  // A red print more than 0.01 away from curve(0.3) shows that the other channels have been mixed
  // into red.
  EXPECT_GT(std::fabs(coloured[0] - curve(0.3f)), 0.01f);
}

TEST(Pipeline, SlidesPrintInvertedWithoutTheMatrix) {
  ConversionSettings settings;
  // Positive film skips the matrix and prints curve(1 − d) per channel. Red at d = 0.3 therefore
  // prints curve(0.7).
  settings.mode = FilmMode::positive;
  expectRgb(printOf(atDensity({0, 0, 0}), settings), {1, 1, 1}, "clear film prints white");
  expectRgb(printOf(atDensity({1, 1, 1}), settings), {0, 0, 0}, "dense end prints black");
  expectRgb(printOf(atDensity({0.3f, 0.5f, 0.7f}), settings),
            {curve(0.7f), curve(0.5f), curve(0.3f)}, "channels stay apart");
}

TEST(Pipeline, ExposureAndWhiteBalanceShiftTheChannels) {
  const Rgb grey = atDensity({0.5f, 0.5f, 0.5f});
  // Worked shifts at d = 0.5. One stop of exposure adds 0.12 density, and exposure is limited to
  // ±5, so +9 acts as +0.6. Temperature is limited to 150 and moves red by +0.001 and blue by
  // −0.001 per unit (150 gives 0.65 and 0.35). A tint of 100 takes 0.08 from green. A cmy value of
  // c moves its channel by −(c − 1). Contrast scales the distance from 0.5: 2·(0.4 − 0.5) + 0.5 =
  // 0.3.
  const struct {
    std::string what;
    std::function<void(ConversionSettings&)> change;
    Rgb value;
    Rgb expected;
  } cases[] = {
      {"exposure 1",
       [](auto& s) { s.exposure = 1; },
       grey,
       {curve(0.62f), curve(0.62f), curve(0.62f)}},
      {"exposure 9 acts as 5",
       [](auto& s) { s.exposure = 9; },
       atDensity({0.1f, 0.1f, 0.1f}),
       {curve(0.7f), curve(0.7f), curve(0.7f)}},
      {"exposure -9 acts as -5",
       [](auto& s) { s.exposure = -9; },
       atDensity({0.9f, 0.9f, 0.9f}),
       {curve(0.3f), curve(0.3f), curve(0.3f)}},
      {"temperature 400 acts as 150",
       [](auto& s) { s.temperature = 400; },
       grey,
       {curve(0.65f), 0.5f, curve(0.35f)}},
      {"tint 100", [](auto& s) { s.tint = 100; }, grey, {0.5f, curve(0.42f), 0.5f}},
      {"cmy",
       [](auto& s) {
         // A red cmy of 1.1 lowers red to 0.4, and a blue cmy of 0.9 raises blue to 0.6.
         s.cmy = {1.1, 1, 0.9};
       },
       grey,
       {curve(0.4f), 0.5f, curve(0.6f)}},
      {"contrast pivots about the middle",
       [](auto& s) { s.contrast = 2; },
       atDensity({0.4f, 0.4f, 0.4f}),
       {curve(0.3f), curve(0.3f), curve(0.3f)}},
      {"missing cmy values count as 1", [](auto& s) { s.cmy = {}; }, grey, {0.5f, 0.5f, 0.5f}},
  };
  for (const auto& c : cases) {
    ConversionSettings settings;
    c.change(settings);
    // This uses a wider tolerance than the default, because several of these cases go through the
    // paper curve's slope.
    expectRgb(printOf(c.value, settings), c.expected, c.what, 5e-5f);
  }
}

// In black-and-white mode, any difference in filtration, white balance, scanner look or film
// preset must leave the print unchanged.
TEST(Pipeline, BlackAndWhiteIgnoresFiltrationTemperatureAndLooks) {
  ConversionSettings plain;
  plain.mode = FilmMode::bwNegative;
  ConversionSettings dressed = plain;
  dressed.cmy = {1.2, 1, 1};
  dressed.temperature = 50;
  dressed.tint = -30;
  dressed.look = ScannerLook::frontier;
  dressed.filmPreset = "portra400-rich";
  // The measurement of a black-and-white negative has the same base and range in every channel.
  FilmAnalysis grey;
  // Both records are compared on a measurement with the same base and range in every channel.
  grey.dMin = {0.3, 0.3, 0.3};
  grey.dMax = {1.5, 1.5, 1.5};
  // The second value does not come from `atDensity`, yet its channels still print equal, so
  // black-and-white mode combines the channels into one.
  for (const Rgb& value : {atDensity({0.3f, 0.5f, 0.7f}), Rgb{0.02f, 0.2f, 0.5f}}) {
    const Rgb expected = printOf(value, plain, grey);
    const Rgb actual = printOf(value, dressed, grey);
    // The comparison is exact equality, not a nearness check.
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(actual[0], actual[1]);
    EXPECT_EQ(actual[1], actual[2]);
  }
  // A zero or negative value lies beyond the dense end and prints white.
  for (float v : {0.0f, -0.5f})
    expectRgb(printOf({v, v, v}, plain, grey), {1, 1, 1}, "beyond dense end");
}

TEST(Pipeline, FrontierShiftsWhiteBalanceAndContrastThenShapes) {
  ConversionSettings settings;
  settings.look = ScannerLook::frontier;
  const LookParameters look = parameters(ScannerLook::frontier);
  // Temperature +35 and tint +10 before the limits; paper contrast × 1.325.
  float r = curve(1.325f * (0.5f + 0.035f - 0.5f) + 0.5f);
  float g = curve(1.325f * (0.5f - 0.008f - 0.5f) + 0.5f);
  float b = curve(1.325f * (0.5f - 0.035f - 0.5f) + 0.5f);
  // After the paper curve, the look applies its tone step to each channel and then its colour
  // step, weighted by the luminance of the toned pixel.
  r = look.applyTone(r);
  g = look.applyTone(g);
  b = look.applyTone(b);
  look.applyColor(r, g, b, 0.229f * r + 0.6917f * g + 0.0793f * b);
  expectRgb(printOf(atDensity({0.5f, 0.5f, 0.5f}), settings), {r, g, b}, "frontier");
  // Its balance adds to the record's own before the limit of 150.
  settings.temperature = 140;
  ConversionSettings limit = settings;
  limit.temperature = 115;
  expectRgb(printOf(atDensity({0.5f, 0.5f, 0.5f}), settings),
            printOf(atDensity({0.5f, 0.5f, 0.5f}), limit), "limited after the balance");
}

TEST(Pipeline, SaturationZeroGivesLuminanceGrey) {
  ConversionSettings settings;
  const Rgb value = atDensity({0.3f, 0.5f, 0.75f});
  const Rgb colour = printOf(value, settings);
  settings.saturation = 0;
  // Saturation 0 replaces every channel with the luminance L = 0.229·r + 0.6917·g + 0.0793·b of
  // the print that has saturation 1.
  const float L = 0.229f * colour[0] + 0.6917f * colour[1] + 0.0793f * colour[2];
  expectRgb(printOf(value, settings), {L, L, L}, "saturation 0", 1e-6f);
}

TEST(Pipeline, UndefinedInputPrintsDefinedValues) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  ConversionSettings settings;
  settings.look = ScannerLook::frontier;
  // Infinite contrast and NaN or infinite inputs must still print values inside [0, 1].
  settings.contrast = std::numeric_limits<double>::infinity();
  for (const Rgb& value : {Rgb{nan, inf, -inf}, Rgb{0.5f, 0.5f, 0.5f}, Rgb{1e30f, 0, 1e-30f}}) {
    for (float v : printOf(value, settings)) {
      EXPECT_GE(v, 0);
      EXPECT_LE(v, 1);
    }
  }
}

TEST(Pipeline, MatrixTunableIsReadPerRender) {
  const Rgb value = atDensity({0.3f, 0.5f, 0.7f});
  // The tunables are global state that every render reads.
  const Pipeline::Tunables initial = Pipeline::tunables();
  // The default colour-negative balance is zero, so by default it adds nothing.
  EXPECT_FLOAT_EQ(initial.matrix[3], 0.21f);
  EXPECT_EQ(initial.colorNegativeBalance, (std::pair<float, float>{0, 0}));

  Pipeline::setMatrix({1, 0, 0, 0, 1, 0, 0, 0, 1});
  const Rgb identity = printOf(value, ConversionSettings());
  // A colour-negative balance of (150, 0) acts like a temperature of 150 and gives 0.65 and 0.35
  // in red and blue.
  Pipeline::setColorNegativeBalance({150, 0});
  const Rgb warm = printOf(atDensity({0.5f, 0.5f, 0.5f}), ConversionSettings());
  // Restores the defaults before checking anything, so a failed check cannot leave later tests
  // running with the changed matrix or balance.
  Pipeline::setMatrix(initial.matrix);
  Pipeline::setColorNegativeBalance(initial.colorNegativeBalance);

  // With the identity matrix, each channel prints its own density unmixed.
  expectRgb(identity, {curve(0.3f), curve(0.5f), curve(0.7f)}, "identity matrix is skipped");
  expectRgb(warm, {curve(0.65f), 0.5f, curve(0.35f)}, "colour-negative balance");
  EXPECT_EQ(Pipeline::matrix(), initial.matrix);
}

TEST(Pipeline, ARenderReadsTheTunablesOnce) {
  // Every row of the scan is the same, so a render that read the matrix more than once while
  // another thread changes it would give rows that differ.
  LinearImage scan(64, 256);
  for (int64_t y = 0; y < scan.height(); ++y) {
    float* row = scan.mutableRow(y);
    for (int64_t x = 0; x < scan.width(); ++x) {
      // The density depends only on the column, so every row has the same content.
      const Rgb v = atDensity({0.1f + 0.01f * static_cast<float>(x % 50), 0.5f, 0.7f});
      std::copy(v.begin(), v.end(), row + 4 * x);
      row[4 * x + 3] = 1;
    }
  }
  const std::array<float, 9> initial = Pipeline::matrix();
  const std::array<float, 9> identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::atomic<bool> done = false;
  std::thread changer([&] {
    // Alternates between the identity matrix and the initial matrix on every pass until the main
    // thread sets `done`.
    for (int i = 0; !done; ++i) Pipeline::setMatrix(i % 2 ? identity : initial);
  });
  int mixedRenders = 0;
  for (int i = 0; i < 50; ++i) {
    const PrintImage print = Pipeline::render(scan, film(), ConversionSettings());
    for (int64_t y = 1; y < print.height; ++y)
      if (!std::equal(print.row(y), print.row(y) + 3 * print.width, print.row(0))) {
        ++mixedRenders;
        break;
      }
  }
  done = true;
  changer.join();
  // The thread may stop on either matrix, so the initial one is set again after `join`.
  Pipeline::setMatrix(initial);
  EXPECT_EQ(mixedRenders, 0);
}

// Scalar model: e = density − 0.5 per channel, d = (row c of the row-major matrix)·e + 0.5, and
// the print is curve(d).
TEST(Pipeline, EveryPixelOfALargeImageMatchesTheScalarModel) {
  // Several rows and a width that is not a multiple of the internal block.
  const int64_t width = 613;
  const int64_t height = 37;
  LinearImage image(width, height);
  std::mt19937 random(7);
  // The range covers values at or below zero and values above 1. The alpha entries are random too,
  // because the whole buffer is filled.
  std::uniform_real_distribution<float> uniform(-0.05f, 1.1f);
  float* pixels = image.mutablePixels();
  for (size_t i = 0; i < image.valueCount(); ++i) pixels[i] = uniform(random);
  // Puts a NaN in red at pixel 5 and a zero in green at pixel 300.
  pixels[4 * 5] = std::numeric_limits<float>::quiet_NaN();
  pixels[4 * 300 + 1] = 0;

  const FilmAnalysis a = film();
  const PrintImage print = Pipeline::render(image, a, ConversionSettings());
  ASSERT_EQ(print.width, width);
  ASSERT_EQ(print.height, height);
  const std::array<float, 9> m = Pipeline::matrix();
  for (int64_t y = 0; y < height; ++y)
    for (int64_t x = 0; x < width; ++x) {
      const float* in = image.row(y) + 4 * x;
      float e[3];
      for (int c = 0; c < 3; ++c)
        e[c] = Pipeline::density(false, in[c], static_cast<float>(a.dMin[c]),
                                 static_cast<float>(a.dMax[c] - a.dMin[c]), 0) -
               0.5f;
      for (int c = 0; c < 3; ++c) {
        const float d = m[3 * c] * e[0] + m[3 * c + 1] * e[1] + m[3 * c + 2] * e[2] + 0.5f;
        ASSERT_NEAR(print.row(y)[3 * x + c], curve(d), 1e-5) << x << "," << y << " ch " << c;
      }
    }
}

TEST(Pipeline, PrintMadeInTheScansOwnMemoryMatchesTheSeparateOne) {
  // Heights around the scratch rows and the waves, and a width that is not a multiple of the
  // internal block; the rows differ, so a row read after its memory was overwritten shows.
  ConversionSettings settings;
  // A saturation other than 1 adds a step that also writes into the output memory.
  settings.saturation = 1.3;
  for (const auto& [width, height] : {std::pair<int64_t, int64_t>{5, 1},
                                      {7, 2},
                                      {300, 3},
                                      {300, 4},
                                      {613, 37},
                                      {257, 200},
                                      {1000, 700}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    LinearImage image(width, height);
    // Seeding from the size keeps each case reproducible.
    std::mt19937 random(static_cast<unsigned>(width * height));
    std::uniform_real_distribution<float> uniform(0.01f, 1.1f);
    float* pixels = image.mutablePixels();
    for (size_t i = 0; i < image.valueCount(); ++i) pixels[i] = uniform(random);
    const PrintImage separate = Pipeline::render(image, film(), settings);

    LinearImage own = image;  // shared: rendered into new memory, the scan left as it was
    // `own` shares its memory with `image`. The render must write to new memory, and the check
    // below confirms the scan was left untouched.
    const PrintImage fromShared = Pipeline::render(std::move(own), film(), settings);
    EXPECT_EQ(fromShared.rgb, separate.rgb);
    EXPECT_EQ(image.pixels()[0], pixels[0]);

    // An independent buffer. Since the print needs three floats per pixel and the scan has four,
    // the print fits in the scan's memory and must reuse it.
    LinearImage copy(width, height);
    std::copy(pixels, pixels + image.valueCount(), copy.mutablePixels());
    const float* memory = copy.pixels();
    const PrintImage inPlace = Pipeline::render(std::move(copy), film(), settings);
    // The print's data pointer is the scan's old memory, so the render worked in place.
    EXPECT_EQ(inPlace.rgb.data(), memory);
    ASSERT_EQ(inPlace.width, width);
    ASSERT_EQ(inPlace.height, height);
    EXPECT_EQ(inPlace.rgb, separate.rgb);
  }
}

}  // namespace

}  // namespace pipeline_test
