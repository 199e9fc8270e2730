// A small speck lying against an edge of the picture, on its darker side for dust that prints
// lighter (the lighter side for dust that prints darker): its pixels take the far side's tone and
// join that side through the edge's blur, so the edge rule reads the speck as part of the edge.
// A straight edge keeps to its line, though: around it the picture is the same step everywhere
// along it. Where the ring beyond a find holds such a step, a compact blob of the dust's tone
// that crosses the step's line into the other side is no part of the edge.
#pragma once

#include "Dust/DustEdges.h"

namespace DustEdgeBulges {

// What the ground around a find shows of a straight edge and a blob across it.
struct Bulge {
  bool straightEdge = false;  // the ring is one step along a straight line, within its misfit
  double misfit = 0;          // mean square of the ring's departure from that step, in its height
  int64_t pixels = 0;         // of the disc beyond the step by half its height, the dust's way
  bool oneBlob = false;       // those pixels join up (8-connected)
};

// The disc of radius r around (cx, cy) (pixels of the plane) against the straight step fitted
// to the ring from 1 to 5 px beyond it: the step's line (in 3° of direction and quarter-pixel
// offsets) and a blur 1.5 px wide. `lighter` tells the way dust stands out on the plane.
Bulge bulgeAcross(const DustEdges::Plane& plane, double cx, double cy, double r, bool lighter);

// Whether a find the edge rule took holds a speck crossing a straight edge: the ring's step fits
// within its misfit and the pixels beyond it make one blob of 3 to 20 pixels (up to a speck
// 5 px across; a wider bulge is the picture's own corner or curve).
bool holdsSpeck(const DustEdges::Plane& plane, double cx, double cy, double r, bool lighter);

}  // namespace DustEdgeBulges
