// Sweeps random scans of a roll through the film measurement under every framing and at the
// program's measuring sizes, and prints the failure rate of each criterion by class and the
// worst seeds; or reads outside scans with a JSON truth beside each and prints their figures.
//
//   measurement_sweep [--from N] [--count N] [--threads N] [--classes A,B] [--layout L]
//                     [--film F] [--sizes LIST] [--max-width N] [--verbose] [--csv FILE]
//   measurement_sweep --outside DIR
//
// --classes keeps seeds whose class ("35 mm strip colour", "scanner crop slide", …) contains
// one of the words; --layout draws every seed's scan in that layout (scanner, holder, 35, 120),
// the rest of its draws the seed's, so a rare layout is swept on every seed; --film does the same
// for the film (colour, bw, slide); --sizes lists
// thumbnail, preview, full; --max-width draws wider scans at that width; --verbose prints every
// reading of every seed.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Conversion/Decoder.h"
#include "Conversion/FlatField.h"
#include "Conversion/Geometry.h"
#include "Driver/Converter.h"
#include "Print/Pipeline.h"
#include "TestSupport/GreySteps.h"
#include "TestSupport/ScanSweep.h"

namespace fs = std::filesystem;
using namespace ScanSweep;

namespace {

// A non-empty outside switches the run to the outside-scan mode. A maxWidth of 0 means no cap.
struct Arguments {
  uint64_t from = 1;
  uint64_t count = 100;
  int threads = 3;
  std::vector<std::string> classes;
  std::optional<RandomScan::Layout> layout;
  std::optional<RandomScan::Film> film;
  Options options;
  int64_t maxWidth = 0;
  bool verbose = false;
  std::string csv;
  std::string outside;
};

// Splits on commas and drops empty items. For example, "a,,b," gives {"a", "b"}.
std::vector<std::string> listOf(const std::string& text) {
  std::vector<std::string> items;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');)
    if (!item.empty()) items.push_back(item);
  return items;
}

// Declared ahead of the name lookups that call it. Marking it noreturn lets them end without a
// return after an unknown name.
[[noreturn]] void usage();

// Any name other than the four listed exits through usage with status 2.
RandomScan::Layout layoutNamed(const std::string& name) {
  using L = RandomScan::Layout;
  if (name == "scanner") return L::scannerCrop;
  if (name == "holder") return L::holder;
  if (name == "35") return L::strip35;
  if (name == "120") return L::strip120;
  usage();
}

RandomScan::Film filmNamed(const std::string& name) {
  using F = RandomScan::Film;
  if (name == "colour") return F::colour;
  if (name == "bw") return F::blackAndWhite;
  if (name == "slide") return F::slide;
  usage();
}

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: measurement_sweep [--from N] [--count N] [--threads N] [--classes A,B]\n"
               "                         [--layout scanner|holder|35|120]\n"
               "                         [--film colour|bw|slide]\n"
               "                         [--sizes thumbnail,preview,full] [--max-width N]\n"
               "                         [--verbose] [--csv FILE]\n"
               "       measurement_sweep --outside DIR\n");
  std::exit(2);
}

// Never returns a failure. An unknown option, a missing value or a bad --layout, --film or --sizes
// entry exits through usage.
Arguments parse(int argc, char** argv) {
  Arguments a;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage();
      return argv[++i];
    };
    if (arg == "--from") {
      a.from = std::stoull(value());
    } else if (arg == "--count") {
      a.count = std::stoull(value());
    } else if (arg == "--threads") {
      // A thread count below 1 is raised to 1.
      a.threads = std::max(1, std::stoi(value()));
    } else if (arg == "--classes") {
      a.classes = listOf(value());
    } else if (arg == "--layout") {
      a.layout = layoutNamed(value());
    } else if (arg == "--film") {
      a.film = filmNamed(value());
    } else if (arg == "--sizes") {
      // Naming sizes clears all three first, so only the listed ones run. Index 0 is the
      // thumbnail, 1 the preview and 2 the full size.
      a.options.sizes = {false, false, false};
      for (const std::string& s : listOf(value())) {
        if (s == "thumbnail")
          a.options.sizes[0] = true;
        else if (s == "preview")
          a.options.sizes[1] = true;
        else if (s == "full")
          a.options.sizes[2] = true;
        else
          usage();
      }
    } else if (arg == "--max-width") {
      a.maxWidth = std::stoll(value());
    } else if (arg == "--verbose") {
      a.verbose = true;
    } else if (arg == "--csv") {
      a.csv = value();
    } else if (arg == "--outside") {
      a.outside = value();
    } else {
      usage();
    }
  }
  return a;
}

// Matches by substring of the class name, so "slide" keeps "scanner crop slide". An empty list
// keeps every seed.
bool wanted(const RandomScan& scan, const std::vector<std::string>& classes) {
  if (classes.empty()) return true;
  const std::string name = scan.className();
  return std::any_of(classes.begin(), classes.end(),
                     [&](const std::string& c) { return name.find(c) != std::string::npos; });
}

// Failures and judgements of each criterion over a group of seeds.
struct Tally {
  // Seeds added to this group.
  int seeds = 0;
  // Seeds with at least one failed criterion. The per-criterion arrays count readings judged and
  // failed.
  int failedSeeds = 0;
  std::array<int, criterionCount> judged{}, failed{};

  void add(const Verdict& v) {
    ++seeds;
    // The bool adds 0 or 1.
    failedSeeds += v.anyFailed();
    for (size_t i = 0; i < size_t(criterionCount); ++i) {
      judged[i] += v.judged[i];
      failed[i] += v.failed[i];
    }
  }
};

// "-" when nothing was judged. For example, rate(3, 12) gives "25% 3/12".
std::string rate(int failed, int judged) {
  if (judged == 0) return "-";
  char text[48];
  std::snprintf(text, sizeof text, "%.0f%% %d/%d", 100.0 * failed / judged, failed, judged);
  return text;
}

void printTable(const std::vector<SeedResult>& results) {
  // Keyed by the layout and film values, so the rows come out ordered by those enums. The row for
  // all seeds is printed last.
  std::map<std::pair<int, int>, Tally> byClass;
  Tally all;
  for (const SeedResult& r : results) {
    byClass[{int(r.scan.layout), int(r.scan.film)}].add(r.verdict);
    all.add(r.verdict);
  }
  std::printf("| class | seeds | any failed |");
  for (int i = 0; i < criterionCount; ++i) std::printf(" %s |", nameOf(Criterion(i)));
  std::printf("\n|---|---|---|");
  for (int i = 0; i < criterionCount; ++i) std::printf("---|");
  std::printf("\n");
  const auto row = [](const std::string& name, const Tally& t) {
    std::printf("| %s | %d | %s |", name.c_str(), t.seeds, rate(t.failedSeeds, t.seeds).c_str());
    for (size_t i = 0; i < size_t(criterionCount); ++i)
      std::printf(" %s |", rate(t.failed[i], t.judged[i]).c_str());
    std::printf("\n");
  };
  for (const auto& [key, tally] : byClass) {
    // A RandomScan carrying only the key's layout and film, used just to get the class name.
    RandomScan named;
    named.layout = RandomScan::Layout(key.first);
    named.film = RandomScan::Film(key.second);
    row(named.className(), tally);
  }
  row("all", all);
}

// How many seeds fail each criterion at each framing and size.
void printByFraming(const std::vector<SeedResult>& results) {
  // Keyed by size and framing. Each reading adds its failure marks, so a seed counts once for each
  // reading that fails a criterion.
  std::map<std::pair<int, int>, std::array<int, criterionCount>> counts;
  for (const SeedResult& r : results)
    for (size_t i = 0; i < r.readings.size(); ++i)
      for (size_t c = 0; c < size_t(criterionCount); ++c)
        counts[{int(r.readings[i].size), int(r.readings[i].framing)}][c] +=
            r.verdict.failedBy[i][c];
  std::printf("\nSeeds failing by framing and size:\n\n| size | framing |");
  for (int i = 0; i < criterionCount; ++i) std::printf(" %s |", nameOf(Criterion(i)));
  std::printf("\n|---|---|");
  for (int i = 0; i < criterionCount; ++i) std::printf("---|");
  std::printf("\n");
  for (const auto& [key, count] : counts) {
    std::printf("| %s | %s |", nameOf(Size(key.first)), nameOf(Framing(key.second)));
    for (const int n : count) std::printf(" %d |", n);
    std::printf("\n");
  }
}

void printWorst(const std::vector<SeedResult>& results, size_t count) {
  std::vector<const SeedResult*> failed;
  for (const SeedResult& r : results)
    if (r.verdict.anyFailed()) failed.push_back(&r);
  // The number of criteria a seed failed.
  const auto failures = [](const SeedResult* r) {
    return std::count(r->verdict.failed.begin(), r->verdict.failed.end(), true);
  };
  // The most criteria failed first, then the furthest over a limit.
  std::stable_sort(failed.begin(), failed.end(), [&](const SeedResult* a, const SeedResult* b) {
    if (failures(a) != failures(b)) return failures(a) > failures(b);
    return a->verdict.badness() > b->verdict.badness();
  });
  std::printf("\nWorst seeds (most criteria failed, then the worst figure over its limit):\n");
  for (size_t i = 0; i < std::min(count, failed.size()); ++i)
    std::printf("%s\n", summary(*failed[i]).c_str());
  std::printf("\nWorst seeds by criterion (seed: figure):\n");
  // For each criterion, the failing seeds are ranked by their worst figure, highest first, and at
  // most 8 are shown.
  for (int c = 0; c < criterionCount; ++c) {
    std::vector<const SeedResult*> ranked;
    for (const SeedResult* r : failed)
      if (r->verdict.failed[size_t(c)]) ranked.push_back(r);
    std::stable_sort(ranked.begin(), ranked.end(), [&](const SeedResult* a, const SeedResult* b) {
      return a->verdict.worst[size_t(c)] > b->verdict.worst[size_t(c)];
    });
    std::printf("  %-12s", nameOf(Criterion(c)));
    for (size_t i = 0; i < std::min<size_t>(8, ranked.size()); ++i)
      std::printf(" %llu: %.4f", (unsigned long long)ranked[i]->scan.seed,
                  ranked[i]->verdict.worst[size_t(c)]);
    std::printf("%s\n", ranked.empty() ? " none" : "");
  }
}

// Each criterion gets two columns, its worst figure and whether it failed. Both are left empty
// when the criterion was not judged, so the columns stay aligned.
void writeCsv(const std::string& path, const std::vector<SeedResult>& results) {
  std::ofstream out(path);
  out << "seed,layout,film,clipped,width,skew,exposure,light_share,holder,any_failed,seconds";
  for (int i = 0; i < criterionCount; ++i) {
    std::string name = nameOf(Criterion(i));
    std::replace(name.begin(), name.end(), ' ', '_');
    out << ',' << name << "_worst," << name << "_failed";
  }
  out << '\n';
  for (const SeedResult& r : results) {
    const FilmStrip& f = r.scan.strip;
    out << r.scan.seed << ',' << nameOf(r.scan.layout) << ',' << nameOf(r.scan.film) << ','
        << r.scan.clipped << ',' << f.width << ',' << f.skewDegrees << ',' << f.exposureStops << ','
        << f.lightShare << ',' << f.holder << ',' << r.verdict.anyFailed() << ',' << r.seconds;
    for (size_t i = 0; i < size_t(criterionCount); ++i) {
      if (r.verdict.judged[i]) {
        out << ',' << r.verdict.worst[i] << ',' << r.verdict.failed[i];
      } else {
        out << ",,";
      }
    }
    out << '\n';
  }
}

int sweepSeeds(const Arguments& a) {
  std::vector<RandomScan> scans;
  // The class filter runs before the width cap, so capping never changes which seeds are kept.
  for (uint64_t seed = a.from; seed < a.from + a.count; ++seed) {
    // The layout and film overrides replace only those two draws. The seed still decides the rest
    // of the scan.
    RandomScan scan = RandomScan::draw(seed, a.layout, a.film);
    if (!wanted(scan, a.classes)) continue;
    if (a.maxWidth > 0) scan.strip.width = std::min(scan.strip.width, a.maxWidth);
    scans.push_back(scan);
  }
  // The widest first, so no thread is left with a 6,000-pixel scan at the end.
  std::vector<size_t> order(scans.size());
  // Indices into scans, sorted widest first. The stable sort keeps seed order among equal widths.
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t x, size_t y) { return scans[x].strip.width > scans[y].strip.width; });
  std::vector<SeedResult> results(scans.size());
  std::atomic<size_t> next{0}, done{0};
  std::mutex printing;
  // Threads take positions in order, so the widest scans start first. Each result is stored at the
  // scan's own index, so the report below stays in seed order.
  const auto work = [&] {
    for (size_t i; (i = next++) < order.size();) {
      results[order[i]] = sweep(scans[order[i]], a.options);
      const std::lock_guard lock(printing);
      // Progress goes to stderr and overwrites itself with a carriage return. done is counted
      // under the lock.
      std::fprintf(stderr, "\r%zu/%zu", ++done, order.size());
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < a.threads; ++t) threads.emplace_back(work);
  for (std::thread& t : threads) t.join();
  std::fprintf(stderr, "\n");

  // The sum of every seed's own time. With several threads this can exceed the elapsed time.
  double seconds = 0;
  for (const SeedResult& r : results) {
    seconds += r.seconds;
    std::printf("%s\n", summary(r).c_str());
    if (a.verbose) {
      const NormRect f = r.scan.strip.frame();
      std::printf("  %s | true frame %.3f %.3f %.3f %.3f\n", r.scan.name().c_str(), f.x, f.y, f.w,
                  f.h);
    }
    if (a.verbose)
      for (const Reading& reading : r.readings) std::printf("%s\n", readingLine(reading).c_str());
  }
  // The range printed is the one requested. The count is of the seeds kept by the class filter.
  std::printf("\nSeeds %llu to %llu, %zu swept (%.0f s of sweeping)\n\n",
              (unsigned long long)a.from, (unsigned long long)(a.from + a.count - 1),
              results.size(), seconds);
  printTable(results);
  printByFraming(results);
  printWorst(results, 12);
  if (!a.csv.empty()) writeCsv(a.csv, results);
  return 0;
}

// An outside scan with its truth: rects in pixels [x0, y0, x1, y1) of the scan as stored.
struct Outside {
  fs::path dng;
  std::string name;
  FilmMode mode = FilmMode::colorNegative;
  double width = 0, height = 0;
  double skew = 0;                // the record's straightening that lays the film square
  std::optional<NormRect> frame;  // on the straightened scan, when it lies inside the scan
  std::vector<NormRect> patches;  // darkest print first
  std::optional<std::array<double, 3>> base;  // where clear film shows
};

// Converts a pixel rect [x0, y0, x1, y1) to a share of the scan. For example, [400, 300, 3600,
// 2700] on a 4000 × 3000 scan gives {0.1, 0.1, 0.8, 0.8}.
NormRect rectOf(const nlohmann::json& r, double width, double height) {
  const double x0 = r.at(0), y0 = r.at(1), x1 = r.at(2), y1 = r.at(3);
  return {x0 / width, y0 / height, (x1 - x0) / width, (y1 - y0) / height};
}

// The DNG is taken as the file with the JSON's stem, in the same folder. Any mode other than
// "positive" or "bwNegative" is read as colour negative.
Outside readOutside(const fs::path& jsonPath) {
  const nlohmann::json j = nlohmann::json::parse(std::ifstream(jsonPath));
  Outside o;
  o.dng = jsonPath.parent_path() / (jsonPath.stem().string() + ".dng");
  o.name = j.at("name");
  const std::string mode = j.at("mode");
  o.mode = mode == "positive"     ? FilmMode::positive
           : mode == "bwNegative" ? FilmMode::bwNegative
                                  : FilmMode::colorNegative;
  o.width = j.at("width");
  o.height = j.at("height");
  // The sign of the file's skew is flipped to give the straightening.
  o.skew = -double(j.at("skew_degrees"));
  const NormRect frame = rectOf(j.at("frame_straight"), o.width, o.height);
  // A frame reaching outside the scan is dropped. The crop framings then fall back to the full
  // rect, and the frame checks below are skipped.
  if (frame.x >= 0 && frame.y >= 0 && frame.maxX() <= 1 && frame.maxY() <= 1) o.frame = frame;
  for (const auto& patch : j.at("grey_patches"))
    o.patches.push_back(rectOf(patch.at("rect"), o.width, o.height));
  std::reverse(o.patches.begin(), o.patches.end());  // the file lists the lightest print first
  // A truth without clear_film_shows has no base, and then base error is neither printed nor
  // judged.
  if (j.value("clear_film_shows", false)) {
    // Black and white is measured on luminance.
    if (o.mode == FilmMode::bwNegative) {
      const double b = j.at("base_density_scan_luminance");
      o.base = std::array<double, 3>{b, b, b};
    } else {
      const auto& b = j.at("base_density_scan");
      o.base = std::array<double, 3>{b.at(0), b.at(1), b.at(2)};
    }
  }
  return o;
}

int sweepOutside(const Arguments& a) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(a.outside))
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  // Sorted, so the scans print in file-name order.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    nlohmann::json head = nlohmann::json::parse(std::ifstream(file));
    // Only truths in the strip-truth/1 format are read. Other JSON files in the folder are
    // skipped.
    if (head.value("format", "") != "strip-truth/1") continue;
    const Outside o = readOutside(file);
    ConversionSettings plain;
    plain.mode = o.mode;
    // Renders always use this full-size decode. Only the measurement is made on the sized decodes
    // below.
    const LinearImage full = FlatField::decodeCorrected(o.dng, plain, 1);
    const double longSide = double(std::max(full.width(), full.height()));
    // The grey-step spread must stay below 0.04 for slides and below 0.02 for negatives.
    const double limit = o.mode == FilmMode::positive ? 0.04 : 0.02;
    std::printf("\n%s (%s, straightened by %+.2f): spread < %.2f%s\n", o.name.c_str(),
                std::string(EnumNames<FilmMode>::cases[size_t(o.mode)].second).c_str(), o.skew,
                limit, o.base ? ", base within 0.05" : "");
    bool fails = false;
    // Measured once at the thumbnail edge and once at the full long side, where the scale is 1.
    for (const int64_t edge : {thumbnailEdge, int64_t(longSide)}) {
      const LinearImage measured =
          FlatField::decodeCorrected(o.dng, plain, std::min(1.0, double(edge) / longSide));
      const NormRect f = o.frame.value_or(NormRect::full);
      // Crop inside pulls each side in by 0.04. Crop beyond moves the left and top out by 0.02 and
      // 0.06 and grows the size by the same amounts, so the right and bottom edges stay put.
      // Without a frame, crop beyond uses a fixed rect.
      const struct {
        const char* name;
        bool autoCrop;
        double angle;
        std::optional<NormRect> crop;
      } framings[] = {
          {"no crop", false, 0, std::nullopt},
          {"auto-crop", true, 0, std::nullopt},
          {"straightened", true, o.skew, std::nullopt},
          {"crop on edge", false, o.skew, f},
          {"crop inside", false, o.skew, NormRect{f.x + 0.04, f.y + 0.04, f.w - 0.08, f.h - 0.08}},
          {"crop beyond", false, o.skew,
           o.frame ? NormRect{f.x - 0.02, f.y - 0.06, f.w + 0.02, f.h + 0.06}
                   : NormRect{0, 0.1, 0.85, 0.9}},
          {"turned 2.6", true, 2.6, std::nullopt},
          {"turned 5.9", true, 5.9, std::nullopt},
      };
      // Each framing is measured on the sized decode, and its grey steps are read from a render of
      // the full decode.
      for (const auto& framing : framings) {
        ConversionSettings settings = plain;
        settings.autoCrop = framing.autoCrop;
        settings.skewDegrees = framing.angle;
        settings.crop = framing.crop;
        const FilmAnalysis analysis = Converter::analyze(measured, settings);
        const GreySteps greys =
            readGreySteps(Pipeline::render(full, analysis, settings), o.patches, 0);
        std::printf("  %4ld px | %-12s | spread %.4f | %s", long(measured.width()), framing.name,
                    greys.spread, greys.ordered ? "in order" : "OUT OF ORDER");
        // The spread limit and the base error decide the verdict. Beyond-picture and side error
        // are only printed.
        bool bad = greys.spread >= limit;
        if (o.base) {
          double error = 0;
          // The base error is the largest per-channel gap between the measured dMin and the truth.
          for (size_t c = 0; c < 3; ++c)
            error = std::max(error, std::fabs(analysis.dMin[c] - (*o.base)[c]));
          std::printf(" | base error %.4f", error);
          bad = bad || error > 0.05;
        }
        // Beyond-picture needs both auto-crop and a known frame. Side error is added only when the
        // angle equals the record's straightening, as it does for the straightened framing.
        if (framing.autoCrop && o.frame) {
          const double beyond = beyondFrame(analysis.crop, measured.width(), measured.height(),
                                            framing.angle, o.skew, f);
          std::printf(" | %s, beyond picture %.4f",
                      analysis.autoCropped ? "frame found" : "no frame", beyond);
          if (framing.angle == o.skew) {
            const double error = sideError(analysis.crop, f);
            std::printf(" | side error %.4f", error);
          }
        }
        std::printf("%s\n", bad ? "  FAIL" : "");
        fails = fails || bad;
      }
    }
    // The scan fails if any framing fails at either size.
    std::printf("  %s\n", fails ? "FAILS" : "passes");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Bad arguments exit through usage before the try block.
  const Arguments a = parse(argc, argv);
  // A folder that cannot be read, a scan that does not decode or a truth file that does not
  // parse ends the run with its reason instead of an abort.
  try {
    return a.outside.empty() ? sweepSeeds(a) : sweepOutside(a);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "measurement_sweep: %s\n", error.what());
    return 1;
  }
}
