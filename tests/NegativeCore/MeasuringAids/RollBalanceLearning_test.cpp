// Roll balance: learning red's and blue's relation to green from several frames, imposing it on
// one measurement, and the driver applying it to every fresh measurement of colour film.
#include <gtest/gtest.h>

#include <vector>

#include "Conversion/FilmAnalysis.h"
#include "Driver/Converter.h"
#include "Record/RollBalance.h"

namespace roll_balance_learning_test {

namespace {

// Sets the fields a balance does not rebuild to non-default values, so comparisons after apply
// show whether they pass through.
FilmAnalysis analysis(std::array<double, 3> dMin, std::array<double, 3> dMax) {
  FilmAnalysis a;
  a.dMin = dMin;
  a.dMax = dMax;
  a.baseTransmission = {0.7, 0.35, 0.18};
  a.samples = 1234;
  a.crop = {0.1, 0.05, 0.8, 0.9};
  a.autoCropped = true;
  return a;
}

// A frame whose red base lies redOffset from green's and whose ranges are 1.2 (red), 1.0
// (green) and 1.1 (blue) times greenRange.
FilmAnalysis frame(double redOffset, double greenRange = 1.0, double blueOffset = 0.3) {
  // Green's dMin; red's and blue's lie at the given offsets from it.
  const double g0 = 0.5;
  return analysis(
      {g0 + redOffset, g0, g0 + blueOffset},
      {g0 + redOffset + 1.2 * greenRange, g0 + greenRange, g0 + blueOffset + 1.1 * greenRange});
}

TEST(RollBalanceLearn, TakesTheUpperMedianOfEachChannel) {
  struct Case {
    std::vector<double> redOffsets;
    double expected;
  };
  // Upper median is element n/2 of the sorted offsets: 0.10, 0.20 gives 0.20; 0.1…0.4 gives 0.3;
  // among −0.5, 0.2, 0.2, 0.2, 0.9 the outliers leave it at 0.2.
  for (const Case& c : {Case{{0.10, 0.20}, 0.20}, Case{{0.10, 0.30, 0.20}, 0.20},
                        Case{{0.4, 0.1, 0.3, 0.2}, 0.3}, Case{{0.2, 0.2, 0.9, -0.5, 0.2}, 0.2}}) {
    std::vector<FilmAnalysis> frames;
    for (double offset : c.redOffsets) frames.push_back(frame(offset));
    const auto balance = RollBalance::learn(frames);
    ASSERT_TRUE(balance);
    EXPECT_NEAR(balance->offsets[0], c.expected, 1e-12);
    EXPECT_NEAR(balance->offsets[2], 0.3, 1e-12);
    // Offsets are taken from green's dMin and ratios against green's range, so green's own are
    // exactly 0 and 1.
    EXPECT_EQ(balance->offsets[1], 0);
    EXPECT_NEAR(balance->ratios[0], 1.2, 1e-12);
    EXPECT_EQ(balance->ratios[1], 1);
    EXPECT_NEAR(balance->ratios[2], 1.1, 1e-12);
    EXPECT_EQ(balance->frames, static_cast<int64_t>(frames.size()));
  }
}

TEST(RollBalanceLearn, NeedsTwoFrames) {
  // Fewer than two frames give no balance; two identical ones suffice.
  EXPECT_FALSE(RollBalance::learn({}));
  EXPECT_FALSE(RollBalance::learn({frame(0.1)}));
  EXPECT_TRUE(RollBalance::learn({frame(0.1), frame(0.1)}));
}

TEST(RollBalanceLearn, GreenRangeCountsAsAtLeastTwoHundredths) {
  // Green spans 0.01: red's range of 0.012 counts as 0.012 / 0.02.
  const auto balance = RollBalance::learn({frame(0.1, 0.01), frame(0.1, 0.01)});
  ASSERT_TRUE(balance);
  EXPECT_NEAR(balance->ratios[0], 0.6, 1e-12);
  // Blue: 0.011 / 0.02.
  EXPECT_NEAR(balance->ratios[2], 0.55, 1e-12);
}

TEST(RollBalanceApply, RebuildsRedAndBlueFromGreen) {
  const RollBalance balance{{0.2, 0, 0.4}, {1.5, 1, 0.5}, 3};
  const FilmAnalysis original = analysis({0.9, 0.6, 0.1}, {1.2, 1.4, 2.0});
  const FilmAnalysis balanced = balance.apply(original);
  // Green here spans 0.6…1.4 (range 0.8): red starts at 0.6 + 0.2 and spans 0.8 · 1.5; blue starts
  // at 0.6 + 0.4 and spans 0.8 · 0.5. The original red and blue values play no part.
  EXPECT_DOUBLE_EQ(balanced.dMin[0], 0.8);
  EXPECT_DOUBLE_EQ(balanced.dMax[0], 0.8 + 0.8 * 1.5);
  EXPECT_DOUBLE_EQ(balanced.dMin[2], 1.0);
  EXPECT_DOUBLE_EQ(balanced.dMax[2], 1.0 + 0.8 * 0.5);
  // Copies the original red and blue back so the comparison covers every other field.
  FilmAnalysis rest = balanced;
  rest.dMin[0] = original.dMin[0], rest.dMax[0] = original.dMax[0];
  rest.dMin[2] = original.dMin[2], rest.dMax[2] = original.dMax[2];
  EXPECT_EQ(rest, original) << "green and everything else stay as they are";
}

TEST(RollBalanceApply, EdgeCases) {
  const FilmAnalysis original = analysis({0.9, 0.6, 0.1}, {1.2, 1.4, 2.0});

  // Zero offsets and unit ratios make red and blue copies of green.
  const FilmAnalysis copies = RollBalance{{0, 0, 0}, {1, 1, 1}, 2}.apply(original);
  EXPECT_EQ(copies.dMin, (std::array{0.6, 0.6, 0.6}));
  EXPECT_EQ(copies.dMax, (std::array{1.4, 1.4, 1.4}));

  const FilmAnalysis odd = RollBalance{{0.1, 0.7, 0.2}, {1, 3, 1}, 2}.apply(original);
  EXPECT_EQ(odd.dMin[1], 0.6) << "green is never rebuilt";
  EXPECT_EQ(odd.dMax[1], 1.4);

  const FilmAnalysis narrow = analysis({0.5, 0.5, 0.5}, {0.52, 0.51, 0.52});
  // Green spans 0.01 here, below the 0.02 floor: red starts at 0.5 + 0.1 = 0.6 and spans 0.02 · 2.
  const FilmAnalysis widened = RollBalance{{0.1, 0, 0.1}, {2, 1, 1}, 2}.apply(narrow);
  EXPECT_DOUBLE_EQ(widened.dMax[0], 0.6 + 0.02 * 2) << "green's range counts as 0.02";

  // Offsets with only two entries, or no ratios at all, leave the analysis as it was.
  EXPECT_EQ(RollBalance({{0.1, 0}, {1, 1, 1}, 2}).apply(original), original);
  EXPECT_EQ(RollBalance({{0.1, 0, 0.1}, {}, 2}).apply(original), original);
}

TEST(RollBalance, LearnedFromARollReproducesItsFrames) {
  // Frames of one roll, green measured differently on each, red and blue in a fixed relation.
  std::vector<FilmAnalysis> roll;
  // Green's range varies per frame while red and blue keep offsets 0.25 and 0.45 and ratios 1.2
  // and 1.1, all ranges well above 0.02, so the learned balance rebuilds each frame to within
  // rounding.
  for (double range : {0.8, 1.1, 1.3, 0.95}) roll.push_back(frame(0.25, range, 0.45));
  const auto balance = RollBalance::learn(roll);
  ASSERT_TRUE(balance);
  for (const FilmAnalysis& a : roll) {
    const FilmAnalysis balanced = balance->apply(a);
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(balanced.dMin[c], a.dMin[c], 1e-12);
      EXPECT_NEAR(balanced.dMax[c], a.dMax[c], 1e-12);
    }
  }
}

TEST(RollBalance, DriverAppliesItExceptToBlackAndWhiteNegatives) {
  LinearImage scan(64, 48);
  for (int64_t y = 0; y < 48; ++y)
    for (int64_t x = 0; x < 64; ++x) {
      float* p = scan.mutableRow(y) + 4 * x;
      // x + y reaches at most 110, so t runs from 0.05 to about 0.64; the unequal channel scales
      // give the scan a cast.
      const float t = 0.05f + 0.6f * static_cast<float>(x + y) / 112;
      p[0] = 0.9f * t, p[1] = 0.5f * t, p[2] = 0.3f * t, p[3] = 1;
    }
  const RollBalance balance{{0.3, 0, 0.6}, {1.1, 1, 0.9}, 5};
  for (const FilmMode mode : {FilmMode::colorNegative, FilmMode::positive, FilmMode::bwNegative}) {
    ConversionSettings settings;
    settings.mode = mode;
    const FilmAnalysis unbalanced = Converter::analyze(scan, settings);
    settings.rollBalance = balance;
    // Colour negatives and positives get the balance applied to their fresh measurement;
    // black-and-white negatives keep the unbalanced one.
    const FilmAnalysis expected =
        mode == FilmMode::bwNegative ? unbalanced : balance.apply(unbalanced);
    EXPECT_EQ(Converter::analyze(scan, settings), expected) << toString(mode);
    // analyzeWithoutRollBalance ignores settings.rollBalance in every mode.
    EXPECT_EQ(Converter::analyzeWithoutRollBalance(scan, settings), unbalanced) << toString(mode);
  }
}

}  // namespace

}  // namespace roll_balance_learning_test
