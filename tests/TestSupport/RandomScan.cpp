/*
 * Draws one random test scan from a seed: a private generator feeds draw, which fills a FilmStrip
 * with format, width, placement, exposure, base, light colour, gain, neighbours, edge print and
 * scene bands in a fixed order. Every value is drawn from the stream even when it is then replaced
 * by an asked layout or film, so later draws stay as the seed gives them; only the draws that
 * branch on the layout change with it. The remaining methods map the drawn classes to a FilmMode,
 * names and the base density a measurement sees.
 */
#include "TestSupport/RandomScan.h"

#include <algorithm>
#include <cmath>

#include "Color/LuminanceWeights.h"

namespace {

// Uniform draws from a seed, the same on every platform (no standard distribution, whose
// results the libraries do not fix).
class Draws {
 public:
  // The seed is scaled and offset before use; results depend only on the seed and the order of
  // calls.
  explicit Draws(uint64_t seed) : state_(seed * 0xD1B54A32D192ED03ull + 0x8CB92BA72F3D8DD7ull) {}

  double uniform(double low, double high) {
    // The top 53 bits times 2^-53 lie in [0, 1), scaled to [low, high).
    return low + (high - low) * double(next() >> 11) * 0x1.0p-53;
  }
  bool chance(double p) { return uniform(0, 1) < p; }
  // An index picked with the given weights.
  template <size_t N>
  int pick(const std::array<double, N>& weights) {
    // With weights {0.25, 0.2, 0.35, 0.2} and at = 0.5: 0.5 passes the first (0.25 left), passes
    // the second (0.05 left) and lands in index 2.
    double total = 0;
    for (const double w : weights) total += w;
    double at = uniform(0, total);
    for (size_t i = 0; i < N; ++i) {
      if (at < weights[i]) return int(i);
      at -= weights[i];
    }
    // Reached only when rounding puts at at the total.
    return int(N - 1);
  }

 private:
  // Adds a constant to the state and scrambles it with xor-shifts and multiplications, giving a
  // new 64-bit value each call.
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint64_t state_;
};

// The film's base density per channel: colour masks thin to dense, black and white, slides.
std::array<double, 3> baseOf(RandomScan::Film film, Draws& d) {
  using Film = RandomScan::Film;
  switch (film) {
    case Film::colour: {
      // One draw moves all three channels together, red thinnest and blue densest: mask 0.5 gives
      // about 0.25, 0.53 and 0.825 before the red and blue jitter.
      const double mask = d.uniform(0, 1);  // thin to dense
      return {0.18 + 0.14 * mask + d.uniform(-0.02, 0.02), 0.38 + 0.30 * mask,
              0.60 + 0.45 * mask + d.uniform(-0.03, 0.03)};
    }
    case Film::blackAndWhite: {
      const double b = d.uniform(0.12, 0.40);
      return {b, b, b};
    }
    case Film::slide:
      return {d.uniform(0.08, 0.16), d.uniform(0.09, 0.18), d.uniform(0.10, 0.22)};
  }
  // Reached only for a value outside the enum; every channel is then 0.
  return {};
}

}  // namespace

const char* nameOf(RandomScan::Layout layout) {
  switch (layout) {
    case RandomScan::Layout::scannerCrop:
      return "scanner crop";
    case RandomScan::Layout::holder:
      return "holder";
    case RandomScan::Layout::strip35:
      return "35 mm strip";
    case RandomScan::Layout::strip120:
      return "120 strip";
  }
  // An empty name for a value outside the enum.
  return "";
}

const char* nameOf(RandomScan::Film film) {
  switch (film) {
    case RandomScan::Film::colour:
      return "colour";
    case RandomScan::Film::blackAndWhite:
      return "b&w";
    case RandomScan::Film::slide:
      return "slide";
  }
  return "";
}

RandomScan RandomScan::draw(uint64_t seed) { return draw(seed, std::nullopt); }

RandomScan RandomScan::draw(uint64_t seed, std::optional<Layout> layout) {
  return draw(seed, layout, std::nullopt);
}

RandomScan RandomScan::draw(uint64_t seed, std::optional<Layout> layout, std::optional<Film> film) {
  using L = Layout;
  using F = FilmStrip::Format;
  Draws d(seed);
  RandomScan s;
  s.seed = seed;
  // scannerCrop, holder, strip35 and strip120 with 25, 20, 35 and 20 percent; drawn even when a
  // layout is asked so the film draw that follows is the seed's own.
  s.layout = L(d.pick(std::array{0.25, 0.2, 0.35, 0.2}));
  if (layout) s.layout = *layout;
  s.film = Film(d.pick(std::array{0.5, 0.25, 0.25}));
  FilmStrip& f = s.strip;
  f.seed = seed;
  const F mediumFormats[] = {F::mm645, F::mm66, F::mm67};
  // Drawn for every layout, used or not, to keep the stream aligned.
  const F medium = mediumFormats[d.pick(std::array{1.0, 1.0, 1.0})];
  switch (s.layout) {
    case L::strip35:
      f.format = F::mm35;
      break;
    case L::strip120:
      f.format = medium;
      break;
    case L::holder:
    case L::scannerCrop:
      f.format = d.chance(0.6) ? F::mm35 : medium;
      break;
  }
  // Log-uniform from 900 to 6,000: a draw of 0.5 gives about 2,324.
  f.width = std::llround(900 * std::pow(6000.0 / 900, d.uniform(0, 1)));
  if (s.layout == L::scannerCrop) {
    // The scanner's crop lies a little inside the picture, and a turned frame still fills it.
    f.scannerCrop = d.uniform(0.02, 0.05);
    f.skewDegrees = d.uniform(-1, 1);
  } else {
    f.holder = s.layout == L::holder;
    // A holder always shows some light; a quarter of the strips show none.
    f.lightShare = f.holder ? d.uniform(0.03, 0.15) : d.chance(0.25) ? 0.0 : d.uniform(0.01, 0.15);
    f.skewDegrees = d.uniform(-2, 2);
  }
  f.exposureStops = d.uniform(-2, 2);
  // Drawn from the main stream even when another film is asked, so the draws after it stay the
  // same.
  f.base = baseOf(s.film, d);
  if (film && *film != s.film) {
    // The asked film's base from a stream of its own: the seed's draws above and below stay.
    s.film = *film;
    Draws own(seed ^ 0x5A17E5F11Bull);
    f.base = baseOf(s.film, own);
  }
  f.blackAndWhite = s.film == Film::blackAndWhite;
  f.slide = s.film == Film::slide;
  const double warmth = d.uniform(0, 1);  // daylight to tungsten
  // Warmth 1 gives a light of {1, 0.72, 0.4}.
  f.lightColour = {1, 1 - 0.28 * warmth, 1 - 0.6 * warmth};
  s.clipped = d.chance(0.3);
  if (s.clipped) {
    // Exposed so the film's thinnest channel lands high: the light around it clips.
    double clear = 0;
    // The brightest channel the clear film passes under this light.
    for (int c = 0; c < 3; ++c)
      clear = std::max(clear, f.lightColour[size_t(c)] * std::pow(10.0, -(*f.base)[size_t(c)]));
    // gain · lightTable · clear lands at 0.8–0.95, so the clear film sits just under that and bare
    // light, with no base to pass through, lies higher: a red base of 0.25 passes about 0.56,
    // putting bare light near 1.6.
    f.gain = d.uniform(0.8, 0.95) / (double(FilmStrip::lightTable) * clear);
  } else {
    f.gain = d.uniform(0.6, 1.05);
  }
  f.neighbourStops = d.uniform(-2, 2);
  f.edgePrint = d.chance(0.85);
  FilmStrip::Scene scene;
  // -1 means no foreground; otherwise edge 0 is picked 60 percent of the time.
  scene.foregroundEdge = d.chance(0.7) ? d.pick(std::array{0.6, 0.1, 0.15, 0.15}) : -1;
  scene.foregroundDepth = d.uniform(0.08, 0.25);
  scene.foregroundExposure = d.uniform(-0.6, 0.3);
  // Edges pair 0 with 1 and 2 with 3; with no foreground the sky goes to edge 1.
  const int skyEdges[4] = {1, 0, 3, 2};  // across from the foreground
  scene.skyEdge =
      d.chance(0.6) ? (scene.foregroundEdge >= 0 ? skyEdges[scene.foregroundEdge] : 1) : -1;
  scene.skyDepth = d.uniform(0.1, 0.3);
  scene.skyExposure = d.uniform(1.8, 2.8);
  f.scene = scene;
  return s;
}

FilmMode RandomScan::mode() const {
  switch (film) {
    case Film::colour:
      return FilmMode::colorNegative;
    case Film::blackAndWhite:
      return FilmMode::bwNegative;
    case Film::slide:
      break;
  }
  // Slides are read as positives.
  return FilmMode::positive;
}

bool RandomScan::clearFilmShows() const {
  return layout != Layout::scannerCrop && film != Film::slide;
}

std::array<double, 3> RandomScan::clearFilmDensity() const {
  std::array<double, 3> d{strip.clearFilmDensity(0), strip.clearFilmDensity(1),
                          strip.clearFilmDensity(2)};
  if (film == Film::blackAndWhite) {
    // Black and white is measured on the luminance of the light the film lets through.
    const auto t = [&](size_t c) { return float(std::pow(10.0, -d[c])); };
    d.fill(-std::log10(double(LuminanceWeights::luminanceOf(t(0), t(1), t(2)))));
  }
  return d;
}

std::string RandomScan::className() const {
  return std::string(nameOf(layout)) + " " + nameOf(film);
}

std::string RandomScan::name() const {
  return "seed " + std::to_string(seed) + " (" + className() + (clipped ? ", clipped" : "") +
         "): " + strip.name();
}
