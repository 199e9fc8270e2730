// Telling the picture's dots from dust by their extent: a dot of the scene prints as a patch of
// one level, as wide as the picture makes it, with its own edge all round. A speck is small and
// shades off into its ground; even an opaque one is at most a few pixels of even density across.
#pragma once

#include <array>
#include <vector>

#include "Dust/DustEdges.h"
#include "Record/Spot.h"

namespace DustDots {

// Whether a single find lies on a flat patch wider than any speck: from its middle out to 12
// pixels of the plane the network saw (`unit` scan pixels each) or more, the scan's density
// keeps the middle's level, and just beyond where it leaves it, nearly all round, the ground
// lies off that level. A patch that runs on past 48 such pixels is the ground, not a dot. One
// its ground lies lighter than nearly all round, as a speck's does, must keep its level out to
// 15 pixels, wider than the largest speck, unless its rim rises more slowly than the grain beside
// it shows the scan blurs dust: the picture's dots were softened by the camera's lens too.
// `scan` holds the scan's linear red, green and blue; spots are normalised to it.
bool onFlatPatch(const std::array<DustEdges::Plane, 3>& scan, const std::vector<Spot>& repair,
                 double unit);

}  // namespace DustDots
