// The Effects section over a real session on virtual time: the secondary rows by their strict
// 0.5 thresholds, the border entries by film type and frame list, the picker's blank entry for
// a frame not offered, the Find Dust states, the sensitivity preference, and the refresh of
// these sections that never writes a value back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "Finishing/FilmFrames.h"
#include "Inspector/AdjustRow.h"
#include "Inspector/EffectsSection.h"
#include "InspectorSession.h"
#include "SliderKnob.h"
#include "ViewKit/ValueSlider.h"

namespace effects_section_test {

namespace {

using S = ConversionSettings;
using EffectsSection::BorderChoice;

// Selecting scan 0 at construction puts a scan under the section. entries() walks the border
// picker and writes "—" for an item with no data, which the expected list places between the
// styles and the frames.
struct Effects : InspectorSession {
  Effects() { select(0); }
  QComboBox* border() const { return find<QComboBox>("Border"); }
  QStringList entries() const {
    QStringList list;
    for (int i = 0; i < border()->count(); ++i)
      list << (border()->itemData(i).isValid() ? border()->itemText(i) : QString("—"));
    return list;
  }
};

// Flags not passed stay empty rather than false. The title is "Frame " plus the id, which the
// title check below relies on.
FilmFrame frame(const char* id, std::optional<bool> allFilm, std::optional<bool> colorOnly) {
  FilmFrame f;
  f.id = id;
  f.name = std::string("Frame ") + id;
  f.allFilm = allFilm;
  f.colorOnly = colorOnly;
  return f;
}

// Colour negatives and positives get "all" (allFilm true) and "colour" (colorOnly true). A
// black-and-white negative gets "all", "mono" (both flags empty) and "mono2" (both false). So the
// styles never change with the mode, and every frame tag is the id prefixed with "film:".
TEST(EffectsSection, BorderChoicesFollowTheFilmTypeAndTheFrameList) {
  const std::vector<FilmFrame> frames{frame("all", true, std::nullopt),
                                      frame("colour", std::nullopt, true),
                                      frame("mono", std::nullopt, std::nullopt),
                                      frame("mono2", false, false)};
  const std::vector<BorderChoice> styles{{"None", "none"}, {"White", "white"}, {"Black", "black"}};
  struct Case {
    FilmMode mode;
    std::vector<std::string> tags;
  };
  const std::vector<Case> cases{
      {FilmMode::colorNegative, {"film:all", "film:colour"}},
      {FilmMode::positive, {"film:all", "film:colour"}},
      {FilmMode::bwNegative, {"film:all", "film:mono", "film:mono2"}},
  };
  for (const Case& c : cases) {
    const auto choices = EffectsSection::borderChoices(frames, c.mode);
    EXPECT_EQ(choices.styles, styles);
    std::vector<std::string> tags;
    for (const BorderChoice& f : choices.frames) tags.push_back(f.tag);
    EXPECT_EQ(tags, c.tags) << toString(c.mode);
  }
  EXPECT_EQ(EffectsSection::borderChoices(frames, FilmMode::colorNegative).frames[0].title,
            "Frame all");
  // A frame with neither flag on a positive gives an empty frame list.
  EXPECT_TRUE(EffectsSection::borderChoices({frame("mono", std::nullopt, std::nullopt)},
                                            FilmMode::positive)
                  .frames.empty());
}

TEST(EffectsSection, TheBorderPickerListsFramesByTypeAndShowsNoEntryForOneNotOffered) {
  ASSERT_FALSE(FilmFrames::all().empty());
  Effects t;
  // The expected list is built from the frames that ship, filtered for colour negatives, so the
  // test follows the frame list rather than fixed names.
  QStringList want{"None", "White", "Black", "—"};
  for (const FilmFrame& f : FilmFrames::all())
    if (f.isAvailable(FilmMode::colorNegative)) want << QString::fromStdString(f.name);
  EXPECT_EQ(t.entries(), want);
  EXPECT_EQ(t.border()->currentText(), "None");
  EXPECT_FALSE(t.shown("Border size"));

  // Emitting activated with the index of "white" acts as a user choice. The setting changes at
  // once, while the "Border size" row shows only after settle().
  t.border()->activated(t.border()->findData("white"));
  EXPECT_EQ(t.session.settings(0).border, BorderStyle::white);
  t.settle();
  EXPECT_TRUE(t.shown("Border size"));

  // A black-and-white negative's frame on a colour scan: kept, shown as no entry.
  std::string monoOnly;
  // The last frame not offered to colour negatives is taken; the assertion below fails the test if
  // none exists.
  for (const FilmFrame& f : FilmFrames::all())
    if (!f.isAvailable(FilmMode::colorNegative)) monoOnly = f.id;
  ASSERT_FALSE(monoOnly.empty());
  t.store(1, [&](S& s) {
    s.border = BorderStyle::film;
    s.borderFrame = monoOnly;
  });
  t.select(1);
  // Index -1 means no entry is shown, while the stored frame stays in the settings.
  EXPECT_EQ(t.border()->currentIndex(), -1);
  EXPECT_FALSE(t.shown("Border size"));
  // Once the scan becomes a black-and-white negative, the same frame is offered, so the picker
  // selects its "film:" entry.
  t.store(1, [](S& s) { s.mode = FilmMode::bwNegative; });
  EXPECT_EQ(t.border()->currentData().toString().toStdString(), "film:" + monoOnly);
  EXPECT_TRUE(t.session.undoStack().size() == 1u);  // the White choice only
}

TEST(EffectsSection, TheWheelPassesOverTheBorderPicker) {
  // Qt's combo box steps its choice on the wheel and reports it as chosen: scrolling the column
  // past it would write a border.
  Effects t;
  // The wheel is aimed at the picker's centre, so it lands on the combo box itself.
  const QPointF at(t.border()->width() / 2.0, t.border()->height() / 2.0);
  for (int delta : {-120, 120, -120}) {
    QWheelEvent wheel(at, t.border()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // As the desktop delivers it.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    // notify hands the event straight to the picker, skipping the event queue, so the checks below
    // see its effect immediately.
    QApplication::instance()->notify(t.border(), &wheel);
  }
  // After the three steps, the choice, the stored border and the undo stack all stay as they were.
  EXPECT_EQ(t.border()->currentText(), "None");
  EXPECT_EQ(t.session.settings(0).border, BorderStyle::none);
  EXPECT_TRUE(t.session.undoStack().empty());
}

TEST(EffectsSection, SecondaryRowsShowStrictlyAboveHalfAndKeepTheirValues) {
  Effects t;
  struct Case {
    double S::*amount;
    std::vector<const char*> rows;
  };
  const std::vector<Case> cases{{&S::grainAmount, {"Grain size", "Roughness"}},
                                {&S::vignetteAmount, {"Midpoint", "Feather"}},
                                {&S::glowAmount, {"Glow size"}}};
  for (const Case& c : cases) {
    for (const double amount : {0.0, 0.5, -0.5, 1.0, -1.0}) {
      t.store(0, [&](S& s) { s.*c.amount = amount; });
      // Vignette counts either sign, while grain and glow count positive amounts only, and exactly
      // 0.5 hides the rows. For example, -1.0 shows Midpoint and Feather but not Grain size.
      const bool want = c.amount == &S::vignetteAmount ? std::abs(amount) > 0.5 : amount > 0.5;
      for (const char* row : c.rows) EXPECT_EQ(t.shown(row), want) << row << " at " << amount;
    }
  }
  // Dragging Grain to 1 shows its rows; back to 0 hides them, their values kept.
  t.store(0, [](S& s) { s.grainSize = 60; });
  // valueMoved acts as a user drag to 1. settle() lets the rows appear before they are checked.
  t.find<AdjustRow>("Grain")->slider()->valueMoved(1);
  t.settle();
  EXPECT_TRUE(t.shown("Grain size"));
  // The row shows 60 from the stored grainSize, even though it was hidden when that value was
  // stored.
  EXPECT_EQ(t.find<AdjustRow>("Grain size")->valueText()->text(), "60");
  t.find<AdjustRow>("Grain")->slider()->valueMoved(0);
  t.settle();
  EXPECT_FALSE(t.shown("Grain size"));
  // Hiding the rows leaves grainSize at 60 rather than resetting it.
  EXPECT_EQ(t.session.settings(0).grainSize, 60);
  // Without a selection none of them shows.
  t.store(0, [](S& s) { s.glowAmount = 40; });
  // With no selection, Glow size stays hidden even though glowAmount is 40.
  t.select(std::nullopt);
  EXPECT_FALSE(t.shown("Glow size"));
}

// Rows that come and go with an amount wait for the slider's release: while the pointer drags,
// the controls below the dragged row stay where they were, both when the rows would appear and
// when they would go.
TEST(EffectsSection, ADragKeepsTheControlsBelowInPlaceUntilRelease) {
  struct Case {
    const char* slider;
    double S::*amount;
    std::vector<const char*> rows;
  };
  const std::vector<Case> cases{{"Grain", &S::grainAmount, {"Grain size", "Roughness"}},
                                {"Vignette", &S::vignetteAmount, {"Midpoint", "Feather"}},
                                {"Glow", &S::glowAmount, {"Glow size"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slider);
    // A fresh session for each slider ensures every case starts with its rows hidden and the
    // amount at zero.
    Effects t;
    ValueSlider* slider = t.find<AdjustRow>(c.slider)->slider();
    auto placeOf = [&](QWidget* w) { return w->mapTo(t.view.get(), QPoint(0, 0)); };
    auto rowsShown = [&] {
      return std::all_of(c.rows.begin(), c.rows.end(), [&](const char* r) { return t.shown(r); });
    };
    auto rowsHidden = [&] {
      return std::none_of(c.rows.begin(), c.rows.end(), [&](const char* r) { return t.shown(r); });
    };
    ASSERT_TRUE(rowsHidden());

    // Out of zero and back, one drag each.
    for (const int direction : {1, -1}) {
      // Positions are taken relative to the view, so a row appearing above the slider would show
      // up as a shift.
      const QPoint sliderAt = placeOf(slider);
      const QPoint borderAt = placeOf(t.border());
      const bool shownBefore = rowsShown();
      const QPoint start = sliderKnob(slider);
      QTest::mousePress(slider, Qt::LeftButton, {}, start);
      // Five moves of 8 pixels, up to 40. After each, the slider, the border picker and the rows
      // must stay unchanged while the button is held.
      for (int dx = 8; dx <= 40; dx += 8) {
        QTest::mouseMove(slider, start + QPoint(direction * dx, 0));
        t.settle();
        EXPECT_EQ(placeOf(slider), sliderAt) << dx;
        EXPECT_EQ(placeOf(t.border()), borderAt) << dx;
        EXPECT_EQ(rowsShown(), shownBefore) << dx;
      }
      // The drag itself has already written the amount past 0.5 (or back inside it); only the
      // layout waits for the release.
      const double dragged = t.session.settings(0).*c.amount;
      EXPECT_EQ(std::abs(dragged) > 0.5, direction > 0) << dragged;
      QTest::mouseRelease(slider, Qt::LeftButton, {}, start + QPoint(direction * 40, 0));
      t.settle();
      // On release, rows inserted above the border picker push it down, and removed rows pull it
      // up. The slider stays put because the rows sit below it.
      if (direction > 0) {
        EXPECT_TRUE(rowsShown());
        EXPECT_GT(placeOf(t.border()).y(), borderAt.y());
      } else {
        EXPECT_TRUE(rowsHidden());
        EXPECT_LT(placeOf(t.border()).y(), borderAt.y());
      }
      EXPECT_EQ(placeOf(slider), sliderAt);
    }
  }
}

TEST(EffectsSection, FindDustReadyThenSearchingThenFindsPending) {
  Effects t;
  auto* button = t.find<QPushButton>("Find Dust");
  EXPECT_EQ(button->text(), "Find Dust");
  EXPECT_TRUE(button->isEnabled());
  EXPECT_FALSE(t.shown("searching"));

  // While a search runs, the button is renamed and disabled, and the searching indicator shows.
  t.model().setIsFindingDust(true);
  EXPECT_EQ(button->text(), "Finding Dust…");
  EXPECT_FALSE(button->isEnabled());
  EXPECT_TRUE(t.shown("searching"));

  Spot speck;
  speck.x = 0.5;
  speck.y = 0.5;
  speck.r = 0.01;
  t.model().setDustCandidates({{speck}});
  t.model().setIsFindingDust(false);
  EXPECT_EQ(button->text(), "Find Dust");
  // When the search ends with candidates pending, the button stays disabled. It is enabled again
  // only once the candidates are cleared below.
  EXPECT_FALSE(button->isEnabled());
  EXPECT_FALSE(t.shown("searching"));

  t.model().setDustCandidates({});
  EXPECT_TRUE(button->isEnabled());
}

TEST(EffectsSection, SensitivityIsThePreferenceShownAsPercent) {
  Effects t;
  AdjustRow* row = t.find<AdjustRow>("Sensitivity");
  // The preference defaults to 0.5 and is shown as a whole percent.
  EXPECT_EQ(row->valueText()->text(), "50%");
  row->slider()->valueMoved(0.75);
  EXPECT_EQ(t.model().dustSensitivity(), 0.75);
  EXPECT_EQ(row->valueText()->text(), "75%");
  // A double-click on the label resets the preference to 0.5. As a preference, none of these
  // changes reaches the undo stack.
  QTest::mouseDClick(row->labelGroup(), Qt::LeftButton);
  EXPECT_EQ(t.model().dustSensitivity(), 0.5);
  EXPECT_EQ(row->valueText()->text(), "50%");
  EXPECT_TRUE(t.session.undoStack().empty());
}

// Stored values beyond the rows' ranges, on scans selected in turn: the sections show them and
// write nothing back.
TEST(EffectsSection, RefreshingTheseSectionsWritesNothingBack) {
  Effects t;
  // Every value here is beyond its row's range, including a blue-curve middle point given three
  // values.
  t.store(1, [](S& s) {
    s.grainAmount = 300;
    s.vignetteAmount = -150;
    s.borderSize = 40;
    s.border = BorderStyle::black;
    s.cmy = {1.5, 0.2, 1};
    s.hsl.saturation[0] = 180;
    s.curves.regions = {250, 0, 0, -101};
    s.curves.blue.points = {{0, 0}, {0.5, 0.7, 1}, {1, 1}};
  });
  t.store(2, [](S& s) { s.border = BorderStyle::film; s.borderFrame = "no such frame"; });
  // Selecting 1, 2, 0 and then 1 again refreshes the sections from each scan, including scan 2,
  // whose frame is unknown.
  for (size_t i : {1, 2, 0, 1}) t.select(i);
  EXPECT_TRUE(t.session.undoStack().empty());
  // Each row shows the stored value as is: grain 300, border 40.0%, cyan 1.50, highlights +250.
  EXPECT_EQ(t.find<AdjustRow>("Grain")->valueText()->text(), "300");
  EXPECT_EQ(t.find<AdjustRow>("Border size")->valueText()->text(), "40.0%");
  EXPECT_EQ(t.find<QWidget>("Colour content")->findChild<AdjustRow*>("Cyan")->valueText()->text(), "1.50");
  EXPECT_EQ(t.find<QWidget>("ToneCurveEditor")->findChild<AdjustRow*>("Highlights")->valueText()->text(), "+250");
  // The curve still has its three points, so the refresh did not rewrite it.
  EXPECT_EQ(t.session.settings(1).curves.blue.points.size(), 3u);
}

}  // namespace

}  // namespace effects_section_test
