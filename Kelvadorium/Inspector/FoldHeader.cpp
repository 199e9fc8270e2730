/*
 * Draws a clickable section header: a chevron that turns between 0 and 90 degrees beside the
 * title, with a focus outline. The header does not own its open state. A click flips the value
 * through the binding's setter, and whoever owns that state must call showExpanded to make the
 * chevron follow, so the setter alone leaves the drawing unchanged. showExpanded jumps straight to
 * the angle the first time or while the header is hidden, and otherwise animates it with turn_,
 * whose steps repaint the widget.
 */
#include "Inspector/FoldHeader.h"

#include <QPainter>

#include "ViewKit/TintedSymbol.h"
#include "Windows/FontRoles.h"

namespace {
constexpr int chevronFrame = 10;  // pt, the chevron's column
// The symbol's drawing fills about half its box, so the box is larger than the column.
constexpr int chevronBox = 14;
constexpr int headerSpacing = 6;
constexpr int verticalPadding = 4;
constexpr int turnMilliseconds = 200;
}  // namespace

FoldHeader::FoldHeader(const QString& title, Binding<bool> expanded, QWidget* parent)
    : QAbstractButton(parent), binding_(std::move(expanded)) {
  setObjectName("FoldHeader");
  setText(title);
  setFont(FontRoles::font(FontRole::headline));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFocusPolicy(Qt::TabFocus);
  turn_.setDuration(turnMilliseconds);
  turn_.setEasingCurve(QEasingCurve::InOutQuad);
  connect(&turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    angle_ = value.toDouble();
    update();
  });
  connect(this, &QAbstractButton::clicked, this, [this] {
    // With no setter a click does nothing. The getter is called without a check, so a binding that
    // has a setter must also have a getter.
    if (binding_.set) binding_.set(!binding_.get());
  });
  // A binding with no getter starts folded.
  showExpanded(binding_.get ? binding_.get() : false);
}

void FoldHeader::showExpanded(bool expanded) {
  // This is forced true on the first call so the angle is set even when the state equals
  // expanded_'s initial value.
  const bool changed = !shownOnce_ || expanded != expanded_;
  expanded_ = expanded;
  // The tooltip is set before the early return, so it follows the current title even when the
  // state has not changed.
  setToolTip((expanded ? "Fold " : "Unfold ") + text());
  if (!changed) return;
  const double target = expanded ? 90 : 0;
  // A running turn is stopped first, so it cannot overwrite a jump or keep running toward the old
  // end.
  turn_.stop();
  if (!shownOnce_ || !isVisible()) {
    angle_ = target;
    update();
  } else {
    // Starting from the current angle lets a reversal mid-turn continue smoothly, for example from
    // 40 back to 0.
    turn_.setStartValue(angle_);
    turn_.setEndValue(target);
    turn_.start();
  }
  shownOnce_ = true;
}

QSize FoldHeader::sizeHint() const {
  const QFontMetrics metrics(font());
  // For example, a font height of 17 gives 17 + 2·4 = 25, and a tiny font still gets at least 10 +
  // 8 = 18.
  const int height = std::max(metrics.height(), chevronFrame) + 2 * verticalPadding;
  return {chevronFrame + headerSpacing + metrics.horizontalAdvance(text()), height};
}

void FoldHeader::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QColor ink = palette().color(QPalette::WindowText);

  // A caption height of 12 gives 18, which is capped at 14.
  const int side =
      std::min(chevronBox, QFontMetrics(FontRoles::font(FontRole::caption)).height() * 3 / 2);
  const QPixmap chevron =
      TintedSymbol::pixmap("chevron.right", ink, QSize(side, side), devicePixelRatioF());
  painter.save();
  // The rotation pivots on the centre of the chevron column, at x = 5 and mid-height. At 0 degrees
  // the symbol is drawn as is, and at 90 it is turned a quarter clockwise.
  painter.translate(chevronFrame / 2.0, height() / 2.0);
  painter.rotate(angle_);
  painter.drawPixmap(QPointF(-side / 2.0, -side / 2.0), chevron);
  painter.restore();

  painter.setPen(ink);
  const QRect titleRect(chevronFrame + headerSpacing, 0, width() - chevronFrame - headerSpacing,
                        height());
  painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, text());
  if (hasFocus()) {
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset keeps the 1-pixel outline inside the widget and on whole pixels.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  }
}
