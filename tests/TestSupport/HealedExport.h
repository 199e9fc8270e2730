// How closely an 8-bit export of a scan with its dust removed matches the export of the same scan
// without dust, near the repairs: flat ground against the clean ground's local level and grain,
// edges and texture against the clean pixel's own neighbourhood. Both exports are of one size,
// the crop of the scan (unstraightened) that `crop` gives.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "Conversion/FilmAnalysis.h"
#include "Record/ConversionSettings.h"
#include "Record/NormRect.h"
#include "TestSupport/DustTruth.h"
#include "TestSupport/ImageFiles.h"

namespace HealedExport {

struct Comparison {
  double noise = 0;       // the clean ground's grain there: its pixels' largest distance from their 5 × 5 mean
  int largest = 0;        // the largest difference of any sample
  int64_t x = 0;          // where, in export pixels
  int64_t y = 0;
  int64_t over30 = 0;     // pixels with a sample off by more than 30
  int64_t overNoise = 0;  // pixels with a sample off by more than the noise and 5
  double groundOff = 0;   // on flat ground: the largest distance from the clean ground's 5 × 5 mean
  double edgeOff = 0;     // on edges: the largest distance beyond the clean pixel's 3 × 3 range
  double textureOff = 0;  // on texture: the largest distance beyond the clean pixel's 5 × 5 range
  int64_t pixels = 0;     // pixels compared
  // Where the ground, edges and texture are off the most, in export pixels (−1: nowhere).
  int64_t groundX = -1, groundY = -1, edgeX = -1, edgeY = -1, textureX = -1, textureY = -1;
  // Within the grain and 5 levels on the ground, and no edge moved nor texture changed by as much.
  bool within() const {
    return groundOff <= noise + 5 && edgeOff <= noise + 5 && textureOff <= noise + 5;
  }
};

// The 8-bit TIFF export of the scan with every find healed (Remove All), rendered with
// `analysis` so that the versions of one scene are framed alike; nothing when it fails.
std::optional<TiffContents> exportHealed(const std::filesystem::path& scan,
                                         const ConversionSettings& settings,
                                         const FilmAnalysis& analysis,
                                         const std::vector<Spot>& finds,
                                         const std::filesystem::path& folder);

// The export pixels whose scan position lies within `reach` pixels of a circle's rim.
std::vector<char> nearCircles(int64_t exportWidth, int64_t exportHeight, const NormRect& crop,
                              DustTruth::ScanSize scan, const std::vector<DustTruth::Circle>& circles,
                              double reach);

// The largest difference of luminance (BT.601) of two exports of one size at the pixels `near`
// marks.
double largestLuminanceDifference(const TiffContents& a, const TiffContents& b,
                                  const std::vector<char>& near);

// The healed export against the clean one at the pixels `near` marks. Off the flat ground, the
// pixels `edges` marks are edges and the others texture; without `edges`, all are edges.
Comparison compare(const TiffContents& clean, const TiffContents& healed,
                   const std::vector<char>& near, const std::vector<char>* edges = nullptr);

}  // namespace HealedExport
