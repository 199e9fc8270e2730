// One seed of the dust sweep: a random scene (RandomScenes), clean and with dust, written as a
// TIFF, decoded and measured as the dust tests do, and the model pass of Find Dust run at the
// default sensitivity on both. Reports what the clean scene is offered (repairs, a chain once, by
// what lies under them; chains along a flat area's edge), what of the dust is found, and how the
// export after removing every find on the dusty scene matches the clean scene's export.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport/HealedExport.h"
#include "TestSupport/RandomScenes.h"

namespace DustSweep {

struct Options {
  RandomScenes::Size size;
  bool autoCrop = false;
  std::filesystem::path work;     // where the scans and exports are written
  bool keep = false;              // leave them there (else they are removed)
  bool cleanOnly = false;         // judge the clean scene alone (no dust, no exports)
};

struct Result {
  uint64_t seed = 0;
  int64_t width = 0;
  int64_t height = 0;
  std::string scene;  // RandomScenes::Scene::summary
  bool model = true;  // the model pass ran (else the classic pass)

  // The clean scene.
  size_t repairs = 0;
  std::array<size_t, RandomScenes::underCount> byClass{};
  size_t edgeChains = 0;  // chains of two or more spots most of which lie on a flat area's edge
  std::string cleanFinds;

  // The dusty scene: the dust that shows in its export (its luminance by 12 levels or more;
  // dust on the picture's lightest parts, which the print leaves white, hardly shows).
  size_t specks = 0;  // of 3 px or more across
  size_t specksFound = 0;
  size_t hairs = 0;
  size_t hairsFound = 0;
  size_t strayRepairs = 0;  // repairs off the dust
  std::string missed;
  // Where Remove All is off the most on the dust, beyond the noise and 5 levels, and what lies
  // there: the hair, the speck and the repair (distances from their rims), the scene, the values.
  std::string worstPlaces;
  // Each such place by the dust nearest it and where it lies against that dust and the repairs.
  enum class Place { inDust, besideDust, dustLeft };  // on repaired dust, dusty = clean, unrepaired
  static constexpr int placeCount = 3;
  struct WorstPlace {
    bool hair = false;  // the nearest dust is a hair (else a speck)
    Place place = Place::inDust;
    RandomScenes::Under near = RandomScenes::Under::flat;  // what lies within 6 px
  };
  std::vector<WorstPlace> worst;
  // Remove All: near every repair but those on the scene's thin lines (allowed finds, whose
  // removal takes the line away), and near the repairs on the dust alone.
  std::optional<HealedExport::Comparison> removal;
  std::optional<HealedExport::Comparison> removalOnDust;

  double seconds = 0;

  // Repairs the clean scene is offered beyond those on thin lines, which a print cannot tell
  // from hairs and scratches.
  size_t repairsOffLines() const;
  bool allFound() const { return specksFound == specks && hairsFound == hairs; }
  bool meetsCriteria() const;
  std::string line() const;
};

const char* nameOf(Result::Place place);

Result run(uint64_t seed, const Options& options);

}  // namespace DustSweep
