// The rows of the inspector that start the session's measuring and batch actions, driven as the
// user drives them on a session of tiny generated scans: the even-light menu through the open
// panel to the measured blank frame, the roll analysis from its button to the balance line, the
// reference match from its button through its progress, and the two buttons that copy the look
// and the film information to the other scans.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "Inspector/ElidedLabel.h"
#include "Inspector/FlatFieldRow.h"
#include "InspectorSession.h"
#include "PaintedRed.h"
#include "TestSupport/ScanFixtures.h"
#include "ViewKit/MenuButton.h"

namespace measuring_rows_test {

namespace fs = std::filesystem;

namespace {

using S = ConversionSettings;

// A 16-bit linear blank frame whose light falls off from the middle to `corner` in the corners.
void writeBlankFrame(const fs::path& path, double corner) {
  // The frame is 96 by 64, so the divisors 48 and 32 below are its half-width and half-height.
  // They map pixel centres onto -1..1 on each axis.
  ScanFixtures::Tiff tiff;
  tiff.width = 96;
  tiff.height = 64;
  tiff.bitsPerSample = 16;
  tiff.icc = ScanFixtures::linearDisplayP3Profile();
  tiff.pattern = [corner](int64_t x, int64_t y) {
    const double X = (static_cast<double>(x) + 0.5) / 48 - 1;
    const double Y = (static_cast<double>(y) + 0.5) / 32 - 1;
    // Brightness is 0.8 at the middle and falls with the squared distance from it. In a corner
    // X²+Y² is close to 2, which gives 0.8 × corner, so a corner value of 0.88 makes the corners
    // 12% darker than the middle.
    const auto v = static_cast<float>(0.8 * (1 - (1 - corner) * (X * X + Y * Y) / 2));
    return std::array<float, 4>{v, v, v, 1};
  };
  ScanFixtures::writeTiff(path, tiff);
}

// A small colour negative in place of scan `index`, before anything reads it.
void writeNegative(InspectorSession& t, size_t index) {
  ScanFixtures::Negative negative;
  negative.width = 150;
  negative.height = 100;
  negative.edgeSoftness = 2;
  // Each scan's first base density component is 0.02 higher than the previous scan's, so index 2
  // adds 0.04 and no two generated negatives are the same.
  negative.baseDensity[0] += 0.02 * static_cast<double>(index);
  // The negative is written to the path the session already holds for that scan, which is why this
  // must run before anything reads the scan.
  ScanFixtures::writeNegativeTiff(t.model().items()[index].url, negative);
}

// Large colour blocks that share nothing with a scan: a photo whose mood is matched.
void writeMoodPhoto(const fs::path& path) {
  ScanFixtures::Png png;
  png.width = 120;
  png.height = 80;
  // Blocks are 20 pixels wide and 40 tall and alternate like a chequerboard. On the 120 by 80
  // photo that is six columns in two rows, with (0,0) light and (20,0) dark.
  png.pattern = [](int64_t x, int64_t y) {
    return (x / 20 + y / 40) % 2 == 0 ? std::array<float, 4>{0.95f, 0.85f, 0.6f, 1}
                                      : std::array<float, 4>{0.7f, 0.5f, 0.4f, 1};
  };
  ScanFixtures::writePng(path, png);
}

// Adds the shortcuts the tests below share to the session fixture; it reuses the session's
// constructor, whose first argument is the number of scans.
struct Rows : InspectorSession {
  using InspectorSession::InspectorSession;
  // Open panels take their answers from openAnswers in order and record each request in openAsked.
  // With no answer queued the panel counts as cancelled, as the first test shows.
  ScriptedDialogs& dialogs() { return session.services.dialogs; }
  // An absent notice reads as an empty string, so comparisons need no optional check.
  QString notice() const { return session.model->notice().value_or(QString()); }
  // Visibility is measured against the view, not the screen: a widget counts as visible when it
  // and its parents up to the view are shown.
  bool visible(QWidget* widget) const { return widget->isVisibleTo(view.get()); }
  // Replaces the whole marked set, so an empty list clears every mark and actions fall back to the
  // selected scan. The settle lets the rows relabel before the test reads them.
  void mark(std::initializer_list<size_t> indexes) {
    std::set<Uuid> ids;
    for (size_t i : indexes) ids.insert(session.id(i));
    model().setMarked(ids);
    settle();
  }
  // Runs what the click started (renderer work, queued events) to its end, then refreshes.
  void finish() {
    VirtualClock::settle();
    settle();
  }
};

// ---- Even light ---------------------------------------------------------------------------------

TEST(FlatFieldRow, TheMenuMeasuresTheChosenFrameForTheTargetsOrForEveryScan) {
  // Four scans; the next two lines select scan 1 and mark scans 1 and 2, so the marks make the
  // target count 2.
  Rows t(4);
  const fs::path blank = t.session.folder / "blank.tif";
  const fs::path wider = t.session.folder / "other blank.tif";
  writeBlankFrame(blank, 0.88);
  writeBlankFrame(wider, 0.7);
  t.select(1);
  t.mark({1, 2});
  auto* row = t.find<FlatFieldRow>("FlatFieldRow");
  ASSERT_EQ(row->forTargets()->text(), "For the 2 Selected Scans…");

  // Cancelling the panel changes nothing.
  row->forTargets()->trigger();
  // No answer was queued, so the panel is cancelled: it was asked once, nothing reaches the undo
  // stack and the button keeps its first label.
  t.finish();
  EXPECT_EQ(t.dialogs().openAsked.size(), 1u);
  EXPECT_TRUE(t.session.undoStack().empty());
  EXPECT_EQ(row->chooseButton()->text(), "Choose Blank Frame…");

  t.dialogs().openAnswers.push_back({blank});
  row->forTargets()->trigger();
  t.finish();
  // The panel opens in the session folder.
  EXPECT_EQ(t.dialogs().openAsked.back().directory, t.session.folder.path());
  // Only the two targets, 1 and 2, take the frame; scans 0 and 3 stay without one.
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(t.session.settings(i).flatField,
              i == 1 || i == 2 ? std::optional(blank.string()) : std::nullopt)
        << i;
  }
  // The 12% follows from the 0.88 corner value written above.
  EXPECT_EQ(t.notice(),
            "Even Light Correction set for 2 scans. The corners were 12% darker than the middle; "
            "that is now corrected.");
  EXPECT_TRUE(t.visible(row->fileName()));
  EXPECT_EQ(row->fileName()->fullText(), "blank.tif");
  EXPECT_EQ(row->fileName()->toolTip(), QString::fromStdString(blank.string()));
  EXPECT_FALSE(paintsRed(row->fileName()));
  EXPECT_EQ(row->chooseButton()->text(), "Change…");
  EXPECT_EQ(row->offButton()->toolTip(),
            "Stop using Even Light Correction for the 2 selected scans");

  // For every scan, marked or not, as one more undo group.
  t.dialogs().openAnswers.push_back({wider});
  // forAll ignores the marks and sets every scan, replacing the frame on 1 and 2 as well. It makes
  // a second undo group, which the undo steps at the end unwind one at a time.
  row->forAll()->trigger();
  t.finish();
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(t.session.settings(i).flatField, wider.string()) << i;
  EXPECT_EQ(row->fileName()->fullText(), "other blank.tif");

  // "Off" without marks: only the selected scan.
  t.mark({});
  t.select(3);
  EXPECT_EQ(row->offButton()->toolTip(), "Stop using Even Light Correction for this scan");
  QTest::mouseClick(row->offButton(), Qt::LeftButton);
  t.settle();
  EXPECT_EQ(t.session.settings(3).flatField, std::nullopt);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(t.session.settings(i).flatField, wider.string()) << i;
  // Once the selected scan has no frame, the name and the off button hide.
  EXPECT_FALSE(t.visible(row->fileName()));
  EXPECT_FALSE(t.visible(row->offButton()));
  EXPECT_EQ(row->chooseButton()->text(), "Choose Blank Frame…");

  // The first undo reverts the Off, so scan 3 gets the wider frame back.
  t.model().undo();
  t.settle();
  EXPECT_EQ(t.session.settings(3).flatField, wider.string());
  EXPECT_EQ(row->fileName()->fullText(), "other blank.tif");
  // The second undo reverts the for-all step and returns each scan to what the first choice left:
  // no frame on 3 and the first blank on 1.
  t.model().undo();
  t.settle();
  EXPECT_EQ(t.session.settings(3).flatField, std::nullopt);
  EXPECT_EQ(t.session.settings(1).flatField, blank.string());
}

TEST(FlatFieldRow, AnUnusableFrameChangesNothingAndAMovedOneTurnsRed) {
  // Two answers are queued at once and used in order: the blank by the first trigger and the text
  // file by the second.
  Rows t(2);
  const fs::path blank = t.session.folder / "blank.tif";
  const fs::path text = t.session.folder / "notes.tif";
  writeBlankFrame(blank, 0.9);
  // Text in a file named like an image; measuring it fails below.
  std::ofstream(text) << "not a picture\n";
  t.select(0);
  auto* row = t.find<FlatFieldRow>("FlatFieldRow");
  t.dialogs().openAnswers.push_back({blank});
  t.dialogs().openAnswers.push_back({text});
  row->forTargets()->trigger();
  t.finish();
  ASSERT_EQ(t.session.settings(0).flatField, blank.string());

  // Measuring the text file fails. An error is shown, neither scan changes, and the undo stack
  // keeps only the first choice.
  row->forAll()->trigger();
  t.finish();
  EXPECT_TRUE(t.model().errorMessage().has_value());
  EXPECT_EQ(t.session.settings(0).flatField, blank.string());
  EXPECT_EQ(t.session.settings(1).flatField, std::nullopt);
  EXPECT_EQ(t.session.undoStack().size(), 1u);
  EXPECT_EQ(row->fileName()->fullText(), "blank.tif");

  // Moved away after it was chosen: red at the next refresh, and kept in the record.
  fs::rename(blank, t.session.folder / "moved.tif");
  // Selecting away and back makes the row rebuild for scan 0, and that is when it finds the file
  // missing.
  t.select(1);
  t.select(0);
  EXPECT_TRUE(paintsRed(row->fileName()));
  EXPECT_EQ(row->fileName()->toolTip(), "Not found: " + QString::fromStdString(blank.string()));
  EXPECT_EQ(t.session.settings(0).flatField, blank.string());
}

// ---- Roll analysis --------------------------------------------------------------------------

TEST(RollRows, TheButtonMeasuresTheRollWhileTheBarFollowsIt) {
  Rows t(4);
  // Scan 3 becomes a positive on the next line, so the three colour negatives form the roll and
  // the count line says 3.
  for (size_t i = 0; i < 4; ++i) writeNegative(t, i);
  t.store(3, [](S& s) { s.mode = FilmMode::positive; });
  t.select(0);
  auto* countLine = t.find<QWidget>("frameCountRow")->findChild<QLabel*>();
  EXPECT_EQ(countLine->text(), "3 frames would be used.");
  auto* analyse = t.find<QPushButton>("Analyse Roll");
  auto* bar = t.find<QProgressBar>("rollProgress");

  // What the row shows at each step the model publishes.
  struct Seen {
    bool button;
    bool bar;
    int value;
    int maximum;
  };
  std::vector<Seen> seen;
  QObject::connect(&t.model(), &AppModel::rollProgressChanged, t.view.get(), [&] {
    // Forcing the refresh makes the snapshot show the row as this step leaves it, not as the
    // previous step did.
    t.view->refreshNow();
    seen.push_back({t.visible(analyse), t.visible(bar), bar->value(), bar->maximum()});
  });
  QTest::mouseClick(analyse, Qt::LeftButton);
  // The button is gone at once: a second analysis cannot be started from here.
  t.settle();
  EXPECT_FALSE(t.visible(analyse));
  t.finish();

  // Five notifications: one for each value 0 to 3 on a bar whose maximum is the frame count 3,
  // then a last one when the analysis ends and the button returns.
  ASSERT_EQ(seen.size(), 5u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(seen[i].button) << i;
    EXPECT_TRUE(seen[i].bar) << i;
    EXPECT_EQ(seen[i].value, i) << i;
    EXPECT_EQ(seen[i].maximum, 3) << i;
  }
  EXPECT_TRUE(seen.back().button);
  EXPECT_FALSE(seen.back().bar);

  EXPECT_EQ(t.notice(),
            "Roll colour balance measured on 3 frames and applied to them. Ctrl+Z undoes it.");
  EXPECT_TRUE(t.shown("rollBalanceRow"));
  EXPECT_FALSE(t.shown("frameCountRow"));
  EXPECT_EQ(t.find<QWidget>("rollBalanceRow")->findChild<QLabel*>()->text(),
            "Using the roll's colour balance (3 frames)");
  // The positive scan is outside the roll and gets no balance.
  EXPECT_EQ(t.session.settings(3).rollBalance, std::nullopt);
  // The slide is a roll of its own, too short to measure.
  t.select(3);
  EXPECT_TRUE(t.shown("frameCountRow"));
  EXPECT_EQ(countLine->text(), "1 frame would be used.");
  QTest::mouseClick(analyse, Qt::LeftButton);
  t.finish();
  EXPECT_EQ(t.notice(), "Roll Analysis needs at least two colour frames of the same film type.");
  EXPECT_TRUE(t.visible(analyse));
  EXPECT_EQ(t.session.settings(3).rollBalance, std::nullopt);

  // One undo step takes the balance off the three frames.
  t.select(0);
  t.model().undo();
  t.settle();
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(t.session.settings(i).rollBalance, std::nullopt) << i;
  EXPECT_TRUE(t.shown("frameCountRow"));
}

// ---- Reference match ------------------------------------------------------------------------

TEST(ReferenceRow, TheButtonAsksForAPhotoAndShowsTheMatchUntilItEnds) {
  Rows t(2);
  writeNegative(t, 0);
  writeNegative(t, 1);
  const fs::path photo = t.session.folder / "mood.png";
  writeMoodPhoto(photo);
  t.select(0);
  auto* match = t.find<QPushButton>("Match Reference…");
  auto* bar = t.find<QProgressBar>("matchProgress");
  auto* row = t.find<QWidget>("referenceMatchRow");
  // The label is found by its text while no match runs, so it exists even when hidden, and the
  // later visibility checks refer to this same widget.
  QLabel* matching = nullptr;
  for (QLabel* label : row->findChildren<QLabel*>()) {
    if (label->text() == "Matching…") matching = label;
  }
  ASSERT_NE(matching, nullptr);

  // Cancelled: no match starts.
  QTest::mouseClick(match, Qt::LeftButton);
  t.settle();
  EXPECT_EQ(t.dialogs().openAsked.size(), 1u);
  EXPECT_TRUE(t.visible(match));
  EXPECT_FALSE(t.visible(bar));

  std::vector<int> values;
  // Connected only after the cancelled try. It records the bar's value at each progress step while
  // the bar is shown.
  QObject::connect(&t.model(), &AppModel::matchProgressChanged, t.view.get(), [&] {
    t.view->refreshNow();
    if (t.visible(bar)) values.push_back(bar->value());
  });
  t.dialogs().openAnswers.push_back({photo});
  QTest::mouseClick(match, Qt::LeftButton);
  t.settle();
  EXPECT_FALSE(t.visible(match));
  EXPECT_TRUE(t.visible(bar));
  EXPECT_TRUE(t.visible(matching));

  QElapsedTimer timer;
  timer.start();
  // The match is waited for in real time: events are pumped in 20 ms waits until the model drops
  // its progress, giving up after 120 seconds.
  while (t.model().matchProgress() && timer.elapsed() < 120000) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  // Waiting for the pool and then processing events once more delivers any result still queued
  // from a worker thread before the checks run.
  QThreadPool::globalInstance()->waitForDone();
  QApplication::processEvents();
  t.settle();

  // Progress starts at 0 and never goes back, and the bar counts in thousandths up to 1000.
  ASSERT_GE(values.size(), 2u);
  EXPECT_EQ(values.front(), 0);
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  EXPECT_EQ(bar->maximum(), 1000);
  EXPECT_TRUE(t.visible(match));
  EXPECT_FALSE(t.visible(bar));
  EXPECT_FALSE(t.visible(matching));
  // The photo shares no content with the scan, so the notice opens with that verdict; the full
  // text is printed on failure.
  EXPECT_TRUE(t.notice().startsWith("mood.png is a different picture")) << t.notice().toStdString();
  // Only the selected scan takes the match, as a single undo step; scan 1 keeps its default
  // settings.
  EXPECT_NE(t.session.settings(0), S{});
  EXPECT_EQ(t.session.settings(1), S{});
  EXPECT_EQ(t.session.undoStack().size(), 1u);
}

// ---- Copying to the other scans --------------------------------------------------------------

TEST(ExportBatchSection, ApplyingTheLookCopiesItToEveryOtherScanAsOneUndoStep) {
  // Scan 0 holds the look and a rotation, scan 2 has a crop and a red-eye fix of its own, and scan
  // 4 already matches the look.
  Rows t(5);
  const NormRect crop{0.1, 0.1, 0.5, 0.5};
  const RedEye eye{Uuid::random(), 0.4, 0.4, 0.02};
  t.store(0, [](S& s) {
    s.exposure = 0.7;
    s.filmPreset = "portra400-rich";
    s.rotationQuarterTurns = 1;
  });
  t.store(2, [&](S& s) {
    s.crop = crop;
    s.redEyes = {eye};
  });
  // Already the same look: counted all the same.
  t.store(4, [](S& s) {
    s.exposure = 0.7;
    s.filmPreset = "portra400-rich";
  });
  t.select(0);
  QTest::mouseClick(t.find<QPushButton>("Apply These Settings to All Images"), Qt::LeftButton);
  t.settle();
  EXPECT_EQ(t.notice(),
            "Look copied to 4 other images (crop, rotation and healed spots stay per image).");
  // Exposure and preset reach scans 1 to 4, but rotation does not: every other scan keeps 0
  // quarter turns.
  for (size_t i = 1; i < 5; ++i) {
    EXPECT_EQ(t.session.settings(i).exposure, 0.7) << i;
    EXPECT_EQ(t.session.settings(i).filmPreset, "portra400-rich") << i;
    EXPECT_EQ(t.session.settings(i).rotationQuarterTurns, 0) << i;
  }
  // Scan 2's own crop and red-eye fix survive the copy.
  EXPECT_EQ(t.session.settings(2).crop, crop);
  EXPECT_EQ(t.session.settings(2).redEyes, std::vector<RedEye>{eye});
  // One undo puts scans 1 to 3 back to exposure 0 and leaves scan 4 at its own 0.7. Nothing
  // remains to undo after it, so the copy was a single step and the stored settings added none.
  t.model().undo();
  for (size_t i : {1, 2, 3}) EXPECT_EQ(t.session.settings(i).exposure, 0) << i;
  EXPECT_EQ(t.session.settings(4).exposure, 0.7);
  EXPECT_FALSE(t.model().canUndo());
}

TEST(ExportBatchSection, ALeftOutScanIsNotAskedForByExportAll) {
  Rows t(3);
  t.select(1);
  // The checkbox acts on the selected scan, 1.
  auto* skip = t.find<QCheckBox>("Leave Out of Export All");
  auto requested = [&t] {
    std::vector<Uuid> ids;
    for (const ImageItem& item : t.model().exportRequest().value()) ids.push_back(item.id);
    return ids;
  };
  // Checking it leaves scan 1 out, so the request names scans 0 and 2 in order.
  QTest::mouseClick(skip, Qt::LeftButton);
  t.model().exportAll();
  EXPECT_EQ(requested(), (std::vector<Uuid>{t.session.id(0), t.session.id(2)}));
  // The request is cleared so that the next exportAll sets a fresh one.
  t.model().setExportRequest(std::nullopt);
  t.settle();
  // Unchecking brings scan 1 back, so all three scans are requested.
  QTest::mouseClick(skip, Qt::LeftButton);
  t.model().exportAll();
  EXPECT_EQ(requested().size(), 3u);
}

TEST(FilmInfoSection, ApplyingToTheRollCountsOnlyTheScansItChanges) {
  Rows t(3, {"Film Info"});
  // All three scans share the camera and each has notes of its own.
  for (size_t i = 0; i < 3; ++i) {
    t.store(i, [i](S& s) {
      s.filmInfo.camera = "Pentax 67";
      s.filmInfo.notes = "frame " + std::to_string(i);
    });
  }
  t.select(0);
  auto* apply = t.find<QPushButton>("Apply Film Info to Whole Roll");
  // None of the copied fields differ, so no scan is counted and the notice says so.
  QTest::mouseClick(apply, Qt::LeftButton);
  EXPECT_EQ(t.notice(), "The other scans already have this film info.");

  // Scan 2 now has a different camera, which makes it the one scan that changes.
  t.store(2, [](S& s) { s.filmInfo.camera = "Mamiya 7"; });
  QTest::mouseClick(apply, Qt::LeftButton);
  EXPECT_EQ(t.notice(),
            "Film info copied to 1 other scan (shutter speed, aperture and notes stay per photo).");

  QLineEdit* film = t.find<QLineEdit>("Film");
  QLineEdit* shutter = t.find<QLineEdit>("Shutter speed");
  // Film now differs on both other scans. The shutter speed typed on scan 0 is not copied, and
  // neither are the notes.
  QTest::keyClicks(film, "Portra 400");
  QTest::keyClicks(shutter, "1/60");
  QTest::mouseClick(apply, Qt::LeftButton);
  EXPECT_EQ(t.notice(),
            "Film info copied to 2 other scans (shutter speed, aperture and notes stay per "
            "photo).");
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(t.session.settings(i).filmInfo.film, "Portra 400") << i;
    EXPECT_EQ(t.session.settings(i).filmInfo.shutter, "") << i;
    EXPECT_EQ(t.session.settings(i).filmInfo.notes, "frame " + std::to_string(i)) << i;
  }
  // Neither the typed edits nor the copies add to the undo stack.
  EXPECT_TRUE(t.session.undoStack().empty());
  // Selecting scan 2 shows the copied film and an empty shutter speed in the fields.
  t.select(2);
  EXPECT_EQ(film->text(), "Portra 400");
  EXPECT_EQ(shutter->text(), "");
}

}  // namespace

}  // namespace measuring_rows_test
