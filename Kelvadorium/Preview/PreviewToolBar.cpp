/*
 * Builds, fills and sizes the floating bar of the active preview tool. `refresh` rebuilds the
 * widgets only when the `Shape` changes, then rewrites every text from the model on each call.
 * `build` empties both layout lines and adds items through the `add…` helpers, which record each
 * item in `items_` in row order; it also notes which part may give way. The pane then calls
 * `sizeWithin` to fit the bar to a width, narrowing the slider, wrapping the text or moving that
 * part onto its own line. `confirm_` and `back_` are exposed so the keys can press them.
 */
#include "Preview/PreviewToolBar.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "Model/AppModel.h"
#include "Preview/PreviewCalls.h"
#include "Preview/StraightenSlider.h"
#include "Preview/ToolBarTexts.h"
#include "ViewKit/MonospacedDigits.h"
#include "ViewKit/TintedSymbol.h"
#include "Windows/FontRoles.h"
#include "Windows/SymbolIcons.h"

namespace {

constexpr int itemSpacing = 10;
constexpr int lineSpacing = 6;
constexpr int sidePadding = 12;
constexpr int endPadding = 6;
constexpr int symbolSize = 16;
// The slider's natural width and its upper bound when narrowed; `narrowestSlider` is its lower
// bound.
constexpr int sliderWidth = 240;
constexpr int angleWidth = 56;
constexpr int separatorHeight = 16;
// A text wraps rather than narrowing below this.
constexpr int narrowestText = 160;
constexpr int narrowestSlider = 60;

// The width of items side by side in the bar, as its layout sizes them, with the bar's padding.
int sideBySide(const std::vector<QWidget*>& items, int flexible, QWidget* flexibleItem) {
  // Padding is counted once per side and one gap between neighbours. For example, items 30 and 50
  // wide give 24 + 80 + 10 = 114. The flexible item counts as `flexible` instead of its size hint.
  int width = 2 * sidePadding;
  for (QWidget* item : items) {
    width += item == flexibleItem ? flexible : QWidgetItem(item).sizeHint().width();
  }
  // With no items there are no gaps, so the result is just the padding, 24.
  return width + itemSpacing * std::max(static_cast<int>(items.size()) - 1, 0);
}

QString layerName(const AppModel& model) {
  const auto index = model.selectedLayerIndex();
  const std::vector<LocalLayer> layers = model.selectedLayers();
  // An absent, negative or too-large index falls back to the placeholder name.
  if (index && *index >= 0 && static_cast<size_t>(*index) < layers.size()) {
    return QString::fromStdString(layers[static_cast<size_t>(*index)].name);
  }
  return QStringLiteral("New layer");
}

}  // namespace

PreviewToolBar::PreviewToolBar(AppModel& model, const PreviewCalls& calls, QWidget* parent)
    : QWidget(parent), model_(model), calls_(calls) {
  setObjectName("PreviewToolBar");
  setFont(FontRoles::font(FontRole::callout));
  // `upper_` sits above `row_` but stays empty until `setTwoLines(true)`, so a one-line bar shows
  // only `row_`.
  lines_ = new QVBoxLayout(this);
  lines_->setSpacing(lineSpacing);
  lines_->setContentsMargins(sidePadding, endPadding, sidePadding, endPadding);
  upper_ = new QHBoxLayout;
  upper_->setSpacing(itemSpacing);
  row_ = new QHBoxLayout;
  row_->setSpacing(itemSpacing);
  lines_->addLayout(upper_);
  lines_->addLayout(row_);
  // Hidden until `refresh` is given a kind other than none.
  hide();
}

void PreviewToolBar::refresh(BarKind kind) {
  // `selecting` only counts for the heal bar, so spot selection changing under another tool never
  // rebuilds it. A heal bar going from {heal, false} to {heal, true} rebuilds and gains the Delete
  // button.
  const Shape shape{kind, kind == BarKind::heal && model_.spotSelecting()};
  if (shape != shape_) build(shape);
  setVisible(kind != BarKind::none);
  // Runs even without a rebuild, so counts, the angle and the heal symbol follow the model.
  updateTexts();
}

// Empty when the bar shown has no text label, as for crop.
QString PreviewToolBar::text() const { return text_ ? text_->text() : QString(); }

QString PreviewToolBar::angleText() const { return angle_ ? angle_->text() : QString(); }

void PreviewToolBar::finishCrop() {
  // The live rotation ends before crop mode is left, so the rotation being dragged is committed
  // first.
  calls_.endLiveRotation();
  model_.setCropMode(false);
}

QLabel* PreviewToolBar::addSymbol(const QString& name, bool secondary) {
  auto* label = new QLabel(this);
  const double scale = devicePixelRatioF();
  // Drawn at the device pixel ratio so the 16-point symbol stays sharp on dense screens.
  QPixmap pixmap = SymbolIcons::icon(name).pixmap(QSize(symbolSize, symbolSize), scale);
  // A secondary symbol is redrawn at 60% opacity onto a transparent pixmap of the same size and
  // ratio; a null pixmap is left as it is.
  if (secondary && !pixmap.isNull()) {
    QPixmap faded(pixmap.size());
    faded.setDevicePixelRatio(pixmap.devicePixelRatio());
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setOpacity(0.6);
    painter.drawPixmap(0, 0, pixmap);
    painter.end();
    pixmap = faded;
  }
  label->setPixmap(pixmap);
  label->setFixedSize(symbolSize, symbolSize);
  // Records the name shown; `updateTexts` rewrites it when the heal symbol changes.
  label->setProperty("symbol", name);
  row_->addWidget(label, 0, Qt::AlignVCenter);
  items_.push_back(label);
  return label;
}

QLabel* PreviewToolBar::addText() {
  auto* label = new QLabel(this);
  label->setTextFormat(Qt::PlainText);
  // Stretch 1 lets the text take the row's spare width, pushing the buttons to the right end.
  row_->addWidget(label, 1, Qt::AlignVCenter);
  items_.push_back(label);
  return label;
}

QPushButton* PreviewToolBar::addButton(const QString& title, const QString& symbol,
                                       const QString& tooltip, bool prominent) {
  auto* button = new QPushButton(title, this);
  if (!symbol.isEmpty()) button->setIcon(SymbolIcons::icon(symbol));
  if (!tooltip.isEmpty()) button->setToolTip(tooltip);
  // The buttons never take focus or act as auto-default, so Return and Escape reach them only
  // through `confirm_` and `back_`.
  button->setAutoDefault(false);
  button->setFocusPolicy(Qt::NoFocus);
  if (prominent) {
    // The accented default button stands for the filled, accent-coloured one.
    button->setDefault(true);
    QPalette accent = button->palette();
    const QColor text = accent.color(QPalette::HighlightedText);
    accent.setColor(QPalette::Button, accent.color(QPalette::Highlight));
    accent.setColor(QPalette::ButtonText, text);
    button->setPalette(accent);
    if (!symbol.isEmpty()) {
      // The symbol is retinted to the highlighted-text colour so it matches the title on the
      // accent fill.
      button->setIcon(QIcon(
          TintedSymbol::pixmap(symbol, text, QSize(symbolSize, symbolSize), devicePixelRatioF())));
    }
  }
  row_->addWidget(button, 0, Qt::AlignVCenter);
  items_.push_back(button);
  return button;
}

QWidget* PreviewToolBar::addSeparator() {
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Plain);
  line->setFixedHeight(separatorHeight);
  row_->addWidget(line, 0, Qt::AlignVCenter);
  items_.push_back(line);
  return line;
}

void PreviewToolBar::build(Shape shape) {
  shape_ = shape;
  kind_ = shape.kind;
  // A button may be rebuilding the bar from its own click: its widget goes at the next turn.
  for (QHBoxLayout* line : {upper_, row_}) {
    // `takeAt(0)` until null empties the line. Widgets are hidden at once but deleted later; only
    // the layout item is deleted here.
    while (QLayoutItem* item = line->takeAt(0)) {
      if (QWidget* widget = item->widget()) {
        widget->hide();
        widget->deleteLater();
      }
      delete item;
    }
  }
  // Undoes the right alignment `setTwoLines(true)` may have set; both lines are empty again, so
  // the bar is on one line.
  lines_->setAlignment(row_, {});
  twoLines_ = false;
  items_.clear();
  givesWay_.clear();
  givesWayAt_ = 0;
  rowSeparator_ = nullptr;
  // Every pointer is cleared, so the accessors report null for items the new bar lacks.
  symbolLabel_ = text_ = angle_ = nullptr;
  slider_ = nullptr;
  delete_ = nullptr;
  confirm_ = back_ = nullptr;
  symbol_.clear();

  auto symbol = [&](const QString& name) {
    // Kept so `updateTexts` can tell when the heal tool's symbol has changed.
    symbol_ = name;
    symbolLabel_ = addSymbol(name);
  };
  switch (kind_) {
    case BarKind::none:
      break;
    case BarKind::crop:
      buildCrop();
      break;
    case BarKind::wbPick: {
      symbol("eyedropper");
      text_ = addText();
      QPushButton* cancel = addButton("Cancel", {}, {}, false);
      connect(cancel, &QPushButton::clicked, this, [this] { model_.setWbPickMode(false); });
      back_ = cancel;
      break;
    }
    case BarKind::beforeNote:
    case BarKind::negativeNote:
      text_ = addText();
      break;
    case BarKind::dust: {
      symbol("aqi.medium");
      text_ = addText();
      QPushButton* cancel = addButton("Cancel", {}, {}, false);
      connect(cancel, &QPushButton::clicked, this, [this] { calls_.clearDustCandidates(); });
      QPushButton* remove = addButton({}, "checkmark", {}, true);
      connect(remove, &QPushButton::clicked, this, [this] { calls_.removeDust(); });
      back_ = cancel;
      confirm_ = remove;
      break;
    }
    case BarKind::redEye: {
      symbol("eye");
      text_ = addText();
      QPushButton* done = addButton("Done", {}, {}, false);
      connect(done, &QPushButton::clicked, this, [this] { model_.setRedEyeMode(false); });
      confirm_ = done;
      break;
    }
    case BarKind::dodgeBurn: {
      symbol("square.3.layers.3d");
      text_ = addText();
      QPushButton* done = addButton("Done", {}, {}, false);
      connect(done, &QPushButton::clicked, this, [this] { model_.setDodgeMode(false); });
      confirm_ = done;
      break;
    }
    case BarKind::heal: {
      symbol(ToolBarTexts::healSymbol(shape.selecting, model_.healTool()));
      text_ = addText();
      if (shape.selecting) {
        delete_ = addButton("Delete", "trash", "Removes the picked repair (Delete key)", false);
        connect(delete_, &QPushButton::clicked, this, [this] { calls_.deleteSelectedRepair(); });
      }
      QPushButton* cancel =
          addButton("Cancel", {}, "Takes back what you painted with this tool (Esc)", false);
      connect(cancel, &QPushButton::clicked, this, [this] { calls_.cancelHealing(); });
      QPushButton* apply =
          addButton("Apply", "checkmark", "Keeps the repairs and ends the tool (Return)", true);
      connect(apply, &QPushButton::clicked, this, [this] { model_.setSpotMode(false); });
      back_ = cancel;
      confirm_ = apply;
      break;
    }
  }
  // For text bars the symbol and text give way from the row's start, so `givesWayAt_` stays 0;
  // `buildCrop` fills `givesWay_` itself.
  if (text_) {
    if (symbolLabel_) givesWay_.push_back(symbolLabel_);
    givesWay_.push_back(text_);
  }
  // Children made while the bar is on screen stay hidden until shown.
  for (QWidget* item : items_) item->show();
}

// Row order: two rotate buttons, separator, level symbol, slider, angle, separator, Cancel, Apply.
void PreviewToolBar::buildCrop() {
  QPushButton* left = addButton({}, "rotate.left", "Rotate 90° left", false);
  connect(left, &QPushButton::clicked, this, [this] { calls_.rotateSelected(-1); });
  QPushButton* right = addButton({}, "rotate.right", "Rotate 90° right", false);
  connect(right, &QPushButton::clicked, this, [this] { calls_.rotateSelected(+1); });
  addSeparator();
  // Three items precede the straighten controls, so `givesWayAt_` is 3 and they return to indices
  // 3, 4 and 5.
  givesWayAt_ = row_->count();
  givesWay_.push_back(addSymbol("level", true));
  auto* slider = new StraightenSlider(model_, this);
  slider->setFixedWidth(sliderWidth);
  slider_ = slider;
  slider->setToolTip("Rotate. Or drag the handle on the right of the photo.");
  row_->addWidget(slider, 0, Qt::AlignVCenter);
  items_.push_back(slider);
  givesWay_.push_back(slider);
  angle_ = new QLabel(this);
  angle_->setFont(MonospacedDigits::font(font()));
  angle_->setFixedWidth(angleWidth);
  angle_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  angle_->setToolTip("Double-click to reset");
  // Lets `eventFilter` catch a double-click on the angle label.
  angle_->installEventFilter(this);
  row_->addWidget(angle_, 0, Qt::AlignVCenter);
  items_.push_back(angle_);
  givesWay_.push_back(angle_);
  // Kept so `setTwoLines` can hide it once the straighten controls move above.
  rowSeparator_ = addSeparator();
  QPushButton* cancel =
      addButton("Cancel", {}, "Back to the crop and rotation from before (Esc)", false);
  connect(cancel, &QPushButton::clicked, this, [this] { calls_.cancelCrop(); });
  QPushButton* apply =
      addButton("Apply", "checkmark", "Finish cropping and rotating (Return)", true);
  connect(apply, &QPushButton::clicked, this, &PreviewToolBar::finishCrop);
  back_ = cancel;
  confirm_ = apply;
}

void PreviewToolBar::updateTexts() {
  switch (kind_) {
    case BarKind::none:
      return;
    // The crop bar has no `text_`; only the angle label changes.
    case BarKind::crop:
      angle_->setText(ToolBarTexts::angleText(model_.straightenAngle()));
      return;
    case BarKind::wbPick:
      text_->setText(
          "Click something that should be neutral grey (a grey wall, a white shirt in shade).");
      return;
    case BarKind::beforeNote:
      text_->setText("Before (press \\ to go back)");
      return;
    case BarKind::negativeNote:
      text_->setText("Showing the scan before conversion");
      return;
    case BarKind::dust: {
      const auto finds = static_cast<qsizetype>(model_.dustCandidates().size());
      const auto kept = static_cast<qsizetype>(model_.keptDust().size());
      text_->setText(ToolBarTexts::dustText(finds));
      confirm_->setText(ToolBarTexts::removeDustLabel(finds, kept));
      // Removing is offered only while some found dust is not kept. For example, 5 found and 5
      // kept disables the button, and so does 0 found.
      confirm_->setEnabled(kept < finds);
      return;
    }
    case BarKind::redEye:
      text_->setText(
          "Red Eye: click a red pupil, or drag from its centre outward. [ ] change the size. "
          "Alt-click to remove.");
      return;
    case BarKind::dodgeBurn:
      text_->setText(ToolBarTexts::dodgeText(layerName(model_), model_.dodgeShape(),
                                             model_.selectedLayerIsBrushOnly()));
      return;
    case BarKind::heal: {
      // The heal tool can change without a rebuild because `Shape` does not hold it, so the symbol
      // is compared and its pixmap replaced here.
      const QString symbol = ToolBarTexts::healSymbol(shape_.selecting, model_.healTool());
      if (symbol != symbol_) {
        symbol_ = symbol;
        symbolLabel_->setPixmap(
            SymbolIcons::icon(symbol).pixmap(QSize(symbolSize, symbolSize), devicePixelRatioF()));
        symbolLabel_->setProperty("symbol", symbol);
      }
      if (shape_.selecting) {
        text_->setText(ToolBarTexts::selectionText(model_.repairCount()));
        // `delete_` exists here because a `selecting` shape built it; it is enabled only while a
        // repair is picked.
        delete_->setEnabled(model_.selectedRepair().has_value());
      } else {
        text_->setText(ToolBarTexts::healToolText(model_.healTool()));
      }
      return;
    }
  }
}

void PreviewToolBar::setTwoLines(bool two) {
  // Repeating the current state would move the widgets twice, so it returns early.
  if (two == twoLines_) return;
  twoLines_ = two;
  for (size_t i = 0; i < givesWay_.size(); ++i) {
    QWidget* item = givesWay_[i];
    // Only the text stretches; the symbol and the straighten controls keep their own widths.
    const int stretch = item == text_ ? 1 : 0;
    if (two) {
      row_->removeWidget(item);
      upper_->addWidget(item, stretch, Qt::AlignVCenter);
    } else {
      upper_->removeWidget(item);
      // Reinserting at `givesWayAt_ + i` restores the original order, e.g. level, slider and angle
      // at 3, 4 and 5 in the crop bar.
      row_->insertWidget(givesWayAt_ + static_cast<int>(i), item, stretch, Qt::AlignVCenter);
    }
  }
  if (rowSeparator_) rowSeparator_->setVisible(!two);
  // Under a wider line the buttons keep to the right, where the confirming one ends the row.
  lines_->setAlignment(row_, two ? Qt::AlignRight : Qt::Alignment());
}

// The lines keep their sizes until told: a nested layout is not redone with the bar's.
void PreviewToolBar::relayout() {
  upper_->invalidate();
  row_->invalidate();
  lines_->invalidate();
}

QSize PreviewToolBar::sizeWithin(int maxWidth) {
  // Each call starts from the one-line, unwrapped, full-slider state, so a narrower earlier fit
  // does not carry over.
  maxWidth = std::max(maxWidth, 0);
  setTwoLines(false);
  if (slider_) slider_->setFixedWidth(sliderWidth);
  if (text_) {
    text_->setWordWrap(false);
    text_->setMinimumWidth(0);
    text_->setMaximumWidth(QWIDGETSIZE_MAX);
  }
  relayout();
  const QSize natural = sizeHint();
  QWidget* flexible = slider_ ? static_cast<QWidget*>(slider_) : text_;
  // A bar with no slider or text keeps its natural size even if wider than `maxWidth`.
  if (natural.width() <= maxWidth || !flexible) return natural;

  const int flexibleNatural = slider_ ? sliderWidth : text_->sizeHint().width();
  const int narrowest = slider_ ? narrowestSlider : narrowestText;
  auto fit = [&](int width) {
    if (slider_) {
      // The slider is clamped to 60–240. The text is wrapped and fixed only when it must be
      // narrower than its natural width.
      slider_->setFixedWidth(std::clamp(width, narrowestSlider, sliderWidth));
    } else if (width < flexibleNatural) {
      text_->setWordWrap(true);
      text_->setFixedWidth(std::max(width, 1));
    }
    relayout();
    const QSize hint = sizeHint();
    if (!lines_->hasHeightForWidth()) return hint;
    // A wrapped label's height depends on its width, so the height is taken for the bar's width.
    return QSize(hint.width(), lines_->totalHeightForWidth(hint.width()));
  };
  // Too wide: the slider narrows, or the text wraps, within the row.
  const int others = natural.width() - flexibleNatural;
  const bool buttons = givesWay_.size() < items_.size();
  // Note bars with no buttons cannot split, so their text wraps down to 160 even if the bar then
  // overflows `maxWidth`.
  if (others + narrowest <= maxWidth || !buttons) {
    return fit(std::max(maxWidth - others, narrowest));
  }
  // Narrower still: that part takes the line above the buttons, as wide as the bar allows.
  setTwoLines(true);
  std::vector<QWidget*> row;
  for (QWidget* item : items_) {
    // Only what stays in the row is counted; the hidden crop separator drops out through
    // `isVisibleTo`.
    if (item->isVisibleTo(this) && row_->indexOf(item) >= 0) row.push_back(item);
  }
  const int rowWidth = sideBySide(row, 0, nullptr);
  const int upperOthers = sideBySide(givesWay_, 0, flexible);
  // The bar is never narrower than the button row, nor wider than `maxWidth` or the upper line's
  // natural width. For example, a row of 200, others above of 50, text of 400 and `maxWidth` 300
  // give 300, so the text wraps at 250.
  const int width = std::max(rowWidth, std::min(maxWidth, upperOthers + flexibleNatural));
  return fit(width - upperOthers);
}

int PreviewToolBar::narrowestWidth() const {
  QWidget* flexible = slider_ ? static_cast<QWidget*>(slider_) : text_;
  if (kind_ == BarKind::none || !flexible) return 0;
  const int narrowest = slider_ ? narrowestSlider : narrowestText;
  // The upper line with the flexible item at its narrowest, against the row of buttons without the
  // crop separator; the wider wins.
  const int upper = sideBySide(givesWay_, narrowest, flexible);
  std::vector<QWidget*> row;
  for (QWidget* item : items_) {
    const bool givesWay = std::find(givesWay_.begin(), givesWay_.end(), item) != givesWay_.end();
    if (!givesWay && item != rowSeparator_) row.push_back(item);
  }
  return row.empty() ? upper : std::max(upper, sideBySide(row, 0, nullptr));
}

void PreviewToolBar::paintCapsule(QWidget& bar, float opacity, double maxRadius) {
  QPainter painter(&bar);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor material = bar.palette().color(QPalette::Window);
  material.setAlphaF(opacity);
  painter.setPen(Qt::NoPen);
  painter.setBrush(material);
  const QRectF capsule = bar.rect();
  // The default `maxRadius` yields half the shorter side: a full pill for one line.
  const double radius = std::min({capsule.height() / 2, capsule.width() / 2, maxRadius});
  painter.drawRoundedRect(capsule, radius, radius);
}

void PreviewToolBar::paintEvent(QPaintEvent*) {
  paintCapsule(*this, 0.82f,
               twoLines_ ? row_->geometry().height() / 2.0 + endPadding : QWIDGETSIZE_MAX);
}

bool PreviewToolBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == angle_ && event->type() == QEvent::MouseButtonDblClick) {
    calls_.resetStraighten();
    // Consumes the double-click after resetting the straighten angle.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
