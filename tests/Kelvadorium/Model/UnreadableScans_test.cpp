// Scans whose files cannot be read, in a roll of readable ones: marked once a render finds them
// unreadable, they are no frames to count, measure, crop or export; a dust find on one is an
// error, not "no dust"; its error alert comes once and the preview says why afterwards, with no
// histogram; undoing a roll-wide step keeps the scan in view.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Model/AppModel.h"
#include "TestSupport/ScanFixtures.h"
#include "TestSupport/TempDir.h"
#include "Testing/TestServices.h"

namespace unreadable_scans_test {

namespace fs = std::filesystem;

namespace {

// Four readable colour negatives, a1 to a4, then three files that cannot be read: an empty TIFF,
// a text file named .jpg and a DNG cut to an eighth. Added as a folder, the question answered,
// a1 selected and every thumbnail made.
struct MixedRoll {
  MixedRoll() {
    const fs::path roll = dir / "roll";
    ScanFixtures::writeUnreadableScans(roll);
    for (const char* name : {"a1.tif", "a2.tif", "a3.tif", "a4.tif"}) {
      ScanFixtures::writeTiff(roll / name, {});
    }
    model = std::make_unique<AppModel>(services.services());
    model->addScans({roll});
    model->answerFilmType(FilmMode::colorNegative);
    settle();
  }
  ~MixedRoll() {
    VirtualClock::settle();
    model.reset();
  }

  void settle() { services.clock.advance(seconds(2)); }
  const ImageItem& item(size_t i) const { return model->items()[i]; }
  void show(size_t i) {
    model->setSelection(item(i).id);
    settle();
  }

  TempDir dir;
  TestServices services;
  std::unique_ptr<AppModel> model;
};

constexpr size_t readable = 4;
constexpr size_t scans = 7;

}  // namespace

TEST(UnreadableScans, AreMarkedByTheirThumbnailWithTheDecodersWords) {
  MixedRoll r;
  ASSERT_EQ(r.model->items().size(), scans);
  for (size_t i = 0; i < scans; ++i) {
    SCOPED_TRACE(r.item(i).url.filename().string());
    EXPECT_EQ(r.item(i).thumbnailFailed, i >= readable);
    EXPECT_EQ(r.item(i).unreadable.has_value(), i >= readable);
  }
  EXPECT_FALSE(r.model->errorMessage());
}

// The Film section's count, Auto-Crop for all and Export All leave them out, and the count agrees
// with the frames the analysis then measured.
TEST(UnreadableScans, AreNoFramesToCountCropOrExport) {
  MixedRoll r;
  r.show(3);
  EXPECT_EQ(r.model->rollFrames().size(), readable);

  r.model->autoCropAll();
  EXPECT_EQ(r.model->notice(), "Auto-crop on for 4 images.");
  for (size_t i = readable; i < scans; ++i) EXPECT_FALSE(r.item(i).settings.autoCrop) << i;

  r.model->exportAll();
  ASSERT_TRUE(r.model->exportRequest());
  std::vector<fs::path> exported;
  for (const ImageItem& item : *r.model->exportRequest()) exported.push_back(item.url.filename());
  EXPECT_EQ(exported, (std::vector<fs::path>{"a1.tif", "a2.tif", "a3.tif", "a4.tif"}));
  r.model->setExportRequest(std::nullopt);

  r.model->analyseRoll();
  r.settle();
  EXPECT_EQ(r.model->notice(),
            "Roll colour balance measured on 4 frames and applied to them. Ctrl+Z undoes it.");
  for (size_t i = readable; i < scans; ++i) EXPECT_FALSE(r.item(i).settings.rollBalance) << i;

  // Undoing the roll's step keeps the frame in view: no jump, no alert.
  r.model->undo();
  r.settle();
  EXPECT_EQ(r.model->selection(), r.item(3).id);
  for (size_t i = 0; i < readable; ++i) EXPECT_FALSE(r.item(i).settings.rollBalance) << i;
  EXPECT_FALSE(r.model->errorMessage());
  r.model->redo();
  r.settle();
  EXPECT_EQ(r.model->selection(), r.item(3).id);
}

// One visit raises the alert; later visits only say why in the preview area.
TEST(UnreadableScans, RaiseTheirAlertOnceAndThenSayWhyInThePreview) {
  MixedRoll r;
  EXPECT_FALSE(r.model->unreadableNote());
  for (size_t i = readable; i < scans; ++i) {
    SCOPED_TRACE(r.item(i).url.filename().string());
    const QString why = AppModel::couldNotOpen(r.item(i).url, r.item(i).unreadable.value_or(""));
    r.show(i);
    EXPECT_FALSE(r.model->preview());
    EXPECT_EQ(r.model->errorMessage(), why);
    EXPECT_EQ(r.model->unreadableNote(), why);
    r.model->setErrorMessage(std::nullopt);
    r.show(0);
    EXPECT_FALSE(r.model->unreadableNote());
    r.show(i);
    EXPECT_FALSE(r.model->preview());
    EXPECT_FALSE(r.model->errorMessage());
    EXPECT_EQ(r.model->unreadableNote(), why);
  }
}

// The histogram is the picture's: a scan that cannot be read shows none, at its first visit and
// at later ones, and a readable scan brings its own back.
TEST(UnreadableScans, ShowNoHistogram) {
  MixedRoll r;
  for (size_t i = readable; i < scans; ++i) {
    SCOPED_TRACE(r.item(i).url.filename().string());
    for (int visit = 0; visit < 2; ++visit) {
      r.show(0);
      ASSERT_TRUE(r.model->histogram());
      r.show(i);
      EXPECT_FALSE(r.model->preview());
      EXPECT_FALSE(r.model->histogram()) << "visit " << visit;
      r.model->setErrorMessage(std::nullopt);
    }
  }
}

// A scan that could not be read was not searched: an error, not "no dust".
TEST(UnreadableScans, FindDustOnOneIsAnError) {
  MixedRoll r;
  for (size_t i = readable; i < scans; ++i) {
    const ImageItem& scan = r.item(i);
    SCOPED_TRACE(scan.url.filename().string());
    r.show(i);
    r.model->setErrorMessage(std::nullopt);
    r.model->setNotice(std::nullopt);
    r.model->findDust();
    r.settle();
    EXPECT_FALSE(r.model->isFindingDust());
    EXPECT_TRUE(r.model->dustCandidates().empty());
    EXPECT_FALSE(r.model->notice());
    ASSERT_TRUE(scan.unreadable);
    EXPECT_EQ(r.model->errorMessage(), "Could not look for dust on " +
                                           QString::fromStdString(scan.url.filename().string()) +
                                           ": " + QString::fromStdString(*scan.unreadable));
  }
}

// The mark lasts until a render of the file succeeds: a file put right is a frame again.
TEST(UnreadableScans, AFileThatReadsAgainLosesItsMark) {
  MixedRoll r;
  r.show(4);
  r.model->setErrorMessage(std::nullopt);
  ScanFixtures::writeTiff(r.item(4).url, {});
  r.model->refreshThumbnail(r.item(4).id);
  r.settle();
  EXPECT_FALSE(r.item(4).unreadable);
  EXPECT_FALSE(r.item(4).thumbnailFailed);
  EXPECT_EQ(r.model->rollFrames().size(), readable + 1);
  // Unreadable again: a first failure after that raises the alert again.
  std::ofstream(r.item(4).url, std::ios::trunc).close();
  r.show(0);
  r.show(4);
  EXPECT_TRUE(r.item(4).unreadable);
  EXPECT_TRUE(r.model->errorMessage());
}

}  // namespace unreadable_scans_test
