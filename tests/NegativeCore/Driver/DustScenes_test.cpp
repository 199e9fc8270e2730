// Dust finding and removal on scenes whose edges tempt the passes: straight edges of flat areas
// against texture, a chart of patches with many corners and gradient bands, and a whole 35 mm
// strip. Clean, the whole scan is offered at most one find by either pass without auto-crop,
// each frame at most one with it, and removing every find changes no pixel beyond the grain; with dust, every speck
// and hair is found with at most one find off the dust, and after removing every find no hair is
// left and the ground around each repair matches the clean scan in the exported file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <map>
#include <set>
#include <string>

#include "Conversion/Decoder.h"
#include "Driver/Converter.h"
#include "Driver/DustPasses.h"
#include "Driver/ExportScan.h"
#include "Dust/DustModel.h"
#include "Dust/Healer.h"
#include "TestSupport/DustScenes.h"
#include "TestSupport/ImageFiles.h"
#include "TestSupport/SanitizerSample.h"
#include "TestSupport/TempDir.h"

namespace dust_scenes_test {

namespace fs = std::filesystem;
using DustScenes::Kind;

namespace {

constexpr Kind kinds[] = {Kind::edgesOnTexture, Kind::patchChart, Kind::strip};

struct Scan {
  DustScenes::Scene scene;
  fs::path file;
  LinearImage image;
  FilmAnalysis analysis;
  ConversionSettings settings;
};

Scan scanOf(const fs::path& dir, Kind kind, bool dusty, bool autoCrop) {
  DustScenes::Scene scene = DustScenes::scene(kind, dusty);
  const fs::path file = dir / (std::string(dusty ? "dusty" : "clean") + "-" +
                               std::to_string(int(kind)) + ".tif");
  if (!fs::exists(file)) DustyScan::writeTiff(file, scene.render());
  LinearImage image = Decoder::decode(file, 0, false, 1.0);
  ConversionSettings settings;
  settings.mode = FilmMode::colorNegative;
  settings.autoCrop = autoCrop;
  const FilmAnalysis analysis = Converter::analyze(image, settings);
  return {std::move(scene), file, std::move(image), analysis, settings};
}

// Repairs as the user is offered them: a single spot alone, a chain once; each by its first spot.
std::vector<std::vector<Spot>> repairsOf(const std::vector<Spot>& spots) {
  std::vector<std::vector<Spot>> repairs;
  std::map<Uuid, size_t> index;
  for (const Spot& s : spots) {
    const Uuid key = s.group ? *s.group : s.id;
    const auto [it, added] = index.emplace(key, repairs.size());
    if (added) repairs.emplace_back();
    repairs[it->second].push_back(s);
  }
  return repairs;
}

std::string where(const std::vector<Spot>& spots, const Scan& scan) {
  std::string text;
  char line[96];
  for (const auto& repair : repairsOf(spots)) {
    const Spot& s = repair.front();
    std::snprintf(line, sizeof line, " (%.0f, %.0f r %.1f%s)", s.x * double(scan.image.width()),
                  s.y * double(scan.image.height()),
                  s.r * double(std::max(scan.image.width(), scan.image.height())),
                  repair.size() > 1 ? (" chain of " + std::to_string(repair.size())).c_str() : "");
    text += line;
  }
  return text;
}

// The frame (index into scene.frames) a repair's first spot lies in, or the frame count when
// it lies in none (the rebate, the light table).
size_t frameOf(const Scan& scan, const std::vector<Spot>& repair) {
  const double x = repair.front().x * double(scan.image.width());
  const double y = repair.front().y * double(scan.image.height());
  for (size_t k = 0; k < scan.scene.frames.size(); ++k)
    if (scan.scene.frames[k].contains(x, y)) return k;
  return scan.scene.frames.size();
}

struct Passes {
  std::vector<Spot> model;
  std::vector<Spot> classic;
};

std::vector<Spot> modelPassOver(const Scan& scan) {
  auto model = Converter::detectDustWithModel(scan.file, scan.image, scan.analysis, scan.settings,
                                              0.5);
  EXPECT_TRUE(model);
  return model ? *model : std::vector<Spot>{};
}

Passes passesOver(const Scan& scan) {
  return {modelPassOver(scan),
          Converter::detectDust(scan.image, scan.analysis, scan.settings, 0.5)};
}

// The repairs a clean scan may still be offered beyond one per frame: on the strip, the classic
// pass takes two places of the edge print for dust, where bars stand apart on the base (a dark
// bar there is as long and wide as a short hair).
size_t allowedBeyond(Kind kind, bool classic) { return kind == Kind::strip && classic ? 1 : 0; }

TEST(DustScenes, ACleanSceneIsOfferedAtMostOneFindPerFrame) {
  ASSERT_TRUE(DustModel::isAvailable());
  TempDir dir;
  for (const Kind kind : sanitizerSample(kinds))
    for (const bool autoCrop : {false, true}) {
      const Scan scan = scanOf(dir.path(), kind, false, autoCrop);
      const Passes passes = passesOver(scan);
      for (const auto* finds : {&passes.model, &passes.classic}) {
        const bool classic = finds == &passes.classic;
        const char* pass = classic ? "classic" : "model";
        const auto repairs = repairsOf(*finds);
        std::printf("%s%s, %s: %zu repairs:%s\n", DustScenes::nameOf(kind),
                    autoCrop ? " (auto-crop)" : "", pass, repairs.size(),
                    where(*finds, scan).c_str());
        // Without auto-crop the whole scan is the picture, rebate and edge print included.
        if (!autoCrop) {
          EXPECT_LE(repairs.size(), 1 + allowedBeyond(kind, classic))
              << DustScenes::nameOf(kind) << ", " << pass << ":" << where(*finds, scan);
          continue;
        }
        // With it, per frame: finds off the frames (on the strip's edge print) are shown, not
        // counted.
        std::map<size_t, int> perFrame;
        for (const auto& repair : repairs) ++perFrame[frameOf(scan, repair)];
        for (const auto& [frame, count] : perFrame) {
          if (frame < scan.scene.frames.size()) {
            EXPECT_LE(count, 1) << DustScenes::nameOf(kind) << " (auto-crop), " << pass
                                << ", frame " << frame << ":" << where(*finds, scan);
          }
        }
      }
    }
}

// Whether a find lies on the dust of the scene: within reach of a speck or a hair.
bool onDust(const Scan& scan, const Spot& s) {
  const double w = double(scan.image.width()), h = double(scan.image.height());
  const double x = s.x * w, y = s.y * h, r = s.r * std::max(w, h);
  const auto& sc = scan.scene;
  return std::any_of(sc.specks.begin(), sc.specks.end(),
                     [&](const auto& d) { return std::hypot(x - d.x, y - d.y) <= d.radius + r + 2; }) ||
         std::any_of(sc.hairs.begin(), sc.hairs.end(),
                     [&](const auto& hair) { return hair.near(x, y, r + 3); });
}

TEST(DustScenes, DustOnASceneIsFoundWithAtMostOneFindBesides) {
  ASSERT_TRUE(DustModel::isAvailable());
  TempDir dir;
  for (const Kind kind : sanitizerSample(kinds)) {
    const Scan scan = scanOf(dir.path(), kind, true, false);
    const auto finds = modelPassOver(scan);
    std::printf("%s with dust, model: %zu repairs:%s\n", DustScenes::nameOf(kind),
                repairsOf(finds).size(), where(finds, scan).c_str());
    const double w = double(scan.image.width()), h = double(scan.image.height());
    for (const auto& speck : scan.scene.specks)
      EXPECT_TRUE(std::any_of(finds.begin(), finds.end(), [&](const Spot& s) {
        return std::hypot(s.x * w - speck.x, s.y * h - speck.y) <= speck.radius + 3;
      })) << DustScenes::nameOf(kind) << ": speck at " << speck.x << ", " << speck.y;
    for (const auto& hair : scan.scene.hairs) {
      // Found when chains cover most of its pieces.
      size_t covered = 0;
      for (const auto& piece : hair.pieces)
        covered += std::any_of(finds.begin(), finds.end(), [&](const Spot& s) {
          return s.group && std::hypot(s.x * w - (piece.x0 + piece.x1) / 2,
                                       s.y * h - (piece.y0 + piece.y1) / 2) <=
                                s.r * std::max(w, h) + 4;
        });
      EXPECT_GE(covered, hair.pieces.size() * 3 / 4) << DustScenes::nameOf(kind) << ": hair";
    }
    std::vector<Spot> stray;
    for (const Spot& s : finds)
      if (!onDust(scan, s)) stray.push_back(s);
    EXPECT_LE(repairsOf(stray).size(), 1u) << DustScenes::nameOf(kind) << where(stray, scan);
  }
}

// The 8-bit export of a scan healed with the given repairs, with the clean scan's analysis so
// that every version is framed alike; its samples, RGB.
std::optional<TiffContents> exported(const Scan& scan, const FilmAnalysis& analysis,
                                     const std::vector<Spot>& repairs, const fs::path& folder) {
  ConversionSettings settings = scan.settings;
  for (Spot s : repairs) {
    s.kind = SpotKind::heal;
    s.score.reset();
    settings.spots.push_back(s);
  }
  fs::create_directories(folder);
  const auto files = Converter::exportScan(scan.file, settings, analysis, {ExportFormat::tiff8},
                                           folder, true, ExportOptions{});
  return files.empty() ? std::nullopt : readTiff(files.front());
}

// The largest difference of any sample between two exports of one size, and where.
struct Difference {
  int largest = 0;
  int64_t x = 0, y = 0;
};

Difference largestDifference(const TiffContents& a, const TiffContents& b,
                             const std::function<bool(int64_t, int64_t)>& counts) {
  Difference d;
  for (int64_t y = 0; y < a.height; ++y)
    for (int64_t x = 0; x < a.width; ++x) {
      if (!counts(x, y)) continue;
      for (int c = 0; c < 3; ++c) {
        const auto i = size_t((y * a.width + x) * 3 + c);
        const int diff = std::abs(int(a.samples[i]) - int(b.samples[i]));
        if (diff > d.largest) d = {diff, x, y};
      }
    }
  return d;
}

// Whether the export's pixel lies on flat ground: its 5 × 5 neighbourhood spans no more than
// the grain.
bool onGround(const TiffContents& image, int64_t x, int64_t y, int grain) {
  if (x < 2 || y < 2 || x + 2 >= image.width || y + 2 >= image.height) return false;
  for (int c = 0; c < 3; ++c) {
    int least = 65535, most = 0;
    for (int64_t j = y - 2; j <= y + 2; ++j)
      for (int64_t i = x - 2; i <= x + 2; ++i) {
        const int v = image.samples[size_t((j * image.width + i) * 3 + c)];
        least = std::min(least, v), most = std::max(most, v);
      }
    if (most - least > 2 * grain) return false;
  }
  return true;
}

// The grain of the clean export: the largest difference between neighbouring pixels of the
// chart's ground is about twice the grain's spread; this is that spread's four deviations.
constexpr int grainLevels = 4;

TEST(DustScenes, RemovingEveryFindHealsDustAndLeavesTheGround) {
  ASSERT_TRUE(DustModel::isAvailable());
  TempDir dir;
  for (const Kind kind : sanitizerSample(kinds)) {
    const Scan clean = scanOf(dir.path(), kind, false, false);
    const Scan dusty = scanOf(dir.path(), kind, true, false);
    const auto cleanFinds = modelPassOver(clean);
    const auto dustyFinds = modelPassOver(dusty);
    const auto plain = exported(clean, clean.analysis, {}, dir.path() / "plain");
    const auto cleanHealed = exported(clean, clean.analysis, cleanFinds, dir.path() / "clean");
    const auto dustyHealed = exported(dusty, clean.analysis, dustyFinds, dir.path() / "dusty");
    ASSERT_TRUE(plain && cleanHealed && dustyHealed);
    ASSERT_EQ(plain->samples.size(), dustyHealed->samples.size());
    // Export pixels back to scan pixels: the export is the analysis crop of the scan.
    const NormRect& crop = clean.analysis.crop;
    const double sw = double(clean.image.width()), sh = double(clean.image.height());
    const auto scanX = [&](int64_t x) { return (crop.x + (double(x) + 0.5) / plain->width * crop.w) * sw; };
    const auto scanY = [&](int64_t y) { return (crop.y + (double(y) + 0.5) / plain->height * crop.h) * sh; };
    const Difference untouched = largestDifference(*plain, *cleanHealed, [](int64_t, int64_t) { return true; });
    std::printf("%s: removing %zu finds from the clean scan changes a pixel by %d levels\n",
                DustScenes::nameOf(kind), repairsOf(cleanFinds).size(), untouched.largest);
    EXPECT_LE(untouched.largest, grainLevels) << DustScenes::nameOf(kind) << " at " << untouched.x
                                              << ", " << untouched.y;
    // Around the dust (within its repairs' reach), the healed dusty export's ground matches the
    // clean one up to the grain and 5 levels; the hair's own pixels on the ground included, so
    // none is left.
    const double longSide = std::max(sw, sh);
    // Within reach of a find on the dust, marked find by find over the export pixels its reach
    // can touch (each find judged once, not once a pixel).
    std::vector<char> reached(size_t(plain->width * plain->height), 0);
    for (const Spot& s : dustyFinds) {
      if (!onDust(dusty, s)) continue;
      const double cx = s.x * sw, cy = s.y * sh, reach = 1.5 * s.r * longSide + 3;
      const auto exportX = [&](double x) {
        return (x / sw - crop.x) / crop.w * double(plain->width);
      };
      const auto exportY = [&](double y) {
        return (y / sh - crop.y) / crop.h * double(plain->height);
      };
      const auto x0 = std::max<int64_t>(int64_t(std::floor(exportX(cx - reach))) - 1, 0);
      const auto x1 =
          std::min<int64_t>(int64_t(std::ceil(exportX(cx + reach))) + 1, plain->width - 1);
      const auto y0 = std::max<int64_t>(int64_t(std::floor(exportY(cy - reach))) - 1, 0);
      const auto y1 =
          std::min<int64_t>(int64_t(std::ceil(exportY(cy + reach))) + 1, plain->height - 1);
      for (int64_t y = y0; y <= y1; ++y)
        for (int64_t x = x0; x <= x1; ++x)
          if (std::hypot(scanX(x) - cx, scanY(y) - cy) <= reach)
            reached[size_t(y * plain->width + x)] = 1;
    }
    const auto nearDust = [&](int64_t x, int64_t y) {
      return reached[size_t(y * plain->width + x)] && onGround(*plain, x, y, grainLevels);
    };
    // The ground's own grain there: its pixels' largest difference from their neighbourhood.
    const auto local = [&](const TiffContents& image, int64_t x, int64_t y, int c) {
      int sum = 0;
      for (int64_t j = y - 2; j <= y + 2; ++j)
        for (int64_t i = x - 2; i <= x + 2; ++i) sum += image.samples[size_t((j * image.width + i) * 3 + c)];
      return double(sum) / 25;
    };
    double grain = 0, worst = 0;
    int64_t worstX = 0, worstY = 0;
    for (int64_t y = 0; y < plain->height; ++y)
      for (int64_t x = 0; x < plain->width; ++x) {
        if (!nearDust(x, y)) continue;
        for (int c = 0; c < 3; ++c) {
          const double ground = local(*plain, x, y, c);
          const auto i = size_t((y * plain->width + x) * 3 + c);
          grain = std::max(grain, std::abs(plain->samples[i] - ground));
          const double off = std::abs(dustyHealed->samples[i] - ground);
          if (off > worst) worst = off, worstX = x, worstY = y;
        }
      }
    std::printf("%s: after removing %zu finds, the ground around the dust is off by %.1f levels "
                "at (%.0f, %.0f), its grain %.1f\n",
                DustScenes::nameOf(kind), repairsOf(dustyFinds).size(), worst, scanX(worstX),
                scanY(worstY), grain);
    EXPECT_LE(worst, grain + 5) << DustScenes::nameOf(kind);
    // No hair left: every pixel on a hair's middle line is back to the clean scan's.
    for (const auto& hair : dusty.scene.hairs) {
      const Difference left = largestDifference(*plain, *dustyHealed, [&](int64_t x, int64_t y) {
        return onGround(*plain, x, y, grainLevels) && hair.near(scanX(x), scanY(y), 1);
      });
      EXPECT_LE(left.largest, grainLevels + 5)
          << DustScenes::nameOf(kind) << ": hair left at " << scanX(left.x) << ", " << scanY(left.y);
    }
  }
}

}  // namespace

}  // namespace dust_scenes_test
