/*
 * Measures how an export healed of its found dust differs from a clean export of the same scan,
 * only at pixels a mask marks. exportHealed turns every find into a heal spot and exports an 8-bit
 * TIFF, nearCircles maps dust circles from scan pixels into that export-sized mask, and compare
 * estimates the clean image's grain before sorting each masked pixel into flat ground, edge or
 * texture and keeping the worst deviation of each. All helpers read interleaved three-sample
 * pixels in row order, and the window helpers expect a pixel at least two in from every border.
 */
#include "TestSupport/HealedExport.h"

#include <algorithm>
#include <cmath>

#include "Driver/ExportScan.h"

namespace HealedExport {

namespace {

int sample(const TiffContents& image, int64_t x, int64_t y, int c) {
  // No bounds check: callers keep x and y inside the image.
  return image.samples[size_t((y * image.width + x) * 3 + c)];
}

// The grain of the whole clean export as a spread of one pixel from its neighbour: the median
// absolute difference of horizontal neighbours, robust to the few edges.
double neighbourSpread(const TiffContents& image) {
  // Only every other row and disjoint pairs (0,1), (2,3)… are taken, so no sample is counted
  // twice. Since edges are few, the median of these differences is the grain's spread.
  std::vector<int> steps;
  for (int64_t y = 0; y < image.height; y += 2)
    for (int64_t x = 0; x + 1 < image.width; x += 2)
      for (int c = 0; c < 3; ++c)
        steps.push_back(std::abs(sample(image, x + 1, y, c) - sample(image, x, y, c)));
  // An image under two pixels wide gives 0; compare then floors the spread at 1.
  if (steps.empty()) return 0;
  // nth_element puts the middle value in place without a full sort; with an even count this is the
  // upper of the two middle values.
  std::nth_element(steps.begin(), steps.begin() + std::ptrdiff_t(steps.size() / 2), steps.end());
  return steps[steps.size() / 2];
}

// Flat ground: every channel's 5 × 5 neighbourhood spans no more than twice `grain`.
bool onGround(const TiffContents& image, int64_t x, int64_t y, double grain) {
  for (int c = 0; c < 3; ++c) {
    // Starts inverted so the first sample sets both bounds.
    int least = 65535, most = 0;
    for (int64_t j = y - 2; j <= y + 2; ++j)
      for (int64_t i = x - 2; i <= x + 2; ++i) {
        const int v = sample(image, i, j, c);
        least = std::min(least, v), most = std::max(most, v);
      }
    // compare passes three times the neighbour spread as grain, so with a spread of 2 a window may
    // span up to 12 levels and still be ground.
    if (most - least > 2 * grain) return false;
  }
  return true;
}

double mean5(const TiffContents& image, int64_t x, int64_t y, int c) {
  // 25 samples of at most 65535 fit an int.
  int sum = 0;
  for (int64_t j = y - 2; j <= y + 2; ++j)
    for (int64_t i = x - 2; i <= x + 2; ++i) sum += sample(image, i, j, c);
  return double(sum) / 25;
}

// How far v lies outside the range of the neighbourhood of (x, y) `reach` pixels each way.
double beyondRange(const TiffContents& image, int64_t x, int64_t y, int c, int v, int reach) {
  int least = 65535, most = 0;
  for (int64_t j = y - reach; j <= y + reach; ++j)
    for (int64_t i = x - reach; i <= x + reach; ++i) {
      const int s = sample(image, i, j, c);
      least = std::min(least, s), most = std::max(most, s);
    }
  // Zero inside the range; with a range of 100 to 120, v = 125 gives 5 and v = 90 gives 10.
  return std::max({0, least - v, v - most});
}

}  // namespace

std::optional<TiffContents> exportHealed(const std::filesystem::path& scan,
                                         const ConversionSettings& settings,
                                         const FilmAnalysis& analysis,
                                         const std::vector<Spot>& finds,
                                         const std::filesystem::path& folder) {
  // A copy, so the caller's settings keep their spots; each find is added as a heal with its score
  // cleared.
  ConversionSettings healed = settings;
  for (Spot s : finds) {
    s.kind = SpotKind::heal;
    s.score.reset();
    healed.spots.push_back(s);
  }
  std::filesystem::create_directories(folder);
  // Only one format is asked for, so the first file returned is the export; an empty list means
  // the export failed.
  const auto files = Converter::exportScan(scan, healed, analysis, {ExportFormat::tiff8}, folder,
                                           true, ExportOptions{});
  return files.empty() ? std::nullopt : readTiff(files.front());
}

std::vector<char> nearCircles(int64_t exportWidth, int64_t exportHeight, const NormRect& crop,
                              DustTruth::ScanSize scan, const std::vector<DustTruth::Circle>& circles,
                              double reach) {
  // One byte per export pixel, row after row.
  std::vector<char> near(size_t(exportWidth * exportHeight), 0);
  // Scan pixels per export pixel along each axis.
  const double perX = crop.w * scan.width / double(exportWidth);
  const double perY = crop.h * scan.height / double(exportHeight);
  for (const auto& c : circles) {
    // In scan pixels, measured from the centre, so the circle's inside is marked too.
    const double r = c.r + reach;
    const double ex = (c.x - crop.x * scan.width) / perX, ey = (c.y - crop.y * scan.height) / perY;
    // Bounding box of the enlarged circle in export pixels, clamped to the export.
    const auto x0 = std::max<int64_t>(0, int64_t(std::floor(ex - r / perX)));
    const auto x1 = std::min<int64_t>(exportWidth - 1, int64_t(std::ceil(ex + r / perX)));
    const auto y0 = std::max<int64_t>(0, int64_t(std::floor(ey - r / perY)));
    const auto y1 = std::min<int64_t>(exportHeight - 1, int64_t(std::ceil(ey + r / perY)));
    // Each pixel's centre (x + 0.5) is mapped back to scan pixels and tested against r.
    for (int64_t y = y0; y <= y1; ++y)
      for (int64_t x = x0; x <= x1; ++x)
        if (std::hypot((double(x) + 0.5) * perX + crop.x * scan.width - c.x,
                       (double(y) + 0.5) * perY + crop.y * scan.height - c.y) <= r)
          near[size_t(y * exportWidth + x)] = 1;
  }
  return near;
}

double largestLuminanceDifference(const TiffContents& a, const TiffContents& b,
                                  const std::vector<char>& near) {
  const auto luminance = [](const TiffContents& image, size_t i) {
    return 0.299 * image.samples[i * 3] + 0.587 * image.samples[i * 3 + 1] +
           0.114 * image.samples[i * 3 + 2];
  };
  double largest = 0;
  for (size_t i = 0; i < near.size(); ++i)
    if (near[i]) largest = std::max(largest, std::abs(luminance(a, i) - luminance(b, i)));
  return largest;
}

Comparison compare(const TiffContents& clean, const TiffContents& healed,
                   const std::vector<char>& near, const std::vector<char>* edges) {
  Comparison result;
  // At least 3; a median neighbour difference of 4 makes the ground threshold 12.
  const double grain = 3 * std::max(1.0, neighbourSpread(clean));
  const int64_t w = clean.width, h = clean.height;
  // The noise first: the clean ground's own grain where the pixels are compared.
  for (int64_t y = 2; y + 2 < h; ++y)
    for (int64_t x = 2; x + 2 < w; ++x) {
      // The two-pixel border is skipped because onGround and mean5 read a 5 × 5 window.
      if (!near[size_t(y * w + x)] || !onGround(clean, x, y, grain)) continue;
      for (int c = 0; c < 3; ++c)
        result.noise = std::max(result.noise, std::abs(sample(clean, x, y, c) - mean5(clean, x, y, c)));
    }
  // With no marked ground pixel, the noise falls back to the grain threshold.
  if (result.noise == 0) result.noise = grain;
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w; ++x) {
      if (!near[size_t(y * w + x)]) continue;
      ++result.pixels;
      int off = 0;
      for (int c = 0; c < 3; ++c) {
        const int d = std::abs(sample(healed, x, y, c) - sample(clean, x, y, c));
        off = std::max(off, d);
        if (d > result.largest) result.largest = d, result.x = x, result.y = y;
      }
      // Counted for every marked pixel, border included, on the channel that is off the most; ties
      // keep the first location since the test is strict.
      result.over30 += off > 30;
      result.overNoise += off > result.noise + 5;
      // Classifying needs the 5 × 5 window, so border pixels are counted but not classified.
      if (x < 2 || y < 2 || x + 2 >= w || y + 2 >= h) continue;
      const bool ground = onGround(clean, x, y, grain);
      const bool edge = !edges || (*edges)[size_t(y * w + x)];
      for (int c = 0; c < 3; ++c) {
        const int v = sample(healed, x, y, c);
        if (ground) {
          // Ground is measured against the clean local mean rather than the clean pixel, so a heal
          // that reproduces grain differently is still judged only by level.
          const double o = std::abs(v - mean5(clean, x, y, c));
          if (o > result.groundOff) result.groundOff = o, result.groundX = x, result.groundY = y;
        } else if (edge) {
          // Reach 1 is the 3 × 3 range, tighter than the 5 × 5 range texture gets.
          const double o = beyondRange(clean, x, y, c, v, 1);
          if (o > result.edgeOff) result.edgeOff = o, result.edgeX = x, result.edgeY = y;
        } else {
          const double o = beyondRange(clean, x, y, c, v, 2);
          if (o > result.textureOff) result.textureOff = o, result.textureX = x, result.textureY = y;
        }
      }
    }
  return result;
}

}  // namespace HealedExport
