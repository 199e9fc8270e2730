// Judging the dust passes' finds against the truth of a scene: repairs as the user is offered
// them, whether a speck or a hair was found, whether a find lies on the dust. Finds are spots
// normalised to a scan of `width` × `height` pixels; the truth is in that scan's pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "Record/Spot.h"
#include "TestSupport/DustScenes.h"

namespace DustTruth {

// The size of the scan the finds are normalised to.
struct ScanSize {
  double width = 0;
  double height = 0;
  double longSide() const { return width > height ? width : height; }
};

// A single spot alone, a chain once; in the order they first appear, each with its spots.
std::vector<std::vector<Spot>> repairsOf(const std::vector<Spot>& spots);

// A find's centre and radius in scan pixels.
struct Circle {
  double x = 0;
  double y = 0;
  double r = 0;
};
Circle inPixels(const Spot& spot, ScanSize size);

// Found: a find's centre within the speck's radius and 3 pixels.
bool speckFound(const std::vector<Spot>& finds, ScanSize size, const DustyScan::Speck& speck);

// A piece of a hair is covered when a chain's spot reaches its middle.
bool pieceCovered(const std::vector<Spot>& finds, ScanSize size, const DustyScan::Line& piece);

// Found: chains cover at least three quarters of its pieces.
bool hairFound(const std::vector<Spot>& finds, ScanSize size, const DustScenes::Hair& hair);

// Within reach of a speck or a hair.
bool onDust(const Spot& find, ScanSize size, const std::vector<DustyScan::Speck>& specks,
            const std::vector<DustScenes::Hair>& hairs);

}  // namespace DustTruth
