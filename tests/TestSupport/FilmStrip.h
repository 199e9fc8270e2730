// A camera scan of a whole film strip, with the truth of what it shows: 35 mm film with its
// sprocket holes, or 120 film (6 × 4.5, 6 × 6, 6 × 7) with plain rebates; edge print in the
// rebates (lettering, frame numbers, on 35 mm a barcode); the gaps and slices of the neighbouring
// frames; bare light above and below the strip or a holder's dark edges instead; the strip turned
// a little. The frame holds two rows of neutral grey steps, exposed as the strip says, or a
// picture with a smaller wedge of them. Negatives or slides, the light's colour and the camera's
// exposure of the scan (clipping the bare light), or a scan the scanner cropped to the picture.
// Every value is a function of the fields (the grain comes from the seed), so a scan draws alike
// every time. Rects are normalised coordinates of the scan straightened by skewDegrees.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Conversion/LinearImage.h"
#include "Record/NormRect.h"

struct FilmStrip {
  enum class Format { mm35, mm645, mm66, mm67 };

  Format format = Format::mm35;
  int64_t width = 900;  // the scan's long side runs along the strip
  bool blackAndWhite = false;
  // Share of the scan's height that is bare light, half above and half below the film.
  double lightShare = 0.05;
  // A film holder instead: that share dark, its opening 1 mm inside each edge of the film.
  bool holder = false;
  // The strip lies turned by this on the scan; straightening by it squares it.
  double skewDegrees = 0;
  double exposureStops = 0;  // the frame and its neighbours, over (+) or under (−)
  uint64_t seed = 1;

  // The film's own base per channel; unset, an orange mask (0.25, 0.55, 0.85), or 0.25 in black
  // and white.
  std::optional<std::array<double, 3>> base = std::nullopt;
  // Reversal film: dense where unexposed (rebates, gaps), the edge print thin.
  bool slide = false;
  std::array<double, 3> lightColour{1, 1, 1};  // daylight, or warmer towards tungsten
  // The camera's exposure of the scan on top of the light table; bare light above 1 clips.
  double gain = 1;
  double neighbourStops = 0;  // the neighbouring frames, over (+) or under (−) this one
  bool edgePrint = true;
  // A scan the scanner cropped: only the picture, less this share of its sides on every edge.
  double scannerCrop = 0;

  // A picture in the frame instead of steps filling it: soft shapes, a thin band along one edge
  // (the negative's dark foreground) and a dense one along another (a bright sky), their
  // boundaries wavy; the grey steps a smaller wedge in the middle. Edges: 0 bottom, 1 top,
  // 2 left, 3 right, −1 none.
  struct Scene {
    int foregroundEdge = 0;
    double foregroundDepth = 0.2;      // share of the frame
    double foregroundExposure = -0.3;  // log exposure
    int skyEdge = 1;
    double skyDepth = 0.25;
    double skyExposure = 2.2;
  };
  std::optional<Scene> scene = std::nullopt;

  static constexpr int steps = 12;
  static constexpr float lightTable = 0.9f;  // linear value of the bare light

  int64_t height() const;  // from the format's proportions of scan
  std::string name() const;

  // Truth.
  // The picture of the middle frame; the whole scan when the scanner cropped it.
  NormRect frame() const;
  std::vector<NormRect> rebates() const;  // the film beside the frame, above and below it
  // Step k's patch inside the frame, 0 the least exposed (the thinnest on a negative).
  NormRect stepRect(int step) const;
  std::vector<NormRect> stepRects() const;
  double baseDensity(int channel) const;  // of the film itself
  // The density a scan shows on clear film: the base over the light table (a slide's thinnest).
  double clearFilmDensity(int channel) const;
  double stepDensity(int step, int channel) const;
  // The density of a slide where it was never exposed, base included.
  double unexposedDensity(int channel) const;

  // The scan as decoded: linear transmissions times the light table, in Display P3.
  LinearImage image() const;
};

// The scan as a 16-bit TIFF with a linear Display P3 profile, so a decode gives image() back up to
// 16-bit steps. Throws std::runtime_error when the file cannot be written.
void writeFilmStripTiff(const std::filesystem::path& path, const FilmStrip& strip);
