// The dust sweep: Find Dust's model pass at the default sensitivity over random scenes of a range
// of seeds (tests/TestSupport/RandomScenes, DustSweep), clean and with dust, several seeds at a
// time. Prints a line per seed, then the tables: repairs per clean scene and by what lies under
// them, chains along an edge, the dust found, how the export after Remove All matches the clean
// one, the seeds it fails on the dust by where their worst places lie, and the worst seeds.
// Seeds 1–999 are for tuning; 20000–20299 are held out.
//
//   dust_sweep [--from N] [--count N] [--threads N] [--min-width N] [--max-width N]
//              [--auto-crop] [--verbose] [--csv FILE] [--worst N] [--work DIR] [--keep]
//              [--clean-only]
// With --clean-only, only the clean scenes are drawn and judged (their repairs and chains along
// an edge), which is several times quicker.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "TestSupport/DustSweep.h"

namespace {

namespace fs = std::filesystem;
using DustSweep::Result;

// Defaults: seeds 1 to 200 on 4 threads, listing the 10 worst seeds.
struct Arguments {
  uint64_t from = 1;
  uint64_t count = 200;
  unsigned threads = 4;
  DustSweep::Options options;
  bool verbose = false;
  std::string csv;
  size_t worst = 10;
};

// Returns false for an unknown option, an option missing its value, or widths out of range; main
// then prints the usage. The default work folder is named after the process id, so two sweeps
// running at once keep separate folders.
bool parse(int argc, char** argv, Arguments& a) {
  a.options.work = fs::temp_directory_path() / ("dust_sweep-" + std::to_string(::getpid()));
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Consumes the next argument as the option's value by advancing i. Returns null when the
    // option is the last argument.
    const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    // Parses the value as an unsigned 64-bit number and casts it to the target field's own type.
    // This lets one lambda fill uint64_t, unsigned and size_t fields alike.
    const auto number = [&](auto& out) {
      const char* v = value();
      if (!v) return false;
      out = static_cast<std::remove_reference_t<decltype(out)>>(std::stoull(v));
      return true;
    };
    bool ok = true;
    if (arg == "--from") ok = number(a.from);
    else if (arg == "--count") ok = number(a.count);
    else if (arg == "--threads") ok = number(a.threads);
    else if (arg == "--min-width") ok = number(a.options.size.minWidth);
    else if (arg == "--max-width") ok = number(a.options.size.maxWidth);
    else if (arg == "--worst") ok = number(a.worst);
    else if (arg == "--auto-crop") a.options.autoCrop = true;
    else if (arg == "--verbose") a.verbose = true;
    else if (arg == "--keep") a.options.keep = true;
    else if (arg == "--clean-only") a.options.cleanOnly = true;
    else if (arg == "--csv") ok = (value() ? (a.csv = argv[i], true) : false);
    else if (arg == "--work") ok = (value() ? (a.options.work = argv[i], true) : false);
    else ok = false;
    if (!ok) return false;
  }
  // A thread count of 0 is raised to 1, so at least one worker runs.
  a.threads = std::max(1u, a.threads);
  // The minimum width must be at least 64 px, and the maximum must not be below the minimum.
  return a.options.size.minWidth >= 64 && a.options.size.maxWidth >= a.options.size.minWidth;
}

// Percentage of part in whole, with 0 when whole is zero. For example, share(3, 12) = 25.
double share(size_t part, size_t whole) { return whole ? 100.0 * double(part) / double(whole) : 0; }

// How far a seed is from the criteria, for ordering the worst first.
double badness(const Result& r) {
  // One repair off thin lines is allowed for free, and each further one adds 1. Each edge chain
  // adds 3, and each missed speck or hair adds 2. For example, 3 repairs off lines, 1 edge chain
  // and 1 missed speck give 2 + 3 + 2 = 7.
  double b = double(r.repairsOffLines() > 1 ? r.repairsOffLines() - 1 : 0) + 3.0 * double(r.edgeChains) +
             2.0 * double(r.specks - r.specksFound + r.hairs - r.hairsFound);
  // A failing removal adds a tenth of its worst offset, taking the largest of the ground, edge and
  // texture offsets.
  if (r.removal && !r.removal->within())
    b += std::max({r.removal->groundOff, r.removal->edgeOff, r.removal->textureOff}) / 10;
  return b;
}

// Every row must follow the header's column order. Class names become column names, with spaces
// replaced by underscores so they need no CSV quoting.
void writeCsv(const std::string& path, const std::vector<Result>& results) {
  std::ofstream out(path);
  out << "seed,width,height,repairs,repairs_off_lines";
  for (int k = 0; k < RandomScenes::underCount; ++k) {
    std::string name = RandomScenes::nameOf(RandomScenes::Under(k));
    std::replace(name.begin(), name.end(), ' ', '_');
    out << ',' << name;
  }
  out << ",edge_chains,specks,specks_found,hairs,hairs_found,repairs_off_dust,largest,ground_off,"
         "edge_off,texture_off,noise,removal_within,seconds,meets_criteria\n";
  for (const Result& r : results) {
    out << r.seed << ',' << r.width << ',' << r.height << ',' << r.repairs << ','
        << r.repairsOffLines();
    // Class counts are written in the same order as the header's class columns.
    for (const size_t n : r.byClass) out << ',' << n;
    out << ',' << r.edgeChains << ',' << r.specks << ',' << r.specksFound << ',' << r.hairs << ','
        << r.hairsFound << ',' << r.strayRepairs << ',';
    if (r.removal)
      out << r.removal->largest << ',' << r.removal->groundOff << ',' << r.removal->edgeOff << ','
          << r.removal->textureOff << ',' << r.removal->noise << ',' << r.removal->within();
    else
      out << ",,,,,";
    out << ',' << r.seconds << ',' << r.meetsCriteria() << '\n';
  }
}

void printTables(const Arguments& a, const std::vector<Result>& results, double seconds) {
  const size_t n = results.size();
  std::printf("\nseeds %llu to %llu (%zu scenes, %lld to %lld px wide%s), %.0f s\n",
              (unsigned long long)a.from, (unsigned long long)(a.from + a.count - 1), n,
              (long long)a.options.size.minWidth, (long long)a.options.size.maxWidth,
              a.options.autoCrop ? ", auto-crop" : "", seconds);
  std::printf("\nrepairs per clean scene (a chain once; in brackets, leaving out thin lines)\n");
  // Rows 0 to 4 count scenes with exactly that many repairs, and row 5 counts scenes with 5 or
  // more.
  for (size_t k = 0; k <= 5; ++k) {
    // Counts the scenes whose value, as picked by of, falls in bucket k.
    const auto count = [&](auto of) {
      return size_t(std::count_if(results.begin(), results.end(), [&](const Result& r) {
        const size_t v = of(r);
        return k < 5 ? v == k : v >= 5;
      }));
    };
    const size_t all = count([](const Result& r) { return r.repairs; });
    const size_t off = count([](const Result& r) { return r.repairsOffLines(); });
    std::printf("  %zu%s  %4zu scenes (%5.1f %%)  [%4zu, %5.1f %%]\n", k, k < 5 ? " " : "+", all,
                share(all, n), off, share(off, n));
  }
  // Counts the results that pass the given test.
  const auto scenes = [&](auto test) {
    return size_t(std::count_if(results.begin(), results.end(), test));
  };
  const size_t atMostOne = scenes([](const Result& r) { return r.repairs <= 1; });
  const size_t atMostOneOff = scenes([](const Result& r) { return r.repairsOffLines() <= 1; });
  std::printf("  at most 1 repair: %zu of %zu (%.1f %%); leaving out thin lines: %zu (%.1f %%)\n",
              atMostOne, n, share(atMostOne, n), atMostOneOff, share(atMostOneOff, n));
  std::printf("\nrepairs on clean scenes by what lies under them\n");
  for (int k = 0; k < RandomScenes::underCount; ++k) {
    size_t total = 0, with = 0;
    // Sums class k's repairs, and counts the scenes with at least one repair of that class.
    for (const Result& r : results) total += r.byClass[size_t(k)], with += r.byClass[size_t(k)] > 0;
    std::printf("  %-10s %4zu repairs, on %4zu scenes\n", RandomScenes::nameOf(RandomScenes::Under(k)),
                total, with);
  }
  size_t chains = 0;
  for (const Result& r : results) chains += r.edgeChains;
  const size_t withChain = scenes([](const Result& r) { return r.edgeChains > 0; });
  std::printf("\nchains along an edge: %zu, on %zu of %zu clean scenes (%.1f %%)\n", chains,
              withChain, n, share(withChain, n));
  if (withChain > 0) {
    std::printf("  seeds:");
    for (const Result& r : results)
      if (r.edgeChains > 0) std::printf(" %llu", (unsigned long long)r.seed);
    std::printf("\n");
  }
  // With --clean-only no dusty scenes were drawn, so the dust figures and removal tables below
  // would be empty.
  if (a.options.cleanOnly) return;
  size_t specks = 0, specksFound = 0, hairs = 0, hairsFound = 0, stray = 0;
  for (const Result& r : results) {
    specks += r.specks, specksFound += r.specksFound, hairs += r.hairs, hairsFound += r.hairsFound;
    stray += r.strayRepairs;
  }
  const size_t allFound = scenes([](const Result& r) { return r.allFound(); });
  std::printf("\ndusty scenes: specks of 3 px or more found %zu of %zu (%.1f %%), hairs %zu of %zu "
              "(%.1f %%); all found on %zu of %zu scenes (%.1f %%); %zu repairs off the dust "
              "(%.2f a scene)\n",
              specksFound, specks, share(specksFound, specks), hairsFound, hairs,
              share(hairsFound, hairs), allFound, n, share(allFound, n), stray,
              n ? double(stray) / double(n) : 0);
  {
    using Comparison = std::optional<HealedExport::Comparison> Result::*;
    // Takes a pointer to a Result member, so one routine tallies both removal comparisons. Each
    // share is taken over the scenes that have that comparison, not over all scenes.
    const auto table = [&](const char* what, Comparison member) {
      const size_t compared = scenes([&](const Result& r) { return (r.*member).has_value(); });
      const size_t within = scenes([&](const Result& r) { return r.*member && (r.*member)->within(); });
      const size_t ground = scenes([&](const Result& r) {
        // The ground counts as within when its offset is at most the scene's noise plus 5 levels.
        // The edge and texture tests below use the same bound.
        return r.*member && (r.*member)->groundOff <= (r.*member)->noise + 5;
      });
      const size_t edges = scenes([&](const Result& r) {
        return r.*member && (r.*member)->edgeOff <= (r.*member)->noise + 5;
      });
      const size_t texture = scenes([&](const Result& r) {
        return r.*member && (r.*member)->textureOff <= (r.*member)->noise + 5;
      });
      std::vector<int> largest;
      for (const Result& r : results)
        if (r.*member) largest.push_back((r.*member)->largest);
      // Sorted so that percentiles can be read by index: the median at size / 2 and the 90th
      // percentile at size × 9 / 10. For example, 10 values give indices 5 and 9.
      std::sort(largest.begin(), largest.end());
      std::printf("  %s (%zu compared): within noise + 5 and no edge moved %zu (%.1f %%); ground "
                  "within %zu (%.1f %%); no edge moved %zu (%.1f %%); texture within %zu (%.1f %%)\n",
                  what, compared, within, share(within, compared), ground, share(ground, compared),
                  edges, share(edges, compared), texture, share(texture, compared));
      if (!largest.empty())
        std::printf("    largest difference: median %d, 90th percentile %d, most %d levels\n",
                    largest[largest.size() / 2], largest[largest.size() * 9 / 10], largest.back());
    };
    std::printf("\nRemove All on dusty scenes, within 10 px of a repair, against the clean scene:\n");
    table("every repair but those on thin lines", &Result::removal);
    table("the repairs on the dust", &Result::removalOnDust);
  }
  {
    // The failing seeds by where their worst places lie (a seed counts once in each cell it has
    // a place in): which dust is nearest, where against it, and what lies within 6 px.
    using RandomScenes::Under;
    // Anything other than flat ground, a gradient or texture counts as structure: the edge, line,
    // dot or corner column.
    const auto structure = [](Under u) {
      return u != Under::flat && u != Under::gradient && u != Under::texture;
    };
    const size_t failing =
        scenes([](const Result& r) { return r.removalOnDust && !r.removalOnDust->within(); });
    std::printf(
        "\nfailing Remove All on the dust (%zu seeds), by the worst places: seeds with one "
        "by an edge, a line, a dot or a corner / on plain ground or texture\n",
        failing);
    // For each dust kind and place, counts the failing seeds that have a worst place of that kind
    // at that place, split by whether structure lies near it. A seed can count in several rows,
    // and in both columns of a row.
    for (const bool hair : {false, true})
      for (int k = 0; k < Result::placeCount; ++k) {
        const auto place = Result::Place(k);
        const auto with = [&](bool nearStructure) {
          return scenes([&](const Result& r) {
            return r.removalOnDust && !r.removalOnDust->within() &&
                   std::any_of(r.worst.begin(), r.worst.end(), [&](const Result::WorstPlace& w) {
                     return w.hair == hair && w.place == place &&
                            structure(w.near) == nearStructure;
                   });
          });
        };
        std::printf("  %-6s %-29s %4zu / %4zu\n", hair ? "hair" : "speck", DustSweep::nameOf(place),
                    with(true), with(false));
      }
  }
  const size_t meets = scenes([](const Result& r) { return r.meetsCriteria(); });
  std::printf("\nscenes meeting every criterion: %zu of %zu (%.1f %%)\n", meets, n, share(meets, n));
  std::vector<const Result*> order;
  for (const Result& r : results)
    if (badness(r) > 0) order.push_back(&r);
  // A stable sort keeps ties in seed order.
  std::stable_sort(order.begin(), order.end(),
                   [](const Result* x, const Result* y) { return badness(*x) > badness(*y); });
  std::printf("\nworst seeds:\n");
  for (size_t k = 0; k < std::min(a.worst, order.size()); ++k)
    std::printf("%s\n", order[k]->line().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  Arguments a;
  if (!parse(argc, argv, a)) {
    std::fprintf(stderr,
                 "usage: dust_sweep [--from N] [--count N] [--threads N] [--min-width N] "
                 "[--max-width N] [--auto-crop] [--verbose] [--csv FILE] "
                 "[--worst N] [--work DIR] [--keep] [--clean-only]\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  // Pre-sized so each worker stores its result in slot k. The lines print in completion order, but
  // the tables and CSV stay in seed order.
  std::vector<Result> results(a.count);
  // Shared counter handing out seed offsets. Each value of next++ is taken by one thread only, so
  // no seed runs twice.
  std::atomic<uint64_t> next{0};
  std::mutex printing;
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < a.threads; ++t)
    workers.emplace_back([&] {
      for (uint64_t k; (k = next++) < a.count;) {
        Result r = DustSweep::run(a.from + k, a.options);
        // The lock keeps one seed's lines from interleaving with another's.
        const std::lock_guard lock(printing);
        if (a.verbose) {
          std::printf("%s\n", r.line().c_str());
        } else {
          const std::string line = r.line();
          // Without --verbose only the first line of the seed's report is printed.
          std::printf("%s\n", line.substr(0, line.find('\n')).c_str());
        }
        // Flushed at once, so progress shows even when output is piped.
        std::fflush(stdout);
        results[k] = std::move(r);
      }
    });
  for (auto& w : workers) w.join();
  // The work folder is removed after every worker has joined, unless --keep was given.
  if (!a.options.keep) fs::remove_all(a.options.work);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printTables(a, results, seconds);
  if (!a.csv.empty()) writeCsv(a.csv, results);
  return 0;
}
