// Random clean scenes for judging the dust passes, each drawn from a seed: flat areas with
// straight edges and corners at any angle (walls across the frame, turned rectangles, polygons),
// some of a tone close to what lies beside them and some with a thin rim along their edges,
// textures from fine grain and gravel to smooth low-contrast mottling, gradient bands, scene dots
// larger than dust and thin straight lines of a hair's or a scratch's size; and the same scene
// with dust at known places. Rendered as colour negatives as a camera scan shows them (the drawing
// of DustScenes). Coordinates are scan pixels (pixel (i, j) covers i…i + 1).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Conversion/LinearImage.h"
#include "TestSupport/DustScenes.h"

namespace RandomScenes {

using Point = std::pair<double, double>;

// A texture around an area's tone: value noise of one to three octaves from `cell` pixels down,
// `contrast` log exposure from its darkest to its lightest, more in some layers than others.
struct Texture {
  double cell = 4;
  int octaves = 1;
  double contrast = 0.3;
  DustScenes::Exposure tint{1, 1, 1};
  uint64_t seed = 1;
};

enum class Fill { flat, texture, gradient };

// An area of the picture: a convex polygon (the ground covers the frame), flat, textured, or a
// gradient from `tone` at `from` to `toneEnd` at `to`.
struct Area {
  std::vector<Point> corners;
  Fill fill = Fill::flat;
  DustScenes::Exposure tone{1, 1, 1};
  Texture texture;
  DustScenes::Exposure toneEnd{1, 1, 1};
  Point from;
  Point to;
  // A thin rim just inside the area's edges, lighter or darker, as a scan's sharpening or the
  // picture's own outline draws it (a patch's bright rim, a wall's dark edge): `rim` pixels wide
  // (0 for none), changing the exposure by `rimChange`.
  double rim = 0;
  double rimChange = 0;
  bool contains(double x, double y) const;
  // The distance from (x, y) to the nearest of the area's edges.
  double distanceToEdge(double x, double y) const;
  DustScenes::Exposure exposureAt(double x, double y) const;
};

// A round dot of the scene, or a thin straight line, of a tone of its own over the areas.
struct Dot {
  double x = 0;
  double y = 0;
  double radius = 10;
  DustScenes::Exposure tone{1, 1, 1};
};
struct Line {
  DustyScan::Line line;
  DustScenes::Exposure tone{1, 1, 1};
};

// What lies under a find, most telling first.
enum class Under { thinLine, dot, corner, edge, texture, gradient, flat };
constexpr int underCount = 7;
const char* nameOf(Under under);

struct Scene {
  uint64_t seed = 0;
  int64_t width = 900;
  int64_t height = 600;
  std::vector<Area> areas;  // the ground first, each later one over those before it
  std::vector<Dot> dots;
  std::vector<Line> lines;
  std::vector<DustyScan::Speck> specks;
  std::vector<DustScenes::Hair> hairs;
  float grain = 0.006f;

  LinearImage render() const;

  // What lies within `reach` pixels of (x, y).
  Under under(double x, double y, double reach) const;
  // Whether an edge between areas, a thin line or a dot's rim lies within `reach` pixels.
  bool nearEdge(double x, double y, double reach) const;
  // Whether the edge of a flat area (against anything else) lies within `reach` pixels.
  bool nearFlatEdge(double x, double y, double reach) const;
  // A line of what the scene holds, for reports.
  std::string summary() const;
};

// Sizes: the width is drawn from minWidth…maxWidth, the height from it by a frame's aspect.
struct Size {
  int64_t minWidth = 900;
  int64_t maxWidth = 2000;
};

// The scene of a seed, clean or with its dust: specks of 3 to 12 px across (a fifth smaller)
// anywhere in the frame, six to fourteen on a megapixel or more (fewer on a smaller scene, at
// least three), and one or two curved hairs. The clean and the dusty scene of a seed are
// the same picture with the same grain.
Scene draw(uint64_t seed, Size size, bool dusty);

}  // namespace RandomScenes
