#include "Driver/DustPasses.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "Color/LuminanceWeights.h"
#include "Conversion/Decoder.h"
#include "Conversion/FlatField.h"
#include "Conversion/Geometry.h"
#include "Driver/Converter.h"
#include "Dust/DustColour.h"
#include "Dust/DustDetection.h"
#include "Dust/DustDetectorTuning.h"
#include "Dust/DustDots.h"
#include "Dust/DustEdgeBulges.h"
#include "Dust/DustEdges.h"
#include "Dust/DustHairFinder.h"
#include "Dust/DustHairTips.h"
#include "Dust/DustLines.h"
#include "Dust/DustModel.h"
#include "Dust/DustOpaque.h"
#include "Dust/DustPlanes.h"
#include "Dust/DustTone.h"
#include "Dust/DustWeakPeaks.h"
#include "Dust/Healer.h"
#include "Export/Exporter.h"

namespace Converter {

namespace {

constexpr int64_t classicMaxSpots = 1500;
constexpr int64_t modelLongSide = 4000;       // what the model is shown at most …
constexpr int64_t modelLongSideLimit = 4008;  // … once a render exceeds this
constexpr int64_t clippedLeast = 4;           // pixels of a find at the print's white that hide it
constexpr float printWhite = 0.998f;          // a print's value this high is its white
constexpr int64_t densityMargin = 16;         // pixels beyond a find read for its ring and areas

// The weighted maximum density of the film plus 0.08: peaks above it count as strong evidence.
float densityCeiling(const FilmAnalysis& analysis) {
  return LuminanceWeights::luminanceOf(float(analysis.dMax[0]), float(analysis.dMax[1]),
                                       float(analysis.dMax[2])) +
         0.08f;
}

// A clone source for every find, searched on the scan, kept clear of the other finds and of the
// record's repairs. The spots of a chain share one offset, searched for the whole chain: the
// healer moves a chain by its first spot's source, and a source searched for that spot alone
// can put the rest of the chain's source on the hair itself or on another part of the picture.
void addSources(std::vector<Spot>& finds, const LinearImage& scan,
                const ConversionSettings& settings) {
  std::vector<Spot> allSpots = finds;
  allSpots.insert(allSpots.end(), settings.spots.begin(), settings.spots.end());
  std::map<Uuid, std::vector<size_t>> chains;
  for (size_t i = 0; i < finds.size(); ++i) {
    Spot& spot = finds[i];
    if (spot.group) {
      chains[*spot.group].push_back(i);
      continue;
    }
    const auto source =
        Healer::findSource(scan.width(), scan.height(), scan.pixels(), spot, allSpots);
    spot.sx = source.sx;
    spot.sy = source.sy;
  }
  for (const auto& [group, members] : chains) {
    std::vector<Spot> unit;
    for (size_t i : members) unit.push_back(finds[i]);
    Healer::findGroupSource(scan.width(), scan.height(), scan.pixels(), unit, allSpots);
    for (size_t k = 0; k < members.size(); ++k) finds[members[k]] = unit[k];
  }
}

// The record as the model should see the scan: no repair, mask, rotation, grain, vignette or
// glow.
ConversionSettings modelRenderSettings(const ConversionSettings& settings) {
  ConversionSettings render = settings;
  render.spots.clear();
  render.dodgeBurn.clear();
  render.layers.clear();
  render.redEyes.clear();
  render.skewDegrees = 0;
  render.grainAmount = 0;
  render.vignetteAmount = 0;
  render.glowAmount = 0;
  return render;
}

// With KV_DUMPLUMA set: the plane as raw floats in "<value>_<w>x<h>.f32"; failures are ignored.
void dumpLuminance(const std::vector<float>& luma, int64_t width, int64_t height) {
  const char* prefix = std::getenv("KV_DUMPLUMA");
  if (!prefix) return;
  const std::string name =
      std::string(prefix) + "_" + std::to_string(width) + "x" + std::to_string(height) + ".f32";
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(luma.data()),
            static_cast<std::streamsize>(luma.size() * sizeof(float)));
}

// The scan the model pass renders: the caller's when it is large enough, else a decode of the
// file at up to 4000 pixels (0.25 when its size cannot be read).
std::optional<LinearImage> imageToRender(const std::filesystem::path& url, const LinearImage& scan,
                                         const ConversionSettings& settings) {
  if (std::max(scan.width(), scan.height()) >= modelLongSide) return scan;
  double scale = 0.25;
  if (auto size = Decoder::pixelSize(url))
    scale = std::min(double(modelLongSide) / std::max(size->first, size->second), 1.0);
  try {
    return FlatField::decodeCorrected(url, settings, scale);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A single find holding a small speck that crosses a straight edge's line is dust, though its
// pixels take the far side's tone. Where a negative prints nearly white, a speck can lift the
// print only to white: the print then shows it as part of its ground, and another area in its
// ring reads it as an edge. A single find the print clips is an edge only if the scan's density,
// which no clip reaches, shows one too.
bool edgeOnPrint(const DustEdges::Plane& print, const std::vector<Spot>& repair,
                 const std::vector<DustEdges::Plane>& colours, const LinearImage& image,
                 bool dustLighter) {
  if (!DustEdges::isEdge(print, repair, colours)) return false;
  if (repair.size() != 1) return true;
  const Spot& spot = repair.front();
  const double printSide = double(std::max(print.width, print.height));
  const double px = spot.x * double(print.width), py = spot.y * double(print.height);
  if (DustEdgeBulges::holdsSpeck(print, px, py, spot.r * printSide, dustLighter)) return false;
  if (!dustLighter) return true;
  int64_t white = 0;
  DustEdges::forDisc(print, px, py, spot.r * printSide,
                     [&](int64_t, int64_t, float v) { white += v >= printWhite; });
  if (white < clippedLeast) return true;
  // The scan's density around the find, far enough out for the ring and the areas it joins.
  const double side = double(std::max(image.width(), image.height()));
  const double cx = spot.x * double(image.width()), cy = spot.y * double(image.height());
  const double r = spot.r * side;
  const int64_t reach = int64_t(std::ceil(r)) + densityMargin;
  const int64_t x0 = std::max<int64_t>(int64_t(cx) - reach, 0);
  const int64_t y0 = std::max<int64_t>(int64_t(cy) - reach, 0);
  const int64_t x1 = std::min<int64_t>(int64_t(cx) + reach, image.width() - 1);
  const int64_t y1 = std::min<int64_t>(int64_t(cy) + reach, image.height() - 1);
  const int64_t w = x1 - x0 + 1, h = y1 - y0 + 1;
  std::vector<float> density(size_t(w * h));
  for (int64_t y = 0; y < h; ++y)
    DustDetector::densityPlane(w, 1, image.pixels() + 4 * ((y0 + y) * image.width() + x0),
                               density.data() + y * w);
  Spot local = spot;
  local.x = (cx - double(x0)) / double(w);
  local.y = (cy - double(y0)) / double(h);
  local.r = r / double(std::max(w, h));
  return DustEdges::isEdge({density.data(), w, h}, {local});
}

}  // namespace

std::vector<Spot> detectDust(const LinearImage& scan, const FilmAnalysis& analysis,
                             const ConversionSettings& settings, double sensitivity) {
  const int64_t width = scan.width(), height = scan.height();
  const float* pixels = scan.pixels();
  const int64_t longSide = std::max(width, height);
  const bool colour = settings.mode == FilmMode::colorNegative;
  const std::optional<float> ceiling = settings.mode == FilmMode::positive
                                           ? std::nullopt
                                           : std::optional<float>(densityCeiling(analysis));
  auto result = DustDetector::findSpots(width, height, pixels, classicMaxSpots, colour, ceiling,
                                        settings, 1, sensitivity, analysis.crop);
  if (DustDetector::tuning().hairFinder)
    DustDetector::mergeChains(
        result,
        DustDetector::findHairs(width, height, pixels, settings, analysis.crop, sensitivity),
        longSide);
  if (DustDetector::tuning().darkSpecks)
    DustDetector::mergeSpecks(
        result,
        DustDetector::findSpots(width, height, pixels, classicMaxSpots, colour, std::nullopt,
                                settings, -1, sensitivity, analysis.crop),
        longSide);
  // Edges of the picture are not dust, whatever the finders made of them.
  if (!result.empty()) {
    DustDetector::Plane density(size_t(width * height));
    DustDetector::densityPlane(width, height, pixels, density.data());
    // The classic finders take the blocks of edge print for specks, islands of the print's tone
    // beside its band: here an island of an area's tone is that area.
    result = DustEdges::withoutEdges(result, {density.data(), width, height}, {}, false);
  }
  addSources(result, scan, settings);
  return result;
}

std::optional<std::vector<Spot>> modelFinds(const LinearImage& image, const FilmAnalysis& analysis,
                                            const ConversionSettings& settings,
                                            double sensitivity) {
  PrintImage print = process(image, analysis, modelRenderSettings(settings), false, false);
  if (std::max(print.width, print.height) > modelLongSideLimit)
    print = Exporter::resize(std::move(print), modelLongSide);
  const int64_t width = print.width, height = print.height;
  const auto luma = DustModel::inputLuminance(width, height, print.rgb);
  dumpLuminance(luma, width, height);
  const auto prob = DustModel::predict(luma, width, height, 1024, 32);
  if (!prob) return std::nullopt;
  // Inside the measured crop shrunk by 0.6 % of its size on each side, once straightened.
  const NormRect& crop = analysis.crop;
  const double left = crop.x + 0.006 * crop.w, right = crop.x + crop.w - 0.006 * crop.w;
  const double top = crop.y + 0.006 * crop.h, bottom = crop.y + crop.h - 0.006 * crop.h;
  const double angle = settings.skewDegrees;
  auto inside = [&](double x, double y) {
    const NormPoint p = straightenedPoint(width, height, x, y, angle);
    return left < p.x && p.x < right && top < p.y && p.y < bottom;
  };
  // Edges of the picture that the model took for dust are judged on the plane it saw, and a
  // chain along a straight edge also on the print's colours: two sides of one luminance can
  // still be two areas. Dust blocks light, so it prints lighter than its ground from a negative
  // and darker from a slide; a find showing only the other tone is the picture's, and so are a
  // dot larger than any speck and a straight piece of a line that runs on beyond both its ends.
  // Dust adds the same density to each colour of the scan, so a find that changes its ground's
  // colour there is the picture's, and so is a chain whose density stays its own where its
  // ground's changes. A speck is small and shades off into its ground: a find on a patch of one
  // density wider than any speck, with its own edge all round, is a dot of the picture, whatever
  // its tone and colour.
  std::vector<DustEdges::Plane> colours;
  for (int64_t c = 0; c < 3; ++c) colours.push_back({print.rgb.data() + c, width, height, 3});
  const DustEdges::Plane plane{luma.data(), width, height};
  const bool dustLighter = settings.mode != FilmMode::positive;
  std::array<DustEdges::Plane, 3> scan;
  for (int64_t c = 0; c < 3; ++c)
    scan[size_t(c)] = {image.pixels() + c, image.width(), image.height(), 4};
  // Scan pixels to a pixel of the plane the network saw.
  const double unit =
      double(std::max(image.width(), image.height())) / double(std::max(width, height));
  auto finds = DustModel::spotsFromProbability(*prob, width, height, DustModel::maxSpots, inside,
                                               sensitivity);
  // Specks confirmed on the scan itself: those the print hides, and those the model half sees.
  // The opaque finder's already judged their size, their colour and their flat ring on the scan;
  // where the print runs them into white they show no tone there to weigh against a dark line
  // beside them, so the tone rules leave them be. Those under a find of the model's come back
  // should that find go.
  std::set<Uuid> opaque;
  std::vector<Spot> underFinds;
  if (dustLighter) {
    // A single find the scan shows to hold specks apart becomes a find for each.
    std::vector<Spot> split;
    for (Spot& find : finds) {
      auto specks = find.group ? std::vector<Spot>{} : DustWeakPeaks::specksApart(image, find);
      if (specks.empty())
        split.push_back(std::move(find));
      else
        split.insert(split.end(), specks.begin(), specks.end());
    }
    finds = std::move(split);
    const size_t modelCount = finds.size();
    underFinds = DustOpaque::addUncovered(
        finds, DustOpaque::find(image, inside, DustOpaque::whiteOnPrint(luma, width, height)),
        width, height);
    for (size_t i = modelCount; i < finds.size(); ++i) opaque.insert(finds[i].id);
    DustWeakPeaks::addTo(finds, *prob, width, height, image, inside);
  }
  const std::set<Uuid> lines = DustLines::pictureLines(plane, finds, dustLighter);
  // Chains reach their hair's ends only once the rules above have judged them as the model saw
  // them: a line of the picture runs on beyond a chain's ends, and is known by that.
  std::vector<Spot> specks;
  std::vector<std::vector<Spot>> hairs;
  // The rules judge several repairs at once: what each gives back is gathered apart, by where the
  // repair lies, and taken in that order, so that no find is lost and each run gives the same.
  struct GivenBack {
    std::vector<Spot> specks, underFinds;
    std::vector<std::vector<Spot>> hairs;
  };
  std::mutex givenMutex;
  std::map<std::array<double, 2>, GivenBack> given;
  const auto takeGiven = [&] {
    for (auto& [at, back] : given) {
      specks.insert(specks.end(), back.specks.begin(), back.specks.end());
      underFinds.insert(underFinds.end(), back.underFinds.begin(), back.underFinds.end());
      hairs.insert(hairs.end(), back.hairs.begin(), back.hairs.end());
    }
    given.clear();
  };
  // Where a negative's print runs a find into white, the tone rule sees only the picture's other
  // tone around it: the scan, which no clip reaches, tells what specks it holds. So it does for a
  // chain: the network runs a speck beside an edge or a line of the other tone into a chain along
  // it, whose rings cross the edge and cannot tell the speck's tone on the print, while the scan
  // shows the speck standing out of the edge.
  const auto scanSpecks = [&](const std::vector<Spot>& repair, GivenBack& back) {
    if (!dustLighter) return;
    if (repair.size() == 1) {
      const Spot& spot = repair.front();
      const double side = double(std::max(width, height));
      int64_t white = 0;
      DustEdges::forDisc(plane, spot.x * double(width), spot.y * double(height), spot.r * side,
                         [&](int64_t, int64_t, float v) { white += v >= printWhite; });
      if (white < clippedLeast) return;
    }
    for (const Spot& spot : repair) {
      const auto within = DustWeakPeaks::specksWithin(image, spot);
      back.underFinds.insert(back.underFinds.end(), within.begin(), within.end());
    }
  };
  const auto judge = [&](const std::vector<Spot>& repair, GivenBack& back) {
    if (lines.count(repairID(repair.front())) ||
        edgeOnPrint(plane, repair, colours, image, dustLighter))
      return true;
    const bool onScan = opaque.count(repairID(repair.front())) > 0;
    const auto keepHairs = [&] {
      std::map<Uuid, std::vector<Spot>> byChain;
      for (Spot& spot : DustTone::hairsWithin(plane, repair, dustLighter))
        byChain[*spot.group].push_back(std::move(spot));
      for (auto& [group, hair] : byChain) back.hairs.push_back(std::move(hair));
    };
    if (!onScan && DustTone::showsOtherTone(plane, repair, dustLighter)) {
      back.specks = DustTone::specksWithin(plane, repair, dustLighter);
      scanSpecks(repair, back);
      keepHairs();
      return true;
    }
    if ((!onScan && DustTone::largerThanDust(plane, repair, dustLighter)) ||
        DustColour::changesColour(scan, repair))
      return true;
    // A line of the picture keeps its own density; a hair the network ran on along it does not.
    if (DustLines::keepsItsOwnDensity(scan, repair)) {
      keepHairs();
      return true;
    }
    return DustDots::onFlatPatch(scan, repair, unit);  // the dearest rule last
  };
  const auto pictures = [&](const std::vector<Spot>& repair) {
    GivenBack back;
    const bool picture = judge(repair, back);
    if (!back.specks.empty() || !back.underFinds.empty() || !back.hairs.empty()) {
      const std::lock_guard<std::mutex> lock(givenMutex);
      GivenBack& into = given[{repair.front().x, repair.front().y}];
      into.specks.insert(into.specks.end(), back.specks.begin(), back.specks.end());
      into.underFinds.insert(into.underFinds.end(), back.underFinds.begin(), back.underFinds.end());
      into.hairs.insert(into.hairs.end(), back.hairs.begin(), back.hairs.end());
    }
    return picture;
  };
  auto kept = DustEdges::withoutRepairs(finds, pictures);
  takeGiven();
  // A chain the rules kept may still be a line of the picture by its colour; what it leaves of
  // dust on the line (a speck, a hair the network joined to it) is judged as a find of its own.
  std::set<Uuid> judged;
  for (const Spot& s : kept) judged.insert(repairID(s));
  kept = DustEdges::withoutRepairs(
      DustColour::withoutColouredLines(scan, kept), [&](const std::vector<Spot>& repair) {
        return !judged.count(repairID(repair.front())) && pictures(repair);
      });
  takeGiven();
  // A speck on a dark line or dot of the picture went with it: it stays, judged as a find of its
  // own by the rules that do not look at tone (it was picked out for standing out as dust does).
  // So does a speck the scan showed under a find that went, without even the size rule's tone:
  // the scan measured its size.
  const size_t fromTone = specks.size();
  specks.insert(specks.end(), underFinds.begin(), underFinds.end());
  for (size_t i = 0; i < specks.size(); ++i) {
    const Spot& speck = specks[i];
    const std::vector<Spot> alone{speck};
    const bool covered = std::any_of(kept.begin(), kept.end(), [&](const Spot& k) {
      return std::hypot((k.x - speck.x) * double(width), (k.y - speck.y) * double(height)) <=
             k.r * double(std::max(width, height));
    });
    if (!covered && !edgeOnPrint(plane, alone, colours, image, dustLighter) &&
        (i >= fromTone || !DustTone::largerThanDust(plane, alone, dustLighter)) &&
        !DustColour::changesColour(scan, alone) && !DustDots::onFlatPatch(scan, alone, unit))
      kept.push_back(speck);
  }
  // A hair on a dark line or dot of the picture went with it too: its own stretch stays, judged
  // as a chain of its own by every rule, tone included (it alone shows only dust's).
  for (const auto& hair : hairs) {
    if (DustLines::pictureLines(plane, hair, dustLighter).empty() &&
        !edgeOnPrint(plane, hair, colours, image, dustLighter) &&
        !DustTone::showsOtherTone(plane, hair, dustLighter) &&
        !DustColour::changesColour(scan, hair) && !DustLines::keepsItsOwnDensity(scan, hair))
      kept.insert(kept.end(), hair.begin(), hair.end());
  }
  // A hair that ends on a line of the picture, or crosses one, can lead the network on along it:
  // that tail goes before the tips follow each hair on.
  kept = DustLines::withoutLineTails(plane, kept, dustLighter);
  DustHairTips::extend(kept, image);
  return kept;
}

std::optional<std::vector<Spot>> detectDustWithModel(const std::filesystem::path& url,
                                                     const LinearImage& scan,
                                                     const FilmAnalysis& analysis,
                                                     const ConversionSettings& settings,
                                                     double sensitivity) {
  if (!DustModel::loadModel()) return std::nullopt;
  const auto image = imageToRender(url, scan, settings);
  if (!image) return std::nullopt;
  auto finds = modelFinds(*image, analysis, settings, sensitivity);
  if (finds) addSources(*finds, scan, settings);
  return finds;
}

}  // namespace Converter
