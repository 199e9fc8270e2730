// A fixed sample of random scans of a roll, drawn small, swept through the measurement as the
// sweep tool does (tools/sweep): under every framing, at the thumbnail's size and the scan's
// own, each seed must meet every criterion its class is judged by. What the measurement still
// fails is listed, seed by seed, in knownFailures: the rest of the seed is checked, then it is
// skipped with its known failures named. Each seed's line is printed.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "TestSupport/ScanSweep.h"

namespace random_scan_sweep_test {

namespace {

using namespace ScanSweep;

// Tuning seeds covering every layout and film; 823 is a turned 35 mm slide strip filling the
// scan, whose rebate along one side thins to nothing before the edge print.
constexpr uint64_t sample[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                               17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 823};

// The criteria each seed fails today. An entry the measurement passes is to be taken off.
using C = Criterion;
const std::map<uint64_t, std::set<Criterion>> knownFailures = {};

// Small enough for the sanitizer build; the thumbnail is measured at 320 pixels beside it.
constexpr int64_t sampleWidth = 400;

// The scan drawn at the sample's width, swept at the thumbnail's size and its own, its line printed.
SeedResult sweptSmall(RandomScan scan) {
  scan.strip.width = sampleWidth;
  Options options;
  options.sizes = {true, false, true};
  SeedResult result = sweep(scan, options);
  std::printf("%s\n", summary(result).c_str());
  return result;
}

class RandomScanSweep : public testing::TestWithParam<uint64_t> {};

TEST_P(RandomScanSweep, MeetsEveryCriterionOfItsClass) {
  const SeedResult result = sweptSmall(RandomScan::draw(GetParam()));
  const RandomScan& scan = result.scan;
  const Verdict& v = result.verdict;
  if (v.anyFailed())
    for (const Reading& r : result.readings) std::printf("%s\n", readingLine(r).c_str());
  const auto known = knownFailures.find(scan.seed);
  std::string stillFailing, passingNow;
  for (int i = 0; i < criterionCount; ++i) {
    const auto c = size_t(i);
    if (known != knownFailures.end() && known->second.contains(Criterion(i))) {
      std::string& list = v.failed[c] ? stillFailing : passingNow;
      list += std::string(list.empty() ? "" : ", ") + nameOf(Criterion(i));
      continue;
    }
    if (v.judged[c]) {
      EXPECT_FALSE(v.failed[c]) << nameOf(Criterion(i)) << ": worst " << v.worst[c] << " against "
                                << limitOf(Criterion(i));
    }
  }
  if (!passingNow.empty())
    std::printf("known failures passing now, to take off: %s\n", passingNow.c_str());
  if (known != knownFailures.end())
    GTEST_SKIP() << "known failures: " << (stillFailing.empty() ? "none left" : stillFailing)
                 << (passingNow.empty() ? "" : "; passing now: " + passingNow);
}

INSTANTIATE_TEST_SUITE_P(TuningSample, RandomScanSweep, testing::ValuesIn(sample),
                         [](const testing::TestParamInfo<uint64_t>& info) {
                           return "seed" + std::to_string(info.param);
                         });

// Tuning seeds drawn in a layout of their own choosing, where the measurement went wrong. As frames
// the scanner cropped, a framing found a "frame" in the picture: 6, 160 and 468 take a thin
// picture along two opposite sides for film filling the scan, with a base the picture is thinner
// than; 74, 324 and 325 take a dense sky along one side for a holder. As a 120 strip filling the
// scan, 191 took its clear rebate, which runs on into the gaps between frames, for bare light,
// and a thin foreground beside it for the base. As dark slides in a holder, 15 and 40 showed no
// edge at a corner where the picture runs on into the unexposed film, and the crop took the
// holder; as bright 35 mm slide strips, 38 and 200 took a band of dense foreground a print's
// width inside the frame's edge for that edge on the thumbnail. As black-and-white frames the
// scanner cropped, 254 and 391 read their thin end on a foreground's small thin areas, which the
// thumbnail smooths: it printed them 0.05 and 0.1 apart from the scan's own size.
struct Drawn {
  uint64_t seed;
  RandomScan::Layout layout;
  std::optional<RandomScan::Film> film = std::nullopt;
};
using L = RandomScan::Layout;
using F = RandomScan::Film;
constexpr Drawn drawnAs[] = {
    {6, L::scannerCrop},        {160, L::scannerCrop},      {468, L::scannerCrop},
    {74, L::scannerCrop},       {324, L::scannerCrop},      {325, L::scannerCrop},
    {191, L::strip120},         {15, L::holder, F::slide},  {40, L::holder, F::slide},
    {38, L::strip35, F::slide}, {200, L::strip35, F::slide},
    {254, L::scannerCrop, F::blackAndWhite}, {391, L::scannerCrop, F::blackAndWhite}};

std::string nameOf(const Drawn& drawn) {
  const char* layouts[] = {"scannerCrop", "holder", "strip35", "strip120"};
  const char* films[] = {"Colour", "Bw", "Slide"};
  return std::string(layouts[int(drawn.layout)]) + (drawn.film ? films[int(*drawn.film)] : "") +
         "Seed" + std::to_string(drawn.seed);
}

class DrawnAsSweep : public testing::TestWithParam<Drawn> {};

TEST_P(DrawnAsSweep, MeetsEveryCriterionOfItsClass) {
  const SeedResult result =
      sweptSmall(RandomScan::draw(GetParam().seed, GetParam().layout, GetParam().film));
  const Verdict& v = result.verdict;
  for (int i = 0; i < criterionCount; ++i) {
    const auto c = size_t(i);
    if (v.judged[c]) {
      EXPECT_FALSE(v.failed[c]) << nameOf(Criterion(i)) << ": worst " << v.worst[c] << " against "
                                << limitOf(Criterion(i));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(OtherLayouts, DrawnAsSweep, testing::ValuesIn(drawnAs),
                         [](const testing::TestParamInfo<Drawn>& info) { return nameOf(info.param); });

}  // namespace

}  // namespace random_scan_sweep_test
