// Find Dust as the program runs it (a decode at the preview's size, the measurement, the model
// pass at the default sensitivity, the classic pass when the model cannot run) on the camera
// scans of a folder, with and without auto-crop: the repairs offered, by place (a share of the
// scan's width and height), radius and chain length. On chart-dusty.dng each speck and the hair
// of its JSON is checked, then every find is removed and the 8-bit export is compared, within
// 10 px of each repair, with the export of its clean twin (chart-dusty-clean.dng).
//
//   dust_scans <folder of scans> [work folder]
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Conversion/Decoder.h"
#include "Conversion/FlatField.h"
#include "Driver/Converter.h"
#include "Driver/DustPasses.h"
#include "TestSupport/DustTruth.h"
#include "TestSupport/HealedExport.h"

namespace {

namespace fs = std::filesystem;

// The proxy is scaled so that its long side is at most this many pixels and is never enlarged. For
// example, a 6000 px long side gives a scale of 2400 / 6000 = 0.4, and a 2000 px long side gives
// 1.2, which is clamped to 1.
constexpr double previewLongEdge = 2400;  // the program's preview renderer
// The same sensitivity goes to the model pass and to the classic fallback, so their finds are
// comparable.
constexpr double sensitivity = 0.5;

// One Find Dust run on one scan. compareRemoval reuses its settings (for the auto-crop choice) and
// a twin's analysis, so these are kept beside the finds.
struct Found {
  ConversionSettings settings;
  FilmAnalysis analysis;
  std::vector<Spot> finds;
  // Finds are converted to scan pixels against this size, not the proxy's size.
  DustTruth::ScanSize size;  // the scan as stored
  // Cleared only when the model pass returned nothing and the classic pass was used instead.
  bool model = true;
  // Covers the decode, the measurement and the find, because the clock starts before the decode.
  double seconds = 0;
};

// The film is always treated as colour negative, whatever the file holds. If the stored size
// cannot be read, this throws, and main reports the error.
Found findDust(const fs::path& scan, bool autoCrop) {
  Found found;
  found.settings.mode = FilmMode::colorNegative;
  found.settings.autoCrop = autoCrop;
  const auto size = Decoder::pixelSize(scan);
  if (!size) throw std::runtime_error("cannot read the size of " + scan.string());
  found.size = {size->first, size->second};
  const auto start = std::chrono::steady_clock::now();
  // The decode is flat-field corrected at the preview scale described at previewLongEdge. Both the
  // measurement and the classic pass work on this proxy.
  const LinearImage proxy = FlatField::decodeCorrected(
      scan, found.settings, std::min(1.0, previewLongEdge / found.size.longSide()));
  // Only the analysis part of the shared-frame result is kept.
  found.analysis = Converter::analyzeSharingTheFrame(proxy, found.settings).analysis;
  // The model pass gets both the scan's path and the proxy. An empty result means the model could
  // not run, and that is the only case in which the classic pass runs.
  if (auto finds = Converter::detectDustWithModel(scan, proxy, found.analysis, found.settings,
                                                  sensitivity)) {
    found.finds = std::move(*finds);
  } else {
    found.model = false;
    found.finds = Converter::detectDust(proxy, found.analysis, found.settings, sensitivity);
  }
  found.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return found;
}

// Finds are grouped into repairs by DustTruth::repairsOf. A repair of one spot prints its place
// and its radius in scan pixels. A repair of several spots prints as a chain, from its first spot
// to its last.
void printRepairs(const std::string& name, bool autoCrop, const Found& found) {
  const auto repairs = DustTruth::repairsOf(found.finds);
  std::printf("%s%s: %zu spots in %zu repairs (%s pass, %.1f s)\n", name.c_str(),
              autoCrop ? " (auto-crop)" : "", found.finds.size(), repairs.size(),
              found.model ? "model" : "classic", found.seconds);
  for (const auto& repair : repairs) {
    const Spot& first = repair.front();
    const Spot& last = repair.back();
    const auto c = DustTruth::inPixels(first, found.size);
    // A single spot is marked faint only when it carries a score and that score is below 0.5.
    // Spots without a score are never marked.
    if (repair.size() == 1)
      std::printf("  (%.3f, %.3f) r %.1f px%s\n", first.x, first.y, c.r,
                  first.score && *first.score < 0.5 ? " faint" : "");
    else
      std::printf("  chain of %zu from (%.3f, %.3f) to (%.3f, %.3f)\n", repair.size(), first.x,
                  first.y, last.x, last.y);
  }
}

struct Truth {
  std::vector<DustyScan::Speck> specks;
  std::vector<DustScenes::Hair> hairs;
};

// Reads the chart's JSON truth. Each speck is a three-number array. The hair is rebuilt from three
// Bézier control points and its width in pixels. A missing key makes nlohmann's at() throw, and
// main reports it.
Truth truthOf(const fs::path& json) {
  std::ifstream in(json);
  const auto doc = nlohmann::json::parse(in);
  Truth truth;
  for (const auto& s : doc.at("dust").at("specks"))
    truth.specks.push_back({s.at(0).get<double>(), s.at(1).get<double>(), s.at(2).get<double>()});
  const auto& b = doc.at("dust").at("hair_bezier");
  // Reads control point k as an (x, y) pair of doubles.
  const auto point = [&](int k) { return std::pair{b.at(k).at(0).get<double>(), b.at(k).at(1).get<double>()}; };
  truth.hairs.push_back(DustScenes::curvedHair(point(0), point(1), point(2),
                                               doc.at("dust").at("hair_width_px").get<double>(), 32));
  return truth;
}

// Reports each true speck and hair as found or MISSED. Finds that lie on no dust are then grouped
// into repairs, so a stray chain counts as one repair.
void checkTruth(const Found& found, const Truth& truth) {
  for (const auto& s : truth.specks)
    std::printf("  speck (%.0f, %.0f) r %.1f: %s\n", s.x, s.y, s.radius,
                DustTruth::speckFound(found.finds, found.size, s) ? "found" : "MISSED");
  for (const auto& hair : truth.hairs)
    std::printf("  hair: %s\n", DustTruth::hairFound(found.finds, found.size, hair) ? "found" : "MISSED");
  std::vector<Spot> stray;
  for (const Spot& s : found.finds)
    if (!DustTruth::onDust(s, found.size, truth.specks, truth.hairs)) stray.push_back(s);
  std::printf("  finds off the dust: %zu repairs\n", DustTruth::repairsOf(stray).size());
}

// Remove All on the dusty chart against its clean twin's export, both framed by the twin's
// measurement.
void compareRemoval(const fs::path& dusty, const Found& found, const fs::path& clean,
                    const fs::path& work) {
  // The clean twin is measured with the same auto-crop choice. Its analysis frames both exports,
  // so the dusty and clean exports can line up pixel for pixel.
  const Found twin = findDust(clean, found.settings.autoCrop);
  const auto healed = HealedExport::exportHealed(dusty, found.settings, twin.analysis, found.finds,
                                                 work / "healed");
  // The clean twin is exported with no spots, and into its own subfolder so its export does not
  // overwrite the healed one.
  const auto plain = HealedExport::exportHealed(clean, twin.settings, twin.analysis, {}, work / "plain");
  // A missing export or a size mismatch makes a pixel comparison meaningless, so this only reports
  // and returns.
  if (!healed || !plain || healed->width != plain->width || healed->height != plain->height) {
    std::printf("  Remove All: the exports could not be compared\n");
    return;
  }
  const auto& crop = twin.analysis.crop;
  // Compares the exports only within 10 px of the given spots' circles. The worst pixel is mapped
  // back to scan pixels through the twin's crop. For example, crop x = 0.1, w = 0.8, an export 800
  // px wide and c.x = 399 give 0.1 + 399.5 × 0.8 / 800 ≈ 0.4995 of the scan's width.
  const auto report = [&](const char* what, const std::vector<Spot>& spots) {
    std::vector<DustTruth::Circle> circles;
    for (const Spot& s : spots) circles.push_back(DustTruth::inPixels(s, found.size));
    const auto near = HealedExport::nearCircles(plain->width, plain->height, crop, found.size,
                                                circles, 10);
    const auto c = HealedExport::compare(*plain, *healed, near);
    std::printf("  %s (%lld px): largest difference %d at (%.0f, %.0f); %lld px off by > 30, "
                "%lld by > noise + 5 (noise %.1f); ground off by %.1f, edges and texture beyond "
                "their neighbourhood by %.1f: %s\n",
                what, (long long)c.pixels, c.largest,
                (crop.x + (double(c.x) + 0.5) * crop.w / double(plain->width)) * found.size.width,
                (crop.y + (double(c.y) + 0.5) * crop.h / double(plain->height)) * found.size.height,
                (long long)c.over30, (long long)c.overNoise, c.noise, c.groundOff, c.edgeOff,
                c.within() ? "within" : "NOT within");
  };
  std::printf("  Remove All, 8-bit export against the clean twin's, within 10 px of a repair "
              "(scan pixels):\n");
  // All repairs are compared together first, then each repair alone, so a single bad repair can be
  // told apart from the total.
  report("all repairs", found.finds);
  for (const auto& repair : DustTruth::repairsOf(found.finds)) {
    // The label fits in 64 bytes. snprintf would truncate anything longer rather than overrun the
    // buffer.
    char what[64];
    std::snprintf(what, sizeof what, "repair at (%.3f, %.3f)", repair.front().x, repair.front().y);
    report(what, repair);
  }
}

}  // namespace

// Each of the four named scans in the folder is run twice, without and with auto-crop. Any
// exception from decoding, parsing or exporting ends the run with exit code 1.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: dust_scans <folder of scans> [work folder]\n");
    return 2;
  }
  const fs::path folder = argv[1];
  // Without a second argument, exports go to a dust_scans folder under the system temporary
  // directory.
  const fs::path work = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "dust_scans";
  try {
    for (const char* name : {"strip-35mm-clipped-light.dng", "chart-clean.dng",
                             "chart-dusty-clean.dng", "chart-dusty.dng"}) {
      const fs::path scan = folder / name;
      for (const bool autoCrop : {false, true}) {
        const Found found = findDust(scan, autoCrop);
        printRepairs(name, autoCrop, found);
        // Only the dusty chart has truth and a clean twin, so the checks below are skipped for the
        // other scans.
        if (std::string(name) != "chart-dusty.dng") continue;
        // The truth is read from a JSON file with the scan's stem, in the same folder.
        // replace_extension works on a copy, so scan itself is unchanged.
        checkTruth(found, truthOf(fs::path(scan).replace_extension(".json")));
        // Each framing gets its own work folder, so the two runs' exports do not overwrite each
        // other.
        compareRemoval(scan, found, folder / "chart-dusty-clean.dng",
                       work / (autoCrop ? "auto-crop" : "whole"));
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dust_scans: %s\n", e.what());
    return 1;
  }
  return 0;
}
