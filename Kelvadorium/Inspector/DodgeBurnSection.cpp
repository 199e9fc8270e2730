/*
 * Builds the Dodge & Burn section of the inspector column. Top to bottom it holds a header with
 * the mode toggle and Remove All, the layer list, the shape choice row, the Size and Feather
 * sliders, the outside-the-ellipse switch, the selected layer's adjustment sliders and a hint.
 * Each row reads the AppModel in its refresher and decides whether it shows through a predicate.
 * Its controls write back to the model and then re-read it, so what shows always comes from the
 * model. The public functions at the end are the tables and pure choices these rows share: the
 * shape entries, the looks, which tool rows show, the hint text and the layer rows.
 */
#include "Inspector/DodgeBurnSection.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionToolButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "Inspector/AdjustRow.h"
#include "Inspector/ElidedLabel.h"
#include "Inspector/InspectorView.h"
#include "Inspector/LayerList.h"
#include "Inspector/SectionSignals.h"
#include "ViewKit/ShortcutText.h"
#include "ViewKit/TintedSymbol.h"
#include "ViewKit/WrappingRow.h"
#include "Windows/FontRoles.h"
#include "Windows/SymbolIcons.h"

namespace DodgeBurnSection {

namespace {

// Gap between stacked rows, used both in the section and inside the layer adjustments group.
constexpr int rowSpacing = 8;
constexpr int shapeSpacing = 4;
constexpr qreal backdropRadius = 6;
// Alpha of the Highlight colour behind the entry of the chosen shape while the tool is on.
constexpr qreal activeOpacity = 0.35;
// Alpha of the window text colour behind the chosen shape's entry while the tool is off.
constexpr qreal chosenOpacity = 0.08;
// Side in pixels of the accent-tinted symbol drawn for an active entry.
constexpr int symbolSide = 16;
// Used both between the Dodge, Burn and Reset buttons and between the title and that button group
// when they wrap.
constexpr int headerSpacing = 4;
constexpr int textGap = 4;  // the tool button's own room between its symbol and its title

// Only shown in the toggle's help text here.
const QKeySequence dodgeModeKeys(Qt::CTRL | Qt::ALT | Qt::Key_D);

using A = LocalAdjustment;

// The selected layer of the selected scan; none when no layer is selected or the id names none.
const LocalLayer* selectedLayer(const AppModel& model) {
  const auto scan = model.selectedIndex();
  const std::optional<int> layer = model.selectedLayerIndex();
  // Indexes the layers without a bounds check, so it relies on selectedLayerIndex giving an index
  // within the selected scan's layers.
  if (!scan || !layer) return nullptr;
  return &model.items()[*scan].settings.layers[static_cast<size_t>(*layer)];
}

// True only with a selected scan that has at least one layer; it enables Remove All and picks the
// hint's wording.
bool scanHasLayers(const AppModel& model) {
  const auto scan = model.selectedIndex();
  return scan && !model.items()[*scan].settings.layers.empty();
}

// A null layer gives false, so with no layer selected the outside switch follows the chosen shape
// alone.
bool holdsRadial(const LocalLayer* layer) {
  return layer &&
         std::any_of(layer->shapes.begin(), layer->shapes.end(),
                     [](const DodgeBurnStroke& s) { return s.shape == DodgeShape::radial; });
}

// Zero margins: the space around rows comes from the section's layout spacing, not from each row.
QHBoxLayout* rowLayout(QWidget* row) {
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  return layout;
}

// A bordered shape entry over its backdrop; the look follows the model at each refresh.
class ShapeButton final : public QToolButton {
 public:
  // The palette is captured before any tinting, so every look is derived from it. The forced
  // showLook is needed because look_ already starts as plain, and the early return would otherwise
  // skip setting the icon and the look property.
  ShapeButton(const ShapeEntry& entry, QWidget* parent) : QToolButton(parent), entry_(entry) {
    setObjectName(entry.title);
    setText(entry.title);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(false);
    plainPalette_ = palette();
    showLook(ShapeLook::plain, true);
  }

  // Asks for room for the title beside the symbol, and does with the symbol alone.
  QSize sizeHint() const override { return hintFor(Qt::ToolButtonTextBesideIcon); }
  // Lets the layout squeeze an entry down to its symbol; ShapeRow decides from sizeHint when to do
  // that.
  QSize minimumSizeHint() const override { return hintFor(Qt::ToolButtonIconOnly); }

  // The symbol alone, its title as its help.
  void setCompact(bool compact) {
    // Returns at once when the style already matches, since resize events call this for every
    // entry each time.
    if (compact == (toolButtonStyle() == Qt::ToolButtonIconOnly)) return;
    setToolButtonStyle(compact ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    // In full style the title is visible, so the help is cleared.
    setToolTip(compact ? entry_.title : QString());
  }

  ShapeLook look() const { return look_; }
  // The backdrop's fill; transparent for a plain entry.
  QColor backdrop() const {
    // Built from the captured palette, because the widget's own palette is swapped while active.
    QColor colour = Qt::transparent;
    if (look_ == ShapeLook::active) {
      colour = plainPalette_.color(QPalette::Highlight);
      colour.setAlphaF(activeOpacity);
    } else if (look_ == ShapeLook::chosen) {
      colour = plainPalette_.color(QPalette::WindowText);
      colour.setAlphaF(chosenOpacity);
    }
    return colour;
  }

  void showLook(ShapeLook look, bool force = false) {
    // Refreshes call this on every model change, so an unchanged look costs nothing unless forced.
    if (look == look_ && !force) return;
    look_ = look;
    // Exposes the look as a string property on the widget.
    setProperty("look", look == ShapeLook::active   ? "active"
                        : look == ShapeLook::chosen ? "chosen"
                                                    : "plain");
    // Active tints both the title and the symbol with the accent; the pixmap is made at the device
    // pixel ratio so it matches the screen's density.
    if (look == ShapeLook::active) {
      QPalette tinted = plainPalette_;
      const QColor accent = plainPalette_.color(QPalette::Highlight);
      tinted.setColor(QPalette::ButtonText, accent);
      setPalette(tinted);
      setIcon(QIcon(TintedSymbol::pixmap(entry_.symbol, accent, QSize(symbolSide, symbolSide),
                                         devicePixelRatioF())));
    } else {
      // Chosen and plain keep the untinted palette and icon; they differ only in their backdrop.
      setPalette(plainPalette_);
      setIcon(SymbolIcons::icon(entry_.symbol));
    }
    // The backdrop depends on look_, so a repaint is needed even when the palette did not change.
    update();
  }

 protected:
  // The bezel is opaque here: the backdrop is laid over it, translucent, where the platform
  // shows it through a translucent bezel.
  void paintEvent(QPaintEvent* event) override {
    QToolButton::paintEvent(event);
    const QColor fill = backdrop();
    // Plain gives a transparent colour, so nothing is laid over the bezel.
    if (fill.alpha() == 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), backdropRadius, backdropRadius);
  }

 private:
  // As the tool button measures itself, in either style.
  QSize hintFor(Qt::ToolButtonStyle style) const {
    // Starts from the option the button paints with and overrides only the style, so the icon size
    // and font stay the real ones.
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.toolButtonStyle = style;
    QSize content = option.iconSize;
    if (style != Qt::ToolButtonIconOnly) {
      // The title with a blank's room on either side, as the tool button gives it.
      const QSize words = fontMetrics().size(Qt::TextShowMnemonic, text()) +
                          QSize(2 * fontMetrics().horizontalAdvance(QChar(' ')), 0);
      // Example: a 16×16 symbol, a title 40 wide and a blank 4 wide give words 48 wide and content
      // 16 + 4 + 48 = 68, before the style adds its bezel.
      content = {content.width() + textGap + words.width(),
                 std::max(content.height(), words.height())};
    }
    return this->style()->sizeFromContents(QStyle::CT_ToolButton, &option, content, this);
  }

  // A copy of the table entry: its shape, title and symbol name.
  ShapeEntry entry_;
  // The palette as it was at construction, the base for every look.
  QPalette plainPalette_;
  ShapeLook look_ = ShapeLook::plain;
};

// The shape entries: all with their titles while the row has room for every title, else all
// with their symbols alone, where the column is narrow.
class ShapeRow final : public InspectorRow {
 public:
  // The caller also puts the entry in the layout; this list only feeds the width check.
  void addEntry(ShapeButton* entry) { entries_.push_back(entry); }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    InspectorRow::resizeEvent(event);
    // Needs the full-style width whatever the entries show now, and sizeHint always measures the
    // title beside the symbol, so the threshold does not move when entries turn compact. Example:
    // widths 70, 72 and 68 with two gaps of 4 need 218; a row 200 wide makes all three compact.
    // The max keeps zero entries from giving a negative total.
    int titles = layout()->spacing() * std::max(static_cast<int>(entries_.size()) - 1, 0);
    for (const ShapeButton* entry : entries_) titles += entry->sizeHint().width();
    for (ShapeButton* entry : entries_) entry->setCompact(width() < titles);
  }

 private:
  std::vector<ShapeButton*> entries_;
};

InspectorRow* dodgeBurnHeader(InspectorView& view) {
  AppModel& model = view.model();
  auto* row = new InspectorRow;
  row->setObjectName("dodgeBurnHeader");
  // Checkable, but its check is only ever set from the model through showMode.
  auto* toggle = new QToolButton(row);
  toggle->setObjectName("Dodge & Burn");
  toggle->setText("Dodge && Burn");  // a lone & would mark a mnemonic
  toggle->setIcon(SymbolIcons::icon("paintbrush.pointed"));
  toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toggle->setCheckable(true);
  toggle->setFocusPolicy(Qt::NoFocus);
  toggle->setToolTip(
      ShortcutText::help("Local adjustments in layers, like Lightroom's masks", dodgeModeKeys));
  auto* removeAll = new QPushButton("Remove All", row);
  removeAll->setObjectName("dodge.Remove All");
  removeAll->setAutoDefault(false);
  removeAll->setToolTip("Removes all layers on this image (" +
                        ShortcutText::keys(QKeySequence::Undo) + " brings them back)");
  // The blocker keeps setChecked from emitting the toggle's own signals when the check follows the
  // model.
  const auto showMode = [toggle, &model] {
    const QSignalBlocker blocker(toggle);
    toggle->setChecked(model.dodgeMode());
  };
  // Re-reads the model after writing, so the check shows whatever mode the model actually took.
  QObject::connect(toggle, &QToolButton::clicked, row, [&model, showMode](bool on) {
    model.setDodgeMode(on);
    showMode();
  });
  QObject::connect(removeAll, &QPushButton::clicked, row, [&model] {
    // The selection is cleared after the layers are gone, so no selected id is left naming a
    // removed layer.
    model.removeAllLayers();
    model.setSelectedLayerID(std::nullopt);
  });
  auto* layout = rowLayout(row);
  layout->addWidget(toggle);
  // The stretch pushes Remove All to the right edge.
  layout->addStretch(1);
  layout->addWidget(removeAll);
  row->setRefresher([showMode, removeAll, &model] {
    showMode();
    // Nothing to remove without layers on the selected scan.
    removeAll->setEnabled(scanHasLayers(model));
  });
  return row;
}

InspectorRow* shapeRow(InspectorView& view) {
  AppModel& model = view.model();
  auto* row = new ShapeRow;
  row->setObjectName("shapeChoiceRow");
  row->setToolTip(
      "Brush: paint. Linear: a straight fade, e.g. a darker sky. Radial: an ellipse. Clicking one "
      "switches Dodge & Burn on.");
  auto* layout = rowLayout(row);
  layout->setSpacing(shapeSpacing);
  std::vector<ShapeButton*> buttons;
  // One button per table entry, in table order; the refresher below relies on that order.
  for (const ShapeEntry& entry : shapeEntries()) {
    auto* button = new ShapeButton(entry, row);
    // Choosing a shape also switches the tool on, as the row's help says.
    QObject::connect(button, &QToolButton::clicked, row, [&model, shape = entry.shape] {
      model.setDodgeShape(shape);
      model.setDodgeMode(true);
    });
    // Stretch 1 on each entry shares the row's width equally.
    layout->addWidget(button, 1);
    row->addEntry(button);
    buttons.push_back(button);
  }
  row->setRefresher([buttons, &model] {
    const DodgeShape chosen = model.dodgeShape();
    const bool on = model.dodgeMode();
    for (size_t i = 0; i < buttons.size(); ++i) {
      // Index i lines up with shapeEntries because the buttons were made in that order. Example:
      // radial chosen with the tool off gives radial a chosen look and the other two plain.
      buttons[i]->showLook(shapeLook(shapeEntries()[i].shape, chosen, on));
    }
  });
  return row;
}

InspectorRow* outsideSwitch(InspectorView& view) {
  AppModel& model = view.model();
  auto* row = new InspectorRow;
  row->setObjectName("outsideRow");
  auto* box = new QCheckBox("Outside the ellipse", row);
  box->setObjectName("Outside the ellipse");
  box->setToolTip(
      "Off: the layer works inside the ellipse. On: everything around it, like a darkroom "
      "vignette. Each radial in the layer list can also be flipped.");
  // The blocker stops setChecked from emitting the box's signals while it follows the model.
  const auto showOutside = [box, &model] {
    const QSignalBlocker blocker(box);
    box->setChecked(model.radialOutside());
  };
  QObject::connect(box, &QCheckBox::clicked, row, [&model, showOutside](bool on) {
    model.setRadialOutside(on);
    showOutside();
  });
  auto* layout = rowLayout(row);
  layout->addWidget(box);
  layout->addStretch(1);
  // Uses the outside flag of toolRows, so the switch also shows for another shape when the
  // selected layer already holds a radial.
  row->setShownWhen(
      [&model] { return toolRows(model.dodgeShape(), holdsRadial(selectedLayer(model))).outside; });
  row->setRefresher(showOutside);
  return row;
}

AdjustRow* toolRow(InspectorView& view, bool size) {
  AppModel& model = view.model();
  AdjustRow* row;
  if (size) {
    // The last argument is the slider's neutral value, the same place where the Effects rows pass
    // theirs.
    row = new AdjustRow(
        "Size",
        {[&model] { return model.dodgeSize(); }, [&model](double v) { model.setDodgeSize(v); }},
        {0.005, 0.2}, 0.005, std::nullopt, "%.1f%%", 100,
        QString("Brush radius, as a share of the long edge. Right is bigger. [ and ] also change "
                "it."),
        0.03);
  } else {
    row = new AdjustRow("Feather",
                        {[&model] { return model.dodgeFeather(); },
                         [&model](double v) { model.setDodgeFeather(v); }},
                        {0, 100}, 1, std::nullopt, "%.0f", 1,
                        QString("Softness of the edge of new shapes. Right is softer."), 50);
  }
  // Named apart from other sections' rows of the same labels.
  row->setObjectName(size ? "dodge.Size" : "dodge.Feather");
  row->setShownWhen([&model, size] {
    // The selected layer is passed as having no radial, since only the outside flag uses it.
    const ToolRows shown = toolRows(model.dodgeShape(), false);
    return size ? shown.size : shown.feather;
  });
  return row;
}

// Puts the selected layer's name as a title over Dodge, Burn and Reset. Those buttons set the
// layer's exposure to +0.5 or −0.5, or reset its adjustments.
InspectorRow* layerAdjustHeader(InspectorView& view) {
  AppModel& model = view.model();
  auto* row = new InspectorRow;
  row->setObjectName("layerAdjustHeader");
  // A name too long for the column is shortened, whole in its help, rather than widening it.
  auto* title = new ElidedLabel(row);
  title->setObjectName("layerTitle");
  // Plain text, so a layer name is shown exactly as typed and never read as markup.
  title->setTextFormat(Qt::PlainText);
  title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QFont font = FontRoles::font(FontRole::callout);
  font.setWeight(QFont::DemiBold);
  title->setFont(font);
  // Tool buttons: a push button's least width would push the row out of the column.
  const auto small = [row](const QString& text, const QString& help) {
    auto* button = new QToolButton(row);
    button->setText(text);
    // Object names take the form "layer.Dodge", kept apart from same-named controls elsewhere.
    button->setObjectName("layer." + text);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(FontRoles::font(FontRole::footnote));
    if (!help.isEmpty()) button->setToolTip(help);
    return button;
  };
  auto* dodge = small("Dodge", "Exposure +0.5 stop");
  auto* burn = small("Burn", "Exposure \u22120.5 stop");
  // Empty help, so no tooltip is set for Reset.
  auto* reset = small("Reset", {});
  // Set, never added: like the Exposure slider, one edit through the selected layer.
  QObject::connect(dodge, &QToolButton::clicked, row,
                   [&model] { model.setSelectedLayerValue(&A::exposure, 0.5); });
  QObject::connect(burn, &QToolButton::clicked, row,
                   [&model] { model.setSelectedLayerValue(&A::exposure, -0.5); });
  QObject::connect(reset, &QToolButton::clicked, row, [&model] {
    // Without a selected layer a click does nothing.
    if (const std::optional<int> layer = model.selectedLayerIndex()) {
      model.resetLayerAdjustments(*layer);
    }
  });
  // The buttons go under the title where the column is too narrow for both.
  auto* buttons = new QWidget(row);
  // Grouped in their own widget, so the three wrap together as one item under the title.
  auto* line = rowLayout(buttons);
  line->setSpacing(headerSpacing);
  line->addWidget(dodge);
  line->addWidget(burn);
  line->addWidget(reset);
  auto* layout = new WrappingRow(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(headerSpacing);
  layout->addWidget(title);
  layout->addStretch(1);
  layout->addWidget(buttons);
  row->setRefresher([title, &model] {
    const LocalLayer* layer = selectedLayer(model);
    // Empty without a selected layer; the whole group is hidden then anyway.
    const QString text = layer ? QString::fromStdString(layer->name) + " adjustments" : QString();
    title->setFullText(text);
    title->setToolTip(text);
  });
  return row;
}

AdjustRow* layerSlider(InspectorView& view, const LayerRow& r) {
  AppModel& model = view.model();
  // Reads and writes the row's field of the selected layer through the model; its neutral value is
  // 0.
  auto* row = new AdjustRow(
      r.label,
      {[&model, field = r.field] { return model.selectedLayerValue(field); },
       [&model, field = r.field](double v) { model.setSelectedLayerValue(field, v); }},
      {r.lowest, r.highest}, r.step, std::nullopt, r.format, 1, QString(r.help), 0);
  // Named apart from the Basic Settings rows of the same labels.
  row->setObjectName(QString("layer.") + r.label);
  // Only rows marked colour-only, Saturation in the table, hide for a monochrome view.
  if (r.colourOnly) row->setShownWhen([&view] { return !view.isMonochrome(); });
  return row;
}

// Shows a divider, the layer header and one slider per layerRows entry, in table order.
InspectorRow* layerAdjustments(InspectorView& view) {
  auto* group = new InspectorRow;
  group->setObjectName("layerAdjustments");
  auto* layout = new QVBoxLayout(group);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(rowSpacing);
  auto* divider = new QFrame(group);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);
  layout->addWidget(divider);
  layout->addWidget(layerAdjustHeader(view));
  for (const LayerRow& r : layerRows()) layout->addWidget(layerSlider(view, r));
  // The exact opposite of hintRow's condition, so exactly one of the two shows.
  group->setShownWhen([&model = view.model()] { return selectedLayer(model) != nullptr; });
  return group;
}

InspectorRow* hintRow(InspectorView& view) {
  AppModel& model = view.model();
  auto* row = new InspectorRow;
  row->setObjectName("dodgeHintRow");
  auto* text = new QLabel(row);
  text->setObjectName("dodgeHint");
  text->setWordWrap(true);
  FontRoles::apply(*text, FontRole::caption, true);
  rowLayout(row)->addWidget(text);
  row->setShownWhen([&model] { return selectedLayer(model) == nullptr; });
  row->setRefresher([text, &model] {
    const QString shown = hint(scanHasLayers(model));
    // Sets the text only when it changes, sparing the word-wrapped label a relayout on every
    // refresh.
    if (text->text() != shown) text->setText(shown);
  });
  return row;
}

}  // namespace

const std::array<ShapeEntry, 3>& shapeEntries() {
  // The order here sets the order of the buttons and the indices used by shapeRow's refresher.
  static const std::array<ShapeEntry, 3> entries{{
      {DodgeShape::brush, "Brush", "paintbrush.pointed"},
      {DodgeShape::linear, "Linear", "rectangle.split.1x2"},
      {DodgeShape::radial, "Radial", "circle.dashed"},
  }};
  return entries;
}

ShapeLook shapeLook(DodgeShape entry, DodgeShape chosen, bool toolOn) {
  // Only the chosen shape's entry stands out: active while the tool is on, else chosen.
  if (entry != chosen) return ShapeLook::plain;
  return toolOn ? ShapeLook::active : ShapeLook::chosen;
}

ToolRows toolRows(DodgeShape shape, bool selectedLayerHasRadial) {
  // The three flags, in ToolRows' member order, hold for the brush alone, for every shape but
  // linear, and for radial or a selected layer that already holds a radial.
  return {shape == DodgeShape::brush, shape != DodgeShape::linear,
          shape == DodgeShape::radial || selectedLayerHasRadial};
}

QString hint(bool scanHasLayers) {
  // Without layers it asks for a first drawing; with layers but none selected it asks to select
  // one or draw.
  return scanHasLayers
             ? "Select a layer to change its adjustments, or draw to start a new layer."
             : "Draw on the picture to make the first layer, then set its adjustments here.";
}

const std::array<LayerRow, 11>& layerRows() {
  // Each row gives its label, its field, its lowest and highest values, its step, its format, its
  // help and whether it is colour-only; only Saturation is colour-only.
  static const std::array<LayerRow, 11> table{{
      {"Exposure", &A::exposure, -3, 3, 0.05, "%+.2f",
       "Exposure in stops inside the layer. Right is brighter.", false},
      {"Contrast", &A::contrast, -100, 100, 1, "%+.0f", "Right is more contrast inside the layer.",
       false},
      {"Highlights", &A::highlights, -100, 100, 1, "%+.0f",
       "Bright areas. Left recovers detail, right brightens.", false},
      {"Shadows", &A::shadows, -100, 100, 1, "%+.0f",
       "Dark areas. Right opens them up, left deepens.", false},
      {"Whites", &A::whites, -100, 100, 1, "%+.0f", "The brightest tones. Right is brighter.",
       false},
      {"Blacks", &A::blacks, -100, 100, 1, "%+.0f",
       "The darkest tones. Right lifts them, left deepens.", false},
      {"Clarity", &A::clarity, -100, 100, 1, "%+.0f",
       "Local midtone contrast. Right is stronger; left softens.", false},
      {"Dehaze", &A::dehaze, -100, 100, 1, "%+.0f", "Right removes haze, left adds it.", false},
      {"Sharpness", &A::sharpness, 0, 150, 1, "%.0f", "Right is sharper.", false},
      {"Black Mist", &A::blackMist, 0, 100, 1, "%.0f",
       "Glowing highlights, softer contrast. Right is stronger.", false},
      {"Saturation", &A::saturation, -100, 100, 1, "%+.0f",
       "Right is more colourful, left is greyer.", true},
  }};
  return table;
}

QWidget* build(InspectorView& view) {
  AppModel& model = view.model();
  auto* content = new QWidget;
  content->setObjectName("Dodge & Burn content");
  // Draws nothing itself: the list growing repaints what moved, not the whole section.
  content->setAttribute(Qt::WA_StaticContents);
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(rowSpacing);
  layout->addWidget(dodgeBurnHeader(view));
  layout->addWidget(new LayerList(model));
  layout->addWidget(shapeRow(view));
  layout->addWidget(toolRow(view, true));
  layout->addWidget(toolRow(view, false));
  layout->addWidget(outsideSwitch(view));
  layout->addWidget(layerAdjustments(view));
  layout->addWidget(hintRow(view));
  // The list changes height here without a turn between: like the list, the content grows at
  // once rather than squeezing its rows, and keeps a height to spare below them.
  layout->setSizeConstraint(QLayout::SetMinimumSize);
  // The trailing spacer takes the stretch, so any spare height collects below the last row and the
  // rows keep their natural heights.
  layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
  layout->setStretch(layout->count() - 1, 1);
  // The mode and the selected layer drive the toggle, the shape looks and which rows show, so the
  // content follows those two model signals.
  SectionSignals::follow(*content, model,
                         {&AppModel::dodgeModeChanged, &AppModel::selectedLayerIDChanged}, true);
  return content;
}

}  // namespace DodgeBurnSection
