// The model as it starts: what a launch reads from the settings file and writes back, the state
// right after start-up, the observed setters, and destruction in the middle of a render.
#include "Model/AppModel.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <condition_variable>
#include <mutex>

#include "Export/ExportOptions.h"
#include "TestSupport/ScanFixtures.h"
#include "TestSupport/TempDir.h"
#include "Testing/TestServices.h"

namespace app_model_test {

namespace {

// Reads the whole settings file, or gives an empty array when it cannot be opened, so a launch
// that never wrote the file reads as empty text.
QByteArray settingsText(const TestServices& services) {
  QFile file(services.settingsPath());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One launch per row: the settings file's text, then what the model reads after start-up.
TEST(AppModelStartUp, ReadsStoredPreferencesOrTheirDefaults) {
  // Each row holds a trace name, the settings file's text before launch, and the preview mode,
  // heal tool and export options the model must report afterwards.
  struct Case {
    const char* name;
    const char* file;
    PreviewMode previewMode;
    SpotKind healTool;
    ExportOptions exportOptions;
  };
  // The expected options for the last row, whose stored JSON sets only the suffix; every other
  // field keeps its default, so it compares equal to a default ExportOptions with "_web" as
  // suffix.
  ExportOptions suffixed;
  suffixed.suffix = "_web";
  const std::vector<Case> cases = {
      {"first launch", "", PreviewMode::hybrid, SpotKind::heal, {}},
      {"legacy full", "[General]\nfullRenderPreview=true\n", PreviewMode::full, SpotKind::heal, {}},
      {"legacy false",
       "[General]\nfullRenderPreview=false\n",
       PreviewMode::hybrid,
       SpotKind::heal,
       {}},
      {"stored wins over legacy",
       "[General]\nfullRenderPreview=true\npreviewMode=fast\n",
       PreviewMode::fast,
       SpotKind::heal,
       {}},
      {"invalid mode, legacy decides",
       "[General]\nfullRenderPreview=true\npreviewMode=quick\n",
       PreviewMode::full,
       SpotKind::heal,
       {}},
      {"invalid mode, no legacy",
       "[General]\npreviewMode=Full\n",
       PreviewMode::hybrid,
       SpotKind::heal,
       {}},
      {"heal tool ai", "[General]\nhealTool=ai\n", PreviewMode::hybrid, SpotKind::heal, {}},
      {"heal tool clone", "[General]\nhealTool=clone\n", PreviewMode::hybrid, SpotKind::clone, {}},
      {"heal tool fill", "[General]\nhealTool=fill\n", PreviewMode::hybrid, SpotKind::fill, {}},
      {"export options empty",
       "[General]\nexportOptions=@ByteArray()\n",
       PreviewMode::hybrid,
       SpotKind::heal,
       {}},
      {"export options no object",
       "[General]\nexportOptions=@ByteArray([1,2])\n",
       PreviewMode::hybrid,
       SpotKind::heal,
       {}},
      {"export options stored",
       "[General]\nexportOptions=@ByteArray({\\\"suffix\\\":\\\"_web\\\"})\n", PreviewMode::hybrid,
       SpotKind::heal, suffixed},
  };
  // Every row builds its own TestServices, so one launch's settings file never carries into the
  // next row.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestServices services;
    services.writeSettingsFile(c.file);
    AppModel model(services.services());
    EXPECT_EQ(model.previewMode(), c.previewMode);
    EXPECT_EQ(model.healTool(), c.healTool);
    EXPECT_EQ(model.storedExportOptions(), c.exportOptions);
    // Read after construction, so the text holds whatever start-up wrote back to the file.
    const QByteArray text = settingsText(services);
    // The older key is only read; the mode's default is never written; "ai" is written back.
    EXPECT_FALSE(model.preferences().contains("previewMode") &&
                 !QByteArray(c.file).contains("previewMode"));
    // The legacy key is in the file after start-up exactly when the row's input had it: start-up
    // neither removes it nor adds it.
    EXPECT_EQ(text.contains("fullRenderPreview"), QByteArray(c.file).contains("fullRenderPreview"));
    // The "heal tool ai" row expects SpotKind::heal, so the stored value must now read
    // healTool=heal instead of ai.
    if (QByteArray(c.file).contains("healTool=ai")) {
      EXPECT_TRUE(text.contains("healTool=heal"));
    }
  }
}

// No settings file is written, so every value here is the built-in default of a first launch.
TEST(AppModelStartUp, FirstLaunchDefaultsAndInitialState) {
  TestServices services;
  AppModel model(services.services());
  EXPECT_EQ(model.layout(), AppLayout::standard);
  EXPECT_EQ(model.defaultMode(), FilmMode::colorNegative);
  EXPECT_EQ(model.defaultLook(), ScannerLook::neutral);
  EXPECT_TRUE(model.askFilmType());
  EXPECT_TRUE(model.saveSidecars());
  EXPECT_EQ(model.copyPartsStore(), "film,basic,colour,curves,effects");
  EXPECT_EQ(model.spotBrush(), 0.008);
  EXPECT_EQ(model.spotFeather(), 25);
  EXPECT_EQ(model.spotOpacity(), 100);
  EXPECT_EQ(model.dodgeSize(), 0.03);
  EXPECT_EQ(model.dodgeFeather(), 50);
  EXPECT_EQ(model.dodgeShape(), DodgeShape::brush);
  EXPECT_FALSE(model.dodgeOutside());
  EXPECT_EQ(model.redEyeSize(), 0.012);
  EXPECT_EQ(model.dustSensitivity(), 0.5);
  EXPECT_EQ(model.lastExportPath(), std::filesystem::path());
  EXPECT_EQ(model.storedExportOptions(), ExportOptions{});

  // Both are empty optionals: no scan is selected, and so there is no index either.
  EXPECT_FALSE(model.selection());
  EXPECT_FALSE(model.selectedIndex());
  EXPECT_TRUE(model.marked().empty());
  EXPECT_EQ(model.zoom(), 1);
  EXPECT_EQ(model.splitPosition(), 0.5);
  EXPECT_EQ(model.proxySize(), QSize(3, 2));
  // Browsing starts forward, with one thumbnail column.
  EXPECT_EQ(model.plain().browseDirection, 1);
  EXPECT_EQ(model.plain().thumbColumns, 1);
  EXPECT_TRUE(model.showInspector());
  EXPECT_FALSE(model.canUndo());
  EXPECT_FALSE(model.canRedo());
  EXPECT_EQ(model.compareMode(), CompareMode::off);
  EXPECT_FALSE(model.plain().lastSettingsChange);
  // Binds each renderer by reference together with the long edge and capacity it must report.
  struct Sizes {
    Renderer& renderer;
    int64_t longEdge, capacity;
  };
  for (const Sizes& s :
       {Sizes{model.detailRenderer(), 1000000, 1}, Sizes{model.previewRenderer(), 2400, 4},
        Sizes{model.fastRenderer(), 1200, 4}, Sizes{model.lightRenderer(), 1600, 6},
        Sizes{model.thumbRenderer(), 320, 400}}) {
    // For example the thumbnail renderer must report a long edge of 320 and a capacity of 400, the
    // detail renderer 1000000 and 1.
    EXPECT_EQ(s.renderer.longEdge(), s.longEdge);
    EXPECT_EQ(s.renderer.capacity(), s.capacity);
  }
  // Nothing is written by a first launch.
  EXPECT_TRUE(settingsText(services).isEmpty());
}

// Each setter stores its enum under its name, e.g. layout=filmstrip, and a second model built on
// the same services reads the values back.
TEST(AppModelStartUp, EnumsAreStoredAsTheirRawValues) {
  TestServices services;
  {
    // The inner scope ends this model's life before the file is read below.
    AppModel model(services.services());
    model.setLayout(AppLayout::filmstrip);
    model.setDefaultMode(FilmMode::bwNegative);
    model.setDefaultLook(ScannerLook::noritsu);
    model.setHealTool(SpotKind::clone);
    model.setDodgeShape(DodgeShape::radial);
    model.setPreviewMode(PreviewMode::fast);
  }
  const QByteArray text = settingsText(services);
  for (const char* line : {"layout=filmstrip", "defaultMode=bwNegative", "defaultLook=noritsu",
                           "healTool=clone", "dodgeShape=radial", "previewMode=fast"}) {
    EXPECT_TRUE(text.contains(line)) << line << "\n" << text.constData();
  }
  AppModel again(services.services());
  EXPECT_EQ(again.layout(), AppLayout::filmstrip);
  EXPECT_EQ(again.previewMode(), PreviewMode::fast);
}

// currentModel gives a guarded pointer: null before any model exists, the live model while it
// lives, and null again once it is destroyed, without keeping it alive.
TEST(AppModelStartUp, CurrentModelFollowsTheModelWithoutKeepingIt) {
  TestServices services;
  EXPECT_TRUE(AppModel::currentModel().isNull());
  auto model = std::make_unique<AppModel>(services.services());
  EXPECT_EQ(AppModel::currentModel().data(), model.get());
  model.reset();
  EXPECT_TRUE(AppModel::currentModel().isNull());
}

// Observers run on every write, also of an equal value: a binding that writes the selection
// again must still reset the scan's view state.
TEST(AppModelState, SettersAnnounceEveryWrite) {
  TestServices services;
  AppModel model(services.services());
  QSignalSpy selection(&model, &AppModel::selectionChanged);
  QSignalSpy cropMode(&model, &AppModel::cropModeChanged);
  QSignalSpy previewMode(&model, &AppModel::previewModeChanged);
  const Uuid id = Uuid::random();
  // The same id written twice must raise selectionChanged twice.
  model.setSelection(id);
  model.setSelection(id);
  // Both writes repeat the start-up values, yet each still raises its signal once.
  model.setCropMode(false);
  model.setPreviewMode(PreviewMode::hybrid);
  EXPECT_EQ(selection.count(), 2);
  EXPECT_EQ(cropMode.count(), 1);
  EXPECT_EQ(previewMode.count(), 1);
  ImageItem first;
  first.url = "/scans/a.tif";
  ImageItem second;
  second.url = "/scans/b.tif";
  // The list's order gives the index: selecting the second item reports 1.
  model.setItems({first, second});
  model.setSelection(second.id);
  EXPECT_EQ(model.selectedIndex(), 1u);
  // An id not in the list leaves the selection set but gives no index.
  model.setSelection(Uuid::random());
  EXPECT_FALSE(model.selectedIndex());
}

// The model goes while its preview renderer decodes and a coroutine waits for it: inside the
// destructor the tasks' waits end first, then the renderers go and their waiting callers resume
// stopped; nothing runs afterwards (clean under ASan).
TEST(AppModelLifetime, DestroyedMidRender) {
  // A real TIFF on disk, so the library backend can decode it once the hook lets go.
  TempDir dir;
  const auto file = dir / "a.tif";
  ScanFixtures::writeTiff(file, {});
  TestServices services;
  std::mutex mutex;
  std::condition_variable changed;
  bool decoding = false;
  bool finish = false;
  // The decode hook reports that decoding has begun, blocks the render thread until the test sets
  // finish, then hands the work to the library backend.
  services.renderBackend.decode = [&](const std::filesystem::path& url,
                                      const ConversionSettings& settings, double scale) {
    {
      std::unique_lock lock(mutex);
      decoding = true;
      changed.notify_all();
      // The predicate keeps a spurious wake-up from ending the wait early.
      changed.wait(lock, [&] { return finish; });
    }
    return RenderCache::libraryBackend().decode(url, settings, scale);
  };
  auto model = std::make_unique<AppModel>(services.services());
  const ConversionSettings defaults;
  std::vector<std::string> outcomes;
  // The tasks capture the raw pointer because the unique_ptr is reset while they are still
  // suspended.
  AppModel* raw = model.get();
  // When stopped, the task records "stopped" if the image reports a stopped render and "late" if a
  // finished image arrived anyway; only an unstopped task clears isRendering.
  raw->plain().renderTask = TaskHandle::start([&, raw](std::stop_token stop) -> QCoro::Task<> {
    auto image = co_await raw->previewRenderer().render(file, defaults, true);
    if (stop.stop_requested()) {
      outcomes.push_back(image.stopped() ? std::string("stopped") : std::string("late"));
      co_return;
    }
    raw->setIsRendering(false);
  });
  // Waits 0.6 s on the test clock; the clock does not move before the reset, so the only way for
  // this wait to end is being stopped.
  auto thumbnails = TaskHandle::start([&, raw](std::stop_token stop) -> QCoro::Task<> {
    co_await raw->clock().sleep(seconds(0.6), stop);
    outcomes.push_back(std::string("thumbnail wait ended"));
  });
  // Stored in the model so that its destructor ends the wait.
  raw->plain().thumbTask = thumbnails;
  {
    // The main thread waits until the render is inside decode, then releases it, so the model goes
    // while that render is still in flight.
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return decoding; });
    finish = true;
    changed.notify_all();
  }
  model.reset();
  // The thumbnail wait ends before the render resumes stopped, and neither task reaches "late" or
  // setIsRendering on the destroyed model.
  EXPECT_EQ(outcomes, (std::vector<std::string>{"thumbnail wait ended", "stopped"}));
  // Advancing past the 0.6 s wait after destruction adds no outcome, and the clock has no waits
  // left.
  services.clock.advance(seconds(1));
  EXPECT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(services.clock.pendingWaits(), 0u);
}

}  // namespace

}  // namespace app_model_test
