// A negative as a camera scan of film shows it, with nothing softened: a bright light-table
// surround, the clear film border with its sprocket holes, and a frame filled with hard-edged
// neutral grey steps, thin steps beside dense ones. Colour (orange mask) or black-and-white, as
// a Bayer DNG or a 16-bit TIFF; and the neutrality of an exported print of it. Dust can be
// laid on the film (denser specks and lines at known places) for the dust passes.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "Record/NormRect.h"
#include "TestSupport/DustyScan.h"
#include "TestSupport/ScanFixtures.h"

struct HardEdgedNegative {
  int64_t width = 1224;
  int64_t height = 816;
  bool blackAndWhite = false;
  // A deep shadow down the left of the frame, thinner in red than any grey step (as deep
  // shadows of a scene are coloured), so that the picture's thinnest area is not the base's
  // colour. The steps then tile the rest of the frame.
  bool colouredShadow = false;
  // A colour chart rather than neutral steps: every patch gets a dye balance of its own, and
  // thin coloured bands cross the patch rows and end inside patches (their ends and sides are
  // hard edges too). On black-and-white film the colours are greys of their mean density.
  bool colourChart = false;
  // Dust on the film, in pixels of this size: each adds its density to every channel.
  std::vector<DustyScan::Speck> specks;
  std::vector<DustyScan::Line> lines;

  static constexpr int steps = 12;
  double surroundFraction = 0.05;                   // of each side, bare light
  static constexpr double filmEdgeFraction = 0.12;  // the frame begins here on each side
  static constexpr float lightTable = 0.9f;         // linear value of the bare light

  // Density of grey step k (0 thinnest) in channel c: base + gamma · log exposure.
  double stepDensity(int step, int channel) const;
  double baseDensity(int channel) const;
  double gamma(int channel) const;  // density per unit log exposure
  // Step k's patch in normalised coordinates; patches tile the frame in two rows of six.
  NormRect stepRect(int step) const;
  // The coloured shadow's band (empty without one) and its density in channel c.
  NormRect shadowRect() const;
  double shadowDensity(int channel) const;
  // Linear transmissions (the light table's value for bare light), dust included.
  ScanFixtures::Pattern pattern() const;

  // A dusty copy: specks of 3 to 12 pixels across and two hairs inside the patches (not the
  // densest, which prints white), clear of their edges, scaled to this size; dust denser than
  // the film (light in the print).
  HardEdgedNegative withDust() const;
};

void writeHardEdgedDng(const std::filesystem::path& path, const HardEdgedNegative& negative);
void writeHardEdgedTiff(const std::filesystem::path& path, const HardEdgedNegative& negative);

// The CIELAB chroma C* (D50) of the middle of each grey step of a print of the whole scan
// (uncropped, no border), read from a 16-bit RGB TIFF through its embedded ICC profile, and
// their mean. Throw std::runtime_error when the file cannot be read.
std::array<double, HardEdgedNegative::steps> greyChromas(const std::filesystem::path& tiff,
                                                        const HardEdgedNegative& negative);
double meanGreyChroma(const std::filesystem::path& tiff, const HardEdgedNegative& negative);
// The same C* of the middle half of any patches (normalised coordinates of the file's picture).
std::vector<double> patchChromas(const std::filesystem::path& tiff,
                                 const std::vector<NormRect>& patches);
