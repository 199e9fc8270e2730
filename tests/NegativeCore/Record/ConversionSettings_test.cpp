// The edit record as a value: defaults, equality, the measurement key, the built-in presets and
// the raw values of its enumerations.
#include "Record/ConversionSettings.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Record/BuiltInPreset.h"
#include "TestSupport/InEachLocale.h"

namespace conversion_settings_test {

namespace {

using CS = ConversionSettings;

// Each call draws a fresh random id, so two spots made at the same x still differ. Tests that need
// equal spots copy the vector instead of calling this twice.
Spot spotAt(double x) {
  Spot spot;
  spot.id = Uuid::random();
  spot.x = x;
  spot.y = 0.5;
  spot.r = 0.01;
  return spot;
}

// A default-built record, the value copy and the shared reference must all agree. defaults() must
// also return the same object on every call.
TEST(ConversionSettings, InitEqualsTheSharedDefaults) {
  EXPECT_EQ(CS{}, CS::defaults());
  EXPECT_EQ(CS::defaultsValue(), CS::defaults());
  // Comparing addresses rather than values is what shows that one shared instance is handed out.
  EXPECT_EQ(&CS::defaults(), &CS::defaults());

  const CS s;
  EXPECT_EQ(s.version, 1);
  EXPECT_EQ(s.whiteClip, 0.998);
  EXPECT_EQ(s.cmy, (std::vector<double>{1, 1, 1}));
  EXPECT_EQ(s.hsl.hue.size(), 8u);
  EXPECT_EQ(s.curves.rgb.points, (std::vector<std::vector<double>>{{0, 0}, {1, 1}}));
  EXPECT_EQ(s.curves.regions, (std::vector<double>{0, 0, 0, 0}));
  // The || chain fails if any one of these optional members starts out present.
  EXPECT_FALSE(s.crop || s.rollBalance || s.filmPreset || s.flatField);
}

// Eight threads race on the first call to defaults(). Every thread must get the same address, so
// the shared record is built once even under concurrent first use.
TEST(ConversionSettings, SharedDefaultsAreBuiltOnceAcrossThreads) {
  std::vector<const CS*> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = &CS::defaults(); });
  // Joining before the comparison ensures every slot of seen has been written.
  for (auto& t : threads) t.join();
  for (const CS* p : seen) EXPECT_EQ(p, seen[0]);
}

TEST(ConversionSettings, EqualityComparesEveryFieldNumerically) {
  CS a, b;
  // -0.0 == 0.0 for doubles, so numeric comparison treats this record as unchanged.
  b.exposure = -0.0;
  EXPECT_EQ(a, b);

  a.spots = {spotAt(0.3)};
  b.spots = a.spots;
  EXPECT_EQ(a, b);
  // The copied spot keeps its id, so only the score separates the two records.
  b.spots[0].score = 0.9;
  EXPECT_NE(a, b);

  CS absent, empty;
  // An empty path counts as present, so equality tells it apart from absent. The key writes both
  // as an empty last field.
  empty.flatField = "";
  EXPECT_NE(absent, empty);
  EXPECT_EQ(absent.analysisKey(), empty.analysisKey());

  CS turned;
  // Seven quarter turns is a full turn plus three, yet the record still differs from the default,
  // so equality does not normalise rotation.
  turned.rotationQuarterTurns = 7;
  turned.borderSize = -3;
  EXPECT_EQ(turned.rotationQuarterTurns, 7);  // the record never clamps
  EXPECT_NE(turned, CS{});
}

// These tests run through the InEachLocale fixture. Each expected key is fixed text, so the number
// formatting must not change with the parameter.
class AnalysisKey : public InEachLocale {};
INSTANTIATE_IN_EACH_LOCALE(AnalysisKey);

// The key is ten '|'-joined fields: mode, analysisInset, blackClip, whiteClip, crop or "auto",
// skewDegrees, autoCrop, autoCropMargin, roll balance text, flat-field path. Absent optionals
// leave their field empty.
TEST_P(AnalysisKey, WritesTheTenMeasurementFields) {
  struct Case {
    const char* name;
    void (*change)(CS&);
    const char* key;
  };
  const Case cases[] = {
      {"defaults", [](CS&) {}, "colorNegative|0.08|0.002|0.998|auto|0.0|false|0.01||"},
      {"crop",
       [](CS& s) {
         // Crop values are written with five decimals, so 0.1 becomes 0.10000.
         s.crop = NormRect{0.1, 0.2, 0.5, 0.5};
       },
       "colorNegative|0.08|0.002|0.998|0.10000,0.20000,0.50000,0.50000|0.0|false|0.01||"},
      {"crop rounding",
       [](CS& s) {
         // Five-place rounding: 1/3 gives 0.33333, 0.123456 rounds up to 0.12346, and 2/3 gives
         // 0.66667.
         s.crop = NormRect{1.0 / 3, 0.123456, 2.0 / 3, 0.5};
       },
       "colorNegative|0.08|0.002|0.998|0.33333,0.12346,0.66667,0.50000|0.0|false|0.01||"},
      {"auto crop",
       [](CS& s) {
         // The crop field shows "auto" whenever crop is absent, whatever autoCrop says; the flag
         // and margin have their own fields.
         s.autoCrop = true;
         s.autoCropMargin = 0.02;
       },
       "colorNegative|0.08|0.002|0.998|auto|0.0|true|0.02||"},
      {"blank frame", [](CS& s) { s.flatField = "/scans/blank frame.tif"; },
       "colorNegative|0.08|0.002|0.998|auto|0.0|false|0.01||/scans/blank frame.tif"},
      {"roll balance",
       [](CS& s) {
         // Only offsets then ratios are written, each with four decimals; the frame count 6 does
         // not appear.
         s.rollBalance = RollBalance{{0.12, 0, 0.35}, {1.02, 1, 0.94}, 6};
       },
       "colorNegative|0.08|0.002|0.998|auto|0.0|false|0.01|"
       "0.1200,0.0000,0.3500,1.0200,1.0000,0.9400|"},
      {"tiny and large",
       [](CS& s) {
         // Other scalars keep their digits and always carry a decimal point: 0.0001 stays whole,
         // and 100000 becomes 100000.0 rather than exponent form.
         s.analysisInset = 0.0001;
         s.skewDegrees = 100000;
       },
       "colorNegative|0.0001|0.002|0.998|auto|100000.0|false|0.01||"},
      {"below 0.0001",
       [](CS& s) {
         // 0.00001 is not rounded away, and a whole 1 gains ".0", so tiny clip changes still
         // change the key.
         s.blackClip = 0.00001;
         s.whiteClip = 1;
       },
       "colorNegative|0.08|0.00001|1.0|auto|0.0|false|0.01||"},
      {"negative and minus zero",
       [](CS& s) {
         s.mode = FilmMode::bwNegative;
         s.skewDegrees = -1.25;
         // Minus zero is written as 0.0, so -0.0 and 0.0 margins give one key. A negative skew
         // keeps its sign.
         s.autoCropMargin = -0.0;
       },
       "bwNegative|0.08|0.002|0.998|auto|-1.25|false|0.0||"},
  };
  // Each case starts from a fresh default record, so only its own change shows in the key.
  for (const auto& c : cases) {
    CS s;
    c.change(s);
    EXPECT_EQ(s.analysisKey(), c.key) << c.name;
  }
}

TEST_P(AnalysisKey, FollowsOnlyTheMeasurement) {
  const std::string base = CS{}.analysisKey();
  void (*const renderOnly[])(CS&) = {
      [](CS& s) { s.exposure = 1.5; },        [](CS& s) { s.look = ScannerLook::frontier; },
      [](CS& s) { s.spots = {spotAt(0.5)}; }, [](CS& s) { s.rotationQuarterTurns = 1; },
      [](CS& s) { s.mirrored = true; },
  };
  for (auto change : renderOnly) {
    CS s;
    change(s);
    EXPECT_EQ(s.analysisKey(), base);
  }
  void (*const measured[])(CS&) = {
      [](CS& s) { s.mode = FilmMode::positive; },
      [](CS& s) { s.skewDegrees = 0.5; },
      [](CS& s) {
        // Even neutral offsets and unit ratios change the key, because a present balance fills the
        // ninth field.
        s.rollBalance = RollBalance{{0, 0, 0}, {1, 1, 1}, 2};
      },
      [](CS& s) { s.flatField = "blank.tif"; },
  };
  for (auto change : measured) {
    CS s;
    change(s);
    EXPECT_NE(s.analysisKey(), base);
  }
}

TEST_P(AnalysisKey, RollBalanceTextHasFourDecimals) {
  // Four-place rounding: 0.123449 gives 0.1234, 0.00004 gives 0.0000, and 1.00004 gives 1.0000.
  const RollBalance learned{{0.123449, 0.00004, 2}, {1.00004, 1, 0.94}, 3};
  EXPECT_EQ(learned.keyText(), "0.1234,0.0000,2.0000,1.0000,1.0000,0.9400");
  const RollBalance close{{0.123441, 0.00001, 2}, {1.00001, 1, 0.94}, 3};
  // Values that differ only past the fourth decimal produce the same text, so such balances share
  // a key.
  EXPECT_EQ(close.keyText(), learned.keyText());
}

// The base record sets fields no preset touches: red curve, regions and mode. They must survive
// apply().
TEST(BuiltInPreset, SetsOnlyItsOwnFields) {
  CS base;
  base.contrast = 1.3;
  base.saturation = 0.7;
  base.curves.red.points = {{0, 0.1}, {1, 1}};
  base.curves.regions = {1, 2, 3, 4};
  base.mode = FilmMode::positive;

  struct Case {
    BuiltInPreset preset;
    void (*expected)(CS&);
  };
  const Case cases[] = {
      {BuiltInPreset::flat,
       [](CS& s) {
         s.contrast = 0.85;
         s.saturation = 0.9;
       }},
      {BuiltInPreset::normal,
       [](CS& s) {
         s.contrast = 1.0;
         s.saturation = 1.0;
       }},
      {BuiltInPreset::highContrast,
       [](CS& s) {
         s.contrast = 1.25;
         s.saturation = 1.1;
       }},
      {BuiltInPreset::merivaldoonMono1,
       [](CS& s) {
         s.contrast = 1.0;
         // This preset replaces only the rgb curve; the red curve from base stays.
         s.curves.rgb.points = {{0, 0},         {0.027, 0.035}, {0.151, 0.11},  {0.443, 0.341},
                                {0.678, 0.678}, {0.851, 0.906}, {0.949, 0.969}, {1, 1}};
         s.clarity = 10;
         s.blackMist = 12;
         s.grainAmount = 12;
         s.grainSize = 40;
         s.grainRoughness = 60;
         s.vignetteAmount = -40;
         s.vignetteMidpoint = 35;
         s.vignetteFeather = 70;
         s.glowAmount = 30;
         s.glowSize = 40;
       }},
  };
  for (const auto& c : cases) {
    CS applied = base;
    apply(c.preset, applied);
    // Expected starts from the same base, so any field a preset changes beyond its case's lambda
    // makes the records differ.
    CS expected = base;
    c.expected(expected);
    EXPECT_EQ(applied, expected) << toString(c.preset);
  }
}

// Every preset is checked against every film mode. Only merivaldoonMono1 is monochrome, and it is
// available for bwNegative alone; the rest are available in every mode.
TEST(BuiltInPreset, MonochromeOnlyForBlackAndWhiteNegatives) {
  for (BuiltInPreset preset : allCases<BuiltInPreset>())
    for (FilmMode mode : allCases<FilmMode>()) {
      const bool mono = preset == BuiltInPreset::merivaldoonMono1;
      EXPECT_EQ(isMonochrome(preset), mono);
      EXPECT_EQ(isAvailable(preset, mode), !mono || mode == FilmMode::bwNegative)
          << toString(preset) << " " << toString(mode);
    }
}

// toString yields the exact case name, and allCases yields cases in declaration order.
TEST(RecordEnumerations, RawValuesAreTheCaseNamesInOrder) {
  const auto names = [](auto cases) {
    std::vector<std::string> out;
    for (auto c : cases) out.push_back(toString(c));
    return out;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(names(allCases<FilmMode>()), (Names{"colorNegative", "bwNegative", "positive"}));
  EXPECT_EQ(names(allCases<BorderStyle>()), (Names{"none", "white", "black", "film"}));
  EXPECT_EQ(names(allCases<BuiltInPreset>()),
            (Names{"flat", "normal", "highContrast", "merivaldoonMono1"}));
  EXPECT_EQ(names(allCases<CropAspect>()), (Names{"free", "r3x2", "r4x3", "r1x1", "r5x4", "r7x5"}));
  EXPECT_EQ(names(allCases<ScannerLook>()), (Names{"neutral", "frontier", "noritsu"}));
  EXPECT_EQ(names(allCases<SpotKind>()), (Names{"heal", "clone", "fill", "ai"}));
  EXPECT_EQ(names(allCases<DodgeShape>()), (Names{"brush", "linear", "radial"}));

  EXPECT_EQ(fromString<FilmMode>("bwNegative"), FilmMode::bwNegative);
  EXPECT_EQ(fromString<BuiltInPreset>("highContrast"), BuiltInPreset::highContrast);
  EXPECT_EQ(fromString<BorderStyle>("film"), BorderStyle::film);
  // fromString is case-sensitive and does no trimming: wrong case, unknown names, empty text and a
  // leading space all give nullopt.
  for (const char* text : {"ColorNegative", "BWNegative", "slide", "", " positive"})
    EXPECT_EQ(fromString<FilmMode>(text), std::nullopt) << text;
  EXPECT_EQ(fromString<BuiltInPreset>("Flat"), std::nullopt);
}

TEST(NormRect, DescriptionHasThreeDecimals) {
  // de_DE uses a comma as the decimal separator. The description must still write dots, rounded to
  // three places (1/3 gives 0.333).
  LocaleGuard german("de_DE.UTF-8");
  EXPECT_EQ((NormRect{0.1, 0.25, 0.5, 1.0 / 3}).description(), "x 0.100 y 0.250 w 0.500 h 0.333");
}

}  // namespace

}  // namespace conversion_settings_test
