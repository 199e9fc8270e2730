// Reading typed metadata values from the free text of a scan's film information.
#include "Finishing/FilmInfoParsing.h"

#include <gtest/gtest.h>

#include "TestSupport/LocaleGuard.h"

namespace film_info_parsing_test {

namespace {

using namespace FilmInfoParsing;

// Builds a FilmInfo with only the camera text set, so each case below reaches cameraMake and
// nothing else.
FilmInfo withCamera(std::string text) {
  FilmInfo info;
  info.camera = std::move(text);
  return info;
}

// The cases fix the matching rules. Leading spaces are skipped, and case folds through Unicode, so
// a decomposed ä matches the composed one. An accent still separates ä from a and ö from o. The
// maker must end at a space or at the end of the text, so "Canon-AE1" fails. Bytes that are not
// UTF-8 give no maker. The result is the maker's own spelling, such as "Nikon" from "NIKON", and
// not the typed text.
TEST(FilmInfoParsing, CameraMakerIgnoresCaseButNotAccents) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"NIKON F3", "Nikon"},
      {"  canon AE-1", "Canon"},
      {"Voigtländer Bessa R", "Voigtländer"},
      {"VOIGTLÄNDER Bessa", "Voigtländer"},
      {"Voigtla\u0308nder Bessa", "Voigtländer"},  // decomposed ä
      {"Voigtlander Bessa", "Voigtlander"},
      {"Fuji GW690", "Fuji"},
      {"fujifilm GA645", "Fujifilm"},
      {"rolleiflex 2.8F", "Rolleiflex"},
      {"\u212Aodak Retina", "Kodak"},  // Kelvin sign folds to k
      {"Canon-AE1", std::nullopt},
      {"Vöigtlander", std::nullopt},
      {"Nikon\tF3", std::nullopt},  // only spaces separate words
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"\xff\xfe", std::nullopt},
  };
  for (const auto& [camera, maker] : cases) {
    // Streaming the text into the failure message names the case that broke.
    EXPECT_EQ(cameraMake(withCamera(camera)), maker) << camera;
  }
}

TEST(FilmInfoParsing, NumbersFromTypedText) {
  FilmInfo info;
  // Four hundred digits go past even the double range of about 1.8e308, so this checks overflow
  // one step beyond the 20-digit case.
  const std::string nines(400, '9');
  // ISO takes the first number in the text, so "ISO 400/27°" gives 400. A comma counts as a
  // decimal point. The value rounds to the nearest integer with halves going up: 1,6 gives 2 and
  // 2.5 gives 3. A result of zero, such as from 0.4, is rejected.
  const std::pair<const char*, std::optional<int64_t>> isoCases[] = {
      {"400", 400},
      {"ISO 400/27°", 400},
      {"1,6", 2},
      {"2.5", 3},
      {"0.4", std::nullopt},
      {"0", std::nullopt},
      {"ISO", std::nullopt},
      {"99999999999999999999", std::nullopt},  // beyond a 64-bit integer
      {nines.c_str(), std::nullopt},
  };
  for (const auto& [iso, expected] : isoCases) {
    info.iso = iso;
    EXPECT_EQ(isoSpeed(info), expected) << iso;
  }

  // A fraction a/b gives a÷b, so 1/125 gives 0.008. A zero denominator leaves the numerator, so
  // "1/0" gives 1. Only the number directly before the slash is the numerator, so "1.2.3/4" gives
  // 2.3/4. A slash with no number before it is passed over, so "x/2 1/4" gives 0.25.
  const std::pair<const char*, std::optional<double>> shutterCases[] = {
      {"1/125", 0.008},     {" 1 / 60 s", 1.0 / 60}, {"2s", 2.0},         {"0,5", 0.5},
      {"1/0", 1.0},         {"B", std::nullopt},     {"0", std::nullopt}, {"", std::nullopt},
      {"\t", std::nullopt}, {"1.2.3/4", 2.3 / 4},    {"x/2 1/4", 0.25},   {"1/2.5", 0.4},
  };
  for (const auto& [shutter, expected] : shutterCases) {
    info.shutter = shutter;
    // EXPECT_EQ compares doubles exactly, so the division must give the same bits as the literal
    // 1.0 / 60.
    EXPECT_EQ(exposureTime(info), expected) << shutter;
  }

  const std::pair<const char*, std::optional<double>> apertureCases[] = {
      {"f/2.8", 2.8}, {"F2,8", 2.8}, {"f/0", std::nullopt}, {"f/", std::nullopt}, {"16", 16.0}};
  for (const auto& [aperture, expected] : apertureCases) {
    info.aperture = aperture;
    EXPECT_EQ(fNumber(info), expected) << aperture;
  }
  // A unit after the number is ignored; text with no number, like "zoom", gives nothing.
  info.focalLength = "50mm";
  EXPECT_EQ(focalLengthValue(info), 50.0);
  info.focalLength = "zoom";
  EXPECT_EQ(focalLengthValue(info), std::nullopt);
}

TEST(FilmInfoParsing, DatesInEveryPatternAndNoImpossibleOnes) {
  // Every result is "YYYY:MM:DD HH:MM:SS", with a missing day or month set to 01 and a missing
  // time to 00:00:00. Leap years follow the Gregorian rule: 2024 and 2000 accept 29 February, but
  // 2023 and 1900 do not. Surrounding whitespace is trimmed, yet date and time need exactly one
  // space between them.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"2024-05-17 14:30:05", "2024:05:17 14:30:05"},
      {"2024-05-17 14:30", "2024:05:17 14:30:00"},
      {"2024-05-17", "2024:05:17 00:00:00"},
      {"  2024-5-7\t", "2024:05:07 00:00:00"},
      {"2024:05:17 14:30:05", "2024:05:17 14:30:05"},
      {"2024:05:17", "2024:05:17 00:00:00"},
      {"17-05-2024 9:05", "2024:05:17 09:05:00"},
      {"17-05-2024", "2024:05:17 00:00:00"},
      {"17/05/2024 14:30", "2024:05:17 14:30:00"},
      {"17/5/2024", "2024:05:17 00:00:00"},
      {"17 May 2024", "2024:05:17 00:00:00"},
      {"3 september 1999", "1999:09:03 00:00:00"},
      {"3 SEP 1999", "1999:09:03 00:00:00"},
      {"May 2024", "2024:05:01 00:00:00"},
      {"december 1987", "1987:12:01 00:00:00"},
      {"Dec 1987", "1987:12:01 00:00:00"},
      {"2024-05", "2024:05:01 00:00:00"},
      {"1987", "1987:01:01 00:00:00"},
      {"2024-02-29", "2024:02:29 00:00:00"},
      {"2024-02-30", std::nullopt},
      {"2023-02-29", std::nullopt},
      {"1900-02-29", std::nullopt},
      {"2000-02-29", "2000:02:29 00:00:00"},
      {"2024-04-31", std::nullopt},
      {"2024-05-17 25:00", std::nullopt},
      {"2024-05-17 14:60", std::nullopt},
      {"2024-05-17 14:5", std::nullopt},  // minutes have two digits
      {"2024-13", std::nullopt},
      {"24-05-17", std::nullopt},  // years have four digits
      {"0000", std::nullopt},
      {"Sept 2024", std::nullopt},
      {"Mai 2024", std::nullopt},
      {"2024-05-17T14:30", std::nullopt},
      {"2024-05-17 ", "2024:05:17 00:00:00"},
      {"2024-05-17  14:30", std::nullopt},
      {"1987 ", "1987:01:01 00:00:00"},
      {"yesterday", std::nullopt},
      {"", std::nullopt},
  };
  // Under a German locale "Mai" is still rejected and English month names still parse, so parsing
  // must not depend on the process locale.
  LocaleGuard german("de_DE.UTF-8");
  for (const auto& [text, expected] : cases) {
    FilmInfo info;
    info.dateTaken = text;
    EXPECT_EQ(exifDate(info), expected) << text;
  }
}

// Any single non-empty field, even one character of notes, makes the info non-empty.
TEST(FilmInfoParsing, EmptyOnlyWhenEveryFieldIs) {
  FilmInfo info;
  EXPECT_TRUE(isEmpty(info));
  info.notes.push_back('x');
  EXPECT_FALSE(isEmpty(info));
  EXPECT_EQ(trimmed(" \t a b\t "), "a b");
  // Only spaces and tabs are trimmed; newlines stay.
  EXPECT_EQ(trimmed("\na\n"), "\na\n");
}

}  // namespace

}  // namespace film_info_parsing_test
