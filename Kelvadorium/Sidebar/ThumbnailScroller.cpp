/*
 * A scroll area that lays out the list's cells as a vertical grid or a horizontal strip. It paints
 * only the cells in the dirty rectangle, and turns mouse input into selection, marquee and
 * context-menu calls on the model. ThumbGrid frames are in content coordinates, and offset(), read
 * from the scroll bars, converts them to and from the viewport. keepSelectionInView_ and
 * ownScroll_ together decide whether the selection is followed: scrolls made here set ownScroll_,
 * while a scroll by the user clears keepSelectionInView_ until the selection changes again. The
 * spinner timer is single-shot and is restarted by each paint that drew a spinning cell, so it
 * stops once none remain.
 */
#include "Sidebar/ThumbnailScroller.h"

#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <utility>

#include "Model/AppModel.h"
#include "Sidebar/ThumbMenu.h"
#include "Sidebar/ThumbnailCell.h"
#include "Sidebar/ThumbnailList.h"
#include "Windows/FontRoles.h"

namespace {
// A scroll to the selection lasts 150 ms, easing out.
constexpr int scrollMilliseconds = 150;
// One spinner step every 100 ms, so twelve steps turn it once in 1.2 s.
constexpr int spinnerMilliseconds = 100;
}  // namespace

ThumbnailScroller::ThumbnailScroller(AppModel& model, Flow flow, QWidget* parent)
    : QAbstractScrollArea(parent), model_(model), flow_(flow), marquee_(model) {
  setFrameShape(QFrame::NoFrame);
  list_ = new ThumbnailList(model_, this);
  if (flow_ == Flow::grid) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  } else {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  // Without tracking, mouseMoveEvent receives moves only while a button is held.
  viewport()->setMouseTracking(false);
  // A new thumbnail repaints its own cell; only a changed list of scans lays the cells out.
  connect(list_, &ThumbnailList::dataChanged, this,
          [this](const QModelIndex& from, const QModelIndex& to) {
            for (int row = from.row(); row <= to.row(); ++row) repaintRow(row);
          });
  connect(list_, &ThumbnailList::rowsInserted, this, &ThumbnailScroller::relayout);
  connect(list_, &ThumbnailList::modelReset, this, &ThumbnailScroller::relayout);
  connect(&model_, &AppModel::markedChanged, viewport(), qOverload<>(&QWidget::update));
  // A new selection turns following back on and scrolls to the selection with animation.
  connect(&model_, &AppModel::selectionChanged, this, [this] {
    viewport()->update();
    keepSelectionInView_ = true;
    placeSelection(true);
  });
  // The target bar is set on each run in placeSelection, because the grid and the strip scroll
  // different bars.
  scrolling_ = new QPropertyAnimation(this);
  scrolling_->setDuration(scrollMilliseconds);
  scrolling_->setEasingCurve(QEasingCurve::OutCubic);
  scrolling_->setPropertyName("value");
  spinner_.setSingleShot(true);
  spinner_.setInterval(spinnerMilliseconds);
  connect(&spinner_, &QTimer::timeout, this, &ThumbnailScroller::tickSpinners);
  relayout();
}

void ThumbnailScroller::relayout() {
  // The same caption font as paintEvent's look.caption, so the layout and the painted caption
  // agree on its height.
  const double caption = ThumbnailCell::captionHeight(FontRoles::font(FontRole::caption2));
  const int count = static_cast<int>(list_->ids().size());
  const QSize view = viewport()->size();
  // A range that shrinks moves the bar: that is no scroll of the user's.
  const bool wasOwn = std::exchange(ownScroll_, true);
  if (flow_ == Flow::grid) {
    layout_ = ThumbGrid::grid(view.width(), count, caption);
    // The range is the content length minus the view, floored at 0: content 900.4 tall in a 600
    // view gives 901 - 600 = 301.
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(layout_.height)) - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    // One arrow or wheel step is a third of a row's step.
    verticalScrollBar()->setSingleStep(int(layout_.yStep / 3));
  } else {
    layout_ = ThumbGrid::strip(height(), view.height(), count, caption);
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(layout_.width)) - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    horizontalScrollBar()->setSingleStep(int(layout_.xStep / 3));
  }
  ownScroll_ = wasOwn;
  // Cells laid out afresh (a new size, the pane placed by another layout, scans added) keep the
  // selected scan in view, unless the user scrolled away from it.
  if (keepSelectionInView_) placeSelection(false);
  viewport()->update();
  // Listeners receive the viewport width the cells were laid out for.
  emit laidOut(view.width());
}

QPointF ThumbnailScroller::offset() const {
  return {double(horizontalScrollBar()->value()), double(verticalScrollBar()->value())};
}

QPointF ThumbnailScroller::contentPoint(QPointF viewportPoint) const {
  return viewportPoint + offset();
}

QRectF ThumbnailScroller::cellRect(int index) const {
  // Frames are in content coordinates; subtracting the offset gives viewport coordinates.
  return layout_.frame(index).translated(-offset());
}

std::optional<int> ThumbnailScroller::cellAt(QPoint viewportPoint) const {
  const QPointF at = contentPoint(viewportPoint);
  const bool across = flow_ == Flow::strip;
  // Candidates come from one axis only (x for the strip, y for the grid), and each frame is then
  // hit-tested, so a point in a gap between cells gives nullopt.
  const auto [first, last] = layout_.indexesAcross(across ? at.x() : at.y(),
                                                   across ? at.x() : at.y(), across);
  for (int i = first; i < last; ++i) {
    if (layout_.frame(i).contains(at)) return i;
  }
  return std::nullopt;
}

void ThumbnailScroller::repaintRow(int row) {
  // Widened by 2 px so the ring and the antialiased edges are repainted too.
  viewport()->update(cellRect(row).toAlignedRect().adjusted(-2, -2, 2, 2));
}

void ThumbnailScroller::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  // The dirty rectangle is moved into content coordinates, matching the painter's translation
  // below.
  const QRectF dirty = QRectF(event->rect()).translated(offset());
  const bool across = flow_ == Flow::strip;
  const auto [first, last] = across ? layout_.indexesAcross(dirty.left(), dirty.right(), true)
                                    : layout_.indexesAcross(dirty.top(), dirty.bottom(), false);
  ThumbnailCell::Look look;
  look.accent = palette().color(QPalette::Highlight);
  look.primary = palette().color(QPalette::WindowText);
  look.secondary = FontRoles::secondaryText(*this);
  look.caption = FontRoles::font(FontRole::caption2);
  look.scale = devicePixelRatioF();
  look.spinnerPhase = spinnerPhase_;
  const std::vector<ImageItem>& items = model_.items();
  const std::vector<Uuid>& ids = list_->ids();
  const std::optional<Uuid>& selection = model_.selection();
  const std::set<Uuid>& marked = model_.marked();
  painter.translate(-offset());
  // Rebuilt on every paint: it holds only cells painted this time that still spin.
  spinning_.clear();
  for (int i = first; i < last && i < static_cast<int>(items.size()); ++i) {
    const ImageItem& item = items[static_cast<size_t>(i)];
    // The list and the model agree except inside the model's own signal; skip a cell then.
    if (static_cast<size_t>(i) >= ids.size() || ids[static_cast<size_t>(i)] != item.id) continue;
    const QRectF frame = layout_.frame(i);
    // indexesAcross narrows along one axis only, so a cell in its range can still miss the dirty
    // rectangle on the other axis.
    if (!frame.intersects(dirty)) continue;
    ThumbnailCell::paint(painter, frame, item, selection == item.id, marked.contains(item.id),
                         look, pixmaps_);
    if (ThumbnailCell::spins(item)) spinning_.push_back(i);
  }
  // The band is in content coordinates, like the translated painter.
  if (const auto& band = marquee_.rect()) {
    QColor fill = look.accent;
    fill.setAlphaF(0.15);
    QColor edge = look.accent;
    edge.setAlphaF(0.8);
    painter.fillRect(*band, fill);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(Qt::NoBrush);
    // Inset half a pixel so the 1 px outline falls on pixel centres.
    painter.drawRect(band->adjusted(0.5, 0.5, -0.5, -0.5));
  }
  if (!spinning_.empty() && !spinner_.isActive()) spinner_.start();
}

void ThumbnailScroller::tickSpinners() {
  // The phase wraps at 12, one value per spoke.
  spinnerPhase_ = (spinnerPhase_ + 1) % 12;
  const std::vector<int> cells = spinning_;
  for (int i : cells) {
    // spinning_ comes from an earlier paint; the layout may have fewer cells since then. Only
    // picture boxes are updated, not captions.
    if (i < layout_.count) {
      const QRectF box = ThumbnailCell::pictureBox(cellRect(i));
      viewport()->update(box.toAlignedRect());
    }
  }
}

void ThumbnailScroller::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  relayout();
}

void ThumbnailScroller::showEvent(QShowEvent* event) {
  QAbstractScrollArea::showEvent(event);
  // The selection may have moved while the view was hidden; a new size lays it out again.
  if (keepSelectionInView_) placeSelection(false);
}

void ThumbnailScroller::scrollContentsBy(int, int) {
  // A scroll counts as the user's only when neither ownScroll_ nor a running animation explains
  // it; following the selection then stops.
  if (!ownScroll_ && scrolling_ && scrolling_->state() != QAbstractAnimation::Running)
    keepSelectionInView_ = false;
  // Cells are painted from offset(), so any scroll repaints the whole viewport.
  viewport()->update();
}

bool ThumbnailScroller::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QAbstractScrollArea::viewportEvent(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  const std::optional<int> cell = cellAt(help->pos());
  const std::vector<ImageItem>& items = model_.items();
  const std::vector<Uuid>& ids = list_->ids();
  QString text;
  if (cell) {
    const auto at = static_cast<size_t>(*cell);
    // The same agreement check between the model and the list that paintEvent makes.
    if (at < items.size() && at < ids.size() && items[at].id == ids[at])
      text = ThumbnailCell::toolTip(items[at]);
  }
  if (text.isEmpty()) {
    QToolTip::hideText();
    // With no text, any shown tip is hidden and the event is ignored; true is returned in both
    // cases.
    event->ignore();
  } else {
    // Passing the cell's rectangle lets the tip hide once the pointer leaves that cell.
    QToolTip::showText(help->globalPos(), text, viewport(), cellRect(*cell).toAlignedRect());
  }
  return true;
}

void ThumbnailScroller::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  // A press only records the cell and starts the marquee at the content point; the selection is
  // decided on release.
  pressedCell_ = cellAt(event->position().toPoint());
  marquee_.press(contentPoint(event->position()));
  event->accept();
}

// A double-click is a second press: the cell is clicked again, there is no action of its own.
void ThumbnailScroller::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void ThumbnailScroller::mouseMoveEvent(QMouseEvent* event) {
  if (!marquee_.pressed()) return;
  const std::optional<QRectF> before = marquee_.rect();
  const bool band = marquee_.move(contentPoint(event->position()), event->modifiers(), layout_,
                                  list_->ids(), flow_ == Flow::strip);
  if (band) {
    QRectF dirty = marquee_.rect()->translated(-offset());
    // The old band is joined to the new one so the part left behind is erased.
    if (before) dirty = dirty.united(before->translated(-offset()));
    viewport()->update(dirty.toAlignedRect().adjusted(-2, -2, 2, 2));
  }
  event->accept();
}

void ThumbnailScroller::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !marquee_.pressed()) {
    QAbstractScrollArea::mouseReleaseEvent(event);
    return;
  }
  const std::optional<QRectF> band = marquee_.rect();
  // release reports whether the press became a marquee drag; a drag selects no clicked cell.
  const bool wasMarquee = marquee_.release();
  if (band) viewport()->update(band->translated(-offset()).toAlignedRect().adjusted(-2, -2, 2, 2));
  const std::optional<int> cell = pressedCell_;
  pressedCell_.reset();
  event->accept();
  // The list may have shrunk between press and release, so the recorded index is checked again.
  if (wasMarquee || !cell || *cell >= static_cast<int>(list_->ids().size())) return;
  const Qt::KeyboardModifiers keys = event->modifiers();
  // Ctrl or Alt toggles the cell, and Shift extends a range.
  const bool toggle = keys & (Qt::ControlModifier | Qt::AltModifier);
  const bool range = keys & Qt::ShiftModifier;
  model_.selectWithModifiers(list_->ids()[static_cast<size_t>(*cell)], toggle, range);
}

void ThumbnailScroller::contextMenuEvent(QContextMenuEvent* event) {
  const std::optional<int> cell = cellAt(event->pos());
  if (!cell || *cell >= static_cast<int>(list_->ids().size())) return;
  // Any open menu is closed before menu_ is replaced.
  if (menu_) menu_->close();
  menu_ = ThumbMenu::build(model_, list_->ids()[static_cast<size_t>(*cell)], this);
  // When build gives no menu, nothing pops up, but the event is still accepted.
  if (menu_) menu_->popup(event->globalPos());
  event->accept();
}

// A hidden view's cells are laid out for a size it does not have: it places the selection when
// it is shown.
void ThumbnailScroller::placeSelection(bool animated) {
  const std::optional<Uuid>& selection = model_.selection();
  // A hidden view returns here; showEvent places the selection once the view is shown.
  if (!selection || !isVisible()) return;
  const std::vector<Uuid>& ids = list_->ids();
  const auto found = std::find(ids.begin(), ids.end(), *selection);
  if (found == ids.end()) return;
  const QRectF frame = layout_.frame(static_cast<int>(found - ids.begin()));
  QScrollBar* bar = flow_ == Flow::grid ? verticalScrollBar() : horizontalScrollBar();
  double target = 0;
  if (flow_ == Flow::grid) {
    // The grid passes the frame's top and bottom to minimalScroll, and the strip passes the
    // frame's centre x to centredScroll, both bounded by the bar's maximum.
    target = ThumbGrid::minimalScroll(bar->value(), viewport()->height(), frame.top(),
                                      frame.bottom(), bar->maximum());
  } else {
    target = ThumbGrid::centredScroll(frame.center().x(), viewport()->width(), bar->maximum());
  }
  const int to = static_cast<int>(std::lround(target));
  scrollTarget_ = to;
  // A running animation is stopped, so a new selection retargets the scroll instead of finishing
  // the old one.
  scrolling_->stop();
  if (to == bar->value()) return;
  if (!animated) {
    // The jump goes through moveOwnBar, so scrollContentsBy does not take it for the user's
    // scroll.
    moveOwnBar(*bar, to);
    return;
  }
  // The animation drives the bar's value property; ownScroll_ stays unset, and scrollContentsBy
  // recognises these steps by the running state.
  scrolling_->setTargetObject(bar);
  scrolling_->setStartValue(bar->value());
  scrolling_->setEndValue(to);
  scrolling_->start();
}

void ThumbnailScroller::settleScroll() {
  // A running animation jumps straight to its end value; with none running, nothing changes.
  if (scrolling_->state() != QAbstractAnimation::Running) return;
  scrolling_->stop();
  if (auto* bar = qobject_cast<QScrollBar*>(scrolling_->targetObject())) {
    moveOwnBar(*bar, scrolling_->endValue().toInt());
  }
}

void ThumbnailScroller::moveOwnBar(QScrollBar& bar, int value) {
  // Saved and restored rather than cleared, so calls can nest.
  const bool wasOwn = std::exchange(ownScroll_, true);
  bar.setValue(value);
  ownScroll_ = wasOwn;
}
