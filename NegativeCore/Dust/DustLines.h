// Telling the picture's own thin lines from hairs and scratches: a hair or a scratch the network
// takes for dust is taken whole, up to its ends, while a long straight line of the picture is
// often taken only in pieces, where it stands out most. A straight find whose line runs on,
// straight and of its own contrast, beyond both of its ends is a piece of such a line, and so are
// the pieces of one straight line, taken together, when it runs on beyond the outer ends of them all.
#pragma once

#include <array>
#include <set>
#include <vector>

#include "Dust/DustEdges.h"
#include "Record/Spot.h"

namespace DustLines {

// Whether the chain `repair` (spots normalised to the plane: x·width, y·height, r times the long
// side) is a straight piece of a longer line that runs on beyond both of its ends, standing out
// the way the chain does. `dustLighter`: dust prints lighter than its ground (a negative). Where
// the line runs into another of the pass's `finds`, it may be a hair the network broke in
// pieces, so the chain stays.
bool runsOnBeyondBothEnds(const DustEdges::Plane& plane, const std::vector<Spot>& repair,
                          bool dustLighter, const std::vector<Spot>& finds = {});

// The chains among `finds` that are pieces of the picture's straight lines: each chain whose line
// runs on beyond both its ends (runsOnBeyondBothEnds), and the pieces of one straight line taken
// together (the network often breaks a long line where it fades), when the line runs on beyond
// the outer ends of them all, or beyond or out of the plane at one of them when there are three
// pieces or more, and meets no other find there; and a single chain straighter than a hair that
// runs on beyond one end, found up to the line's other end.
std::set<Uuid> pictureLines(const DustEdges::Plane& plane, const std::vector<Spot>& finds,
                            bool dustLighter);

// `finds` without the spots at a chain's end that leave its hair for a line of the picture: a hair
// ending on a line, or crossing one, often leads the network on along that line. Such a tail lies
// straight, turns off the way the chain came by more than a hair bends, and the line it lies on
// runs on beyond both of its ends (past the hair, where a bent hair would not), standing out the
// way the chain does. The rest of the chain stays.
std::vector<Spot> withoutLineTails(const DustEdges::Plane& plane, const std::vector<Spot>& finds,
                                   bool dustLighter);

// Whether the chain `repair` keeps a density of its own where its ground changes: dust, hairs and
// scratches add their density to whatever lies under them, so the densest pixel of each spot
// follows the ground's density (its ring's median) along the chain, while a line of the picture
// keeps its own. Judged only where the ground's density along the chain spans 0.1 or more (10th
// to 90th percentile), on a chain of at least eight spots: the densest pixels' slope against the
// ground's below 0.3. `scan` holds the scan's linear red, green and blue (light let through);
// spots are normalised to it (x·width, y·height; r times the long side).
bool keepsItsOwnDensity(const std::array<DustEdges::Plane, 3>& scan, const std::vector<Spot>& repair);

// Whether a chain of the ridge finder that the network passed over may be a hair. The network
// takes short dust well, so a hair it misses is a long faint one, while the ridge finder's short
// chains are as often grain and texture; and the picture's lines it passes over run straight,
// while a hair lying loose on the film bows. So: at least twelve spot radii long, and bowed
// (a parabola fitted to its spots puts its ends off the line at its middle) by a pixel or more,
// at least a two-hundredth of its length, and two and a half times what the spots' straying about
// the parabola leaves uncertain of it. Spots are normalised to a plane of width × height.
bool longAndBowed(const std::vector<Spot>& chain, int64_t width, int64_t height);

}  // namespace DustLines
