/*
 * Sweeps one random scan through every framing at each chosen measuring size, then judges the
 * readings. `sweep` downsizes the scan to each measuring edge and calls `measure` once per
 * framing; `measure` builds the framing's settings in `settingsFor`, analyses the downsized scan,
 * renders a fixed-size reading copy with that analysis and reads its grey steps. `judge` then
 * checks each reading against the criteria's limits, and compares pairs of readings across sizes
 * and against no crop. `badness`, `summary` and `readingLine` turn the results into a ranking
 * figure and report lines.
 */
#include "TestSupport/ScanSweep.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "Conversion/Geometry.h"
#include "Conversion/LanczosResampler.h"
#include "Driver/Converter.h"
#include "Print/Pipeline.h"
#include "TestSupport/GreySteps.h"

namespace ScanSweep {

namespace {

// The order in which each size's readings are appended; `judge` pairs readings by their framing
// and size fields, not by position.
constexpr Framing framings[] = {Framing::none,         Framing::autoCrop, Framing::straightened,
                                Framing::onEdge,       Framing::inside,   Framing::beyondFrame,
                                Framing::turnedLittle, Framing::turnedFar};

// Grey steps are read on a print of at most this width: the reading then costs alike at every
// size, and only the measurement differs between sizes.
constexpr int64_t readingEdge = 1000;

// Resampled as the program's proxies are, to a long edge.
LinearImage withinLongEdge(const LinearImage& image, int64_t edge) {
  // Returns the image itself when it already fits; otherwise scales both sides by one factor,
  // rounding and keeping at least 1 px. For example, 3000 × 2000 to an edge of 320 gives factor
  // 0.1067 and 320 × 213.
  const int64_t longSide = std::max(image.width(), image.height());
  if (longSide <= edge) return image;
  const double factor = double(edge) / double(longSide);
  const auto side = [&](int64_t v) {
    return std::max<int64_t>(1, std::llround(double(v) * factor));
  };
  return LanczosResampler::resample(image, side(image.width()), side(image.height()));
}

// Exactly the framings for which `settingsFor` sets autoCrop; only their readings get cropBeyond.
bool usesAutoCrop(Framing framing) {
  return framing == Framing::autoCrop || framing == Framing::straightened ||
         framing == Framing::turnedLittle || framing == Framing::turnedFar;
}

// none, autoCrop and the turned framings return early and so keep no film skew, the turned ones
// taking the hand's angle instead. The rest fall through to take the strip's own skew, so their
// crops lie on the straightened frame. inside pulls every side in by 0.04. On a strip, beyondFrame
// moves only the left and top sides out (x − 0.02 with w + 0.02 keeps maxX), while a scanner's
// crop gets a fixed off-centre rect.
ConversionSettings settingsFor(const RandomScan& scan, Framing framing) {
  ConversionSettings settings;
  settings.mode = scan.mode();
  const FilmStrip& strip = scan.strip;
  const NormRect f = strip.frame();
  switch (framing) {
    case Framing::none:
      return settings;
    case Framing::autoCrop:
      settings.autoCrop = true;
      return settings;
    case Framing::turnedLittle:
    case Framing::turnedFar:
      settings.autoCrop = true;
      settings.skewDegrees = handAngle(scan.seed, framing);
      return settings;
    case Framing::straightened:
      settings.autoCrop = true;
      break;
    case Framing::onEdge:
      settings.crop = f;
      break;
    case Framing::inside:
      settings.crop = NormRect{f.x + 0.04, f.y + 0.04, f.w - 0.08, f.h - 0.08};
      break;
    case Framing::beyondFrame:
      settings.crop = scan.layout == RandomScan::Layout::scannerCrop
                          ? NormRect{0, 0.1, 0.85, 0.9}
                          : NormRect{f.x - 0.02, f.y - 0.06, f.w + 0.02, f.h + 0.06};
      break;
  }
  settings.skewDegrees = strip.skewDegrees;
  return settings;
}

// The steps a slide keeps apart: each at least 0.1 denser on average than the last one kept.
std::vector<NormRect> stepsApart(const FilmStrip& strip) {
  std::vector<NormRect> rects;
  double last = 1e9;
  for (int k = 0; k < FilmStrip::steps; ++k) {
    const double d =
        (strip.stepDensity(k, 0) + strip.stepDensity(k, 1) + strip.stepDensity(k, 2)) / 3;
    if (rects.empty() || last - d >= 0.1) {
      rects.push_back(strip.stepRect(k));
      last = d;
    }
  }
  return rects;
}

// Compares only the steps both lists hold; an empty list gives 0.
double largestDifference(const std::vector<std::array<double, 3>>& a,
                         const std::vector<std::array<double, 3>>& b) {
  double d = 0;
  for (size_t k = 0; k < std::min(a.size(), b.size()); ++k)
    for (size_t c = 0; c < 3; ++c) d = std::max(d, std::fabs(a[k][c] - b[k][c]));
  return d;
}

// A pixel and a half of the measured scan, and never under 0.3 % of it.
double beyondTolerance(int64_t measuredWidth) {
  return std::max(0.003, 1.5 / double(std::max<int64_t>(1, measuredWidth)));
}

// Only the analysis comes from the size under test. The print is always rendered from the same
// reading image, so differences between sizes come from the measurement alone.
Reading measure(const RandomScan& scan, const LinearImage& measured, const LinearImage& reading,
                Framing framing, Size size) {
  const FilmStrip& strip = scan.strip;
  const ConversionSettings settings = settingsFor(scan, framing);
  const FilmAnalysis analysis = Converter::analyzeSharingTheFrame(measured, settings).analysis;
  const PrintImage print = Pipeline::render(reading, analysis, settings);
  const GreySteps greys = readGreySteps(print, strip.stepRects(), strip.skewDegrees);
  Reading r;
  r.framing = framing;
  r.size = size;
  r.measuredWidth = measured.width();
  r.angle = settings.skewDegrees;
  r.steps = greys.means;
  r.spread = greys.spread;
  r.ordered = scan.film != RandomScan::Film::slide ||
              readGreySteps(print, stepsApart(strip), strip.skewDegrees).ordered;
  // baseError is the largest per-channel gap between the measured dMin and the scan's true
  // clear-film density.
  const auto truth = scan.clearFilmDensity();
  for (size_t c = 0; c < 3; ++c)
    r.baseError = std::max(r.baseError, std::fabs(analysis.dMin[c] - truth[c]));
  r.autoCropped = analysis.autoCropped;
  r.crop = analysis.crop;
  if (usesAutoCrop(framing)) {
    r.cropBeyond = beyondFrame(analysis.crop, measured.width(), measured.height(),
                               settings.skewDegrees, strip.skewDegrees, strip.frame());
  }
  if (framing == Framing::straightened) r.cropError = sideError(analysis.crop, strip.frame());
  return r;
}

// Spreads the bits of v so that nearby seeds give unrelated 64-bit values.
uint64_t mixed(uint64_t v) {
  v += 0x9E3779B97F4A7C15ull;
  v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
  v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
  return v ^ (v >> 31);
}

}  // namespace

// Maps each of the crop's four corners from the scan turned by angle back to the scan, then onto
// the scan turned by skew. It keeps the largest distance any corner lies outside the frame.
// Starting at 0 makes the result never negative: a crop wholly inside gives 0.
double beyondFrame(const NormRect& crop, int64_t width, int64_t height, double angle, double skew,
                   const NormRect& frame) {
  double beyond = 0;
  for (const double x : {crop.x, crop.maxX()})
    for (const double y : {crop.y, crop.maxY()}) {
      const NormPoint onScan = unstraightenedPoint(width, height, x, y, angle);
      const NormPoint p = straightenedPoint(width, height, onScan.x, onScan.y, skew);
      beyond =
          std::max({beyond, frame.x - p.x, p.x - frame.maxX(), frame.y - p.y, p.y - frame.maxY()});
    }
  return beyond;
}

// Compares x, y, maxX and maxY pairwise; a rect compared with itself gives 0.
double sideError(const NormRect& a, const NormRect& b) {
  return std::max({std::fabs(a.x - b.x), std::fabs(a.y - b.y), std::fabs(a.maxX() - b.maxX()),
                   std::fabs(a.maxY() - b.maxY())});
}

// Mixing seed · 31 plus the framing gives each turned framing its own draw from the same seed.
// turnedLittle maps u to [−3, 3). turnedFar takes the fraction of 2u as a second uniform for a
// magnitude in [3, 8), with the sign from u < 0.5. For example, u = 0.3 gives 2u = 0.6, a
// magnitude of 6 and an angle of −6.
double handAngle(uint64_t seed, Framing framing) {
  const uint64_t h = mixed(seed * 31 + uint64_t(framing));
  const double u = double(h >> 11) * 0x1.0p-53;
  if (framing == Framing::turnedLittle) return -3 + 6 * u;
  const double far = 3 + 5 * (2 * u - std::floor(2 * u));
  return u < 0.5 ? -far : far;
}

// Reads only the per-criterion flags, not failedBy.
bool Verdict::anyFailed() const {
  return std::any_of(failed.begin(), failed.end(), [](bool f) { return f; });
}

double Verdict::badness() const {
  double b = 0;
  for (int i = 0; i < criterionCount; ++i) {
    if (!judged[size_t(i)]) continue;
    const double limit = limitOf(Criterion(i));
    b = std::max(b, limit > 0 ? worst[size_t(i)] / limit
                              : (worst[size_t(i)] > 0 ? 1 + worst[size_t(i)] : 0));
  }
  return b;
}

// note keeps the worst figure and the failure for each criterion, and blames the reading `at`
// points to; with `at` null, nothing is blamed on one reading. Readings from a scanner's crop skip
// both crop criteria. cropFit also demands that auto-crop found a frame and stayed within
// tolerance of the picture.
Verdict judge(const RandomScan& scan, const std::vector<Reading>& readings) {
  Verdict v;
  v.failedBy.resize(readings.size());
  const Reading* at = nullptr;
  const auto note = [&](Criterion c, double figure, bool fails) {
    const auto i = size_t(c);
    v.judged[i] = true;
    v.worst[i] = std::max(v.worst[i], figure);
    v.failed[i] = v.failed[i] || fails;
    if (fails && at) v.failedBy[size_t(at - readings.data())][i] = true;
  };
  const bool slide = scan.film == RandomScan::Film::slide;
  const bool cropped = scan.layout == RandomScan::Layout::scannerCrop;
  int outOfOrder = 0;
  for (const Reading& r : readings) {
    at = &r;
    if (scan.clearFilmShows()) {
      note(Criterion::spread, r.spread, r.spread >= limitOf(Criterion::spread));
      note(Criterion::base, r.baseError, r.baseError > limitOf(Criterion::base));
    }
    if (slide) {
      note(Criterion::slideSpread, r.spread, r.spread >= limitOf(Criterion::slideSpread));
      outOfOrder += !r.ordered;
      if (!r.ordered)
        v.failedBy[size_t(&r - readings.data())][size_t(Criterion::slideOrder)] = true;
    }
    if (cropped) continue;
    const double tolerance = beyondTolerance(r.measuredWidth);
    if (r.cropError) {
      const bool fits = r.autoCropped && *r.cropError <= limitOf(Criterion::cropFit) &&
                        r.cropBeyond && *r.cropBeyond <= tolerance;
      note(Criterion::cropFit, *r.cropError, !fits);
    }
    if (r.cropBeyond)
      note(Criterion::cropInside, std::max(0.0, *r.cropBeyond),
           !r.autoCropped || *r.cropBeyond > tolerance);
  }
  // Slide order is judged once for the whole sweep as the share of readings out of order; those
  // readings were already blamed one by one above.
  at = nullptr;
  if (slide)
    note(Criterion::slideOrder, double(outOfOrder) / double(std::max<size_t>(1, readings.size())),
         outOfOrder > 0);
  // The inner loop stops at r itself, so each pair is compared once and any failure counts against
  // the later reading. Framings are unique within a size, so an equal framing means two different
  // sizes.
  for (const Reading& r : readings) {
    at = &r;
    for (const Reading& other : readings) {
      if (&other == &r) break;
      const double d = largestDifference(r.steps, other.steps);
      if (r.framing == other.framing)
        note(Criterion::sizesAgree, d, d > limitOf(Criterion::sizesAgree));
      if (cropped && !slide && r.size == other.size && other.framing == Framing::none)
        note(Criterion::likeNoCrop, d, d > limitOf(Criterion::likeNoCrop));
    }
  }
  return v;
}

// The reading image is made once and shared by every size and framing. The full edge is the scan's
// long side, so that size measures the scan unchanged. A size switched off in options leaves
// previous as it was.
SeedResult sweep(const RandomScan& scan, const Options& options) {
  const auto start = std::chrono::steady_clock::now();
  SeedResult result;
  result.scan = scan;
  const LinearImage full = scan.strip.image();
  const LinearImage reading = withinLongEdge(full, readingEdge);
  const int64_t edges[sizeCount] = {thumbnailEdge, previewEdge,
                                    std::max(full.width(), full.height())};
  std::optional<size_t> previous;  // the readings of the size before, when measured alike
  int64_t previousWidth = 0;
  for (int s = 0; s < sizeCount; ++s) {
    if (!options.sizes[size_t(s)]) continue;
    const LinearImage measured = withinLongEdge(full, edges[s]);
    if (previous && measured.width() == previousWidth) {
      // The same decode as the size before (a scan smaller than the preview): the same readings.
      const size_t from = *previous, to = result.readings.size();
      for (size_t i = from; i < to; ++i) {
        Reading r = result.readings[i];
        r.size = Size(s);
        result.readings.push_back(r);
      }
      previous = to;
      continue;
    }
    previous = result.readings.size();
    previousWidth = measured.width();
    for (const Framing framing : framings)
      result.readings.push_back(measure(scan, measured, reading, framing, Size(s)));
  }
  result.verdict = judge(scan, result.readings);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

// Labels used by summary and readingLine; a value outside the enum gives an empty string.
const char* nameOf(Framing framing) {
  switch (framing) {
    case Framing::none:
      return "no crop";
    case Framing::autoCrop:
      return "auto-crop";
    case Framing::straightened:
      return "straightened";
    case Framing::onEdge:
      return "crop on edge";
    case Framing::inside:
      return "crop inside";
    case Framing::beyondFrame:
      return "crop beyond";
    case Framing::turnedLittle:
      return "turned <3";
    case Framing::turnedFar:
      return "turned 3-8";
  }
  return "";
}

const char* nameOf(Size size) {
  switch (size) {
    case Size::thumbnail:
      return "thumbnail";
    case Size::preview:
      return "preview";
    case Size::full:
      return "full";
  }
  return "";
}

const char* nameOf(Criterion criterion) {
  switch (criterion) {
    case Criterion::spread:
      return "spread";
    case Criterion::base:
      return "base";
    case Criterion::likeNoCrop:
      return "like no crop";
    case Criterion::slideSpread:
      return "slide spread";
    case Criterion::slideOrder:
      return "slide order";
    case Criterion::cropFit:
      return "crop fit";
    case Criterion::cropInside:
      return "crop inside";
    case Criterion::sizesAgree:
      return "sizes agree";
  }
  return "";
}

// judge uses these as failure thresholds and badness divides by them. cropInside fails by
// beyondTolerance instead, and its 0.003 is that tolerance's floor.
double limitOf(Criterion criterion) {
  switch (criterion) {
    case Criterion::spread:
      return 0.03;
    case Criterion::base:
      return 0.05;
    case Criterion::likeNoCrop:
      return 0.01;
    case Criterion::slideSpread:
      return 0.04;
    case Criterion::slideOrder:
      return 0;  // any reading out of order
    case Criterion::cropFit:
      return 0.02;
    case Criterion::cropInside:
      return 0.003;  // at least; a pixel and a half of a small measurement
    case Criterion::sizesAgree:
      return 0.01;
  }
  return 0;
}

// Writes the seed's scan parameters, then one field per judged criterion with its worst figure and
// FAIL where it failed, then the time taken.
std::string summary(const SeedResult& result) {
  const RandomScan& s = result.scan;
  char text[512];
  int n =
      std::snprintf(text, sizeof text, "seed %5llu | %-22s | %4ld px | skew %+5.2f | %+5.2f EV |",
                    (unsigned long long)s.seed, s.className().c_str(), long(s.strip.width),
                    s.strip.skewDegrees, s.strip.exposureStops);
  for (int i = 0; i < criterionCount; ++i) {
    if (!result.verdict.judged[size_t(i)]) continue;
    n += std::snprintf(text + n, sizeof text - size_t(n), " %s %.4f%s |", nameOf(Criterion(i)),
                       result.verdict.worst[size_t(i)],
                       result.verdict.failed[size_t(i)] ? " FAIL" : "");
  }
  std::snprintf(text + n, sizeof text - size_t(n), " %.1f s", result.seconds);
  return text;
}

// The crop fields appear only for auto-crop framings, which alone carry cropBeyond, and the side
// error only for the straightened one.
std::string readingLine(const Reading& r) {
  char text[320];
  int n = std::snprintf(text, sizeof text,
                        "  %-9s %4ld px | %-12s | angle %+5.2f | spread %.4f | %s | base %.4f",
                        nameOf(r.size), long(r.measuredWidth), nameOf(r.framing), r.angle, r.spread,
                        r.ordered ? "in order" : "OUT OF ORDER", r.baseError);
  if (r.cropBeyond)
    n +=
        std::snprintf(text + n, sizeof text - size_t(n), " | %s %.3f %.3f %.3f %.3f",
                      r.autoCropped ? "frame" : "no frame", r.crop.x, r.crop.y, r.crop.w, r.crop.h);
  if (r.cropError)
    n += std::snprintf(text + n, sizeof text - size_t(n), " | side error %.4f", *r.cropError);
  if (r.cropBeyond)
    std::snprintf(text + n, sizeof text - size_t(n), " | beyond picture %.4f", *r.cropBeyond);
  return text;
}

}  // namespace ScanSweep
