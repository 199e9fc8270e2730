// Specks the model only half sees, confirmed on the scan. On mottled or grainy ground the
// network can give a clear speck a low probability, while the scan still shows it plainly: a
// compact spot of added density, many grain deviations above a ring that is flat once its slope
// is taken out, with a sharp rim. A weak peak of the model, away from its finds, is taken as a
// speck only when the scan shows that; where the model sees nothing the scan is not asked, so the
// picture's own dots and grain clumps, which the network has learnt to pass over, stay. The model
// pass asks this of negatives only: a slide's dark dots reach the scan with the film's whole
// contrast and pass for specks too often.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Conversion/LinearImage.h"
#include "Record/Spot.h"

namespace DustWeakPeaks {

// Whether a place (normalised to the image) may hold a find.
using AcceptTest = std::function<bool(double x, double y)>;

// What the scan shows around a place: the ring's grain, how far the disc stands out of it, and
// the spot's shape. Filled by `measure`.
struct Measure {
  float grain = 0;       // robust deviation of the ring once its plane is taken out
  float excess = 0;      // median density the disc adds over that plane
  int64_t strayed = 0;   // ring-side pixels standing out by half the excess (a line, an edge)
  float sharpness = 0;   // the rim's median slope over the spot's height, per pixel
  double extent = 0;     // pixels: the farthest pixel standing out by half the excess
  // The ring is two flat arcs, a straight edge between, and the spot lies on the denser side:
  // the grain is that arc's, the ground its level.
  bool besideEdge = false;
  bool split = false;  // the ring is two flat arcs apart, a straight edge between
};

// The scan's density (of luminance) around (cx, cy) in a plane of width × height, judged for a
// disc of `radius` pixels and the ring 3 to 6.5 px beyond it. The plane must hold the ring.
// With `edgeGround`, a ring split by a straight edge gives as ground the edge as the ring shows
// it, each side at its own level with the blur between, against the same grain; a ring split by
// an edge that crosses it at a slant to the splitting line (a corner, a curve) gives no measure.
Measure measure(const float* density, int64_t width, int64_t height, int64_t cx, int64_t cy,
                double radius, bool edgeGround = false);

// Of discs of 1.5, 2.5, 4 and 6 px (a speck 12 px across) at (cx, cy), the measure standing out
// most of its ring's grain, of those whose ring no part of the spot strays into when there are
// any. The plane must hold the widest disc's ring.
Measure measureMost(const float* density, int64_t width, int64_t height, int64_t cx, int64_t cy,
                    bool edgeGround = false);
// How far beyond (cx, cy) measureMost reads: the widest disc's ring.
inline constexpr int64_t measureReach = 13;

// Whether a measure shows a speck.
bool showsSpeck(const Measure& m);

// The specks the scan (linear RGBA) confirms at the model's weak peaks: `prob` is the model's
// map over a plane of probWidth × probHeight covering the same frame; peaks within a find of
// `finds` (normalised) are skipped. One spot each, normalised to the image, in the map's row
// order. `accept` may be empty.
std::vector<Spot> find(const std::vector<float>& prob, int64_t probWidth, int64_t probHeight,
                       const LinearImage& scan, const std::vector<Spot>& finds,
                       const AcceptTest& accept);

// Two specks close together can make one component of the network's map, and so one find
// centred between them, on neither. The specks the scan shows within `find` (normalised to the
// scan), each at the densest 3 × 3 pixels within 3 px and judged as a weak peak is, one spot each
// with the find's score: when there are two or more and none reaches another; else none.
std::vector<Spot> specksApart(const LinearImage& scan, const Spot& find);

// Every speck the scan shows within `find`, judged the same way, one spot each with the find's
// score: places that reach each other are one speck, at the place standing out most.
std::vector<Spot> specksWithin(const LinearImage& scan, const Spot& find);

// `finds` with those specks added.
void addTo(std::vector<Spot>& finds, const std::vector<float>& prob, int64_t probWidth,
           int64_t probHeight, const LinearImage& scan, const AcceptTest& accept);

}  // namespace DustWeakPeaks
