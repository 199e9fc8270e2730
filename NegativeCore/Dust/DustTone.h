// Telling dust from the picture by its tone: dust, hairs and scratches on film block light, so
// on the print of a negative they come out lighter than the ground they lie on and on a slide's
// darker. A find that only shows the other way (a dark line or dot of the scene on a negative's
// print) is the picture's own, whatever its shape.
#pragma once

#include <vector>

#include "Dust/DustEdges.h"
#include "Record/Spot.h"

namespace DustTone {

// Whether one repair (a single spot, or the spots of one chain) shows only the tone dust cannot
// have: its pixels beyond their ring's range lie clearly on the wrong side of it. `dustLighter`:
// dust prints lighter than its ground on the plane (a negative), darker otherwise (a slide).
// Spots are normalised to the plane (x·width, y·height; r times the long side).
bool showsOtherTone(const DustEdges::Plane& plane, const std::vector<Spot>& repair,
                    bool dustLighter);

// Whether a single find is a dot of the picture: more of its pixels stand out of the ring, either
// way, than a disc of 31 px across holds (no speck is that large), or, where the find is only
// the dot's middle and its ring lies on the dot's rim, a wider ring shows that many or only the
// tone dust cannot have.
bool largerThanDust(const DustEdges::Plane& plane, const std::vector<Spot>& repair,
                    bool dustLighter);

// The specks on a find of the other tone (a speck the network joined to a dark line, or found
// as part of a dark dot): the pixels standing out of their ring the way dust does, where the ring
// can tell, that join in a round blob at least 3 px across and stand out by as much in all as
// the other tone must to condemn a find. One single spot each, covering the blob and its blur.
std::vector<Spot> specksWithin(const DustEdges::Plane& plane, const std::vector<Spot>& repair,
                               bool dustLighter);

// The hairs on a chain of the other tone (a hair the network joined to a dark line or dot): the
// pixels standing out of their ring the way dust does, where the ring can tell, that join in a
// long thin blob (20 px or more, 5 px wide at most on average) meeting the other tone's pixels
// at one place only, and stand out by as much in all as the other tone must to condemn a find.
// Each is the chain's spots it runs through (3 or more), as a chain of its own.
std::vector<Spot> hairsWithin(const DustEdges::Plane& plane, const std::vector<Spot>& repair,
                              bool dustLighter);

}  // namespace DustTone
