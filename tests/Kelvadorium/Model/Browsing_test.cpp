// Where a step lands in the list: clamped at both ends, whatever its size.
#include "Model/Browsing.h"

#include <gtest/gtest.h>

#include <limits>

namespace browsing_test {

namespace {

// clampedTarget moves from current by offset and clamps the result to 0 … count-1, e.g. 5 scans
// from 2 by +2 gives 4; the int64 extremes show the sum does not wrap, so from 2 by max still
// lands on 4.
TEST(Browsing, TargetsClampWithoutWrapping) {
  struct Case {
    size_t count, current;
    int64_t offset;
    size_t want;
  };
  // The largest and smallest offsets, used to check the sum near overflow.
  const int64_t most = std::numeric_limits<int64_t>::max();
  const int64_t least = std::numeric_limits<int64_t>::min();
  for (const Case& c : std::vector<Case>{{1, 0, +1, 0},
                                         {1, 0, -1, 0},
                                         {5, 4, +1, 4},
                                         {5, 0, -1, 0},
                                         {5, 2, +2, 4},
                                         {5, 2, least, 0},
                                         {5, 2, most, 4},
                                         {5, 4, most, 4},
                                         {5, 0, least, 0}}) {
    EXPECT_EQ(Browsing::clampedTarget(c.count, c.current, c.offset), c.want)
        << c.count << " scans, from " << c.current << " by " << c.offset;
  }
}

// keyOffset: left and right step by one whatever the column count; up and down step by the column
// count, with counts below 1 (-3, 0) taken as 1; mark and delete give no step.
TEST(Browsing, KeyStepsInAGrid) {
  struct Case {
    BrowseKey key;
    int columns;
    std::optional<int64_t> want;
  };
  for (const Case& c : std::vector<Case>{{BrowseKey::left, 4, -1},
                                         {BrowseKey::right, 4, +1},
                                         {BrowseKey::up, -3, -1},
                                         {BrowseKey::down, 0, +1},
                                         {BrowseKey::down, 1, +1},
                                         {BrowseKey::up, 2, -2},
                                         {BrowseKey::down, 4, +4},
                                         {BrowseKey::mark, 4, std::nullopt},
                                         {BrowseKey::delete_, 4, std::nullopt}}) {
    // The key is printed as its raw value, since the enum has no stream operator here.
    EXPECT_EQ(Browsing::keyOffset(c.key, c.columns), c.want)
        << static_cast<int>(c.key) << " with " << c.columns << " columns";
  }
}

}  // namespace

}  // namespace browsing_test
