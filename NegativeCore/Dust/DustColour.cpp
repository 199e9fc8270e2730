#include "Dust/DustColour.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "Support/Median.h"

namespace DustColour {

namespace {

constexpr float leastDensity = 0.03f;  // a spot adding less density than this is not judged
constexpr float coreShare = 0.6f;      // its core: pixels adding this share of the most, or more
constexpr float colourShare = 0.25f;   // beyond the ring's colours by this share of the density …
constexpr float leastColour = 0.04f;   // … and at least this much
constexpr float standsOutShare = 1.5f;  // a spot of a chain adding this much of the chain's median …
constexpr float standsOutLeast = 0.1f;  // … and this much more stands out of it
constexpr float opaqueLight = 0.003f;   // a core pixel letting less light through in a channel: opaque
constexpr float ringLow = 0.1f;        // a chain's ring: its colours from the 10th …
constexpr float ringHigh = 0.9f;       // … to the 90th percentile
constexpr size_t lineLeast = 8;        // spots of a chain long enough to show a line's colour:
constexpr float lineShare = 0.1f;      // its spots' median colour beyond their rings, by this
constexpr float lineColour = 0.02f;    // share of the density they add and at least this much
constexpr float neutralShare = 0.5f;   // a spot shifting less than this share of that is grey …
constexpr size_t hairRun = 4;          // … and this many grey spots in a row are a hair
constexpr float greyRingShare = 2;     // a grey spot's ring spreading in colour over this many
                                       // times the line's colour shows no colour of its own

// A pixel's density in each channel, as two colour differences and their mean.
struct Density {
  float level = 0;  // mean of the channels
  float red = 0;    // red less green
  float blue = 0;   // blue less green
  float darkest = 0;  // the least light of the three channels
};

Density densityAt(const std::array<DustEdges::Plane, 3>& scan, int64_t x, int64_t y) {
  x = std::clamp<int64_t>(x, 0, scan[0].width - 1);
  y = std::clamp<int64_t>(y, 0, scan[0].height - 1);
  std::array<float, 3> d{};
  for (size_t c = 0; c < 3; ++c) d[c] = -std::log10(std::max(scan[c].at(x, y), 1e-6f));
  const float darkest = std::min({scan[0].at(x, y), scan[1].at(x, y), scan[2].at(x, y)});
  return {(d[0] + d[1] + d[2]) / 3, d[0] - d[1], d[2] - d[1], darkest};
}

// How far v lies beyond [low, high].
float beyond(float v, float low, float high) { return std::max({low - v, v - high, 0.0f}); }

enum class Verdict { untold, grey, coloured };

struct Judged {
  Verdict verdict = Verdict::untold;
  float added = 0;  // the density its core adds
  float off = 0;    // how far its core's colour lies beyond its ring's
  float mass = 0;   // the density its core adds, summed over its pixels
  float spread = 0;  // how far its ring's colours spread
  float level = 0;   // its core's density
};

Judged judge(const std::array<DustEdges::Plane, 3>& scan, double cx, double cy, double r,
             bool chain) {
  std::vector<float> levels, reds, blues;
  DustEdges::forRing(cx, cy, r, false, [&](int, int, double x, double y) {
    const Density d = densityAt(scan, int64_t(std::floor(x)), int64_t(std::floor(y)));
    levels.push_back(d.level), reds.push_back(d.red), blues.push_back(d.blue);
  });
  const auto at = [](std::vector<float>& v, float share) {
    const auto k = std::ptrdiff_t(share * float(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + k, v.end());
    return v[size_t(k)];
  };
  const float ground = at(levels, 0.5f);
  std::vector<Density> disc;
  float most = 0;
  DustEdges::forDisc(scan[0], cx, cy, r, [&](int64_t x, int64_t y, float) {
    disc.push_back(densityAt(scan, x, y));
    most = std::max(most, disc.back().level - ground);
  });
  if (most < leastDensity) return {};
  // Dust adds density: the pixels adding the most are its core.
  float added = 0, red = 0, blue = 0, n = 0;
  bool opaque = false;
  for (const Density& d : disc)
    if (d.level - ground >= coreShare * most) {
      added += d.level - ground, red += d.red, blue += d.blue, n += 1;
      opaque = opaque || d.darkest < opaqueLight;
    }
  // Where dust lets next to no light through, the scan's noise is all its colour.
  if (opaque) return {};
  const float mass = added;
  added /= n, red /= n, blue /= n;
  const float level = ground + added;
  // A decode that is not quite linear in the light (a colour matrix clipping a saturated
  // ground, flare) lets dust deepen the ground's own colour a little, never turn it: the part of
  // the core's colour change along the ground's colour, up to the ground's colour itself, is no
  // change of colour.
  const float groundRed = at(reds, 0.5f), groundBlue = at(blues, 0.5f);
  const float groundColour = std::hypot(groundRed, groundBlue);
  if (groundColour > 0) {
    const float along = ((red - groundRed) * groundRed + (blue - groundBlue) * groundBlue) /
                        groundColour;
    const float deeper = std::clamp(along, 0.0f, groundColour) / groundColour;
    red -= deeper * groundRed, blue -= deeper * groundBlue;
  }
  // Texture's colour follows its level, so the core of a speck on it may show the extremes of
  // the ring's colours: only colours beyond all of them count. A chain's line crosses each of
  // its spots' rings, so there the extremes are left out.
  const float low = chain ? ringLow : 0, high = chain ? ringHigh : 1;
  const float off = std::max(beyond(red, at(reds, low), at(reds, high)),
                             beyond(blue, at(blues, low), at(blues, high)));
  const float spread = std::max(at(reds, high) - at(reds, low), at(blues, high) - at(blues, low));
  return {off >= std::max(leastColour, colourShare * added) ? Verdict::coloured : Verdict::grey,
          added,
          off,
          mass,
          spread,
          level};
}

// The judged spots of a chain, and their places in it (the untold ones left out).
struct ChainJudged {
  std::vector<Judged> spots;
  std::vector<size_t> index;
};

ChainJudged judgeChain(const std::array<DustEdges::Plane, 3>& scan,
                       const std::vector<Spot>& repair) {
  ChainJudged c;
  const DustEdges::Plane& first = scan[0];
  const double longSide = double(std::max(first.width, first.height));
  for (size_t i = 0; i < repair.size(); ++i) {
    const Spot& s = repair[i];
    const Judged j = judge(scan, s.x * double(first.width), s.y * double(first.height),
                           s.r * longSide, repair.size() > 1);
    if (j.verdict == Verdict::untold) continue;
    c.spots.push_back(j);
    c.index.push_back(i);
  }
  return c;
}

bool standsOut(float added, float typical) {
  return added >= std::max(standsOutShare * typical, typical + standsOutLeast);
}

// A speck on a line adds its density to the line's: it stands out of the chain's density and
// its core is denser than the line's. The line on a lighter ground adds more to that ground but
// is no denser itself.
bool speckOnLine(const Judged& j, float typical, float typicalLevel) {
  return standsOut(j.added, typical) && j.level >= typicalLevel + standsOutLeast;
}

}  // namespace

std::vector<Spot> withoutColouredLines(const std::array<DustEdges::Plane, 3>& scan,
                                       const std::vector<Spot>& finds) {
  if (scan[0].width <= 0 || scan[0].height <= 0) return finds;
  std::map<Uuid, std::vector<size_t>> chains;
  for (size_t i = 0; i < finds.size(); ++i)
    if (finds[i].group) chains[*finds[i].group].push_back(i);
  enum class Fate : char { kept, dropped, loose, regrouped };
  std::vector<Fate> fate(finds.size(), Fate::kept);
  std::vector<Uuid> groups(finds.size());
  for (const auto& [group, members] : chains) {
    if (members.size() < lineLeast) continue;
    std::vector<Spot> repair;
    for (size_t i : members) repair.push_back(finds[i]);
    const ChainJudged c = judgeChain(scan, repair);
    if (c.spots.size() < lineLeast || 2 * c.spots.size() < repair.size()) continue;
    std::vector<float> added, off, levels;
    for (const Judged& j : c.spots)
      added.push_back(j.added), off.push_back(j.off), levels.push_back(j.level);
    const float typical = Median::ofValues<float>(added);
    const float typicalLevel = Median::ofValues<float>(levels);
    const float least = std::max(lineColour, lineShare * typical);
    const float lineOff = Median::ofValues<float>(off);
    if (lineOff < least) continue;
    // Each spot: its colour's own (1), dust's neutral (0), or untold (-1).
    std::vector<int> kind(repair.size(), -1);
    // A ring spanning grounds of other colours (where the line crosses an edge) hides the
    // line's colour: a grey core there is untold.
    for (size_t k = 0; k < c.spots.size(); ++k)
      kind[c.index[k]] = c.spots[k].off >= neutralShare * least         ? 1
                         : c.spots[k].spread <= greyRingShare * lineOff ? 0
                                                                        : -1;
    // Neighbours of a speck's spot reach into part of the speck: of each run standing out, the
    // spot holding most of it.
    for (size_t k = 0; k < c.spots.size();) {
      size_t best = k, to = k;
      while (to < c.spots.size() && c.index[to] == c.index[k] + (to - k) &&
             speckOnLine(c.spots[to], typical, typicalLevel)) {
        if (c.spots[to].mass > c.spots[best].mass) best = to;
        ++to;
      }
      if (to > k) fate[members[c.index[best]]] = Fate::loose;
      k = std::max(to, k + 1);
    }
    for (size_t i : members)
      if (fate[i] != Fate::loose) fate[i] = Fate::dropped;
    // A hair the network joined to the line runs on neutral: that run stays, a chain of its own.
    for (size_t from = 0; from < repair.size();) {
      size_t to = from, neutral = 0;
      while (to < repair.size() && kind[to] != 1) neutral += kind[to++] == 0;
      if (neutral >= hairRun) {
        const Uuid own = Uuid::random();
        for (size_t k = from; k < to; ++k)
          fate[members[k]] = Fate::regrouped, groups[members[k]] = own;
      }
      from = to + 1;
    }
  }
  std::vector<Spot> kept;
  for (size_t i = 0; i < finds.size(); ++i) {
    if (fate[i] == Fate::dropped) continue;
    kept.push_back(finds[i]);
    if (fate[i] == Fate::loose) kept.back().group.reset();
    if (fate[i] == Fate::regrouped) kept.back().group = groups[i];
  }
  return kept;
}

bool changesColour(const std::array<DustEdges::Plane, 3>& scan, const std::vector<Spot>& repair) {
  const DustEdges::Plane& first = scan[0];
  if (repair.empty() || first.width <= 0 || first.height <= 0) return false;
  const double longSide = double(std::max(first.width, first.height));
  size_t coloured = 0;
  std::vector<float> added, levels;
  std::vector<Judged> judged;
  for (const Spot& s : repair) {
    const Judged j =
        judge(scan, s.x * double(first.width), s.y * double(first.height), s.r * longSide,
              repair.size() > 1);
    if (j.verdict == Verdict::untold) continue;
    coloured += j.verdict == Verdict::coloured;
    added.push_back(j.added), levels.push_back(j.level), judged.push_back(j);
  }
  if (added.empty() || 2 * coloured <= added.size()) return false;
  // A spot adding far more than the rest of the chain is something else on the line: a speck
  // on a coloured line of the picture keeps the chain.
  const float typical = Median::ofValues<float>(added);
  const float typicalLevel = Median::ofValues<float>(levels);
  return std::none_of(judged.begin(), judged.end(),
                      [&](const Judged& j) { return speckOnLine(j, typical, typicalLevel); });
}

}  // namespace DustColour
