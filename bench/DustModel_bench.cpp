// The dust model on a 4000 × 2667 plane, the largest the model pass shows it: the tiled
// prediction alone, with the spot extraction, the whole model pass from a decoded negative
// (render, luminance, prediction, spots, the edge rule), and the edge rule alone over as many
// finds as the model pass may make. OpenCV is held to 2 threads; run under
// `taskset -c 0,1` so the library's own pool has 2 cores as well.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include "Driver/Converter.h"
#include "Driver/DustPasses.h"
#include "Dust/DustColour.h"
#include "Dust/DustDots.h"
#include "Dust/DustEdges.h"
#include "Dust/DustLines.h"
#include "Dust/DustModel.h"
#include "Dust/DustTone.h"
#include "TestSupport/DustyScan.h"

namespace {

constexpr int64_t width = 4000, height = 2667;

const LinearImage& negative() {
  static const LinearImage scan = [] {
    DustyScan::Options options;
    options.width = width;
    options.height = height;
    return DustyScan::make(options, {{1000, 900, 3, 0.6f}, {2500, 1800, 5, 0.6f}},
                           {{1500, 500, 1700, 600, 2, 0.4f}});
  }();
  return scan;
}

const PrintImage& print() {
  static const PrintImage image = [] {
    ConversionSettings settings;
    const auto analysis = Converter::analyze(negative(), settings);
    return Converter::process(negative(), analysis, settings, false, false);
  }();
  return image;
}

const std::vector<float>& plane() {
  static const std::vector<float> luma =
      DustModel::inputLuminance(print().width, print().height, print().rgb);
  return luma;
}

void BM_PredictPlane(benchmark::State& state) {
  cv::setNumThreads(2);
  if (!DustModel::isAvailable()) return state.SkipWithError("no dust model");
  const auto& luma = plane();
  for (auto _ : state) benchmark::DoNotOptimize(DustModel::predict(luma, width, height, 1024, 32));
}
BENCHMARK(BM_PredictPlane)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PredictAndSpots(benchmark::State& state) {
  cv::setNumThreads(2);
  if (!DustModel::isAvailable()) return state.SkipWithError("no dust model");
  const auto& luma = plane();
  for (auto _ : state) {
    const auto prob = DustModel::predict(luma, width, height, 1024, 32);
    benchmark::DoNotOptimize(DustModel::spotsFromProbability(
        *prob, width, height, DustModel::maxSpots, [](double, double) { return true; }, 0.5));
  }
}
BENCHMARK(BM_PredictAndSpots)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ModelFinds(benchmark::State& state) {
  cv::setNumThreads(2);
  if (!DustModel::isAvailable()) return state.SkipWithError("no dust model");
  ConversionSettings settings;
  const auto analysis = Converter::analyze(negative(), settings);
  for (auto _ : state)
    benchmark::DoNotOptimize(Converter::modelFinds(negative(), analysis, settings, 0.5));
}
BENCHMARK(BM_ModelFinds)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EdgeRuleOverMostFinds(benchmark::State& state) {
  const auto& luma = plane();
  std::vector<Spot> finds;
  for (int64_t i = 0; i < DustModel::maxSpots; ++i)
    finds.push_back(makeSpot(double(i % 80 + 0.5) / 80, double(i / 80 + 0.5) / 50, 6.0 / width));
  for (auto _ : state)
    benchmark::DoNotOptimize(DustEdges::withoutEdges(finds, {luma.data(), width, height}));
}
BENCHMARK(BM_EdgeRuleOverMostFinds)->Unit(benchmark::kMillisecond)->UseRealTime();

// The most finds the model gives, as chains of ten spots 6 px apart over the plane.
std::vector<Spot> chainsOfTen() {
  std::vector<Spot> finds;
  for (int64_t chain = 0; chain < DustModel::maxSpots / 10; ++chain) {
    const Uuid group = Uuid::random();
    const double x = double(chain % 20 + 0.5) / 20, y = double(chain / 20 + 0.5) / 20;
    for (int k = 0; k < 10; ++k) {
      Spot s = makeSpot(x + 6.0 * k / width, y, 4.0 / width);
      s.group = group;
      finds.push_back(s);
    }
  }
  return finds;
}

// The same number of finds as straight chains of ten spots, judged on the luminance and the
// print's three colours as the model pass judges them.
void BM_EdgeRuleOverChains(benchmark::State& state) {
  const auto& luma = plane();
  std::vector<DustEdges::Plane> colours;
  for (int64_t c = 0; c < 3; ++c) colours.push_back({print().rgb.data() + c, width, height, 3});
  const std::vector<Spot> finds = chainsOfTen();
  for (auto _ : state)
    benchmark::DoNotOptimize(DustEdges::withoutEdges(finds, {luma.data(), width, height}, colours));
}
BENCHMARK(BM_EdgeRuleOverChains)->Unit(benchmark::kMillisecond)->UseRealTime();

// The tone and line rules over the most finds the model gives, as chains of ten spots.
void BM_ToneAndLineRulesOverChains(benchmark::State& state) {
  const DustEdges::Plane luma{plane().data(), width, height};
  const std::vector<Spot> finds = chainsOfTen();
  for (auto _ : state)
    benchmark::DoNotOptimize(DustEdges::withoutRepairs(finds, [&](const std::vector<Spot>& r) {
      return DustTone::showsOtherTone(luma, r, true) ||
             DustLines::runsOnBeyondBothEnds(luma, r, true, finds);
    }));
}
BENCHMARK(BM_ToneAndLineRulesOverChains)->Unit(benchmark::kMillisecond)->UseRealTime();

// The colour rule over the same chains, on the scan's three channels.
void BM_ColourRuleOverChains(benchmark::State& state) {
  std::array<DustEdges::Plane, 3> scan;
  for (int64_t c = 0; c < 3; ++c) scan[size_t(c)] = {negative().pixels() + c, width, height, 4};
  const std::vector<Spot> finds = chainsOfTen();
  for (auto _ : state)
    benchmark::DoNotOptimize(DustEdges::withoutRepairs(
        finds, [&](const std::vector<Spot>& r) { return DustColour::changesColour(scan, r); }));
}
BENCHMARK(BM_ColourRuleOverChains)->Unit(benchmark::kMillisecond)->UseRealTime();

// The dot rule over as many single finds as the model gives, on the scan's three channels at
// the plane's own size: most lie on flat ground, where a patch is walked out to its farthest.
void BM_DotRuleOverMostFinds(benchmark::State& state) {
  std::array<DustEdges::Plane, 3> scan;
  for (int64_t c = 0; c < 3; ++c) scan[size_t(c)] = {negative().pixels() + c, width, height, 4};
  std::vector<Spot> finds;
  for (int64_t i = 0; i < DustModel::maxSpots; ++i)
    finds.push_back(makeSpot(double(i % 80 + 0.5) / 80, double(i / 80 + 0.5) / 50, 6.0 / width));
  for (auto _ : state)
    benchmark::DoNotOptimize(DustEdges::withoutRepairs(
        finds, [&](const std::vector<Spot>& r) { return DustDots::onFlatPatch(scan, r, 1.0); }));
}
BENCHMARK(BM_DotRuleOverMostFinds)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
