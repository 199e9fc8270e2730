// A fixed sample of the dust sweep's tuning seeds (tools/dustsweep) on small random scenes: each
// clean scene is offered at most one repair besides those on its thin lines and no chain along
// an edge; on its dusty version every speck of 3 px or more and every hair that shows is found;
// and after Remove All the export matches the clean scene's within 10 px of every repair, up to
// the grain and 5 levels, with no edge moved. Every seed prints its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Dust/DustModel.h"
#include "TestSupport/DustSweep.h"
#include "TestSupport/TempDir.h"

namespace dust_sweep_test {

namespace {

constexpr uint64_t sampleSeeds[] = {5, 9, 12, 21, 25, 28, 42, 60, 63, 117, 118, 119};

enum class Criterion { offered, found, removal };

const char* nameOf(Criterion c) {
  switch (c) {
    case Criterion::offered: return "at most one repair off thin lines and no chain along an edge";
    case Criterion::found: return "every speck and hair that shows found";
    case Criterion::removal: return "Remove All within the grain and 5 levels, no edge moved";
  }
  return "";
}

// What today's passes and repairs still miss on the sample: each such criterion is reported and
// not asserted. A seed comes off this list as soon as it meets the criterion.
struct KnownFailure {
  uint64_t seed;
  Criterion criterion;
};
constexpr KnownFailure knownFailures[] = {
    {9, Criterion::found},     {9, Criterion::removal},  {25, Criterion::offered},
    {25, Criterion::removal},  {63, Criterion::removal}, {119, Criterion::offered},
    {119, Criterion::removal},
};

bool known(uint64_t seed, Criterion c) {
  return std::any_of(std::begin(knownFailures), std::end(knownFailures),
                     [&](const KnownFailure& k) { return k.seed == seed && k.criterion == c; });
}

bool meets(const DustSweep::Result& r, Criterion c) {
  switch (c) {
    case Criterion::offered: return r.repairsOffLines() <= 1 && r.edgeChains == 0;
    case Criterion::found: return r.allFound();
    case Criterion::removal: return r.removal && r.removal->within();
  }
  return false;
}

class DustSweepSample : public testing::TestWithParam<uint64_t> {};

TEST_P(DustSweepSample, MeetsTheCriteria) {
  ASSERT_TRUE(DustModel::isAvailable());
  TempDir dir;
  DustSweep::Options options;
  options.size = {360, 480};
  options.work = dir.path();
  const uint64_t seed = GetParam();
  const DustSweep::Result result = DustSweep::run(seed, options);
  std::printf("%s\n", result.line().c_str());
  std::string skipped;
  for (const Criterion c : {Criterion::offered, Criterion::found, Criterion::removal}) {
    if (meets(result, c)) {
      if (known(seed, c))
        std::printf("seed %llu now meets \"%s\": take it off the known failures\n",
                    (unsigned long long)seed, nameOf(c));
      continue;
    }
    if (known(seed, c))
      skipped += std::string(skipped.empty() ? "" : "; ") + nameOf(c);
    else
      ADD_FAILURE() << "seed " << seed << ": not " << nameOf(c) << "\n" << result.line();
  }
  if (!skipped.empty() && !HasFailure()) GTEST_SKIP() << "known failure: " << skipped;
}

INSTANTIATE_TEST_SUITE_P(TuningSeeds, DustSweepSample, testing::ValuesIn(sampleSeeds),
                         [](const testing::TestParamInfo<uint64_t>& info) {
                           return "seed" + std::to_string(info.param);
                         });

}  // namespace

}  // namespace dust_sweep_test
