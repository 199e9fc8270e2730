// Telling dust from the picture by its colour: dust, hairs and scratches on film block light of
// every colour alike, so on the scan they add the same density to each channel and leave the
// ground's colour as it is. A find that changes the colour of its ground well beyond what its
// ring shows (a coloured dot or line of the scene) is the picture's own, whatever its tone.
#pragma once

#include <array>
#include <vector>

#include "Dust/DustEdges.h"
#include "Record/Spot.h"

namespace DustColour {

// Whether one repair (a single spot, or the spots of one chain) changes the colour of its
// ground: most spots that stand out in density show, over the pixels that stand out most, a
// colour beyond the range of their ring by a quarter of the density they add, and at least
// 0.04, and no spot stands out of the chain's density (a speck on a coloured line). Opaque cores
// are not judged. `scan` holds the scan's linear red, green and blue (light let through, not density).
// Spots are normalised to the scan (x·width, y·height; r times the long side).
bool changesColour(const std::array<DustEdges::Plane, 3>& scan, const std::vector<Spot>& repair);

// `finds` without the chains that are lines of the picture by their colour: a chain of eight
// spots or more whose spots, at the median, shift the colour beyond their rings' by a tenth of
// the density they add, and at least 0.02. One spot alone may be dust's neutral by chance; a
// line keeps its colour all along. What is dust on the line stays: the spot holding most of a
// speck standing out of the chain's density, its core denser than the line's, as a find of its own,
// and a run of grey spots (a hair the network ran on along the line), as a chain of its own; a spot
// whose ring spans grounds of other colours, where the line crosses an edge, shows no colour of its
// own and is no grey one.
std::vector<Spot> withoutColouredLines(const std::array<DustEdges::Plane, 3>& scan,
                                       const std::vector<Spot>& finds);

}  // namespace DustColour
