// Rect operations and crop aspects.
#include "Record/NormRect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TestSupport/LocaleGuard.h"

namespace norm_rect_test {

namespace {

// A quiet NaN in every field checks that clamping and pixel conversion turn non-finite input into
// fixed, usable values.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Compares all four fields to within 1e-12, so results built from sums and differences such as 1 −
// 0.5 still match the written decimals. The label names the failing case.
void expectNear(const NormRect& actual, const NormRect& expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-12) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-12) << what;
  EXPECT_NEAR(actual.w, expected.w, 1e-12) << what;
  EXPECT_NEAR(actual.h, expected.h, 1e-12) << what;
}

// Worked cases. A 0.5 side starting at 0.9 is pulled back to 0.5, so its far edge lands on 1. A
// zero width grows to the minimum of 0.02. A negative origin goes to 0, and a width of 3 is capped
// at 1. A 0.001 side grows to 0.02 and then starts at 0.98 to stay inside. NaN gives origin 0 and
// minimum sides.
TEST(NormRect, ClampedKeepsTheRectInsideWithAMinimumSide) {
  const struct {
    NormRect in;
    NormRect out;
  } cases[] = {
      {{0.9, 0.9, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}},
      {{0.3, 0.4, 0, 0.2}, {0.3, 0.4, 0.02, 0.2}},
      {{-0.2, -1, 3, 0.5}, {0, 0, 1, 0.5}},
      {{0.99, 0.2, 0.001, 0.001}, {0.98, 0.2, 0.02, 0.02}},
      {{nan, nan, nan, nan}, {0, 0, 0.02, 0.02}},
  };
  for (const auto& c : cases) expectNear(c.in.clamped(0.02), c.out, c.in.description().c_str());
}

TEST(NormRect, InsetEdgesAndFullness) {
  // The inset trims 10% of each side length, split evenly. Width 0.5 loses 0.025 per edge, so x is
  // 0.1 + 0.025 and w is 0.4. Height 0.4 loses 0.02 per edge, so y is 0.24 and h is 0.32.
  expectNear(NormRect{0.1, 0.2, 0.5, 0.4}.inset(0.1), {0.15, 0.24, 0.4, 0.32}, "inset");
  const NormRect r{0.1, 0.2, 0.5, 0.4};
  EXPECT_DOUBLE_EQ(r.maxX(), 0.6);
  // 0.2 + 0.4 in doubles is 0.6000000000000001, so the expected value is written out in full.
  EXPECT_DOUBLE_EQ(r.maxY(), 0.6000000000000001);
  EXPECT_TRUE(NormRect::full.isFull());
  // isFull tolerates an offset of 5e-7 but not one of 1e-5.
  EXPECT_TRUE((NormRect{0.0000005, 0, 0.9999995, 1}.isFull()));
  EXPECT_FALSE((NormRect{0.00001, 0, 0.99999, 1}.isFull()));
  EXPECT_FALSE((NormRect{0, 0, 1, 0.99}.isFull()));
}

TEST(NormRect, QuarterTurnsAndMirrors) {
  const NormRect r{0.1, 0.2, 0.5, 0.3};
  // One quarter turn maps (x, y, w, h) to (1 − y − h, x, h, w). Here (0, 0, 0.5, 0.25) becomes
  // (0.75, 0, 0.25, 0.5), and r becomes (1 − 0.2 − 0.3, 0.1, 0.3, 0.5).
  expectNear(NormRect{0, 0, 0.5, 0.25}.rotated(1), {0.75, 0, 0.25, 0.5}, "one turn");
  expectNear(r.rotated(1), {0.5, 0.1, 0.3, 0.5}, "one turn");
  expectNear(r.rotated(2), {0.4, 0.5, 0.5, 0.3}, "two turns");
  expectNear(r.rotated(3), {0.2, 0.4, 0.3, 0.5}, "three turns");
  // Turn counts are taken modulo 4, including negative counts.
  expectNear(r.rotated(-1), r.rotated(3), "minus one");
  expectNear(r.rotated(5), r.rotated(1), "five");
  expectNear(r.rotated(1).rotated(1).rotated(1).rotated(1), r, "four single turns");
  // A horizontal mirror sets x to 1 − x − w, which is 0.4. A vertical mirror sets y to 1 − y − h,
  // which is 0.5.
  expectNear(r.mirroredHorizontally(), {0.4, 0.2, 0.5, 0.3}, "horizontal");
  expectNear(r.mirroredVertically(), {0.1, 0.5, 0.5, 0.3}, "vertical");
}

// Worked cases. An origin at 99.9 px stays at pixel 99 with width 1. The 0.5 px values round up to
// 1. An enormous width is capped at the image width. A y that lands on 20 px is held at 9, and a
// zero height becomes 1 pixel. NaN gives x 0 and width 1.
TEST(NormRect, PixelRect) {
  const struct {
    NormRect rect;
    int64_t width, height;
    PixelRect pixels;
  } cases[] = {
      {{0.999, 0, 0.001, 1}, 100, 100, {99, 0, 1, 100}},
      {{0.25, 0.5, 0.5, 0.25}, 8, 4, {2, 2, 4, 1}},
      {{0.125, 0.125, 0.25, 0.25}, 4, 4, {1, 1, 1, 1}},  // 0.5 rounds away from zero
      {{0, 0, 1, 1}, 6000, 4000, {0, 0, 6000, 4000}},
      {{-5, 2, 1e300, 0}, 10, 10, {0, 9, 10, 1}},
      {{nan, 0, nan, 1}, 10, 10, {0, 0, 1, 10}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.rect.pixelRect(c.width, c.height), c.pixels) << c.rect.description();
}

// The ratio is turned to follow the rect's pixel shape, with square rects treated as landscape.
// Only one side shrinks, and the rect stays centred. For 1:1 on 6000×4000, the width is 4000/6000
// = 2/3 and x is 1/6. A 400×800 rect with 5x4 becomes 400×500, so y is 0.1 + 0.15. The free aspect
// returns the rect unchanged.
TEST(NormRect, FittedToAnAspect) {
  const struct {
    NormRect rect;
    CropAspect aspect;
    int64_t width, height;
    NormRect out;
  } cases[] = {
      {{0, 0, 1, 1}, CropAspect::r1x1, 6000, 4000, {1.0 / 6, 0, 2.0 / 3, 1}},
      {{0, 0, 1, 1}, CropAspect::r3x2, 4000, 6000, {0, 0, 1, 1}},
      {{0, 0, 1, 1}, CropAspect::r3x2, 4000, 4000, {0, 1.0 / 6, 1, 2.0 / 3}},
      {{0.1, 0.1, 0.4, 0.8}, CropAspect::r5x4, 1000, 1000, {0.1, 0.25, 0.4, 0.5}},
      {{0.2, 0.3, 0.1, 0.1}, CropAspect::free, 100, 50, {0.2, 0.3, 0.1, 0.1}},
  };
  for (const auto& c : cases)
    expectNear(c.rect.fitted(c.aspect, c.width, c.height), c.out, toString(c.aspect).c_str());
}

TEST(NormRect, CropAspectRatiosAndDescription) {
  EXPECT_EQ(ratio(CropAspect::free), std::nullopt);
  EXPECT_EQ(ratio(CropAspect::r3x2), 1.5);
  EXPECT_EQ(ratio(CropAspect::r4x3), 1.3333333333333333);
  EXPECT_EQ(ratio(CropAspect::r1x1), 1.0);
  EXPECT_EQ(ratio(CropAspect::r5x4), 1.25);
  EXPECT_EQ(ratio(CropAspect::r7x5), 1.4);

  // The German locale uses a decimal comma, yet the description still writes points and three
  // decimals, so 0.12345 becomes 0.123.
  LocaleGuard german("de_DE.UTF-8");
  EXPECT_EQ((NormRect{0.1, 0.2, 0.5, 0.12345}.description()), "x 0.100 y 0.200 w 0.500 h 0.123");
}

}  // namespace

}  // namespace norm_rect_test
