// Auto-crop of a synthetic light-table camera scan, the measurement of a cropped scan (the frame
// and the clear film beside it found first) and of a whole strip, and the film-holder composite
// of a preview-sized print.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "Conversion/AutoCrop.h"
#include "Driver/Converter.h"
#include "Finishing/FilmFrames.h"
#include "TestSupport/FilmStrip.h"
#include "TestSupport/HardEdgedNegative.h"
#include "TestSupport/LightTableScan.h"

namespace {

void BM_AutoCropDetect(benchmark::State& state) {
  const auto scan = makeLightTableScan(state.range(0), state.range(1));
  for (auto _ : state)
    benchmark::DoNotOptimize(AutoCrop::detect(scan.image, FilmMode::colorNegative));
}
BENCHMARK(BM_AutoCropDetect)->Args({2400, 1600})->Args({6000, 4000})->Unit(benchmark::kMillisecond);

// A 2400 × 1600 scan cropped 4 % inside the picture: the light-table scan (0) with sprocket holes
// as its only bare light, or the grey steps (1) with 5 % of light table around the strip.
void BM_AnalyzeCropped(benchmark::State& state) {
  LinearImage scan(2400, 1600);
  if (state.range(0) == 0) {
    scan = makeLightTableScan(2400, 1600).image;
  } else {
    HardEdgedNegative negative;
    negative.width = 2400;
    negative.height = 1600;
    negative.colouredShadow = true;
    const auto pattern = negative.pattern();
    for (int64_t y = 0; y < scan.height(); ++y)
      for (int64_t x = 0; x < scan.width(); ++x) {
        const auto value = pattern(x, y);
        std::copy(value.begin(), value.end(), scan.mutableRow(y) + 4 * x);
      }
  }
  ConversionSettings settings;
  settings.crop = NormRect{0.16, 0.16, 0.68, 0.68};
  for (auto _ : state) benchmark::DoNotOptimize(Converter::analyze(scan, settings));
}
BENCHMARK(BM_AnalyzeCropped)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The measurement of a 24-megapixel camera scan of a whole 35 mm strip (8 % bare light, turned
// 1°): without a crop (0), auto-cropped (1), cropped on the picture (2), auto-cropped and
// straightened (3).
void BM_AnalyzeWholeStrip(benchmark::State& state) {
  FilmStrip strip;
  strip.width = 6000;
  strip.lightShare = 0.08;
  strip.skewDegrees = 1;
  const LinearImage scan = strip.image();
  ConversionSettings settings;
  settings.autoCrop = state.range(0) == 1 || state.range(0) == 3;
  if (state.range(0) == 2) settings.crop = strip.frame();
  if (state.range(0) == 3) settings.skewDegrees = strip.skewDegrees;
  // Untimed first call: the first large buffers of a process cost more to map.
  Converter::analyze(scan, settings);
  for (auto _ : state) benchmark::DoNotOptimize(Converter::analyze(scan, settings));
}
BENCHMARK(BM_AnalyzeWholeStrip)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FilmFrameComposite(benchmark::State& state) {
  PrintImage print(2400, 1600);
  std::fill(print.rgb.begin(), print.rgb.end(), 0.5f);
  const auto frame = FilmFrames::frame("holder35");
  const auto overlay = frame ? FilmFrames::image(*frame) : nullptr;
  if (!overlay) {
    state.SkipWithError("no frame holder35 in the resource bundle");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(FilmFrames::composite(print, *frame, *overlay));
}
BENCHMARK(BM_FilmFrameComposite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
