// Measuring across scans: even light, roll analysis, reference matching and copying the look.
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <exception>
#include <functional>
#include <utility>

#include "Conversion/Decoder.h"
#include "Conversion/FlatField.h"
#include "Driver/ReferenceMatch.h"
#include "Model/AppModel.h"
#include "Model/LookCopy.h"
#include "Model/MatchScale.h"
#include "Model/MeasuringMessages.h"
#include "Model/ProjectMessages.h"
#include "Model/RollFrames.h"
#include "Model/ScanPath.h"

namespace fs = std::filesystem;

namespace {

// The wait cursor while the GUI thread measures; nothing without a GUI application (tests).
class BusyCursor {
 public:
  // Records whether the running application is a QGuiApplication. The qobject_cast gives null both
  // for a plain QCoreApplication and when there is no application at all, so in either case no
  // cursor is set.
  BusyCursor() : shown_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    if (shown_) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  }
  // Restores only a cursor this object set, so the application's override-cursor stack stays
  // balanced. The destructor also runs when the guarded work throws.
  ~BusyCursor() {
    if (shown_) QGuiApplication::restoreOverrideCursor();
  }
  // Copying is refused because a copy would restore the override cursor a second time.
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  // Set once in the constructor and read by the destructor.
  bool shown_;
};

// What a reference match works on, copied when it starts.
struct MatchRequest {
  fs::path photo;
  fs::path scan;
  ConversionSettings settings;
  // Checked by applyMatch against the scan selected when the result arrives, so a result for
  // another scan is dropped.
  Uuid id;
};

// Runs `work` on the GUI thread after what was posted before it, while the model lives. The
// application object outlives every model, so the call is never posted to a dead receiver; once
// the application is gone (a match still running at exit) nothing is posted.
void postToModel(const QPointer<AppModel>& model, std::function<void(AppModel&)> work) {
  QCoreApplication* application = QCoreApplication::instance();
  if (!application) return;
  QMetaObject::invokeMethod(
      application,
      [model, work = std::move(work)] {
        // The QPointer is tested when the call runs, not when it is posted, so work posted before
        // the model went away is skipped.
        if (model) work(*model);
      },
      Qt::QueuedConnection);
}

// Clearing the progress ends the match, and startReferenceMatch refuses to start while it is set.
// Every failure path therefore goes through here or clears it directly.
void endMatchWithNotice(AppModel& model, const QString& notice) {
  model.setMatchProgress(std::nullopt);
  model.setNotice(notice);
}

// The progress is cleared even when the result is not applied, so a changed selection still ends
// the match, silently and without a notice.
void applyMatch(AppModel& model, const MatchRequest& request,
                const ReferenceMatch::Result& result) {
  model.setMatchProgress(std::nullopt);
  const std::optional<size_t> index = model.selectedIndex();
  if (!index || model.items()[*index].id != request.id) return;
  model.applyMatchedSettings(result.settings);
  model.setNotice(
      MeasuringMessages::matched(ProjectMessages::displayName(request.photo), result.samePicture,
                                 MeasuringMessages::matchPercent(result.before, result.after)));
}

// The match off the GUI thread. The scan is decoded as previews and exports decode it, blank
// frame included, so the fitted record fits what they show.
void runReferenceMatch(const QPointer<AppModel>& model, const MatchRequest& request) {
  // Held in optionals because each read can throw. Each step has its own try, so the notice names
  // the file that failed: the photo, then the scan.
  std::optional<ReferencePicture> photo;
  try {
    photo.emplace(ReferencePicture::read(request.photo));
  } catch (const std::exception&) {
    postToModel(model,
                [](AppModel& m) { endMatchWithNotice(m, MeasuringMessages::unreadablePhoto()); });
    return;
  }
  std::optional<LinearImage> scan;
  try {
    // The decode scale comes from the scan's own pixel size as the decoder reports it. The decode
    // is corrected with the request's settings, including any blank frame.
    scan.emplace(FlatField::decodeCorrected(request.scan, request.settings,
                                            MatchScale::forSize(Decoder::pixelSize(request.scan))));
  } catch (const std::exception&) {
    const QString name = ProjectMessages::displayName(request.scan);
    postToModel(model, [name](AppModel& m) {
      endMatchWithNotice(m, MeasuringMessages::unreadableScan(name));
    });
    return;
  }
  try {
    const ReferenceMatch::Result result =
        ReferenceMatch::match(*scan, request.settings, *photo, [&](double progress) {
          // One queued call per progress report, run in posting order, so progress only moves
          // forward on the GUI thread.
          postToModel(model, [progress](AppModel& m) {
            // A report that arrives after the end is ignored.
            if (m.matchProgress()) m.setMatchProgress(progress);
          });
        });
    // The request and the result are captured by copy, because the worker's locals are gone by the
    // time the GUI thread runs the call.
    postToModel(model, [request, result](AppModel& m) { applyMatch(m, request, result); });
  } catch (const std::exception&) {
    // Out of memory while printing: the match ends without a result.
    postToModel(model, [](AppModel& m) { m.setMatchProgress(std::nullopt); });
  }
}

}  // namespace

// forAll is passed through unchanged to setFlatField, which chooses between every scan and the
// current targets.
QCoro::Task<> AppModel::chooseBlankFrame(bool forAll) {
  DialogService::OpenPanel panel;
  panel.message = QStringLiteral(
      "Choose the blank frame: shot with the same lens, aperture, distance and light as the "
      "scans, with no film (or clear film base) in the holder");
  panel.prompt = QStringLiteral("Use for Even Light Correction");
  panel.files = true;
  panel.folders = false;
  panel.multiple = false;
  // The panel opens in the selected scan's folder; with nothing selected it uses the dialog's
  // default.
  if (const auto index = selectedIndex()) panel.directory = items_[*index].url.parent_path();
  QPointer<AppModel> self(this);
  const std::vector<fs::path> chosen = co_await dialogs().openPanel(std::move(panel));
  // After the await the model may be gone, hence the QPointer check. An empty choice means the
  // panel was cancelled, and nothing changes.
  if (!self || chosen.empty()) co_return;
  setFlatField(chosen.front(), forAll);
}

// With no url, even light is turned off for the targets. With a url, the gain map is built first,
// so a blank frame that cannot be used fails before any scan changes. cornerLevel is set only on
// that path, and is read only when url is present.
void AppModel::setFlatField(std::optional<fs::path> url, bool forAll) {
  std::optional<float> cornerLevel;
  if (url) {
    url = ScanPath::normal(*url);
    try {
      // The gain map is computed on the GUI thread. The wait cursor shows for its duration and is
      // restored by the destructor even when it throws.
      const BusyCursor busy;
      cornerLevel = FlatField::gainMap(*url, 0, false).cornerLevel;
    } catch (const FlatField::FlatError& error) {
      setErrorMessage(QString::fromUtf8(error.what()));
      return;
    } catch (const std::exception&) {
      setErrorMessage(QStringLiteral("The blank frame could not be used."));
      return;
    }
  }
  std::vector<Uuid> targets;
  // forAll covers every scan in the session; otherwise the targets are those targetIDs returns.
  if (forAll) {
    for (const ImageItem& item : items_) targets.push_back(item.id);
  } else {
    targets = targetIDs();
  }
  // The path travels as a string; nullopt clears the setting on each target.
  applyFlatField(targets, url ? std::optional<std::string>(url->string()) : std::nullopt);
  telemetry().record(url ? QStringLiteral("flatField.on") : QStringLiteral("flatField.off"));
  // The count is of scans targeted, not of scans whose setting actually changed.
  if (url) setNotice(MeasuringMessages::flatFieldSet(targets.size(), *cornerLevel));
}

// Copies, not references: the roll job keeps them while items_ may change under it.
std::vector<ImageItem> AppModel::rollFrames() const {
  std::vector<ImageItem> frames;
  for (size_t index : RollFrames::pick(items_, selectedIndex(), marked_)) {
    frames.push_back(items_[index]);
  }
  return frames;
}

// The frame check comes before the running check. Fewer than two frames therefore always shows the
// notice, even while a roll analysis runs.
void AppModel::analyseRoll() {
  std::vector<ImageItem> frames = rollFrames();
  if (frames.size() < 2) {
    setNotice(MeasuringMessages::rollNeedsFrames());
    return;
  }
  // rollProgress_ is non-null exactly while a job runs, so a second request is ignored. It is set
  // before the task starts, which closes that window.
  if (rollProgress_) return;
  setRollProgress(std::pair{0, static_cast<int>(frames.size())});
  plain_.rollTask = TaskHandle::start([this, frames = std::move(frames)](std::stop_token stop) {
    return rollJob(frames, std::move(stop));
  });
}

// Each frame's analysis is awaited in turn, and the progress rises by one per frame whether the
// frame was measured or failed. For example, with five frames the progress goes from 0 of 5 to 5
// of 5.
QCoro::Task<> AppModel::rollJob(std::vector<ImageItem> frames, std::stop_token stop) {
  const int total = static_cast<int>(frames.size());
  std::vector<FilmAnalysis> measured;
  for (int i = 0; i < total; ++i) {
    ConversionSettings own = frames[static_cast<size_t>(i)].settings;
    // Each frame is measured without its roll balance, so what is learned does not feed on a
    // balance already applied.
    own.rollBalance.reset();
    // One frame at a time, so the preview's own passes run between them.
    RenderResult<FilmAnalysis> result =
        co_await previewRenderer().analysis(frames[static_cast<size_t>(i)].url, own);
    // Stopped: the model is going away.
    if (result.stopped() || stop.stop_requested()) co_return;
    // Failed frames are left out of the learning, and only decode errors mark a scan unreadable.
    // The frame is still counted in the progress.
    if (result.ok()) measured.push_back(std::move(result.value()));
    if (result.decodeError()) setUnreadable(frames[static_cast<size_t>(i)].id, result.errorText());
    setRollProgress(std::pair{i + 1, total});
  }
  // Progress is cleared before learning. When learn gives nothing, the job ends with no notice and
  // no change.
  setRollProgress(std::nullopt);
  const std::optional<RollBalance> balance = RollBalance::learn(measured);
  if (!balance) co_return;
  std::vector<Uuid> ids;
  for (const ImageItem& frame : frames) ids.push_back(frame.id);
  // Scans removed meanwhile are passed over.
  applyRollBalance(ids, *balance);
  // The notice reports the frame count the balance gives, which can be lower than the number of
  // frames picked.
  setNotice(MeasuringMessages::rollMeasured(static_cast<int>(balance->frames)));
}

QCoro::Task<> AppModel::chooseReferencePhoto() {
  // Without a selected scan, there is nothing to match and no panel is shown.
  if (!selectedIndex()) co_return;
  DialogService::OpenPanel panel;
  panel.title = QStringLiteral("Match Reference Photo");
  panel.message = QStringLiteral(
      "Choose a photo to match: the lab's scan of this frame, or any photo with the look you "
      "want.");
  panel.files = true;
  panel.folders = false;
  panel.multiple = false;
  // The panel offers only extensions the decoder reads as images.
  for (const std::string& extension : Decoder::imageExtensions()) {
    panel.extensions.append(QString::fromStdString(extension));
  }
  QPointer<AppModel> self(this);
  const std::vector<fs::path> chosen = co_await dialogs().openPanel(std::move(panel));
  if (!self || chosen.empty()) co_return;
  startReferenceMatch(chosen.front());
}

// Telemetry is recorded before the checks, so a refused request is counted too.
void AppModel::startReferenceMatch(const fs::path& url) {
  telemetry().record(QStringLiteral("matchReference"));
  const std::optional<size_t> index = selectedIndex();
  // One match at a time: matchProgress_ stays set from here until a posted call clears it.
  if (!index || matchProgress_) return;
  // Set to zero before the worker starts, so a second call arriving at once is refused.
  setMatchProgress(0.0);
  const ImageItem& item = items_[*index];
  // The scan's path, settings and id are copied now; later edits to the scan do not reach the
  // running match.
  MatchRequest request{url, item.url, item.settings, item.id};
  QPointer<AppModel> self(this);
  // The match runs on Qt's global thread pool. It reaches the model only through postToModel.
  QThreadPool::globalInstance()->start(
      [self, request = std::move(request)] { runReferenceMatch(self, request); });
}

// The look is copied from the selected scan. LookCopy::carried merges it into each other scan's
// own settings, and editScans applies the result to every scan.
void AppModel::copyLookToAll() {
  const std::optional<size_t> index = selectedIndex();
  if (!index) return;
  const ConversionSettings look = items_[*index].settings;
  const Uuid selected = items_[*index].id;
  std::vector<Uuid> others;
  for (const ImageItem& item : items_) {
    if (item.id != selected) others.push_back(item.id);
  }
  // One undo group: the copy replaces every other scan's look at once.
  editScans(others, [&look](ConversionSettings& settings) {
    settings = LookCopy::carried(look, settings);
  });
  // A selected scan exists here, so items_ holds at least one scan and size minus one cannot wrap.
  // For example, four scans give three copies.
  setNotice(MeasuringMessages::lookCopied(items_.size() - 1));
}
