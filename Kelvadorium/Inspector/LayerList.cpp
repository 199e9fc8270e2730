/*
 * Paints the dodge-and-burn layer list as one widget rather than a widget per row. Each layer is a
 * row, and the selected layer is followed by rows for its shapes, or by a hint row when it has
 * none. refreshValues turns the model's layers into a Shown snapshot and stops if it equals the
 * last one. Otherwise it measures fonts once, builds Row records with rectangles, repaints only
 * the rows that differ, and resizes the rowsSpace_ spacer so the layout reserves room for them.
 * partsOf splits a row into icon, name, summary and control rectangles, which painting, hit
 * testing and tooltips all share. Mouse events turn points into Targets, a row id plus a control,
 * and act only when the release lands on the same target as the press.
 */
#include "Inspector/LayerList.h"

#include <QCheckBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyleOptionButton>
#include <QStyleOptionToolButton>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "Model/AppModel.h"
#include "ViewKit/NamedColours.h"
#include "ViewKit/PrintfText.h"
#include "ViewKit/ShortcutText.h"
#include "ViewKit/TintedSymbol.h"
#include "Windows/FontRoles.h"
#include "Windows/SymbolIcons.h"

namespace {

constexpr int listPadding = 4;
constexpr qreal listRadius = 6;
constexpr qreal listOpacity = 0.05;
constexpr int itemSpacing = 6;
constexpr QMargins layerPadding(6, 4, 6, 4);
constexpr qreal layerRadius = 5;
constexpr qreal selectedOpacity = 0.25;
constexpr QMargins shapePadding(26, 2, 6, 2);
constexpr int kindWidth = 14;
constexpr int iconSide = 14;
const char* const emptyText = "Empty: draw on the picture to add a shape.";

// A stroke with no shape counts as a brush.
DodgeShape kindOf(const DodgeBurnStroke& stroke) {
  return stroke.shape.value_or(DodgeShape::brush);
}

// The trailing space lets strokeName append the number directly, as in "Radial 2".
const char* kindWord(DodgeShape kind) {
  switch (kind) {
    case DodgeShape::linear:
      return "Linear ";
    case DodgeShape::radial:
      return "Radial ";
    case DodgeShape::brush:
      break;
  }
  return "Brush ";
}

QString kindSymbol(DodgeShape kind) {
  switch (kind) {
    case DodgeShape::linear:
      return "rectangle.split.1x2";
    case DodgeShape::radial:
      return "circle.dashed";
    case DodgeShape::brush:
      break;
  }
  return "paintbrush.pointed";
}

// The looks of the rows' buttons and box: their style options, as the widgets make them.
class ButtonLook final : public QToolButton {
 public:
  using QToolButton::initStyleOption;
  using QToolButton::QToolButton;
};
// Like ButtonLook, this check box is never shown. The list only borrows its style option, font and
// size hint to draw and measure the Outside boxes.
class BoxLook final : public QCheckBox {
 public:
  using QCheckBox::initStyleOption;
  using QCheckBox::QCheckBox;
};

// colour is taken by value and its alpha is scaled, so full alpha with opacity 0.25 fills at 0.25.
// save and restore hand the painter back with its pen, brush and hints unchanged.
void fillRounded(QPainter& painter, const QRect& rect, qreal radius, QColor colour, qreal opacity) {
  colour.setAlphaF(colour.alphaF() * opacity);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawRoundedRect(QRectF(rect), radius, radius);
  painter.restore();
}

// Negative exposure takes the left-half symbol, and zero or positive takes the right-half one.
QString exposureSymbol(bool negative) {
  return negative ? "circle.lefthalf.filled" : "circle.righthalf.filled";
}

// A rectangle of `size` at `x`, centred in `row` from top to bottom.
QRect centred(const QRect& row, int x, QSize size) {
  // For example, a row with top 10 and height 30 and a size 14 high gives y = 10 + 16/2 = 18. Odd
  // leftovers round up toward the top.
  return {x, row.top() + (row.height() - size.height()) / 2, size.width(), size.height()};
}

// The width is rounded up, so a text never measures narrower than it draws.
int textWidth(const QFont& font, const QString& text) {
  return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

}  // namespace

LayerList::LayerList(AppModel& model, QWidget* parent) : InspectorRow(parent), model_(model) {
  setObjectName("LayerList");
  // paintEvent fills every pixel of the dirty area, tint and corners alike, so Qt need not clear
  // the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // A change of height repaints the rows that moved and the round ends, not the whole list.
  setAttribute(Qt::WA_StaticContents);
  // Tracking delivers move events with no button held, which the hover highlight needs.
  setMouseTracking(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(listPadding, listPadding, listPadding, listPadding);
  layout->setSpacing(0);
  // The rows are not widgets. This spacer's size, set in refreshValues to the rows' height and
  // least width, is what the layout reserves above the New Layer button.
  rowsSpace_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
  layout->addItem(rowsSpace_);

  eye_ = SymbolIcons::icon("eye");
  eyeSlash_ = SymbolIcons::icon("eye.slash");
  trash_ = SymbolIcons::icon("trash");
  xmark_ = SymbolIcons::icon("xmark");
  // The button stays hidden. It gives paintRow a tool button's style option, and measure its size
  // with an icon set.
  auto* button = new ButtonLook(this);
  button->setIcon(trash_);
  button->setAutoRaise(true);
  button->hide();
  button_ = button;
  // The label is set so the box's size hint includes the word it draws.
  box_ = new BoxLook("Outside", this);
  box_->setFont(FontRoles::font(FontRole::footnote));
  box_->hide();

  newLayer_ = new QToolButton(this);
  newLayer_->setObjectName("New Layer");
  newLayer_->setText("New Layer");
  newLayer_->setIcon(SymbolIcons::icon("plus"));
  newLayer_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  newLayer_->setAutoRaise(true);
  newLayer_->setToolTip(
      "Add a new layer under the current one; the next shape you draw goes into it");
  connect(newLayer_, &QToolButton::clicked, this, [this] { model_.addLayer(); });
  auto* newRow = new QHBoxLayout;
  newRow->setContentsMargins(6, 4, 0, 0);
  newRow->addWidget(newLayer_);
  newRow->addStretch(1);
  layout->addLayout(newRow);
  // Laid out before the column gives it its new height: it grows to its least height at once
  // rather than squeezing the rows, and a height to spare goes below them rather than into them.
  layout->setSizeConstraint(QLayout::SetMinimumSize);
  layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
  // The last spacer takes stretch 1, so spare height gathers under the New Layer row.
  layout->setStretch(layout->count() - 1, 1);
}

// For example, exposure 0.5 with contrast 10 and clarity −5 gives "+0.50 EV +2". Exposure alone
// gives "+0.50 EV", and all zero gives an empty string, which paintRow skips.
QString LayerList::summary(const LocalAdjustment& adjust) {
  QStringList parts;
  if (adjust.exposure != 0) parts << PrintfText::format("%+.2f EV", adjust.exposure);
  const std::array others{adjust.contrast,  adjust.highlights, adjust.shadows, adjust.whites,
                          adjust.blacks,    adjust.clarity,    adjust.dehaze,  adjust.sharpness,
                          adjust.blackMist, adjust.saturation};
  // Values are compared exactly, so any nonzero value counts, however small.
  const auto changed = std::count_if(others.begin(), others.end(), [](double v) { return v != 0; });
  if (changed > 0) parts << "+" + QString::number(changed);
  return parts.join(' ');
}

// Shapes are numbered per kind by position, counting up to and including index. Kinds brush,
// radial, brush name the third one "Brush 2". Removing an earlier shape of the same kind renumbers
// the later ones, and an index past the end gives an empty name.
QString LayerList::strokeName(const std::vector<DodgeBurnStroke>& shapes, size_t index) {
  if (index >= shapes.size()) return {};
  const DodgeShape kind = kindOf(shapes[index]);
  const auto number = std::count_if(shapes.begin(), shapes.begin() + static_cast<long>(index) + 1,
                                    [kind](const DodgeBurnStroke& s) { return kindOf(s) == kind; });
  return kindWord(kind) + QString::number(number);
}

// Drawn once per kind: a row given another shape takes its icon without rendering it again.
const QPixmap& LayerList::kindPixmap(DodgeShape kind) {
  // The pixmaps are indexed by the enum value and cleared in refreshValues when the screen scale
  // changes.
  QPixmap& pixmap = kindPixmaps_[static_cast<size_t>(kind)];
  if (pixmap.isNull()) {
    pixmap = SymbolIcons::icon(kindSymbol(kind)).pixmap(QSize(kindWidth, kindWidth));
  }
  return pixmap;
}

QString LayerList::help(RowKind kind, Control control) {
  switch (control) {
    case Control::visibility:
      return "Show / hide this layer's effect";
    case Control::outside:
      return "Work outside this ellipse instead of inside";
    case Control::remove:
      if (kind == RowKind::shape) return "Remove this shape";
      // Only a layer names the undo shortcut; a shape's removal text does not.
      return "Delete this layer (" + ShortcutText::keys(QKeySequence::Undo) + " brings it back)";
    case Control::select:
      break;
  }
  return {};
}

int LayerList::widthOf(TextFont font, const QString& text) {
  // The cache is per font and holds at most 512 widths. When full it is emptied whole rather than
  // trimmed.
  constexpr qsizetype most = 512;  // summaries come and go while a slider moves
  QHash<QString, int>& widths = widths_[static_cast<size_t>(font)];
  if (const auto found = widths.constFind(text); found != widths.cend()) return *found;
  if (widths.size() >= most) widths.clear();
  const Metrics& m = metrics_;
  // Any font not named above is measured as callout.
  const QFont& measured = font == TextFont::name           ? m.name
                          : font == TextFont::selectedName ? m.selectedName
                          : font == TextFont::caption      ? m.caption
                                                           : m.callout;
  const int width = textWidth(measured, text);
  widths.insert(text, width);
  return width;
}

// This runs once until changeEvent clears measured_. Cached widths are dropped because the fonts
// they were measured with may have changed.
void LayerList::measure() {
  if (measured_) return;
  measured_ = true;
  widths_ = {};
  Metrics& m = metrics_;
  m.name = font();
  m.selectedName = font();
  m.selectedName.setWeight(QFont::DemiBold);
  m.caption = FontRoles::font(FontRole::caption);
  m.callout = FontRoles::font(FontRole::callout);
  // The size hints come from the hidden look widgets, so controls are sized as the style would
  // size real ones.
  m.button = button_->sizeHint();
  m.box = box_->sizeHint();
  // The width of "M…M" is the narrowest a name is squeezed to, enough for an ellipsis and a letter
  // each side.
  m.leastName = QFontMetrics(m.name).horizontalAdvance("M…M");
  m.leastSelectedName = QFontMetrics(m.selectedName).horizontalAdvance("M…M");
  m.leastCaption = QFontMetrics(m.caption).horizontalAdvance("M…M");
  const int caption = QFontMetrics(m.caption).height();
  // For example, an icon of 14, a name 16 high, a caption of 13 and a button 22 high give 22 + 4 +
  // 4 = 30.
  m.layerHeight = std::max({iconSide, QFontMetrics(m.name).height(), caption, m.button.height()}) +
                  layerPadding.top() + layerPadding.bottom();
  m.shapeHeight = std::max(QFontMetrics(m.callout).height(), m.button.height()) +
                  shapePadding.top() + shapePadding.bottom();
  // A radial row is tall enough for its check box as well as its name and button.
  m.radialHeight =
      std::max(m.shapeHeight, m.box.height() + shapePadding.top() + shapePadding.bottom());
  m.emptyHeight = caption + shapePadding.top() + shapePadding.bottom();
}

int LayerList::rowHeight(const Row& row) const {
  switch (row.kind) {
    case RowKind::layer:
      return metrics_.layerHeight;
    case RowKind::shape:
      return row.radial ? metrics_.radialHeight : metrics_.shapeHeight;
    case RowKind::empty:
      break;
  }
  return metrics_.emptyHeight;
}

// What the row's widgets would have asked of the list's width: the name squeezed to its least.
int LayerList::leastWidth(const Row& row) const {
  const Metrics& m = metrics_;
  switch (row.kind) {
    case RowKind::layer:
      // Every fixed part is counted in full, with only the name at its least, because partsOf
      // never squeezes the summary or buttons.
      return layerPadding.left() + iconSide + itemSpacing +
             (row.selected ? m.leastSelectedName : m.leastName) + itemSpacing + row.summaryWidth +
             itemSpacing + m.button.width() + itemSpacing + m.button.width() + layerPadding.right();
    case RowKind::shape:
      return shapePadding.left() + kindWidth + itemSpacing + row.nameWidth +
             (row.radial ? itemSpacing + m.box.width() : 0) + itemSpacing + m.button.width() +
             shapePadding.right();
    case RowKind::empty:
      break;
  }
  // The hint is shortened at its end, whole in its help, where the column is narrow.
  return shapePadding.left() + std::min(row.nameWidth, m.leastCaption);
}

// Controls are placed from the right edge inward, then the icon, name and summary from the left.
LayerList::Parts LayerList::partsOf(const Row& row) const {
  const Metrics& m = metrics_;
  Parts parts;
  if (row.kind == RowKind::layer) {
    const QRect inner = row.rect.marginsRemoved(layerPadding);
    // remove sits flush against the right padding: inner.right() is the last pixel, so + 1 − width
    // starts it exactly that far in.
    parts.remove = centred(inner, inner.right() + 1 - m.button.width(), m.button);
    parts.visibility =
        centred(inner, parts.remove.left() - itemSpacing - m.button.width(), m.button);
    parts.icon = centred(inner, inner.left(), {iconSide, iconSide});
    const QFont& nameFont = row.selected ? m.selectedName : m.name;
    const int nameLeft = parts.icon.right() + 1 + itemSpacing;
    // For example, with visibility at x = 200, a summary 40 wide, spacing 6 and the name starting
    // at 30, room is 200 − 6 − 40 − 6 − 30 = 118. A name 150 wide gets 118, and one 80 wide keeps
    // 80.
    const int room =
        parts.visibility.left() - itemSpacing - row.summaryWidth - itemSpacing - nameLeft;
    // As a box gives a label: its text's width, down to the least when the row is narrow, and
    // never less than that least.
    const int least = row.selected ? m.leastSelectedName : m.leastName;
    const int name = std::max(least, std::min(row.nameWidth, room));
    // A name keeps its own height, centred, as the fixed-height label it replaces.
    parts.name = centred(inner, nameLeft, {name, QFontMetrics(nameFont).height()});
    // The summary follows the name directly rather than lining up against the buttons.
    parts.summary =
        QRect(parts.name.right() + 1 + itemSpacing, inner.top(), row.summaryWidth, inner.height());
  } else if (row.kind == RowKind::shape) {
    const QRect inner = row.rect.marginsRemoved(shapePadding);
    parts.remove = centred(inner, inner.right() + 1 - m.button.width(), m.button);
    if (row.radial) {
      parts.outside = centred(inner, parts.remove.left() - itemSpacing - m.box.width(), m.box);
    }
    // A shape's name gets its full measured width, without being squeezed to the room left.
    parts.icon = QRect(inner.left(), inner.top(), kindWidth, inner.height());
    parts.name =
        QRect(parts.icon.right() + 1 + itemSpacing, inner.top(), row.nameWidth, inner.height());
  } else {
    // The hint row has left, top and bottom padding but runs to the row's right edge.
    parts.name =
        row.rect.adjusted(shapePadding.left(), shapePadding.top(), 0, -shapePadding.bottom());
  }
  return parts;
}

// A control the row lacks gives an empty rectangle. An empty rectangle contains no point, so hit
// testing passes over it and updateTarget repaints nothing.
QRect LayerList::controlRect(size_t index, Control control) const {
  if (index >= rows_.size()) return {};
  const Row& row = rows_[index];
  const Parts parts = partsOf(row);
  if (row.kind == RowKind::layer) {
    switch (control) {
      case Control::select:
        return row.rect;
      case Control::visibility:
        return parts.visibility;
      case Control::remove:
        return parts.remove;
      case Control::outside:
        return {};
    }
  }
  if (row.kind == RowKind::shape) {
    if (control == Control::outside) return parts.outside;
    if (control == Control::remove) return parts.remove;
  }
  return {};
}

// A layer name is elided in the middle to the width partsOf gives it now. Shape and hint rows
// return their stored text.
QString LayerList::shownName(size_t index) const {
  if (index >= rows_.size()) return {};
  const Row& row = rows_[index];
  if (row.kind != RowKind::layer) return row.name;
  return QFontMetrics(row.selected ? metrics_.selectedName : metrics_.name)
      .elidedText(row.name, Qt::ElideMiddle, partsOf(row).name.width());
}

// The buttons first: the select control is the rest of a layer row.
std::optional<LayerList::Target> LayerList::targetAt(QPoint point) const {
  for (size_t i = 0; i < rows_.size(); ++i) {
    const Row& row = rows_[i];
    if (!row.rect.contains(point)) continue;
    for (Control control : {Control::visibility, Control::outside, Control::remove}) {
      if (controlRect(i, control).contains(point)) return Target{row.id, control};
    }
    if (row.kind == RowKind::layer) return Target{row.id, Control::select};
    // The first row containing the point decides. A shape or hint row hit outside its controls is
    // no target.
    return std::nullopt;
  }
  return std::nullopt;
}

// Hint rows are skipped because they carry no layer or shape id.
std::optional<size_t> LayerList::indexOf(const Uuid& id) const {
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].kind != RowKind::empty && rows_[i].id == id) return i;
  }
  return std::nullopt;
}

// This repaints only that control's rectangle. A target whose id is no longer listed repaints
// nothing.
void LayerList::updateTarget(const std::optional<Target>& target) {
  if (!target) return;
  if (const auto index = indexOf(target->id)) update(controlRect(*index, target->control));
}

void LayerList::setHover(std::optional<Target> hover) {
  if (hover && hover->control == Control::select) hover.reset();  // the row shows no hover
  // The same target again causes no repaint. Otherwise both the old and the new control are
  // repainted.
  if (hover == hover_) return;
  updateTarget(hover_);
  hover_ = hover;
  updateTarget(hover_);
}

void LayerList::act(const Target& target) {
  switch (target.control) {
    case Control::select:
      model_.toggleLayerSelection(target.id);
      return;
    case Control::visibility:
      model_.editSelectedCapturing(target.id, &AppModel::toggleLayerVisible);
      return;
    case Control::outside:
      model_.editSelectedCapturing(target.id, &AppModel::toggleStrokeInvert);
      return;
    case Control::remove:
      // indexOf is dereferenced without a check. mouseReleaseEvent calls act only after targetAt
      // has just found this id in rows_.
      if (rows_[*indexOf(target.id)].kind == RowKind::layer) {
        model_.deleteLayer(target.id);
      } else {
        model_.editSelectedCapturing(target.id, &AppModel::removeStroke);
      }
      return;
  }
}

void LayerList::mousePressEvent(QMouseEvent* event) {
  // Other buttons go to the base class and leave pressed_ as it is.
  if (event->button() != Qt::LeftButton) return InspectorRow::mousePressEvent(event);
  event->accept();
  // A press off any control, or on a shape row's body, leaves pressed_ empty.
  pressed_ = targetAt(event->position().toPoint());
  updateTarget(pressed_);
}

void LayerList::mouseMoveEvent(QMouseEvent* event) {
  setHover(targetAt(event->position().toPoint()));
  // While a press is held, its control repaints on each move, so its sunken look follows whether
  // the pointer is still over it.
  if (pressed_) updateTarget(pressed_);
}

void LayerList::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return InspectorRow::mouseReleaseEvent(event);
  event->accept();
  // The press is cleared before act runs, so a refresh caused by the model change never sees a
  // stale press.
  const std::optional<Target> pressed = std::exchange(pressed_, std::nullopt);
  updateTarget(pressed);
  const std::optional<Target> released = targetAt(event->position().toPoint());
  // The row named by the press, found again by id: the list may have changed under the pointer.
  if (pressed && released && *pressed == *released) act(*released);
}

void LayerList::leaveEvent(QEvent* event) {
  setHover(std::nullopt);
  InspectorRow::leaveEvent(event);
}

// This finds a hint row under the point whose text is wider than its box and so is drawn
// shortened.
std::optional<size_t> LayerList::shortenedHintAt(QPoint point) const {
  for (size_t i = 0; i < rows_.size(); ++i) {
    const Row& row = rows_[i];
    if (row.kind == RowKind::empty && row.rect.contains(point) &&
        row.nameWidth > partsOf(row).name.width())
      return i;
  }
  return std::nullopt;
}

// Control help comes first, then the full text of a shortened hint. The place rectangle keeps the
// tooltip up while the pointer stays inside it. A layer's select control has no help, so the
// tooltip is hidden and the event ignored. Either way the event counts as handled.
bool LayerList::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const std::optional<Target> target = targetAt(help->pos());
    QString text;
    QRect place;
    if (target) {
      text = LayerList::help(rows_[*indexOf(target->id)].kind, target->control);
      place = controlRect(*indexOf(target->id), target->control);
    } else if (const std::optional<size_t> cut = shortenedHintAt(help->pos())) {
      text = rows_[*cut].name;
      place = rows_[*cut].rect;
    }
    if (text.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), text, this, place);
    }
    return true;
  }
  return InspectorRow::event(event);
}

void LayerList::refreshValues() {
  // The static empty vector gives layers something to refer to when no scan is selected.
  static const std::vector<LocalLayer> none;
  const auto scan = model_.selectedIndex();
  const std::vector<LocalLayer>& layers = scan ? model_.items()[*scan].settings.layers : none;
  // Looked up afresh: an id that names no layer counts as no selection.
  const std::optional<int> selected = model_.selectedLayerIndex();
  const qreal scale = devicePixelRatioF();

  // Most refreshes follow a change elsewhere (a slider of the layer, another section): the
  // rows showing the same thing, nothing is looked at further.
  Shown shown{{}, selected, {}, scale};
  shown.layers.reserve(layers.size());
  for (const LocalLayer& layer : layers)
    shown.layers.push_back({layer.id, layer.name, layer.adjust, layer.visible});
  // Shapes are gathered only for the selected layer, the only one whose shapes get rows.
  if (selected) {
    for (const DodgeBurnStroke& shape : layers[static_cast<size_t>(*selected)].shapes)
      shown.shapes.push_back({shape.id, kindOf(shape), shape.invert.value_or(false)});
  }
  // The scale is part of the snapshot, so moving to a screen of another scale rebuilds the rows
  // even when the layers are unchanged.
  if (shown_ == shown) return;
  shown_ = std::move(shown);

  // A new scale drops the per-kind pixmaps and redraws both exposure icons at that device pixel
  // ratio.
  if (scale != iconScale_) {
    iconScale_ = scale;
    kindPixmaps_ = {};
    below_ = TintedSymbol::pixmap("circle.lefthalf.filled", NamedColours::colour(NamedColour::cyan),
                                  {iconSide, iconSide}, scale);
    above_ =
        TintedSymbol::pixmap("circle.righthalf.filled", NamedColours::colour(NamedColour::yellow),
                             {iconSide, iconSide}, scale);
  }

  measure();
  std::vector<Row> rows;
  const int left = listPadding;
  // The width is clamped at 0, so a widget narrower than its padding still gives valid rectangles.
  const int width = std::max(0, this->width() - 2 * listPadding);
  int y = listPadding;
  int least = 0;
  // place stacks rows downward, adding each height to y, and least keeps the widest minimum of any
  // row.
  const auto place = [&](Row row) {
    row.rect = QRect(left, y, width, rowHeight(row));
    y += row.rect.height();
    least = std::max(least, leastWidth(row));
    rows.push_back(std::move(row));
  };
  for (size_t i = 0; i < layers.size(); ++i) {
    const LocalLayer& layer = layers[i];
    const bool isSelected = selected && static_cast<size_t>(*selected) == i;
    Row row;
    row.kind = RowKind::layer;
    row.id = layer.id;
    row.name = QString::fromStdString(layer.name);
    row.summary = summary(layer.adjust);
    row.symbol = exposureSymbol(layer.adjust.exposure < 0);
    row.visible = layer.visible;
    row.selected = isSelected;
    row.nameWidth = widthOf(isSelected ? TextFont::selectedName : TextFont::name, row.name);
    row.summaryWidth = widthOf(TextFont::caption, row.summary);
    place(std::move(row));
    // Only the selected layer opens into its shapes, or into the hint when it has none.
    if (!isSelected) continue;
    if (layer.shapes.empty()) {
      Row empty;
      empty.name = emptyText;
      empty.nameWidth = widthOf(TextFont::caption, empty.name);
      place(std::move(empty));
    }
    for (size_t s = 0; s < layer.shapes.size(); ++s) {
      const DodgeBurnStroke& shape = layer.shapes[s];
      Row shapeRow;
      shapeRow.kind = RowKind::shape;
      shapeRow.id = shape.id;
      shapeRow.name = strokeName(layer.shapes, s);
      shapeRow.shape = kindOf(shape);
      shapeRow.symbol = kindSymbol(shapeRow.shape);
      shapeRow.radial = kindOf(shape) == DodgeShape::radial;
      shapeRow.outside = shape.invert.value_or(false);
      shapeRow.nameWidth = widthOf(TextFont::callout, shapeRow.name);
      place(std::move(shapeRow));
    }
  }

  // Only the rows that show something else, or lie elsewhere, are painted again.
  QRegion dirty;
  // Rows are compared by position. Removing the first of three layers shifts the rest, so all old
  // and new positions are repainted. A slider that changes one layer's summary repaints that row
  // alone.
  for (size_t i = 0; i < std::max(rows.size(), rows_.size()); ++i) {
    const bool before = i < rows_.size();
    const bool after = i < rows.size();
    if (before && after && rows_[i] == rows[i]) continue;
    // Dirty areas span the whole widget width, padding included, so the old and new positions are
    // both cleared.
    if (before) dirty += QRect(0, rows_[i].rect.top(), this->width(), rows_[i].rect.height());
    if (after) dirty += QRect(0, rows[i].rect.top(), this->width(), rows[i].rect.height());
  }
  rows_ = std::move(rows);
  if (!dirty.isEmpty()) update(dirty);
  // The pointer now rests over another control, or none, without having moved.
  if (hover_ || pressed_) {
    // No move event comes when rows shift under a still pointer, so the cursor position is read to
    // find what it now covers.
    setHover(underMouse() ? targetAt(mapFromGlobal(QCursor::pos())) : std::nullopt);
  }
  // For example, three layer rows 30 high leave y at 4 + 90, giving a height of 90.
  const QSize space(least, y - listPadding);
  // Only a changed size touches the layout. It is invalidated and activated at once so the list's
  // least height follows now rather than at the next event-loop pass.
  if (rowsSpace_->sizeHint() != space) {
    rowsSpace_->changeSize(space.width(), space.height(), QSizePolicy::Minimum, QSizePolicy::Fixed);
    layout()->invalidate();
    layout()->activate();
  }
}

void LayerList::paintRow(QPainter& painter, const Row& row) {
  const Parts parts = partsOf(row);
  const QColor ink = palette().color(QPalette::WindowText);
  if (row.kind == RowKind::empty) {
    painter.setFont(metrics_.caption);
    painter.setPen(FontRoles::secondaryText(*this));
    // The hint is elided at its right end only when its measured width exceeds its box.
    painter.drawText(parts.name, Qt::AlignLeft | Qt::AlignVCenter,
                     row.nameWidth <= parts.name.width()
                         ? row.name
                         : painter.fontMetrics().elidedText(row.name, Qt::ElideRight,
                                                            parts.name.width()));
    return;
  }
  if (row.kind == RowKind::layer) {
    if (row.selected) {
      fillRounded(painter, row.rect, layerRadius, palette().color(QPalette::Highlight),
                  selectedOpacity);
    }
    // The icon is chosen by comparing the stored symbol name: negative exposure uses below_, and
    // anything else uses above_.
    painter.drawPixmap(parts.icon.topLeft(), row.symbol == exposureSymbol(true) ? below_ : above_);
    const QFont& nameFont = row.selected ? metrics_.selectedName : metrics_.name;
    painter.setFont(nameFont);
    painter.setPen(ink);
    const QString name =
        row.nameWidth <= parts.name.width()
            ? row.name
            : QFontMetrics(nameFont).elidedText(row.name, Qt::ElideMiddle, parts.name.width());
    painter.drawText(parts.name, Qt::AlignLeft | Qt::AlignVCenter, name);
    if (!row.summary.isEmpty()) {
      painter.setFont(metrics_.caption);
      painter.setPen(FontRoles::secondaryText(*this));
      painter.drawText(parts.summary, Qt::AlignLeft | Qt::AlignVCenter, row.summary);
    }
  } else {
    const QPixmap& kind = kindPixmap(row.shape);
    // The pixmap's device pixels divided by its ratio give its size in logical pixels to centre in
    // the icon column.
    const QSize kindSize = (QSizeF(kind.size()) / kind.devicePixelRatio()).toSize();
    painter.drawPixmap(
        QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, kindSize, parts.icon), kind);
    painter.setFont(metrics_.callout);
    painter.setPen(ink);
    painter.drawText(parts.name, Qt::AlignLeft | Qt::AlignVCenter, row.name);
  }

  // A control shows as sunken only while it is both hovered and the one pressed, so dragging off a
  // pressed button raises it again.
  const auto state = [&](Control control) {
    const Target target{row.id, control};
    QStyle::State flags;
    const bool over = hover_ && *hover_ == target;
    if (over) flags |= QStyle::State_MouseOver;
    if (over && pressed_ && *pressed_ == target) flags |= QStyle::State_Sunken;
    return flags;
  };
  const auto button = [&](const QRect& rect, const QIcon& icon, Control control) {
    QStyleOptionToolButton option;
    // The option is filled from the hidden button so style, palette and auto-raise match a real
    // tool button. Then its rectangle and icon are replaced.
    static_cast<ButtonLook*>(button_)->initStyleOption(&option);
    option.rect = rect;
    option.icon = icon;
    // Hover, pressed and raised bits from the hidden widget are cleared, so only this row's own
    // state below sets them.
    option.state &= ~(QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_Raised);
    const QStyle::State flags = state(control);
    option.state |= flags;
    if (!(flags & QStyle::State_Sunken)) option.state |= QStyle::State_Raised;
    style()->drawComplexControl(QStyle::CC_ToolButton, &option, &painter, button_);
  };
  if (row.kind == RowKind::layer) {
    button(parts.visibility, row.visible ? eye_ : eyeSlash_, Control::visibility);
    button(parts.remove, trash_, Control::remove);
    return;
  }
  if (row.radial) {
    QStyleOptionButton option;
    static_cast<BoxLook*>(box_)->initStyleOption(&option);
    option.rect = parts.outside;
    option.state &=
        ~(QStyle::State_On | QStyle::State_Off | QStyle::State_MouseOver | QStyle::State_Sunken);
    // The check mark follows the shape's invert flag, and hover and press come from the same state
    // test as the buttons.
    option.state |= (row.outside ? QStyle::State_On : QStyle::State_Off) | state(Control::outside);
    painter.setFont(box_->font());
    style()->drawControl(QStyle::CE_CheckBox, &option, &painter, box_);
  }
  // A shape row's remove button draws xmark, where a layer row draws trash.
  button(parts.remove, xmark_, Control::remove);
}

// Opaque, over the section's base colour: the tint is mixed here and the list filled as a plain
// rectangle, which the raster engine fills at once, with only its four corners drawn round. A
// translucent rounded fill is split in bands over the engine's threads, and the section's
// background under it painted first: on a busy machine these cost more than the rows.
void LayerList::paintEvent(QPaintEvent* event) {
  const QColor base = palette().color(QPalette::Base);
  const QColor ink = palette().color(QPalette::WindowText);
  // For example, opaque black ink on a white base gives a share of 0.05 and a tint of 0.95 grey.
  const qreal share = ink.alphaF() * listOpacity;
  const auto mix = [share](qreal under, qreal over) { return under + (over - under) * share; };
  const QColor tint = QColor::fromRgbF(static_cast<float>(mix(base.redF(), ink.redF())),
                                       static_cast<float>(mix(base.greenF(), ink.greenF())),
                                       static_cast<float>(mix(base.blueF(), ink.blueF())));
  QPainter painter(this);
  const QRect dirty = event->rect();
  // The dirty area is filled opaque. Each corner is then repainted as base with the rounded shape
  // over it, so only the corners show rounding.
  painter.fillRect(dirty, tint);
  const int side = static_cast<int>(std::ceil(listRadius));
  const std::array corners{QRect(0, 0, side, side), QRect(width() - side, 0, side, side),
                           QRect(0, height() - side, side, side),
                           QRect(width() - side, height() - side, side, side)};
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(tint);
  for (const QRect& corner : corners) {
    // Only corners inside the dirty area are redrawn, so a row repaint in the middle skips all
    // four.
    if (!corner.intersects(dirty)) continue;
    painter.save();
    painter.setClipRect(corner);
    painter.fillRect(corner, base);
    // The whole widget's rounded rectangle is drawn, but the clip limits it to this corner.
    painter.drawRoundedRect(QRectF(rect()), listRadius, listRadius);
    painter.restore();
  }
  // Antialiasing is turned off for the rows, which draw text, pixmaps and style controls.
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (const Row& row : rows_) {
    // Rows are in top-to-bottom order: those above the dirty area are skipped, and the loop stops
    // at the first one below it.
    if (row.rect.bottom() < dirty.top()) continue;
    if (row.rect.top() > dirty.bottom()) break;
    paintRow(painter, row);
  }
}

// The rows' heights and widths follow the font and the style: laid out again at once.
void LayerList::changeEvent(QEvent* event) {
  InspectorRow::changeEvent(event);
  // A font or style change clears the measurements and the snapshot, so refreshValues remeasures
  // and lays out every row again instead of stopping early.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    measured_ = false;
    shown_.reset();
    refreshValues();
    update();
  }
}

void LayerList::resizeEvent(QResizeEvent* event) {
  InspectorRow::resizeEvent(event);
  const QSize old = event->oldSize();
  // Only the row widths change here, and partsOf places their parts again at paint time, so the
  // whole list is repainted.
  if (old.width() != width()) {
    for (Row& row : rows_) row.rect.setWidth(std::max(0, width() - 2 * listPadding));
    update();
    return;
  }
  // The round ends at the old bottom, now inside the list or cut off, and at the new one.
  const int side = static_cast<int>(std::ceil(listRadius));
  // For example, going from height 100 to 120 with corners 6 high repaints y 94 to 100 and 114 to
  // 120.
  update(QRect(0, std::min(old.height(), height()) - side, width(), side));
  update(QRect(0, height() - side, width(), side));
}
