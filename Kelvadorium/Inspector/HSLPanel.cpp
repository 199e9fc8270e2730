/*
 * Builds the HSL panel: a fold header with Reset, a three-way picker for hue, saturation and
 * luminance, and 24 adjust rows. There are eight colour bands per mode, and only the chosen mode's
 * eight show while the panel is open. The fold state lives in preferences under foldKey. The
 * header writes it there, and the preferences' changed signal calls refreshValues and refreshRows,
 * which bring the header, picker and rows back in step. The picker changes only mode_; refreshRows
 * then makes each row re-run its shownWhen test.
 */
#include "Inspector/HSLPanel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "Inspector/AdjustRow.h"
#include "Inspector/ElementBinding.h"
#include "Inspector/FoldHeader.h"
#include "Model/AppModel.h"
#include "Services/Preferences.h"
#include "ViewKit/NamedColours.h"
#include "ViewKit/SegmentedPicker.h"
#include "Windows/FontRoles.h"

namespace {

constexpr int panelSpacing = 6;
constexpr std::array<const char*, 3> modeNames = {"Hue", "Saturation", "Luminance"};
// These are member pointers in the same order as modeNames and the picker's ids 0 to 2, so index m
// picks the list that mode m edits.
constexpr std::array<std::vector<double> HSLAdjustments::*, 3> lists = {
    &HSLAdjustments::hue, &HSLAdjustments::saturation, &HSLAdjustments::luminance};

}  // namespace

const QString HSLPanel::foldKey = "fold.HSL";

// The eight colours are built on the first call and kept; index b is the swatch of band b.
const std::array<QColor, 8>& HSLPanel::swatches() {
  static const std::array<QColor, 8> colours{
      NamedColours::colour(NamedColour::red),    NamedColours::colour(NamedColour::orange),
      NamedColours::colour(NamedColour::yellow), NamedColours::colour(NamedColour::green),
      QColor::fromRgbF(0, 0.8f, 0.8f),           NamedColours::colour(NamedColour::blue),
      NamedColours::colour(NamedColour::purple), QColor::fromRgbF(0.9f, 0, 0.7f)};
  return colours;
}

// Mode 0 is hue and mode 1 is saturation; any other value falls to the luminance text.
QString HSLPanel::help(int mode) {
  switch (mode) {
    case 0:
      return "Shifts this colour toward its neighbours.";
    case 1:
      return "Right is more colourful, left is greyer.";
    default:
      return "Right is brighter, left is darker.";
  }
}

HSLPanel::HSLPanel(AppModel& model, QWidget* parent) : InspectorRow(parent), model_(model) {
  setObjectName("HSLPanel");
  Preferences& preferences = model_.preferences();
  // The default true means a panel with no stored value starts open. Both lambdas hold preferences
  // by reference, so preferences must outlive the header.
  header_ = new FoldHeader(
      "HSL",
      Binding<bool>{[&preferences] { return preferences.boolValue(foldKey, true); },
                    [&preferences](bool open) { preferences.setBool(foldKey, open); }},
      this);
  reset_ = new QPushButton("Reset", this);
  reset_->setObjectName("Reset");
  reset_->setFont(FontRoles::font(FontRole::footnote));
  connect(reset_, &QPushButton::clicked, this, [this] { model_.resetHSL(); });
  auto* top = new QHBoxLayout;
  top->addWidget(header_, 1);
  top->addWidget(reset_);

  picker_ = new SegmentedPicker(this);
  picker_->setObjectName("HSL");
  for (int i = 0; i < 3; ++i) picker_->addSegment(i, modeNames[static_cast<size_t>(i)]);
  // The id is one of the 0 to 2 given to addSegment. The picker's own display is updated in
  // refreshValues through showCurrent.
  connect(picker_, &SegmentedPicker::chosen, this, [this](int id) {
    mode_ = id;
    refreshRows();
  });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(panelSpacing);
  layout->addLayout(top);
  layout->addWidget(picker_);
  // Three sets of rows, one shown: a row's binding and help never change.
  for (int m = 0; m < 3; ++m) {
    for (size_t band = 0; band < 8; ++band) {
      // Each row edits element band of mode m's list inside the selected scan's hsl settings,
      // through elementBinding. The format shows a sign, for example "+25" or "-10".
      auto* row = new AdjustRow(
          HSLAdjustments::bandNames[band],
          elementBinding(model_, &ConversionSettings::hsl, lists[static_cast<size_t>(m)], band),
          {-100, 100}, 1, swatches()[band], "%+.0f", 1, help(m), 0, this);
      // The test reads the fold preference and mode_ each time it runs, so only a refresh after
      // either one changes moves rows in or out of view.
      row->setShownWhen([this, m] { return expanded() && mode_ == m; });
      rows_[static_cast<size_t>(m)][band] = row;
      layout->addWidget(row);
    }
  }

  // Any other preference key is ignored.
  connect(&preferences, &Preferences::changed, this, [this](const QString& key) {
    if (key != foldKey) return;
    refreshValues();
    refreshRows();
  });
  refreshValues();
  refreshRows();
}

bool HSLPanel::expanded() const { return model_.preferences().boolValue(foldKey, true); }

AdjustRow* HSLPanel::row(int mode, size_t band) const {
  // A mode outside 0 to 2 is clamped to 2, luminance. band is not checked and must be below 8.
  return rows_[static_cast<size_t>(mode < 0 || mode > 2 ? 2 : mode)][band];
}

void HSLPanel::refreshValues() {
  InspectorRow::refreshValues();
  const bool open = expanded();
  header_->showExpanded(open);
  // isHidden() equal to open means the picker's visibility disagrees with the fold, so setVisible
  // is called only when something changes.
  if (picker_->isHidden() == open) picker_->setVisible(open);
  picker_->showCurrent(mode_);
  const auto index = model_.selectedIndex();
  // Reset is disabled with no selection or when the hsl settings are already neutral.
  reset_->setEnabled(index && !model_.items()[*index].settings.hsl.isNeutral());
}

// All 24 rows are refreshed, hidden ones included, so a row can become visible or hidden here.
void HSLPanel::refreshRows() {
  for (const auto& set : rows_) {
    for (AdjustRow* row : set) row->refresh();
  }
}
