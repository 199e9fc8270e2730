// The Film section over a real session of tiny scans on virtual time: its texts in tables, the
// rows of each film type, the look pickers' hover protocol and every way of closing their list,
// the reset confirmation, Look Amount's enabling, the roll and reference rows' progress, the
// even-light row, and refreshes that never write a value back.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "Inspector/AdjustRow.h"
#include "Inspector/ElidedLabel.h"
#include "Inspector/FilmTexts.h"
#include "Inspector/FlatFieldRow.h"
#include "Inspector/FoldHeader.h"
#include "Inspector/FoldSection.h"
#include "Inspector/InspectorView.h"
#include "Inspector/LookPicker.h"
#include "Inspector/ResetEverythingButton.h"
#include "InspectorSession.h"
#include "PaintedRed.h"
#include "PointerCrossing.h"
#include "Print/FilmPresets.h"
#include "ViewKit/MenuButton.h"

namespace film_section_test {

namespace {

using S = ConversionSettings;

// Test fixture over InspectorSession that adds two lookups the cases below share: a look picker
// found by its label, and the preset menu's entries as the user would see them.
struct Film : InspectorSession {
  using InspectorSession::InspectorSession;
  LookPicker* picker(const QString& label) const { return find<LookPicker>(label); }
  // Only visible actions are kept, so the count follows the film type rather than the full menu:
  // three for colour negative and slide, four for black-and-white.
  QStringList presetEntries() const {
    QStringList shown;
    for (QAction* action : find<MenuButton>("Preset")->menu()->actions()) {
      if (action->isVisible()) shown << action->text();
    }
    return shown;
  }
};

using PointerCrossing::enter;
using PointerCrossing::leave;
// Returns the first entry with exactly this title, or nullptr when none matches; the callers hand
// the result straight to enter, leave or a click, so the title must be in the list.
LookEntry* entry(LookPicker* picker, const QString& title) {
  for (LookEntry* e : picker->entries()) {
    if (e->title() == title) return e;
  }
  return nullptr;
}
// The preset is dereferenced without a check, so the id must be one the FilmPresets table holds.
QString title(const std::string& id) {
  return QString::fromStdString(FilmPresets::preset(id)->title());
}

// The frame count line is singular only for exactly 1; 0 and 2 both take "frames".
TEST(FilmTexts, CountsAndRanges) {
  EXPECT_EQ(FilmTexts::rollBalanceLine(6), "Using the roll's colour balance (6 frames)");
  const std::pair<long long, const char*> counts[] = {{0, "0 frames would be used."},
                                                      {1, "1 frame would be used."},
                                                      {2, "2 frames would be used."}};
  for (const auto& [n, text] : counts) EXPECT_EQ(FilmTexts::frameCountLine(n), text);

  // A target count of 0 reads the same as 1, so with nothing marked the texts still speak of the
  // one selected scan; only counts above one name the number.
  const std::tuple<size_t, const char*, const char*> targets[] = {
      {0, "Stop using Even Light Correction for this scan", "For This Scan…"},
      {1, "Stop using Even Light Correction for this scan", "For This Scan…"},
      {3, "Stop using Even Light Correction for the 3 selected scans", "For the 3 Selected Scans…"},
  };
  for (const auto& [n, off, first] : targets) {
    EXPECT_EQ(FilmTexts::flatFieldOffHelp(n), off);
    EXPECT_EQ(FilmTexts::forTargetsTitle(n), first);
  }
  EXPECT_EQ(FilmTexts::chooseMenuTitle(true), "Change…");
  EXPECT_EQ(FilmTexts::chooseMenuTitle(false), "Choose Blank Frame…");
  EXPECT_EQ(FilmTexts::blankFrameHelp("/a/b.tif", false), "Not found: /a/b.tif");
  EXPECT_EQ(FilmTexts::blankFrameHelp("/a/b.tif", true), "/a/b.tif");

  FilmAnalysis analysis;
  analysis.dMin = {0.18, 0.25, 0.31};
  analysis.dMax = {1.92, 2.05, 2.2};
  EXPECT_EQ(FilmTexts::densityText(analysis, false), "R 0.18–1.92  G 0.25–2.05  B 0.31–2.20");
  analysis.dMin[0] = 0.205;  // rounds as printf rounds the double
  analysis.dMax[0] = 1.87;
  // With true, one range is written, made from the first channel's values here, with spaced
  // dashes; with false, each channel gets a lettered range.
  EXPECT_EQ(FilmTexts::densityText(analysis, true), "0.20 – 1.87");
}

TEST(FilmTexts, PresetsAndNames) {
  const QStringList colour = {"Soft", "Standard", "Punchy"};
  // Colour negative and slide offer the same three labels in the same order.
  for (FilmMode mode : {FilmMode::colorNegative, FilmMode::positive}) {
    QStringList labels;
    for (const auto& [preset, label] : FilmTexts::presetsFor(mode)) labels << label;
    EXPECT_EQ(labels, colour);
  }
  const auto mono = FilmTexts::presetsFor(FilmMode::bwNegative);
  // Black-and-white gets one more preset than colour, and the Merivaldoon mono preset is last,
  // which ChoosingATypeEditsOnlyTheModeAndKeepsTheLook also relies on.
  ASSERT_EQ(mono.size(), 4u);
  EXPECT_EQ(mono.back().first, BuiltInPreset::merivaldoonMono1);
  EXPECT_EQ(mono.back().second, "Kelvadorium Merivaldoon Mono 1");

  // A missing id, an unknown id and an id that differs only in case all give "None", so the button
  // never shows a title the table cannot back.
  EXPECT_EQ(FilmTexts::filmLookName(std::nullopt), "None");
  EXPECT_EQ(FilmTexts::filmLookName("no-such-look"), "None");
  EXPECT_EQ(FilmTexts::filmLookName("Portra400-rich"), "None");  // ids match case-sensitively
  EXPECT_EQ(FilmTexts::filmLookName("portra400-rich"), title("portra400-rich"));
  EXPECT_EQ(FilmTexts::scannerName(ScannerLook::neutral), "Neutral");
  EXPECT_EQ(FilmTexts::scannerName(ScannerLook::frontier), "Frontier Style");
  EXPECT_EQ(FilmTexts::scannerName(ScannerLook::noritsu), "Noritsu Style");
  EXPECT_EQ(FilmTexts::filmModeLabel(FilmMode::bwNegative), "B&W negative");
}

TEST(FilmSection, RowsFollowTheFilmType) {
  struct Case {
    const char* name;
    std::optional<FilmMode> mode;
    bool look;
    int presets;
    QString typeText;
  };
  // Each case is (name, stored mode, look group shown, visible preset count, Type text); the
  // no-selection case shows colour negative's rows but disables the two buttons.
  const Case cases[] = {
      {"no selection", std::nullopt, true, 3, "Colour negative"},
      {"colour negative", FilmMode::colorNegative, true, 3, "Colour negative"},
      {"black-and-white", FilmMode::bwNegative, false, 4, "B&W negative"},
      {"slide", FilmMode::positive, true, 3, "Positive / slide"},
  };
  // One session serves every case, so each case must set its own mode and selection and cannot
  // depend on the one before.
  Film t;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.mode) {
      // Storing before selecting makes the section read the new mode when the selection refreshes
      // it.
      t.store(0, [&](S& s) { s.mode = *c.mode; });
      t.select(0);
    } else {
      t.select(std::nullopt);
    }
    EXPECT_EQ(t.find<QComboBox>("Type")->currentText(), c.typeText);
    for (const char* row :
         {"typeRow", "ResetEverythingButton", "FlatFieldRow", "presetRow", "referenceMatchRow"}) {
      EXPECT_TRUE(t.shown(row)) << row;
    }
    EXPECT_EQ(t.shown("lookGroup"), c.look);
    EXPECT_EQ(t.presetEntries().size(), c.presets);
    EXPECT_EQ(t.find<QPushButton>("Reset Everything")->isEnabled(), c.mode.has_value());
    EXPECT_EQ(t.find<QPushButton>("Match Reference…")->isEnabled(), c.mode.has_value());
  }
  // Storing, selecting and switching types by record never record an undo step.
  EXPECT_TRUE(t.session.undoStack().empty());
}

TEST(FilmSection, ChoosingATypeEditsOnlyTheModeAndKeepsTheLook) {
  Film t;
  t.store(0, [](S& s) {
    s.filmPreset = "portra400-rich";
    s.lookAmount = 40;
  });
  t.select(0);
  QComboBox* type = t.find<QComboBox>("Type");
  // Index 1 of the Type list is the black-and-white negative, as the mode check below confirms.
  type->activated(1);  // as the user's choice arrives
  t.settle();
  // Only the mode changes: the stored film look and its amount survive even though the look group
  // is hidden for this type.
  EXPECT_EQ(t.session.settings(0).mode, FilmMode::bwNegative);
  EXPECT_EQ(t.session.settings(0).filmPreset, "portra400-rich");
  EXPECT_EQ(t.session.settings(0).lookAmount, 40);
  EXPECT_EQ(t.session.undoStack().size(), 1u);
  EXPECT_FALSE(t.shown("lookGroup"));
  EXPECT_EQ(t.presetEntries().last(), "Kelvadorium Merivaldoon Mono 1");
}

// A preset from the menu lands as a single undo step and moves the record off the defaults.
TEST(FilmSection, APresetIsOneEditAndCounted) {
  Film t;
  t.select(0);
  QAction* punchy = nullptr;
  for (QAction* a : t.find<MenuButton>("Preset")->menu()->actions()) {
    if (a->text() == "Punchy") punchy = a;
  }
  ASSERT_NE(punchy, nullptr);
  punchy->trigger();
  EXPECT_EQ(t.session.undoStack().size(), 1u);
  EXPECT_NE(t.session.settings(0), S::defaults());
}

TEST(FilmSection, LookAmountNeedsAKnownFilmLook) {
  // Each case is (stored look id, whether Look Amount is enabled); only an id in the presets table
  // enables the row.
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {std::nullopt, false}, {"no-such-look", false}, {"portra400-rich", true}};
  Film t;
  t.select(0);
  for (const auto& [id, enabled] : cases) {
    SCOPED_TRACE(id.value_or("none"));
    t.store(0, [&](S& s) {
      s.filmPreset = id;
      s.lookAmount = 37;
    });
    AdjustRow* amount = t.find<AdjustRow>("Look Amount");
    EXPECT_EQ(amount->isEnabled(), enabled);
    // The amount is shown as stored even while the row is disabled.
    EXPECT_EQ(amount->valueText()->text(), "37%");
    // An unknown id is present but not enabled, so it still shows "None" and never the raw id.
    EXPECT_EQ(t.picker("Film look")->button()->text(),
              id && enabled ? title(*id) : QString("None"));
  }
  // With a look chosen, the label's double-click is 100%.
  QTest::mouseDClick(t.find<AdjustRow>("Look Amount")->labelGroup(), Qt::LeftButton);
  EXPECT_EQ(t.session.settings(0).lookAmount, 100);
}

// The film list holds None first, then every preset in groupedByStock order, with one header per
// stock made from "Kelvadorium " and the stock's display name.
TEST(LookPicker, ListsNoneThenEachStockWithItsLooks) {
  Film t;
  t.store(0, [](S& s) { s.filmPreset = "portra400-rich"; });
  t.select(0);
  LookPicker* film = t.picker("Film look");
  QTest::mouseClick(film->button(), Qt::LeftButton);
  ASSERT_TRUE(film->isOpen());
  // The film list's size is fixed at 230 by 420; the scanner list below is 200 wide.
  EXPECT_EQ(film->list()->size(), QSize(230, 420));
  QStringList titles;
  for (LookEntry* e : film->entries()) titles << e->title();
  QStringList expected = {"None"};
  QStringList headers;
  for (const auto& [stock, presets] : FilmPresets::groupedByStock()) {
    headers << "Kelvadorium " + QString::fromStdString(FilmPresets::stockDisplayName(stock));
    for (const FilmPreset& p : presets) expected << QString::fromStdString(p.title());
  }
  EXPECT_EQ(titles, expected);
  QStringList shownHeaders;
  for (QLabel* h : film->list()->findChildren<QLabel*>("groupHeader")) shownHeaders << h->text();
  EXPECT_EQ(shownHeaders, headers);
  // Counting every current entry catches a second checkmark as well as a missing one.
  int current = 0;
  for (LookEntry* e : film->entries()) current += e->isCurrent();
  EXPECT_EQ(current, 1);
  EXPECT_TRUE(entry(film, title("portra400-rich"))->isCurrent());
  film->close();

  // An id the table does not hold: no checkmark anywhere.
  t.store(0, [](S& s) { s.filmPreset = "no-such-look"; });
  film->open();
  for (LookEntry* e : film->entries()) EXPECT_FALSE(e->isCurrent()) << e->title().toStdString();
  film->close();

  LookPicker* scanner = t.picker("Scanner");
  scanner->open();
  EXPECT_EQ(scanner->list()->width(), 200);
  titles.clear();
  for (LookEntry* e : scanner->entries()) titles << e->title();
  EXPECT_EQ(titles, QStringList({"Neutral", "Frontier Style", "Noritsu Style"}));
  // The record's scanner look is never set here, so the first entry, Neutral, is the current one.
  EXPECT_TRUE(scanner->entries()[0]->isCurrent());
  scanner->close();
}

// The hover state ends up on whichever entry was entered last, whatever order the leave events
// arrive in.
TEST(LookPicker, TheLastEnteredEntryIsPreviewedWhateverTheEventOrder) {
  Film t;
  t.store(0, [](S& s) { s.filmPreset = "portra400-rich"; });
  t.select(0);
  // The scan's own thumbnail and preview are out before the pointer comes.
  t.session.model->refreshThumbnail(t.session.id(0));
  t.session.wait(1);
  // Kept so the hover previews can be shown never to replace the scan's own thumbnail.
  const std::shared_ptr<const PreviewImage> thumbnail = t.session.model->items()[0].thumbnail;
  ASSERT_TRUE(thumbnail);
  ASSERT_TRUE(t.model().preview());
  LookPicker* film = t.picker("Film look");
  film->open();
  LookEntry* a = entry(film, title("gold200-natural"));
  LookEntry* b = entry(film, title("portra400-moody"));
  LookEntry* none = entry(film, "None");

  enter(a);
  enter(b);
  // The leave for a, arriving after b was entered, is stale and must not clear b's preview.
  leave(a);
  EXPECT_EQ(t.model().hoverFilmLook(), HoverLook{"portra400-moody"});
  EXPECT_EQ(film->hovered(), b->line());
  leave(b);
  EXPECT_EQ(t.model().hoverFilmLook(), std::nullopt);
  EXPECT_EQ(film->hovered(), std::nullopt);

  enter(a);
  leave(a);
  // Entering None gives HoverLook holding nullopt, meaning "preview without a look", which differs
  // from the plain nullopt meaning no hover at all.
  enter(none);
  // Taken before the wait, so it is still the preview with the record's own look, and the wait
  // lets the None preview replace it.
  const auto ownPreview = t.model().preview();
  t.session.wait(1);
  // Resting on None previews the scan without a look while its record keeps its own.
  EXPECT_EQ(t.model().hoverFilmLook(), HoverLook{std::nullopt});
  EXPECT_NE(t.model().preview(), ownPreview);
  EXPECT_EQ(t.session.settings(0).filmPreset, "portra400-rich");
  EXPECT_TRUE(t.session.undoStack().empty());
  EXPECT_EQ(t.session.model->items()[0].thumbnail, thumbnail);
  EXPECT_FALSE(t.model().hasUnsavedChanges());

  LookPicker* scanner = t.picker("Scanner");
  film->close();
  scanner->open();
  // Same order as above on the scanner list: entering 2 then 1 and leaving 2 leaves entry 1,
  // Frontier Style, hovered.
  enter(scanner->entries()[2]);
  enter(scanner->entries()[1]);
  leave(scanner->entries()[2]);
  EXPECT_EQ(t.model().hoverScanner(), ScannerLook::frontier);
  scanner->close();
  // Closing the list alone clears the scanner hover, with no leave event.
  EXPECT_EQ(t.model().hoverScanner(), std::nullopt);
}

TEST(LookPicker, EveryWayOfClosingClearsThePreview) {
  struct Case {
    const char* name;
    std::function<void(Film&, LookPicker*)> close;
  };
  // Each case closes the open film list a different way, and every one must drop the hover
  // preview.
  const Case cases[] = {
      {"Escape", [](Film&, LookPicker* p) { QTest::keyClick(p->list(), Qt::Key_Escape); }},
      {"the button again",
       [](Film&, LookPicker* p) { QTest::mouseClick(p->button(), Qt::LeftButton); }},
      {"a click outside",
       [](Film& t, LookPicker* p) {
         // A point 3000 pixels below the view's top-left, mapped into the list's coordinates, so
         // the press lands off the list.
         const QPoint outside = p->list()->mapFromGlobal(t.view->mapToGlobal(QPoint(5, 3000)));
         QTest::mousePress(p->list(), Qt::LeftButton, {}, outside);
       }},
      {"the section folds",
       [](Film& t, LookPicker*) {
         QTest::mouseClick(t.view->section("Film")->header(), Qt::LeftButton);
       }},
      {"the row hides for a black-and-white negative",
       [](Film& t, LookPicker*) { t.store(0, [](S& s) { s.mode = FilmMode::bwNegative; }); }},
  };
  // Each case builds a new session so that no state carries over from the previous way of closing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Film t;
    t.select(0);
    // QPointer goes null if a closing path destroys the picker, and the checks on the picker
    // itself are then skipped.
    QPointer<LookPicker> film = t.picker("Film look");
    QTest::mouseClick(film->button(), Qt::LeftButton);
    ASSERT_TRUE(film->isOpen());
    enter(entry(film, title("portra400-rich")));
    ASSERT_TRUE(t.model().hoverFilmLook());
    c.close(t, film);
    // Lets closing work that is queued from the event run before the checks.
    QApplication::processEvents();
    EXPECT_EQ(t.model().hoverFilmLook(), std::nullopt);
    if (film) {
      EXPECT_FALSE(film->isOpen());
      EXPECT_EQ(film->hovered(), std::nullopt);
    }
    // Hovering never commits: the record keeps no preset and no undo step is recorded.
    EXPECT_EQ(t.session.settings(0).filmPreset, std::nullopt);
    EXPECT_TRUE(t.session.undoStack().empty());
  }
}

// Clicking an entry closes the list, clears the hover and records exactly one step; clicking the
// entry already current records none.
TEST(LookPicker, AClickCommitsOnceAndTheCurrentEntryRecordsNothing) {
  Film t;
  t.select(0);
  LookPicker* film = t.picker("Film look");
  film->open();
  LookEntry* rich = entry(film, title("portra400-rich"));
  enter(rich);
  QTest::mouseClick(rich, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_FALSE(film->isOpen());
  EXPECT_EQ(t.model().hoverFilmLook(), std::nullopt);
  EXPECT_EQ(t.session.settings(0).filmPreset, "portra400-rich");
  EXPECT_EQ(t.session.undoStack().size(), 1u);
  t.settle();
  EXPECT_EQ(film->button()->text(), title("portra400-rich"));
  EXPECT_TRUE(t.find<AdjustRow>("Look Amount")->isEnabled());

  // Waiting keeps a second edit, if one were made, from merging into the first, so an unchanged
  // count of 1 shows that nothing was recorded.
  t.session.wait(1);
  film->open();
  QTest::mouseClick(entry(film, title("portra400-rich")), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_FALSE(film->isOpen());
  EXPECT_EQ(t.session.undoStack().size(), 1u);

  LookPicker* scanner = t.picker("Scanner");
  scanner->open();
  // Entry 2 of the scanner list is Noritsu Style, and it adds a second step of its own.
  QTest::mouseClick(scanner->entries()[2], Qt::LeftButton);
  EXPECT_EQ(t.session.settings(0).look, ScannerLook::noritsu);
  EXPECT_EQ(t.session.undoStack().size(), 2u);
}

TEST(LookPicker, WithoutASelectionTheButtonsNameNoneAndNeutral) {
  Film t;
  // Record 0 holds a look and a scanner, but with nothing selected the buttons show None and
  // Neutral; selecting the record brings its own values back.
  t.store(0, [](S& s) {
    s.filmPreset = "portra400-rich";
    s.look = ScannerLook::frontier;
  });
  t.select(std::nullopt);
  EXPECT_EQ(t.picker("Film look")->button()->text(), "None");
  EXPECT_EQ(t.picker("Scanner")->button()->text(), "Neutral");
  t.select(0);
  EXPECT_EQ(t.picker("Scanner")->button()->text(), "Frontier Style");
}

// Clicks Reset Everything and returns the box the button is asking with, which may be null, so
// callers assert on it before use.
QMessageBox* confirmation(Film& t) {
  QTest::mouseClick(t.find<QPushButton>("Reset Everything"), Qt::LeftButton);
  auto* reset = t.find<ResetEverythingButton>("ResetEverythingButton");
  return reset->asking();
}

// Finds a message box button by its visible text, or nullptr when none matches.
QAbstractButton* button(QMessageBox* box, const QString& text) {
  for (QAbstractButton* b : box->buttons()) {
    if (b->text() == text) return b;
  }
  return nullptr;
}

// Record 0 changes exposure, look, mode and skew; reset clears exposure and look but keeps mode
// and skew, as checked below.
TEST(ResetEverything, CancelKeepsTheRecordAndConfirmIsOneUndoStep) {
  Film t;
  t.store(0, [](S& s) {
    s.exposure = 1.2;
    s.filmPreset = "portra400-rich";
    s.mode = FilmMode::positive;
    s.skewDegrees = 3;
  });
  t.select(0);
  const S before = t.session.settings(0);
  QMessageBox* box = confirmation(t);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), "Reset everything on this image?");
  EXPECT_TRUE(box->informativeText().endsWith(
      "You can undo this with " +
      QKeySequence(QKeySequence::Undo).toString(QKeySequence::NativeText) + "."));
  // The reset button is the box's default, so Return confirms it.
  EXPECT_EQ(box->defaultButton(), button(box, "Reset Everything"));
  QTest::mouseClick(button(box, "Cancel"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(t.session.settings(0), before);
  EXPECT_TRUE(t.session.undoStack().empty());

  box = confirmation(t);
  ASSERT_NE(box, nullptr);
  QTest::mouseClick(button(box, "Reset Everything"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(t.session.settings(0).exposure, 0);
  EXPECT_EQ(t.session.settings(0).filmPreset, std::nullopt);
  EXPECT_EQ(t.session.settings(0).mode, FilmMode::positive);
  EXPECT_EQ(t.session.settings(0).skewDegrees, 3);
  EXPECT_EQ(t.session.undoStack().size(), 1u);
  // One undo brings back every field the reset cleared.
  t.model().undo();
  EXPECT_EQ(t.session.settings(0), before);

  // On the default record already: nothing recorded.
  t.select(1);
  t.session.wait(1);
  box = confirmation(t);
  QTest::mouseClick(button(box, "Reset Everything"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(t.session.undoStack().size(), 0u);
}

TEST(RollRows, ProgressReplacesTheButtonAndTheLineFollowsTheBalance) {
  // Four records, with record 1 black-and-white; the roll balance below is stored on the other
  // three only.
  Film t(4);
  t.store(1, [](S& s) { s.mode = FilmMode::bwNegative; });
  t.select(0);
  auto* analyse = t.find<QPushButton>("Analyse Roll");
  auto* bar = t.find<QProgressBar>("rollProgress");
  // Each tuple is (done, total, expected bar maximum); a zero total still gives a maximum of 1, so
  // 0 of 0 shows an empty bar at 0 of 1.
  const std::tuple<int, int, int> progress[] = {{0, 0, 1}, {0, 1, 1}, {2, 5, 5}};
  for (const auto& [done, total, maximum] : progress) {
    t.model().setRollProgress(std::pair(done, total));
    t.settle();
    EXPECT_FALSE(analyse->isVisibleTo(t.view.get()));
    EXPECT_TRUE(bar->isVisibleTo(t.view.get()));
    EXPECT_EQ(bar->maximum(), maximum);
    EXPECT_EQ(bar->value(), done);
  }
  // No roll progress puts the button back and hides the bar.
  t.model().setRollProgress(std::nullopt);
  t.settle();
  EXPECT_TRUE(analyse->isVisibleTo(t.view.get()));
  EXPECT_FALSE(bar->isVisibleTo(t.view.get()));

  EXPECT_TRUE(t.shown("frameCountRow"));
  EXPECT_FALSE(t.shown("rollBalanceRow"));
  t.model().setMatchProgress(0.25);
  t.settle();
  EXPECT_FALSE(t.find<QPushButton>("Match Reference…")->isVisibleTo(t.view.get()));
  // Match progress of 0.25 becomes 250, so the bar counts in thousandths.
  EXPECT_EQ(t.find<QProgressBar>("matchProgress")->value(), 250);
  t.model().setMatchProgress(std::nullopt);
  t.settle();
  EXPECT_TRUE(t.find<QPushButton>("Match Reference…")->isVisibleTo(t.view.get()));

  for (size_t i : {0, 2, 3}) {
    t.store(i, [](S& s) {
      RollBalance balance;
      balance.offsets = {0, 0, 0};
      balance.ratios = {1, 1, 1};
      balance.frames = 6;
      s.rollBalance = balance;
    });
  }
  // Record 0 is selected and now has a balance, so the balance row replaces the frame count row.
  EXPECT_TRUE(t.shown("rollBalanceRow"));
  EXPECT_FALSE(t.shown("frameCountRow"));
  EXPECT_EQ(t.find<QWidget>("rollBalanceRow")->findChild<QLabel*>()->text(),
            "Using the roll's colour balance (6 frames)");
  // With three records marked, the row's Off acts on all of them at once.
  t.model().setMarked({t.session.id(0), t.session.id(2), t.session.id(3)});
  t.settle();
  QTest::mouseClick(t.find<QWidget>("rollBalanceRow")->findChild<QToolButton*>("Off"),
                    Qt::LeftButton);
  for (size_t i : {0, 2, 3}) EXPECT_FALSE(t.session.settings(i).rollBalance) << i;
  t.settle();
  EXPECT_TRUE(t.shown("frameCountRow"));
  // One undo step brings all three back.
  t.model().undo();
  for (size_t i : {0, 2, 3}) EXPECT_TRUE(t.session.settings(i).rollBalance) << i;
  EXPECT_TRUE(t.session.undoStack().empty());
}

TEST(FlatFieldRow, AMissingBlankFrameIsRedAndStays) {
  Film t(3);
  // A path inside a folder that does not exist, with a long file name that tests the elided
  // label's full text.
  const std::string missing =
      (t.session.folder / "gone" / "blank-frame-of-a-very-long-name.tif").string();
  // Record 2's own scan file serves as a blank frame that exists.
  const std::string present = t.session.model->items()[2].url.string();
  t.store(0, [&](S& s) { s.flatField = missing; });
  t.store(1, [&](S& s) { s.flatField = present; });
  t.select(0);
  auto* row = t.find<FlatFieldRow>("FlatFieldRow");
  EXPECT_TRUE(row->fileName()->isVisibleTo(t.view.get()));
  EXPECT_EQ(row->fileName()->fullText(), "blank-frame-of-a-very-long-name.tif");
  EXPECT_EQ(row->fileName()->toolTip(), "Not found: " + QString::fromStdString(missing));
  EXPECT_TRUE(paintsRed(row->fileName()));
  EXPECT_EQ(row->chooseButton()->text(), "Change…");
  EXPECT_EQ(row->offButton()->toolTip(), "Stop using Even Light Correction for this scan");
  // The missing path stays in the record: showing it red never clears it.
  EXPECT_EQ(t.session.settings(0).flatField, missing);

  t.select(1);
  EXPECT_EQ(row->fileName()->toolTip(), QString::fromStdString(present));
  EXPECT_FALSE(paintsRed(row->fileName()));

  t.model().setMarked({t.session.id(0), t.session.id(1), t.session.id(2)});
  t.settle();
  // Three marked scans switch both texts to the count wording.
  EXPECT_EQ(row->forTargets()->text(), "For the 3 Selected Scans…");
  EXPECT_EQ(row->offButton()->toolTip(),
            "Stop using Even Light Correction for the 3 selected scans");

  // Record 2 has no blank frame, so the name and Off are hidden and the button offers to choose
  // one.
  t.select(2);
  EXPECT_FALSE(row->fileName()->isVisibleTo(t.view.get()));
  EXPECT_FALSE(row->offButton()->isVisibleTo(t.view.get()));
  EXPECT_EQ(row->chooseButton()->text(), "Choose Blank Frame…");
  t.model().setMarked({});
  t.select(std::nullopt);
  // With nothing marked and nothing selected, the target text returns to the single-scan wording,
  // and no undo step was recorded along the way.
  EXPECT_EQ(row->forTargets()->text(), "For This Scan…");
  EXPECT_TRUE(t.session.undoStack().empty());
}

// Selection changes across records the controls cannot show exactly never edit them.
TEST(FilmSection, RefreshingNeverWritesAValueBack) {
  // Record 0 holds an amount with more digits than the row shows and an unknown look, record 1 an
  // amount above 100, record 2 a negative amount, so any control that clamped or rounded on
  // refresh would write a change.
  Film t;
  t.store(0, [](S& s) {
    s.lookAmount = 33.333333;
    s.filmPreset = "no-such-look";
    s.look = ScannerLook::noritsu;
  });
  t.store(1, [](S& s) {
    s.mode = FilmMode::bwNegative;
    s.lookAmount = 140;
  });
  t.store(2, [](S& s) {
    s.mode = FilmMode::positive;
    s.filmPreset = "portra400-rich";
    s.lookAmount = -3;
  });
  std::vector<S> stored;
  for (size_t i = 0; i < 3; ++i) stored.push_back(t.session.settings(i));
  // Revisits records and leaves the selection empty in between, so each record is shown more than
  // once.
  for (size_t i : {0, 1, 2, 0, 2}) t.select(i);
  t.select(std::nullopt);
  t.select(1);
  QApplication::processEvents();
  EXPECT_TRUE(t.session.undoStack().empty());
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(t.session.settings(i), stored[i]) << i;
  EXPECT_FALSE(t.model().hasUnsavedChanges());
}

}  // namespace

}  // namespace film_section_test
