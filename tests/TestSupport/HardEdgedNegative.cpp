/*
 * Draws a synthetic negative pixel by pixel. Twelve grey step patches sit on a 2 × 6 grid inside
 * the film, with an optional narrow shadow strip at its left, optional chart dyes and colour
 * bands, dust specks and hairs added as extra density, and sprocket holes and a surround of bare
 * light. pattern() returns a function from pixel to linear transmission, which the writers hand to
 * DNG or TIFF output. patchChromas reads such a TIFF back and measures each patch's Lab chroma
 * through Little CMS, and greyChromas and meanGreyChroma apply it to the step patches.
 */
#include "TestSupport/HardEdgedNegative.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "TestSupport/ImageFiles.h"

namespace {

// Thin and dense steps alternate, so the densest patch borders the thinnest ones.
constexpr int patchOrder[2][6] = {{0, 11, 2, 9, 4, 7}, {10, 1, 8, 3, 6, 5}};

// Step k is exposed at 0.1 + 0.25·k in log units, so step 11 gets 2.85; its red density is 0.15 +
// 0.6 · 2.85 = 1.86.
constexpr double firstLogExposure = 0.1;
constexpr double logExposureStep = 0.25;

// Extra dye density per patch of the colour chart (cyan, magenta, yellow layers: red, green and
// blue transmission), and the colour bands: where they lie and what they add.
constexpr double patchDyes[12][3] = {
    {0.5, 0, 0},  {0, 0.5, 0},  {0, 0, 0.5},     {0.4, 0.4, 0}, {0.4, 0, 0.4}, {0, 0.4, 0.4},
    {0.6, 0.2, 0}, {0, 0.6, 0.2}, {0.2, 0, 0.6}, {0.3, 0.3, 0.3}, {0, 0.2, 0.5}, {0.5, 0.2, 0.2}};
// A band's rect is in normalised scan coordinates, and its dyes add per channel to whatever patch
// lies beneath. The last band is tall and narrow, so it crosses patches vertically.
struct Band {
  NormRect rect;
  double dyes[3];
};
constexpr Band bands[] = {
    {{0.17, 0.20, 0.31, 0.014}, {0.6, 0, 0}},      {{0.30, 0.33, 0.42, 0.02}, {0, 0.6, 0}},
    {{0.45, 0.42, 0.27, 0.012}, {0, 0, 0.7}},      {{0.20, 0.62, 0.35, 0.016}, {0.5, 0.5, 0}},
    {{0.50, 0.70, 0.33, 0.014}, {0, 0.5, 0.5}},    {{0.62, 0.25, 0.012, 0.40}, {0.5, 0, 0.5}},
};

// The bounds are half-open, so two rects that meet share no pixel.
bool inside(const NormRect& r, double u, double v) {
  return u >= r.x && u < r.x + r.w && v >= r.y && v < r.y + r.h;
}

// Sprocket holes: bare light in the outer part of the border above and below the frame, clear
// of the region the film is measured in.
bool inSprocketHole(double u, double v) {
  // The holes lie in two thin horizontal bands, and fmod(u, 0.06) < 0.03 makes bare light over the
  // first half of every 0.06 period along u.
  const bool band = (v >= 0.055 && v < 0.075) || (v >= 0.925 && v < 0.945);
  return band && std::fmod(u, 0.06) < 0.03;
}

}  // namespace

double HardEdgedNegative::baseDensity(int channel) const {
  constexpr std::array<double, 3> orangeMask{0.15, 0.45, 0.75};
  return blackAndWhite ? 0.2 : orangeMask[channel];
}

double HardEdgedNegative::gamma(int channel) const {
  constexpr std::array<double, 3> colourGamma{0.60, 0.65, 0.70};
  return blackAndWhite ? 0.7 : colourGamma[channel];
}

double HardEdgedNegative::stepDensity(int step, int channel) const {
  return baseDensity(channel) + gamma(channel) * (firstLogExposure + step * logExposureStep);
}

// The strip is a sixth of the film's inner side wide, or zero wide without colouredShadow, in
// which case stepRect lays the patches over the full width.
NormRect HardEdgedNegative::shadowRect() const {
  const double side = 1 - 2 * filmEdgeFraction;
  return {filmEdgeFraction, filmEdgeFraction, colouredShadow ? side / 6 : 0, side};
}

double HardEdgedNegative::shadowDensity(int channel) const {
  // Log exposures: none in red, well above the thinnest step in green and blue; on
  // black-and-white film a shadow just thinner than the thinnest step.
  constexpr std::array<double, 3> logExposure{0.0, 0.3, 0.35};
  // In green, 0.45 + 0.65 · 0.3 = 0.645 against 0.515 for step 0. In black and white, 0.2 + 0.7 ·
  // 0.05 = 0.235 against step 0's 0.27.
  return baseDensity(channel) + gamma(channel) * (blackAndWhite ? 0.05 : logExposure[channel]);
}

// The patches fill the film to the right of the shadow strip, each a sixth of the remaining width
// and half the height. patchOrder maps a grid cell to its step, and a step outside 0…11 gets an
// empty rect.
NormRect HardEdgedNegative::stepRect(int step) const {
  const double side = 1 - 2 * filmEdgeFraction;
  const NormRect shadow = shadowRect();
  const double left = shadow.x + shadow.w, width = side - shadow.w;
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 6; ++column)
      if (patchOrder[row][column] == step)
        return {left + column * width / 6, filmEdgeFraction + row * side / 2, width / 6, side / 2};
  return {0, 0, 0, 0};
}

ScanFixtures::Pattern HardEdgedNegative::pattern() const {
  std::array<NormRect, steps> patches{};
  for (int k = 0; k < steps; ++k) patches[k] = stepRect(k);
  // The lambda holds copies of the negative and of the precomputed rects, so it outlives the
  // object that made it.
  return [n = *this, patches, shadow = shadowRect()](int64_t x, int64_t y) {
    const double u = (static_cast<double>(x) + 0.5) / static_cast<double>(n.width);
    const double v = (static_cast<double>(y) + 0.5) / static_cast<double>(n.height);
    const NormRect film{n.surroundFraction, n.surroundFraction, 1 - 2 * n.surroundFraction,
                        1 - 2 * n.surroundFraction};
    // Pixels outside the film's inset rect, or in a hole, show the bare light table, equal in
    // every channel.
    if (!inside(film, u, v) || inSprocketHole(u, v))
      return std::array<float, 4>{lightTable, lightTable, lightTable, 1};
    std::array<float, 4> value{0, 0, 0, 1};
    int step = -1;
    for (int k = 0; k < steps; ++k)
      if (inside(patches[k], u, v)) step = k;
    const bool inShadow = n.colouredShadow && inside(shadow, u, v);
    double dust = 0;
    const double px = static_cast<double>(x) + 0.5, py = static_cast<double>(y) + 0.5;
    // Dust adds each speck's and hair's density times its pixel coverage, the same amount in every
    // channel, so overlapping dust sums.
    for (const auto& speck : n.specks) dust += speck.density * DustyScan::coverOf(speck, px, py);
    for (const auto& line : n.lines) dust += line.density * DustyScan::coverOf(line, px, py);
    std::array<double, 3> dyes{0, 0, 0};
    // Chart dyes are left off inside the shadow strip. In black and white their three values are
    // averaged, so they only darken neutrally.
    if (n.colourChart && !inShadow) {
      const auto add = [&](const double (&extra)[3]) {
        for (int c = 0; c < 3; ++c) dyes[c] += extra[c];
      };
      if (step >= 0) add(patchDyes[step]);
      for (const Band& band : bands)
        if (inside(band.rect, u, v)) add(band.dyes);
      if (n.blackAndWhite) dyes.fill((dyes[0] + dyes[1] + dyes[2]) / 3);
    }
    // The shadow wins over a patch, and film outside every patch shows plain base. For example,
    // step 0's red with no dust or dyes transmits 10^−0.21 ≈ 0.62.
    for (int c = 0; c < 3; ++c) {
      const double density = inShadow  ? n.shadowDensity(c)
                             : step < 0 ? n.baseDensity(c)
                                        : n.stepDensity(step, c);
      value[c] = static_cast<float>(std::pow(10.0, -(density + dyes[c] + dust)));
    }
    return value;
  };
}

HardEdgedNegative HardEdgedNegative::withDust() const {
  HardEdgedNegative dusty = *this;
  // Sizes are given for a 1224-pixel long side and scaled with it, so at 2448 pixels a 3-pixel
  // radius becomes 6.
  const double scale = static_cast<double>(std::max(width, height)) / 1224;
  const auto at = [&](int step, double u, double v) {
    const NormRect r = stepRect(step);
    return std::pair{(r.x + u * r.w) * static_cast<double>(width),
                     (r.y + v * r.h) * static_cast<double>(height)};
  };
  // One speck in the middle of each patch, 1.5 to 6 pixels in radius (at 1224 pixels), but the
  // densest: it prints white, and denser dust on it would print no whiter.
  const double radii[steps] = {1.5, 2, 3, 4, 6, 2.5, 1.5, 3, 5, 2, 4, 2.5};
  // The speck's place inside patch k shifts with k % 5 and k % 4; for k = 7 it sits at (0.38,
  // 0.50) of the patch.
  for (int k = 0; k < steps - 1; ++k) {
    const auto [x, y] = at(k, 0.3 + 0.04 * (k % 5), 0.35 + 0.05 * (k % 4));
    dusty.specks.push_back({x, y, radii[k] * scale, 0.5f});
  }
  const auto [ax, ay] = at(3, 0.2, 0.6);
  const auto [bx, by] = at(3, 0.8, 0.8);
  // A hair crosses step 3 from (0.2, 0.6) to (0.8, 0.8) of the patch; the second one runs almost
  // down step 8.
  dusty.lines.push_back({ax, ay, bx, by, 2 * scale, 0.5f});
  const auto [cx, cy] = at(8, 0.5, 0.15);
  const auto [dx, dy] = at(8, 0.65, 0.7);
  dusty.lines.push_back({cx, cy, dx, dy, 1.5 * scale, 0.5f});
  return dusty;
}

void writeHardEdgedDng(const std::filesystem::path& path, const HardEdgedNegative& negative) {
  ScanFixtures::Dng dng;
  dng.width = negative.width;
  dng.height = negative.height;
  dng.pattern = negative.pattern();
  ScanFixtures::writeDng(path, dng);
}

void writeHardEdgedTiff(const std::filesystem::path& path, const HardEdgedNegative& negative) {
  ScanFixtures::Tiff tiff;
  tiff.width = negative.width;
  tiff.height = negative.height;
  tiff.pattern = negative.pattern();
  tiff.bitsPerSample = 16;
  tiff.icc = ScanFixtures::linearDisplayP3Profile();
  ScanFixtures::writeTiff(path, tiff);
}

std::vector<double> patchChromas(const std::filesystem::path& tiff,
                                 const std::vector<NormRect>& patches) {
  const auto contents = readTiff(tiff);
  // Only 16-bit, three-sample TIFFs with an embedded profile are read, because the transform below
  // takes 16-bit RGB in that profile.
  if (!contents || contents->bitsPerSample != 16 || contents->samplesPerPixel != 3 ||
      contents->iccProfile.empty())
    throw std::runtime_error("not a 16-bit RGB TIFF with a profile: " + tiff.string());
  const auto closeProfile = [](cmsHPROFILE p) { cmsCloseProfile(p); };
  // Both profiles are owned by unique_ptr, so the throws that follow still close them.
  std::unique_ptr<void, decltype(closeProfile)> rgb(
      cmsOpenProfileFromMem(contents->iccProfile.data(),
                            static_cast<cmsUInt32Number>(contents->iccProfile.size())),
      closeProfile);
  std::unique_ptr<void, decltype(closeProfile)> lab(cmsCreateLab4Profile(nullptr), closeProfile);
  if (!rgb || !lab) throw std::runtime_error("unusable profile in " + tiff.string());
  // The transform turns the file's own RGB into Lab in doubles, relative colorimetric, so chroma
  // follows the embedded profile.
  cmsHTRANSFORM transform = cmsCreateTransform(rgb.get(), TYPE_RGB_16, lab.get(), TYPE_Lab_DBL,
                                               INTENT_RELATIVE_COLORIMETRIC, 0);
  if (!transform) throw std::runtime_error("no transform for " + tiff.string());
  std::vector<double> chromas;
  for (const NormRect& r : patches) {
    // The middle half of the patch, averaged in 16-bit values, then turned into Lab.
    const auto column = [&](double u) { return static_cast<int64_t>(u * contents->width); };
    const auto row = [&](double v) { return static_cast<int64_t>(v * contents->height); };
    double sum[3] = {0, 0, 0};
    int64_t count = 0;
    // Only the middle half of each axis is averaged, from a quarter to three quarters of the
    // patch, so its edges and any neighbouring patch stay out.
    for (int64_t y = row(r.y + r.h / 4); y < row(r.y + 3 * r.h / 4); ++y)
      for (int64_t x = column(r.x + r.w / 4); x < column(r.x + 3 * r.w / 4); ++x, ++count)
        for (int c = 0; c < 3; ++c)
          sum[c] += contents->samples[static_cast<size_t>((y * contents->width + x) * 3 + c)];
    cmsUInt16Number mean[3];
    for (int c = 0; c < 3; ++c)
      mean[c] = static_cast<cmsUInt16Number>(
          std::lround(sum[c] / static_cast<double>(std::max<int64_t>(count, 1))));
    cmsCIELab colour{};
    cmsDoTransform(transform, mean, &colour, 1);
    // Chroma is the distance from the neutral axis in a and b, 0 for a perfect grey.
    chromas.push_back(std::hypot(colour.a, colour.b));
  }
  cmsDeleteTransform(transform);
  return chromas;
}

std::array<double, HardEdgedNegative::steps> greyChromas(const std::filesystem::path& tiff,
                                                         const HardEdgedNegative& negative) {
  std::vector<NormRect> patches;
  for (int k = 0; k < HardEdgedNegative::steps; ++k) patches.push_back(negative.stepRect(k));
  const std::vector<double> measured = patchChromas(tiff, patches);
  std::array<double, HardEdgedNegative::steps> chromas{};
  // patchChromas returns one value per patch, so exactly steps values fill the array.
  std::copy(measured.begin(), measured.end(), chromas.begin());
  return chromas;
}

double meanGreyChroma(const std::filesystem::path& tiff, const HardEdgedNegative& negative) {
  const auto chromas = greyChromas(tiff, negative);
  double sum = 0;
  for (const double chroma : chromas) sum += chroma;
  // The mean of the twelve step chromas, a single figure for how far the greys drift from neutral.
  return sum / HardEdgedNegative::steps;
}
