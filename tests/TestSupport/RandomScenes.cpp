/*
 * Builds random synthetic scenes for dust tests from a seed and renders them as film scans. draw
 * makes a Scene: drawPicture stacks convex polygon areas (a ground filling the frame, an optional
 * wall, shapes, a band that widens the tonal range), then dots and lines, and drawDust adds specks
 * and hairs from a second stream. Later areas lie over earlier ones; topmost and areasAround read
 * that order, and render, under, nearEdge and nearFlatEdge use them to shade pixels and to say
 * what a point lies on. render turns log exposures into negative densities and passes them with
 * the dust to DustScenes::scanOfFilm.
 */
#include "TestSupport/RandomScenes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "Support/ParallelFor.h"

namespace RandomScenes {

namespace {

using DustScenes::Exposure;

constexpr double pi = 3.14159265358979323846;

// Deterministic draws from a seed, the same on every platform.
class Draw {
 public:
  // The seed is mixed before use, and each uniform adds a constant and mixes again, so draws
  // depend only on the seed and their order.
  explicit Draw(uint64_t seed) : state_(DustyScan::mixBits(seed ^ 0x6A09E667F3BCC909ull)) {}
  double uniform(double a, double b) {
    state_ += 0x9E3779B97F4A7C15ull;
    // The top 53 bits divided by 2^53 lie in [0, 1), scaled to [a, b).
    return a + (b - a) * double(DustyScan::mixBits(state_) >> 11) / 9007199254740992.0;
  }
  // The min keeps the result in 0 … n − 1 should the draw round up to n.
  int below(int n) { return std::min(n - 1, int(uniform(0, n))); }
  bool chance(double p) { return uniform(0, 1) < p; }

 private:
  uint64_t state_;
};

double cross(Point o, Point a, Point b) {
  // Positive when b lies to one side of the line from o through a, negative on the other, zero on
  // it.
  return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
}

// The index of the topmost area at (x, y).
size_t topmost(const Scene& s, double x, double y) {
  // From the last area down to 1: later areas lie on top. Area 0 covers the frame, so it answers
  // when no other contains the point; with a point inside areas 1 and 2, the answer is 2.
  for (size_t k = s.areas.size(); k-- > 1;)
    if (s.areas[k].contains(x, y)) return k;
  return 0;
}

Exposure toneOf(Draw& draw) {
  const double level = draw.uniform(0.3, 1.9);
  Exposure e{};
  // One shared level with a small jitter per channel, clamped to 0.1–2.2.
  for (double& c : e) c = std::clamp(level + draw.uniform(-0.35, 0.35), 0.1, 2.2);
  return e;
}

// Fine grain, gravel, or smooth mottling that varies little across a find's ring.
Texture textureOf(Draw& draw) {
  Texture t;
  // Each kind equally likely; the cell ranges (1.2–2.5, 3–9, 14–60) match the thresholds 3 and 10
  // that textureName uses.
  switch (draw.below(3)) {
    case 0:
      t.cell = draw.uniform(1.2, 2.5), t.octaves = 1, t.contrast = draw.uniform(0.15, 0.5);
      break;
    case 1:
      t.cell = draw.uniform(3, 9), t.octaves = 2, t.contrast = draw.uniform(0.3, 0.9);
      break;
    default:
      t.cell = draw.uniform(14, 60), t.octaves = 2, t.contrast = draw.uniform(0.06, 0.35);
      break;
  }
  for (double& c : t.tint) c = draw.uniform(0.4, 1.2);
  t.seed = uint64_t(draw.uniform(1, 1e9));
  return t;
}

const char* textureName(const Texture& t) {
  return t.cell < 3 ? "grain" : t.cell < 10 ? "gravel" : "mottling";
}

Point along(Point p, double angle, double distance) {
  return {p.first + distance * std::cos(angle), p.second + distance * std::sin(angle)};
}

// A rectangle of w × h turned by `angle` about its centre.
std::vector<Point> turnedRectangle(Point centre, double w, double h, double angle) {
  std::vector<Point> corners;
  // The corners go round in one direction, which contains relies on.
  for (const auto& [u, v] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
    const double x = u * w / 2, y = v * h / 2;
    corners.push_back({centre.first + x * std::cos(angle) - y * std::sin(angle),
                       centre.second + x * std::sin(angle) + y * std::cos(angle)});
  }
  return corners;
}

// Everything on one side of a straight line through `p`: a wall's edge across the frame.
std::vector<Point> halfPlane(Point p, double angle, double reach) {
  // A quadrilateral 2 · reach long along the line and reach deep on the side the normal points to.
  const Point a = along(p, angle, -reach), b = along(p, angle, reach);
  const double normal = angle + pi / 2;
  return {a, b, along(b, normal, reach), along(a, normal, reach)};
}

// A convex polygon of three to six corners on a turned ellipse.
std::vector<Point> polygonOf(Draw& draw, Point centre, double rx, double ry) {
  // Three to six corners.
  const int n = 3 + draw.below(4);
  std::vector<double> angles;
  for (int k = 0; k < n; ++k) angles.push_back(draw.uniform(0, 2 * pi));
  // Sorted angles keep the corners in order round the ellipse, so the polygon does not cross
  // itself and stays convex.
  std::sort(angles.begin(), angles.end());
  const double turn = draw.uniform(0, pi);
  std::vector<Point> corners;
  for (const double a : angles) {
    const double x = rx * std::cos(a), y = ry * std::sin(a);
    corners.push_back({centre.first + x * std::cos(turn) - y * std::sin(turn),
                       centre.second + x * std::sin(turn) + y * std::cos(turn)});
  }
  return corners;
}

Area filled(Draw& draw, std::vector<Point> corners, Fill fill) {
  Area area;
  area.corners = std::move(corners);
  area.fill = fill;
  area.tone = toneOf(draw);
  // Only textured areas get a texture; the others keep the default.
  if (fill == Fill::texture) area.texture = textureOf(draw);
  if (fill == Fill::gradient) {
    area.toneEnd = toneOf(draw);
    // Across the area's two farthest corners.
    double best = -1;
    // Every pair is tried; ties keep the first pair found.
    for (const Point& a : area.corners)
      for (const Point& b : area.corners) {
        const double d = std::hypot(a.first - b.first, a.second - b.second);
        if (d > best) best = d, area.from = a, area.to = b;
      }
  }
  return area;
}

// A flat area of a tone close to the level beneath it (a wall against foliage of its own mean),
// or with a thin rim along its edges, or both; or neither.
void shadeFlat(Draw& draw, Area& area, const Exposure& beneath) {
  if (area.fill != Fill::flat) return;
  // In 40 percent of flat areas the tone moves from the level beneath by 0.03–0.15 in one
  // direction for all channels, plus a little jitter each.
  if (draw.chance(0.4)) {
    const double change = draw.uniform(0.03, 0.15) * (draw.chance(0.5) ? 1 : -1);
    for (size_t c = 0; c < 3; ++c) area.tone[c] = beneath[c] + change + draw.uniform(-0.03, 0.03);
  }
  // Independently, 40 percent get a rim 0.7–2 pixels wide whose log exposure differs by 0.05–0.3.
  if (draw.chance(0.4)) {
    area.rim = draw.uniform(0.7, 2);
    area.rimChange = draw.uniform(0.05, 0.3) * (draw.chance(0.5) ? 1 : -1);
  }
}

Fill fillOf(Draw& draw, double flat, double texture) {
  const double u = draw.uniform(0, 1);
  // With flat 0.4 and texture 0.4, a draw of 0.5 gives a texture and 0.85 a gradient.
  return u < flat ? Fill::flat : u < flat + texture ? Fill::texture : Fill::gradient;
}

// A scene spans a picture's range of tones: when its areas span less than 0.9 of log exposure,
// a band along one side of the frame (a foreground, a sky) adds a tone that far beyond them, so
// that the print does not stretch a few close tones (and the grain) over its whole range.
void giveRange(Scene& s, Draw& draw) {
  double lo = 1e9, hi = -1e9;
  const auto span = [&](const Exposure& e, double spread) {
    // Each area counts by its mean level, a texture widened by half its contrast each way: levels
    // 0.8 and 1.2 span 0.4, so a band is added.
    const double level = (e[0] + e[1] + e[2]) / 3;
    lo = std::min(lo, level - spread), hi = std::max(hi, level + spread);
  };
  for (const Area& a : s.areas) {
    span(a.tone, a.fill == Fill::texture ? a.texture.contrast / 2 : 0);
    if (a.fill == Fill::gradient) span(a.toneEnd, 0);
  }
  if (hi - lo >= 0.9) return;
  const double w = double(s.width), h = double(s.height);
  // Close to a multiple of a quarter turn, so the band runs along one side.
  const double angle = draw.below(4) * pi / 2 + draw.uniform(-0.2, 0.2);
  const double depth = draw.uniform(0.12, 0.25) * std::min(w, h);
  // The band's edge runs `depth` inside the side the angle points away from.
  const Point centre{w / 2 - std::sin(angle) * (h / 2 - depth), h / 2 + std::cos(angle) * (h / 2 - depth)};
  Area band = filled(draw, halfPlane(centre, angle, 2 * std::hypot(w, h)), Fill::flat);
  // Below the lowest level when there is room for it to stay above 0.2, otherwise above the
  // highest: lo 0.8 and hi 1.2 give 2.1.
  const double level = lo > 1.1 ? lo - 0.9 : hi + 0.9;
  for (double& c : band.tone) c = std::clamp(level + draw.uniform(-0.2, 0.2), 0.1, 2.2);
  s.areas.push_back(band);
}

void drawPicture(Scene& s, Draw& draw) {
  const double w = double(s.width), h = double(s.height), diagonal = std::hypot(w, h);
  const auto anywhere = [&](double margin) {
    return Point{draw.uniform(margin * w, (1 - margin) * w), draw.uniform(margin * h, (1 - margin) * h)};
  };
  // One pixel beyond each side, so the ground contains every sample.
  const std::vector<Point> frame{{-1, -1}, {w + 1, -1}, {w + 1, h + 1}, {-1, h + 1}};
  s.areas.push_back(filled(draw, frame, fillOf(draw, 0.4, 0.4)));
  // A wall across the frame, often flat against a texture (or textured against a flat ground).
  if (draw.chance(0.6)) {
    const Fill ground = s.areas.front().fill;
    // The wall's fill contrasts with the ground's: flat on texture, mostly texture on flat, flat
    // on a gradient.
    const Fill wall = ground == Fill::texture ? Fill::flat
                      : ground == Fill::flat  ? (draw.chance(0.8) ? Fill::texture : Fill::gradient)
                                              : Fill::flat;
    s.areas.push_back(filled(draw, halfPlane(anywhere(0.2), draw.uniform(0, 2 * pi), 2 * diagonal), wall));
    // Most textured walls become smooth mottling rather than grain or gravel.
    if (wall == Fill::texture && draw.chance(0.6)) {
      s.areas.back().texture.cell = draw.uniform(14, 60);
      s.areas.back().texture.octaves = 2;
      s.areas.back().texture.contrast = draw.uniform(0.06, 0.35);
    }
    shadeFlat(draw, s.areas.back(), s.areas.front().tone);
  }
  // One to five shapes.
  const int shapes = 1 + draw.below(5);
  for (int k = 0; k < shapes; ++k) {
    const double kind = draw.uniform(0, 1);
    const Point centre = anywhere(0.05);
    if (kind < 0.45) {
      s.areas.push_back(filled(draw,
                               turnedRectangle(centre, draw.uniform(40, 0.6 * w),
                                               draw.uniform(40, 0.6 * h), draw.uniform(0, pi)),
                               fillOf(draw, 0.6, 0.3)));
      shadeFlat(draw, s.areas.back(), s.areas[topmost(s, centre.first, centre.second)].tone);
    } else if (kind < 0.8) {
      s.areas.push_back(filled(draw,
                               polygonOf(draw, centre, draw.uniform(30, 0.3 * w),
                                         draw.uniform(30, 0.3 * h)),
                               fillOf(draw, 0.6, 0.3)));
      shadeFlat(draw, s.areas.back(), s.areas[topmost(s, centre.first, centre.second)].tone);
    } else {
      // A gradient band, its tones running along it.
      s.areas.push_back(filled(draw,
                               turnedRectangle(centre, draw.uniform(0.3, 0.9) * w,
                                               draw.uniform(20, 120), draw.uniform(0, pi)),
                               Fill::gradient));
    }
  }
  // After the shapes, so the band lies over every area, and before the dots and lines, which lie
  // over it.
  giveRange(s, draw);
  const int dots = draw.below(5);
  for (int k = 0; k < dots; ++k) {
    const Point p = anywhere(0.03);
    s.dots.push_back({p.first, p.second, draw.uniform(14, 36), toneOf(draw)});
  }
  const int lines = draw.below(4);
  for (int k = 0; k < lines; ++k) {
    const Point a = anywhere(0.05);
    const Point b = along(a, draw.uniform(0, 2 * pi), draw.uniform(60, 0.7 * w));
    Line line;
    line.line = {a.first, a.second, b.first, b.second, draw.uniform(0.8, 3.5), 0, draw.chance(0.5)};
    line.tone = toneOf(draw);
    s.lines.push_back(line);
  }
  // Grain strength passed on to scanOfFilm.
  s.grain = float(draw.uniform(0.004, 0.012));
}

void drawDust(Scene& s, Draw& draw) {
  const double w = double(s.width), h = double(s.height);
  // Six to fourteen a megapixel or more, fewer on smaller scenes, at least three.
  const double area = std::min(1.0, w * h / 1e6);
  const int specks = std::max(3, int(std::lround((6 + draw.below(9)) * area)));
  for (int k = 0; k < specks; ++k) {
    const double u = draw.uniform(0, 1);
    // One in five is tiny; the rest lean small, u = 0.5 giving a radius of 2.625.
    const double r = draw.chance(0.2) ? draw.uniform(0.6, 1.4) : 1.5 + 4.5 * u * u;
    // Kept 15 pixels inside each side.
    s.specks.push_back({draw.uniform(15, w - 15), draw.uniform(15, h - 15), r,
                        float(draw.uniform(0.3, 0.7))});
  }
  // One hair, or two 40 percent of the time.
  const int hairs = 1 + draw.chance(0.4);
  for (int k = 0; k < hairs; ++k) {
    const Point a{draw.uniform(0.1 * w, 0.9 * w), draw.uniform(0.1 * h, 0.9 * h)};
    const double angle = draw.uniform(0, 2 * pi), length = draw.uniform(80, 350);
    const Point c = along(a, angle, length);
    // The middle is pushed sideways by up to 0.3 of the length, bending the hair.
    const Point middle = along({(a.first + c.first) / 2, (a.second + c.second) / 2}, angle + pi / 2,
                               draw.uniform(-0.3, 0.3) * length);
    DustScenes::Hair hair = DustScenes::curvedHair(a, middle, c, draw.uniform(1.2, 2.2),
                                                   std::max(8, int(length / 10)));
    const auto density = float(draw.uniform(0.4, 0.6));
    for (auto& piece : hair.pieces) piece.density = density;
    s.hairs.push_back(std::move(hair));
  }
}

bool nearLine(const DustyScan::Line& line, double x, double y, double reach) {
  // The line is widened by reach on both sides with a hard edge, so a point at least half covered
  // lies within reach of it.
  DustyScan::Line wide = line;
  wide.width += 2 * reach;
  wide.soft = false;
  return DustyScan::coverOf(wide, x, y) >= 0.5f;
}

// The areas topmost at (x, y) and at points around it up to `reach`.
std::set<size_t> areasAround(const Scene& s, double x, double y, double reach) {
  std::set<size_t> seen{topmost(s, x, y)};
  // The centre and 24 points on each of two circles, at half the reach and at the full reach.
  for (const double r : {reach / 2, reach})
    for (int k = 0; k < 24; ++k) {
      const double a = 2 * pi * k / 24;
      seen.insert(topmost(s, x + r * std::cos(a), y + r * std::sin(a)));
    }
  return seen;
}

}  // namespace

bool Area::contains(double x, double y) const {
  bool positive = false, negative = false;
  for (size_t k = 0; k < corners.size(); ++k) {
    // Inside when the point is on no side of any edge opposite to another, which holds for convex
    // polygons of either winding; points on an edge count as inside.
    const double c = cross(corners[k], corners[(k + 1) % corners.size()], {x, y});
    positive |= c > 0, negative |= c < 0;
  }
  return !(positive && negative);
}

double Area::distanceToEdge(double x, double y) const {
  double nearest = 1e300;
  for (size_t k = 0; k < corners.size(); ++k) {
    const Point a = corners[k], b = corners[(k + 1) % corners.size()];
    const double dx = b.first - a.first, dy = b.second - a.second;
    // The point's projection onto each edge, clamped to the segment, gives the nearest point of
    // that edge.
    const double t = std::clamp(((x - a.first) * dx + (y - a.second) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    nearest = std::min(nearest, std::hypot(x - a.first - t * dx, y - a.second - t * dy));
  }
  return nearest;
}

Exposure Area::exposureAt(double x, double y) const {
  if (fill == Fill::flat) return tone;
  if (fill == Fill::gradient) {
    const double dx = to.first - from.first, dy = to.second - from.second;
    // Projection onto from→to, clamped: the midpoint between them takes the mean of the two tones,
    // and points beyond either end take that end's tone.
    const double t = std::clamp(((x - from.first) * dx + (y - from.second) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    Exposure e{};
    for (size_t c = 0; c < 3; ++c) e[c] = tone[c] + t * (toneEnd[c] - tone[c]);
    return e;
  }
  double value = 0, weight = 0, cell = texture.cell, part = 1;
  // Each octave divides the cell by 2.6 and halves its weight, the cell never falling below 1; the
  // weighted mean is centred by subtracting 0.5.
  for (int k = 0; k < texture.octaves; ++k, cell /= 2.6, part /= 2) {
    value += part * DustScenes::valueNoise(x, y, std::max(cell, 1.0), texture.seed + uint64_t(k));
    weight += part;
  }
  const double t = value / weight - 0.5;
  Exposure e{};
  for (size_t c = 0; c < 3; ++c) e[c] = tone[c] + texture.contrast * texture.tint[c] * t;
  return e;
}

const char* nameOf(Under under) {
  switch (under) {
    case Under::thinLine: return "thin line";
    case Under::dot: return "scene dot";
    case Under::corner: return "corner";
    case Under::edge: return "edge";
    case Under::texture: return "texture";
    case Under::gradient: return "gradient";
    case Under::flat: return "flat";
  }
  return "";
}

LinearImage Scene::render() const {
  const int64_t w = width, h = height;
  // Three densities per pixel, row after row.
  std::vector<float> density(size_t(w * h * 3));
  // Each row writes only its own slice, so rows can run in parallel.
  parallelForRows(h, [&](int64_t begin, int64_t end) {
    for (int64_t y = begin; y < end; ++y)
      for (int64_t x = 0; x < w; ++x) {
        // The areas sampled four times a pixel, so that edges at an angle are smooth.
        Exposure e{};
        // Four samples at the quarter points of the pixel, each from its own topmost area,
        // averaged.
        for (const double sy : {0.25, 0.75})
          for (const double sx : {0.25, 0.75}) {
            const double px = double(x) + sx, py = double(y) + sy;
            const Area& area = areas[topmost(*this, px, py)];
            const Exposure here = area.exposureAt(px, py);
            // The rim shifts the log exposure within rim pixels of the area's edge.
            const double rim = area.rim > 0 && area.distanceToEdge(px, py) < area.rim ? area.rimChange : 0;
            for (size_t c = 0; c < 3; ++c) e[c] += (here[c] + rim) / 4;
          }
        const double px = double(x) + 0.5, py = double(y) + 0.5;
        // Blends the exposure toward a tone by the covered fraction; dots go first and lines over
        // them.
        const auto cover = [&](float amount, const Exposure& tone) {
          for (size_t c = 0; c < 3; ++c) e[c] += amount * (tone[c] - e[c]);
        };
        for (const Dot& dot : dots) {
          const DustyScan::Speck disc{dot.x, dot.y, dot.radius};
          // Only dots within two pixels of the box round their disc are evaluated; lines are
          // evaluated for every pixel.
          if (std::abs(px - dot.x) < dot.radius + 2 && std::abs(py - dot.y) < dot.radius + 2)
            cover(DustyScan::coverOf(disc, px, py), dot.tone);
        }
        for (const Line& line : lines) cover(DustyScan::coverOf(line.line, px, py), line.tone);
        // Log exposure becomes negative density before the film's dust, hairs and grain are added.
        const auto d = DustScenes::negativeDensity(e);
        std::copy(d.begin(), d.end(), density.begin() + std::ptrdiff_t((y * w + x) * 3));
      }
  });
  return DustScenes::scanOfFilm(w, h, density, std::vector<char>(size_t(w * h), 0), specks, hairs,
                                grain);
}

Under Scene::under(double x, double y, double reach) const {
  // Tested in order: a thin line wins over a dot, a dot over a corner, a corner over an edge, and
  // an edge over the fill beneath.
  for (const Line& line : lines)
    if (nearLine(line.line, x, y, reach)) return Under::thinLine;
  for (const Dot& dot : dots)
    if (std::hypot(x - dot.x, y - dot.y) <= dot.radius + reach) return Under::dot;
  // Area 0 is skipped: its corners lie outside the frame.
  for (size_t k = 1; k < areas.size(); ++k) {
    const Area& area = areas[k];
    double cx = 0, cy = 0;
    for (const Point& p : area.corners) cx += p.first, cy += p.second;
    cx /= double(area.corners.size()), cy /= double(area.corners.size());
    for (const Point& p : area.corners) {
      if (std::hypot(x - p.first, y - p.second) > reach) continue;
      // A corner that shows: its area is on top just inside it.
      const double d = std::hypot(cx - p.first, cy - p.second);
      // A point 2 pixels in from the corner toward the area's centre of corners: if that area is
      // topmost there, the corner shows.
      if (topmost(*this, p.first + 2 * (cx - p.first) / d, p.second + 2 * (cy - p.second) / d) == k)
        return Under::corner;
    }
  }
  // More than one area within reach means an edge.
  if (areasAround(*this, x, y, reach).size() > 1) return Under::edge;
  switch (areas[topmost(*this, x, y)].fill) {
    case Fill::texture: return Under::texture;
    case Fill::gradient: return Under::gradient;
    case Fill::flat: return Under::flat;
  }
  return Under::flat;
}

bool Scene::nearEdge(double x, double y, double reach) const {
  for (const Line& line : lines)
    if (nearLine(line.line, x, y, reach)) return true;
  // Only a dot's rim counts here, unlike under, where its inside counts too.
  for (const Dot& dot : dots)
    if (std::abs(std::hypot(x - dot.x, y - dot.y) - dot.radius) <= reach) return true;
  return areasAround(*this, x, y, reach).size() > 1;
}

bool Scene::nearFlatEdge(double x, double y, double reach) const {
  const auto seen = areasAround(*this, x, y, reach);
  // An edge among areas where at least one is flat.
  return seen.size() > 1 && std::any_of(seen.begin(), seen.end(), [&](size_t k) {
           return areas[k].fill == Fill::flat;
         });
}

std::string Scene::summary() const {
  std::string text = std::to_string(width) + " x " + std::to_string(height) + ":";
  for (size_t k = 0; k < areas.size(); ++k) {
    const Area& a = areas[k];
    // The first area is the ground.
    text += k == 0 ? " ground " : ", ";
    text += a.fill == Fill::flat ? "flat" : a.fill == Fill::gradient ? "gradient" : textureName(a.texture);
    if (a.rim > 0) text += " with a rim";
  }
  text += "; " + std::to_string(dots.size()) + " dots, " + std::to_string(lines.size()) + " lines";
  return text;
}

Scene draw(uint64_t seed, Size size, bool dusty) {
  Scene s;
  s.seed = seed;
  Draw picture(seed);
  // Width is uniform over minWidth … maxWidth: with 800 and 1200 the draw covers 0 up to 401,
  // truncated, giving 800 to 1200.
  const auto span = double(std::max<int64_t>(0, size.maxWidth - size.minWidth));
  s.width = size.minWidth + int64_t(picture.uniform(0, span + 1));
  // A maxWidth below minWidth leaves the width at minWidth.
  s.width = std::min(s.width, std::max(size.minWidth, size.maxWidth));
  const double aspects[] = {1.5, 4.0 / 3, 1.25};
  // Aspect 3:2, 4:3 or 5:4: width 1200 at 1.5 gives 800.
  s.height = int64_t(std::lround(double(s.width) / aspects[picture.below(3)]));
  drawPicture(s, picture);
  if (dusty) {
    // Dust from its own stream, so the picture is the same with or without it.
    Draw dust(seed ^ 0xD1B54A32D192ED03ull);
    drawDust(s, dust);
  }
  return s;
}

}  // namespace RandomScenes
