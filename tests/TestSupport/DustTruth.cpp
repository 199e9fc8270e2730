/*
 * Judges dust finds against a scene's truth in scan pixels. Spots are grouped into repairs by
 * their repair ID in order of first appearance, and are converted with x by width, y by height and
 * radius by the long side. A find reaches a speck when its centre lies near the speck. A hair
 * piece counts as covered when a chain spot lies near the piece's midpoint, and a hair counts as
 * found when three quarters of its pieces are covered.
 */
#include "TestSupport/DustTruth.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace DustTruth {

std::vector<std::vector<Spot>> repairsOf(const std::vector<Spot>& spots) {
  std::vector<std::vector<Spot>> repairs;
  // The map gives each repair ID its slot in `repairs`, so the groups keep their first-appearance
  // order however the map sorts the IDs.
  std::map<Uuid, size_t> index;
  for (const Spot& s : spots) {
    const auto [it, added] = index.emplace(repairID(s), repairs.size());
    if (added) repairs.emplace_back();
    repairs[it->second].push_back(s);
  }
  return repairs;
}

Circle inPixels(const Spot& spot, ScanSize size) {
  // For example, r 0.01 on a 3000 × 2000 scan gives a 30 px radius, the same whichever way the
  // scan is turned.
  return {spot.x * size.width, spot.y * size.height, spot.r * size.longSide()};
}

bool speckFound(const std::vector<Spot>& finds, ScanSize size, const DustyScan::Speck& speck) {
  return std::any_of(finds.begin(), finds.end(), [&](const Spot& s) {
    const Circle c = inPixels(s, size);
    return std::hypot(c.x - speck.x, c.y - speck.y) <= speck.radius + 3;
  });
}

bool pieceCovered(const std::vector<Spot>& finds, ScanSize size, const DustyScan::Line& piece) {
  return std::any_of(finds.begin(), finds.end(), [&](const Spot& s) {
    const Circle c = inPixels(s, size);
    // Only spots with a group, that is chain spots, count, and a spot must lie within its radius
    // plus 4 px of the piece's midpoint.
    return s.group && std::hypot(c.x - (piece.x0 + piece.x1) / 2, c.y - (piece.y0 + piece.y1) / 2) <=
                          c.r + 4;
  });
}

bool hairFound(const std::vector<Spot>& finds, ScanSize size, const DustScenes::Hair& hair) {
  const auto covered = std::count_if(hair.pieces.begin(), hair.pieces.end(), [&](const auto& piece) {
    return pieceCovered(finds, size, piece);
  });
  // Of 8 pieces, 6 must be covered; a hair with no pieces counts as found.
  return size_t(covered) * 4 >= hair.pieces.size() * 3;
}

bool onDust(const Spot& find, ScanSize size, const std::vector<DustyScan::Speck>& specks,
            const std::vector<DustScenes::Hair>& hairs) {
  const Circle c = inPixels(find, size);
  return std::any_of(specks.begin(), specks.end(),
                     [&](const auto& d) { return std::hypot(c.x - d.x, c.y - d.y) <= d.radius + c.r + 2; }) ||
         std::any_of(hairs.begin(), hairs.end(),
                     [&](const auto& hair) { return hair.near(c.x, c.y, c.r + 3); });
}

}  // namespace DustTruth
