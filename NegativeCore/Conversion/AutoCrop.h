// Finds the picture area of a camera scan of film: the part inside the film holder's dark
// edges, the clear film rebate and any bare light around the strip. The scan is reduced to a
// grid of density cells, cells are flagged opaque or clear against the film base, and row and
// column profiles of those flags are walked inward from each edge. The cell grid is summed in
// parallel over its rows; the rest runs on the calling thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "Conversion/LinearImage.h"
#include "Record/FilmMode.h"
#include "Record/NormRect.h"

namespace AutoCrop {

struct Result {
  NormRect rect{0, 0, 1, 1};  // the frame in normalised coordinates; whole image when not found
  bool found = false;

  friend bool operator==(const Result&, const Result&) = default;
};

// An edge is sought only in the outer 30 % of each profile.
inline constexpr double searchFraction = 0.3;
// Share of opaque cells that makes a row or column part of the holder border.
inline constexpr double borderCoverage = 0.6;
// Density margin for clear cells, and the spread test of the film base.
inline constexpr float clearMargin = 0.1f;
// Density above the film base beyond which a cell is opaque.
inline constexpr float opaqueMargin = 2.0f;

// The clear film around a found frame: the film base beside it (the rebate above and below, the
// gaps between frames), as whole cells in pixels of the image given. Rows and columns count only
// where they are clear film across the scan's middle, and within them only cells at the base's
// own density, so no bare light, holder or picture. Empty when nothing was found, for slides, and
// when no clear film shows.
struct ClearFilm {
  std::vector<PixelRect> areas;
  // Whether bare light lay below the film base and was told apart from it: only then can the
  // clear film not be bare light itself.
  bool bareLightApart = false;
  // The luminance density below which a sample is bare light or straddles its edge, a little
  // thinner than the film base; minus infinity unless bare light was told apart.
  float bareLightBelow = -std::numeric_limits<float>::infinity();
  // Whether the clear film lies between a holder's opaque edge and the frame, where the holder
  // keeps bare light out: it is film even without bare light elsewhere to tell it from.
  bool besideHolder = false;
  // Whether straight edges between clear film and the frame bound it on three sides or four: a
  // frame with its gaps, not a whole strip between bands of light taken for clear film; and the
  // clear film denser than the light of a scan exposed for it.
  bool edgedFrame = false;
  // Whether the film fills the scan across, its edges the scan's own at the distance its format
  // puts them from the frame's edges: no bare light lies beyond the clear film there.
  bool filmAcrossTheScan = false;
};

struct Film {
  Result frame;
  ClearFilm clear;
  int sidesTrimmed = 0;  // of the frame's four sides, how many lie inside the scan's edge
  // How far the film lies turned on the image (degrees, clockwise as displayed), from the
  // straight edges between its clear film and the frame; NaN where none was found. The frame of
  // a turned film is the largest rect inside its picture.
  double tilt = std::numeric_limits<double>::quiet_NaN();
  // The luminance density below which a sample is bare light, where the light shows by its own
  // evidence (bands along the scan's sides ending at the film's straight edge), whether or not a
  // frame is found: a little thinner than the film base, so the pixels straddling the light's
  // edge are left out too. Minus infinity otherwise.
  float lightBelow = -std::numeric_limits<float>::infinity();
  // A slide's unexposed film just outside the frame's straight edges (the rebate, the gaps
  // between frames): its dense end, saturated alike in every channel whatever the picture. Whole
  // cells in pixels of the image given, at the band's own level; empty for negatives and where
  // none shows.
  std::vector<PixelRect> unexposed{};
};

// The frame of a straightened scan, for the edit's film mode. Slides (positive) trim opaque
// borders only: unexposed slide film is dense, so nothing on it counts as clear.
Result detect(const LinearImage& image, FilmMode mode);
// The frame and the clear film around it, in one pass over the scan. Bare light covering more
// of the scan than the film base's spread test sees is still told apart from the base when it
// reaches the scan's edge, stays out of the frame and clear film shows between.
Film findFilm(const LinearImage& image, FilmMode mode);
// The same on a scan straightened by that angle (degrees, as Geometry turns): the corner wedges
// the turn brings in, which repeat the scan's edge, are neither film nor border and count nowhere.
Film findFilm(const LinearImage& image, FilmMode mode, double straightenedBy);
// findFilm(straightened, mode, angle) of the scan straightened by angle, found without turning
// the scan whole: its luminance is turned a row at a time as the grid sums it (the luminance of
// the turned pixels but for the last bit of a cell's mean).
Film findFilmStraightening(const LinearImage& scan, FilmMode mode, double angle);
// That and findFilm(scan, mode, 0), the film on the scan as it lies, from one reading of the scan.
struct BothWays {
  Film straightened;
  Film asItLies;
};
BothWays findFilmBothWays(const LinearImage& scan, FilmMode mode, double angle);
// The luminance density below which a film found on an image of that size shows bare light: its
// lightBelow where the light shows by its own bands; else where the frame is found with clear film
// beside it and bare light below its base (ClearFilm::bareLightBelow), but only beside clear film
// covering a hundredth of the image: a few stray cells at the base's density are no rebate, and
// the "light" below them is then the picture's own thin shadows. Minus infinity otherwise.
float bareLightBelow(const Film& film, int64_t width, int64_t height);

// A grid of flags (row-major, columns × rows) reduced to the share of flagged cells of each
// row among the central columns (one fifth in from either side).
std::vector<float> rowProfile(const std::vector<uint8_t>& flags, size_t columns, size_t rows);

// The share of flagged cells of each column among the central rows.
std::vector<float> columnProfile(const std::vector<uint8_t>& flags, size_t columns, size_t rows);

// Cells to trim from the start of a pair of profiles (opaque, clear): past a holder border of
// opaque rows, the partly clear transition after it, and a clear rebate band beside the border
// or further in.
size_t edgeDepth(const std::vector<float>& opaque, const std::vector<float>& clear);

// The mean of the profile over the cells first…last that lie inside it; 0 when none does.
float windowMean(const std::vector<float>& profile, long first, long last);

}  // namespace AutoCrop
