/*
 * Implements the tables declared alongside: `flagsOf` reads the model once into a `PreviewFlags`
 * value, and every other function is a pure decision over that value. The order of the `if` tests
 * encodes which mode wins when several flags are set at once.
 */
#include "Preview/PreviewLayers.h"

#include "Model/AppModel.h"

namespace PreviewLayers {

PreviewFlags flagsOf(const AppModel& model) {
  PreviewFlags f;
  f.hasScans = !model.items().empty();
  f.cropMode = model.cropMode();
  f.wbPickMode = model.wbPickMode();
  f.dodgeMode = model.dodgeMode();
  f.redEyeMode = model.redEyeMode();
  f.spotMode = model.spotMode();
  f.showNegative = model.showNegative();
  f.previewIsUncropped = model.previewIsUncropped();
  f.dustWaiting = !model.dustCandidates().empty();
  f.compareMode = model.compareMode();
  f.hasBefore = model.currentBeforePreview() != nullptr;
  f.showClipping = model.showClipping();
  // A null histogram or an empty mask both count as having no clip mask.
  f.hasClipMask = model.histogram() && !model.histogram()->clipMask.isNull();
  return f;
}

OverlayKind toolOverlay(const PreviewFlags& f) {
  // Pick mode outranks everything except crop mode.
  if (f.wbPickMode && !f.cropMode) return OverlayKind::wbPick;
  // During cropping with the cropped preview still shown, no overlay is drawn, and the modes below
  // are not reached.
  if (f.cropMode) return f.previewIsUncropped ? OverlayKind::crop : OverlayKind::none;
  if (f.dustWaiting) return OverlayKind::dust;
  if (f.dodgeMode) return OverlayKind::dodgeBurn;
  if (f.redEyeMode) return OverlayKind::redEye;
  if (f.spotMode) return OverlayKind::spot;
  return OverlayKind::none;
}

bool beforeHalf(const PreviewFlags& f) {
  return f.compareMode == CompareMode::split && f.hasBefore && !f.cropMode;
}

bool divider(const PreviewFlags& f) { return beforeHalf(f) && !f.spotMode && !f.wbPickMode; }

bool clipMask(const PreviewFlags& f) { return f.showClipping && f.hasClipMask && !f.cropMode; }

bool anyToolMode(const PreviewFlags& f) {
  return f.cropMode || f.spotMode || f.dodgeMode || f.wbPickMode || f.redEyeMode;
}

// In the bar table, unlike the overlay table, the before note outranks dust, and red eye comes
// before dodge & burn.
BarKind bar(const PreviewFlags& f) {
  if (!f.hasScans) return BarKind::none;
  if (f.cropMode) return BarKind::crop;
  if (f.wbPickMode) return BarKind::wbPick;
  if (f.compareMode == CompareMode::before) return BarKind::beforeNote;
  if (f.dustWaiting) return BarKind::dust;
  if (f.redEyeMode) return BarKind::redEye;
  if (f.dodgeMode) return BarKind::dodgeBurn;
  if (f.spotMode) return BarKind::heal;
  if (f.showNegative) return BarKind::negativeNote;
  return BarKind::none;
}

int loupeBottomMargin(const PreviewFlags& f) {
  // 58 points clears the taller bars; 14 points is the plain corner margin.
  return f.cropMode || f.spotMode || f.showNegative ? 58 : 14;
}

// For example, in an 800 × 600 pane a 200 × 30 loupe at margin 14 sits at (586, 556). With a bar
// whose top is at 560, the two overlap, so the bottom becomes 600 − 560 + 10 = 50. That gives y =
// 520, leaving the loupe's bottom edge 10 points above the bar.
QRect loupePlace(const PreviewFlags& f, QSize pane, QSize loupe, const QRect& bar) {
  constexpr int rightMargin = 14;
  constexpr int aboveBar = 10;  // what the one-line crop bar leaves below the 58 pt
  auto placed = [&](int bottom) {
    return QRect(pane.width() - rightMargin - loupe.width(),
                 pane.height() - bottom - loupe.height(), loupe.width(), loupe.height());
  };
  const QRect atMargin = placed(loupeBottomMargin(f));
  if (bar.isEmpty() || !atMargin.intersects(bar)) return atMargin;
  return placed(pane.height() - bar.top() + aboveBar);
}

QString badgeText(bool isRendering, bool isRenderingDetail) {
  // Empty while the main render runs and when no detail render runs.
  return isRenderingDetail && !isRendering ? QStringLiteral("Rendering full resolution…")
                                           : QString();
}

}  // namespace PreviewLayers
