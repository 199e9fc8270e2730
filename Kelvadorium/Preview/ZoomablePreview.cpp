/*
 * Shows the current scan's preview in a zoomable, pannable widget and sends pointer, scroll,
 * pinch, key and tooltip input either to the model's zoom and pan or to one active overlay. Each
 * listed model signal runs refresh, which rebuilds the tool overlay and split divider when the
 * mode flags change, republishes the fitted geometry and the wish for a detailed preview, then
 * repaints. Painting draws a shadow at or below the fitted zoom, the chosen picture, an optional
 * before half and clipping blocks, then the overlays in fitted-picture points scaled by the zoom.
 * A pan press outranks overlays; otherwise pressed_ keeps the overlay that took a press until its
 * release and hovered_ the one under the pointer, while pushed cursors outrank an overlay's own
 * cursor.
 */
#include "Preview/ZoomablePreview.h"

#include <QGuiApplication>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QScreen>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "Model/AppModel.h"
#include "Model/ZoomGeometry.h"
#include "Preview/CropOverlay.h"
#include "Preview/DodgeBurnOverlay.h"
#include "Preview/DustOverlay.h"
#include "Preview/PreviewCalls.h"
#include "Preview/RedEyeOverlay.h"
#include "Preview/SplitDivider.h"
#include "Preview/SpotOverlay.h"
#include "Preview/WBPickOverlay.h"
#include "Preview/ZoomEventCatcher.h"
#include "Rendering/PreviewImage.h"

namespace {

// A drag pans once it has gone this far from its press.
constexpr double panThreshold = 2;
// A pinch zooms once its magnifications add up to this.
constexpr double pinchThreshold = 0.01;
// The picture's shadow at the fitted zoom: black at opacity 0.5, 12 pt of blur, 4 pt down.
constexpr double shadowOpacity = 0.5;
constexpr double shadowRadius = 12;
constexpr double shadowDrop = 4;

// The shadow's opacity from the outline outwards, a blur of about half its radius.
QGradientStops shadowStops() {
  // Half the shadow opacity sits at the outline: 0.25 there, then 0.15, 0.075 and 0.03 at the
  // quarter stops, reaching 0 at the far end.
  const double edge = shadowOpacity / 2;
  return {{0.0, QColor::fromRgbF(0, 0, 0, edge)},
          {0.25, QColor::fromRgbF(0, 0, 0, edge * 0.6)},
          {0.5, QColor::fromRgbF(0, 0, 0, edge * 0.3)},
          {0.75, QColor::fromRgbF(0, 0, 0, edge * 0.12)},
          {1.0, QColor::fromRgbF(0, 0, 0, 0)}};
}

}  // namespace

// Wires the catcher's callbacks to scroll zoom, brush resizing, browse keys and the space key, and
// connects every listed model signal to refresh; the closing refresh builds the overlays for the
// state the model already has.
ZoomablePreview::ZoomablePreview(AppModel& model, const PreviewCalls& calls, QWidget* parent)
    : QWidget(parent),
      model_(model),
      calls_(calls),
      pixmaps_(this, [this] { update(); }),
      catcher_(new ZoomEventCatcher(*this)) {
  setObjectName("ZoomablePreview");
  // A replaceable factory: refresh builds a spot overlay only while it is set.
  makeSpotOverlay = [](AppModel& shown) { return std::make_unique<SpotOverlay>(shown); };
  setMouseTracking(true);
  // Every paint covers the whole update rect, with the backdrop when there is nothing to show, so
  // Qt need not clear first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  catcher_->onScroll = [this](const ScrollZoom::Scroll& scroll) { return onScroll(scroll); };
  // The catcher gets the model's answer back for the bracket keys and the browse keys.
  catcher_->onBracket = [this](bool larger) { return model_.resizeBrush(larger); };
  catcher_->onBrowseKey = [this](BrowseKey key, bool shift) {
    return model_.handleBrowseKey(key, shift);
  };
  catcher_->onSpace = [this](bool down) { onSpace(down); };
  for (auto changed : {&AppModel::previewChanged,
                       &AppModel::beforePreviewChanged,
                       &AppModel::detailPreviewChanged,
                       &AppModel::compareModeChanged,
                       &AppModel::splitPositionChanged,
                       &AppModel::zoomChanged,
                       &AppModel::panChanged,
                       &AppModel::liveRotationChanged,
                       &AppModel::cropModeChanged,
                       &AppModel::wbPickModeChanged,
                       &AppModel::dodgeModeChanged,
                       &AppModel::redEyeModeChanged,
                       &AppModel::spotModeChanged,
                       &AppModel::previewIsUncroppedChanged,
                       &AppModel::dustCandidatesChanged,
                       &AppModel::itemsChanged,
                       &AppModel::selectionChanged,
                       &AppModel::showNegativeChanged,
                       &AppModel::analysisChanged,
                       &AppModel::fullPixelSizeChanged,
                       &AppModel::previewIsFastChanged,
                       &AppModel::showClippingChanged,
                       &AppModel::histogramChanged}) {
    connect(&model_, changed, this, &ZoomablePreview::refresh);
  }
  refresh();
}

ZoomablePreview::~ZoomablePreview() {
  endGestures();
  catcher_->setActive(false);
}

// Nothing without a main preview, even if before or detail previews exist; in before mode the
// before preview wins if present, otherwise a detail preview wins over the plain one.
std::shared_ptr<const PreviewImage> ZoomablePreview::picture() const {
  if (!model_.preview()) return nullptr;
  if (model_.compareMode() == CompareMode::before) {
    if (auto before = model_.currentBeforePreview()) return before;
  }
  if (auto detail = model_.currentDetailPreview()) return detail;
  return model_.preview();
}

QSizeF ZoomablePreview::fittedSize() const {
  const auto& shown = model_.preview();
  if (!shown) return {};
  // Pixel sizes beyond int range are clamped to INT32_MAX for QSize; the fit always uses the main
  // preview's size, whichever picture is drawn.
  const QSize pixels(static_cast<int>(std::min<int64_t>(shown->width(), INT32_MAX)),
                     static_cast<int>(std::min<int64_t>(shown->height(), INT32_MAX)));
  return PreviewFit::fittedSize(QSizeF(size()), pixels, model_.cropMode());
}

PreviewFit::Placement ZoomablePreview::placement() const {
  // Zoom is floored at 0.01 here as in painting and in pointer frames, so drawing and pointer
  // mapping share one scale.
  return {QSizeF(size()), fittedSize(), std::max(model_.zoom(), 0.01), model_.pan(),
          PreviewFit::centringOffset(model_.cropMode())};
}

// Widget coordinates into fitted-picture points, the space overlays and insidePicture work in.
QPointF ZoomablePreview::overlayPoint(QPointF p) const {
  return PreviewFit::overlayPoint(placement(), p);
}

// Fitted-picture points back into widget coordinates; paintEvent places the frame at the image of
// (0,0).
QPointF ZoomablePreview::widgetPoint(QPointF p) const {
  return PreviewFit::areaPoint(placement(), p);
}

double ZoomablePreview::backingScale() const {
  // The widget's screen is asked only when a primary screen exists; otherwise no ratio is passed
  // on.
  const QScreen* shown = QGuiApplication::primaryScreen() ? screen() : nullptr;
  return PreviewFit::backingScale(shown ? std::optional(shown->devicePixelRatio()) : std::nullopt);
}

void ZoomablePreview::refresh() {
  flags_ = PreviewLayers::flagsOf(model_);
  const OverlayKind kind = PreviewLayers::toolOverlay(flags_);
  if (kind != overlayKind_) {
    // Pointers to the old overlay are dropped before it goes, so no later event reaches it.
    if (pressed_ == tool_.get()) pressed_ = nullptr;
    if (hovered_ == tool_.get()) hovered_ = nullptr;
    overlayKind_ = kind;
    // refresh can run while a call into the old overlay is still on the stack (a release that ends
    // its mode), so it is destroyed later from the event loop.
    retire(std::move(tool_));
    if (kind == OverlayKind::wbPick) tool_ = std::make_unique<WBPickOverlay>(calls_);
    if (kind == OverlayKind::crop) tool_ = makeCropOverlay();
    if (kind == OverlayKind::dust) tool_ = std::make_unique<DustOverlay>(model_);
    if (kind == OverlayKind::dodgeBurn) tool_ = std::make_unique<DodgeBurnOverlay>(model_);
    if (kind == OverlayKind::redEye) tool_ = std::make_unique<RedEyeOverlay>(model_);
    // Any other kind leaves tool_ empty.
    if (kind == OverlayKind::spot && makeSpotOverlay) tool_ = makeSpotOverlay(model_);
    if (tool_) {
      tool_->setRepaint([this] { update(); });
      tool_->setRepaintArea([this](const QRectF& area) {
        // Two pixels more each way for antialiased edges.
        const QRectF mapped(widgetPoint(area.topLeft()), widgetPoint(area.bottomRight()));
        // The mapped corners may come out reversed, hence normalized; if they map to (120,70) and
        // (140,90), the update covers x 118 to 142 and y 68 to 92.
        update(mapped.normalized().toAlignedRect().adjusted(-2, -2, 2, 2));
      });
    }
  }
  // Crop arguments are refreshed on every model change, not only when the overlay is new.
  if (auto* crop = dynamic_cast<CropOverlay*>(tool_.get())) giveCropArguments(*crop);
  beforeHalf_ = PreviewLayers::beforeHalf(flags_);
  clipMask_ = PreviewLayers::clipMask(flags_);
  const bool divider = PreviewLayers::divider(flags_);
  // The divider is built or dropped only when its need changes, so a drag on it survives unrelated
  // refreshes.
  if (divider != bool(divider_)) {
    if (pressed_ == divider_.get()) pressed_ = nullptr;
    if (hovered_ == divider_.get()) hovered_ = nullptr;
    retire(std::move(divider_));
    if (divider) divider_ = std::make_unique<SplitDivider>(model_, calls_);
  }
  // Neither an overlay nor a pushed cursor decides the cursor any more.
  if (!target() && cursors_.empty()) unsetCursor();
  // Cached pixmaps are kept only for the previews the model still holds.
  pixmaps_.keepOnly(
      {model_.preview().get(), model_.beforePreview().get(), model_.detailPreview().get()});
  publishGeometry();
  updateDetailWish();
  update();
}

// The model hears of area, fitted size and backing scale only when the full record differs from
// the last one sent.
void ZoomablePreview::publishGeometry() {
  const QSizeF fitted = fittedSize();
  // A picture without pixels, or no room at all: nothing to tell.
  if (fitted.isEmpty() || size().isEmpty()) return;
  const Published now{QSizeF(size()), fitted, model_.fullPixelSize(), backingScale()};
  if (published_ == now) return;
  published_ = now;
  model_.reportGeometry(now.area, now.fitted, now.scale);
  emit geometryReported();
}

void ZoomablePreview::updateDetailWish() {
  const auto& shown = model_.preview();
  const QSizeF fitted = fittedSize();
  // A hidden widget keeps its last wish; showEvent clears wish_ so the next call sends it again.
  if (!isVisible() || !shown || fitted.isEmpty()) return;
  const bool wish =
      PreviewFit::detailWish(static_cast<double>(shown->width()), model_.previewIsFast(),
                             fitted.width(), model_.zoom(), backingScale());
  // Only changes of the wish reach the model.
  if (wish_ == wish) return;
  wish_ = wish;
  model_.setWantsDetail(wish);
}

bool ZoomablePreview::panMode() const {
  // Panning depends on the held space, the zoom and whether any tool mode is on.
  return PreviewFit::panMode(spaceHeld_, model_.zoom(), PreviewLayers::anyToolMode(flags_));
}

std::unique_ptr<PreviewOverlay> ZoomablePreview::makeCropOverlay() {
  auto crop = std::make_unique<CropOverlay>();
  crop->onCommit = [this](const NormRect& r) { calls_.setCropRect(r.x, r.y, r.w, r.h); };
  crop->onRotate = [this](double angle) { calls_.setStraightenAngle(angle); };
  crop->onRotateEnd = [this] { calls_.endLiveRotation(); };
  return crop;
}

// The crop in effect, the ratio of the selected scan's aspect and the angle shown, anew after
// every model change.
void ZoomablePreview::giveCropArguments(CropOverlay& crop) const {
  crop.rect = model_.effectiveCrop();
  const auto index = model_.selectedIndex();
  // No selected scan leaves the ratio empty.
  crop.ratio = index ? ratio(model_.items()[*index].settings.cropAspect) : std::nullopt;
  crop.currentAngle = model_.straightenAngle();
}

// Each retire queues a clear, so all retired overlays go once control returns to the event loop.
void ZoomablePreview::retire(std::unique_ptr<PreviewOverlay> overlay) {
  if (!overlay) return;
  retired_.push_back(std::move(overlay));
  QMetaObject::invokeMethod(
      this, [this] { retired_.clear(); }, Qt::QueuedConnection);
}

// The tool overlay takes input ahead of the divider; both are still painted.
PreviewOverlay* ZoomablePreview::target() const { return tool_ ? tool_.get() : divider_.get(); }

// --- Drawing.

QColor ZoomablePreview::backdrop() { return QColor::fromRgbF(0.13f, 0.13f, 0.13f); }

// With zoom 0 the floor makes the frame 1% of the fitted size, placed at the widget image of the
// picture's top-left.
void ZoomablePreview::paintEvent(QPaintEvent* event) {
  QPainter onto(this);
  const auto shown = picture();
  const QSizeF fitted = fittedSize();
  if (!shown || fitted.isEmpty()) {
    onto.fillRect(event->rect(), backdrop());
    return;
  }
  const double zoom = std::max(model_.zoom(), 0.01);
  const QRectF frame(widgetPoint(QPointF(0, 0)), fitted * zoom);
  // Drawing is limited to the part of the update rect inside the widget.
  const QRectF visible = QRectF(event->rect()).intersected(QRectF(rect()));
  frame_.paint(onto, size(), event->rect(), backdrop(),
               [&](QPainter& painter) { paintFrame(painter, shown, frame, visible); });
}

void ZoomablePreview::paintFrame(QPainter& painter,
                                 const std::shared_ptr<const PreviewImage>& shown,
                                 const QRectF& frame, const QRectF& visible) {
  const QSizeF fitted = fittedSize();
  const double zoom = std::max(model_.zoom(), 0.01);
  double turn = model_.liveRotation();
  // A non-finite live rotation draws upright.
  if (!std::isfinite(turn)) turn = 0;
  // The shadow shows only at or below the fitted zoom.
  if (zoom <= ZoomGeometry::fittedZoom) {
    painter.save();
    // The shadow follows the turning outline.
    painter.translate(frame.center());
    painter.rotate(turn);
    drawShadow(painter, frame.translated(-frame.center()));
    painter.restore();
  }
  // Interpolated at every zoom: smooth sampling from the nearest reduced copy.
  pixmaps_.draw(painter, shown, frame, visible, turn, true);

  if (beforeHalf_) {
    // The split is a fraction of the frame's width: 0.3 on a 600-wide frame gives the before
    // preview the left 180.
    const double split = std::clamp(model_.splitPosition(), 0.0, 1.0);
    const QRectF half(frame.topLeft(), QSizeF(frame.width() * split, frame.height()));
    painter.save();
    painter.setClipRect(half);
    // The before picture is drawn over the whole frame with no rotation and clipped to the left
    // part.
    pixmaps_.draw(painter, model_.currentBeforePreview(), frame, visible.intersected(half));
    painter.restore();
  }
  if (clipMask_ && model_.histogram()) {
    PicturePixmaps::drawBlocks(painter, model_.histogram()->clipMask, frame, visible);
  }

  // The overlays draw upright in the fitted picture's points, magnified and shifted with it.
  const OverlayFrame overlayFrame{fitted, zoom};
  // After this, overlay point (x, y) lands at the frame's top-left plus zoom times (x, y); the
  // divider paints first, so the tool overlay is on top.
  painter.translate(frame.topLeft());
  painter.scale(zoom, zoom);
  for (PreviewOverlay* overlay : {divider_.get(), tool_.get()}) {
    if (!overlay) continue;
    painter.save();
    overlay->paint(painter, overlayFrame);
    painter.restore();
  }
}

// Soft bands around the picture's outline moved 4 pt down; the picture covers the rest.
void ZoomablePreview::drawShadow(QPainter& painter, const QRectF& frame) const {
  // Four linear bands along the sides and four radial quarter-squares at the corners, each fading
  // from the dropped outline outwards by r.
  const QRectF box = frame.translated(0, shadowDrop);
  const double r = shadowRadius;
  const QGradientStops stops = shadowStops();
  painter.setPen(Qt::NoPen);
  auto band = [&](const QRectF& area, QPointF from, QPointF to) {
    QLinearGradient fade(from, to);
    fade.setStops(stops);
    painter.fillRect(area, fade);
  };
  band(QRectF(box.left(), box.top() - r, box.width(), r), {0, box.top()}, {0, box.top() - r});
  band(QRectF(box.left(), box.bottom(), box.width(), r), {0, box.bottom()}, {0, box.bottom() + r});
  band(QRectF(box.left() - r, box.top(), r, box.height()), {box.left(), 0}, {box.left() - r, 0});
  band(QRectF(box.right(), box.top(), r, box.height()), {box.right(), 0}, {box.right() + r, 0});
  for (QPointF corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}) {
    QRadialGradient fade(corner, r);
    fade.setStops(stops);
    // Left and top corners shift their square outward: the top-left square starts at (left − r,
    // top − r), the bottom-right one at the corner itself.
    const double dx = corner.x() == box.left() ? -r : 0;
    const double dy = corner.y() == box.top() ? -r : 0;
    painter.fillRect(QRectF(corner.x() + dx, corner.y() + dy, r, r), fade);
  }
  // Inside the dropped outline, below the picture.
  painter.fillRect(QRectF(box.left(), frame.bottom(), box.width(), shadowDrop),
                   QColor::fromRgbF(0, 0, 0, shadowOpacity / 2));
}

// --- Events.

bool ZoomablePreview::event(QEvent* event) {
  // Pinches and tooltips are handled here and never reach QWidget::event.
  if (event->type() == QEvent::NativeGesture) return pinch(event);
  if (event->type() == QEvent::ToolTip) return showToolTip(event);
  // The window lost the keyboard: the space's release and the mouse's will go elsewhere.
  if (event->type() == QEvent::WindowDeactivate) endGestures();
  return QWidget::event(event);
}

void ZoomablePreview::resizeEvent(QResizeEvent*) {
  publishGeometry();
  updateDetailWish();
}

void ZoomablePreview::showEvent(QShowEvent*) {
  catcher_->setActive(true);
  publishGeometry();
  wish_.reset();  // on screen again: the wish is told anew
  updateDetailWish();
}

void ZoomablePreview::hideEvent(QHideEvent*) {
  // A hidden widget gets no releases, so held space and a pan press are ended now.
  endGestures();
  catcher_->setActive(false);
}

OverlayPointer ZoomablePreview::pointerOf(const QMouseEvent& event) const {
  // Each pointer carries its point in picture points and the same floored zoom as painting.
  return {overlayPoint(event.position()), event.buttons(), event.modifiers(),
          OverlayFrame{fittedSize(), std::max(model_.zoom(), 0.01)}};
}

bool ZoomablePreview::insidePicture(QPointF p) const {
  const QSizeF fitted = fittedSize();
  return !fitted.isEmpty() && p.x() >= 0 && p.y() >= 0 && p.x() <= fitted.width() &&
         p.y() <= fitted.height();
}

bool ZoomablePreview::reaches(const PreviewOverlay* overlay, QPointF p) const {
  // Outside the picture an overlay may still accept the point through takesOutside.
  if (insidePicture(p)) return true;
  // The picture's edges fall between screen pixels: half of what is drawn on an edge lies
  // outside.
  const QSizeF fitted = fittedSize();
  return overlay && !fitted.isEmpty() &&
         overlay->takesOutside(p, OverlayFrame{fitted, std::max(model_.zoom(), 0.01)});
}

void ZoomablePreview::showCursorOf(const PreviewOverlay* overlay) {
  // A pushed cursor wins over the overlay's own; with neither the cursor is reset.
  if (!cursors_.empty()) {
    setCursor(cursors_.back());
  } else if (overlay) {
    setCursor(overlay->cursor());
  } else {
    unsetCursor();
  }
}

void ZoomablePreview::pushCursor(Qt::CursorShape shape) {
  cursors_.push_back(shape);
  setCursor(shape);
}

void ZoomablePreview::popCursor() {
  if (!cursors_.empty()) cursors_.pop_back();
  showCursorOf(hovered_);
}

void ZoomablePreview::onSpace(bool down) {
  // Key repeats with the same state do nothing.
  if (down == spaceHeld_) return;
  spaceHeld_ = down;
  if (down) {
    // While space is held the overlays receive nothing.
    if (!pressed_) endHover();
    pushCursor(Qt::OpenHandCursor);
  } else {
    popCursor();
  }
}

bool ZoomablePreview::onScroll(const ScrollZoom::Scroll& scroll) {
  if (!picture() || fittedSize().isEmpty()) return false;
  // Zoom is anchored at the outcome's point; a pan is clamped by the model; false tells the
  // catcher the scroll was not used.
  const ScrollZoom::Outcome outcome = ScrollZoom::decide(scroll, model_.zoom(), QSizeF(size()));
  switch (outcome.kind) {
    case ScrollZoom::Outcome::Kind::zoom:
      model_.setZoom(model_.zoom() * outcome.factor, outcome.anchor.x(), outcome.anchor.y());
      return true;
    case ScrollZoom::Outcome::Kind::pan: {
      const QSizeF pan = model_.pan() + outcome.panBy;
      model_.setPan(model_.clampedPan(pan));
      return true;
    }
    case ScrollZoom::Outcome::Kind::pass:
      return false;
  }
  return false;
}

// Zoom follows the sum of magnifications from the zoom at the first step, not step by step: steps
// of 0.004 and 0.004 sum to 0.008 and are ignored, a third makes 0.012 and zooms, and from then on
// every step applies even if the sum falls back under.
bool ZoomablePreview::pinch(QEvent* event) {
  const auto* gesture = static_cast<QNativeGestureEvent*>(event);
  switch (gesture->gestureType()) {
    case Qt::BeginNativeGesture:
      pinchStart_.reset();
      return true;
    case Qt::ZoomNativeGesture: {
      if (!pinchStart_) {
        pinchStart_ = model_.zoom();
        pinchSum_ = 0;
        pinchMoving_ = false;
      }
      const double step = gesture->value();
      // Non-finite steps are skipped.
      if (std::isfinite(step)) pinchSum_ += step;
      if (!pinchMoving_ && std::abs(pinchSum_) < pinchThreshold) return true;
      pinchMoving_ = true;
      model_.setZoom(ScrollZoom::pinchZoom(*pinchStart_, pinchSum_), 0, 0);
      return true;
    }
    case Qt::EndNativeGesture:
      pinchStart_.reset();
      return true;
    default:
      return QWidget::event(event);
  }
}

void ZoomablePreview::mousePressEvent(QMouseEvent* event) {
  // Further presses during a pan press are ignored.
  if (panPress_) return;
  if (panMode() && picture()) {
    // Anywhere in the area, the margins too. It pans once it moves; a click that never moves
    // still reaches the overlay at its release, unless space is held.
    panPress_ = event->position();
    panPressPointer_ = pointerOf(*event);
    return;
  }
  PreviewOverlay* overlay = target();
  // Only one overlay is pressed at a time, and only if the press point reaches it.
  if (pressed_ || !overlay || !picture()) return;
  const OverlayPointer pointer = pointerOf(*event);
  if (!reaches(overlay, pointer.point)) return;
  pressed_ = overlay;
  overlay->press(pointer);
  showCursorOf(overlay);
}

// A double click is the second press of two.
void ZoomablePreview::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void ZoomablePreview::mouseMoveEvent(QMouseEvent* event) {
  if (panPress_) {
    const QPointF moved = event->position() - *panPress_;
    // Below 2 points from the press nothing happens: a move of (1,1) is 1.41 and waits, (2,0)
    // starts the pan.
    if (!panStart_ && std::hypot(moved.x(), moved.y()) < panThreshold) return;
    if (!panStart_) {
      panStart_ = model_.pan();
      pushCursor(Qt::ClosedHandCursor);
    }
    // The pan is the pan at its start plus the whole movement since the press, so repeated moves
    // do not drift.
    model_.setPan(model_.clampedPan(*panStart_ + QSizeF(moved.x(), moved.y())));
    return;
  }
  const OverlayPointer pointer = pointerOf(*event);
  if (pressed_) {
    pressed_->move(pointer);
    showCursorOf(pressed_);
    return;
  }
  PreviewOverlay* overlay = target();
  if (!spaceHeld_ && overlay && picture() && reaches(overlay, pointer.point)) {
    // Moving from one overlay onto another ends hover on the first.
    if (hovered_ && hovered_ != overlay) endHover();
    hovered_ = overlay;
    overlay->hover(pointer);
    showCursorOf(overlay);
  } else {
    endHover();
  }
}

void ZoomablePreview::mouseReleaseEvent(QMouseEvent* event) {
  if (panPress_) {
    // A pan press that never moved, with space not held, is a click: the stored press and this
    // release are replayed on the overlay.
    const bool click = !panStart_ && !spaceHeld_;
    endPan();
    PreviewOverlay* overlay = target();
    if (click && overlay && reaches(overlay, panPressPointer_.point)) {
      overlay->press(panPressPointer_);
      overlay->release(pointerOf(*event));
      // The replayed release may have ended the overlay's mode.
      if (overlay == target()) showCursorOf(overlay);
    }
    return;
  }
  // pressed_ is cleared before the release, so a refresh run from inside it finds no pressed
  // overlay.
  PreviewOverlay* overlay = std::exchange(pressed_, nullptr);
  if (!overlay) return;
  overlay->release(pointerOf(*event));
  // The release may have ended the mode whose overlay this was.
  if (overlay == target()) showCursorOf(overlay);
}

void ZoomablePreview::endPan() {
  panPress_.reset();
  // The closed hand was pushed only once the pan started, so only then is it popped.
  if (panStart_) {
    panStart_.reset();
    popCursor();
  }
}

void ZoomablePreview::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  // A pressed overlay keeps its hover while the pointer is outside.
  if (!pressed_) endHover();
}

void ZoomablePreview::endHover() {
  if (PreviewOverlay* overlay = std::exchange(hovered_, nullptr)) {
    overlay->hoverEnd();
    showCursorOf(overlay);
  }
}

// Clears every pushed cursor, not only the pan's, then shows the hovered overlay's cursor.
void ZoomablePreview::endGestures() {
  catcher_->releaseSpace();
  spaceHeld_ = false;
  endPan();
  pinchStart_.reset();
  cursors_.clear();
  showCursorOf(hovered_);
}

bool ZoomablePreview::showToolTip(QEvent* event) {
  const auto* help = static_cast<QHelpEvent*>(event);
  PreviewOverlay* overlay = target();
  const QPointF point = overlayPoint(help->pos());
  // Nothing to show while space is held or the point is out of the overlay's reach; an empty text
  // hides any tooltip and ignores the event, yet the event counts as handled.
  const QString text =
      overlay && !spaceHeld_ && reaches(overlay, point) ? overlay->toolTip(point) : QString();
  if (text.isEmpty()) {
    QToolTip::hideText();
    event->ignore();
  } else {
    QToolTip::showText(help->globalPos(), text, this);
  }
  return true;
}
