/*
 * Runs one seed of the sweep. scanOf draws a random scene, writes it as a TIFF, decodes and
 * measures it, and runs the model dust pass, falling back to the classic pass when the model gives
 * nothing. run judges the clean scan's finds first, and stops there when cleanOnly is set.
 * Otherwise it scans the dusty twin and exports three images, all framed by the clean analysis:
 * clean, dusty, and dusty after every find is removed. It then counts the dust found and missed,
 * and compares the healed export with the clean one near the repairs. Each judge writes into the
 * one Result, and the files are deleted afterwards unless keep is set.
 */
#include "TestSupport/DustSweep.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "Conversion/Decoder.h"
#include "Driver/Converter.h"
#include "Driver/DustPasses.h"
#include "TestSupport/DustTruth.h"

namespace DustSweep {

namespace {

namespace fs = std::filesystem;
using RandomScenes::Under;

// The one sensitivity handed to both the model pass and the classic pass for every scan.
constexpr double sensitivity = 0.5;

// One decoded scan with its scene, TIFF path, settings, measurement and the dust pass's finds;
// model is false when the classic pass produced the finds.
struct Scan {
  RandomScenes::Scene scene;
  fs::path file;
  ConversionSettings settings;
  FilmAnalysis analysis;
  std::vector<Spot> finds;
  bool model = true;
  // The scan's pixel size, which DustTruth uses to turn normalised spots into pixels.
  DustTruth::ScanSize size() const { return {double(scene.width), double(scene.height)}; }
};

// The clean and dusty scans of a seed differ only in dusty, so their file names are kept apart by
// the seed and the suffix.
Scan scanOf(uint64_t seed, bool dusty, const Options& options) {
  Scan scan;
  scan.scene = RandomScenes::draw(seed, options.size, dusty);
  scan.file = options.work / ("scene-" + std::to_string(seed) + (dusty ? "-dusty" : "-clean") + ".tif");
  DustyScan::writeTiff(scan.file, scan.scene.render());
  const LinearImage image = Decoder::decode(scan.file, 0, false, 1.0);
  scan.settings.mode = FilmMode::colorNegative;
  scan.settings.autoCrop = options.autoCrop;
  scan.analysis = Converter::analyze(image, scan.settings);
  // detectDustWithModel returns an optional; when it is empty, detectDust runs on the same image
  // and analysis and model is cleared so the report says "classic pass".
  if (auto finds = Converter::detectDustWithModel(scan.file, image, scan.analysis, scan.settings,
                                                  sensitivity)) {
    scan.finds = std::move(*finds);
  } else {
    scan.model = false;
    scan.finds = Converter::detectDust(image, scan.analysis, scan.settings, sensitivity);
  }
  return scan;
}

// What lies under a repair: under most of its spots, the most telling of equals.
Under underOf(const Scan& scan, const std::vector<Spot>& repair) {
  // One counter per Under class; each spot votes for what the scene holds within its radius plus 3
  // px. max_element returns the first of equal maxima, so a tie goes to the lowest-numbered class.
  std::array<size_t, RandomScenes::underCount> count{};
  for (const Spot& s : repair) {
    const auto c = DustTruth::inPixels(s, scan.size());
    ++count[size_t(scan.scene.under(c.x, c.y, c.r + 3))];
  }
  return Under(std::max_element(count.begin(), count.end()) - count.begin());
}

bool alongAnEdge(const Scan& scan, const std::vector<Spot>& repair) {
  // A single spot is not a chain, so it never counts as lying along an edge.
  if (repair.size() < 2) return false;
  size_t onEdge = 0;
  for (const Spot& s : repair) {
    const auto c = DustTruth::inPixels(s, scan.size());
    onEdge += scan.scene.nearFlatEdge(c.x, c.y, c.r + 3);
  }
  // At least two spots, and at least half of them, must lie near a flat edge: in a chain of 5, 3
  // on the edge pass (6 >= 5) and 2 do not (4 < 5).
  return onEdge >= 2 && 2 * onEdge >= repair.size();
}

void judgeClean(const Scan& clean, Result& result) {
  // On the clean scene every repair is a false find; each is classed by what lies under it and
  // described by its first spot.
  const auto repairs = DustTruth::repairsOf(clean.finds);
  result.repairs = repairs.size();
  // snprintf cuts a longer description at 96 bytes rather than overrunning the buffer.
  char text[96];
  for (const auto& repair : repairs) {
    const Under under = underOf(clean, repair);
    ++result.byClass[size_t(under)];
    const bool edgeChain = alongAnEdge(clean, repair);
    result.edgeChains += edgeChain;
    const auto c = DustTruth::inPixels(repair.front(), clean.size());
    // The chain text is a temporary std::string; its c_str stays valid to the end of the full
    // expression, which includes the snprintf call.
    std::snprintf(text, sizeof text, " (%.0f, %.0f r %.1f%s %s)", c.x, c.y, c.r,
                  repair.size() > 1 ? (" chain of " + std::to_string(repair.size()) +
                                       (edgeChain ? " along an edge" : "")).c_str()
                                    : "",
                  RandomScenes::nameOf(under));
    result.cleanFinds += text;
  }
}

// The exports of one scene, all framed by the clean scene's measurement: the clean scene, the
// dusty one as it is, and the dusty one after Remove All.
struct Exports {
  TiffContents clean;
  TiffContents dusty;
  TiffContents healed;
  // The clean analysis's crop in normalised scan coordinates, used to map export pixels back to
  // scan pixels.
  NormRect crop;
  DustTruth::ScanSize size;

  // Marks the export pixels within `reach` pixels of any of the circles.
  std::vector<char> near(const std::vector<DustTruth::Circle>& circles, double reach) const {
    return HealedExport::nearCircles(clean.width, clean.height, crop, size, circles, reach);
  }
  // The pixels of `near` on an edge of the scene, a thin line or a dot's rim.
  std::vector<char> edges(const std::vector<char>& near, const RandomScenes::Scene& scene) const {
    std::vector<char> marked(near.size(), 0);
    // Scan pixels per export pixel. For example, a crop w of 0.8 on a 2000 px wide scan exported
    // 800 px wide gives 2.
    const double perX = crop.w * size.width / double(clean.width);
    const double perY = crop.h * size.height / double(clean.height);
    for (int64_t y = 0; y < clean.height; ++y)
      for (int64_t x = 0; x < clean.width; ++x) {
        const auto i = size_t(y * clean.width + x);
        // Each export pixel's centre is mapped into scan coordinates and tested for an edge within
        // 2 px; pixels outside `near` stay 0.
        marked[i] = near[i] && scene.nearEdge(crop.x * size.width + (double(x) + 0.5) * perX,
                                               crop.y * size.height + (double(y) + 0.5) * perY, 2);
      }
    return marked;
  }
  // Dust shows where it changes the export's luminance by 12 levels or more.
  bool shows(const DustTruth::Circle& circle) const {
    // A reach of 0.5 limits the comparison to the circle and half a pixel around it.
    return HealedExport::largestLuminanceDifference(clean, dusty, near({circle}, 0.5)) >= 12;
  }
};

std::optional<Exports> exportsOf(const Scan& clean, const Scan& dusty, const Options& options) {
  const fs::path folder = options.work / ("exports-" + std::to_string(clean.scene.seed));
  // Every export is made with clean.analysis, the dusty ones too, and that is what gives all three
  // the same framing.
  const auto exported = [&](const Scan& scan, const std::vector<Spot>& finds, const char* name) {
    return HealedExport::exportHealed(scan.file, scan.settings, clean.analysis, finds, folder / name);
  };
  // An empty find list exports the scan without any repair.
  auto plain = exported(clean, {}, "clean");
  auto asItIs = exported(dusty, {}, "dusty");
  auto healed = exported(dusty, dusty.finds, "healed");
  // The folder goes before the results are checked, so it is removed even when an export failed.
  if (!options.keep) fs::remove_all(folder);
  // A failed export, or sample counts that differ, means no pixel-for-pixel comparison is
  // possible; run then skips both dust judging and removal judging.
  if (!plain || !asItIs || !healed || plain->samples.size() != healed->samples.size() ||
      plain->samples.size() != asItIs->samples.size())
    return std::nullopt;
  return Exports{std::move(*plain), std::move(*asItIs), std::move(*healed), clean.analysis.crop,
                 clean.size()};
}

void judgeDusty(const Scan& dusty, const Exports& exports, Result& result) {
  char text[64];
  for (const auto& speck : dusty.scene.specks) {
    // Specks under 3 px across (radius below 1.5), and specks that change the export by fewer than
    // 12 levels, are left out of both counts.
    if (2 * speck.radius < 3 || !exports.shows({speck.x, speck.y, speck.radius})) continue;
    ++result.specks;
    if (DustTruth::speckFound(dusty.finds, dusty.size(), speck)) {
      ++result.specksFound;
    } else {
      std::snprintf(text, sizeof text, " speck (%.0f, %.0f r %.1f)", speck.x, speck.y, speck.radius);
      result.missed += text;
    }
  }
  for (const auto& hair : dusty.scene.hairs) {
    size_t showing = 0;
    for (const auto& piece : hair.pieces)
      showing += exports.shows({(piece.x0 + piece.x1) / 2, (piece.y0 + piece.y1) / 2, piece.width / 2});
    // A hair counts only when at least three quarters of its pieces show: of 8 pieces, 6 are
    // enough (24 >= 24) and 5 are not.
    if (showing * 4 < hair.pieces.size() * 3) continue;
    ++result.hairs;
    if (DustTruth::hairFound(dusty.finds, dusty.size(), hair)) {
      ++result.hairsFound;
    } else {
      std::snprintf(text, sizeof text, " hair from (%.0f, %.0f)", hair.pieces.front().x0,
                    hair.pieces.front().y0);
      result.missed += text;
    }
  }
  // Finds out of reach of every speck and hair are grouped into repairs, so a stray chain counts
  // once.
  std::vector<Spot> stray;
  for (const Spot& s : dusty.finds)
    if (!DustTruth::onDust(s, dusty.size(), dusty.scene.specks, dusty.scene.hairs)) stray.push_back(s);
  result.strayRepairs = DustTruth::repairsOf(stray).size();
}

// Distance from (x, y) to the segment of a hair's piece.
double pieceDistance(double x, double y, const DustyScan::Line& p) {
  // The point is projected onto the segment with t clamped to [0, 1], so past an end the distance
  // is to that end; a zero-length piece gives the distance to its start.
  const double vx = p.x1 - p.x0, vy = p.y1 - p.y0, length2 = vx * vx + vy * vy;
  const double t = length2 > 0 ? std::clamp(((x - p.x0) * vx + (y - p.y0) * vy) / length2, 0.0, 1.0) : 0;
  return std::hypot(x - p.x0 - t * vx, y - p.y0 - t * vy);
}

// Result::worstPlaces, in scan pixels.
void describeWorst(const Scan& dusty, const Exports& exports, Result& result) {
  // removalOnDust is dereferenced without a check, so this runs only after judgeRemoval has set
  // it.
  const HealedExport::Comparison& r = *result.removalOnDust;
  const double perX = exports.crop.w * exports.size.width / double(exports.clean.width);
  const double perY = exports.crop.h * exports.size.height / double(exports.clean.height);
  const auto describe = [&](const char* what, double off, int64_t ex, int64_t ey) {
    // A negative x means the comparison found no worst pixel of that kind; places off by no more
    // than the noise plus 5 levels are not reported.
    if (ex < 0 || off <= r.noise + 5) return;
    const double sx = exports.crop.x * exports.size.width + (double(ex) + 0.5) * perX;
    const double sy = exports.crop.y * exports.size.height + (double(ey) + 0.5) * perY;
    // 1e9 stands for no dust or no repair. Distances are measured from rims, so a negative value
    // means the pixel lies inside.
    double hair = 1e9, speck = 1e9, repair = 1e9, radius = 0;
    bool chain = false;
    for (const auto& h : dusty.scene.hairs)
      for (const auto& p : h.pieces)
        hair = std::min(hair, pieceDistance(sx, sy, p) - p.width / 2);
    for (const auto& d : dusty.scene.specks) speck = std::min(speck, std::hypot(sx - d.x, sy - d.y) - d.radius);
    for (const Spot& s : dusty.finds) {
      const auto c = DustTruth::inPixels(s, dusty.size());
      const double d = std::hypot(sx - c.x, sy - c.y) - c.r;
      // The find whose rim is nearest supplies the repair distance, whether it is part of a chain,
      // and its radius.
      if (d < repair) repair = d, chain = bool(s.group), radius = c.r;
    }
    // Export samples are three per pixel in row-major order.
    const auto i = size_t((ey * exports.clean.width + ex) * 3);
    const auto rgb = [&](const TiffContents& t) {
      return std::to_string(t.samples[i]) + " " + std::to_string(t.samples[i + 1]) + " " +
             std::to_string(t.samples[i + 2]);
    };
    // The dust shows at the pixel where the dusty export differs from the clean one: the two
    // scans share their grain, so elsewhere they agree to the level.
    int dustShows = 0;
    for (size_t c = 0; c < 3; ++c)
      dustShows = std::max(dustShows, std::abs(int(exports.dusty.samples[i + c]) -
                                               int(exports.clean.samples[i + c])));
    Result::WorstPlace place;
    // A tie in distance counts the nearest dust as a speck.
    place.hair = hair < speck;
    // The order matters. A pixel where dusty and clean differ by 2 levels or less is beside the
    // dust whatever the repairs are. Otherwise, a pixel inside some repair's radius is in the
    // dust, and any other pixel is dust outside every repair.
    place.place = dustShows <= 2 ? Result::Place::besideDust
                  : repair <= 0  ? Result::Place::inDust
                                 : Result::Place::dustLeft;
    // The worst pixel often lies a few pixels into the flat side of an edge or a rim.
    place.near = dusty.scene.under(sx, sy, 6);
    result.worst.push_back(place);
    // snprintf cuts longer text at 320 bytes; the RGB values are appended after it as strings.
    char text[320];
    std::snprintf(
        text, sizeof text,
        "\n    %s off %.0f at (%.1f, %.1f), %s %s: hair %.1f, speck %.1f, repair %.1f (%s, "
        "r %.1f), %s within 6 px; clean ",
        what, off, sx, sy, place.hair ? "hair," : "speck,", nameOf(place.place), hair, speck,
        repair, chain ? "chain" : "single", radius, RandomScenes::nameOf(place.near));
    result.worstPlaces += text + rgb(exports.clean) + ", dusty " + rgb(exports.dusty) +
                          ", healed " + rgb(exports.healed);
  };
  // The ground, edge and texture worst places are each reported on their own line.
  describe("ground", r.groundOff, r.groundX, r.groundY);
  describe("edges", r.edgeOff, r.edgeX, r.edgeY);
  describe("texture", r.textureOff, r.textureX, r.textureY);
}

// Remove All on the dusty scene against the clean scene, within 10 px of the repairs.
void judgeRemoval(const Scan& dusty, const Exports& exports, Result& result) {
  // `all` gathers the circles of every repair except stray ones on thin lines; `onDust` gathers
  // only repairs with at least one spot on the dust.
  std::vector<DustTruth::Circle> all, onDust;
  for (const auto& repair : DustTruth::repairsOf(dusty.finds)) {
    const bool dust = std::any_of(repair.begin(), repair.end(), [&](const Spot& s) {
      return DustTruth::onDust(s, dusty.size(), dusty.scene.specks, dusty.scene.hairs);
    });
    // A stray repair on a thin line is an allowed find whose removal takes the line away, so it is
    // left out of both comparisons.
    if (!dust && underOf(dusty, repair) == Under::thinLine) continue;
    for (const Spot& s : repair) {
      all.push_back(DustTruth::inPixels(s, dusty.size()));
      if (dust) onDust.push_back(all.back());
    }
  }
  // Dust no find reached stays, and is not what the repairs did.
  std::vector<DustTruth::Circle> left;
  for (const auto& speck : dusty.scene.specks)
    if (!DustTruth::speckFound(dusty.finds, dusty.size(), speck))
      left.push_back({speck.x, speck.y, speck.radius});
  for (const auto& hair : dusty.scene.hairs)
    for (const auto& piece : hair.pieces)
      if (!DustTruth::pieceCovered(dusty.finds, dusty.size(), piece))
        left.push_back({(piece.x0 + piece.x1) / 2, (piece.y0 + piece.y1) / 2,
                        std::hypot(piece.x1 - piece.x0, piece.y1 - piece.y0) / 2 + piece.width});
  const std::vector<char> untouched = exports.near(left, 2);
  const auto compare = [&](const std::vector<DustTruth::Circle>& repairs) {
    std::vector<char> near = exports.near(repairs, 10);
    // Pixels within 2 px of dust that no find reached are dropped from each comparison, so
    // unrepaired dust does not count against the repairs.
    for (size_t i = 0; i < near.size(); ++i) near[i] &= !untouched[i];
    const std::vector<char> edges = exports.edges(near, dusty.scene);
    // Passing the edge mask lets the comparison score edge pixels apart from ground and texture.
    return HealedExport::compare(exports.clean, exports.healed, near, &edges);
  };
  result.removal = compare(all);
  result.removalOnDust = compare(onDust);
  // Runs last, because it reads removalOnDust.
  describeWorst(dusty, exports, result);
}

}  // namespace

const char* nameOf(Result::Place place) {
  switch (place) {
    case Result::Place::inDust: return "inside the dust";
    case Result::Place::besideDust: return "beside the dust";
    case Result::Place::dustLeft: return "on dust outside every repair";
  }
  // Reached only for a value outside the three enumerators.
  return "";
}

size_t Result::repairsOffLines() const {
  // The clean repairs counted with what lies under them, less those classed as thin lines.
  return repairs - byClass[size_t(Under::thinLine)];
}

bool Result::meetsCriteria() const {
  // A missing removal comparison fails the seed. That happens when the exports could not be
  // compared, and in every cleanOnly run.
  return repairsOffLines() <= 1 && edgeChains == 0 && allFound() &&
         removal && removal->within();
}

std::string Result::line() const {
  char text[512];
  std::string classes;
  // Only the classes with a nonzero count are listed, each as "name count", separated by commas.
  for (int k = 0; k < RandomScenes::underCount; ++k)
    if (byClass[size_t(k)])
      classes += std::string(classes.empty() ? "" : ", ") + RandomScenes::nameOf(Under(k)) + " " +
                 std::to_string(byClass[size_t(k)]);
  // The parentheses around the class list are printed only when the list is not empty.
  std::snprintf(text, sizeof text,
                "seed %llu: clean %zu repairs%s%s%s, %zu chains along an edge; dusty: specks %zu/%zu, "
                "hairs %zu/%zu, %zu repairs off the dust",
                (unsigned long long)seed, repairs, classes.empty() ? "" : " (", classes.c_str(),
                classes.empty() ? "" : ")", edgeChains, specksFound, specks, hairsFound, hairs,
                strayRepairs);
  std::string out = text;
  if (removal) {
    // removalOnDust is set together with removal in judgeRemoval, so it is dereferenced here
    // without a check. The 512-byte buffer is reused and cuts longer text.
    std::snprintf(text, sizeof text,
                  "; Remove All: largest difference %d at (%lld, %lld) of the export, ground off "
                  "by %.1f, edges by %.1f, texture by %.1f (noise %.1f)%s; on the dust %d, %.1f, "
                  "%.1f, %.1f%s",
                  removal->largest, (long long)removal->x, (long long)removal->y,
                  removal->groundOff, removal->edgeOff, removal->textureOff, removal->noise,
                  removal->within() ? "" : " NOT within", removalOnDust->largest,
                  removalOnDust->groundOff, removalOnDust->edgeOff, removalOnDust->textureOff,
                  removalOnDust->within() ? "" : " NOT within");
    out += text;
  }
  if (!removal) out += "; the exports could not be compared";
  if (!model) out += "; classic pass";
  std::snprintf(text, sizeof text, "; %.1f s%s", seconds, meetsCriteria() ? "" : "  FAILS");
  out += text;
  out += "\n    " + scene;
  if (!cleanFinds.empty()) out += "\n    clean finds:" + cleanFinds;
  if (!missed.empty()) out += "\n    missed:" + missed;
  // Each worst place already begins on its own indented line.
  out += worstPlaces;
  return out;
}

Result run(uint64_t seed, const Options& options) {
  // The time covers drawing, decoding, both passes, the exports and the judging.
  const auto start = std::chrono::steady_clock::now();
  // The work folder must exist before scanOf writes its TIFF there.
  fs::create_directories(options.work);
  Result result;
  result.seed = seed;
  const Scan clean = scanOf(seed, false, options);
  result.width = clean.scene.width, result.height = clean.scene.height;
  result.scene = clean.scene.summary();
  // In a cleanOnly run this reflects the clean pass alone; otherwise both passes must have used
  // the model.
  result.model = clean.model;
  judgeClean(clean, result);
  if (options.cleanOnly) {
    if (!options.keep) fs::remove(clean.file);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
  }
  const Scan dusty = scanOf(seed, true, options);
  result.model = clean.model && dusty.model;
  // Without comparable exports the dust counts stay zero and removal stays empty, so meetsCriteria
  // fails through removal.
  if (const auto exports = exportsOf(clean, dusty, options)) {
    judgeDusty(dusty, *exports, result);
    judgeRemoval(dusty, *exports, result);
  }
  // Both scan files are removed; the comma operator runs both calls under the one condition.
  if (!options.keep) fs::remove(clean.file), fs::remove(dusty.file);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

}  // namespace DustSweep
