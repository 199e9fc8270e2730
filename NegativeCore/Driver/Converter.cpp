#include "Driver/Converter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <utility>

#include "Conversion/Analyzer.h"
#include "Conversion/AutoCrop.h"
#include "Conversion/FlatField.h"
#include "Conversion/LanczosResampler.h"
#include "Dust/Healer.h"
#include "Finishing/DodgeBurn.h"
#include "Finishing/FilmEffects.h"
#include "Finishing/FilmFrames.h"
#include "Finishing/LocalLayers.h"
#include "Finishing/RedEyeFix.h"
#include "Print/Pipeline.h"
#include "Tone/Adjustments.h"

namespace Converter {

namespace {

// The stages built elsewhere, one call each, in the order process runs them. Each is a single
// seam: a stage whose engine is not part of the library yet leaves its input as it is.

// The scan decoded at scale with the record's turns and mirroring, evened out by the blank frame
// the record names.
LinearImage decodeCorrected(const std::filesystem::path& url, const ConversionSettings& settings,
                            double scale) {
  return FlatField::decodeCorrected(url, settings, scale);
}

// The film frame found on a straightened scan, with the clear film around it.
AutoCrop::Film findFilm(const LinearImage& straightened, FilmMode mode, double angle) {
  return AutoCrop::findFilm(straightened, mode, angle);
}
// The same on the scan as it will lie straightened by angle, which is never turned whole: the
// detector and the measurement turn only the pixels they read. With the film on the scan as it
// lies too where that is wanted (a crop or auto-crop of a turned scan), from one reading of it.
AutoCrop::BothWays findFilmStraightening(const LinearImage& scan, FilmMode mode, double angle,
                                         bool asItLiesToo) {
  if (!asItLiesToo) return {AutoCrop::findFilmStraightening(scan, mode, angle), {}};
  return AutoCrop::findFilmBothWays(scan, mode, angle);
}

// The measurement with the roll's colour balance.
FilmAnalysis applyRollBalance(const FilmAnalysis& analysis, const RollBalance& balance) {
  return balance.apply(analysis);
}

// Repairs the spots on the unstraightened scan.
void heal(LinearImage& scan, const std::vector<Spot>& spots) { Healer::apply(scan, spots); }

// Where a stage places marks and shapes on the print: the decoded scan's size, the angle and
// the crop the print was cut with.
struct Placement {
  int64_t sourceWidth;
  int64_t sourceHeight;
  double angle;
  NormRect crop;
};

void correctRedEyes(PrintImage& print, const std::vector<RedEye>& marks, const Placement& p) {
  RedEyeFix::apply(print, marks, p.sourceWidth, p.sourceHeight, p.angle, p.crop);
}
void dodgeAndBurn(PrintImage& print, const std::vector<DodgeBurnStroke>& strokes,
                  const Placement& p) {
  DodgeBurn::apply(print, strokes, p.sourceWidth, p.sourceHeight, p.angle, p.crop);
}
void renderLayers(PrintImage& print, const std::vector<LocalLayer>& layers, FilmMode mode,
                  const Placement& p) {
  LocalLayers::apply(print, layers, p.sourceWidth, p.sourceHeight, mode, p.angle, p.crop);
}
void adjustHsl(PrintImage& print, const HSLAdjustments& hsl) {
  HSLAdjustments::apply(print, hsl.hue, hsl.saturation, hsl.luminance);
}
void applyCurves(PrintImage& print, const ToneCurves& curves, bool monochrome) {
  curves.apply(print, monochrome);
}
void applyToneControls(PrintImage& print, const ConversionSettings& settings) {
  Adjustments::apply(print, settings);
}
void applyFilmEffects(PrintImage& print, const ConversionSettings& settings) {
  FilmEffects::apply(print, settings);
}

// A plain white or black border; `none` leaves the print as it is.
PrintImage addPlainBorder(PrintImage print, BorderStyle style, double sizePercent) {
  return Adjustments::border(print.width, print.height, std::move(print.rgb), style, sizePercent);
}
// The print composited into the film-holder frame with this id, when there is one that may be
// used for the film mode; otherwise the print as it is.
PrintImage frameInFilmHolder(PrintImage print, const std::string& frameId, FilmMode mode) {
  const auto frame = FilmFrames::frame(frameId);
  if (!frame || !frame->isAvailable(mode)) return print;
  return FilmFrames::composite(std::move(print), frameId);
}

double secondsBetween(std::chrono::steady_clock::time_point from,
                      std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

constexpr double minimumSide = 0.02;

// A found frame less the record's margin; the margin takes NaN as 0, like any other value below
// the range.
NormRect framedCrop(const AutoCrop::Result& frame, const ConversionSettings& settings) {
  const double margin = std::min(settings.autoCropMargin > 0 ? settings.autoCropMargin : 0.0, 0.1);
  return frame.rect.inset(margin).clamped(minimumSide);
}

// How far the clear film of a colour negative must be thinner in red than in blue to show the
// orange mask: bare light around the strip does not.
constexpr double orangeMaskSpread = 0.2;
// The clear film is flat: a small budget finds its median as well as the picture's would.
constexpr int64_t clearFilmSamples = 50'000;

// The film base of the clear film beside the frame, when there is enough of it and it cannot be
// bare light: the detector told bare light apart from the base, found it beside a holder or
// between straight frame edges on three sides or four, or filling the scan across at its format's
// place, or a colour negative's clear film shows its orange mask. Slides have no clear film. Its
// areas lie on the scan straightened by angle.
std::optional<std::array<double, 3>> clearFilmBase(const LinearImage& scan, double angle,
                                                   const AutoCrop::ClearFilm& clear,
                                                   const ConversionSettings& settings) {
  if (clear.areas.empty()) return std::nullopt;
  const auto base = Analyzer::filmBase(scan, angle, clear.areas, settings, clearFilmSamples);
  if (!base) return std::nullopt;
  const bool orange =
      settings.mode == FilmMode::colorNegative && (*base)[2] - (*base)[0] >= orangeMaskSpread;
  if (!clear.bareLightApart && !clear.besideHolder && !clear.edgedFrame &&
      !clear.filmAcrossTheScan && !orange)
    return std::nullopt;
  return base;
}

// The cells a slide's dense end is measured over when its unexposed film does not show: fixed
// on the picture, so they cover the same parts of it at every size.
constexpr int64_t denseCellsOnLongSide = 64;

// The dense end is measured on the scan reduced to a thumbnail's long edge: every size then
// measures the same pixels, and what a thumbnail's resampling spreads across the cells' bounds
// (the edge of a small dense area, the region's own bounds) spreads alike at every size.
constexpr int64_t denseEndEdge = 320;

// A negative's thin end where no clear film gives the base (a scanner's crop, a frame found
// without its rebate): the picture's own thinnest, measured on the scan reduced to a
// thumbnail's long edge. Its thinnest areas are small (a foreground's texture, a sliver the
// inset cuts off), and a smaller decode smooths them into what lies around them: read at each
// size's own pixels, the thumbnail, the preview and the export printed the same scan apart.
std::array<double, 3> pictureThinEnd(const LinearImage& scan, const NormRect& region,
                                     const ConversionSettings& settings, double bareLight) {
  const LinearImage reduced = LanczosResampler::reduced(scan, denseEndEdge);
  return Analyzer::analyze(reduced, settings.skewDegrees, region, settings, 1'000'000, bareLight)
      .dMin;
}

// A slide's ends. Its film saturates at both ends alike in every channel (unexposed, it is its
// dense dyes; blown out, its clear base), so one range serves every channel, and one end the film
// shows for certain sets each channel's level: the unexposed film beside the frame where it
// shows, else the picture's clearest. The other end is then where the range puts it, the range
// the widest that keeps every channel's measured end inside it. A picture's own densest or
// clearest areas are coloured unless they saturate: they set no channel's level of their own.
void slideEnds(FilmAnalysis& analysis, std::optional<std::array<double, 3>> unexposed,
               const std::optional<std::array<double, 3>>& densest) {
  // Unexposed film is the film's densest in every channel: a "band" the picture is denser than
  // in any is a dark picture beside a frame found amiss.
  constexpr double denserPicture = 0.1;
  // Nor is a surround less than this above the picture's clearest unexposed slide film: a
  // slide's dyes span three densities and more; a dark grey mount does not.
  constexpr double slideRange = 2.0;
  for (size_t c = 0; c < 3 && unexposed && densest; ++c)
    if ((*unexposed)[c] < (*densest)[c] - denserPicture ||
        (*unexposed)[c] - analysis.dMin[c] < slideRange)
      unexposed.reset();
  double range = 0.02;
  if (unexposed) {
    for (size_t c = 0; c < 3; ++c) range = std::max(range, (*unexposed)[c] - analysis.dMin[c]);
    for (size_t c = 0; c < 3; ++c) {
      analysis.dMax[c] = (*unexposed)[c];
      analysis.dMin[c] = (*unexposed)[c] - range;
    }
    return;
  }
  if (!densest) return;
  for (size_t c = 0; c < 3; ++c) range = std::max(range, (*densest)[c] - analysis.dMin[c]);
  for (size_t c = 0; c < 3; ++c) analysis.dMax[c] = analysis.dMin[c] + range;
}

// The bound below which the measurement's samples are bare light. Not inside a slide's found
// frame: only its picture lies there, whose clearest film a scan exposed for the light clips
// with the light; and the light's bands that tell the bound show on a large scan but not always
// on its thumbnail, which would then print the slide differently.
double lightBound(const AutoCrop::Film& film, const LinearImage& scan, bool slideInFrame) {
  if (slideInFrame) return -std::numeric_limits<double>::infinity();
  return AutoCrop::bareLightBelow(film, scan.width(), scan.height());
}

// The largest rect, centred where the frame's centre goes, inside the frame of a width × height
// scan turned by angle: the picture of a scan that lay square, once straightened.
NormRect insideTurned(const NormRect& frame, int64_t width, int64_t height, double angle) {
  const double W = double(width), H = double(height);
  const double a = frame.w * W, b = frame.h * H;  // the frame's sides in pixels
  const double theta = angle * std::numbers::pi / 180;
  const double s = std::fabs(std::sin(theta)), c = std::fabs(std::cos(theta));
  const double longSide = std::max(a, b), shortSide = std::min(a, b);
  double w, h;
  if (shortSide <= 2 * s * c * longSide || std::fabs(s - c) < 1e-10) {
    // Only two corners touch the frame's long sides.
    const double half = shortSide / 2;
    w = a >= b ? half / s : half / c;
    h = a >= b ? half / c : half / s;
  } else {
    const double cos2 = c * c - s * s;
    w = (a * c - b * s) / cos2;
    h = (b * c - a * s) / cos2;
  }
  const NormPoint centre =
      straightenedPoint(width, height, frame.x + frame.w / 2, frame.y + frame.h / 2, angle);
  return NormRect{centre.x - w / W / 2, centre.y - h / H / 2, w / W, h / H}.clamped(minimumSide);
}

// Whether a negative's frame found one way leaves a side at the scan's edge that the other way's
// trims with all four: that side went unseen (a thin picture beside a gap between frames or the
// rebate), and the frame holds what lies beyond it, however square its edges lie.
bool fewerSides(const AutoCrop::Film& film, const AutoCrop::Film& other) {
  return film.sidesTrimmed < other.sidesTrimmed && other.sidesTrimmed == 4;
}

// Whether the frame found on the scan as it lies (square) is the frame itself, and the one found
// on the straightened scan a box around it turned: the film's edges lie level on the scan and
// turned on the straightened scan; without edges to tell, it trims more sides, or as many in
// fewer pixels.
bool squareOnTheScan(const AutoCrop::Film& square, const AutoCrop::Film& straight,
                     const LinearImage& scan, const LinearImage& straightened, FilmMode mode) {
  if (mode != FilmMode::positive && straight.frame.found) {
    if (fewerSides(straight, square)) return true;
    if (fewerSides(square, straight)) return false;
  }
  if (straight.frame.found && std::isfinite(square.tilt) && std::isfinite(straight.tilt))
    return std::fabs(square.tilt) < std::fabs(straight.tilt);
  if (square.sidesTrimmed != straight.sidesTrimmed || !straight.frame.found)
    return square.sidesTrimmed > straight.sidesTrimmed;
  const auto pixels = [](const NormRect& r, const LinearImage& image) {
    return r.w * r.h * double(image.width()) * double(image.height());
  };
  return pixels(square.frame.rect, scan) < pixels(straight.frame.rect, straightened);
}

}  // namespace

Result convert(const std::filesystem::path& url, const ConversionSettings& settings, double scale,
               double analysisScale) {
  const auto t0 = std::chrono::steady_clock::now();
  LinearImage render = decodeCorrected(url, settings, scale);
  std::chrono::steady_clock::time_point t1;
  FilmAnalysis analysis;
  {
    const LinearImage measured =
        scale <= analysisScale ? render : decodeCorrected(url, settings, analysisScale);
    t1 = std::chrono::steady_clock::now();
    analysis = analyze(measured, settings);
  }
  PrintImage print = process(std::move(render), analysis, settings, true, true);
  const auto t2 = std::chrono::steady_clock::now();
  return {std::move(print), analysis, secondsBetween(t0, t1), secondsBetween(t1, t2)};
}

FilmAnalysis analyze(const LinearImage& scan, const ConversionSettings& settings) {
  return analyzeSharingTheFrame(scan, settings).analysis;
}

CropMeasurement analyzeSharingTheFrame(const LinearImage& scan,
                                       const ConversionSettings& settings) {
  // What the scan shows, asked once: the frame, the clear film beside it, the bare light. The
  // detector runs without a crop and under a stored crop too: whenever it finds the frame, the
  // film is measured inside it under any crop, so a crop changes what is printed but not the
  // measurement; without one the whole scan is measured. Either way the base is the clear film's
  // where it shows, and bare light is left out.
  const bool framing = settings.crop || settings.autoCrop;
  AutoCrop::BothWays films =
      findFilmStraightening(scan, settings.mode, settings.skewDegrees,
                            framing && Geometry::straightening(scan, settings.skewDegrees).turned);
  AutoCrop::Film film = std::move(films.straightened);
  // The clear film's areas lie on the scan straightened by this angle.
  double filmAngle = settings.skewDegrees;
  // A frame that lay square on the scan is turned by the straightening: the straightened scan's
  // profiles lose its sides, or find a box around the turned frame that holds rebate wedges.
  // Found on the scan as it lies, a square frame is the smaller of the two, as the detector's
  // box around a turned frame is always the larger: crop inside it turned.
  const bool turned =
      std::isfinite(settings.skewDegrees) && std::fabs(settings.skewDegrees) >= 0.001;
  if (framing && turned) {
    AutoCrop::Film square = std::move(films.asItLies);
    // The straightened scan has the scan's size.
    if (square.frame.found && squareOnTheScan(square, film, scan, scan, settings.mode)) {
      square.frame.rect =
          insideTurned(square.frame.rect, scan.width(), scan.height(), settings.skewDegrees);
      film = std::move(square);
      filmAngle = 0;
    }
  }
  const bool found = film.frame.found;
  FrameCrop printed{NormRect::full, false};
  if (settings.crop) {
    printed = {settings.crop->clamped(minimumSide), false};
  } else if (settings.autoCrop && found) {
    printed = {framedCrop(film.frame, settings), true};
  }
  // Where the frame is found the film is measured inside it, under any crop; a slide holds
  // nothing but its picture there, whatever the framing: outside lie its unexposed film, the
  // holes and any light, whose edges no bound on the light keeps out of the thin end.
  // Where it is not found, a stored crop measures the whole scan as no crop does: it shows no
  // more of the film; turned, the scan less the corner wedges the turn brings in.
  const bool slide = settings.mode == FilmMode::positive;
  const NormRect region =
      found && (framing || slide) ? framedCrop(film.frame, settings)
      : turned ? insideTurned(NormRect::full, scan.width(), scan.height(), settings.skewDegrees)
               : NormRect::full;
  // A negative turned by hand with no frame found is measured as no crop measures it, the whole
  // scan as it lies with the film found there: the part a turn leaves without wedges loses the
  // corners' thin or dense areas, and the film found on the turned scan may miss its clear film.
  if (turned && !found && settings.mode != FilmMode::positive) {
    ConversionSettings asItLies = settings;
    asItLies.skewDegrees = 0;
    asItLies.crop.reset();
    asItLies.autoCrop = false;
    CropMeasurement measured = analyzeSharingTheFrame(scan, asItLies);
    measured.analysis.crop = printed.rect;
    measured.analysis.autoCropped = printed.autoCropped;
    return measured;
  }
  const double bareLight = lightBound(film, scan, slide && found);
  FilmAnalysis analysis =
      Analyzer::analyze(scan, settings.skewDegrees, region, settings, 1'000'000, bareLight);
  // The frame leaves out the clear film beside it, which shows the base exactly; the picture's
  // thinnest areas are deep shadows, denser than the base by a different amount per channel.
  // Without a crop the clear film is measured among the rest, where the pixels straddling its
  // edges spread its lowest percentile.
  const auto base =
      found ? clearFilmBase(scan, filmAngle, film.clear, settings) : std::nullopt;
  // Measured among the rest, the clear film can be no thinner than their thin end: "clear film"
  // that is, holds bare light.
  bool thinner = false;
  if (base && region.isFull())
    for (size_t c = 0; c < 3; ++c) thinner = thinner || (*base)[c] < analysis.dMin[c] - 0.02;
  if (base && !thinner) {
    for (size_t c = 0; c < 3; ++c) {
      analysis.dMin[c] = (*base)[c];
      analysis.dMax[c] = std::max(analysis.dMax[c], analysis.dMin[c] + 0.02);
    }
  } else if (!slide) {
    analysis.dMin = pictureThinEnd(scan, region, settings, bareLight);
    for (size_t c = 0; c < 3; ++c)
      analysis.dMax[c] = std::max(analysis.dMax[c], analysis.dMin[c] + 0.02);
  }
  if (slide) {
    const auto unexposed =
        found ? Analyzer::filmBase(scan, filmAngle, film.unexposed, settings, clearFilmSamples)
              : std::nullopt;
    const LinearImage reduced = LanczosResampler::reduced(scan, denseEndEdge);
    slideEnds(analysis, unexposed,
              Analyzer::denseEnd(reduced, settings.skewDegrees, region, settings,
                                 denseCellsOnLongSide, 1'000'000));
  }
  if (settings.rollBalance && settings.mode != FilmMode::bwNegative)
    analysis = applyRollBalance(analysis, *settings.rollBalance);
  CropMeasurement measured{analysis, std::nullopt};
  if (settings.crop && found) {
    measured.framed = analysis;
    measured.framed->crop = region;
    measured.framed->autoCropped = true;
  }
  measured.analysis.crop = printed.rect;
  measured.analysis.autoCropped = printed.autoCropped;
  return measured;
}

FilmAnalysis analyzeWithoutRollBalance(const LinearImage& scan,
                                       const ConversionSettings& settings) {
  ConversionSettings unbalanced = settings;
  unbalanced.rollBalance.reset();
  return analyze(scan, unbalanced);
}

ConversionSettings framingSettings(const ConversionSettings& settings) {
  ConversionSettings framing = settings;
  framing.crop.reset();
  framing.autoCrop = true;
  return framing;
}

FilmAnalysis withStoredCrop(FilmAnalysis framed, const ConversionSettings& settings) {
  framed.crop = settings.crop ? settings.crop->clamped(minimumSide) : NormRect::full;
  framed.autoCropped = false;
  return framed;
}

FrameCrop frameCrop(const LinearImage& straightened, const ConversionSettings& settings) {
  if (settings.crop) return {settings.crop->clamped(minimumSide), false};
  if (!settings.autoCrop) return {NormRect::full, false};
  const AutoCrop::Film film = findFilm(straightened, settings.mode, settings.skewDegrees);
  if (!film.frame.found) return {NormRect::full, false};
  return {framedCrop(film.frame, settings), true};
}

PrintImage process(LinearImage scan, const FilmAnalysis& analysis,
                   const ConversionSettings& settings, bool applyCrop, bool addBorder) {
  const bool mono = settings.mode == FilmMode::bwNegative;
  const Placement placement{scan.width(), scan.height(), settings.skewDegrees,
                            applyCrop ? analysis.crop : NormRect::full};

  LinearImage cut = [&] {
    LinearImage healed = std::move(scan);
    if (!settings.spots.empty()) heal(healed, settings.spots);
    return Geometry::straightenAndCrop(healed, placement.angle, placement.crop);
  }();
  PrintImage print = Pipeline::render(std::move(cut), analysis, settings);

  if (!mono && !settings.redEyes.empty()) correctRedEyes(print, settings.redEyes, placement);
  if (!settings.dodgeBurn.empty()) dodgeAndBurn(print, settings.dodgeBurn, placement);
  if (!settings.layers.empty()) renderLayers(print, settings.layers, settings.mode, placement);
  if (!mono) adjustHsl(print, settings.hsl);
  applyCurves(print, settings.curves, mono);
  applyToneControls(print, settings);
  applyFilmEffects(print, settings);
  if (addBorder && applyCrop) {
    print = settings.border == BorderStyle::film
                ? frameInFilmHolder(std::move(print), settings.borderFrame, settings.mode)
                : addPlainBorder(std::move(print), settings.border, settings.borderSize);
  }
  return print;
}

}  // namespace Converter
