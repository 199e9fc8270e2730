/*
 * Builds the inspector row that corrects uneven light from a blank frame, and keeps it in step
 * with the selected scan. The constructor lays out a title, the frame's file name, an Off button
 * and a menu button whose two actions start choosing a frame for the targets or for all scans.
 * refreshValues reads the selected item's flatField path and shows, hides, recolours and retitles
 * those widgets. Off clears the setting through the model, and choosing hands the model's
 * chooseBlankFrame call to TaskHandle::start.
 */
#include "Inspector/FlatFieldRow.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>

#include "Inspector/ElidedLabel.h"
#include "Inspector/FilmTexts.h"
#include "Model/AppModel.h"
#include "ViewKit/MenuButton.h"
#include "ViewKit/NamedColours.h"
#include "ViewKit/WrappingRow.h"
#include "Windows/FontRoles.h"

namespace {

constexpr int rowSpacing = 4;

// The lambda holds the model by reference, so the model must outlive the task. forAll is copied in
// and passed on unchanged, and the stop token is not used.
void startChoosing(AppModel& model, bool forAll) {
  TaskHandle::start([&model, forAll](std::stop_token) { return model.chooseBlankFrame(forAll); });
}

// This is the error_code overload of exists: a path that cannot be examined reports false instead
// of throwing, so the row shows that frame as missing.
bool blankFrameExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::path(path), error);
}

}  // namespace

FlatFieldRow::FlatFieldRow(AppModel& model, QWidget* parent) : InspectorRow(parent), model_(model) {
  setObjectName("FlatFieldRow");
  auto* title = new QLabel("Even Light Correction", this);
  title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  fileName_ = new ElidedLabel(this);
  fileName_->setObjectName("blankFrame");
  FontRoles::apply(*fileName_, FontRole::caption);
  off_ = new QToolButton(this);
  off_->setObjectName("Off");
  off_->setText("Off");
  off_->setFont(FontRoles::font(FontRole::callout));
  connect(off_, &QToolButton::clicked, this, [this] { turnOff(); });
  // The title says nothing is chosen until the first refreshValues sets it from the stored path.
  choose_ = new MenuButton(FilmTexts::chooseMenuTitle(false), {}, this);
  choose_->setObjectName("chooseBlankFrame");
  choose_->setFont(FontRoles::font(FontRole::callout));
  choose_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The count 0 holds only until refreshValues sets this title from the current number of targets.
  forTargets_ = choose_->menu()->addAction(FilmTexts::forTargetsTitle(0));
  forAll_ = choose_->menu()->addAction("For All Scans…");
  connect(forTargets_, &QAction::triggered, this, [this] { startChoosing(model_, false); });
  connect(forAll_, &QAction::triggered, this, [this] { startChoosing(model_, true); });

  auto* explanation = new QLabel(
      "Evens out darker or tinted corners from the lens and light source. First shoot a blank "
      "frame with the same lens, aperture, distance and light, with no film (or clear film base) "
      "in the holder, then choose it here.",
      this);
  explanation->setObjectName("explanation");
  explanation->setWordWrap(true);
  FontRoles::apply(*explanation, FontRole::caption, true);

  // The blank frame and its buttons keep together, under the title where the column is narrow.
  auto* controls = new QWidget(this);
  auto* line = new QHBoxLayout(controls);
  line->setContentsMargins(0, 0, 0, 0);
  line->addWidget(fileName_, 1);
  line->addWidget(off_);
  line->addWidget(choose_);
  // It is created without a parent and is reparented when column adds it below.
  auto* top = new WrappingRow;
  top->setContentsMargins(0, 0, 0, 0);
  top->setLineSpacing(rowSpacing);
  top->addWidget(title);
  top->addStretch(1);
  top->addWidget(controls);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(rowSpacing);
  column->addLayout(top);
  column->addWidget(explanation);
}

// nullopt clears the path. The false is the same flag the targets action passes to
// chooseBlankFrame, not the one For All Scans passes.
void FlatFieldRow::turnOff() { model_.setFlatField(std::nullopt, false); }

// With no selection the path stays empty, so the name and Off are hidden while the choose menu
// stays visible and usable.
void FlatFieldRow::refreshValues() {
  std::optional<std::string> path;
  if (const auto index = model_.selectedIndex()) path = model_.items()[*index].settings.flatField;
  const size_t targets = model_.targetIDs().size();
  fileName_->setVisible(path.has_value());
  off_->setVisible(path.has_value());
  // For example, a stored path a/b/blank.tif shows "blank.tif" in the label, with the whole path
  // in the tooltip.
  if (path) {
    const QString shown = QString::fromStdString(*path);
    // The filesystem is checked on every refresh, so a frame moved away turns red at the next
    // refresh without any model change.
    const bool exists = blankFrameExists(*path);
    fileName_->setFullText(
        QString::fromStdString(std::filesystem::path(*path).filename().string()));
    fileName_->setToolTip(FilmTexts::blankFrameHelp(shown, exists));
    // Both text roles: inside the section's box a label paints with Text, not WindowText.
    const QColor colour =
        exists ? FontRoles::secondaryText(*this) : NamedColours::colour(NamedColour::red);
    QPalette palette = fileName_->palette();
    for (auto role : {QPalette::WindowText, QPalette::Text}) palette.setColor(role, colour);
    fileName_->setPalette(palette);
    // The Off help is given the target count, so it changes with how many scans Off would affect.
    off_->setToolTip(FilmTexts::flatFieldOffHelp(targets));
  }
  // The menu title, and the targets action with its count, are updated even when no frame is set.
  choose_->setText(FilmTexts::chooseMenuTitle(path.has_value()));
  forTargets_->setText(FilmTexts::forTargetsTitle(targets));
}
