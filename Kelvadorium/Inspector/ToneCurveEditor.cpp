/*
 * Builds the inspector's tone curve section: a presets menu, a channel picker, the curve graph,
 * four region sliders, and a hint row with Reset. Presets and Reset write through the model with
 * the shown channel's editor state, and choosing a channel stores it and refreshes. refreshValues
 * hides colour-only presets and the picker for monochrome, and enables Reset from the selected
 * scan's curves. setMonochrome only stores state, so a refresh must follow it.
 */
#include "Inspector/ToneCurveEditor.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "Inspector/AdjustRow.h"
#include "Inspector/ElementBinding.h"
#include "Inspector/ToneCurveGraph.h"
#include "Model/AppModel.h"
#include "ViewKit/MenuButton.h"
#include "ViewKit/SegmentedPicker.h"
#include "Windows/FontRoles.h"

namespace {

constexpr int editorSpacing = 8;

struct Region {
  const char* label;
  const char* help;
};
// Top to bottom; entry i is bound to element i of ToneCurves::regions.
constexpr std::array<Region, 4> regions{{
    {"Highlights", "The brightest quarter of the tones."},
    {"Lights", "Upper midtones."},
    {"Darks", "Lower midtones."},
    {"Shadows", "The darkest quarter of the tones."},
}};

QLabel* caption(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  FontRoles::apply(*label, FontRole::caption, true);
  return label;
}

}  // namespace

// Keeps EnumNames order; for monochrome, drops every preset for which isColor holds.
std::vector<CurvePreset> ToneCurveEditor::presets(bool monochrome) {
  std::vector<CurvePreset> list;
  for (const auto& [preset, name] : EnumNames<CurvePreset>::cases) {
    if (!(monochrome && isColor(preset))) list.push_back(preset);
  }
  return list;
}

// With no selection the curve counts as identity, so the answer is false. Example: channel 0 with
// an identity curve but non-neutral regions gives true; channel 2 with an identity curve gives
// false.
bool ToneCurveEditor::resetEnabled(int channel, const std::optional<ToneCurves>& selected) {
  const CurveEditorState editor{channel, false};
  const bool identity = selected ? ((*selected).*editor.curve()).isIdentity() : true;
  if (!identity) return true;
  return channel == 0 && selected && !selected->regionsAreNeutral();
}

ToneCurveEditor::ToneCurveEditor(AppModel& model, bool monochrome, QWidget* parent)
    : InspectorRow(parent), model_(model), monochrome_(monochrome) {
  setObjectName("ToneCurveEditor");

  presets_ = new MenuButton("Presets", {}, this);
  presets_->setObjectName("Presets");
  presets_->setToolTip(
      "Ready-made curves: contrast S-curves, matte/faded blacks, softer highlights and more.");
  // Every preset gets an entry, colour ones too; refreshValues hides those for monochrome, so a
  // change of mode needs no rebuild of the menu.
  for (CurvePreset preset : presets(false)) {
    QAction* entry =
        presets_->menu()->addAction(QString::fromUtf8(displayName(preset).data(),
                                                      static_cast<qsizetype>(displayName(preset).size())));
    entry->setData(static_cast<int>(preset));
    connect(entry, &QAction::triggered, this, [this, preset] {
      model_.applyCurvePreset(preset, state());
      // After a preset the editor shows channel 0 and refreshes.
      showChannel(0);
    });
  }
  auto* presetRow = new QHBoxLayout;
  presetRow->addWidget(presets_);
  presetRow->addStretch(1);

  picker_ = new SegmentedPicker(this);
  picker_->setObjectName("Channel");
  // Segment ids are the channel numbers 0 to 3, so chosen(id) passes straight to showChannel.
  for (int i = 0; i < 4; ++i) picker_->addSegment(i, channelNames[static_cast<size_t>(i)]);
  connect(picker_, &SegmentedPicker::chosen, this, [this](int id) { showChannel(id); });

  // The graph asks for the editor state on each call, so it follows later channel changes.
  graph_ = new ToneCurveGraph(model_, [this] { return state(); }, this);

  auto* regionsTitle = caption("Regions", this);
  regionsTitle->setContentsMargins(0, 2, 0, 0);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(editorSpacing);
  layout->addLayout(presetRow);
  layout->addWidget(picker_);
  layout->addWidget(graph_);
  layout->addWidget(regionsTitle);
  for (size_t i = 0; i < regions.size(); ++i) {
    layout->addWidget(new AdjustRow(
        regions[i].label, elementBinding(model_, &ConversionSettings::curves, &ToneCurves::regions, i),
        {-100, 100}, 1, std::nullopt, "%+.0f", 1,
        QString(regions[i].help) + " Right is brighter.", 0, this));
  }

  reset_ = new QPushButton("Reset", this);
  reset_->setObjectName("Reset");
  reset_->setFont(FontRoles::font(FontRole::footnote));
  connect(reset_, &QPushButton::clicked, this, [this] {
    model_.resetCurveChannel(state());
    // The refresh updates Reset's own enabled state once the channel is reset.
    refreshValues();
  });
  auto* hintRow = new QHBoxLayout;
  // Wrapped, so the column's width decides and not the hint's.
  auto* hint = caption("Drag points; click to add; double-click to remove.", this);
  hint->setWordWrap(true);
  hintRow->addWidget(hint, 1);
  hintRow->addWidget(reset_, 0, Qt::AlignVCenter);
  layout->addLayout(hintRow);

  // The first refresh sets preset visibility, the picker and Reset.
  refreshValues();
}

void ToneCurveEditor::setMonochrome(bool monochrome) {
  if (monochrome == monochrome_) return;
  monochrome_ = monochrome;
  // The picker is hidden for monochrome, so the channel falls back to 0.
  if (monochrome) channel_ = 0;
}

void ToneCurveEditor::showChannel(int channel) {
  channel_ = channel;
  refreshValues();
}

void ToneCurveEditor::refreshValues() {
  InspectorRow::refreshValues();
  for (QAction* entry : presets_->menu()->actions())
    entry->setVisible(!(monochrome_ && isColor(static_cast<CurvePreset>(entry->data().toInt()))));
  // Changes visibility only when it differs from the flag.
  if (picker_->isHidden() != monochrome_) picker_->setVisible(!monochrome_);
  picker_->showCurrent(channel_);
  const auto index = model_.selectedIndex();
  std::optional<ToneCurves> curves;
  // Without a selection curves stays empty, which disables Reset.
  if (index) curves = model_.items()[*index].settings.curves;
  reset_->setEnabled(resetEnabled(channel_, curves));
  graph_->update();
}
