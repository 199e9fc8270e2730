// The preview render loop, the full-quality pass and the key of the analysis cache.
#include <algorithm>
#include <cmath>
#include <utility>

#include "Conversion/Decoder.h"
#include "Model/AppModel.h"

namespace {

// All four are in seconds. This one is the pause after a quick pass before the loop checks whether
// edits have settled.
constexpr double kSettleWait = 0.18;
// Settings unchanged for this long count as settled, and a full-size pass is then forced. For
// example, with a change at 0 and a pause ending at 0.23, 0.23 is past 0.17, so the pass is
// forced.
constexpr double kSettledAfter = 0.17;
// While the selection changed this recently, the loop sleeps instead of rendering.
constexpr double kBrowseDebounce = 0.09;
// A settings change within this window, in hybrid mode with the scan's own image shown, gets a
// quick pass.
constexpr double kQuickWindow = 0.15;

// A conversion's picture with the measurement it was printed with.
struct Picture {
  // The measurement made in the same renderer turn as the image; the passes cache it and publish
  // it with the image.
  FilmAnalysis analysis;
  std::shared_ptr<const PreviewImage> image;
};

// When no preview image can be made from the conversion, the call fails with an encode error
// rather than returning null.
std::shared_ptr<const PreviewImage> convertToPicture(RenderCache& cache, const LinearImage& proxy,
                                                     const FilmAnalysis& analysis,
                                                     const ConversionSettings& settings,
                                                     bool applyCrop, bool addBorder) {
  auto image = PreviewImage::make(cache.convert(proxy, analysis, settings, applyCrop, addBorder));
  if (!image) throw RenderError::encode();
  return std::make_shared<const PreviewImage>(std::move(*image));
}

// Measurement, decode, conversion and picture in one turn of the renderer.
Renderer::Call<Picture> measureAndConvert(Renderer& renderer, const std::filesystem::path& url,
                                          const ConversionSettings& settings, bool applyCrop,
                                          bool addBorder) {
  // Everything is captured by value, because the work runs on the renderer's worker after this
  // call returns.
  return renderer.perform([url, settings, applyCrop, addBorder](RenderCache& cache) {
    FilmAnalysis analysis = cache.analysis(url, settings);
    const LinearImage proxy = cache.proxy(url, settings);
    auto image = convertToPicture(cache, proxy, analysis, settings, applyCrop, addBorder);
    return Picture{std::move(analysis), std::move(image)};
  });
}

}  // namespace

bool AppModel::renderLoopRuns() const {
  // A loop whose task was cancelled runs no further pass, even while its handle is kept.
  return plain_.renderTask && !plain_.renderTask.isCancelled() && !plain_.renderTask.isFinished();
}

// True while the loop runs and the selected scan's picture is not yet published; publishPreview
// sets previewImageID.
bool AppModel::firstPictureAwaited() const {
  return renderLoopRuns() && selection_ && plain_.previewImageID != selection_;
}

// Held decodes and thumbnails wait until the selected scan's first picture is shown. exchange
// empties the held list first, so each held decode is issued once.
void AppModel::resumeHeldDecodes() {
  if (firstPictureAwaited()) return;
  for (auto& [url, settings] : std::exchange(plain_.heldWarmUps, {})) {
    fastRenderer().proxy(url, settings, RenderPriority::low);
  }
  if (!plain_.thumbQueue.empty()) startThumbnails();
}

// Each request bumps renderGen, which discards any full-quality job started earlier. A detail
// render is cancelled. A running loop is not restarted; it sees renderDirty and runs another pass.
void AppModel::requestRender() {
  plain_.renderDirty = true;
  plain_.lastSettingsChange = clock().now();
  plain_.renderGen += 1;
  if (plain_.detailTask) {
    plain_.detailTask.cancel();
    setIsRenderingDetail(false);
  }
  // Without a selection, the loop is cancelled and every preview output is cleared.
  if (!selectedIndex()) {
    plain_.renderTask.cancel();
    plain_.renderTask = {};
    setPreview(nullptr);
    dropHistogram();
    setAnalysis(std::nullopt);
    setIsRendering(false);
    resumeHeldDecodes();
    return;
  }
  if (renderLoopRuns()) return;
  setIsRendering(true);
  plain_.renderTask = TaskHandle::start([this](std::stop_token stop) {
    return renderLoop(previewRenderer(), fastRenderer(), std::move(stop));
  });
}

// The loop runs while a pass is owed or the last pass was quick. After a quick pass it sleeps, and
// if edits have settled it forces a full pass, so a quick result is always followed by one.
QCoro::Task<> AppModel::renderLoop(Renderer& preview, Renderer& fast, std::stop_token stop) {
  bool lastWasQuick = false;
  while (plain_.renderDirty || lastWasQuick) {
    if (stop.stop_requested()) co_return;
    if (!plain_.renderDirty) {
      // The sleep takes the stop token, so cancellation ends the wait; the check after it leaves
      // the coroutine.
      co_await clock().sleep(seconds(kSettleWait), stop);
      if (stop.stop_requested()) co_return;
      if (!plain_.renderDirty &&
          !clock().isWithin(plain_.lastSettingsChange, seconds(kSettledAfter))) {
        plain_.renderDirty = true;
        plain_.forceFullRender = true;
      }
      continue;
    }
    // renderDirty stays set while browsing, so the pass runs once the selection has been still for
    // the debounce time.
    if (clock().isWithin(plain_.lastSelectionChange, seconds(kBrowseDebounce))) {
      co_await clock().sleep(seconds(kBrowseDebounce), stop);
      continue;
    }
    // Cleared before the pass, so an edit made during the pass sets it again and gets its own
    // pass.
    plain_.renderDirty = false;
    const std::optional<size_t> index = selectedIndex();
    // The selection went away: the loop ends through the cleanup below.
    if (!index) break;

    const ImageItem& item = items_[*index];
    // The crop is left off while crop mode is on. Hover previews of a film look or scanner change
    // only this copy, never the stored settings.
    PassInput input{item.id, item.url, item.settings, !cropMode_};
    if (hoverFilmLook_) input.settings.filmPreset = hoverFilmLook_->filmPreset;
    if (hoverScanner_) input.settings.look = *hoverScanner_;
    const PreviewMode mode = previewMode();
    // The fast preview mode renders on the light renderer; every other mode on the preview
    // renderer.
    Renderer& renderer = mode == PreviewMode::fast ? lightRenderer() : preview;
    const bool ownImageShown = preview_ && plain_.previewImageID == input.id;
    // Example: in hybrid mode, an edit 0.1 s ago with the scan's own picture showing gives a quick
    // pass. After a forced full render, or in another mode, it does not.
    const bool quick = clock().isWithin(plain_.lastSettingsChange, seconds(kQuickWindow)) &&
                       !plain_.forceFullRender && mode == PreviewMode::hybrid && ownImageShown;
    plain_.forceFullRender = false;

    const bool negative = showNegative_;
    PassEnd end = PassEnd::published;
    if (negative) {
      end = co_await negativePass(renderer, std::move(input), stop);
    } else if (quick) {
      end = co_await quickPass(preview, fast, std::move(input), stop);
    } else if (mode == PreviewMode::hybrid && ownImageShown) {
      // Hybrid mode with the scan's own picture shown, but no recent edit: the full-quality render
      // runs in the background. The loop moves on without waiting.
      handOver(input);
      lastWasQuick = false;
      continue;
    } else {
      end = co_await fullPass(renderer, std::move(input), stop);
    }
    switch (end) {
      case PassEnd::stopped:
        co_return;
      case PassEnd::published:
        lastWasQuick = quick && !negative;
        break;
      case PassEnd::failed:
        lastWasQuick = false;
        break;
      // A stale pass leaves lastWasQuick as it was.
      case PassEnd::stale:
        break;
    }
    // After the pass's publication, and so after the picture's paint: a scan just selected is
    // shown now, unless its pass was dropped.
    resumeHeldDecodes();
  }
  // Only the loop whose handle is still in renderTask may clear it; a loop cancelled meanwhile
  // has ended above without touching the model.
  if (plain_.renderTask.stopToken() != stop) co_return;
  // Only the loop that still owns renderTask gets here. It marks rendering done, releases held
  // work and starts prefetching.
  setIsRendering(false);
  plain_.renderTask = {};
  resumeHeldDecodes();
  startPrefetch();
}

// The preview and histogram are always dropped. An unreadable scan reports its error once, until a
// published picture clears the mark through setUnreadable with no reason.
void AppModel::failPass(const PassInput& input, const std::string& error, bool unreadable) {
  setPreview(nullptr);
  dropHistogram();
  if (unreadable) {
    const auto index = indexOf(input.id);
    // Read before setUnreadable, which may change the item.
    const bool reported = index && items_[*index].unreadable && items_[*index].unreadableReported;
    setUnreadable(input.id, error);
    if (reported) return;
    if (index) items_[*index].unreadableReported = true;
  }
  setErrorMessage(couldNotOpen(input.url, error));
}

// Only the file name is shown, not its folder: "Could not open a.raw: reason".
QString AppModel::couldNotOpen(const std::filesystem::path& url, const std::string& why) {
  return "Could not open " + QString::fromStdString(url.filename().string()) + ": " +
         QString::fromStdString(why);
}

std::optional<QString> AppModel::unreadableNote() const {
  const auto index = selectedIndex();
  if (!index || !items_[*index].unreadable) return std::nullopt;
  return couldNotOpen(items_[*index].url, *items_[*index].unreadable);
}

// An unchanged reason emits nothing. A cleared reason also resets the reported flag, so the next
// failure is shown again.
void AppModel::setUnreadable(const Uuid& id, std::optional<std::string> why) {
  const auto index = indexOf(id);
  if (!index) return;
  ImageItem& item = items_[*index];
  if (item.unreadable == why) return;
  if (!why) item.unreadableReported = false;
  item.unreadable = std::move(why);
  emit itemsChanged();
}

// The negative and its measurement are two renderer calls, each judged separately. The pass
// publishes as not fast.
QCoro::Task<AppModel::PassEnd> AppModel::negativePass(Renderer& renderer, PassInput input,
                                                      std::stop_token stop) {
  auto image = co_await renderer.render(input.url, input.settings, input.applyCrop);
  if (auto end = judgeRender(image, input, stop)) co_return *end;
  auto measured = co_await renderer.analysis(input.url, input.settings);
  if (auto end = judgeRender(measured, input, stop)) co_return *end;
  // The negative's measurement is not stored: it is not what a conversion printed with.
  setPreview(std::make_shared<const PreviewImage>(std::move(image.value())));
  setAnalysis(std::move(measured.value()));
  co_await publishPreview(input.id, input.url, input.settings, false, input.applyCrop, true);
  co_return stop.stop_requested() ? PassEnd::stopped : PassEnd::published;
}

QCoro::Task<AppModel::PassEnd> AppModel::quickPass(Renderer& preview, Renderer& fast,
                                                   PassInput input, std::stop_token stop) {
  // The measurement of the full-size pass, so quick and full passes print alike; a miss is
  // measured at full size and kept at once, whatever becomes of this pass.
  const std::string key = analysisCacheKey(input.url, input.settings);
  std::optional<FilmAnalysis> analysis;
  if (const auto hit = plain_.analysisCache.find(key); hit != plain_.analysisCache.end()) {
    analysis = hit->second;
  } else {
    auto measured = co_await preview.analysis(input.url, input.settings);
    if (measured.stopped() || stop.stop_requested()) co_return PassEnd::stopped;
    if (!measured.ok()) {
      co_return judgeRender(measured, input, stop).value_or(PassEnd::failed);
    }
    // Stored before converting, so a later pass finds it even when this one is dropped.
    plain_.analysisCache.insert_or_assign(key, measured.value());
    analysis = measured.value();
  }
  // Named: GCC 12 destroys a temporary lambda inside a co_await twice.
  auto converting =
      fast.perform([url = input.url, settings = input.settings, applyCrop = input.applyCrop,
                    measured = *analysis](RenderCache& cache) {
        const LinearImage proxy = cache.proxy(url, settings);
        return convertToPicture(cache, proxy, measured, settings, applyCrop, true);
      });
  // The header is read while the renderer works, not between the picture and its publication.
  const HeaderSize header = Decoder::uprightPixelSize(input.url);
  auto image = co_await std::move(converting);
  if (auto end = judgeRender(image, input, stop)) co_return *end;
  setPreview(std::move(image.value()));
  setAnalysis(std::move(*analysis));
  co_await publishPreview(input.id, input.url, input.settings, true, input.applyCrop, true, header);
  co_return stop.stop_requested() ? PassEnd::stopped : PassEnd::published;
}

QCoro::Task<AppModel::PassEnd> AppModel::fullPass(Renderer& renderer, PassInput input,
                                                  std::stop_token stop) {
  // Measurement and conversion share one renderer turn. Their measurement is cached under the same
  // key the quick pass reads.
  auto converting = measureAndConvert(renderer, input.url, input.settings, input.applyCrop, true);
  const HeaderSize header = Decoder::uprightPixelSize(input.url);
  auto picture = co_await std::move(converting);
  if (auto end = judgeRender(picture, input, stop)) co_return *end;
  plain_.analysisCache.insert_or_assign(analysisCacheKey(input.url, input.settings),
                                        picture.value().analysis);
  setPreview(std::move(picture.value().image));
  setAnalysis(std::move(picture.value().analysis));
  co_await publishPreview(input.id, input.url, input.settings, false, input.applyCrop, true,
                          header);
  co_return stop.stop_requested() ? PassEnd::stopped : PassEnd::published;
}

// A newer hand-over cancels the older job. The generation captured here lets the job notice any
// later requestRender.
void AppModel::handOver(const PassInput& input) {
  plain_.fullJob.cancel();
  const int64_t generation = plain_.renderGen;
  plain_.fullJob = TaskHandle::start([this, input, generation](std::stop_token stop) {
    return fullQualityJob(previewRenderer(), input.url, input.settings, input.applyCrop, true,
                          generation, input.id, std::move(stop));
  });
}

// The result is published only when the job was not stopped, the render succeeded, no request came
// since and the same scan is still selected.
QCoro::Task<> AppModel::fullQualityJob(Renderer& renderer, std::filesystem::path url,
                                       ConversionSettings settings, bool applyCrop, bool addBorder,
                                       int64_t generation, Uuid id, std::stop_token stop) {
  auto converting = measureAndConvert(renderer, url, settings, applyCrop, addBorder);
  const HeaderSize header = Decoder::uprightPixelSize(url);
  auto picture = co_await std::move(converting);
  // Failures are silent: the quick pass's image stays until the next request renders again.
  if (stop.stop_requested() || !picture.ok()) co_return;
  if (plain_.renderGen != generation) co_return;
  if (selection_ != id) co_return;
  plain_.analysisCache.insert_or_assign(analysisCacheKey(url, settings), picture.value().analysis);
  setPreview(std::move(picture.value().image));
  setAnalysis(std::move(picture.value().analysis));
  co_await publishPreview(id, url, settings, false, applyCrop, addBorder, header);
}

// Clears the scan's unreadable mark, starts the histogram and records whose picture is shown. It
// then works out the displayed pixel size, and for non-fast pictures it starts detail and reads
// the proxy size.
QCoro::Task<> AppModel::publishPreview(Uuid id, std::filesystem::path url,
                                       ConversionSettings settings, bool fast, bool applyCrop,
                                       bool addBorder, std::optional<HeaderSize> header) {
  setUnreadable(id, std::nullopt);
  setPreviewIsFast(fast);
  if (preview_) startHistogram(preview_);
  // Only non-fast pictures refresh the before image, and only while a compare mode is on.
  if (!fast && compareMode_ != CompareMode::off) renderBefore();
  plain_.previewImageID = id;
  setPreviewIsUncropped(!applyCrop);
  if (!plain_.isRotating) setLiveRotation(0);
  // The size as the picture stands: the file's own orientation first, then the record's turns.
  if (!header) header = Decoder::uprightPixelSize(url);
  // Example: a 6000×4000 header turned one quarter gives 4000×6000. A half-by-half crop gives
  // 2000×3000, and a 5% border adds round(2000·5/100) = 100 on each side, giving 2200×3200.
  if (const HeaderSize& size = *header) {
    auto [w, h] = *size;
    if (settings.rotationQuarterTurns % 2 != 0) std::swap(w, h);
    if (applyCrop) {
      const NormRect crop = analysis_ ? analysis_->crop : NormRect::full;
      w *= crop.w;
      h *= crop.h;
      if (addBorder && settings.border != BorderStyle::none) {
        const double percent =
            std::isnan(settings.borderSize) ? 0 : std::clamp(settings.borderSize, 0.0, 50.0);
        const double b = std::round(std::min(w, h) * percent / 100);
        w += 2 * b;
        h += 2 * b;
      }
    }
    setFullPixelSize({w, h});
  }
  // A quick pass stops here: no detail render and no proxy size.
  if (fast) co_return;
  if (plain_.wantsDetail) startDetailRender();
  Renderer& renderer = previewMode() == PreviewMode::fast ? lightRenderer() : previewRenderer();
  auto proxy = co_await renderer.proxy(url, settings);
  if (proxy.ok()) {
    setProxySize(
        QSize(static_cast<int>(proxy.value().width()), static_cast<int>(proxy.value().height())));
  }
}

// The fields are joined with '|': path, quarter turns, mirroring, the settings' analysis key and
// the preview mode. For example: /s/a.raw|1|false|…|false. Fast mode keeps its own entries apart
// from the others.
std::string AppModel::analysisCacheKey(const std::filesystem::path& url,
                                       const ConversionSettings& settings) const {
  std::string key = url.string();
  key += '|' + std::to_string(settings.rotationQuarterTurns);
  key += settings.mirrored ? "|true|" : "|false|";
  key += settings.analysisKey();
  key += previewMode() == PreviewMode::fast ? "|true" : "|false";
  return key;
}
