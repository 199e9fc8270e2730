// The measurement of camera scans that come with their truth (a JSON beside each DNG: the grey
// patches, the film base as decoded, the frame), under every framing and at the thumbnail's, the
// fast preview's and the full decode size. Prints one line per scan, size and framing: the grey
// patches' largest channel spread and whether they print in order, the base's error, and how far
// the crop lies from the true frame. The folder comes from KV_TRUTH_SCANS (default
// /work/shared/scans); run once, it is a report, not a timing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Conversion/FlatField.h"
#include "Conversion/Geometry.h"
#include "Driver/Converter.h"
#include "Print/Pipeline.h"

namespace {

// One way to frame a scan for the table: whether to auto-crop, whether to straighten by the
// truth's skew, and which hand crop to set.
struct Framing {
  const char* name;
  bool autoCrop;
  bool straighten;
  int crop;  // 0 none, 1 on the frame, 2 inside it, 3 into the rebate
};

// Every framing each scan is measured under, in the order the table prints them; straightening is
// paired only with auto-crop or with the frame crop.
constexpr Framing framings[] = {
    {"none", false, false, 0},     {"auto", true, false, 0},       {"frame", false, false, 1},
    {"inside", false, false, 2},   {"rebate", false, false, 3},    {"straight+auto", true, true, 0},
    {"straight+frame", false, true, 1},
};

// Reads a four-number JSON array as left, top, right, bottom in scan pixels, the order cropOf
// below relies on; a non-number entry throws from get.
std::array<double, 4> rectOf(const nlohmann::json& j) {
  return {j[0].get<double>(), j[1].get<double>(), j[2].get<double>(), j[3].get<double>()};
}

// How far a rect of the straightened scan (normalised) reaches beyond the convex quad (scan
// pixels of the straightened full scan): the largest distance of a corner outside any side.
double beyondQuad(const NormRect& r, const std::vector<std::array<double, 2>>& quad, double W,
                  double H) {
  // The rect's four corners in pixels, taken in order around it.
  const std::array<double, 2> corners[4] = {{r.x * W, r.y * H},
                                            {r.maxX() * W, r.y * H},
                                            {r.maxX() * W, r.maxY() * H},
                                            {r.x * W, r.maxY() * H}};
  // The quad's orientation.
  double area = 0;
  // Twice the quad's signed area (shoelace sum); only its sign is used, to tell which way the
  // corners wind.
  for (size_t i = 0; i < quad.size(); ++i) {
    const auto& a = quad[i];
    const auto& b = quad[(i + 1) % quad.size()];
    area += a[0] * b[1] - b[0] * a[1];
  }
  // A quad of zero area is treated as if it wound the negative way.
  const double sign = area > 0 ? 1 : -1;
  // Starts far below zero so the result is the largest corner distance; a negative result means
  // every corner lies inside the quad by at least that many pixels.
  double worst = -1e9;
  for (const auto& p : corners) {
    double out = -1e9;
    for (size_t i = 0; i < quad.size(); ++i) {
      const auto& a = quad[i];
      const auto& b = quad[(i + 1) % quad.size()];
      const double ex = b[0] - a[0], ey = b[1] - a[1];
      const double length = std::hypot(ex, ey);
      // Positive outside.
      const double d = -sign * (ex * (p[1] - a[1]) - ey * (p[0] - a[0])) / length;
      // A corner 3 px outside one side and 10 px inside the other three gets out = 3.
      out = std::max(out, d);
    }
    worst = std::max(worst, out);
  }
  return worst;
}

// Walks every scan, size and framing and prints one row each; the timing is not the point.
void Table(benchmark::State& state) {
  const char* folder = std::getenv("KV_TRUTH_SCANS");
  const std::filesystem::path dir = folder ? folder : "/work/shared/scans";
  // When set, only scans whose stem contains this text are measured.
  const char* only = std::getenv("KV_TRUTH_ONLY");
  for (auto _ : state) {
    std::vector<std::filesystem::path> scans;
    // Only files ending exactly ".dng" count, and those whose names start with "chart" (rfind at 0
    // is a prefix test) are left out.
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.path().extension() == ".dng" &&
          entry.path().filename().string().rfind("chart", 0) != 0)
        scans.push_back(entry.path());
    // Sorted because directory order is unspecified, so rows come out in the same order each run.
    std::sort(scans.begin(), scans.end());
    std::printf("%-26s %5s %-15s %6s %3s %7s  %-22s %s\n", "scan", "size", "framing", "spread",
                "ord", "base", "crop sides (% l t r b)", "beyond px");
    for (const auto& dng : scans) {
      if (only && dng.stem().string().find(only) == std::string::npos) continue;
      // The truth is the JSON with the DNG's stem; a missing or malformed file makes parse throw
      // and ends the run.
      std::ifstream in(std::filesystem::path(dng).replace_extension(".json"));
      const nlohmann::json truth = nlohmann::json::parse(in);
      const double W = truth["width"], H = truth["height"];
      const std::string modeName = truth["mode"];
      // Any mode name other than these two is taken as a colour negative.
      const FilmMode mode = modeName == "positive"     ? FilmMode::positive
                            : modeName == "bwNegative" ? FilmMode::bwNegative
                                                       : FilmMode::colorNegative;
      const double skew = truth["skew_degrees"];
      const auto bbox = rectOf(truth["frame_bbox"]);
      const auto straight = rectOf(truth["frame_straight"]);
      std::vector<std::array<double, 2>> quad;
      for (const auto& p : truth["frame_quad"]) quad.push_back({p[0], p[1]});
      std::array<double, 3> base{};
      for (int c = 0; c < 3; ++c)
        // A slide's thin end is its lightest grey, not its base.
        base[c] = mode == FilmMode::bwNegative ? truth["base_density_scan_luminance"].get<double>()
                  : mode == FilmMode::positive ? truth["oracle_analysis"]["dMin"][c].get<double>()
                                               : truth["base_density_scan"][c].get<double>();
      // Three decode sizes: long edge 320, long edge 1200, and 0 for full size; a 6000 × 4000 scan
      // at 1200 decodes at scale 0.2.
      for (const int64_t longEdge : {320, 1200, 0}) {
        const double scale = longEdge == 0 ? 1.0 : double(longEdge) / std::max(W, H);
        ConversionSettings decodeSettings;
        decodeSettings.mode = mode;
        // Decoded once per size and shared by all seven framings.
        const LinearImage scan = FlatField::decodeCorrected(dng, decodeSettings, scale);
        for (const Framing& f : framings) {
          ConversionSettings s;
          s.mode = mode;
          s.autoCrop = f.autoCrop;
          s.skewDegrees = f.straighten ? -skew : 0;
          // Pixel left, top, right, bottom to a normalised x, y, width, height: [600, 400, 5400,
          // 3600] on 6000 × 4000 gives {0.1, 0.1, 0.8, 0.8}.
          const auto cropOf = [&](std::array<double, 4> r) {
            return NormRect{r[0] / W, r[1] / H, (r[2] - r[0]) / W, (r[3] - r[1]) / H};
          };
          const NormRect frame = cropOf(f.straighten ? straight : bbox);
          if (f.crop == 1) s.crop = frame.clamped(0.02);
          if (f.crop == 2) s.crop = frame.inset(0.15).clamped(0.02);
          // Reaches 0.04 beyond each side of the frame: x 0.10 becomes 0.06 and w 0.80 becomes
          // 0.88.
          if (f.crop == 3) s.crop = NormRect{frame.x - 0.04, frame.y - 0.04, frame.w + 0.08,
                                             frame.h + 0.08}
                                        .clamped(0.02);
          const FilmAnalysis analysis = Converter::analyze(scan, s);
          // The print is made from the whole straightened scan rather than the crop, so the
          // truth's patch rects, given over the whole scan, map onto it by scale alone.
          const LinearImage turned = Geometry::straightenAndCrop(scan, s.skewDegrees, NormRect::full);
          const PrintImage print = Pipeline::render(turned, analysis, s);
          // previous starts at -1 so the first patch only sets the level; a later patch as light
          // as or lighter than the one before marks the row N.
          double spread = 0, previous = -1;
          bool ordered = true;
          for (const auto& patch : truth["grey_patches"]) {
            const auto r = rectOf(patch["rect"]);
            const NormPoint centre = straightenedPoint(int64_t(W), int64_t(H),
                                                       (r[0] + r[2]) / 2 / W, (r[1] + r[3]) / 2 / H,
                                                       s.skewDegrees);
            // Half-sizes come from the unturned patch rect, scaled to the print's pixels.
            const double halfX = (r[2] - r[0]) / 2 / W * double(print.width);
            const double halfY = (r[3] - r[1]) / 2 / H * double(print.height);
            const double cx = centre.x * double(print.width), cy = centre.y * double(print.height);
            std::array<double, 3> mean{};
            int64_t count = 0;
            // An inclusive box around the centre; pixels off the print are skipped.
            for (int64_t y = int64_t(cy - halfY); y <= int64_t(cy + halfY); ++y)
              for (int64_t x = int64_t(cx - halfX); x <= int64_t(cx + halfX); ++x) {
                if (x < 0 || y < 0 || x >= print.width || y >= print.height) continue;
                for (int c = 0; c < 3; ++c) mean[size_t(c)] += print.row(y)[3 * x + c];
                ++count;
              }
            // A patch wholly off the print keeps count 0, and the max leaves its mean at 0 instead
            // of dividing by zero.
            for (double& m : mean) m /= double(std::max<int64_t>(count, 1));
            const auto [low, high] = std::minmax_element(mean.begin(), mean.end());
            // The spread column is the largest channel difference of any patch: means (0.50, 0.52,
            // 0.47) give 0.05.
            spread = std::max(spread, *high - *low);
            const double level = (mean[0] + mean[1] + mean[2]) / 3;
            // Lightest first.
            if (previous >= 0 && level >= previous) ordered = false;
            previous = level;
          }
          // The largest per-channel gap between the measured and the true base.
          double baseError = 0;
          for (int c = 0; c < 3; ++c)
            baseError = std::max(baseError, std::fabs(analysis.dMin[size_t(c)] - base[size_t(c)]));
          char crop[64] = "-";
          double beyond = 0;
          // Framings without auto-crop keep "-" and print 0 for beyond.
          if (f.autoCrop) {
            const NormRect& r = analysis.crop;
            if (!analysis.autoCropped) {
              std::snprintf(crop, sizeof crop, "not found");
            } else {
              // Each side is positive where the crop reaches past the frame: frame x 0.10 and crop
              // x 0.12 prints -2.0, the crop 2 % inside.
              std::snprintf(crop, sizeof crop, "%+5.1f %+5.1f %+5.1f %+5.1f",
                            (frame.x - r.x) * 100, (frame.y - r.y) * 100,
                            (r.maxX() - frame.maxX()) * 100, (r.maxY() - frame.maxY()) * 100);
            }
            // Straightened rows are judged against the straightened frame as an upright box; the
            // others against the truth's quad in the unturned scan.
            if (f.straighten) {
              std::vector<std::array<double, 2>> box = {{straight[0], straight[1]},
                                                        {straight[2], straight[1]},
                                                        {straight[2], straight[3]},
                                                        {straight[0], straight[3]}};
              beyond = beyondQuad(r, box, W, H);
            } else {
              beyond = beyondQuad(r, quad, W, H);
            }
          }
          char dmin[64];
          std::snprintf(dmin, sizeof dmin, "%.3f %.3f %.3f", analysis.dMin[0], analysis.dMin[1],
                        analysis.dMin[2]);
          std::printf("%-26s %5lld %-15s %6.3f %3s %7.3f  %-22s %6.1f  dMin %s\n",
                      dng.stem().c_str(), (long long)scan.width(), f.name, spread,
                      ordered ? "y" : "N", baseError, crop, f.autoCrop ? beyond : 0.0, dmin);
        }
      }
    }
    // Flushed so the whole table is written out even when stdout is buffered to a file or pipe.
    std::fflush(stdout);
  }
}
// One iteration runs the whole table once; the time is reported in seconds.
BENCHMARK(Table)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
