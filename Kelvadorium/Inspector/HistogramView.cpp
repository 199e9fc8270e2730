/*
 * Shows the selected scan's histogram in a dark rounded box with two clipping triangles on top,
 * above a Show clipping check box and a line of clipped shares. HistogramBox caches the three
 * channels, drawn additively into an image. It drops that image on each histogram change or resize
 * and redraws it at the next paint. The rest of the view is updated through a RefreshGate that the
 * histogram and showClipping signals request. The triangles and the check box each set the model's
 * showClipping, and refresh reads it back into the box.
 */
#include "Inspector/HistogramView.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Model/AppModel.h"
#include "ViewKit/MonospacedDigits.h"
#include "ViewKit/NamedColours.h"
#include "ViewKit/PrintfText.h"
#include "ViewKit/RefreshGate.h"
#include "ViewKit/ShortcutText.h"
#include "ViewKit/TintedSymbol.h"
#include "ViewKit/WrappingRow.h"
#include "Windows/FontRoles.h"

namespace {

constexpr int stackSpacing = 4;
constexpr qreal cornerRadius = 4;
constexpr qreal backdropOpacity = 0.45;
constexpr qreal channelOpacity = 0.75;
constexpr qreal dimOpacity = 0.25;
constexpr QSize triangleSize(9, 8);  // the symbol at 8 pt

// Made when first asked, not while statics start: a key sequence needs Qt set up.
QKeySequence showClippingKeys() { return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_J); }

// A clipping triangle: lit in its colour, else dim white; a click toggles the overlay.
class Indicator final : public QAbstractButton {
 public:
  // The triangle takes no focus, so clicking it does not move focus from other controls.
  Indicator(const QString& name, QColor litColour, QWidget* parent)
      : QAbstractButton(parent), litColour_(litColour) {
    setObjectName(name);
    setFixedSize(triangleSize);
    setFocusPolicy(Qt::NoFocus);
    // The state is mirrored in a dynamic property named lit, kept equal to lit_.
    setProperty("lit", false);
  }
  void showState(bool lit, const QString& help) {
    // The widget repaints only when lit changes. The tooltip is set every time because the share
    // it quotes can change while lit stays the same.
    if (lit != lit_) {
      lit_ = lit;
      setProperty("lit", lit);
      update();
    }
    setToolTip(help);
  }
  // Unlit, it is white at 25% opacity.
  QColor colour() const {
    if (lit_) return litColour_;
    QColor dim = Qt::white;
    dim.setAlphaF(dimOpacity);
    return dim;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.drawPixmap(
        0, 0, TintedSymbol::pixmap("triangle.fill", colour(), size(), devicePixelRatioF()));
  }

 private:
  QColor litColour_;
  bool lit_ = false;
};

// The dark box and, while a histogram exists, the three channels added up over it.
class HistogramBox final : public QWidget {
 public:
  HistogramBox(const AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("histogramBox");
    setFixedHeight(HistogramView::boxHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  // Dropping the cached layer makes the next paint draw the channels again from the model's
  // histogram.
  void changed() {
    layer_ = QImage();
    update();
  }

 protected:
  // The canvas size follows the widget, so a resize makes the cached layer the wrong size.
  void resizeEvent(QResizeEvent*) override { layer_ = QImage(); }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor backdrop = Qt::black;
    backdrop.setAlphaF(backdropOpacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(backdrop);
    painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    // With no histogram only the backdrop is drawn, and no layer is made.
    if (!model_.histogram()) return;
    // Drawn again after a change, a resize or a move to a screen of another scale.
    if (layer_.isNull() || layer_.devicePixelRatio() != devicePixelRatioF()) {
      layer_ = drawChannels(*model_.histogram());
    }
    // The layer was drawn for the box less the inset on each side, so it is placed at that inset.
    painter.drawImage(QPointF(HistogramView::inset, HistogramView::inset), layer_);
  }

 private:
  // The channels into a transparent layer, added channel over channel, so red and green make
  // yellow and all three a pale near-white; the layer is then laid over the box.
  QImage drawChannels(const Histogram& histogram) const {
    // For example, a 300 × 100 box with an inset of 6 gives a 288 × 88 canvas.
    const QSizeF canvas(width() - 2 * HistogramView::inset, height() - 2 * HistogramView::inset);
    const qreal scale = devicePixelRatioF();
    // The image is sized in device pixels: 288 × 88 at scale 2 becomes 576 × 176, and the ratio
    // set below keeps it drawing at 288 × 88.
    QImage layer((canvas * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    // A box too small for the insets gives an empty size and a null image. The paint then draws
    // nothing and tries again on the next paint.
    if (layer.isNull()) return layer;
    layer.setDevicePixelRatio(scale);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    // Plus adds each channel's premultiplied colour to what is already there, clamped at full,
    // which is what turns overlaps yellow or near-white.
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.setPen(Qt::NoPen);
    struct Channel {
      // This references the histogram's arrays, which are valid only while this call runs.
      const std::array<float, 256>& values;
      QColor colour;
    };
    const Channel channels[] = {
        {histogram.r, QColor::fromRgbF(0.9f, 0.15f, 0.15f, channelOpacity)},
        {histogram.g, QColor::fromRgbF(0.15f, 0.8f, 0.2f, channelOpacity)},
        {histogram.b, QColor::fromRgbF(0.2f, 0.35f, 1.0f, channelOpacity)},
    };
    for (const Channel& channel : channels) {
      QPainterPath path = HistogramView::outline(channel.values, canvas);
      path.setFillRule(Qt::WindingFill);
      painter.setBrush(channel.colour);
      painter.drawPath(path);
    }
    return layer;
  }

  const AppModel& model_;
  QImage layer_;
};

}  // namespace

HistogramView::HistogramView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName("HistogramView");
  auto* box = new HistogramBox(model_, this);
  box_ = box;
  // The triangles are children of the box, so the layout below places them over the backdrop
  // rather than beside it.
  shadows_ = new Indicator("shadows", NamedColours::colour(NamedColour::blue), box);
  highlights_ = new Indicator("highlights", NamedColours::colour(NamedColour::red), box);
  auto* indicators = new QHBoxLayout(box);
  // Margins equal to the inset line the triangles up with the corners of the drawn canvas.
  indicators->setContentsMargins(inset, inset, inset, inset);
  indicators->addWidget(shadows_, 0, Qt::AlignTop);
  indicators->addStretch(1);
  indicators->addWidget(highlights_, 0, Qt::AlignTop);

  clipping_ = new QCheckBox("Show clipping", this);
  clipping_->setFont(FontRoles::font(FontRole::caption));
  clipping_->setToolTip(ShortcutText::help(
      "Mark blown highlights red and crushed shadows blue on the picture", showClippingKeys()));
  clipText_ = new QLabel(this);
  clipText_->setObjectName("clipText");
  FontRoles::apply(*clipText_, FontRole::caption2, true);
  clipText_->setFont(MonospacedDigits::font(clipText_->font()));

  // The shares go under the check box where the column is too narrow for both.
  auto* row = new WrappingRow;
  row->setContentsMargins(0, 0, 0, 0);
  row->setLineSpacing(stackSpacing);
  row->addWidget(clipping_);
  row->addStretch(1);
  row->addWidget(clipText_);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(stackSpacing);
  stack->addWidget(box_);
  stack->addLayout(row);

  // A triangle flips the flag, while the check box sets the state it has just taken.
  auto toggle = [this] { model_.setShowClipping(!model_.showClipping()); };
  connect(shadows_, &QAbstractButton::clicked, this, toggle);
  connect(highlights_, &QAbstractButton::clicked, this, toggle);
  connect(clipping_, &QCheckBox::clicked, this, [this](bool on) { model_.setShowClipping(on); });

  gate_ = new RefreshGate([this] { refresh(); }, this);
  // The cache is dropped at once, while the triangles and text wait for the gate. Using box as the
  // context ends the connection if the box is destroyed.
  connect(&model_, &AppModel::histogramChanged, box, [this, box] {
    box->changed();
    gate_->request();
  });
  connect(&model_, &AppModel::showClippingChanged, gate_, &RefreshGate::request);
  // The first refresh is done directly rather than through the gate, so the widgets start filled
  // in.
  refresh();
}

// For example, 0.0123 gives "Crushed shadows: 1.23% of the picture".
QString HistogramView::indicatorHelp(const QString& name, double fraction) {
  return name + ": " + PrintfText::format("%.2f", fraction * 100) + "% of the picture";
}

// For example, shares of 0.004 and 0.021 give "Shadows 0.4% · Highlights 2.1%".
QString HistogramView::clipText(const Histogram& histogram) {
  return PrintfText::format("Shadows %.1f%% · Highlights %.1f%%",
                            {histogram.clipShadows * 100, histogram.clipHighlights * 100});
}

// The outline starts at the bottom left, and point i goes to x = w·i/255, y = h·(1 − value). It
// then drops to the bottom right and closes. With w = 255 and h = 100, a value of 0.5 at i = 10
// lands at (10, 50). A value above 1 goes above the top, and more than 256 values run past w.
QPainterPath HistogramView::outline(std::span<const float> values, QSizeF size) {
  const qreal w = size.width(), h = size.height();
  QPainterPath path(QPointF(0, h));
  for (size_t i = 0; i < values.size(); ++i) {
    path.lineTo(w * static_cast<qreal>(i) / 255, h * (1 - static_cast<qreal>(values[i])));
  }
  path.lineTo(w, h);
  path.closeSubpath();
  return path;
}

void HistogramView::refresh() {
  const std::optional<Histogram>& histogram = model_.histogram();
  // Without a histogram both shares count as 0.
  const double shadows = histogram ? histogram->clipShadows : 0;
  const double highlights = histogram ? histogram->clipHighlights : 0;
  static_cast<Indicator*>(shadows_)->showState(lit(shadows),
                                               indicatorHelp("Crushed shadows", shadows));
  static_cast<Indicator*>(highlights_)
      ->showState(lit(highlights), indicatorHelp("Blown highlights", highlights));
  // The share text is hidden while there is no histogram and keeps its last text until one
  // returns.
  clipText_->setVisible(histogram.has_value());
  if (histogram) clipText_->setText(clipText(*histogram));
  // The check box's signals are blocked while it is set from the model, so this update is not
  // reported back as a change from the box.
  const QSignalBlocker blocker(clipping_);
  clipping_->setChecked(model_.showClipping());
}
