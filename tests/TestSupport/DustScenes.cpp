#include "TestSupport/DustScenes.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "Support/ParallelFor.h"

namespace DustScenes {

namespace {

constexpr Exposure orangeBase{0.15, 0.45, 0.75};
constexpr Exposure layerGamma{0.60, 0.65, 0.70};
constexpr float lightTableValue = 0.9f;

// Uniform 0…1 at a lattice point.
double latticeValue(int64_t x, int64_t y, uint64_t seed) {
  const uint64_t h = DustyScan::mixBits(seed * 0x9E3779B97F4A7C15ull ^ (static_cast<uint64_t>(x) << 32) ^
                               static_cast<uint64_t>(y & 0xFFFFFFFF));
  return static_cast<double>(h >> 11) / 9007199254740992.0;
}

// Busy texture, as foliage or gravel shows it: fine and middle-sized blobs, −0.5…0.5.
double busyTexture(double x, double y, uint64_t seed) {
  return 0.6 * valueNoise(x, y, 2.5, seed) + 0.4 * valueNoise(x, y, 7, seed + 1) - 0.5;
}

Exposure grey(double e) { return {e, e, e}; }

// What the picture shows at one pixel: an exposure, or bare film base (unexposed), or the
// light table itself (no film).
struct Look {
  enum Kind { picture, base, light } kind = picture;
  Exposure exposure{};
  double extra = 0;  // density added to every layer (edge print)
};

// Straight edges of flat areas against texture: a flat sky over a horizon, a flat green wall
// with a dark window (four corners) whose straight side meets textured red foliage, and a
// textured gravel ground under the wall.
Exposure edgesOnTexture(double u, double v, double x, double y) {
  if (v < 0.3) return {1.25, 1.45, 1.75};  // sky
  if (u < 0.42) {
    if (v > 0.78) return grey(1.2 + 0.5 * busyTexture(x, y, 11));  // gravel
    if (u > 0.1 && u < 0.24 && v > 0.45 && v < 0.64) return {0.25, 0.3, 0.35};  // window
    return {0.55, 1.3, 0.75};  // wall
  }
  const double t = busyTexture(x, y, 7);  // foliage
  return {1.45 + 0.7 * t, 0.55 + 0.55 * t, 0.5 + 0.4 * t};
}

// The chart: a light grey ground, two rows of six patches with light gaps between them (the
// two darkest greys side by side in the top row), and two gradient bands under the rows.
struct ChartLayout {
  static constexpr double left = 0.06, patchW = 0.125, gapW = 0.03;
  static constexpr double top = 0.1, patchH = 0.22, rowGap = 0.12;
  static constexpr double bandH = 0.055;
  static Box patch(int row, int column) {
    const double x0 = left + column * (patchW + gapW);
    const double y0 = top + row * (patchH + rowGap);
    return {x0, y0, x0 + patchW, y0 + patchH};
  }
  static Box band(int k) {
    const double y0 = top + 2 * patchH + rowGap + 0.06 + k * (bandH + 0.04);
    return {left + 0.05 * k, y0, 0.88 - 0.08 * k, y0 + bandH};
  }
};
constexpr Exposure groundExposure{1.75, 1.75, 1.72};
constexpr Exposure chartPatches[2][6] = {
    {{0.6, 1.6, 1.1}, {1.6, 0.7, 0.6}, {1.1, 1.1, 1.1}, {0.3, 0.3, 0.3}, {0.45, 0.45, 0.45},
     {0.7, 0.9, 1.7}},
    {{1.5, 1.4, 0.5}, {1.35, 1.95, 1.6}, {0.8, 0.8, 0.8}, {1.4, 0.6, 1.4}, {0.6, 1.2, 1.5},
     {1.45, 1.45, 1.45}}};

Exposure patchChart(double u, double v) {
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 6; ++column)
      if (ChartLayout::patch(row, column).contains(u, v)) return chartPatches[row][column];
  for (int k = 0; k < 2; ++k) {
    const Box b = ChartLayout::band(k);
    if (!b.contains(u, v)) continue;
    const double t = (u - b.x0) / (b.x1 - b.x0);
    return k == 0 ? grey(0.2 + 1.9 * t) : Exposure{0.3 + 1.6 * t, 1.8 - 1.4 * t, 0.9};
  }
  return groundExposure;
}

// Where the frames of a scene lie, normalised (0…1 of width and height).
std::vector<Box> normalisedFrames(Kind kind) {
  if (kind != Kind::strip) return {{0.04, 0.05, 0.96, 0.95}};
  std::vector<Box> frames;
  for (int k = 0; k < 3; ++k) {
    const double x0 = 0.035 + k * 0.325;
    frames.push_back({x0, 0.2, x0 + 0.3, 0.8});
  }
  return frames;
}

// The strip's film: light table above and below the film, sprocket holes in both rebates,
// blocky edge print in the lower rebate, and the frames' pictures on the base.
Look stripLook(double u, double v, double x, double y, int64_t width, int64_t height,
               const std::vector<Box>& frames) {
  if (v < 0.05 || v > 0.95) return {Look::light};
  const double holeW = 0.018, pitch = 0.028;
  const double along = std::fmod(u, pitch);
  const bool holeRow = (v > 0.08 && v < 0.15) || (v > 0.85 && v < 0.92);
  if (holeRow && along > 0.005 && along < 0.005 + holeW) return {Look::light};
  for (size_t k = 0; k < frames.size(); ++k) {
    const Box& f = frames[k];
    if (!f.contains(u, v)) continue;
    const double fu = (u - f.x0) / (f.x1 - f.x0), fv = (v - f.y0) / (f.y1 - f.y0);
    // Each frame at the chart's or the scene's own scale.
    const double sx = fu * static_cast<double>(width) * (f.x1 - f.x0);
    const double sy = fv * static_cast<double>(height) * (f.y1 - f.y0);
    Look look;
    look.exposure = k == 1 ? patchChart(fu, fv) : edgesOnTexture(fu, fv, sx + k * 1000.0, sy);
    return look;
  }
  // Edge print: short bars of a frame number and a film name between the holes.
  Look base{Look::base};
  if (v > 0.16 && v < 0.185) {
    const double cell = std::fmod(u, 0.11);
    const auto bar = static_cast<int64_t>(std::floor(x / 4));
    if (cell > 0.02 && cell < 0.07 && (DustyScan::mixBits(static_cast<uint64_t>(bar)) & 3) != 0)
      base.extra = 0.9;
  }
  (void)y;
  return base;
}

Look lookAt(const Scene& s, const std::vector<Box>& frames, double x, double y) {
  const double u = x / static_cast<double>(s.width), v = y / static_cast<double>(s.height);
  if (s.kind == Kind::strip) return stripLook(u, v, x, y, s.width, s.height, frames);
  const Box& f = frames.front();
  if (!f.contains(u, v)) return {Look::base};
  const double fu = (u - f.x0) / (f.x1 - f.x0), fv = (v - f.y0) / (f.y1 - f.y0);
  Look look;
  look.exposure = s.kind == Kind::patchChart ? patchChart(fu, fv) : edgesOnTexture(fu, fv, x, y);
  return look;
}

// Normalised frame coordinates to pixels.
std::pair<double, double> inFrame(const Scene& s, const Box& frame, double fu, double fv) {
  return {(frame.x0 + fu * (frame.x1 - frame.x0)) * static_cast<double>(s.width),
          (frame.y0 + fv * (frame.y1 - frame.y0)) * static_cast<double>(s.height)};
}

Box pixelBox(const Scene& s, const Box& frame, const Box& inside) {
  const auto [x0, y0] = inFrame(s, frame, inside.x0, inside.y0);
  const auto [x1, y1] = inFrame(s, frame, inside.x1, inside.y1);
  return {x0, y0, x1, y1};
}

void addDust(Scene& s, const std::vector<Box>& frames) {
  const double radii[11] = {1.5, 2, 2.5, 3, 4, 5, 1.5, 2, 3, 2.5, 3.5};
  // Places on flat areas of each scene (frame coordinates), the last on an edge.
  std::vector<std::pair<double, double>> chartPlaces, scenePlaces;
  for (int k = 0; k < 10; ++k) {
    const int row = k % 2, column = k / 2;
    const Box p = ChartLayout::patch(row, column);
    chartPlaces.push_back({p.x0 + (0.3 + 0.05 * (k % 4)) * (p.x1 - p.x0),
                           p.y0 + (0.35 + 0.08 * (k % 3)) * (p.y1 - p.y0)});
  }
  chartPlaces.push_back({ChartLayout::patch(0, 1).x1, 0.17});  // on a patch's side
  const std::pair<double, double> sceneFlat[11] = {
      {0.1, 0.12}, {0.35, 0.2}, {0.6, 0.1}, {0.85, 0.22}, {0.05, 0.4}, {0.3, 0.5},
      {0.17, 0.7}, {0.35, 0.7}, {0.08, 0.72}, {0.5, 0.06}, {0.42, 0.55}};  // last: wall's edge
  for (const auto& p : sceneFlat) scenePlaces.push_back(p);
  if (s.kind == Kind::strip) {
    // Specks spread over the three frames, on their flat areas.
    for (int k = 0; k < 11; ++k) {
      const int f = k % 3;
      const auto place = f == 1 ? chartPlaces[size_t(k)] : scenePlaces[size_t(k)];
      const auto [x, y] = inFrame(s, frames[size_t(f)], place.first, place.second);
      s.specks.push_back({x, y, radii[k], 0.5f});
    }
    const Box sky = pixelBox(s, frames[0], {0.05, 0.02, 0.95, 0.28});
    s.hairs.push_back(curvedHair({sky.x0 + 20, sky.y1 - 10}, {(sky.x0 + sky.x1) / 2, sky.y0},
                                 {sky.x1 - 30, sky.y1 + 25}, 1.5, 24));  // ends across the horizon
    return;
  }
  const auto& places = s.kind == Kind::patchChart ? chartPlaces : scenePlaces;
  for (int k = 0; k < 11; ++k) {
    const auto [x, y] = inFrame(s, frames[0], places[size_t(k)].first, places[size_t(k)].second);
    s.specks.push_back({x, y, radii[k], 0.5f});
  }
  if (s.kind == Kind::patchChart) {
    // An arc across the gap between the rows, rising at its end to touch the bottom edges of
    // the two darkest greys (top row, columns 3 and 4).
    const Box darkest = pixelBox(s, frames[0], ChartLayout::patch(0, 3));
    const Box next = pixelBox(s, frames[0], ChartLayout::patch(0, 4));
    const Box below = pixelBox(s, frames[0], ChartLayout::patch(1, 1));
    const double gapMid = (darkest.y1 + below.y0) / 2;
    s.hairs.push_back(curvedHair({below.x0 + 10, gapMid + 10}, {darkest.x0 - 60, darkest.y1 + 2},
                                 {next.x0 + 20, darkest.y1 + 1}, 1.5, 32));
  } else {
    const Box wall = pixelBox(s, frames[0], {0.0, 0.3, 0.42, 0.78});
    s.hairs.push_back(curvedHair({wall.x0 + 60, wall.y0 + 40}, {wall.x0 + 150, wall.y0 - 60},
                                 {wall.x0 + 300, wall.y0 + 30}, 1.5, 24));  // across the horizon
  }
}

}  // namespace

bool Hair::near(double x, double y, double reach) const {
  return std::any_of(pieces.begin(), pieces.end(), [&](const DustyScan::Line& l) {
    DustyScan::Line wide = l;
    wide.width = 2 * reach;
    wide.soft = false;
    return DustyScan::coverOf(wide, x, y) >= 0.5f;
  });
}

Hair curvedHair(std::pair<double, double> a, std::pair<double, double> b,
                std::pair<double, double> c, double width, int pieces) {
  Hair hair;
  auto at = [&](double t) {
    const double p = (1 - t) * (1 - t), q = 2 * (1 - t) * t, r = t * t;
    return std::pair{p * a.first + q * b.first + r * c.first,
                     p * a.second + q * b.second + r * c.second};
  };
  for (int k = 0; k < pieces; ++k) {
    const auto [x0, y0] = at(double(k) / pieces);
    const auto [x1, y1] = at(double(k + 1) / pieces);
    hair.pieces.push_back({x0, y0, x1, y1, width, 0.5f});
  }
  return hair;
}

const char* nameOf(Kind kind) {
  switch (kind) {
    case Kind::edgesOnTexture:
      return "edges against texture";
    case Kind::patchChart:
      return "patch chart";
    case Kind::strip:
      return "35 mm strip";
  }
  return "";
}

Scene scene(Kind kind, bool dusty) {
  Scene s;
  s.kind = kind;
  if (kind == Kind::strip) s.width = 1800, s.height = 560;
  const std::vector<Box> frames = normalisedFrames(kind);
  for (const Box& f : frames)
    s.frames.push_back({f.x0 * double(s.width), f.y0 * double(s.height), f.x1 * double(s.width),
                        f.y1 * double(s.height)});
  if (kind != Kind::edgesOnTexture) {
    const Box& chart = frames[kind == Kind::strip ? 1 : 0];
    for (int row = 0; row < 2; ++row)
      for (int column = 0; column < 6; ++column)
        s.flats.push_back(pixelBox(s, chart, ChartLayout::patch(row, column)));
  }
  if (dusty) addDust(s, frames);
  return s;
}

LinearImage Scene::render() const {
  const std::vector<Box> frames = normalisedFrames(kind);
  const int64_t w = width, h = height;
  std::vector<float> density(static_cast<size_t>(w * h * 3));
  std::vector<char> bare(static_cast<size_t>(w * h), 0);
  parallelForRows(h, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y)
      for (int64_t x = 0; x < w; ++x) {
        const double px = double(x) + 0.5, py = double(y) + 0.5;
        const Look look = lookAt(*this, frames, px, py);
        const auto i = static_cast<size_t>(y * w + x);
        const auto d = negativeDensity(look.exposure);
        for (int c = 0; c < 3; ++c) {
          float value = 0;
          if (look.kind == Look::base) value = float(orangeBase[size_t(c)] + look.extra);
          if (look.kind == Look::picture) value = d[size_t(c)];
          density[i * 3 + size_t(c)] = value;
        }
        bare[i] = look.kind == Look::light;
      }
  });
  return scanOfFilm(w, h, density, bare, specks, hairs, grain);
}

std::array<float, 3> negativeDensity(const Exposure& exposure) {
  std::array<float, 3> d{};
  for (size_t c = 0; c < 3; ++c) d[c] = float(orangeBase[c] + layerGamma[c] * exposure[c]);
  return d;
}

LinearImage scanOfFilm(int64_t w, int64_t h, const std::vector<float>& density,
                       const std::vector<char>& bare, const std::vector<DustyScan::Speck>& specks,
                       const std::vector<Hair>& hairs, float grain) {
  // A light lens blur (1-2-1 across three pixels each way).
  std::vector<float> blurred(density.size());
  parallelForRows(h, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y)
      for (int64_t x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) {
          float sum = 0;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
              const int64_t sx = std::clamp<int64_t>(x + dx, 0, w - 1);
              const int64_t sy = std::clamp<int64_t>(y + dy, 0, h - 1);
              const float weight = float((dx == 0 ? 2 : 1) * (dy == 0 ? 2 : 1)) / 16;
              sum += weight * density[static_cast<size_t>((sy * w + sx) * 3 + c)];
            }
          blurred[static_cast<size_t>((y * w + x) * 3 + c)] = sum;
        }
  });
  LinearImage image(w, h);
  float* pixels = image.mutablePixels();
  parallelForRows(h, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y)
      for (int64_t x = 0; x < w; ++x) {
        const double px = double(x) + 0.5, py = double(y) + 0.5;
        const auto i = static_cast<size_t>(y * w + x);
        // Dust covers nothing beyond half a pixel past its edge.
        double dust = 0;
        for (const auto& speck : specks)
          if (std::abs(px - speck.x) <= speck.radius + 1 && std::abs(py - speck.y) <= speck.radius + 1)
            dust += speck.density * DustyScan::coverOf(speck, px, py);
        for (const Hair& hair : hairs) {
          float cover = 0;
          for (const auto& piece : hair.pieces) {
            const double reach = piece.width / 2 + 1;
            if (px < std::min(piece.x0, piece.x1) - reach || px > std::max(piece.x0, piece.x1) + reach ||
                py < std::min(piece.y0, piece.y1) - reach || py > std::max(piece.y0, piece.y1) + reach)
              continue;
            cover = std::max(cover, piece.density * DustyScan::coverOf(piece, px, py));
          }
          dust += cover;
        }
        // Grain, shared by the layers, the same in the clean and the dusty version.
        const double g =
            grain * (latticeValue(x, y, 99) + latticeValue(x, y, 98) + latticeValue(x, y, 97) +
                     latticeValue(x, y, 96) - 2) * 1.7320508;
        for (int c = 0; c < 3; ++c) {
          const double d = bare[i] ? blurred[i * 3 + size_t(c)] + dust
                                   : blurred[i * 3 + size_t(c)] + dust + g;
          pixels[i * 4 + size_t(c)] = lightTableValue * static_cast<float>(std::pow(10.0, -d));
        }
        pixels[i * 4 + 3] = 1;
      }
  });
  return image;
}

// Smooth value noise with lattice cells of `cell` pixels, 0…1.
double valueNoise(double x, double y, double cell, uint64_t seed) {
  const double fx = x / cell, fy = y / cell;
  const auto ix = static_cast<int64_t>(std::floor(fx)), iy = static_cast<int64_t>(std::floor(fy));
  const double ax = fx - static_cast<double>(ix), ay = fy - static_cast<double>(iy);
  const double sx = ax * ax * (3 - 2 * ax), sy = ay * ay * (3 - 2 * ay);
  const double top = latticeValue(ix, iy, seed) +
                     sx * (latticeValue(ix + 1, iy, seed) - latticeValue(ix, iy, seed));
  const double bottom = latticeValue(ix, iy + 1, seed) +
                        sx * (latticeValue(ix + 1, iy + 1, seed) - latticeValue(ix, iy + 1, seed));
  return top + sy * (bottom - top);
}


}  // namespace DustScenes
