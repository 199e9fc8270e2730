// A scan of a roll drawn at random from a seed, over the range a roll shows: a frame the scanner
// cropped to the picture, a frame in a holder, a 35 mm strip with its holes or a 120 strip;
// colour negatives with thin to dense masks, black-and-white negatives or slides; exposure,
// light table, skew, the light's colour, bare light clipped or not, neighbours, edge print, a
// picture with a dark foreground and a bright sky along its edges. The strip it draws holds the
// truth: the frame, the grey steps, the base as the decode sees it, the skew.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "Conversion/LinearImage.h"
#include "Record/FilmMode.h"
#include "TestSupport/FilmStrip.h"

struct RandomScan {
  enum class Layout { scannerCrop, holder, strip35, strip120 };
  enum class Film { colour, blackAndWhite, slide };

  uint64_t seed = 0;
  Layout layout = Layout::strip35;
  Film film = Film::colour;
  bool clipped = false;  // the scan was exposed for the film: bare light and holes clip
  FilmStrip strip;

  // The same seed draws the same scan, 900 to 6,000 pixels wide.
  static RandomScan draw(uint64_t seed);
  // The seed's scan laid out as asked: every draw but the layout's own and those that depend on
  // it as the seed's, so a sweep can draw many more of a rare layout from the same seeds.
  static RandomScan draw(uint64_t seed, std::optional<Layout> layout);
  // The same with the film asked too; the film's own draws (its base) then come from a stream
  // of their own, so the seed's other draws stay as they are.
  static RandomScan draw(uint64_t seed, std::optional<Layout> layout, std::optional<Film> film);

  FilmMode mode() const;
  // Whether clear film shows beside the frame (negatives outside a scanner's crop): where only
  // then can the base be read exactly.
  bool clearFilmShows() const;
  // The base as the measurement sees it on clear film: per channel, or for black and white on
  // the luminance of what the film lets through.
  std::array<double, 3> clearFilmDensity() const;
  std::string name() const;  // the seed, the class and the strip's own name
  std::string className() const;
};

const char* nameOf(RandomScan::Layout layout);
const char* nameOf(RandomScan::Film film);
