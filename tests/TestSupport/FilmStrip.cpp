#include "TestSupport/FilmStrip.h"

#include <algorithm>
#include <cmath>

#include "Conversion/Geometry.h"
#include "Support/ParallelFor.h"
#include "TestSupport/ScanFixtures.h"

namespace {

// The film's measures in millimetres.
struct Layout {
  double filmWidth;     // across the strip
  double pictureAlong;  // the frame's side along the strip
  double pictureAcross;
  double gap;         // between neighbouring frames
  double scanAspect;  // of the camera's view, long side along the strip
  bool holes;
};

Layout layoutOf(FilmStrip::Format format) {
  switch (format) {
    case FilmStrip::Format::mm645:
      return {61.5, 41.5, 56, 5, 1.25, false};
    case FilmStrip::Format::mm66:
      return {61.5, 56, 56, 5, 4.0 / 3.0, false};
    case FilmStrip::Format::mm67:
      return {61.5, 70, 56, 5, 1.5, false};
    case FilmStrip::Format::mm35:
      break;
  }
  return {35, 36, 24, 2, 1.5, true};
}

// 35 mm perforations: pitch, length along, and their edges measured from the film's edge.
constexpr double holePitch = 4.75, holeLength = 2.79, holeFrom = 2.0, holeTo = 3.98;
// The band of edge print, from the film's edge, and its glyphs (five rows of three columns).
constexpr double printFrom = 0.4, printTo = 1.7;
constexpr double printDensity = 1.2;  // exposed at the factory, dense on the negative
constexpr double holderDensity = 3.2;

// Deterministic noise in −1…1 from a position and a seed.
float grainOf(int64_t x, int64_t y, uint64_t seed) {
  uint64_t h = uint64_t(x) * 0x9E3779B97F4A7C15ull ^
               (uint64_t(y) + seed * 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 29;
  return float(h & 0xFFFFFF) / float(0x7FFFFF) - 1.0f;
}

uint64_t mixed(uint64_t v) {
  v += 0x9E3779B97F4A7C15ull;
  v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
  v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
  return v ^ (v >> 31);
}

// Rows of a 3 × 5 glyph, top first, three bits each (left bit high).
const uint8_t* glyphOf(char c) {
  static const uint8_t digits[10][5] = {
      {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7}, {5, 5, 7, 1, 1},
      {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 2, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};
  static const uint8_t letterA[5] = {2, 5, 7, 5, 5}, letterK[5] = {5, 6, 4, 6, 5},
                       letterV[5] = {5, 5, 5, 5, 2}, dash[5] = {0, 0, 7, 0, 0},
                       arrow[5] = {4, 6, 7, 6, 4};
  if (c >= '0' && c <= '9') return digits[c - '0'];
  switch (c) {
    case 'A':
      return letterA;
    case 'K':
      return letterK;
    case 'V':
      return letterV;
    case '-':
      return dash;
    case '>':
      return arrow;
    default:
      return nullptr;
  }
}

// The edge print of one frame pitch: its number, the film's name, the half-frame number.
std::string edgeText(int frameNumber, bool barcodeSide) {
  const std::string n = std::to_string(frameNumber);
  return barcodeSide ? "> " + n + "A" : n + "  KV 400-6  > " + n + "A";
}

double softToe(double logExposure) {
  // The film's toe: densities approach the base smoothly instead of stopping at it.
  constexpr double width = 0.08;
  return width * std::log1p(std::exp(logExposure / width));
}

constexpr int patchOrder[2][6] = {{0, 11, 2, 9, 4, 7}, {10, 1, 8, 3, 6, 5}};

// A slide's curve: dense where unexposed, clear film where blown out, soft at both ends.
constexpr double slideRange = 3.0, slideGamma = 1.6, slideMiddle = 0.8;
constexpr std::array<double, 3> slideBase{0.12, 0.14, 0.18};

double slideDensity(double base, double logExposure) {
  const double t = slideRange / 2 - slideGamma * (logExposure - slideMiddle);
  return base + softToe(t) - softToe(t - slideRange);
}

// A picture's wedge inside its frame (u, v of the frame) when the frame holds a picture.
constexpr double wedgeLeft = 0.2, wedgeRight = 0.8, wedgeTop = 0.38, wedgeBottom = 0.62;

// The picture's log exposures per channel at (u, v) of its frame: soft shapes, a wavy band of
// dark foreground (thin on a negative, coloured and textured) and one of bright sky.
std::array<double, 3> sceneExposures(const FilmStrip::Scene& scene, double u, double v,
                                     uint64_t seed, double stops) {
  const double phase = 0.37 * double(seed % 11);
  std::array<double, 3> e{};
  for (int c = 0; c < 3; ++c) {
    const double wave = std::sin(4.1 * u + 0.9 * c + phase) * std::cos(3.3 * v - 0.5 * c + phase);
    e[size_t(c)] = 0.35 + 1.0 * (0.5 + 0.5 * wave);
  }
  const auto inBand = [&](int edge, double depth) {
    if (edge < 0) return false;
    const double along = edge <= 1 ? u : v;
    const double from = edge == 0 ? 1 - v : edge == 1 ? v : edge == 2 ? u : 1 - u;
    const double reach =
        depth * (1 + 0.25 * std::sin(11 * along + phase) + 0.1 * std::sin(37 * along + 2 * phase));
    return from < reach;
  };
  if (inBand(scene.foregroundEdge, scene.foregroundDepth)) {
    constexpr std::array<double, 3> foliage{-0.1, 0.05, -0.15};
    const double texture = 0.15 * std::sin(29 * u + phase) * std::sin(31 * v);
    for (int c = 0; c < 3; ++c)
      e[size_t(c)] = scene.foregroundExposure + foliage[size_t(c)] + texture;
  } else if (inBand(scene.skyEdge, scene.skyDepth)) {
    constexpr std::array<double, 3> blue{-0.12, 0.0, 0.15};
    for (int c = 0; c < 3; ++c)
      e[size_t(c)] = scene.skyExposure + blue[size_t(c)] + 0.05 * std::sin(7 * u + 3 * v);
  }
  for (double& x : e) x += 0.3 * stops;
  return e;
}

}  // namespace

int64_t FilmStrip::height() const {
  const Layout l = layoutOf(format);
  const double aspect = scannerCrop > 0 ? l.pictureAlong / l.pictureAcross : l.scanAspect;
  return std::max<int64_t>(1, std::llround(double(width) / aspect));
}

std::string FilmStrip::name() const {
  static const char* formats[] = {"35 mm", "6x4.5", "6x6", "6x7"};
  char text[320];
  const char* film = slide ? "slide" : blackAndWhite ? "b&w" : "colour";
  const char* around = scannerCrop > 0 ? "scanner crop" : holder ? "holder" : "light";
  const double share = scannerCrop > 0 ? scannerCrop : lightShare;
  int n = std::snprintf(text, sizeof text, "%s %s, %s %.0f %%, skew %.1f, %+.0f EV, %ld px",
                        formats[int(format)], film, around, share * 100, skewDegrees, exposureStops,
                        long(width));
  const auto add = [&](const char* format, auto... values) {
    n += std::snprintf(text + n, sizeof text - size_t(n), format, values...);
  };
  if (scene) add(", picture");
  if (base) add(", base %.2f %.2f %.2f", (*base)[0], (*base)[1], (*base)[2]);
  if (lightColour != std::array<double, 3>{1, 1, 1})
    add(", light %.2f %.2f %.2f", lightColour[0], lightColour[1], lightColour[2]);
  if (gain != 1) add(", gain %.2f", gain);
  if (neighbourStops != 0) add(", neighbours %+.1f EV", neighbourStops);
  if (!edgePrint) add(", no edge print");
  return text;
}

double FilmStrip::baseDensity(int channel) const {
  constexpr std::array<double, 3> orangeMask{0.25, 0.55, 0.85};
  if (base) return (*base)[size_t(channel)];
  if (slide) return slideBase[size_t(channel)];
  return blackAndWhite ? 0.25 : orangeMask[size_t(channel)];
}

double FilmStrip::clearFilmDensity(int channel) const {
  return baseDensity(channel) -
         std::log10(double(lightTable) * gain * lightColour[size_t(channel)]);
}

double FilmStrip::unexposedDensity(int channel) const {
  return slideDensity(baseDensity(channel), -10);
}

double FilmStrip::stepDensity(int step, int channel) const {
  if (slide) return slideDensity(baseDensity(channel), 0.2 + 0.24 * step + 0.3 * exposureStops);
  constexpr std::array<double, 3> colourGamma{0.60, 0.65, 0.70};
  const double gamma = blackAndWhite ? 0.7 : colourGamma[size_t(channel)];
  return baseDensity(channel) + gamma * softToe(0.2 + 0.24 * step + 0.3 * exposureStops);
}

NormRect FilmStrip::frame() const {
  if (scannerCrop > 0) return NormRect::full;
  const Layout l = layoutOf(format);
  const double scanAcross = l.filmWidth / (1 - lightShare);
  const double scanAlong = scanAcross * l.scanAspect;
  const double w = l.pictureAlong / scanAlong, h = l.pictureAcross / scanAcross;
  return {(1 - w) / 2, (1 - h) / 2, w, h};
}

std::vector<NormRect> FilmStrip::rebates() const {
  if (scannerCrop > 0) return {};
  const Layout l = layoutOf(format);
  const double scanAcross = l.filmWidth / (1 - lightShare);
  const double filmTop = lightShare / 2 + (holder ? 1.0 / scanAcross : 0.0);
  const NormRect f = frame();
  return {{0, filmTop, 1, f.y - filmTop}, {0, f.y + f.h, 1, 1 - filmTop - f.y - f.h}};
}

NormRect FilmStrip::stepRect(int step) const {
  NormRect f = frame();
  if (scannerCrop > 0) {
    // The whole picture reaches past the scan on every side.
    const double side = 1 / (1 - 2 * scannerCrop);
    f = {-scannerCrop * side, -scannerCrop * side, side, side};
  }
  if (scene) {
    f = {f.x + wedgeLeft * f.w, f.y + wedgeTop * f.h, (wedgeRight - wedgeLeft) * f.w,
         (wedgeBottom - wedgeTop) * f.h};
  }
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 6; ++column)
      if (patchOrder[row][column] == step)
        return {f.x + column * f.w / 6, f.y + row * f.h / 2, f.w / 6, f.h / 2};
  return {0, 0, 0, 0};
}

std::vector<NormRect> FilmStrip::stepRects() const {
  std::vector<NormRect> rects;
  for (int k = 0; k < steps; ++k) rects.push_back(stepRect(k));
  return rects;
}

LinearImage FilmStrip::image() const {
  const Layout l = layoutOf(format);
  const int64_t W = width, H = height();
  const bool cropped = scannerCrop > 0;
  // A cropped scan starts inside the picture, a share of its sides from each edge.
  const double scanAcross =
      cropped ? l.pictureAcross * (1 - 2 * scannerCrop) : l.filmWidth / (1 - lightShare);
  const double mmPerPixel = scanAcross / double(H);
  const double filmTop = cropped
                             ? -scannerCrop * l.pictureAcross - (l.filmWidth - l.pictureAcross) / 2
                             : lightShare / 2 * scanAcross;
  const double filmBottom = filmTop + l.filmWidth;
  const double pictureTop = filmTop + (l.filmWidth - l.pictureAcross) / 2;
  const double pictureBottom = pictureTop + l.pictureAcross;
  const double centreAlong = double(W) * mmPerPixel / 2;
  const double pitch = l.pictureAlong + l.gap;
  // Along the strip from the left edge of the middle frame's picture.
  const double originAlong =
      cropped ? -scannerCrop * l.pictureAlong : centreAlong - l.pictureAlong / 2;
  std::array<double, steps> stepDensities[3];
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < steps; ++k) stepDensities[c][size_t(k)] = stepDensity(k, c);
  const double glyphAdvance = (printTo - printFrom) * 4 / 5;
  const FilmStrip strip = *this;
  // Clear film, or a slide's unexposed film: the same at every pixel that shows it.
  std::array<double, 3> clear{};
  for (int c = 0; c < 3; ++c) clear[size_t(c)] = slide ? unexposedDensity(c) : baseDensity(c);

  // The film's density in every channel at a point in millimetres, and whether light passes
  // there unfiltered (bare light or a hole); holder density where the holder lies.
  const auto densityAt = [&](double along, double across, std::array<double, 3>& d) {
    const double fromLeft = along - originAlong;
    if (across < filmTop || across >= filmBottom ||
        (strip.holder && (across < filmTop + 1 || across >= filmBottom - 1))) {
      d.fill(strip.holder ? holderDensity : 0.0);
      return;
    }
    const double fromEdge = std::min(across - filmTop, filmBottom - across);
    const bool top = across - filmTop < filmBottom - across;
    const double frameIndex = std::floor(fromLeft / pitch);
    const double inPitch = fromLeft - frameIndex * pitch;
    if (l.holes && fromEdge >= holeFrom && fromEdge < holeTo &&
        std::fmod(fromLeft + 1000 * holePitch, holePitch) < holeLength) {
      d.fill(0.0);
      return;
    }
    d = clear;
    const bool inPictureBand = across >= pictureTop && across < pictureBottom;
    if (!inPictureBand) {
      // Edge print: glyphs, and on 35 mm a barcode beside the lower holes.
      if (!strip.edgePrint || fromEdge < printFrom || fromEdge >= printTo) return;
      const double row = (fromEdge - printFrom) / (printTo - printFrom) * 5;
      const double inkRow = top ? row : 5 - row;
      bool ink = false;
      if (l.holes && !top && inPitch < 0.6 * pitch) {
        const auto bar = uint64_t(std::floor(inPitch / 0.3));
        ink = (mixed(bar ^ (strip.seed << 20) ^ uint64_t(frameIndex + 100)) & 3) != 0 &&
              std::fmod(inPitch, 0.3) < 0.2;
      } else {
        const std::string text = edgeText(int(frameIndex) + 12, !top && l.holes);
        const double start = l.holes && !top ? 0.62 * pitch : 1.0;
        const double at = (inPitch - start) / glyphAdvance;
        if (at >= 0 && at < double(text.size())) {
          const uint8_t* glyph = glyphOf(text[size_t(at)]);
          const double column = (at - std::floor(at)) * 4;  // three ink columns, one space
          if (glyph && column < 3) ink = (glyph[std::min(4, int(inkRow))] >> (2 - int(column))) & 1;
        }
      }
      // Exposed at the factory: dense on a negative, thin on a slide.
      if (ink)
        for (int c = 0; c < 3; ++c)
          d[size_t(c)] = strip.slide ? strip.baseDensity(c) + 0.1 : d[size_t(c)] + printDensity;
      return;
    }
    if (inPitch >= l.pictureAlong) return;  // the gap between frames: clear film
    const double u = inPitch / l.pictureAlong;
    const double v = (across - pictureTop) / l.pictureAcross;
    if (frameIndex == 0) {
      int step = -1;
      if (!strip.scene) {
        step = patchOrder[std::min(1, int(v * 2))][std::min(5, int(u * 6))];
      } else if (u >= wedgeLeft && u < wedgeRight && v >= wedgeTop && v < wedgeBottom) {
        const double wu = (u - wedgeLeft) / (wedgeRight - wedgeLeft);
        const double wv = (v - wedgeTop) / (wedgeBottom - wedgeTop);
        step = patchOrder[std::min(1, int(wv * 2))][std::min(5, int(wu * 6))];
      }
      if (step >= 0) {
        for (int c = 0; c < 3; ++c) d[size_t(c)] = stepDensities[c][size_t(step)];
        return;
      }
      const auto e = sceneExposures(*strip.scene, u, v, strip.seed, strip.exposureStops);
      for (int c = 0; c < 3; ++c) {
        const double gamma = strip.blackAndWhite ? 0.7 : 0.6 + 0.05 * c;
        d[size_t(c)] = strip.slide ? slideDensity(strip.baseDensity(c), e[size_t(c)])
                                   : strip.baseDensity(c) + gamma * softToe(e[size_t(c)]);
      }
      if (strip.blackAndWhite) d.fill((d[0] + d[1] + d[2]) / 3);
      return;
    }
    // A neighbouring frame: a scene of soft shapes, different in every channel.
    const double phase = 1.7 * frameIndex + 0.3 * double(strip.seed % 7);
    for (int c = 0; c < 3; ++c) {
      const double wave = std::sin(5.3 * u + 1.1 * c + phase) * std::cos(3.7 * v - 0.6 * c + phase);
      const double logExposure =
          0.25 + 1.1 * (0.5 + 0.5 * wave) + 0.3 * strip.exposureStops + 0.3 * strip.neighbourStops;
      const double gamma = strip.blackAndWhite ? 0.7 : 0.6 + 0.05 * c;
      d[size_t(c)] = strip.slide ? slideDensity(strip.baseDensity(c), logExposure)
                                 : strip.baseDensity(c) + gamma * softToe(logExposure);
    }
    if (strip.blackAndWhite) d.fill((d[0] + d[1] + d[2]) / 3);
  };

  std::array<float, 3> exposed{};  // the light's colour and the camera's exposure
  for (int c = 0; c < 3; ++c) exposed[size_t(c)] = float(gain * lightColour[size_t(c)]);

  LinearImage scan(W, H);
  parallelForRows(H, [&](int64_t begin, int64_t end) {
    std::array<double, 3> d{};
    for (int64_t y = begin; y < end; ++y) {
      float* out = scan.mutableRow(y);
      for (int64_t x = 0; x < W; ++x, out += 4) {
        const NormPoint p = straightenedPoint(W, H, (double(x) + 0.5) / double(W),
                                              (double(y) + 0.5) / double(H), skewDegrees);
        densityAt(p.x * double(W) * mmPerPixel, p.y * double(H) * mmPerPixel, d);
        // Grain on the film, a little noise on the light.
        const double grain = d[0] > 0 ? 0.004 * grainOf(x, y, seed) : 0.0;
        const float light = lightTable * (1.0f + 0.002f * grainOf(y, x, seed + 1));
        for (int c = 0; c < 3; ++c)
          out[c] = std::min(
              light * exposed[size_t(c)] * float(std::pow(10.0, -(d[size_t(c)] + grain))), 1.0f);
        out[3] = 1.0f;
      }
    }
  });
  return scan;
}

void writeFilmStripTiff(const std::filesystem::path& path, const FilmStrip& strip) {
  const LinearImage scan = strip.image();
  ScanFixtures::Tiff tiff;
  tiff.width = scan.width();
  tiff.height = scan.height();
  tiff.pattern = [&scan](int64_t x, int64_t y) {
    const float* p = scan.row(y) + 4 * x;
    return std::array<float, 4>{p[0], p[1], p[2], 1};
  };
  tiff.bitsPerSample = 16;
  tiff.icc = ScanFixtures::linearDisplayP3Profile();
  ScanFixtures::writeTiff(path, tiff);
}
