// The one-power form of the exposure step agrees with the two-power definition.
#include "Finishing/ExposureStep.h"

#include <gtest/gtest.h>

#include <vector>

#include "TestSupport/Exposure.h"

namespace exposure_step_test {

namespace {

// Sweeps 1041 grey values from −0.02 to 1.02, just past both ends of the range, through 21 stops
// from −3 to 3 plus the uneven 0.013, and checks one row against exposedByDefinition.
TEST(ExposureStep, RowFormMatchesTheDefinition) {
  std::vector<float> values, stops;
  for (int i = -20; i <= 1020; ++i) values.push_back(static_cast<float>(i) / 1000.0f);
  for (int s = -30; s <= 30; s += 3) stops.push_back(static_cast<float>(s) / 10.0f);
  stops.push_back(0.013f);

  for (float s : stops) {
    std::vector<float> rgb;
    for (float v : values) rgb.insert(rgb.end(), {v, v, v});
    std::vector<float> change(values.size(), s), scratch(values.size());
    // Pixel 5 holds −0.015, and its change is the untouched marker, so applyRow must pass it
    // through as is rather than clamp it.
    change[5] = ExposureStep::untouched;
    ExposureStep::applyRow(rgb.data(), change.data(), static_cast<int64_t>(values.size()),
                           scratch.data());
    EXPECT_EQ(rgb[15], values[5]);  // marked untouched, even below 0
    for (size_t i = 0; i < values.size(); ++i) {
      if (i == 5) continue;
      const float expected = exposedByDefinition(values[i], s);
      // The tolerance is 2e-7 plus 4e-7 of the expected value, so at an expected 0.5 it is 4e-7.
      ASSERT_NEAR(rgb[i * 3], expected, 2e-7f + 4e-7f * expected) << values[i] << " " << s;
      ASSERT_LE(rgb[i * 3 + 2], 1.0f);
      ASSERT_GE(rgb[i * 3 + 1], 0.0f);
    }
  }
}

}  // namespace

}  // namespace exposure_step_test
