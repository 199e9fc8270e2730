// One random scan through the measurement as the program makes it: under no crop, auto-crop
// (as the scan lies and straightened), crops on, inside and beyond the frame, and auto-crop
// straightened by hand, at the sizes the program measures at (its thumbnails, its preview, the
// scan itself), each reading judged against the scan's truth by what a roll must meet. Shared
// by the sweep tool and its sample among the tests.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport/RandomScan.h"

namespace ScanSweep {

enum class Framing {
  none,
  autoCrop,      // the scan as it lies
  straightened,  // by the film's own skew
  onEdge,
  inside,
  beyondFrame,   // into the rebate; off-centre on a scanner's crop
  turnedLittle,  // auto-crop straightened by hand, within ±3°
  turnedFar,     // 3° to 8° either way
};
inline constexpr int framingCount = 8;

enum class Size { thumbnail, preview, full };
inline constexpr int sizeCount = 3;
// The long edges of the program's thumbnails and of its preview, whose measurement the export
// shares; full size is the scan's own.
inline constexpr int64_t thumbnailEdge = 320, previewEdge = 2400;

enum class Criterion {
  spread,      // negatives showing clear film: every framing's grey steps neutral
  base,        // negatives showing clear film: the base within 0.05 of the truth
  likeNoCrop,  // negatives cropped by the scanner: every framing prints as no crop does
  slideSpread,
  slideOrder,  // slides: the steps the film keeps apart print in order
  cropFit,     // strips and holders straightened: auto-crop within 2 % of the frame, inside it
  cropInside,  // strips and holders, as they lie or turned by hand: the crop inside the picture
  sizesAgree,  // thumbnail, preview and full size print alike
};
inline constexpr int criterionCount = 8;

// One framing measured at one size.
struct Reading {
  Framing framing = Framing::none;
  Size size = Size::full;
  int64_t measuredWidth = 0;
  double angle = 0;                          // the record's straightening
  std::vector<std::array<double, 3>> steps;  // each grey step's print, least exposed first
  double spread = 0;
  bool ordered = true;  // over the steps the film keeps apart
  double baseError = 0;
  bool autoCropped = false;
  NormRect crop;                     // the measurement's, on the scan straightened by angle
  std::optional<double> cropError;   // straightened: the largest side's distance from the frame
  std::optional<double> cropBeyond;  // how far the crop reaches past the picture
};

struct Verdict {
  std::array<bool, criterionCount> judged{};
  std::array<bool, criterionCount> failed{};
  std::array<double, criterionCount> worst{};  // the worst figure behind each criterion
  // Per reading, in the readings' order, the criteria it fails (a comparison between two
  // readings counts against the later one).
  std::vector<std::array<bool, criterionCount>> failedBy;

  bool anyFailed() const;
  // The worst figure judged, as a multiple of its limit: seeds rank by it.
  double badness() const;
};

struct SeedResult {
  RandomScan scan;
  std::vector<Reading> readings;
  Verdict verdict;
  double seconds = 0;
};

struct Options {
  std::array<bool, sizeCount> sizes{true, true, true};
};

// Draws the scan at its own width and sweeps it.
SeedResult sweep(const RandomScan& scan, const Options& options = {});
Verdict judge(const RandomScan& scan, const std::vector<Reading>& readings);

const char* nameOf(Framing framing);
const char* nameOf(Size size);
const char* nameOf(Criterion criterion);
double limitOf(Criterion criterion);
// How far a crop on the width × height scan straightened by angle reaches past the frame, which
// lies on the scan straightened by skew.
double beyondFrame(const NormRect& crop, int64_t width, int64_t height, double angle, double skew,
                   const NormRect& frame);
// The largest distance between the rects' matching sides.
double sideError(const NormRect& a, const NormRect& b);

// The hand's straightening of a turned framing, drawn from the seed.
double handAngle(uint64_t seed, Framing framing);

// One line: the seed, its class, its worst figures and what failed.
std::string summary(const SeedResult& result);
std::string readingLine(const Reading& reading);

}  // namespace ScanSweep
